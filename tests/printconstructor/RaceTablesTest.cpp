// The paged competitor list and results table, drawn at scale 1 from (0, 0).

#include <gtest/gtest.h>

#include <climits>

#include "SheetTestSupport.h"
#include "printconstructor/TPrintRaceCompetitors.h"
#include "printconstructor/TPrintRaceResults.h"

using namespace sheettest;
using platform::TRect;

namespace {

// The element is passed by reference because drawing writes results back into it: morePages and
// the cell rectangles, which the tests read afterwards. The huge device keeps clipping out of the
// picture, so an op is missing from the returned list because the element did not draw it.
std::vector<TSheetOp> draw(TPrintElement& element) {
  element.x = 0;
  element.y = 0;
  TRecordingCanvas canvas(kHugeDevice);
  element.draw(&canvas, 1.0f, 0, 0, 1);
  return canvas.ops();
}

// Names count from 1, so entry n of the whole list carries the same number that the drawn list
// should print beside it, whichever page it lands on.
std::vector<TPrintConsturctorRaceCompetitor> competitors(int count) {
  std::vector<TPrintConsturctorRaceCompetitor> list;
  for (int i = 1; i <= count; ++i) list.push_back({QStringLiteral("Участник %1").arg(i), QString(), 0, 0, 0, 0});
  return list;
}

// A header row of cell "H" and count data rows whose first cell reads "R<n>".
std::vector<TTableRow> table(int count) {
  std::vector<TTableRow> rows;
  // The loop includes count, so table(45) has 46 rows and data row n sits at index n, with the
  // header at index 0.
  for (int r = 0; r <= count; ++r) {
    TTableRow row;
    TTableCell cell;
    cell.text = r == 0 ? QStringLiteral("H") : QStringLiteral("R%1").arg(r);
    cell.width = 3000;
    cell.format = platform::tfLeft | platform::tfSingleLine | platform::tfVerticalCenter;
    row.cells = {cell};
    rows.push_back(row);
  }
  return rows;
}

// The "R<n>" numbers drawn, in order.
std::vector<int> dataRowsShown(const std::vector<TSheetOp>& ops) {
  // The header cell "H" fails the prefix test and is left out; "R21" yields 21. Order is drawing
  // order, so a comparison with range() also catches swapped rows.
  std::vector<int> shown;
  for (const TSheetOp* op : texts(ops)) {
    if (op->text.startsWith(QLatin1Char('R'))) shown.push_back(op->text.mid(1).toInt());
  }
  return shown;
}

// Both ends are included: range(41, 45) gives five numbers.
std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

}  // namespace

// Entry numbers run on across pages: with 45 entries at 20 a page, page 1 starts at 21 and page 2
// holds 41 to 45 with nothing after it. Forty entries end exactly with page 1, so a full last page
// must not announce another one.
TEST(RaceCompetitors, PagesNumberOnAndTellWhetherMoreRemain) {
  struct Case {
    int count, perPage, page;
    int firstShown, lastShown;  // 0, 0: none
    int morePages;
  };
  const Case cases[] = {
      {45, 20, 0, 1, 20, 1},
      {45, 20, 1, 21, 40, 1},
      {45, 20, 2, 41, 45, 0},
      {40, 20, 1, 21, 40, 0},
      {0, 20, 0, 0, 0, 0},
      {45, 20, 5, 0, 0, 0},
      // No entries and no further page without a positive count.
      {45, 0, 0, 0, 0, 0},
      {45, -1, 0, 0, 0, 0},
      {45, INT_MIN, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " entries, " << c.perPage << " a page, page " << c.page);
    TPrintRaceCompetitors list;
    list.competitors = competitors(c.count);
    list.RaceCompetitorsPerPage = c.perPage;
    list.page = c.page;
    // A value that no case expects, so each case fails unless draw itself writes morePages, also
    // when there is nothing to list.
    list.morePages = 7;
    const auto ops = draw(list);
    EXPECT_EQ(list.morePages, c.morePages);
    // The whole sequence of texts is compared: the title, then number and name for each entry. A
    // stray or reordered text fails as surely as a missing one.
    std::vector<QString> expected = {QStringLiteral("Список участников гонки")};
    if (c.firstShown > 0) {
      for (int n = c.firstShown; n <= c.lastShown; ++n) {
        expected.push_back(QString::number(n));
        expected.push_back(QStringLiteral("Участник %1").arg(n));
      }
    }
    EXPECT_EQ(shownTexts(ops), expected);
    // Every page shows its ruled rows, with or without entries.
    const int rows = std::max(c.perPage, 0);
    // One rule more than there are rows, 400 apart: 20 rows give y = 800 to 8800. The count must
    // be exactly 1, so a rule drawn twice fails too.
    for (int i = 0; i <= rows; ++i) EXPECT_EQ(countLines(ops, {0, 800 + 400 * i}, {21500, 800 + 400 * i}), 1) << i;
    if (rows > 0) {
      EXPECT_TRUE(hasLine(ops, {1000, 800}, {1000, 800 + 400 * rows}));
      EXPECT_TRUE(hasLine(ops, {21500, 800}, {21500, 800 + 400 * rows}));
    }
  }
}

// The second entry is row index 1, so its top is 800 + 400 = 1200. The number ends at 900 and the
// name starts at 1100, which leaves 100 on either side of the vertical rule at 1000.
TEST(RaceCompetitors, EntriesAreNumberedRightAndNamedLeft) {
  TPrintRaceCompetitors list;
  list.competitors = competitors(3);
  const auto ops = draw(list);
  const TSheetOp* number = textOp(ops, QStringLiteral("2"));
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->rect, (TRect{0, 1200, 900, 1600}));
  EXPECT_TRUE(number->format.has(platform::tfRight));
  EXPECT_EQ(textOp(ops, QStringLiteral("Участник 2"))->rect, (TRect{1100, 1200, 21500, 1600}));
  EXPECT_EQ(number->state.fontHeight, -340);
  EXPECT_EQ(number->state.brushStyle, TSheetBrushStyle::bsClear);
}

TEST(RaceResults, PagesRepeatTheHeaderRow) {
  struct Case {
    int count, perPage, page;
    std::vector<int> shown;
    int morePages;
  };
  // Page 2 of 40 rows lies past the end and shows just the header. INT_MAX as page size must not
  // overflow when the end of the page is worked out; all 45 rows then fit on page 0.
  const Case cases[] = {
      {45, 20, 0, range(1, 20), 1},
      {45, 20, 1, range(21, 40), 1},
      {45, 20, 2, range(41, 45), 0},
      {40, 20, 1, range(21, 40), 0},
      {40, 20, 2, {}, 0},
      // The header alone and no further page without a positive count.
      {45, 0, 0, {}, 0},
      {45, -3, 1, {}, 0},
      {45, INT_MAX, 0, range(1, 45), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " rows, " << c.perPage << " a page, page " << c.page);
    TPrintRaceResults results;
    results.rows = table(c.count);
    results.RaceResultsPerPage = c.perPage;
    results.page = c.page;
    const auto ops = draw(results);
    EXPECT_EQ(results.morePages, c.morePages);
    EXPECT_NE(textOp(ops, QStringLiteral("H")), nullptr);
    EXPECT_EQ(dataRowsShown(ops), c.shown);
    // The header takes the first 400, so the last of n rows starts at 400 * n: page 2 of 45 rows
    // holds five, and R45 starts at 2000.
    if (!c.shown.empty()) {
      // Each row below the previous one, the header at the top.
      EXPECT_EQ(textOp(ops, QStringLiteral("R%1").arg(c.shown.back()))->rect.top, 400 * int(c.shown.size()));
    }
  }
  // Without rows there is no header to repeat, so nothing at all is drawn.
  TPrintRaceResults empty;
  EXPECT_TRUE(draw(empty).empty());
}

// A positive width is used as it stands. With -2 a cell takes the element's width divided by the
// number of header cells, not of its own row's: 21500 / 4 = 5375 even though the data row has
// three cells. With -1 it reaches to the right edge at 21500.
TEST(RaceResults, CellWidthsShareStretchAndEndAtTheRightEdge) {
  TTableCell cell;
  cell.text = QStringLiteral("c");
  // The one captured cell is changed and copied for each width, so the cells differ in width
  // alone.
  auto cells = [&](std::vector<int> widths) {
    std::vector<TTableCell> row;
    for (int w : widths) {
      cell.width = w;
      row.push_back(cell);
    }
    return row;
  };
  struct Case {
    std::vector<int> header;
    std::vector<int> data;
    std::vector<std::pair<int, int>> spans;  // of the data row's cells
  };
  const Case cases[] = {
      {{1000, 1000, 1000, 1000}, {-2, -2, -2}, {{0, 5375}, {5375, 10750}, {10750, 16125}}},
      {{1000}, {3000, 700, -1}, {{0, 3000}, {3000, 3700}, {3700, 21500}}},
      {{1000}, {30000, -1}, {{0, 30000}, {30000, 21500}}},  // past the edge: the stretched cell has no area
      // A header without cells shares nothing; cells after a stretched one start at the right edge.
      {{}, {-2, 500}, {{0, 0}, {0, 500}}},
      {{1000}, {2000, -1, 500, -2}, {{0, 2000}, {2000, 21500}, {21500, 22000}, {22000, 43500}}},
  };
  for (const Case& c : cases) {
    TPrintRaceResults results;
    TTableRow header;
    header.cells = cells(c.header);
    TTableRow data;
    // Differs from the header's default height of 400, so the expected 400 to 700 shows that a row
    // starts below the header and uses its own height.
    data.height = 300;
    data.cells = cells(c.data);
    results.rows = {header, data};
    // The recorded ops are dropped; what counts here are the rectangles that drawing stores in the
    // cells.
    draw(results);
    ASSERT_EQ(results.rows[1].cells.size(), c.spans.size());
    for (std::size_t i = 0; i < c.spans.size(); ++i) {
      const TRect r = results.rows[1].cells[i].rect;
      EXPECT_EQ(r, (TRect{c.spans[i].first, 400, c.spans[i].second, 700})) << i;
    }
  }
}

TEST(RaceResults, PointsCellsSplitTheirNumbersPlainTextStaysWhole) {
  struct Case {
    const char16_t* text;
    bool points;
  };
  // The prefix is case-sensitive and both numbers must parse. Blanks may stand before a number but
  // not between the first number and the comma, text after the second number is ignored, and a
  // number too large for int makes the cell plain text.
  const Case cases[] = {{u"PTS:12,3", true},  {u"PTS: 12, 3", true},        {u"PTS:12,3 extra", true},
                        {u"PTS:12", false},   {u"PTS:x,3", false},          {u"PTS:12 ,3", false},
                        {u"pts:12,3", false}, {u"PTS:99999999999,3", false}};
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    TPrintRaceResults results;
    TTableRow row;
    TTableCell cell;
    cell.text = text;
    cell.width = 1001;
    cell.fontColor = 0x0000FF;
    cell.backColor = 0x00FF00;
    row.height = 401;
    row.cells = {cell};
    results.rows = {row};
    const auto ops = draw(results);
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops[0].kind, TSheetOp::FillRect);
    EXPECT_EQ(ops[0].rect, (TRect{0, 0, 1001, 401}));
    EXPECT_EQ(ops[0].state.brushColor, 0x00FF00u);
    if (c.points) {
      const TSheetOp* first = textOp(ops, QStringLiteral("12"));
      const TSheetOp* second = textOp(ops, QStringLiteral("3"));
      ASSERT_NE(first, nullptr);
      ASSERT_NE(second, nullptr);
      // Odd sizes show where the rounding goes: 1001 / 2 = 500 and 401 / 2 = 200 for the upper
      // left part, while the lower right part runs on to the true edges and is one unit larger
      // each way.
      EXPECT_EQ(first->rect, (TRect{0, 0, 500, 200}));
      EXPECT_EQ(second->rect, (TRect{500, 200, 1001, 401}));
      EXPECT_EQ(first->format, platform::tfCenter | platform::tfVerticalCenter);
      EXPECT_EQ(first->state.fontHeight, -238);  // seven tenths of -340
      EXPECT_EQ(first->state.fontColor, 0x0000FFu);
      // The diagonal from the lower left to the upper right corner separates the two numbers.
      EXPECT_TRUE(hasLine(ops, {0, 401}, {1001, 0}));
      EXPECT_EQ(ops.back().state.fontHeight, -340);  // restored for the frame and what follows
    } else {
      const TSheetOp* plain = textOp(ops, text);
      ASSERT_NE(plain, nullptr);
      // Plain text keeps a margin of 100 at the left and right, and the full height of the cell.
      EXPECT_EQ(plain->rect, (TRect{100, 0, 901, 401}));
    }
    EXPECT_TRUE(hasLine(ops, {0, 0}, {1001, 0}));  // the cell's frame
  }
}

// Seven tenths of a height of -1 truncates to 0, so the reduced size needs a floor of one pixel.
TEST(RaceResults, PointsOfATinyFontKeepAPixel) {
  TPrintRaceResults results;
  results.titleFontSize = 1;  // a font height of -1 at scale 1
  TTableRow row;
  TTableCell cell;
  cell.text = QStringLiteral("PTS:1,2");
  cell.width = 1000;
  row.cells = {cell};
  results.rows = {row};
  const auto ops = draw(results);
  const TSheetOp* first = textOp(ops, QStringLiteral("1"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->state.fontHeight, -1);  // not 0, the default size
}

// Cell rectangles are stored for the whole page, even for rows that the device cuts off, so code
// that reads them does not depend on how much was visible.
TEST(RaceResults, RowsBelowTheDeviceStoreTheirCellsAsEveryDrawDoes) {
  for (int page : {0, 1}) {
    SCOPED_TRACE(page);
    TPrintRaceResults results;
    results.rows = table(45);
    results.page = page;
    results.x = 0;
    results.y = 0;
    // A device that the header and the first rows reach; the rest of the page lies below it.
    TRecordingCanvas canvas(TRect{0, 0, 10000, 2000});
    results.draw(&canvas, 1.0f, 0, 0, 1);
    const std::vector<int> shown = dataRowsShown(canvas.ops());
    ASSERT_FALSE(shown.empty());
    EXPECT_LT(shown.size(), 20u);
    EXPECT_EQ(results.rows[0].cells[0].rect, (TRect{0, 0, 3000, 400}));
    // The position restarts on each page while the index runs on: on page 1, r = 1 is row 21, yet
    // its top is 400 again.
    for (int r = 1; r <= 20; ++r) {
      const int row = 20 * page + r;
      EXPECT_EQ(results.rows[std::size_t(row)].cells[0].rect, (TRect{0, 400 * r, 3000, 400 * r + 400})) << row;
    }
  }
}
