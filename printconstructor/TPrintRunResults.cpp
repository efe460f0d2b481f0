#include "printconstructor/TPrintRunResults.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "printconstructor/PageDrawing.h"

using namespace platform;

namespace {

const TTextFormat kLeft = tfSingleLine | tfVerticalCenter;
const TTextFormat kRight = kLeft | tfRight;
const TTextFormat kCentre = tfCenter | tfSingleLine | tfVerticalCenter;

// Rows below the title, page units from the element's top.
constexpr std::int64_t kHeaderTop = 800;
constexpr std::int64_t kNamesTop = 1200;
constexpr std::int64_t kNumbersTop = 2000;
constexpr std::int64_t kLapsTop = 2400;

}  // namespace

TPrintRunResults::TPrintRunResults() {
  kind = QStringLiteral("printRunResults");
  x = 1500;
  y = 5000;
  width = 21500;
  height = 13600;
}

void TPrintRunResults::draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) {
  const std::int64_t x0 = x;
  const std::int64_t y0 = y;
  const std::int64_t x1 = x0 + width;
  const int thick = scaledLength(50, scale);

  canvas->setFontName(QStringLiteral("Tahoma"));
  canvas->setFontBold(false);
  canvas->setFontHeight(fontHeightFor(titleFontSize, scale));
  canvas->setPenStyle(TPenStyle::psSolid);
  canvas->setPenColor(clBlack);
  canvas->setPenWidth(thick);
  drawScaledFrame(*canvas, TPageRect{x0, y0, x1, y0 + 800}, scale, originX, originY);
  canvas->setBrushStyle(TSheetBrushStyle::bsClear);
  const TPageRect titleSpan{x0 + 200, y0, x1 - 200, y0 + 800};
  const QString kindText = isRace == 0 ? QStringLiteral("Квалификация") : QStringLiteral("Гонка");
  drawScaledText(*canvas, titleSpan, QStringLiteral("Старт заезда: ") + startText + QStringLiteral("  ") + kindText,
                 kLeft, scale, originX, originY);
  drawScaledText(*canvas, titleSpan, QStringLiteral("Номер заезда: ") + QString::number(runNumber), kRight, scale,
                 originX, originY);

  canvas->setFontHeight(fontHeightFor(tableFontSize, scale));
  const std::int64_t laps = std::max(LapsPerPage, 0);
  const std::int64_t gapTop = kLapsTop + 400 * laps;
  // Without a column count above 0 there are no columns: labels, frames and the rules at 0
  // and 1400 only.
  const std::int64_t w = ColCount > 0 ? (std::int64_t(width) - 1400) / ColCount : 0;
  const TIndexRange columns =
      ColCount > 0 ? visibleColumns(*canvas, originX, scale, x0 + 1400, w, ColCount) : TIndexRange{};
  const std::int64_t shownEnd =
      std::min<std::int64_t>(columns.end, std::min<std::int64_t>(std::int64_t(competitors.size()), ColCount));
  const TIndexRange lapRows = visibleRows(*canvas, originY, scale, y0 + kLapsTop, 400, laps);
  const int bestFrame = scaledLength(75, scale);

  auto label = [&](std::int64_t top, std::int64_t rowHeight, const QString& s) {
    drawScaledText(*canvas, TPageRect{x0 + 100, y0 + top, x0 + 1300, y0 + top + rowHeight}, s, kLeft, scale,
                   originX, originY);
  };
  auto cell = [&](std::int64_t c, std::int64_t top, std::int64_t rowHeight, const QString& s, TTextFormat format) {
    drawScaledText(*canvas, TPageRect{x0 + 1500 + c * w, y0 + top, x0 + 1300 + (c + 1) * w, y0 + top + rowHeight},
                   s, format, scale, originX, originY);
  };
  auto rule = [&](std::int64_t at) { drawScaledLine(*canvas, x0, y0 + at, x1, y0 + at, scale, originX, originY); };
  auto competitor = [&](std::int64_t c) -> const TPrintConstructorRunCompetitor& {
    return competitors[std::size_t(c)];
  };

  drawScaledFrame(*canvas, TPageRect{x0, y0 + kHeaderTop, x1, y0 + kNamesTop}, scale, originX, originY);
  label(kHeaderTop, 400, QStringLiteral("Место"));
  for (std::int64_t c = columns.begin; c < columns.end; ++c) cell(c, kHeaderTop, 400, QString::number(c + 1), kCentre);

  label(kNamesTop, 800, QStringLiteral("Имя"));
  for (std::int64_t c = columns.begin; c < shownEnd; ++c) {
    cell(c, kNamesTop, 800, competitor(c).name, tfLeft | tfWordBreak);
  }
  canvas->setPenWidth(1);
  rule(kNumbersTop);

  label(kNumbersTop, 400, QStringLiteral("Круг/№"));
  for (std::int64_t c = columns.begin; c < shownEnd; ++c) cell(c, kNumbersTop, 400, competitor(c).number, kLeft | tfLeft);
  rule(kLapsTop);

  for (std::int64_t j = lapRows.begin; j < lapRows.end; ++j) {
    const std::int64_t top = kLapsTop + 400 * j;
    label(top, 400, QString::number(std::int64_t(firstLap) + j + 1));
    const std::int64_t index = std::int64_t(firstLap) + j;
    for (std::int64_t c = columns.begin; c < shownEnd; ++c) {
      const std::vector<int>& lapTimes = competitor(c).laps;
      // A lap index before the first lap is an absent lap.
      const int lap = index >= 0 && index < std::int64_t(lapTimes.size()) ? lapTimes[std::size_t(index)] : 0;
      cell(c, top, 400, formatPrintTime(lap, timeDigits), kRight);
      if (lap == competitor(c).bestLap) {
        canvas->setPenWidth(bestFrame);
        drawScaledFrame(*canvas, TPageRect{x0 + 1400 + c * w, y0 + top, x0 + 1400 + (c + 1) * w, y0 + top + 400},
                        scale, originX, originY);
        canvas->setPenWidth(1);
      }
    }
    rule(top + 400);
  }

  label(gapTop, 400, QStringLiteral("Отстав."));
  for (std::int64_t c = columns.begin; c < shownEnd; ++c) {
    cell(c, gapTop, 400, formatPrintGap(competitor(c).gap, timeDigits), kRight);
  }
  rule(gapTop + 400);

  // Average and total cover every lap, also those past the lap rows.
  label(gapTop + 400, 400, QStringLiteral("Средн."));
  for (std::int64_t c = columns.begin; c < shownEnd; ++c) {
    const std::vector<int>& lapTimes = competitor(c).laps;
    const std::int64_t sum = std::accumulate(lapTimes.begin(), lapTimes.end(), std::int64_t(0));
    const std::int64_t count = std::int64_t(lapTimes.size());
    cell(c, gapTop + 400, 400, count > 0 ? formatPrintTime(sum / count, timeDigits) : QString(), kRight);
  }
  rule(gapTop + 800);

  label(gapTop + 800, 400, QStringLiteral("Сумма"));
  for (std::int64_t c = columns.begin; c < shownEnd; ++c) {
    const std::vector<int>& lapTimes = competitor(c).laps;
    const std::int64_t sum = std::accumulate(lapTimes.begin(), lapTimes.end(), std::int64_t(0));
    cell(c, gapTop + 800, 400, lapTimes.empty() ? QString() : formatPrintTime(sum, timeDigits), kRight);
  }
  rule(gapTop + 1200);

  const std::int64_t bottom = y0 + gapTop + 1200;
  drawScaledLine(*canvas, x0, y0 + kHeaderTop, x0, bottom, scale, originX, originY);
  drawScaledLine(*canvas, x0 + 1400, y0 + kHeaderTop, x0 + 1400, bottom, scale, originX, originY);
  for (std::int64_t c = columns.begin; c < columns.end; ++c) {
    const std::int64_t at = x0 + 1400 + (c + 1) * w;
    drawScaledLine(*canvas, at, y0 + kHeaderTop, at, bottom, scale, originX, originY);
  }

  TPrintElement::draw(canvas, scale, originX, originY, printing);
}

void TPrintRunResults::setCompetitors(std::vector<TPrintConstructorRunCompetitor> list) {
  competitors = std::move(list);
  for (TPrintConstructorRunCompetitor& c : competitors) {
    c.bestLap = c.laps.empty() ? std::numeric_limits<int>::max() : *std::min_element(c.laps.begin(), c.laps.end());
  }
}
