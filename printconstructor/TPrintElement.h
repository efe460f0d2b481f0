#pragma once
// One element of a printed sheet: its rectangle in page units (0.01 mm) and how it draws
// itself. The designer owns its elements and deletes them through this base.

#include <QString>

class TSheetCanvas;

class TPrintElement {
 public:
  TPrintElement() = default;
  virtual ~TPrintElement() = default;
  TPrintElement(const TPrintElement&) = delete;
  TPrintElement& operator=(const TPrintElement&) = delete;

  // Draws the element with the page's top-left corner at (originX, originY) and scale
  // device pixels per page unit; printing non-zero draws for output. The base draws the
  // selection frame in design view; every kind calls it last, so the frame lies on top.
  virtual void draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing);

  QString kind = QStringLiteral("base");
  int x = 0;
  int y = 0;
  int width = 5000;
  int height = 5000;
  int selected = 0;
  int page = 0;       // the page a paged table draws, set by the designer before each draw
  int morePages = 0;  // set by a paged table when entries remain after its page
};
