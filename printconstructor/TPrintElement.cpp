/*
 * Draws the dashed blue frame of a selected element in the design view; for output or an
 * unselected element it leaves the canvas untouched.
 */
#include "printconstructor/TPrintElement.h"

#include "printconstructor/PageDrawing.h"

void TPrintElement::draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) {
  if (selected == 0 || printing != 0) return;
  canvas->setPenWidth(1);
  canvas->setPenStyle(TPenStyle::psDash);
  canvas->setPenColor(clBlue);
  drawScaledFrame(*canvas, TPageRect{x, y, std::int64_t(x) + width, std::int64_t(y) + height}, scale, originX, originY);
}
