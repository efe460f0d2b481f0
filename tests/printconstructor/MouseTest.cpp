// Mouse editing: hover zones, presses, drag steps and releases. The view state is set to
// scale 1 at corner (0, 0), so page points are device points.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "printconstructor/TPrintConstructor.h"
#include "printconstructor/TPrintText.h"

namespace {

using C = TSheetCursor;

// An empty designer whose mouse maps one to one.
struct Sheet {
  TPrintConstructor designer;
  Sheet() {
    while (!designer.elements.empty()) designer.deleteElement(designer.elements.back());
    designer.modified = 0;
    designer.viewScale = 1.0f;
  }
  TPrintElement* add(int x, int y, int width, int height) {
    designer.addElement(QStringLiteral("printText"));
    TPrintElement* e = designer.elements.back();
    e->x = x;
    e->y = y;
    e->width = width;
    e->height = height;
    designer.modified = 0;
    return e;
  }
  void press(int x, int y, Qt::MouseButton button = Qt::LeftButton) { designer.MouseDown(button, button, x, y); }
  void hover(int x, int y) { designer.MouseMove(Qt::NoButton, x, y); }
  void drag(int x, int y, Qt::MouseButtons held = Qt::LeftButton) { designer.MouseMove(held, x, y); }
  void release(int x, int y) { designer.MouseUp(Qt::LeftButton, Qt::NoButton, x, y); }
  // Selects e by a press inside it away from its handles (after a hover there, so no
  // handle is held), then lets go.
  void select(TPrintElement* e) {
    hover(e->x + e->width / 2, e->y + e->height / 2);
    press(e->x + e->width / 2, e->y + e->height / 2);
    release(e->x + e->width / 2, e->y + e->height / 2);
  }
};

std::vector<int> rectOf(const TPrintElement* e) { return {e->x, e->y, e->width, e->height}; }

}  // namespace

TEST(Mouse, HoverZonesOfTheSelectedElement) {
  struct Case {
    int height;
    int px, py;
    C cursor;
    int resizeFromStart;  // -1: as it was
  };
  const Case cases[] = {
      {600, 28150, 2050, C::crSizeNWSE, 0},  // bottom-right corner
      {600, 1600, 1600, C::crSizeNWSE, 1},   // top-left
      {600, 28150, 1550, C::crSizeNESW, 0},  // top-right
      {600, 1600, 2050, C::crSizeNESW, 1},   // bottom-left
      {600, 15000, 2050, C::crSizeNS, 0},    // bottom edge
      {600, 15000, 1650, C::crSizeNS, 1},    // top edge
      {600, 28150, 1800, C::crSizeWE, 0},    // right edge
      {600, 1600, 1800, C::crSizeWE, 1},     // left edge
      {600, 15000, 1800, C::crDefault, -1},  // inside, away from the edges
      {600, 28201, 2050, C::crDefault, -1},  // just outside: the zones lie inside
      {600, 28200, 2100, C::crSizeNWSE, 0},  // the very corner is inclusive
      {300, 15000, 1650, C::crSizeNS, 0},    // low element: bottom and top overlap, bottom wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << "," << c.py << " height " << c.height);
    for (int before : {0, 1}) {
      Sheet sheet;
      TPrintElement* header = sheet.add(1500, 1500, 26700, c.height);
      sheet.select(header);
      sheet.designer.resizeFromStart = before;
      sheet.hover(c.px, c.py);
      EXPECT_EQ(sheet.designer.handle, c.cursor);
      EXPECT_EQ(sheet.designer.resizeFromStart, c.resizeFromStart < 0 ? before : c.resizeFromStart);
    }
  }
}

TEST(Mouse, EveryHandleEditsItsEdges) {
  struct Case {
    int px, py;             // where the drag starts, on the element 5000,5000 of 4000 x 3000
    std::vector<int> rect;  // after a step of 100, 50
  };
  const Case cases[] = {
      {8950, 7950, {5000, 5000, 4100, 3050}},  // bottom-right
      {8950, 5050, {5000, 5050, 4100, 2950}},  // top-right
      {5050, 5050, {5100, 5050, 3900, 2950}},  // top-left
      {5050, 7950, {5100, 5000, 3900, 3050}},  // bottom-left
      {7000, 7950, {5000, 5000, 4000, 3050}},  // bottom
      {7000, 5050, {5000, 5050, 4000, 2950}},  // top
      {8950, 6500, {5000, 5000, 4100, 3000}},  // right: the width only
      {5050, 6500, {5100, 5000, 3900, 3000}},  // left
      {7000, 6500, {5100, 5050, 4000, 3000}},  // no handle: a move
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
    Sheet sheet;
    TPrintElement* e = sheet.add(5000, 5000, 4000, 3000);
    sheet.select(e);
    sheet.hover(c.px, c.py);
    sheet.press(c.px, c.py);
    EXPECT_EQ(sheet.designer.dragging, 1);
    sheet.drag(c.px + 100, c.py + 50);
    EXPECT_EQ(rectOf(e), c.rect);
    EXPECT_EQ(sheet.designer.modified, 1);
    EXPECT_EQ(sheet.designer.dragX, c.px + 100);
    sheet.release(c.px + 100, c.py + 50);
    EXPECT_EQ(sheet.designer.dragging, 0);
  }
}

TEST(Mouse, AStepOffTheSheetIsUndoneAndTheWayBackWorksAtOnce) {
  Sheet sheet;
  TPrintElement* e = sheet.add(29000, 1000, 1000, 1000);
  sheet.select(e);  // pressed at 29500, 1500
  sheet.press(29500, 1500);
  sheet.drag(30000, 1500);  // x 29500: still on
  EXPECT_EQ(e->x, 29500);
  sheet.drag(30300, 1500);  // x 29800 > 29700 moving right: undone
  EXPECT_EQ(e->x, 29500);
  EXPECT_EQ(sheet.designer.dragX, 30000);
  EXPECT_EQ(sheet.designer.modified, 1);
  sheet.drag(29900, 1500);  // back left at once
  EXPECT_EQ(e->x, 29400);
  // Up and off the top edge: y < -height moving up is refused.
  sheet.drag(29900, -500);
  EXPECT_EQ(e->y, -1000);
  sheet.drag(29900, -600);
  EXPECT_EQ(e->y, -1000);
}

TEST(Mouse, PressesPickTheTopmostHitAndClearOnEmptySheet) {
  Sheet sheet;
  TPrintElement* below = sheet.add(1000, 1000, 4000, 4000);
  TPrintElement* above = sheet.add(3000, 3000, 4000, 4000);
  sheet.press(3500, 3500);
  EXPECT_EQ(sheet.designer.selection, std::vector<TPrintElement*>{above});
  EXPECT_EQ(above->selected, 1);
  EXPECT_EQ(below->selected, 0);
  sheet.release(3500, 3500);
  sheet.press(7000, 7000);  // exactly the right-bottom corner of the upper element
  EXPECT_EQ(sheet.designer.selection, std::vector<TPrintElement*>{above});
  sheet.release(7000, 7000);
  sheet.hover(20000, 20000);
  sheet.press(20000, 20000);
  EXPECT_TRUE(sheet.designer.selection.empty());
  EXPECT_EQ(above->selected, 0);
  EXPECT_EQ(sheet.designer.dragging, 0);
  EXPECT_EQ(sheet.designer.modified, 0);
}

TEST(Mouse, TheRightButtonSelectsButDoesNotDrag) {
  Sheet sheet;
  TPrintElement* e = sheet.add(1000, 1000, 4000, 4000);
  sheet.press(2000, 2000, Qt::RightButton);
  EXPECT_EQ(sheet.designer.selection, std::vector<TPrintElement*>{e});
  EXPECT_EQ(sheet.designer.dragging, 1);
  sheet.drag(2500, 2500, Qt::RightButton);
  EXPECT_EQ(rectOf(e), (std::vector<int>{1000, 1000, 4000, 4000}));
  EXPECT_EQ(sheet.designer.modified, 0);
}

TEST(Mouse, NothingSelectedShowsNoHandleAndDragsNothing) {
  Sheet sheet;
  sheet.add(1000, 1000, 4000, 4000);
  for (int x : {1000, 1050, 3000, 5000}) {
    sheet.hover(x, 1050);
    EXPECT_EQ(sheet.designer.handle, C::crDefault);
  }
  // A handle held with nothing selected: the press starts a drag, the step does nothing.
  sheet.designer.handle = C::crSizeNWSE;
  sheet.press(100, 100);
  EXPECT_EQ(sheet.designer.dragging, 1);
  sheet.drag(300, 300);
  EXPECT_EQ(sheet.designer.modified, 0);
}

TEST(Mouse, TheHostDeletingTheSelectionEndsTheDrag) {
  Sheet sheet;
  TPrintElement* e = sheet.add(1000, 1000, 4000, 4000);
  sheet.select(e);
  sheet.hover(4950, 4950);
  ASSERT_EQ(sheet.designer.handle, C::crSizeNWSE);
  sheet.press(4950, 4950);
  sheet.designer.deleteElement(e);
  EXPECT_EQ(sheet.designer.handle, C::crDefault);
  EXPECT_EQ(sheet.designer.dragging, 0);
  sheet.drag(5200, 5200);  // touches no freed element (the sanitizers watch)
  sheet.press(5200, 5200);
  EXPECT_TRUE(sheet.designer.selection.empty());
}

TEST(Mouse, AResizeStopsAtTheHandleSizeALoadedSmallSizeMayGrow) {
  Sheet sheet;
  TPrintElement* e = sheet.add(1000, 1000, 4000, 4000);
  sheet.select(e);
  sheet.hover(4950, 4950);
  sheet.press(4950, 4950);
  sheet.drag(1150, 4950);  // width 200: still a handle wide
  EXPECT_EQ(e->width, 200);
  sheet.drag(1100, 4950);  // width 150: refused
  EXPECT_EQ(e->width, 200);
  sheet.release(1100, 4950);

  TPrintElement* thin = sheet.add(10000, 10000, 50, 4000);
  sheet.select(thin);
  sheet.hover(10050, 12000);  // the right edge of a thin element
  ASSERT_EQ(sheet.designer.handle, C::crSizeWE);
  sheet.press(10050, 12000);
  sheet.drag(10100, 12000);
  EXPECT_EQ(thin->width, 100);  // grows although below the handle size
}

TEST(Mouse, AShownDesignerShowsTheHandleAsItsCursor) {
  TPrintConstructor designer;
  while (!designer.elements.empty()) designer.deleteElement(designer.elements.back());
  designer.addElement(QStringLiteral("printHeader"));
  designer.resize(1088, 806);
  designer.show();
  designer.grab();
  ASSERT_GT(designer.viewScale, 0.0f);
  TPrintElement* e = designer.elements.back();
  auto device = [&](int px, int py) {
    return QPoint(int(designer.viewOffsetX + px * double(designer.viewScale)) + 1,
                  int(designer.viewOffsetY + py * double(designer.viewScale)) + 1);
  };
  const QPoint inside = device(e->x + e->width / 2, e->y + e->height / 2);
  QMouseEvent press(QEvent::MouseButtonPress, inside, designer.mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&designer, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, inside, designer.mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&designer, &release);
  ASSERT_EQ(designer.selection, std::vector<TPrintElement*>{e});
  const QPoint corner = device(e->x + e->width - 50, e->y + e->height - 50);
  QMouseEvent move(QEvent::MouseMove, corner, designer.mapToGlobal(corner), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&designer, &move);
  EXPECT_EQ(designer.cursor().shape(), Qt::SizeFDiagCursor);
  EXPECT_TRUE(designer.hasMouseTracking());
}

TEST(Mouse, AfterDrawingForOutputAPressStillPicksWhatTheViewShows) {
  TPrintConstructor designer;
  while (!designer.elements.empty()) designer.deleteElement(designer.elements.back());
  designer.addElement(QStringLiteral("printHeader"));
  designer.resize(1088, 806);
  designer.grab();
  TPrintElement* e = designer.elements.back();
  const QPoint inside(int(designer.viewOffsetX + (e->x + e->width / 2) * double(designer.viewScale)),
                      int(designer.viewOffsetY + (e->y + e->height / 2) * double(designer.viewScale)));
  QImage page(3508, 2480, QImage::Format_RGB32);
  {
    QPainter painter(&page);
    designer.drawTo(&painter, page.width(), page.height(), 0, 0, 300.0f / 2540.0f, 1);
  }
  EXPECT_EQ(designer.printing, 1);
  designer.MouseDown(Qt::LeftButton, Qt::LeftButton, inside.x(), inside.y());
  EXPECT_EQ(designer.selection, std::vector<TPrintElement*>{e});
}

TEST(Mouse, APointOfTheControlIsAPagePoint) {
  EXPECT_EQ(pagePoint(32, 40, 32, 40, 0.5f), (platform::TPoint{0, 0}));
  EXPECT_EQ(pagePoint(31, 39, 32, 40, 0.5f), (platform::TPoint{-2, -2}));
  EXPECT_EQ(pagePoint(30, 40, 32, 40, 0.3f), (platform::TPoint{-6, 0}));  // -6.67 toward zero
  EXPECT_EQ(pagePoint(INT_MAX, 0, 0, 0, 1e-6f).x, INT_MAX);
}

TEST(Mouse, ACornerWithASideAtItsLeastSizeStillMovesTheOtherSide) {
  struct Case {
    std::vector<int> element;  // x, y, width, height
    int px, py;                // the corner grabbed
    int dx, dy;                // the mouse's step
    C handle;
    std::vector<int> rect;  // after the step
    int takenX, takenY;     // the step the drag goes on from
  };
  const Case cases[] = {
      // Bottom-right, the width at its least: the width stays, the height follows.
      {{5000, 5000, 200, 3000}, 5150, 7950, -100, 100, C::crSizeNWSE, {5000, 5000, 200, 3100}, 0, 100},
      // Top-right, the same: the top edge moves up.
      {{5000, 5000, 200, 3000}, 5150, 5050, -100, -100, C::crSizeNESW, {5000, 4900, 200, 3100}, 0, -100},
      // Top-left, the height at its least: the left edge moves, the top stays.
      {{5000, 5000, 3000, 200}, 5050, 5050, -100, 100, C::crSizeNWSE, {4900, 5000, 3100, 200}, -100, 0},
      // A width that reaches its least within the step takes the part that brought it there.
      {{5000, 5000, 300, 3000}, 5250, 7950, -250, 100, C::crSizeNWSE, {5000, 5000, 200, 3100}, -100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << "," << c.py << " by " << c.dx << "," << c.dy);
    Sheet sheet;
    TPrintElement* e = sheet.add(c.element[0], c.element[1], c.element[2], c.element[3]);
    sheet.select(e);
    sheet.hover(c.px, c.py);
    ASSERT_EQ(sheet.designer.handle, c.handle);
    sheet.press(c.px, c.py);
    sheet.drag(c.px + c.dx, c.py + c.dy);
    EXPECT_EQ(rectOf(e), c.rect);
    EXPECT_EQ(sheet.designer.dragX, c.px + c.takenX);
    EXPECT_EQ(sheet.designer.dragY, c.py + c.takenY);
  }
}
