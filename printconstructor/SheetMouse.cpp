#include "printconstructor/SheetMouse.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "printconstructor/TPrintElement.h"

namespace {

int clampToInt(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int>(
      std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

bool inRange(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; }

bool fitsInt(std::int64_t v) { return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max(); }

}  // namespace

platform::TPoint pagePoint(int x, int y, int offsetX, int offsetY, float scale) {
  return {clampToInt((double(x) - offsetX) / double(scale)), clampToInt((double(y) - offsetY) / double(scale))};
}

THandleZone handleZone(const TPrintElement& element, int px, int py) {
  const std::int64_t l = element.x;
  const std::int64_t t = element.y;
  const std::int64_t r = l + element.width;
  const std::int64_t b = t + element.height;
  const std::int64_t h = HANDLE_SIZE;
  struct Zone {
    std::int64_t x1, x2, y1, y2;
    TSheetCursor cursor;
    int fromStart;
  };
  // In this order: the first zone holding the point wins (bottom before top, right before
  // left, corners before edges).
  const Zone zones[] = {
      {r - h, r, b - h, b, TSheetCursor::crSizeNWSE, 0},   {r - h, r, t, t + h, TSheetCursor::crSizeNESW, 0},
      {l, l + h, t, t + h, TSheetCursor::crSizeNWSE, 1},   {l, l + h, b - h, b, TSheetCursor::crSizeNESW, 1},
      {l + h, r - h, b - h, b, TSheetCursor::crSizeNS, 0}, {l + h, r - h, t, t + h, TSheetCursor::crSizeNS, 1},
      {r - h, r, t + h, b - h, TSheetCursor::crSizeWE, 0}, {l, l + h, t + h, b - h, TSheetCursor::crSizeWE, 1},
  };
  for (const Zone& z : zones) {
    if (inRange(px, z.x1, z.x2) && inRange(py, z.y1, z.y2)) return {z.cursor, z.fromStart};
  }
  return {};
}

std::optional<platform::TPoint> applyDragStep(TPrintElement& element, TSheetCursor cursor, int resizeFromStart, int dx,
                                              int dy, int pageWidth, int pageHeight) {
  // How each handle moves the edges: the left (or top) edge with the mouse when it moves the
  // start, the size by +1 or -1 of the mouse's step, 0 when the handle leaves it.
  const bool fromStart = resizeFromStart != 0;
  int widthSign = 0;
  int heightSign = 0;
  switch (cursor) {
    case TSheetCursor::crDefault:
      break;
    case TSheetCursor::crSizeNWSE:
      widthSign = fromStart ? -1 : 1;
      heightSign = fromStart ? -1 : 1;
      break;
    case TSheetCursor::crSizeNESW:
      widthSign = fromStart ? -1 : 1;
      heightSign = fromStart ? 1 : -1;
      break;
    case TSheetCursor::crSizeNS:
      heightSign = fromStart ? -1 : 1;
      break;
    case TSheetCursor::crSizeWE:
      widthSign = fromStart ? -1 : 1;
      break;
  }
  // A side shrunk below a handle could never be grabbed again: it stops at HANDLE_SIZE (a
  // smaller loaded size stays and may grow), and the step along that side is what brought
  // it there, so the other side of a corner still follows the mouse.
  std::int64_t stepX = dx;
  std::int64_t stepY = dy;
  std::int64_t w = std::int64_t(element.width) + widthSign * stepX;
  std::int64_t h = std::int64_t(element.height) + heightSign * stepY;
  const std::int64_t leastWidth = std::min(element.width, HANDLE_SIZE);
  const std::int64_t leastHeight = std::min(element.height, HANDLE_SIZE);
  if (widthSign != 0 && w < leastWidth) {
    w = leastWidth;
    stepX = (w - element.width) * widthSign;
  }
  if (heightSign != 0 && h < leastHeight) {
    h = leastHeight;
    stepY = (h - element.height) * heightSign;
  }
  // A move, and a resize from the start, moves the corner with the step; a resize of the
  // top-right corner moves the top edge, one of the bottom-left the left edge.
  const bool movesX = cursor == TSheetCursor::crDefault || (widthSign != 0 && fromStart);
  const bool movesY = cursor == TSheetCursor::crDefault ||
                      (heightSign != 0 && (cursor == TSheetCursor::crSizeNESW ? !fromStart : fromStart));
  const std::int64_t x = std::int64_t(element.x) + (movesX ? stepX : 0);
  const std::int64_t y = std::int64_t(element.y) + (movesY ? stepY : 0);
  // An element may leave the sheet partly, never wholly.
  const bool offSheet =
      (x > pageWidth && dx > 0) || (y > pageHeight && dy > 0) || (x < -w && dx < 0) || (y < -h && dy < 0);
  if (offSheet || !fitsInt(x) || !fitsInt(y) || !fitsInt(w) || !fitsInt(h) || !fitsInt(stepX) || !fitsInt(stepY)) {
    return std::nullopt;
  }
  element.x = int(x);
  element.y = int(y);
  element.width = int(w);
  element.height = int(h);
  return platform::TPoint{int(stepX), int(stepY)};
}
