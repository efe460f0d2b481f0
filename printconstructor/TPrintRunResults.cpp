/*
 * Prints one run as a grid whose bands are stacked down from the element's top: title, places,
 * names, numbers, laps and closing rows. draw works out the column width and the visible columns
 * and lap rows once, puts them into a TGrid and passes it to the band functions, which take their
 * positions from it. Their order matters, since the pen, font and brush set by one stay in force
 * for the next. setCompetitors works out the bestLap that the lap rows compare with.
 */
#include "printconstructor/TPrintRunResults.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "printconstructor/PageDrawing.h"

using namespace platform;

namespace {

// Carries no horizontal flag, which is what lets kRight be built from it.
const TTextFormat kLeft = tfSingleLine | tfVerticalCenter;
const TTextFormat kRight = kLeft | tfRight;
const TTextFormat kCentre = tfCenter | tfSingleLine | tfVerticalCenter;

// Rows below the title, page units from the element's top.
constexpr std::int64_t kHeaderTop = 800;
// The gaps between these starts are the band heights: 400 for places, 800 for names, 400 for
// numbers. The heights passed to label and cell repeat them, so both have to change together.
constexpr std::int64_t kNamesTop = 1200;
constexpr std::int64_t kNumbersTop = 2000;
constexpr std::int64_t kLapsTop = 2400;

// The grid of one drawing: where its columns and rows land, and what of it can show.
struct TGrid {
  // Element and canvas are held by reference, so a grid must not outlive the draw call that builds
  // it. draw fills the fields by position; reordering them here means reordering them there.
  const TPrintRunResults& e;
  TSheetCanvas& canvas;
  float scale;
  int originX, originY;
  std::int64_t x0, y0, x1;
  std::int64_t w;         // column width; 0 without columns
  TIndexRange columns;    // columns that can reach the device
  std::int64_t shownEnd;  // columns before this one have a competitor
  TIndexRange lapRows;
  std::int64_t gapTop;  // the first closing row

  void label(std::int64_t top, std::int64_t rowHeight, const QString& s) const {
    drawScaledText(canvas, TPageRect{x0 + 100, y0 + top, x0 + 1300, y0 + top + rowHeight}, s, kLeft, scale, originX,
                   originY);
  }
  // Column c spans 1400 + c * w to 1400 + (c + 1) * w, and its text keeps 100 off either side.
  // With width 21500 and 10 columns w is 2010: column 0 runs from 1400 to 3410, its text from 1500
  // to 3310.
  void cell(std::int64_t c, std::int64_t top, std::int64_t rowHeight, const QString& s, TTextFormat format) const {
    drawScaledText(canvas, TPageRect{x0 + 1500 + c * w, y0 + top, x0 + 1300 + (c + 1) * w, y0 + top + rowHeight}, s,
                   format, scale, originX, originY);
  }
  void rule(std::int64_t at) const { drawScaledLine(canvas, x0, y0 + at, x1, y0 + at, scale, originX, originY); }
  // No range check here; the callers stay below shownEnd.
  const TPrintConstructorRunCompetitor& competitor(std::int64_t c) const { return e.competitors[std::size_t(c)]; }
};

void drawTitle(const TGrid& g) {
  const TPrintRunResults& e = g.e;
  g.canvas.setFontName(QStringLiteral("Tahoma"));
  g.canvas.setFontBold(false);
  g.canvas.setFontHeight(fontHeightFor(e.titleFontSize, g.scale));
  g.canvas.setPenStyle(TPenStyle::psSolid);
  g.canvas.setPenColor(clBlack);
  g.canvas.setPenWidth(scaledLength(50, g.scale));
  drawScaledFrame(g.canvas, TPageRect{g.x0, g.y0, g.x1, g.y0 + 800}, g.scale, g.originX, g.originY);
  g.canvas.setBrushStyle(TSheetBrushStyle::bsClear);
  // Both title texts use this one span, the first aligned to its left end, the second to its
  // right.
  const TPageRect span{g.x0 + 200, g.y0, g.x1 - 200, g.y0 + 800};
  const QString kind = e.isRace == 0 ? QStringLiteral("Квалификация") : QStringLiteral("Гонка");
  drawScaledText(g.canvas, span, QStringLiteral("Старт заезда: ") + e.startText + QStringLiteral("  ") + kind, kLeft,
                 g.scale, g.originX, g.originY);
  drawScaledText(g.canvas, span, QStringLiteral("Номер заезда: ") + QString::number(e.runNumber), kRight, g.scale,
                 g.originX, g.originY);
}

// Places, names and numbers; the thick pen of the title frames the places row.
void drawHeadRows(const TGrid& g) {
  drawScaledFrame(g.canvas, TPageRect{g.x0, g.y0 + kHeaderTop, g.x1, g.y0 + kNamesTop}, g.scale, g.originX, g.originY);
  g.label(kHeaderTop, 400, QStringLiteral("Место"));
  // Places are numbered across all visible columns, while names and numbers stop at shownEnd, so a
  // column without a competitor still has its place.
  for (std::int64_t c = g.columns.begin; c < g.columns.end; ++c) {
    g.cell(c, kHeaderTop, 400, QString::number(c + 1), kCentre);
  }
  g.label(kNamesTop, 800, QStringLiteral("Имя"));
  for (std::int64_t c = g.columns.begin; c < g.shownEnd; ++c) {
    g.cell(c, kNamesTop, 800, g.competitor(c).name, tfLeft | tfWordBreak);
  }
  // Ends the thick pen of the title; the rules from here on are thin.
  g.canvas.setPenWidth(1);
  g.rule(kNumbersTop);
  g.label(kNumbersTop, 400, QStringLiteral("Круг/№"));
  for (std::int64_t c = g.columns.begin; c < g.shownEnd; ++c) {
    g.cell(c, kNumbersTop, 400, g.competitor(c).number, kLeft | tfLeft);
  }
  g.rule(kLapsTop);
}

void drawLapRows(const TGrid& g) {
  const int bestFrame = scaledLength(75, g.scale);
  for (std::int64_t j = g.lapRows.begin; j < g.lapRows.end; ++j) {
    const std::int64_t top = kLapsTop + 400 * j;
    // With firstLap 25, row 0 holds lap index 25 and is labelled 26.
    const std::int64_t index = std::int64_t(g.e.firstLap) + j;
    g.label(top, 400, QString::number(index + 1));
    for (std::int64_t c = g.columns.begin; c < g.shownEnd; ++c) {
      const std::vector<int>& laps = g.competitor(c).laps;
      // A lap index before the first lap is an absent lap.
      const int lap = index >= 0 && index < std::int64_t(laps.size()) ? laps[std::size_t(index)] : 0;
      g.cell(c, top, 400, formatPrintTime(lap, g.e.timeDigits), kRight);
      // Equal best laps are each framed. An absent lap counts as 0 here, and a competitor without
      // laps has the largest int from setCompetitors as bestLap, so its empty column gets no
      // frame.
      if (lap == g.competitor(c).bestLap) {
        g.canvas.setPenWidth(bestFrame);
        drawScaledFrame(g.canvas,
                        TPageRect{g.x0 + 1400 + c * g.w, g.y0 + top, g.x0 + 1400 + (c + 1) * g.w, g.y0 + top + 400},
                        g.scale, g.originX, g.originY);
        // Back to the thin pen for the next cells and the rule below the row.
        g.canvas.setPenWidth(1);
      }
    }
    g.rule(top + 400);
  }
}

// Gap, average and total; the last two cover every lap, also those past the lap rows.
void drawClosingRows(const TGrid& g) {
  const int digits = g.e.timeDigits;
  g.label(g.gapTop, 400, QStringLiteral("Отстав."));
  for (std::int64_t c = g.columns.begin; c < g.shownEnd; ++c) {
    g.cell(c, g.gapTop, 400, formatPrintGap(g.competitor(c).gap, digits), kRight);
  }
  g.rule(g.gapTop + 400);
  g.label(g.gapTop + 400, 400, QStringLiteral("Средн."));
  for (std::int64_t c = g.columns.begin; c < g.shownEnd; ++c) {
    const std::vector<int>& laps = g.competitor(c).laps;
    // The 64-bit start value makes accumulate add in 64 bits rather than in int.
    const std::int64_t sum = std::accumulate(laps.begin(), laps.end(), std::int64_t(0));
    const std::int64_t count = std::int64_t(laps.size());
    // Whole milliseconds, the remainder dropped: laps of 61000, 60000 and 62001 sum to 183001 and
    // average 61000. Without laps the cell is empty, which also avoids dividing by zero.
    g.cell(c, g.gapTop + 400, 400, count > 0 ? formatPrintTime(sum / count, digits) : QString(), kRight);
  }
  g.rule(g.gapTop + 800);
  g.label(g.gapTop + 800, 400, QStringLiteral("Сумма"));
  for (std::int64_t c = g.columns.begin; c < g.shownEnd; ++c) {
    const std::vector<int>& laps = g.competitor(c).laps;
    const std::int64_t sum = std::accumulate(laps.begin(), laps.end(), std::int64_t(0));
    g.cell(c, g.gapTop + 800, 400, laps.empty() ? QString() : formatPrintTime(sum, digits), kRight);
  }
  g.rule(g.gapTop + 1200);
}

// Rules run from the places row to the end of the total row. With 25 lap rows gapTop is 12400, so
// they end at 13600, the element's default height.
void drawColumnRules(const TGrid& g) {
  const std::int64_t top = g.y0 + kHeaderTop;
  const std::int64_t bottom = g.y0 + g.gapTop + 1200;
  drawScaledLine(g.canvas, g.x0, top, g.x0, bottom, g.scale, g.originX, g.originY);
  drawScaledLine(g.canvas, g.x0 + 1400, top, g.x0 + 1400, bottom, g.scale, g.originX, g.originY);
  for (std::int64_t c = g.columns.begin; c < g.columns.end; ++c) {
    const std::int64_t at = g.x0 + 1400 + (c + 1) * g.w;
    drawScaledLine(g.canvas, at, top, at, bottom, g.scale, g.originX, g.originY);
  }
}

}  // namespace

TPrintRunResults::TPrintRunResults() {
  kind = QStringLiteral("printRunResults");
  x = 1500;
  y = 5000;
  width = 21500;
  height = 13600;
}

void TPrintRunResults::draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) {
  const std::int64_t laps = std::max(LapsPerPage, 0);
  // Without a column count above 0 there are no columns: labels, frames and the rules at 0
  // and 1400 only.
  const std::int64_t w = ColCount > 0 ? (std::int64_t(width) - 1400) / ColCount : 0;
  const TIndexRange columns =
      ColCount > 0 ? visibleColumns(*canvas, originX, scale, std::int64_t(x) + 1400, w, ColCount) : TIndexRange{};
  // shownEnd is the smallest of the visible end, the competitor count and ColCount: 12 competitors
  // with ColCount 10 are cut to 10.
  TGrid grid{*this,
             *canvas,
             scale,
             originX,
             originY,
             x,
             y,
             std::int64_t(x) + width,
             w,
             columns,
             std::min<std::int64_t>(columns.end, std::min<std::int64_t>(std::int64_t(competitors.size()), ColCount)),
             visibleRows(*canvas, originY, scale, std::int64_t(y) + kLapsTop, 400, laps),
             kLapsTop + 400 * laps};
  drawTitle(grid);
  // Has to stand between title and rows: drawTitle sets its own height, the other band functions
  // none.
  canvas->setFontHeight(fontHeightFor(tableFontSize, scale));
  drawHeadRows(grid);
  drawLapRows(grid);
  drawClosingRows(grid);
  drawColumnRules(grid);
  TPrintElement::draw(canvas, scale, originX, originY, printing);
}

void TPrintRunResults::setCompetitors(std::vector<TPrintConstructorRunCompetitor> list) {
  competitors = std::move(list);
  for (TPrintConstructorRunCompetitor& c : competitors) {
    // Overwrites any bestLap passed in: laps of 61000, 59999 and 60500 give 59999. The empty case
    // is split off because min_element would return end, which must not be dereferenced.
    c.bestLap = c.laps.empty() ? std::numeric_limits<int>::max() : *std::min_element(c.laps.begin(), c.laps.end());
  }
}
