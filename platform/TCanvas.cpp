#include "platform/TCanvas.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Positions are worked out in 64 bits and held within this range, so a template with
// absurd margins or a text of any length cannot overflow the page arithmetic.
constexpr std::int64_t kCoordLimit = std::int64_t(1) << 30;

int clampCoord(std::int64_t value) { return static_cast<int>(std::clamp(value, -kCoordLimit, kCoordLimit)); }

constexpr std::u16string_view kEllipsis = u"...";

// Lines end at CR LF, LF or CR. A break at the very end starts no further line, and an
// empty text is one empty line.
std::vector<std::u16string_view> splitLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') {
      ++i;
      continue;
    }
    lines.push_back(text.substr(start, i - start));
    i += (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
    start = i;
  }
  if (start < text.size() || lines.empty()) lines.push_back(text.substr(start));
  return lines;
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The longest beginning of line that fits into avail together with the ellipsis, followed
// by the ellipsis; the ellipsis alone when nothing fits (the clip then cuts it).
std::u16string endEllipsis(const TTextMetrics& metrics, const TFont& font, std::u16string_view line,
                           std::int64_t avail) {
  const std::int64_t room = avail - metrics.textWidth(font, kEllipsis);
  std::size_t fits = 0;
  std::size_t lo = 1;
  std::size_t hi = line.size();
  while (lo <= hi) {  // prefix widths grow with their length
    const std::size_t mid = lo + (hi - lo) / 2;
    if (metrics.textWidth(font, line.substr(0, mid)) <= room) {
      fits = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  if (fits > 0 && isHighSurrogate(line[fits - 1])) --fits;  // never split a surrogate pair
  std::u16string shown(line.substr(0, fits));
  shown += kEllipsis;
  return shown;
}

}  // namespace

void TCanvas::resetState() {
  font_ = TFont{};
  penWidth_ = 1;
  brushStyle_ = TBrushStyle::Solid;
  penPos_ = {};
}

void TCanvas::setFontSize(int points) {
  font_.size = std::clamp(points, 1, TFont::maxSize);
  font_.height = 0;
}

void TCanvas::setFontHeight(int height) {
  font_.height = std::clamp(height, 1, TFont::maxHeight);
  const int points = (font_.height * 72 + TFont::unitsPerInch / 2) / TFont::unitsPerInch;
  font_.size = std::clamp(points, 1, TFont::maxSize);
}

int TCanvas::fontSize() const { return font_.size; }

int TCanvas::textHeight(std::u16string_view) const { return metrics_->lineHeight(font_); }

int TCanvas::textWidth(std::u16string_view text) const { return clampCoord(metrics_->textWidth(font_, text)); }

TRect TCanvas::textRect(const TRect& rect, std::u16string_view text, TTextFormat format) {
  const bool singleLine = format.has(tfSingleLine);
  const std::int64_t lineHeight = metrics_->lineHeight(font_);
  const std::int64_t avail = std::int64_t(rect.right) - rect.left;

  std::vector<TTextLine> lines;
  const std::vector<std::u16string_view> parts = singleLine ? std::vector<std::u16string_view>{text} : splitLines(text);
  lines.reserve(parts.size());
  std::int64_t widest = 0;
  for (std::u16string_view part : parts) {
    TTextLine line;
    std::int64_t width = metrics_->textWidth(font_, part);
    if (format.has(tfEndEllipsis) && width > avail) {
      line.text = endEllipsis(*metrics_, font_, part, avail);
      width = metrics_->textWidth(font_, line.text);
    } else {
      line.text = part;
    }
    line.width = clampCoord(width);
    widest = std::max(widest, width);
    lines.push_back(std::move(line));
  }

  const TRect needed{rect.left, rect.top, clampCoord(std::int64_t(rect.left) + widest),
                     clampCoord(rect.top + lineHeight * std::int64_t(lines.size()))};
  if (format.has(tfCalcRect)) return needed;

  std::int64_t top = rect.top;
  if (singleLine) {
    if (format.has(tfVerticalCenter)) {
      top = rect.top + (std::int64_t(rect.bottom) - rect.top - lineHeight) / 2;
    } else if (format.has(tfBottom)) {
      top = rect.bottom - lineHeight;
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TTextLine& line = lines[i];
    std::int64_t x = rect.left;
    if (format.has(tfCenter)) {
      x = rect.left + (avail - line.width) / 2;
    } else if (format.has(tfRight)) {
      x = std::int64_t(rect.right) - line.width;
    }
    line.x = clampCoord(x);
    line.y = clampCoord(top + lineHeight * std::int64_t(i));
    drawTextLine(line, static_cast<int>(lineHeight), &rect);
  }
  return needed;
}

void TCanvas::textOut(int x, int y, std::u16string_view text) {
  TTextLine line{std::u16string(text), x, y, textWidth(text)};
  drawTextLine(line, metrics_->lineHeight(font_), nullptr);
  penPos_ = {clampCoord(std::int64_t(x) + line.width), y};
}

void TCanvas::lineTo(int x, int y) {
  const TPoint to{x, y};
  drawLine(penPos_, to);
  penPos_ = to;
}

void TCanvas::line(int x1, int y1, int x2, int y2) {
  moveTo(x1, y1);
  lineTo(x2, y2);
}

void TCanvas::stretchDraw(const TRect& rect, const std::string& fileName) { drawPicture(rect, fileName); }

}  // namespace platform
