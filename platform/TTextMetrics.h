#pragma once
// Text measurement for the print canvas, in page units of 0.01 mm. The program measures
// with the real font (Qt font metrics); tests use TFixedMetrics, whose numbers can be
// worked out by hand.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A font as the canvas holds it: a face, either a size in points or a cell height in page
// units, and the weight.
struct TFont {
  static constexpr int maxSize = 1000;     // points
  static constexpr int maxHeight = 35278;  // page units: 1000 points
  static constexpr int unitsPerInch = 2540;

  std::u16string name = u"Tahoma";
  int size = 8;    // points, 1 .. maxSize; applies when height is 0
  int height = 0;  // cell height in page units, 1 .. maxHeight; 0 when set by size
  bool bold = false;

  bool bySize() const { return height == 0; }
  bool operator==(const TFont&) const = default;
};

class TTextMetrics {
 public:
  virtual ~TTextMetrics() = default;
  // The height of one line of text (the font's cell height), at least 1.
  virtual int lineHeight(const TFont& font) const = 0;
  // The advance width of text drawn as one line; no character breaks it. Never negative.
  virtual std::int64_t textWidth(const TFont& font, std::u16string_view text) const = 0;
};

// Every UTF-16 code unit is equally wide. A font set by size is unitsPerPoint page units
// high per point; a font set by height is that high. A character is widthPercent of the
// line height wide, boldWidthPercent when bold (both rounded down).
class TFixedMetrics : public TTextMetrics {
 public:
  explicit TFixedMetrics(int unitsPerPoint = 50, int widthPercent = 50, int boldWidthPercent = 60)
      : unitsPerPoint_(unitsPerPoint), widthPercent_(widthPercent), boldWidthPercent_(boldWidthPercent) {}

  int lineHeight(const TFont& font) const override;
  std::int64_t textWidth(const TFont& font, std::u16string_view text) const override;
  int charWidth(const TFont& font) const;

 private:
  int unitsPerPoint_;
  int widthPercent_;
  int boldWidthPercent_;
};

}  // namespace platform
