// The simple elements, the page mapping and font rule, the time texts, and the sheet
// canvas's text layout.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <climits>

#include "SheetTestSupport.h"
#include "printconstructor/PageDrawing.h"
#include "printconstructor/TPrintHeader.h"
#include "printconstructor/TPrintImage.h"
#include "printconstructor/TPrintText.h"

using namespace sheettest;
using platform::TPoint;
using platform::TRect;

// Checks how printed values and simple elements turn into drawing operations. The first tests call
// the time, gap and mapping functions directly with boundary numbers. The element tests set fields
// on a text, header or image, draw it on a TRecordingCanvas at a given scale and corner, and read
// the recorded operations back; the last argument of draw tells output (1) from the design view
// (0). The final tests drive the canvas itself, to pin the text layout and the dropping of
// invisible shapes.
TEST(PrintTime, DigitsAreRoundedOneAtATime) {
  struct Case {
    std::int64_t ms;
    int digits;
    const char16_t* text;
  };
  const Case cases[] = {
      {0, 3, u""},
      {5123, 3, u"05.123"},
      {59999, 3, u"59.999"},
      {60000, 3, u"1:00.000"},
      {65123, 3, u"1:05.123"},
      {75149, 1, u"1:15.2"},  // 7515, then 752: a single rounding would give 1:15.1
      {1005, 2, u"01.01"},
      {4, 2, u""},  // rounds to nothing
      {5123, 0, u"05.0"},
      // Past the range of int: the sum of long laps.
      {std::int64_t(INT_MAX) + 5, 3, u"35791:23.652"},
      // A negative duration is a minus and its size.
      {-65123, 3, u"-1:05.123"},
      {-123, 3, u"-00.123"},
      {-4, 2, u""},
      // Digits outside 0..3 are held to that range.
      {5123, 7, u"05.123"},
      {5123, -1, u"05.0"},
      {1999, INT_MIN, u"02.0"},
  };
  // The time and digit count are streamed on failure because one loop serves the whole table.
  // Zero, and times that round to zero, must give an empty text, not 00.00.
  for (const Case& c : cases) {
    EXPECT_EQ(formatPrintTime(c.ms, c.digits), QString::fromUtf16(c.text)) << c.ms << " " << c.digits;
  }
}

// The sign picks the meaning: a negative gap is a number of laps behind, a positive one is
// milliseconds formatted like a time, and zero leaves the cell empty.
TEST(PrintTime, GapsAreLapsOrTimeBehind) {
  EXPECT_EQ(formatPrintGap(-1, 3), QStringLiteral("+1 кр"));
  EXPECT_EQ(formatPrintGap(-2, 3), QStringLiteral("+2 кр"));
  EXPECT_EQ(formatPrintGap(1234, 3), QStringLiteral("+01.234"));
  EXPECT_EQ(formatPrintGap(61000, 3), QStringLiteral("+1:01.000"));
  EXPECT_EQ(formatPrintGap(0, 3), QString());
  // The size of INT_MIN does not fit an int, so the lap count has to be negated in a wider type to
  // print 2147483648.
  EXPECT_EQ(formatPrintGap(INT_MIN, 3), QStringLiteral("+2147483648 кр"));
}

TEST(PageMapping, ProductsInDoubleTruncatedTowardZero) {
  // 1500 * 1024 / 29700 is 51.7; with the corner 32 added that is 83.7, which truncates to 83. The
  // corner is added before truncating, not after.
  EXPECT_EQ(mapToDevice(32, 1500, 1024.0f / 29700.0f), 83);
  EXPECT_EQ(mapToDevice(-10, 15, 0.5f), -2);  // -2.5: toward zero, not down
  // Products beyond int are held to its limits, because converting such a double to int is
  // undefined behaviour.
  EXPECT_EQ(mapToDevice(0, INT_MAX, 1000.0f), INT_MAX);
  EXPECT_EQ(mapToDevice(0, INT_MIN, 1000.0f), INT_MIN);
  // 600 * 0.05 is 30, returned negative: in the Windows convention a negative font height is the
  // height of the characters without internal leading.
  EXPECT_EQ(fontHeightFor(600, 0.05f), -30);
  EXPECT_EQ(fontHeightFor(500, 0.001f), -1);  // truncates to 0: a text never vanishes
  EXPECT_EQ(fontHeightFor(0, 1.0f), -1);
}

TEST(Elements, TheSelectionFrameShowsOnScreenOnly) {
  TPrintText text;
  text.x = 100;
  text.y = 200;
  text.selected = 1;
  TRecordingCanvas canvas(kHugeDevice);
  // Scale 1 with corner (0, 0) makes device points equal page units, so the expected frame can be
  // read straight off the element's fields.
  text.draw(&canvas, 1.0f, 0, 0, 0);
  std::vector<const TSheetOp*> frame;
  for (const TSheetOp& op : canvas.ops()) {
    if (op.kind == TSheetOp::Line) frame.push_back(&op);
  }
  // ASSERT, not EXPECT, since the lines below index four entries and would read past the end of a
  // shorter vector.
  ASSERT_EQ(frame.size(), 4u);
  for (const TSheetOp* op : frame) {
    EXPECT_EQ(op->state.penColor, clBlue);
    EXPECT_EQ(op->state.penStyle, TPenStyle::psDash);
    EXPECT_EQ(op->state.penWidth, 1);
  }
  // The frame runs clockwise from the top-left corner and closes on it. The default text is 5000 x
  // 1000, so from (100, 200) it reaches (5100, 1200).
  EXPECT_EQ(frame[0]->from, (TPoint{100, 200}));
  EXPECT_EQ(frame[1]->from, (TPoint{5100, 200}));
  EXPECT_EQ(frame[2]->from, (TPoint{5100, 1200}));
  EXPECT_EQ(frame[3]->to, (TPoint{100, 200}));

  // The recorded operations pile up until cleared; without this the frame of the first drawing
  // would still be found in the output drawing.
  canvas.clear();
  text.draw(&canvas, 1.0f, 0, 0, 1);
  EXPECT_TRUE(ofKind(canvas.ops(), TSheetOp::Line).empty());
}

TEST(Elements, TextShowsValueUntilTheDesignerFillsItsShownText) {
  TPrintText text;
  text.Value = QStringLiteral("first\r\nsecond");
  text.FontSize = 500;
  TRecordingCanvas canvas(kHugeDevice);
  text.draw(&canvas, 1.0f, 10, 20, 1);
  ASSERT_EQ(canvas.ops().size(), 1u);
  const TSheetOp& op = canvas.ops()[0];
  // The corner (10, 20) is added to the default 5000 x 1000 rectangle at scale 1.
  EXPECT_EQ(op.rect, (TRect{10, 20, 5010, 1020}));
  EXPECT_EQ(op.state.fontHeight, -500);
  EXPECT_EQ(op.state.fontName, QStringLiteral("Tahoma"));
  // No single-line flag: the bottom flag does nothing, lines start at the top.
  ASSERT_EQ(op.lines.size(), 2u);
  EXPECT_EQ(op.lines[0].text, QStringLiteral("first"));
  EXPECT_EQ(op.lines[0].y, 20);
  EXPECT_EQ(op.lines[1].text, QStringLiteral("second"));
  // The second line starts one font height lower: 20 + 500. The \r\n pair counts as a single
  // break.
  EXPECT_EQ(op.lines[1].y, 520);

  text.shownText = QStringLiteral("shown");
  canvas.clear();
  // At this scale the rectangle is still 5 x 1 pixels, so the text is drawn, while 500 * 0.001
  // truncates to 0 and the font height is held at -1.
  text.draw(&canvas, 0.001f, 0, 0, 1);
  EXPECT_EQ(canvas.ops()[0].text, QStringLiteral("shown"));
  EXPECT_EQ(canvas.ops()[0].state.fontHeight, -1);
}

TEST(Elements, HeaderTextsStandOnTheRuleAsTallAsTheElement) {
  TPrintHeader header;
  header.CenterText = QStringLiteral("C");
  TRecordingCanvas canvas(kHugeDevice);
  // At 0.05 the header's page edges 1500, 1500, 28200 and 2100 become 75, 75, 1410 and 105, and
  // the 600-unit height becomes a 30-pixel font.
  header.draw(&canvas, 0.05f, 0, 0, 1);
  const auto shown = texts(canvas.ops());
  ASSERT_EQ(shown.size(), 3u);
  // CenterText is the only text set here; the other two are the header's defaults. The three share
  // one rectangle and differ by alignment.
  EXPECT_EQ(shown[0]->text, QStringLiteral("ClubName"));
  EXPECT_EQ(shown[1]->text, QStringLiteral("PhoneNum"));
  EXPECT_EQ(shown[2]->text, QStringLiteral("C"));
  const TRect rect{75, 75, 1410, 105};
  for (const TSheetOp* op : shown) {
    EXPECT_EQ(op->rect, rect);
    EXPECT_EQ(op->state.fontHeight, -30);
    EXPECT_EQ(op->lines[0].y, 75);  // bottom of a 30-pixel line on a 30-pixel element
  }
  EXPECT_EQ(shown[1]->lines[0].x, 1410 - 8 * 15);  // right-aligned: eight characters of 15
  // The rule lies on the bottom edge of the rectangle, 105, where the 30-pixel text lines starting
  // at 75 end.
  EXPECT_TRUE(hasLine(canvas.ops(), {75, 105}, {1410, 105}));
}

TEST(Elements, AnEmptyPictureIsABoxWithItsDiagonalsAndGetsASize) {
  TPrintImage image;
  image.pictureBlank = false;  // neither blank nor loaded
  image.x = 100;
  image.y = 100;
  // A width of zero would leave nothing to see or grab, so drawing is expected to give the element
  // a size and store it in its fields.
  image.width = 0;
  TRecordingCanvas canvas(kHugeDevice);
  image.draw(&canvas, 1.0f, 0, 0, 1);
  // These read the element, not the canvas: draw changes the object it draws. The lines below
  // already use the new size, 100 + 2000 across and 100 + 2200 down.
  EXPECT_EQ(image.width, 2000);
  EXPECT_EQ(image.height, 2200);
  const auto lines = ofKind(canvas.ops(), TSheetOp::Line);
  ASSERT_EQ(lines.size(), 6u);
  const TPoint tl{100, 100}, tr{2100, 100}, br{2100, 2300}, bl{100, 2300};
  // The order matters because lines are compared by index: four edges clockwise from the top-left,
  // then the two diagonals.
  const std::vector<std::pair<TPoint, TPoint>> expected = {{tl, tr}, {tr, br}, {br, bl}, {bl, tl}, {tl, br}, {bl, tr}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(lines[i]->from, expected[i].first) << i;
    EXPECT_EQ(lines[i]->to, expected[i].second) << i;
    EXPECT_EQ(lines[i]->state.penColor, clBlack);
  }
}

TEST(Elements, APictureIsStretchedFromItsTruncatedCorner) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("logo with blanks.png"));
  QImage written(40, 20, QImage::Format_RGB32);
  written.fill(Qt::red);
  ASSERT_TRUE(written.save(path));

  TPrintImage image;
  EXPECT_TRUE(image.pictureBlank);  // no print_logo.bmp in the test's folder
  image.setImagePath(path);
  EXPECT_EQ(image.ImagePath, path);
  EXPECT_FALSE(image.pictureBlank);
  EXPECT_EQ(image.picture.size(), QSize(40, 20));

  // left = trunc(1 + 3 * 0.5) = 2, right = trunc(2 + 3 * 0.5) = 3, where mapping the page
  // edge 6 would give 4.
  image.x = 3;
  image.y = 3;
  image.width = 3;
  image.height = 3;
  TRecordingCanvas canvas(kHugeDevice);
  // The corner is (1, 1), so the size is not simply scaled: the right edge is the truncated left
  // plus the scaled width, truncated again. Top and bottom follow the same sum.
  image.draw(&canvas, 0.5f, 1, 1, 1);
  ASSERT_EQ(canvas.ops().size(), 1u);
  EXPECT_EQ(canvas.ops()[0].kind, TSheetOp::StretchDraw);
  EXPECT_EQ(canvas.ops()[0].rect, (TRect{2, 2, 3, 3}));
  EXPECT_FALSE(canvas.ops()[0].blankPicture);

  // A missing file and an unreadable one leave the picture as it was.
  const QString broken = folder.filePath(QStringLiteral("broken.png"));
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The bytes open with the PNG signature, so the file looks like a picture by its start, but no
  // valid image data follows.
  file.write("\x89PNG\r\n\x1a\nnot really");
  // Closing flushes the buffered bytes to disk before the image loader opens the same path.
  file.close();
  for (const QString& bad : {broken, folder.filePath(QStringLiteral("missing.bmp"))}) {
    image.setImagePath(bad);
    // The path takes the new value even when loading fails; only the 40 x 20 picture is kept from
    // before.
    EXPECT_EQ(image.ImagePath, bad);
    EXPECT_EQ(image.picture.size(), QSize(40, 20));
  }
}

TEST(Elements, TheBlankPictureIsDrawnWhite) {
  TPrintImage image;
  TRecordingCanvas canvas(kHugeDevice);
  image.draw(&canvas, 1.0f, 0, 0, 1);
  // One operation only: a blank picture, unlike an empty one, gets no box and no diagonals. The
  // rectangle below is the default place, 4500 x 2200 units at (23700, 2300).
  ASSERT_EQ(canvas.ops().size(), 1u);
  EXPECT_TRUE(canvas.ops()[0].blankPicture);
  EXPECT_EQ(canvas.ops()[0].rect, (TRect{23700, 2300, 28200, 4500}));
}

TEST(SheetCanvas, TextIsLaidOutByTheWindowsRules) {
  // Each expected line holds its text, x, y and width. For "ab" centred vertically in 40 pixels, y
  // is (40 - 10) / 2 = 15; aligned right and to the bottom it starts at 100 - 10 = 90 and 40 - 10
  // = 30.
  struct Case {
    const char16_t* text;
    platform::TTextFormat format;
    TRect rect;
    std::vector<TSheetTextLine> lines;
  };
  using namespace platform;
  // Font height -10: lines 10 high, characters 5 wide.
  const Case cases[] = {
      {u"ab", tfSingleLine | tfVerticalCenter, {0, 0, 100, 40}, {{QStringLiteral("ab"), 0, 15, 10}}},
      {u"ab", tfSingleLine | tfBottom | tfRight, {0, 0, 100, 40}, {{QStringLiteral("ab"), 90, 30, 10}}},
      {u"abcd", tfCenter | tfSingleLine, {0, 0, 100, 40}, {{QStringLiteral("abcd"), 40, 0, 20}}},
      // Vertical centring acts on single lines only.
      {u"a\nb", tfVerticalCenter, {0, 0, 100, 40}, {{QStringLiteral("a"), 0, 0, 5}, {QStringLiteral("b"), 0, 10, 5}}},
      {u"a\r\n", TTextFormat{}, {0, 0, 100, 40}, {{QStringLiteral("a"), 0, 0, 5}}},
      // Word breaks at blanks: "Ivan Petrov" is 55 wide in 40.
      {u"Ivan Petrov",
       tfLeft | tfWordBreak,
       {0, 0, 40, 40},
       {{QStringLiteral("Ivan"), 0, 0, 20}, {QStringLiteral("Petrov"), 0, 10, 30}}},
      {u"Ivan Petrov", tfLeft | tfWordBreak, {0, 0, 60, 40}, {{QStringLiteral("Ivan Petrov"), 0, 0, 55}}},
      // A word wider than the rectangle stays whole, to be clipped.
      {u"Konstantinopolsky", tfWordBreak, {0, 0, 40, 40}, {{QStringLiteral("Konstantinopolsky"), 0, 0, 85}}},
  };
  for (const Case& c : cases) {
    // A new canvas for each case keeps one operation per recording and carries no font or state
    // over.
    TRecordingCanvas canvas(kHugeDevice);
    canvas.setFontHeight(-10);
    canvas.textRect(c.rect, QString::fromUtf16(c.text), c.format);
    ASSERT_EQ(canvas.ops().size(), 1u);
    EXPECT_EQ(canvas.ops()[0].lines, c.lines) << QString::fromUtf16(c.text).toStdString();
    // The clip is the given rectangle even when a line is wider, which is what cuts the 85-pixel
    // word at 40.
    EXPECT_EQ(canvas.ops()[0].clip, c.rect);
  }
}

// The first group holds a zero width, a place beyond the device, reversed edges, a line of no
// length and one below the device. Each must leave no operation, so a single check after them is
// enough.
TEST(SheetCanvas, NothingWithoutAreaOrOffTheDeviceIsDrawn) {
  TRecordingCanvas canvas(TRect{0, 0, 100, 100});
  canvas.textRect(TRect{10, 10, 10, 50}, QStringLiteral("x"), platform::tfLeft);
  canvas.textRect(TRect{200, 10, 300, 50}, QStringLiteral("x"), platform::tfLeft);
  canvas.fillRect(TRect{50, 50, 40, 60});  // Qt would normalise it; Windows draws nothing
  canvas.rectangle(TRect{-50, -50, -10, -10});
  canvas.stretchDraw(TRect{0, 0, 0, 10}, QImage());
  canvas.moveTo(5, 5);
  canvas.lineTo(5, 5);
  canvas.moveTo(-1000, 500);
  canvas.lineTo(1000, 500);
  EXPECT_TRUE(canvas.ops().empty());
  // A line across is cut to the device grown by a margin.
  canvas.moveTo(-1000000, 50);
  canvas.lineTo(2000000000, 50);
  ASSERT_EQ(canvas.ops().size(), 1u);
  EXPECT_GE(canvas.ops()[0].from.x, -10);
  EXPECT_LE(canvas.ops()[0].to.x, 110);
  // The pen keeps the point it was sent to, not the clipped end, so that a following lineTo would
  // start from the true position.
  EXPECT_EQ(canvas.penPos(), (TPoint{2000000000, 50}));
}
