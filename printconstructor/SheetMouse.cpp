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

bool applyDragStep(TPrintElement& element, TSheetCursor cursor, int resizeFromStart, int dx, int dy, int pageWidth,
                   int pageHeight) {
  std::int64_t x = element.x;
  std::int64_t y = element.y;
  std::int64_t w = element.width;
  std::int64_t h = element.height;
  const bool fromStart = resizeFromStart != 0;
  switch (cursor) {
    case TSheetCursor::crDefault:
      x += dx;
      y += dy;
      break;
    case TSheetCursor::crSizeNWSE:
      if (fromStart) {
        w -= dx;
        h -= dy;
        x += dx;
        y += dy;
      } else {
        w += dx;
        h += dy;
      }
      break;
    case TSheetCursor::crSizeNESW:
      if (fromStart) {
        w -= dx;
        h += dy;
        x += dx;
      } else {
        w += dx;
        h -= dy;
        y += dy;
      }
      break;
    case TSheetCursor::crSizeNS:
      if (fromStart) {
        h -= dy;
        y += dy;
      } else {
        h += dy;
      }
      break;
    case TSheetCursor::crSizeWE:
      if (fromStart) {
        w -= dx;
        x += dx;
      } else {
        w += dx;
      }
      break;
  }
  const bool offSheet =
      (x > pageWidth && dx > 0) || (y > pageHeight && dy > 0) || (x < -w && dx < 0) || (y < -h && dy < 0);
  // A side shrunk below a handle could never be grabbed again; a smaller loaded size stays
  // and may grow.
  const bool tooSmall = (w < element.width && w < HANDLE_SIZE) || (h < element.height && h < HANDLE_SIZE);
  if (offSheet || tooSmall || !fitsInt(x) || !fitsInt(y) || !fitsInt(w) || !fitsInt(h)) return false;
  element.x = int(x);
  element.y = int(y);
  element.width = int(w);
  element.height = int(h);
  return true;
}
