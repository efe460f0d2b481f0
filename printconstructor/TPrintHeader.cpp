/*
 * Draws a header band: three single-line texts share one rectangle, aligned left, right and
 * centre, above a rule along its bottom edge.
 */
#include "printconstructor/TPrintHeader.h"

#include "printconstructor/PageDrawing.h"

using namespace platform;

TPrintHeader::TPrintHeader() {
  kind = QStringLiteral("printHeader");
  x = 1500;
  y = 1500;
  // With x 1500 the right edge falls at 28200, which is 1500 short of the 29700 width of a lying
  // page.
  width = 26700;
  height = 600;
}

void TPrintHeader::draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) {
  canvas->setFontName(QStringLiteral("Tahoma"));
  // The font height follows the element's height, so resizing the band also resizes its texts.
  canvas->setFontHeight(fontHeightFor(height, scale));
  canvas->setFontBold(false);
  const std::int64_t right = std::int64_t(x) + width;
  const std::int64_t bottom = std::int64_t(y) + height;
  const TPageRect rect{x, y, right, bottom};
  drawScaledText(*canvas, rect, LeftText, tfBottom | tfLeft | tfSingleLine, scale, originX, originY);
  drawScaledText(*canvas, rect, RightText, tfBottom | tfRight | tfSingleLine, scale, originX, originY);
  drawScaledText(*canvas, rect, CenterText, tfBottom | tfCenter | tfSingleLine, scale, originX, originY);
  canvas->setPenColor(clBlack);
  canvas->setPenStyle(TPenStyle::psSolid);
  canvas->setPenWidth(1);
  drawScaledLine(*canvas, x, bottom, right, bottom, scale, originX, originY);
  TPrintElement::draw(canvas, scale, originX, originY, printing);
}
