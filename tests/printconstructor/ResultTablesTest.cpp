// The best-times table and the run-results grid, drawn at scale 1 from (0, 0) so device
// pixels are page units.

#include <gtest/gtest.h>

#include <climits>
#include <numeric>

#include "SheetTestSupport.h"
#include "printconstructor/TPrintRunResults.h"
#include "printconstructor/TPrintTopResults.h"

using namespace sheettest;
using platform::TPoint;
using platform::TRect;

namespace {

// Each call records on a fresh canvas, so a test can change an element, draw it again and get the
// ops of the second drawing alone.
std::vector<TSheetOp> draw(TPrintElement& element) {
  element.x = 0;
  element.y = 0;
  TRecordingCanvas canvas(kHugeDevice);
  element.draw(&canvas, 1.0f, 0, 0, 1);
  return canvas.ops();
}

// The x of every thin vertical line running from top down to bottom.
std::vector<int> verticalRules(const std::vector<TSheetOp>& ops, int top, int bottom) {
  // Pen width 1 keeps thick frames out, and both ends must match exactly, so shorter or longer
  // lines do not count. The result keeps drawing order, which the tests compare as well.
  std::vector<int> at;
  for (const TSheetOp& op : ops) {
    if (op.kind == TSheetOp::Line && op.state.penWidth == 1 && op.from.x == op.to.x && op.from.y == top &&
        op.to.y == bottom) {
      at.push_back(op.from.x);
    }
  }
  return at;
}

// Returns a count rather than a yes or no, because a rule and a frame may lie on the same line, as
// they do above the record.
int horizontalRulesAt(const std::vector<TSheetOp>& ops, int y, int left, int right) {
  return countLines(ops, {left, y}, {right, y});
}

// bestLap is taken as given and not worked out from the laps, so a test can set one that matches
// no lap or leave it at 0. The "#" keeps the number text distinct from the name.
TPrintConstructorRunCompetitor competitor(const QString& name, std::vector<int> laps, int bestLap = 0, int gap = 0) {
  TPrintConstructorRunCompetitor c;
  c.name = name;
  c.number = QStringLiteral("#") + name;
  c.laps = std::move(laps);
  c.bestLap = bestLap;
  c.gap = gap;
  return c;
}

}  // namespace

// The single value is the record, so the 30 default rows have no entries but are still drawn. The
// title ends at 800 and the header at 1200; 30 rows of 400 then end at 1200 + 12000 = 13200, where
// the record line begins.
TEST(TopResults, ThirtyEmptyRowsAndTheRecordTime) {
  TPrintTopResults top;
  top.values = {{QStringLiteral("58.321"), QString(), QString(), QString()}};
  const auto ops = draw(top);
  const TSheetOp* title = textOp(ops, QStringLiteral("Лучшее время дня"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->rect, (TRect{0, 0, 4500, 800}));
  EXPECT_EQ(title->state.fontHeight, -340);
  EXPECT_EQ(textOp(ops, QStringLiteral("Модель"))->state.fontHeight, -270);
  // Empty cells are recorded as texts too, four to a row.
  EXPECT_EQ(textsOf(ops, QString()).size(), 30u * 4);
  for (int i = 0; i < 29; ++i) {
    EXPECT_EQ(horizontalRulesAt(ops, 1600 + 400 * i, 0, 4500), 1) << i;
  }
  EXPECT_EQ(horizontalRulesAt(ops, 13200, 0, 4500), 2);  // the last row's rule and the record's frame
  EXPECT_EQ(verticalRules(ops, 800, 13200), (std::vector<int>{0, 500, 1700, 3000, 4500}));
  const TSheetOp* record = textOp(ops, QStringLiteral("58.321"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->rect, (TRect{100, 13200, 4400, 13600}));
  EXPECT_TRUE(record->format.has(platform::tfRight));
  EXPECT_TRUE(record->state.fontBold);
  // The record line is framed with the thick pen, trunc(50 * scale).
  EXPECT_TRUE(hasLine(ops, {0, 13200}, {4500, 13200}));
  // Lines that leave the frame's lower left corner must have the thick pen; at scale 1 that is 50.
  for (const TSheetOp& op : ops) {
    if (op.kind == TSheetOp::Line && op.from == TPoint{0, 13600}) {
      EXPECT_EQ(op.state.penWidth, 50);
    }
  }
}

// values[0] is the record and goes to the bottom line, so values[2] fills the second row, 1600 to
// 2000. With TopCount 2 the record line moves up to 2000.
TEST(TopResults, RowsShowEntriesFromTheSecondOn) {
  TPrintTopResults top;
  top.TopCount = 2;
  top.values = {{QStringLiteral("50.000"), QString(), QString(), QString()},
                {QStringLiteral("51.000"), QStringLiteral("Иванов"), QStringLiteral("Mygale"), QStringLiteral("1")},
                {QStringLiteral("52.000"), QStringLiteral("Петров"), QStringLiteral("Tatuus"), QStringLiteral("2")},
                {QStringLiteral("53.000"), QStringLiteral("Сидоров"), QStringLiteral("Dallara"), QStringLiteral("3")}};
  const auto ops = draw(top);
  // Name, model and time keep 100 clear of their column rules: the name column from 3000 to 4500
  // gives 3100 to 4400. The place text gets the width of the whole row instead.
  EXPECT_EQ(textOp(ops, QStringLiteral("Петров"))->rect, (TRect{3100, 1600, 4400, 2000}));
  EXPECT_EQ(textOp(ops, QStringLiteral("Tatuus"))->rect, (TRect{600, 1600, 1600, 2000}));
  EXPECT_EQ(textOp(ops, QStringLiteral("52.000"))->rect, (TRect{1800, 1600, 2900, 2000}));
  EXPECT_EQ(textOp(ops, QStringLiteral("2"))->rect, (TRect{100, 1600, 4400, 2000}));
  EXPECT_EQ(textOp(ops, QStringLiteral("Сидоров")), nullptr);  // past TopCount
  EXPECT_EQ(textOp(ops, QStringLiteral("50.000"))->rect, (TRect{100, 2000, 4400, 2400}));
}

// The six texts are the title, four column headings and the record label. At width 2000 the name
// column would run from 3100 to 1900, so its heading and its three cells vanish: 6 + 9 - 1 = 14.
TEST(TopResults, NoRowsNoValuesAndNarrowElements) {
  struct Case {
    int topCount;
    int width;
    int rulesBottom;
    std::size_t texts;  // title, header, rows, record label: no record time without values
  };
  // TopCount 0 or below: title, header and record line; the rules end at the header.
  for (const Case& c : {Case{0, 4500, 1200, 6}, Case{-7, 4500, 1200, 6}, Case{INT_MIN, 4500, 1200, 6},
                        // Narrow: the name column has no room, so its texts draw nothing.
                        Case{3, 2000, 2400, 6 + 3 * 3 - 1}}) {
    TPrintTopResults top;
    top.TopCount = c.topCount;
    top.width = c.width;
    const auto ops = draw(top);
    // The inner rules stay at fixed positions and just the last one follows the width, so at width
    // 2000 it is listed after the rule at 3000.
    EXPECT_EQ(verticalRules(ops, 800, c.rulesBottom), (std::vector<int>{0, 500, 1700, 3000, c.width}));
    EXPECT_NE(textOp(ops, QStringLiteral("Рекорд трассы: ")), nullptr);
    EXPECT_EQ(texts(ops).size(), c.texts);
  }
}

TEST(RunResults, TenColumnsFourCompetitors) {
  TPrintRunResults grid;
  grid.startText = QStringLiteral("12.05.2024 10:00");
  grid.runNumber = 7;
  for (int i = 0; i < 4; ++i) {
    // The first laps differ by a millisecond, so 1:01.003 can belong to the fourth column alone,
    // while the shared second lap is there to be counted.
    grid.competitors.push_back(competitor(QStringLiteral("C%1").arg(i + 1), {61000 + i, 62000}));
  }
  const auto ops = draw(grid);
  // The label column takes 1400 and the rest is split evenly: 20100 / 10 = 2010. Column c starts
  // at 1400 + c * w, and its texts are inset by 100 on both sides.
  const int w = (21500 - 1400) / 10;
  EXPECT_NE(textOp(ops, QStringLiteral("Старт заезда: 12.05.2024 10:00  Квалификация")), nullptr);
  EXPECT_EQ(textOp(ops, QStringLiteral("Номер заезда: 7"))->rect, (TRect{200, 0, 21300, 800}));
  // All ten places are shown although there are four competitors. The lap rows carry the labels 1
  // to 10 as well, so the rectangle is what proves this is the place row.
  for (int c = 0; c < 10; ++c) {
    const TSheetOp* place = textOp(ops, QString::number(c + 1));
    ASSERT_NE(place, nullptr) << c;
    EXPECT_EQ(place->rect, (TRect{1500 + c * w, 800, 1300 + (c + 1) * w, 1200}));
  }
  const TSheetOp* name = textOp(ops, QStringLiteral("C3"));
  ASSERT_NE(name, nullptr);
  // A name gets two row heights and may wrap, which is why the single-line flag has to be off.
  EXPECT_EQ(name->rect, (TRect{1500 + 2 * w, 1200, 1300 + 3 * w, 2000}));
  EXPECT_TRUE(name->format.has(tfWordBreak));
  EXPECT_FALSE(name->format.has(platform::tfSingleLine));
  EXPECT_NE(textOp(ops, QStringLiteral("#C4")), nullptr);
  EXPECT_EQ(textOp(ops, QStringLiteral("1:01.003"))->rect, (TRect{1500 + 3 * w, 2400, 1300 + 4 * w, 2800}));
  // Lap rows of the columns without a competitor stay empty: 4 competitors x 2 laps.
  EXPECT_EQ(textsOf(ops, QStringLiteral("1:02.000")).size(), 4u);
  // The rules run down to 13600: 25 lap rows from 2400 end at 12400, and the gap, average and
  // total rows add 1200.
  std::vector<int> rules = {0, 1400};
  for (int c = 0; c < 10; ++c) rules.push_back(1400 + (c + 1) * w);
  EXPECT_EQ(verticalRules(ops, 800, 13600), rules);
  EXPECT_NE(textOp(ops, QStringLiteral("Сумма")), nullptr);
  grid.isRace = 1;
  EXPECT_NE(textOp(draw(grid), QStringLiteral("Старт заезда: 12.05.2024 10:00  Гонка")), nullptr);
}

TEST(RunResults, LapRowsShowAPageAverageAndTotalEveryLap) {
  TPrintRunResults grid;
  std::vector<int> laps;
  // Laps rise from 60000 to 89000 in steps of 1000, so each lap text is unique and tells which lap
  // it is: lap 25 is 84000, or 1:24.000.
  for (int i = 0; i < 30; ++i) laps.push_back(60000 + 1000 * i);
  grid.competitors = {competitor(QStringLiteral("A"), laps, 60000, -2), competitor(QStringLiteral("B"), {}, 0, 1234)};
  const auto ops = draw(grid);
  EXPECT_NE(textOp(ops, QStringLiteral("1:24.000")), nullptr);  // lap 25
  EXPECT_EQ(textOp(ops, QStringLiteral("1:25.000")), nullptr);  // lap 26: past the page
  EXPECT_NE(textOp(ops, QStringLiteral("25")), nullptr);
  EXPECT_EQ(textOp(ops, QStringLiteral("26")), nullptr);
  // The page shows 25 laps, but the total covers 30: 30 * 74500 = 2235000 ms, or 37:15.000. The
  // initial value is 64 bits wide, so the addition is too.
  const std::int64_t sum = std::accumulate(laps.begin(), laps.end(), std::int64_t(0));
  EXPECT_EQ(textOp(ops, QStringLiteral("1:14.500"))->rect.top, 12800);  // the average of all 30
  EXPECT_EQ(sum, 2235000);
  EXPECT_EQ(textOp(ops, QStringLiteral("37:15.000"))->rect.top, 13200);
  // A negative gap is a number of laps, -2 giving "+2 кр"; a positive one is a time in
  // milliseconds, 1234 giving "+01.234".
  EXPECT_EQ(textOp(ops, QStringLiteral("+2 кр"))->rect.top, 12400);
  EXPECT_EQ(textOp(ops, QStringLiteral("+01.234"))->rect.top, 12400);

  // Framed cells: A's best lap, and every lap cell of B (bestLap 0, no laps).
  const int w = 2010;
  // One list for each of the two columns, holding the y of the horizontal edges drawn with the pen
  // of width 75. The ends are put in order first, since a frame may draw its lower edge from right
  // to left.
  std::vector<int> framedTops[2];
  for (const TSheetOp& op : ops) {
    if (op.kind != TSheetOp::Line || op.state.penWidth != 75) continue;
    if (op.from.y != op.to.y) continue;
    const int left = std::min(op.from.x, op.to.x);
    const int right = std::max(op.from.x, op.to.x);
    if (left == 1400 && right == 1400 + w) framedTops[0].push_back(op.from.y);
    if (left == 1400 + w && right == 1400 + 2 * w) framedTops[1].push_back(op.from.y);
  }
  EXPECT_EQ(framedTops[0], (std::vector<int>{2400, 2800}));  // top side, bottom side of lap 1's cell
  // Two horizontal edges for each of the 25 lap cells.
  EXPECT_EQ(framedTops[1].size(), 2u * 25);
  // B's lap, average and total cells are empty.
  int emptyInB = 0;
  for (const TSheetOp* op : textsOf(ops, QString())) {
    if (op->rect.left == 1500 + w) ++emptyInB;
  }
  EXPECT_EQ(emptyInB, 25 + 2);
}

// The column width comes from a division by ColCount, so zero must be caught before it. The label
// column is still drawn, closed by its rules at 0 and 1400.
TEST(RunResults, NoColumnsWithoutAPositiveCountAndNoLapBeforeTheFirst) {
  for (int colCount : {0, -3, INT_MIN}) {
    TPrintRunResults grid;
    grid.ColCount = colCount;
    grid.competitors = {competitor(QStringLiteral("A"), {61000})};
    const auto ops = draw(grid);
    EXPECT_NE(textOp(ops, QStringLiteral("Место")), nullptr);
    EXPECT_NE(textOp(ops, QStringLiteral("Сумма")), nullptr);
    EXPECT_EQ(textOp(ops, QStringLiteral("A")), nullptr);
    EXPECT_EQ(verticalRules(ops, 800, 13600), (std::vector<int>{0, 1400})) << colCount;
  }
  TPrintRunResults grid;
  // With firstLap -2 the rows are labelled -1, 0, 1 and so on. The first two have no lap to show,
  // and lap 1 lands in the third row, at 2400 + 800 = 3200.
  grid.firstLap = -2;
  grid.competitors = {competitor(QStringLiteral("A"), {61000, 62000})};
  const auto ops = draw(grid);
  EXPECT_NE(textOp(ops, QStringLiteral("-1")), nullptr);  // the row labels run from firstLap + 1
  EXPECT_EQ(textOp(ops, QStringLiteral("1:01.000"))->rect.top, 2400 + 2 * 400);
}
