#pragma once
// Text measurement of printed pages with the program's font, as Windows measures and draws
// it: one line is usWinAscent + usWinDescent of the font's OS/2 table high, and text is
// unshaped, each character one glyph with its own advance (no kerning, no ligatures), so a
// text is exactly as wide as its characters together and is drawn where it was measured.
// Page units are 0.01 mm: a font's em is its size in page units, unhinted.
// User-interface thread only.

#include <QGlyphRun>
#include <QRawFont>
#include <array>
#include <map>
#include <memory>
#include <string_view>
#include <tuple>

#include "platform/TTextMetrics.h"

namespace reports {

class QtMetrics : public platform::TTextMetrics {
 public:
  QtMetrics();
  ~QtMetrics() override;

  int lineHeight(const platform::TFont& font) const override;
  std::int64_t textWidth(const platform::TFont& font, std::u16string_view text) const override;

  // Baseline below the top of a line.
  int ascent(const platform::TFont& font) const;
  // The glyphs of text as one line, positioned from (0, 0) on the baseline.
  QGlyphRun glyphRun(const platform::TFont& font, std::u16string_view text) const;

  // The em of a font in page units.
  static double emOf(const platform::TFont& font, int unitsPerEm, int winAscent, int winDescent);

 private:
  struct Face;
  using Key = std::tuple<std::u16string, int, int, bool>;
  Face& face(const platform::TFont& font) const;

  mutable std::map<Key, std::unique_ptr<Face>> faces_;
  mutable Face* lastFace_ = nullptr;
  mutable platform::TFont lastFont_;
};

}  // namespace reports
