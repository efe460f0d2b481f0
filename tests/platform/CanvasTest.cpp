/*
 * Checks how a canvas lays out text, lines and pictures, by reading back the drawing operations it
 * records on a document page. Fixed font metrics take the place of a real font, so each expected
 * position can be worked out by hand. The fixture opens a document at 10 pt; tests draw through
 * its canvas and then inspect the operations of the last page, while table-driven tests open a
 * fresh document for each case. Text layout is exercised both by measuring only, with tfCalcRect,
 * and by drawing, and the two must agree. Hand-worked tables come first, then limits and extreme
 * values, and last a run over generated input.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "platform/TCanvas.h"
#include "platform/TPrintDocument.h"

using namespace platform;

namespace {

// Fixed metrics: 10 pt is 500 units high, a character 250 wide (300 in bold); "..." is 750.
constexpr int kLine = 500;
// Valid for the regular face at 10 pt only. It counts UTF-16 code units, so tests multiply it by
// size(), and a surrogate pair is 500 wide.
constexpr int kChar = 250;

class CanvasTest : public ::testing::Test {
 protected:
  CanvasTest() {
    doc.beginDoc();
    canvas().setFontSize(10);
  }

  TCanvas& canvas() { return doc.canvas(); }
  const std::vector<TDrawOp>& ops() const { return doc.page(doc.pageCount() - 1).ops; }
  // Picks the text operations of the last page in drawing order and skips other kinds, so a test
  // that must rule out stray lines or pictures has to check ops() itself.
  std::vector<TTextOp> texts() const {
    std::vector<TTextOp> result;
    for (const TDrawOp& op : ops())
      if (const auto* text = std::get_if<TTextOp>(&op)) result.push_back(*text);
    return result;
  }
  std::vector<TLineOp> lines() const {
    std::vector<TLineOp> result;
    for (const TDrawOp& op : ops())
      if (const auto* line = std::get_if<TLineOp>(&op)) result.push_back(*line);
    return result;
  }

  // Must stay declared before doc: members are built in declaration order, and doc takes the
  // metrics in its initialiser.
  TFixedMetrics metrics;
  TPrintDocument doc{metrics};
};

}  // namespace

// A point is 50 units high and a regular character half the line height, rounded down: height 241
// gives 120. Bold widens a character to 0.6 of the height, 300 for 500, and leaves the height
// alone. A font with a height set is measured by that height and not by its size.
TEST(FixedMetrics, Numbers) {
  TFixedMetrics metrics;
  struct Case {
    TFont font;
    int lineHeight;
    int charWidth;
  };
  TFont regular10;
  regular10.size = 10;
  TFont bold10 = regular10;
  bold10.bold = true;
  TFont byHeight;
  byHeight.height = 241;
  TFont smallest;
  smallest.size = 1;
  for (const Case& c :
       {Case{regular10, 500, 250}, Case{bold10, 500, 300}, Case{byHeight, 241, 120}, Case{smallest, 50, 25}}) {
    EXPECT_EQ(metrics.lineHeight(c.font), c.lineHeight);
    EXPECT_EQ(metrics.textWidth(c.font, u"abcd"), 4 * c.charWidth);
    EXPECT_EQ(metrics.textWidth(c.font, u""), 0);
  }
}

// Lines break at CR LF, LF and CR only; a trailing break adds no line; nothing wraps.
TEST_F(CanvasTest, ComputeOnlyGivesLinesTimesLineHeightAndWidestLine) {
  struct Case {
    std::u16string text;
    int lines;
    int widestChars;
  };
  // Empty text still takes one line of no width, and so does a lone CR LF. Of several trailing
  // breaks only the last is dropped: "a", LF, CR makes two lines, the second empty.
  const std::vector<Case> cases = {
      {u"", 1, 0},
      {u"abc", 1, 3},
      {u"ab\r\ncdef", 2, 4},
      {u"ab\ncdef", 2, 4},
      {u"ab\rcdef", 2, 4},
      {u"ab\r\n", 1, 2},
      {u"\r\n", 1, 0},
      {u"a\n\nbcd", 3, 3},
      {u"a\n\rb", 3, 1},  // LF then CR: two breaks
      {u"a\r\r\nb", 3, 1},
      {u"a\n\r", 2, 1},
      {u"a line much wider than its narrow rectangle", 1, 43},
      {u"Расписание\r\nЭтап 1", 2, 10},
  };
  const TRect rect{100, 200, 600, 300};
  for (const Case& c : cases) {
    // Alignment must not move a measured rectangle: it keeps the left and top given and grows from
    // there. "ab", CR LF, "cdef" gives {100, 200, 1100, 1200} for all three, from 4 * 250 and 2 *
    // 500. The 43-character text comes out 10750 wide although the rectangle is only 500 wide.
    for (TTextFormat align : {TTextFormat(), TTextFormat(tfCenter), TTextFormat(tfRight)}) {
      const TRect needed = canvas().textRect(rect, c.text, align | tfCalcRect);
      EXPECT_EQ(needed, (TRect{100, 200, 100 + c.widestChars * kChar, 200 + c.lines * kLine}))
          << std::string(c.text.begin(), c.text.end());
    }
  }
  EXPECT_TRUE(ops().empty()) << "compute-only draws nothing";
}

TEST_F(CanvasTest, SingleLineDrawsBreaksAsCharacters) {
  const TRect rect{0, 0, 10000, 1000};
  // CR and LF each count as a character here, so the width is 6 * 250 = 1500 and the height stays
  // one line.
  EXPECT_EQ(canvas().textRect(rect, u"ab\r\ncd", tfSingleLine | tfCalcRect), (TRect{0, 0, 6 * kChar, kLine}));
  canvas().textRect(rect, u"ab\r\ncd", tfSingleLine);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0].line, (TTextLine{u"ab\r\ncd", 0, 0, 6 * kChar}));
}

TEST_F(CanvasTest, LineHeightDependsOnTheFontOnly) {
  // textHeight is the height of one line even for text with breaks; only textRect adds up lines.
  for (const std::u16string& text : {std::u16string(), std::u16string(u"Жj"), std::u16string(u"a\r\nb\r\nc")})
    EXPECT_EQ(canvas().textHeight(text), kLine);
  canvas().setFontBold(true);
  EXPECT_EQ(canvas().textHeight(u""), kLine);
  EXPECT_EQ(canvas().textWidth(u"ab"), 600);
  canvas().setFontSize(12);
  // 12 pt at 50 units a point; bold is still on and does not change the height.
  EXPECT_EQ(canvas().textHeight(u"x"), 600);
}

TEST_F(CanvasTest, AlignmentInTheRectangle) {
  struct Case {
    const char* name;
    TTextFormat format;
    std::u16string text;
    int x;
    int y;
  };
  // Rectangle 4000 wide and 2000 high; "abcd" is 1000 wide, "abc" 750.
  const TRect rect{1000, 2000, 5000, 4000};
  // Centring adds half the free room to the left edge: 1000 + (4000 - 1000) / 2 = 2500 for "abcd"
  // and 1000 + (4000 - 750) / 2 = 2625 for "abc". Vertically it is 2000 + (2000 - 500) / 2 = 2750,
  // and the bottom is 4000 - 500 = 3500. Text wider than the box has negative room, so it starts
  // at 500, left of the box, and sticks out equally on both sides.
  const std::vector<Case> cases = {
      {"none", {}, u"abcd", 1000, 2000},
      {"left", tfLeft, u"abcd", 1000, 2000},
      {"centre", tfCenter, u"abcd", 2500, 2000},
      {"centre, odd room", tfCenter, u"abc", 2625, 2000},
      {"right", tfRight, u"abcd", 4000, 2000},
      {"centre wins over right", tfCenter | tfRight, u"abcd", 2500, 2000},
      {"vertical centre", tfSingleLine | tfVerticalCenter, u"abcd", 1000, 2750},
      {"bottom", tfSingleLine | tfBottom, u"abcd", 1000, 3500},
      {"vertical centre wins over bottom", tfSingleLine | tfVerticalCenter | tfBottom, u"abcd", 1000, 2750},
      {"vertical centre needs single line", tfVerticalCenter, u"abcd", 1000, 2000},
      {"bottom needs single line", tfBottom | tfRight, u"abcd", 4000, 2000},
      {"text wider than the box, centred", tfCenter, std::u16string(20, u'x'), 1000 + (4000 - 5000) / 2, 2000},
  };
  for (const Case& c : cases) {
    // A document of its own for each case, so that operation 0 on page 0 belongs to this case.
    TPrintDocument one(metrics);
    one.beginDoc();
    one.canvas().setFontSize(10);
    one.canvas().textRect(rect, c.text, c.format);
    ASSERT_EQ(one.page(0).ops.size(), 1u) << c.name;
    const auto& op = std::get<TTextOp>(one.page(0).ops[0]);
    EXPECT_EQ(op.line.x, c.x) << c.name;
    EXPECT_EQ(op.line.y, c.y) << c.name;
    EXPECT_EQ(op.line.width, static_cast<int>(c.text.size()) * kChar) << c.name;
    // The clip is the whole rectangle passed in, not the measured text, even where the text starts
    // outside it.
    EXPECT_EQ(op.clip, rect) << c.name;
    EXPECT_EQ(op.lineHeight, kLine) << c.name;
  }
}

TEST_F(CanvasTest, MultiLineTextAlignsEachLine) {
  const TRect rect{0, 1000, 3000, 1500};  // one line high: the others lie past the clip
  const TRect needed = canvas().textRect(rect, u"ab\r\nlonger\nc", tfCenter);
  // The result keeps the left edge of the rectangle and takes the widest line, 1500, although the
  // lines themselves are drawn centred.
  EXPECT_EQ(needed, (TRect{0, 1000, 6 * kChar, 1000 + 3 * kLine}));
  const std::vector<TTextOp> drawn = texts();
  // Lines below the rectangle are still recorded; cutting them off is left to the clip that each
  // operation carries.
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].line, (TTextLine{u"ab", (3000 - 500) / 2, 1000, 500}));
  EXPECT_EQ(drawn[1].line, (TTextLine{u"longer", (3000 - 1500) / 2, 1500, 1500}));
  EXPECT_EQ(drawn[2].line, (TTextLine{u"c", (3000 - 250) / 2, 2000, 250}));
  for (const TTextOp& op : drawn) EXPECT_EQ(op.clip, rect);
}

TEST_F(CanvasTest, EndEllipsis) {
  struct Case {
    int width;
    std::u16string text;
    TTextFormat extra;
    std::vector<std::u16string> shown;
  };
  // "abcdefgh" is 2000 wide; "..." 750.
  const std::vector<Case> cases = {
      {2000, u"abcdefgh", tfSingleLine, {u"abcdefgh"}},
      {1999, u"abcdefgh", tfSingleLine, {u"abcd..."}},
      {1750, u"abcdefgh", tfSingleLine, {u"abcd..."}},
      {1749, u"abcdefgh", tfSingleLine, {u"abc..."}},
      {750, u"abcdefgh", tfSingleLine, {u"..."}},
      {100, u"abcdefgh", tfSingleLine, {u"..."}},
      {-500, u"abcdefgh", tfSingleLine, {u"..."}},
      {100, u"", tfSingleLine, {u""}},
      {1999, u"abcdefgh\nab\r\nabcdefghij", {}, {u"abcd...", u"ab", u"abcd..."}},
      // 8 code units with a surrogate pair at 2-3: three would fit but the pair is not split.
      {1600, u"ab\U0001F600cdef", tfSingleLine, {u"ab..."}},
  };
  for (const Case& c : cases) {
    TPrintDocument one(metrics);
    one.beginDoc();
    one.canvas().setFontSize(10);
    const TRect rect{500, 0, 500 + c.width, 3000};
    // Measured before drawing on the same page: the loop below expects only the drawn lines there,
    // so a measuring call that recorded anything would show up as extra text.
    const TRect needed = one.canvas().textRect(rect, c.text, c.extra | tfEndEllipsis | tfCalcRect);
    one.canvas().textRect(rect, c.text, c.extra | tfEndEllipsis);
    std::vector<std::u16string> shown;
    int widest = 0;
    for (const TDrawOp& op : one.page(0).ops) {
      const TTextLine& line = std::get<TTextOp>(op).line;
      shown.push_back(line.text);
      EXPECT_EQ(line.width, static_cast<int>(line.text.size()) * kChar);
      widest = std::max(widest, line.width);
    }
    EXPECT_EQ(shown, c.shown) << "width " << c.width;
    EXPECT_EQ(needed.width(), widest) << "compute-only measures what is drawn";
  }
  // Without the flag a long line is left whole; the clip cuts it.
  canvas().textRect({0, 0, 1000, 500}, u"abcdefgh", tfSingleLine);
  EXPECT_EQ(texts().at(0).line.text, u"abcdefgh");
}

TEST_F(CanvasTest, RecordsFontBrushAndClip) {
  canvas().setFontName(u"Arial");
  canvas().setFontBold(true);
  canvas().setBrushStyle(TBrushStyle::Clear);
  canvas().textRect({10, 20, 3000, 520}, u"x", {});
  canvas().setBrushStyle(TBrushStyle::Solid);
  canvas().setFontBold(false);
  canvas().textOut(40, 50, u"yz");
  // Both operations are read only after the font and brush have changed, so this also proves that
  // each one keeps the state it was drawn with.
  const std::vector<TTextOp> drawn = texts();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].font.name, u"Arial");
  EXPECT_EQ(drawn[0].font.size, 10);
  EXPECT_TRUE(drawn[0].font.bold);
  EXPECT_FALSE(drawn[0].opaque);
  EXPECT_EQ(drawn[0].line.width, 300);
  EXPECT_EQ(drawn[0].clip, (TRect{10, 20, 3000, 520}));
  EXPECT_FALSE(drawn[1].font.bold);
  EXPECT_TRUE(drawn[1].opaque);
  EXPECT_EQ(drawn[1].clip, std::nullopt) << "text at a point is not clipped";
  EXPECT_EQ(drawn[1].line, (TTextLine{u"yz", 40, 50, 500}));
}

// Text at a point leaves the pen after the text, so a following lineTo starts there.
TEST_F(CanvasTest, TextOutMovesThePen) {
  canvas().textOut(100, 200, u"abc");
  // The pen moves right by the text width, 100 + 750 = 850, and stays at the top of the text
  // rather than at its bottom.
  EXPECT_EQ(canvas().penPos(), (TPoint{100 + 3 * kChar, 200}));
  canvas().lineTo(2000, 200);
  ASSERT_EQ(lines().size(), 1u);
  // The last value is the pen width before any setPenWidth call.
  EXPECT_EQ(lines()[0], (TLineOp{{850, 200}, {2000, 200}, 1}));
}

TEST_F(CanvasTest, LinesAndOutlines) {
  canvas().setPenWidth(10);
  canvas().moveTo(100, 100);
  canvas().lineTo(900, 100);
  canvas().lineTo(900, 500);
  canvas().setPenWidth(-3);
  canvas().lineTo(100, 500);
  canvas().lineTo(100, 100);
  canvas().setPenWidth(133);
  canvas().line(0, 1, 2, 3);
  // Each line keeps the pen width set when it was drawn, so later changes leave earlier lines
  // alone. A negative width becomes 0.
  const std::vector<TLineOp> expected = {
      {{100, 100}, {900, 100}, 10}, {{900, 100}, {900, 500}, 10}, {{900, 500}, {100, 500}, 0},
      {{100, 500}, {100, 100}, 0},  {{0, 1}, {2, 3}, 133},
  };
  EXPECT_EQ(lines(), expected);
  // line() moves the pen to its end point too, just as lineTo does.
  EXPECT_EQ(canvas().penPos(), (TPoint{2, 3}));
}

TEST_F(CanvasTest, StretchedPicture) {
  canvas().stretchDraw({0, 0, 1000, 2000}, "/data/logo.png");
  ASSERT_EQ(ops().size(), 1u);
  EXPECT_EQ(std::get<TPictureOp>(ops()[0]), (TPictureOp{{0, 0, 1000, 2000}, "/data/logo.png"}));
}

// The grid report sets fonts by cell height in page units.
TEST_F(CanvasTest, FontByHeightAndLimits) {
  canvas().setFontHeight(1668);
  EXPECT_EQ(canvas().textHeight(u""), 1668);
  EXPECT_EQ(canvas().textWidth(u"ab"), 2 * 834);
  // The size reported for a font set by height does not use the 50 units a point of the fixed
  // metrics, which would give 33.
  EXPECT_EQ(canvas().fontSize(), 47);
  EXPECT_EQ(canvas().font().height, 1668);
  canvas().setFontSize(10);
  // Setting a size clears the height, and a height of 0 means that the size decides. That is why
  // setFontHeight(0) below must store 1: a stored 0 would switch back to the size.
  EXPECT_EQ(canvas().font().height, 0);
  EXPECT_EQ(canvas().textHeight(u""), kLine);

  canvas().setFontSize(0);
  EXPECT_EQ(canvas().fontSize(), 1);
  canvas().setFontSize(-7);
  EXPECT_EQ(canvas().fontSize(), 1);
  canvas().setFontSize(INT_MAX);
  EXPECT_EQ(canvas().fontSize(), TFont::maxSize);
  canvas().setFontHeight(0);
  EXPECT_EQ(canvas().font().height, 1);
  canvas().setFontHeight(INT_MAX);
  EXPECT_EQ(canvas().font().height, TFont::maxHeight);
}

// Absurd rectangles and long texts stay within the page arithmetic.
TEST_F(CanvasTest, ExtremeInputsDoNotOverflow) {
  canvas().setFontSize(TFont::maxSize);
  const std::u16string longText(200000, u'w');
  // The width of this rectangle does not fit in an int, so a plain right minus left would
  // overflow.
  const TRect huge{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  const TRect needed = canvas().textRect(huge, longText + u"\n" + longText, tfCalcRect);
  EXPECT_EQ(needed.left, INT_MIN);
  EXPECT_LE(needed.right, 1 << 30);
  for (TTextFormat format :
       {TTextFormat(tfCenter), tfRight | tfEndEllipsis, tfSingleLine | tfVerticalCenter, tfSingleLine | tfBottom}) {
    // These calls only have to return. Overflow of a signed int is undefined behaviour and need
    // not show in an ordinary run, but a sanitizer build reports it. The second rectangle is
    // inside out, with negative width and height.
    canvas().textRect(huge, longText, format);
    canvas().textRect({INT_MAX, INT_MAX, INT_MIN, INT_MIN}, longText, format | tfEndEllipsis);
  }
  canvas().textOut(INT_MAX, INT_MAX, longText);
  // Text widths are capped at 1 << 30, which leaves headroom for adding them to other coordinates
  // in an int.
  EXPECT_EQ(canvas().textWidth(longText), 1 << 30);
}

// Over generated texts, rectangles and flags: what is computed and what is drawn agree.
TEST_F(CanvasTest, PropertyComputedAndDrawnAgree) {
  // The fixed seed gives the same rounds on each run with the same standard library, so the round
  // number in a failure is enough to find the case again.
  std::mt19937 rng(20240611);
  // Six characters, matching the index range 0 to 5 below; a longer alphabet needs a wider range.
  // Two of the six are breaks, so pairs, doubled breaks and trailing breaks turn up often.
  const std::u16string alphabet = u"ab \r\nЖ";
  const std::vector<TTextFlag> flags = {tfLeft,           tfCenter, tfRight,      tfTop,
                                        tfVerticalCenter, tfBottom, tfSingleLine, tfEndEllipsis};
  for (int round = 0; round < 2000; ++round) {
    std::u16string text;
    const int length = std::uniform_int_distribution<int>(0, 24)(rng);
    for (int i = 0; i < length; ++i) text += alphabet[std::uniform_int_distribution<std::size_t>(0, 5)(rng)];
    TTextFormat format;
    // Each flag is set about one time in three, independently of the others, so contradictory sets
    // such as centre with right, or bottom without single line, are covered too.
    for (TTextFlag flag : flags)
      if (rng() % 3 == 0) format |= flag;
    const int left = std::uniform_int_distribution<int>(-2000, 20000)(rng);
    const int top = std::uniform_int_distribution<int>(-2000, 29000)(rng);
    // The extents go down to -500, so some rectangles are inside out.
    const TRect rect{left, top, left + std::uniform_int_distribution<int>(-500, 6000)(rng),
                     top + std::uniform_int_distribution<int>(-500, 3000)(rng)};

    TPrintDocument one(metrics);
    one.beginDoc();
    one.canvas().setFontSize(10);
    const TRect computed = one.canvas().textRect(rect, text, format | tfCalcRect);
    const TRect drawnRect = one.canvas().textRect(rect, text, format);
    const std::vector<TDrawOp>& drawn = one.page(0).ops;
    SCOPED_TRACE(testing::Message() << "round " << round << " flags " << format.bits());

    ASSERT_EQ(computed, drawnRect);
    // There is one operation for each line, empty lines included; leaving out an empty line would
    // break this count.
    ASSERT_EQ(computed.height(), static_cast<int>(drawn.size()) * kLine);
    if (format.has(tfSingleLine)) {
      ASSERT_EQ(drawn.size(), 1u);
    }
    std::u16string joined;
    int widest = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const TTextOp& op = std::get<TTextOp>(drawn[i]);
      ASSERT_EQ(op.line.width, static_cast<int>(op.line.text.size()) * kChar);
      ASSERT_EQ(op.clip, rect);
      widest = std::max(widest, op.line.width);
      // Without single line the vertical flags have no effect, so line i sits at top + i * 500. A
      // single line may be centred or at the bottom and is left out here.
      if (!format.has(tfSingleLine)) {
        ASSERT_EQ(op.line.y, top + static_cast<int>(i) * kLine);
      }
      if (format.has(tfEndEllipsis)) {
        // The bound is never below 750, because the dots are kept in boxes too narrow for them.
        ASSERT_LE(op.line.width, std::max(rect.width(), 3 * kChar));
      }
      if (i > 0) joined += u'\n';
      joined += op.line.text;
    }
    ASSERT_EQ(computed.width(), widest);
    // Shortened lines no longer hold the original text, and single-line text keeps its breaks as
    // characters, so neither can be rebuilt this way.
    if (!format.has(tfEndEllipsis) && !format.has(tfSingleLine)) {
      // The lines are the text's own, with every break but a trailing one between them.
      std::u16string expected;
      for (std::size_t i = 0; i < text.size(); ++i) {
        // Skipping a CR that has an LF after it turns the pair into one break, while a lone CR
        // becomes an LF below. LF then CR therefore stays two breaks.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        expected += text[i] == u'\r' ? u'\n' : text[i];
      }
      // Only one trailing break goes: "a", LF, CR becomes "a" and one LF, which matches the two
      // drawn lines "a" and "" joined.
      if (!expected.empty() && expected.back() == u'\n') expected.pop_back();
      ASSERT_EQ(joined, expected);
    }
  }
}
