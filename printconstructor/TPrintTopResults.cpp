#include "printconstructor/TPrintTopResults.h"

#include <algorithm>

#include "printconstructor/PageDrawing.h"

using namespace platform;

TPrintTopResults::TPrintTopResults() {
  kind = QStringLiteral("printTopResults");
  x = 23700;
  y = 5000;
  width = 4500;
  height = 13600;
}

void TPrintTopResults::draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) {
  const TTextFormat left = tfSingleLine | tfVerticalCenter;
  const TTextFormat right = left | tfRight;
  const std::int64_t x0 = x;
  const std::int64_t y0 = y;
  const std::int64_t x1 = x0 + width;
  auto text = [&](std::int64_t from, std::int64_t to, std::int64_t top, const QString& s, TTextFormat format) {
    drawScaledText(*canvas, TPageRect{x0 + from, y0 + top, x0 + to, y0 + top + 400}, s, format, scale, originX,
                   originY);
  };
  const int thick = scaledLength(50, scale);

  canvas->setFontName(QStringLiteral("Tahoma"));
  canvas->setFontBold(false);
  canvas->setFontHeight(fontHeightFor(titleFontSize, scale));
  canvas->setPenStyle(TPenStyle::psSolid);
  canvas->setPenColor(clBlack);
  canvas->setPenWidth(thick);
  drawScaledFrame(*canvas, TPageRect{x0, y0, x1, y0 + 800}, scale, originX, originY);
  drawScaledText(*canvas, TPageRect{x0, y0, x1, y0 + 800}, QStringLiteral("Лучшее время дня"),
                 tfCenter | tfSingleLine | tfVerticalCenter, scale, originX, originY);

  canvas->setFontHeight(fontHeightFor(tableFontSize, scale));
  canvas->setBrushStyle(TSheetBrushStyle::bsClear);
  drawScaledFrame(*canvas, TPageRect{x0, y0 + 800, x1, y0 + 1200}, scale, originX, originY);
  text(100, 500, 800, QStringLiteral("#"), left);
  text(600, 1700, 800, QStringLiteral("Модель"), left);
  text(1800, 3000, 800, QStringLiteral("Время"), left);
  text(3100, width - std::int64_t(100), 800, QStringLiteral("Имя"), left);

  canvas->setPenWidth(1);
  const std::int64_t rows = std::max(TopCount, 0);
  const TIndexRange shown = visibleRows(*canvas, originY, scale, y0 + 1200, 400, rows);
  for (std::int64_t i = shown.begin; i < shown.end; ++i) {
    const std::int64_t top = 1200 + 400 * i;
    const bool has = std::int64_t(values.size()) > i + 1;
    const TTopValue empty;
    const TTopValue& v = has ? values[std::size_t(i + 1)] : empty;
    text(100, width - std::int64_t(100), top, v.place, left);
    text(600, 1600, top, v.model, left);
    text(1800, 2900, top, v.time, right);
    text(3100, width - std::int64_t(100), top, v.name, left);
    drawScaledLine(*canvas, x0, y0 + top + 400, x1, y0 + top + 400, scale, originX, originY);
  }

  const std::int64_t lastBottom = 1200 + 400 * rows;
  for (std::int64_t at : {std::int64_t(0), std::int64_t(500), std::int64_t(1700), std::int64_t(3000),
                          std::int64_t(width)}) {
    drawScaledLine(*canvas, x0 + at, y0 + 800, x0 + at, y0 + lastBottom, scale, originX, originY);
  }

  canvas->setPenWidth(thick);
  drawScaledFrame(*canvas, TPageRect{x0, y0 + lastBottom, x1, y0 + lastBottom + 400}, scale, originX, originY);
  canvas->setFontBold(true);
  text(100, width - std::int64_t(100), lastBottom, QStringLiteral("Рекорд трассы: "), left);
  if (!values.empty()) text(100, width - std::int64_t(100), lastBottom, values[0].time, right);

  TPrintElement::draw(canvas, scale, originX, originY, printing);
}
