/*
 * Maps page geometry to canvas calls, formats times and gaps, and picks the rows or columns worth
 * drawing. The drawing functions send their coordinates through mapToDevice, so a frame, a fill
 * and a text given the same edge land on the same pixel. Nothing is kept between calls here: the
 * canvas holds the pen position, and its pen, brush and font must be set beforehand. visibleBands
 * runs the mapping backwards, from device span to indexes, with a margin that absorbs the
 * truncation.
 */
#include "printconstructor/PageDrawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Clamps while still in double, because casting an out-of-range double to int is undefined; NaN
// needs its own test since clamp would let it through.
int truncToInt(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int>(
      std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// The limit stays below the 64-bit maximum, which double rounds up to 2^63, a value the cast could
// not hold; it also leaves room for the small offsets visibleBands adds.
std::int64_t truncToInt64(double value) {
  if (std::isnan(value)) return 0;
  constexpr double limit = 4e18;
  return static_cast<std::int64_t>(std::clamp(value, -limit, limit));
}

}  // namespace

// The origin is added before truncating: origin 10, value -5, scale 0.5 gives 7.5 and so 7, while
// truncating the product first would give 8.
int mapToDevice(int origin, std::int64_t value, float scale) {
  return truncToInt(double(origin) + double(value) * double(scale));
}

int scaledLength(double length, float scale) { return truncToInt(length * double(scale)); }

platform::TRect mapRect(const TPageRect& rect, float scale, int originX, int originY) {
  return platform::TRect{mapToDevice(originX, rect.left, scale), mapToDevice(originY, rect.top, scale),
                         mapToDevice(originX, rect.right, scale), mapToDevice(originY, rect.bottom, scale)};
}

// A positive size gives a negative height, which TPainterCanvas reads as the em rather than the
// cell height: 350 at scale 0.5 becomes -175.
int fontHeightFor(std::int64_t size, float scale) {
  const int height = truncToInt(-double(size) * double(scale));
  return height == 0 ? -1 : height;
}

void drawScaledFrame(TSheetCanvas& canvas, const TPageRect& rect, float scale, int originX, int originY) {
  const platform::TRect r = mapRect(rect, scale, originX, originY);
  canvas.moveTo(r.left, r.top);
  canvas.lineTo(r.right, r.top);
  canvas.lineTo(r.right, r.bottom);
  canvas.lineTo(r.left, r.bottom);
  canvas.lineTo(r.left, r.top);
}

void fillScaledRect(TSheetCanvas& canvas, const TPageRect& rect, float scale, int originX, int originY) {
  canvas.fillRect(mapRect(rect, scale, originX, originY));
}

void drawScaledLine(TSheetCanvas& canvas, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                    float scale, int originX, int originY) {
  canvas.moveTo(mapToDevice(originX, x1, scale), mapToDevice(originY, y1, scale));
  canvas.lineTo(mapToDevice(originX, x2, scale), mapToDevice(originY, y2, scale));
}

void drawScaledText(TSheetCanvas& canvas, const TPageRect& rect, const QString& text, platform::TTextFormat format,
                    float scale, int originX, int originY) {
  canvas.textRect(mapRect(rect, scale, originX, originY), text, format);
}

QString formatPrintTime(std::int64_t ms, int digits) {
  digits = std::clamp(digits, 0, 3);
  if (ms < 0) {
    // The smallest value has no positive counterpart, so it is moved up by one before negation.
    const QString size = formatPrintTime(ms == std::numeric_limits<std::int64_t>::min() ? -(ms + 1) : -ms, digits);
    // A small negative that rounds away stays empty instead of leaving a lone minus.
    return size.isEmpty() ? size : QLatin1Char('-') + size;
  }
  // Leaves room for the + 5 of the rounding below.
  ms = std::min<std::int64_t>(ms, std::numeric_limits<std::int64_t>::max() - 10);
  std::int64_t divisor = 1;
  // With 1 digit, 1445 becomes 145, then 15, shown as "01.5", though rounding once would give 1.4.
  for (int i = 0; i < 3 - digits; ++i) {
    ms = (ms + 5) / 10;
    divisor *= 10;
  }
  // Back in milliseconds before the minute test, so a carry counts: 59996 with 2 digits becomes
  // 60000 and prints "1:00.00".
  for (int i = 0; i < 3 - digits; ++i) ms *= 10;
  if (ms == 0) return QString();
  const long long fraction = (ms % 1000) / divisor;
  // The width keeps leading zeros: 1050 ms with 3 digits ends in "050", not "50".
  const QByteArray fractionPattern = QByteArray("%0") + QByteArray::number(digits) + QByteArray("lld");
  if (ms >= 60000) {
    const QByteArray pattern = QByteArray("%lld:%02lld.") + fractionPattern;
    return QString::asprintf(pattern.constData(), static_cast<long long>(ms / 60000),
                             static_cast<long long>((ms % 60000) / 1000), fraction);
  }
  const QByteArray pattern = QByteArray("%02lld.") + fractionPattern;
  return QString::asprintf(pattern.constData(), static_cast<long long>(ms / 1000), fraction);
}

QString formatPrintGap(std::int64_t gap, int digits) {
  if (gap < 0)
    return QStringLiteral("+%1 кр").arg(
        -static_cast<long long>(std::max(gap, -std::numeric_limits<std::int64_t>::max())));
  if (gap > 0) return QLatin1Char('+') + formatPrintTime(gap, digits);
  return QString();
}

TIndexRange visibleBands(int deviceLow, int deviceHigh, int origin, float scale, std::int64_t first, std::int64_t step,
                         std::int64_t count) {
  // Written as a negated comparison so that a NaN scale is refused too.
  if (count <= 0 || !(scale > 0.0f) || !std::isfinite(scale)) return {};
  // The device span in page units, a few pixels wider on each side.
  constexpr double marginPixels = 4.0;
  const double lo = (double(deviceLow) - marginPixels - origin) / double(scale);
  const double hi = (double(deviceHigh) + marginPixels - origin) / double(scale);
  // With no step all bands coincide, so index 0 stands for them all and the division below is
  // avoided.
  if (step == 0) {
    const bool meets = double(first) >= lo && double(first) <= hi;
    return meets ? TIndexRange{0, 1} : TIndexRange{};
  }
  double a = (lo - double(first)) / double(step);
  double b = (hi - double(first)) / double(step);
  // A negative step runs against the axis, so the low edge yields the higher index.
  if (step < 0) std::swap(a, b);
  // Two spare bands each side cover rounding: device 0 to 100, scale 1, origin and first 0, step
  // 10 gives a = -0.4 and b = 10.4, hence 0 to 13 if count allows.
  const std::int64_t begin = std::clamp<std::int64_t>(truncToInt64(std::floor(a)) - 2, 0, count);
  const std::int64_t end = std::clamp<std::int64_t>(truncToInt64(std::ceil(b)) + 2, 0, count);
  return begin < end ? TIndexRange{begin, end} : TIndexRange{};
}

// Pass the origin and scale used for drawing, or rows that show may be skipped.
TIndexRange visibleRows(const TSheetCanvas& canvas, int originY, float scale, std::int64_t first, std::int64_t step,
                        std::int64_t count) {
  return visibleBands(canvas.device().top, canvas.device().bottom, originY, scale, first, step, count);
}

TIndexRange visibleColumns(const TSheetCanvas& canvas, int originX, float scale, std::int64_t first, std::int64_t step,
                           std::int64_t count) {
  return visibleBands(canvas.device().left, canvas.device().right, originX, scale, first, step, count);
}
