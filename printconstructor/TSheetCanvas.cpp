/*
 * Keeps the drawing state and pen position, drops operations that miss the device and hands the
 * rest to the backend's do... methods. Lines, fills and outlines go out cut to the grown device
 * area, while text and pictures keep their full rectangle with the visible part beside it.
 * textRect measures with the backend's font metrics, lets layOut place the lines and then calls
 * doText, so the font must be set before the text call. Sums that could leave the int range are
 * made in 64 bits and clamped.
 */
#include "printconstructor/TSheetCanvas.h"

#include <algorithm>
#include <cmath>

using platform::TPoint;
using platform::TRect;
using platform::TTextFormat;

namespace {

// A coordinate out of range sticks at the int limit instead of wrapping round to the opposite side
// of the page.
int clampToInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX)); }

// Lines end at CR LF, LF or CR; a break at the very end starts no further line, and an
// empty text is one empty line.
std::vector<QStringView> splitLines(QStringView text) {
  std::vector<QStringView> lines;
  qsizetype start = 0;
  qsizetype i = 0;
  while (i < text.size()) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') {
      ++i;
      continue;
    }
    lines.push_back(text.mid(start, i - start));
    // CR LF counts as one break, so "a\r\nb" gives two lines, while LF CR counts as two and leaves
    // an empty line between.
    i += (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
    start = i;
  }
  if (start < text.size() || lines.empty()) lines.push_back(text.mid(start));
  return lines;
}

// Clips the segment to rect (inclusive edges) in place; false when nothing of it is left.
bool clipSegment(double& x1, double& y1, double& x2, double& y2, const TRect& rect) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  double t0 = 0.0;
  double t1 = 1.0;
  // Each p and q pair stands for one edge, and the point at t is inside it while t * p <= q. A
  // negative p means the segment is entering, which raises t0; a positive p means it is leaving,
  // which lowers t1. For x from 0 to 100 against edges 20 and 60, t runs from 0.2 to 0.6.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - rect.left, rect.right - x1, y1 - rect.top, rect.bottom - y1};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this edge: there is nothing to divide by, and q alone tells whether the segment
    // lies outside.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  // The start is kept because x1 and y1 are overwritten before the far end is worked out from
  // them.
  const double ox = x1;
  const double oy = y1;
  x1 = ox + t0 * dx;
  y1 = oy + t0 * dy;
  x2 = ox + t1 * dx;
  y2 = oy + t1 * dy;
  return true;
}

}  // namespace

// Rectangles that do not meet give crossed edges (0 to 10 with 20 to 30 gives left 20, right 10),
// so test the result with hasArea before use.
TRect intersectRects(const TRect& a, const TRect& b) {
  return TRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

bool hasArea(const TRect& rect) { return rect.left < rect.right && rect.top < rect.bottom; }

void TSheetCanvas::resetState() {
  state_ = TSheetState{};
  penPos_ = {};
}

// This undoes an earlier bsClear, so a clear brush has to be set after the colour.
void TSheetCanvas::setBrushColor(TColor color) {
  state_.brushColor = color;
  state_.brushStyle = TSheetBrushStyle::bsSolid;
}

TRect TSheetCanvas::reach() const {
  // A pen width of 0 or less counts as 1, giving a margin of 3. The upper cap keeps a huge width
  // from overflowing the sums below.
  const int margin = std::clamp(state_.penWidth, 1, 1 << 20) + 2;
  return TRect{device_.left - margin, device_.top - margin, device_.right + margin, device_.bottom + margin};
}

void TSheetCanvas::lineTo(int x, int y) {
  const TPoint from = penPos_;
  // The pen moves even when the line is dropped or clipped, so the next lineTo starts from the
  // point asked for.
  penPos_ = {x, y};
  if (from == penPos_) return;  // Windows draws nothing for a line of no length
  double x1 = from.x;
  double y1 = from.y;
  double x2 = x;
  double y2 = y;
  if (!clipSegment(x1, y1, x2, y2, reach())) return;
  const TPoint a{static_cast<int>(std::lround(x1)), static_cast<int>(std::lround(y1))};
  const TPoint b{static_cast<int>(std::lround(x2)), static_cast<int>(std::lround(y2))};
  doLine(a, b);
}

void TSheetCanvas::fillRect(const TRect& rect) {
  if (state_.brushStyle == TSheetBrushStyle::bsClear) return;
  const TRect part = intersectRects(rect, reach());
  // Tested against the device itself, so a rectangle lying only in the margin is dropped.
  if (!hasArea(rect) || !hasArea(intersectRects(rect, device_))) return;
  doFillRect(part);
}

void TSheetCanvas::rectangle(const TRect& rect) {
  if (!hasArea(rect) || !hasArea(intersectRects(rect, device_))) return;
  // Cutting at the grown area puts a cut edge outside the device, so its outline does not appear
  // as a false border on the page.
  doRectangle(intersectRects(rect, reach()));
}

// Cuts the text into parts first, then places each part by its index and the line height. Lines
// below rect but still on the device are returned too; the clip passed to doText has to hide them.
std::vector<TSheetTextLine> TSheetCanvas::layOut(const TRect& rect, const QString& text, TTextFormat format,
                                                 int height) {
  const bool singleLine = format.has(platform::tfSingleLine);
  const std::int64_t avail = std::int64_t(rect.right) - rect.left;
  std::vector<QStringView> parts;
  if (singleLine) {
    parts.push_back(QStringView(text));
  } else if (format.has(tfWordBreak)) {
    for (QStringView paragraph : splitLines(text)) {
      // Greedy by words: a word that would run past the right edge starts the next line,
      // and the blanks at a break are dropped.
      qsizetype lineStart = 0;
      qsizetype lineEnd = 0;  // end of the last word that fits
      qsizetype i = 0;
      const qsizetype n = paragraph.size();
      bool any = false;
      while (i < n) {
        qsizetype wordStart = i;
        while (wordStart < n && paragraph[wordStart] == u' ') ++wordStart;
        if (wordStart == n) break;
        qsizetype wordEnd = wordStart;
        while (wordEnd < n && paragraph[wordEnd] != u' ') ++wordEnd;
        // The width runs from the line's start through this word, inner blanks included. The first
        // word is not measured, so an overlong one stays whole. With 5-pixel characters and 25
        // available, "ab cd ef" becomes "ab cd" and "ef".
        if (lineEnd > lineStart && advance(paragraph.mid(lineStart, wordEnd - lineStart)) > avail) {
          parts.push_back(paragraph.mid(lineStart, lineEnd - lineStart));
          any = true;
          lineStart = wordStart;
        } else if (lineEnd == lineStart) {
          lineStart = wordStart;
        }
        lineEnd = wordEnd;
        i = wordEnd;
      }
      // A paragraph that is empty or all blanks still yields one empty line and so keeps its
      // height.
      if (lineEnd > lineStart || !any) parts.push_back(paragraph.mid(lineStart, lineEnd - lineStart));
    }
  } else {
    parts = splitLines(text);
  }

  std::int64_t top = rect.top;
  if (singleLine) {
    if (format.has(platform::tfVerticalCenter)) {
      // A height of 20 in a rectangle from 0 to 100 starts at 40; a line taller than the rectangle
      // starts above it.
      top = rect.top + (std::int64_t(rect.bottom) - rect.top - height) / 2;
    } else if (format.has(platform::tfBottom)) {
      top = std::int64_t(rect.bottom) - height;
    }
  }
  std::vector<TSheetTextLine> lines;
  lines.reserve(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::int64_t y = top + std::int64_t(height) * std::int64_t(i);
    // Lines run downwards, so the first one past the device's bottom ends the work, while those
    // above the top are only skipped.
    if (y >= device_.bottom) break;
    if (y + height <= rect.top || y + height <= device_.top) continue;
    TSheetTextLine line;
    line.text = parts[i].toString();
    const std::int64_t width = advance(parts[i]);
    std::int64_t x = rect.left;
    if (format.has(platform::tfCenter)) {
      // Text wider than the rectangle overhangs both sides: 130 in 100 starts 15 to the left.
      x = rect.left + (avail - width) / 2;
    } else if (format.has(platform::tfRight)) {
      x = std::int64_t(rect.right) - width;
    }
    line.x = clampToInt(x);
    line.y = clampToInt(y);
    line.width = clampToInt(width);
    lines.push_back(std::move(line));
  }
  return lines;
}

void TSheetCanvas::textRect(const TRect& rect, const QString& text, TTextFormat format) {
  const TRect clip = intersectRects(rect, device_);
  if (!hasArea(rect) || !hasArea(clip)) return;
  const int height = lineHeight();
  const std::vector<TSheetTextLine> lines = layOut(rect, text, format, height);
  doText(rect, clip, text, format, lines, height);
}

void TSheetCanvas::textOut(int x, int y, const QString& text) {
  const int height = lineHeight();
  const int width = clampToInt(advance(text));
  const TRect cell{x, y, clampToInt(std::int64_t(x) + width), clampToInt(std::int64_t(y) + height)};
  // Set before the visibility test, so text off the device still advances the pen.
  penPos_ = {cell.right, y};
  const TRect clip = intersectRects(cell, device_);
  if (!hasArea(clip)) return;
  doText(cell, clip, text, TTextFormat(platform::tfSingleLine), {TSheetTextLine{text, x, y, width}}, height);
}

// The height of one line, even when the text holds line breaks.
int TSheetCanvas::textHeight(const QString&) { return lineHeight(); }

int TSheetCanvas::textWidth(const QString& text) { return clampToInt(advance(text)); }

void TSheetCanvas::stretchDraw(const TRect& rect, const QImage& image) {
  const TRect visible = intersectRects(rect, device_);
  if (!hasArea(rect) || !hasArea(visible)) return;
  // The whole rectangle goes along with the visible part because the picture's scale depends on
  // it.
  doStretchDraw(rect, visible, image);
}
