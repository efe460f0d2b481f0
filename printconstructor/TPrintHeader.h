#pragma once
// "printHeader": left, right and centre texts standing on a rule along the element's
// bottom edge, the letters as tall as the element.

#include "printconstructor/TPrintElement.h"

class TPrintHeader : public TPrintElement {
 public:
  TPrintHeader();
  void draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) override;

  QString LeftText = QStringLiteral("ClubName");
  QString RightText = QStringLiteral("PhoneNum");
  QString CenterText;
};
