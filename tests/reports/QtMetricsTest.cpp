// Measuring with the program's font as Windows measures: the OS/2 line height and unshaped
// advances.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QRawFont>

#include "reports/QtMetrics.h"

namespace {

// Checks the font measurements that page layout rests on: line height, text width and glyph
// placement must agree with one another. The helper sets only size and weight, leaving the other
// font fields at their defaults.
platform::TFont tahoma(int size, bool bold = false) {
  platform::TFont font;
  font.size = size;
  font.bold = bold;
  return font;
}

}  // namespace

TEST(QtMetrics, LineHeightIsTheWindowsCellHeight) {
  reports::QtMetrics metrics;
  EXPECT_NEAR(metrics.lineHeight(tahoma(10)), 426, 1);
  EXPECT_EQ(metrics.lineHeight(tahoma(10, true)), metrics.lineHeight(tahoma(10)));
  EXPECT_NEAR(metrics.lineHeight(tahoma(8)), 341, 1);
  // Integer arithmetic: a height of 426 puts the bound at 319.
  EXPECT_GT(metrics.ascent(tahoma(10)), metrics.lineHeight(tahoma(10)) * 3 / 4);
  // A font set by its cell height is that high.
  platform::TFont cell;
  cell.height = 1000;
  EXPECT_NEAR(metrics.lineHeight(cell), 1000, 1);
}

// Widths must add up character by character, so neither kerning nor ligatures may alter them. The
// samples hold pairs prone to both, such as "ffl" and "AV".
TEST(QtMetrics, WidthIsTheSumOfItsCharacters) {
  reports::QtMetrics metrics;
  for (bool bold : {false, true}) {
    const platform::TFont font = tahoma(10, bold);
    for (std::u16string text :
         {std::u16string(u"fi ffl Ту"), std::u16string(u"Протокол: 1:05.123"), std::u16string(u"AV Wa")}) {
      std::int64_t sum = 0;
      for (char16_t c : text) sum += metrics.textWidth(font, std::u16string(1, c));
      EXPECT_EQ(metrics.textWidth(font, text), sum) << bold;
      EXPECT_GT(sum, 0);
    }
  }
  EXPECT_GT(metrics.textWidth(tahoma(10, true), u"Место"), metrics.textWidth(tahoma(10), u"Место"));
  EXPECT_EQ(metrics.textWidth(tahoma(10), u""), 0);
}

TEST(QtMetrics, GlyphRunsArePlacedAtTheMeasuredAdvances) {
  reports::QtMetrics metrics;
  const platform::TFont font = tahoma(10, true);
  const QGlyphRun run = metrics.glyphRun(font, u"fin");
  // Three glyphs for three letters shows that "fi" was not merged into a ligature.
  ASSERT_EQ(run.glyphIndexes().size(), 3);
  // A glyph starts where the text before it ends, so its x equals the measured width of that
  // prefix, compared exactly.
  EXPECT_EQ(run.positions()[1].x(), double(metrics.textWidth(font, u"f")));
  EXPECT_EQ(run.positions()[2].x(), double(metrics.textWidth(font, u"fi")));
  EXPECT_EQ(run.rawFont().styleName(), QStringLiteral("Bold"));
  EXPECT_EQ(metrics.glyphRun(tahoma(10), u"x").rawFont().styleName(), QStringLiteral("Regular"));
}
