#pragma once
// "printText": a free text in its own font, drawn from the top-left corner of the
// rectangle, line breaks obeyed, nothing wrapped, clipped to the rectangle.

#include "printconstructor/TPrintElement.h"

class TPrintText : public TPrintElement {
 public:
  TPrintText();
  void draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) override;

  QString fontName = QStringLiteral("Tahoma");
  int FontSize = 500;  // character height, page units
  QString Value = QStringLiteral("text");
  // Value after the designer's placeholder replacement; drawn instead of Value when set.
  QString shownText;
};
