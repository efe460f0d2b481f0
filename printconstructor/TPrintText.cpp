/*
 * Draws a single text in the element's own font; name, height and weight are set on the canvas
 * first, as drawScaledText is not given them.
 */
#include "printconstructor/TPrintText.h"

#include "printconstructor/PageDrawing.h"

TPrintText::TPrintText() {
  kind = QStringLiteral("printText");
  width = 5000;
  height = 1000;
}

void TPrintText::draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) {
  canvas->setFontName(fontName);
  canvas->setFontHeight(fontHeightFor(FontSize, scale));
  canvas->setFontBold(false);
  // An empty shownText counts as not set, so Value is drawn.
  const QString& text = shownText.isEmpty() ? Value : shownText;
  // Without tfSingleLine the bottom flag has no effect: the text starts at the top.
  drawScaledText(*canvas, TPageRect{x, y, std::int64_t(x) + width, std::int64_t(y) + height}, text,
                 platform::tfBottom | platform::tfLeft, scale, originX, originY);
  TPrintElement::draw(canvas, scale, originX, originY, printing);
}
