#pragma once
// The drawing surface of printed pages. Every coordinate and length is in page units of
// 0.01 mm, origin at the paper's top-left corner, y growing downward; font sizes are in
// points. Text is measured through a TTextMetrics object, and text in a rectangle follows
// the Windows text-drawing rules that the report layouts were made for:
//  - text breaks into lines only at CR LF, LF or CR; nothing is word-wrapped, and a line
//    wider than its rectangle is cut at the rectangle's edge;
//  - every line is one line height high, whatever its characters (an empty text is one
//    line), and the line height depends on the font only;
//  - a trailing line break starts no further line;
//  - vertical centring and bottom alignment act on single-line text only.
// The canvas keeps a current font, pen, brush and pen position like a device context.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/TTextMetrics.h"

namespace platform {

struct TPoint {
  int x = 0;
  int y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const TRect&) const = default;
};

// The flags of text drawn into a rectangle. A set of flags like the text formats of the
// Windows canvas: tfLeft and tfTop have bits of their own so that "left" and "no
// alignment" can be told apart, but both draw alike. Where two alignments are given,
// centring wins over the other.
enum TTextFlag : std::uint32_t {
  tfLeft = 1u << 0,
  tfCenter = 1u << 1,
  tfRight = 1u << 2,
  tfTop = 1u << 3,
  tfVerticalCenter = 1u << 4,  // single-line text only
  tfBottom = 1u << 5,          // single-line text only
  tfSingleLine = 1u << 6,      // line breaks are drawn as characters, not obeyed
  tfEndEllipsis = 1u << 7,     // a line that does not fit ends in "..."
  tfCalcRect = 1u << 8,        // compute the rectangle the text needs; draw nothing
};

class TTextFormat {
 public:
  constexpr TTextFormat() = default;
  constexpr TTextFormat(TTextFlag flag) : bits_(flag) {}  // NOLINT: a flag is a set of one
  static constexpr TTextFormat fromBits(std::uint32_t bits) {
    TTextFormat f;
    f.bits_ = bits;
    return f;
  }

  constexpr bool has(TTextFlag flag) const { return (bits_ & flag) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr std::uint32_t bits() const { return bits_; }
  constexpr TTextFormat without(TTextFlag flag) const { return fromBits(bits_ & ~std::uint32_t(flag)); }

  friend constexpr TTextFormat operator|(TTextFormat a, TTextFormat b) { return fromBits(a.bits_ | b.bits_); }
  constexpr TTextFormat& operator|=(TTextFormat other) {
    bits_ |= other.bits_;
    return *this;
  }
  constexpr bool operator==(const TTextFormat&) const = default;

 private:
  std::uint32_t bits_ = 0;
};

constexpr TTextFormat operator|(TTextFlag a, TTextFlag b) { return TTextFormat(a) | TTextFormat(b); }

// Solid fills the cell behind drawn text with white (the paper's colour); clear leaves
// what is below visible.
enum class TBrushStyle { Solid, Clear };

// One line of text as it lands on the page: the unit of drawing and of recording.
struct TTextLine {
  std::u16string text;  // exactly what is shown, an ellipsis included
  int x = 0;            // left of the line's cell
  int y = 0;            // top of the line's cell
  int width = 0;        // advance width of text in the font
  bool operator==(const TTextLine&) const = default;
};

class TCanvas {
 public:
  // The metrics must outlive the canvas.
  explicit TCanvas(const TTextMetrics& metrics) : metrics_(&metrics) {}
  virtual ~TCanvas() = default;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // Font, pen, brush and pen position go back to those of a fresh page: "Tahoma" 8 pt
  // regular, pen width 1, solid brush, pen at (0, 0).
  void resetState();

  const TFont& font() const { return font_; }
  void setFontName(std::u16string_view name) { font_.name = name; }
  // Size in points; values are held within 1 .. TFont::maxSize.
  void setFontSize(int points);
  // The size in points; for a font set by height, the size nearest to that height.
  int fontSize() const;
  // Cell height (one line) in page units, held within 1 .. TFont::maxHeight; the size in
  // points no longer applies until setFontSize is called again.
  void setFontHeight(int height);
  void setFontBold(bool bold) { font_.bold = bold; }
  bool fontBold() const { return font_.bold; }

  // Pen width in page units for lines; 0 is the thinnest line the device draws.
  void setPenWidth(int width) { penWidth_ = width < 0 ? 0 : width; }
  int penWidth() const { return penWidth_; }
  void setBrushStyle(TBrushStyle style) { brushStyle_ = style; }
  TBrushStyle brushStyle() const { return brushStyle_; }

  // The line height of the current font, whatever the text (line breaks are not obeyed).
  int textHeight(std::u16string_view text) const;
  // The width of the text as one line (line breaks measured as characters).
  int textWidth(std::u16string_view text) const;

  // Text in a rectangle with the flags. Returns the rectangle the text needs: left and top
  // of rect, the widest line (after any ellipsis) wide and lines x line height high. With
  // tfCalcRect nothing is drawn; otherwise the lines are drawn clipped to rect.
  TRect textRect(const TRect& rect, std::u16string_view text, TTextFormat format);
  // The text as one line with its cell's top-left corner at (x, y), not clipped; the pen
  // moves to (x + its width, y).
  void textOut(int x, int y, std::u16string_view text);

  void moveTo(int x, int y) { penPos_ = {x, y}; }
  // A line from the pen position to (x, y) in the pen width; the pen moves there.
  void lineTo(int x, int y);
  // moveTo(x1, y1) then lineTo(x2, y2).
  void line(int x1, int y1, int x2, int y2);
  TPoint penPos() const { return penPos_; }

  // The picture in the image file, stretched into rect. A file that cannot be loaded
  // draws nothing; that is found out when the page is shown, never here.
  void stretchDraw(const TRect& rect, const std::string& fileName);

  const TTextMetrics& metrics() const { return *metrics_; }

 protected:
  // Where the drawing goes. clip is null for text that is not clipped.
  virtual void drawTextLine(const TTextLine& line, int lineHeight, const TRect* clip) = 0;
  virtual void drawLine(TPoint from, TPoint to) = 0;
  virtual void drawPicture(const TRect& rect, const std::string& fileName) = 0;

 private:
  const TTextMetrics* metrics_;
  TFont font_;
  int penWidth_ = 1;
  TBrushStyle brushStyle_ = TBrushStyle::Solid;
  TPoint penPos_;
};

}  // namespace platform
