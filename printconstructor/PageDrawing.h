#pragma once
// Page units (0.01 mm) onto the device: a page value v lands at trunc(origin + v * scale),
// the product taken in double from the float scale and truncated toward zero (offsets may
// be negative, so not floored), held within int. Font heights are trunc(-size * scale),
// -1 where that is 0, so a text never vanishes. None of the drawing functions changes the
// canvas's pen, brush or font. Page arithmetic is 64-bit: a template may hold any int.

#include <QString>
#include <cstdint>

#include "printconstructor/TSheetCanvas.h"

// A rectangle in page units; right and bottom exclusive once mapped.
struct TPageRect {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;
  std::int64_t bottom = 0;
};

int mapToDevice(int origin, std::int64_t value, float scale);
// A device length of page units, truncated (pen widths, the image's size).
int scaledLength(double length, float scale);
platform::TRect mapRect(const TPageRect& rect, float scale, int originX, int originY);
int fontHeightFor(std::int64_t size, float scale);

void drawScaledFrame(TSheetCanvas& canvas, const TPageRect& rect, float scale, int originX, int originY);
void fillScaledRect(TSheetCanvas& canvas, const TPageRect& rect, float scale, int originX, int originY);
void drawScaledLine(TSheetCanvas& canvas, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                    float scale, int originX, int originY);
void drawScaledText(TSheetCanvas& canvas, const TPageRect& rect, const QString& text, platform::TTextFormat format,
                    float scale, int originX, int originY);

// The time text of a duration in ms with digits decimals (held to 0..3), each dropped digit
// rounded half up on its own: "" for 0, "05.123", "1:05.123". A negative duration is its
// size's text after a minus.
QString formatPrintTime(std::int64_t ms, int digits);
// Below 0 the laps behind ("+2 кр"), above 0 the time behind ("+01.234"), 0 nothing.
QString formatPrintGap(std::int64_t gap, int digits);

// The indexes i in [0, count) of equal bands [first + i * step, first + (i + 1) * step]
// (page units, along one axis) that can reach the device's span along that axis, for a
// page drawn at origin with scale. Loops over rows and columns run over this range only,
// so a count of two billion costs no more than the rows that show.
struct TIndexRange {
  std::int64_t begin = 0;
  std::int64_t end = 0;
};
TIndexRange visibleBands(int deviceLow, int deviceHigh, int origin, float scale, std::int64_t first, std::int64_t step,
                         std::int64_t count);
TIndexRange visibleRows(const TSheetCanvas& canvas, int originY, float scale, std::int64_t first, std::int64_t step,
                        std::int64_t count);
TIndexRange visibleColumns(const TSheetCanvas& canvas, int originX, float scale, std::int64_t first, std::int64_t step,
                           std::int64_t count);
