// The starting grid on A4 landscape with margins of 1500: W = 26700, Q = 6675, H = 3337,
// pen 133. The head is one 10 pt line at 1500, so the first box row is at 2000.

#include "RunReportFixture.h"
#include "platform/TextFormat.h"

namespace runreport {
namespace {

std::string landscapeTemplate(int footTop) {
  return "<report orientation=\"LANDSCAPE\" leftMargin=\"1500\" rightMargin=\"1500\" topMargin=\"1500\" "
         "bottomMargin=\"1500\"><header font=\"10\"><text value=\"HEAD\"/></header>"
         "<footer font=\"10\"><text ypos=\"" +
         std::to_string(footTop) + "\" value=\"FOOT\"/></footer></report>";
}

struct Box {
  int page = 0;
  int place = 0;
  int x = 0;
  int y = 0;
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "{page " << b.page << ", place " << b.place << ", " << b.x << ", " << b.y << "}";
}

class RunGrid : public RunReportTest {
 protected:
  // n places, competitors numbered 10 + place; null for the places in `empty` (from 1).
  void fillGrid(int n, const std::vector<int>& empty = {}) {
    for (int place = 1; place <= n; ++place) {
      if (std::find(empty.begin(), empty.end(), place) != empty.end()) {
        run->startingGrid.push_back(nullptr);
        continue;
      }
      run->startingGrid.push_back(
          seat(place, 10 + place, platform::formatText("Pilot %d", place), static_cast<std::uint32_t>(100 + place)));
    }
  }

  // Each box by its place number (the text of cell height H / 4, at the box's bottom left
  // of the upper half): page, place, box x and box y.
  std::vector<Box> boxes() const {
    std::vector<Box> result;
    for (int page = 0; page < document.pageCount(); ++page) {
      for (const platform::TDrawOp& op : document.page(page).ops) {
        const auto* t = std::get_if<platform::TTextOp>(&op);
        if (t == nullptr || t->font.height != 3337 / 4) continue;
        result.push_back({page, std::stoi(platform::utf16ToUtf8(t->line.text)), t->line.x, t->line.y - 834});
      }
    }
    return result;
  }
  std::vector<platform::TTextOp> textsOfHeight(int height) const {
    std::vector<platform::TTextOp> result;
    for (const platform::TPrintPage& page : document.pages()) {
      for (const platform::TDrawOp& op : page.ops) {
        const auto* t = std::get_if<platform::TTextOp>(&op);
        if (t != nullptr && t->font.height == height) result.push_back(*t);
      }
    }
    return result;
  }
};

TEST_F(RunGrid, TwoStaggeredColumnsBothPoleSides) {
  fillGrid(8);
  useTemplate(landscapeTemplate(19500));
  // M = (13350 - 6675) / 2 = 3337: columns at 1500 + 3337 and 1500 + 13350 + 3337; every box
  // H / 2 = 1668 below the one before, so place 3 is 3336 below place 1.
  for (int pole : {1, 0}) {
    run->poleSide = pole;
    paintGrid();
    ASSERT_EQ(document.pageCount(), 1);
    const int poleX = pole == 1 ? 4837 : 18187;
    const int otherX = pole == 1 ? 18187 : 4837;
    std::vector<Box> expected;
    for (int place = 1; place <= 8; ++place) {
      expected.push_back({0, place, place % 2 == 1 ? poleX : otherX, 2000 + (place - 1) * 1668});
    }
    EXPECT_EQ(boxes(), expected) << "pole side " << pole;
  }
  EXPECT_EQ(document.paperWidth(), 29700);
}

TEST_F(RunGrid, RowsOfThreeAndTwoBothPoleSides) {
  fillGrid(8);
  useTemplate(landscapeTemplate(19500));
  run->gridVariant = 1;
  // Columns W / 3 = 8900 apart from L + Q / 4 = 3168; the row of two from 1500 + 4450 + 1668.
  run->poleSide = 1;
  paintGrid();
  EXPECT_EQ(boxes(), (std::vector<Box>{{0, 1, 3168, 2000},
                                       {0, 2, 12068, 2000},
                                       {0, 3, 20968, 2000},
                                       {0, 4, 7618, 5337},
                                       {0, 5, 16518, 5337},
                                       {0, 6, 3168, 8674},
                                       {0, 7, 12068, 8674},
                                       {0, 8, 20968, 8674}}));
  run->poleSide = 0;
  paintGrid();
  EXPECT_EQ(boxes(), (std::vector<Box>{{0, 1, 20968, 2000},
                                       {0, 2, 12068, 2000},
                                       {0, 3, 3168, 2000},
                                       {0, 4, 16518, 5337},
                                       {0, 5, 7618, 5337},
                                       {0, 6, 20968, 8674},
                                       {0, 7, 12068, 8674},
                                       {0, 8, 3168, 8674}}));
}

TEST_F(RunGrid, AnotherVariantDrawsAsTheFirst) {
  fillGrid(3);
  useTemplate(landscapeTemplate(19500));
  paintGrid();
  const std::vector<Box> twoColumns = boxes();
  run->gridVariant = 7;
  paintGrid();
  EXPECT_EQ(boxes(), twoColumns);
}

TEST_F(RunGrid, BoxBracketNumbersAndName) {
  fillGrid(2, {2});
  run->startingGrid[0]->setName(platform::ansi("Очень длинное имя пилота, которое не помещается в рамку"));
  useTemplate(landscapeTemplate(19500));
  paintGrid();
  const platform::TPrintPage& page = document.page(0);
  std::vector<platform::TLineOp> lines;
  for (const platform::TDrawOp& op : page.ops) {
    if (const auto* line = std::get_if<platform::TLineOp>(&op)) lines.push_back(*line);
  }
  // Each box: a bracket of three lines in the pen Q / 50.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].from, (platform::TPoint{4837, 2000 + 1668 + 417}));
  EXPECT_EQ(lines[0].to, (platform::TPoint{4837, 2000 + 1668}));
  EXPECT_EQ(lines[1].to, (platform::TPoint{4837 + 6675, 2000 + 1668}));
  EXPECT_EQ(lines[2].to, (platform::TPoint{4837 + 6675, 2000 + 1668 + 417}));
  for (const platform::TLineOp& line : lines) EXPECT_EQ(line.penWidth, 133);

  // The start number: cell height H / 2, centred at the bottom of the upper half.
  const std::vector<platform::TTextOp> numbers = textsOfHeight(1668);
  ASSERT_EQ(numbers.size(), 1u) << "the empty place shows no start number";
  EXPECT_EQ(numbers[0].line.text, u"11");
  EXPECT_EQ(numbers[0].line.y, 2000);
  EXPECT_EQ(numbers[0].line.x, 4837 + (6675 - numbers[0].line.width) / 2);
  // The name: cell height H / 6, centred at the top of the lower part, cut with an ellipsis.
  const std::vector<platform::TTextOp> names = textsOfHeight(556);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].line.y, 2000 + 1668 + 266);
  EXPECT_TRUE(names[0].line.text.ends_with(u"...")) << platform::utf16ToUtf8(names[0].line.text);
  EXPECT_LE(names[0].line.width, 6675 - 4 * 133);
  EXPECT_GE(names[0].line.x, 4837 + 266);
  // Both places show their place number.
  EXPECT_EQ(boxes().size(), 2u);
}

TEST_F(RunGrid, PagesBreakWhenTheNextBoxWouldPassTheLimitNeverAfterTheLast) {
  // Limit 12009: after four boxes the position is 2000 + 4 x 1668 = 8672 and 8672 + H
  // reaches the limit exactly.
  useTemplate(landscapeTemplate(12009));
  fillGrid(4);
  paintGrid();
  EXPECT_EQ(document.pageCount(), 1) << "the last box at the limit starts no page";
  run->startingGrid.push_back(seat(5, 15, "Pilot 5", 105));
  paintGrid();
  ASSERT_EQ(document.pageCount(), 2);
  EXPECT_EQ(boxes().back(), (Box{1, 5, 4837, 2000}));
  // Every page has its head and foot.
  for (int page = 0; page < 2; ++page) {
    EXPECT_NE(find(texts(page), u"HEAD"), nullptr);
    EXPECT_NE(find(texts(page), u"FOOT"), nullptr);
  }
}

TEST_F(RunGrid, RowOfThreeGoesOnOnTheNextPageWhenLessThanARowFits) {
  useTemplate(landscapeTemplate(3000));
  fillGrid(4);
  run->gridVariant = 1;
  paintGrid();
  EXPECT_EQ(boxes(),
            (std::vector<Box>{{0, 1, 3168, 2000}, {1, 2, 12068, 2000}, {2, 3, 20968, 2000}, {3, 4, 7618, 2000}}));
}

TEST_F(RunGrid, EmptyGridGivesOnePageWithHeadAndFoot) {
  useTemplate(landscapeTemplate(19500));
  paintGrid();
  ASSERT_TRUE(document.isFinished());
  ASSERT_EQ(document.pageCount(), 1);
  const std::vector<DrawnText> t = texts(0);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].text, u"HEAD");
  EXPECT_EQ(t[1].text, u"FOOT");
  EXPECT_EQ(document.orientation(), platform::TOrientation::Landscape);
}

TEST_F(RunGrid, MissingTemplateDrawsNothing) {
  fillGrid(2);
  run->setReportTemplate("absent.xml");
  EXPECT_THROW(paintGrid(), reports::TTemplateMissing);
  EXPECT_FALSE(document.isFinished());
}

}  // namespace
}  // namespace runreport
