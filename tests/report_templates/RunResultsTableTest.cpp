// The results table: pages by the quota and the room, sections per class, the caption row,
// the frame, centring and xpos, and what a template without a table prints.

#include "PromptRecorder.h"
#include "RunReportFixture.h"
#include "platform/TextFormat.h"
#include "reports/TemplatePaint.h"

namespace runreport {
namespace {

// Head "HEAD" at 1000 (one 10 pt line), foot "FOOT" at ypos 28000: rows run from 2000 (after
// the caption row at 1500) to the limit 28000.
std::string tableTemplate(const std::string& dataAttributes, const std::string& columns = "") {
  return "<report leftMargin=\"1000\" rightMargin=\"1000\" topMargin=\"1000\" bottomMargin=\"1000\">"
         "<header font=\"10\"><text value=\"HEAD\"/></header>"
         "<footer font=\"10\"><text ypos=\"28000\" value=\"FOOT\"/></footer>"
         "<data font=\"10\" " +
         dataAttributes + ">" +
         (columns.empty() ? "<column header=\"Pos\" width=\"1500\" ref=\"pos\"/>"
                            "<column header=\"Name\" width=\"5000\" ref=\"pilot_name\"/>"
                          : columns) +
         "</data></report>";
}

std::u16string pilot(int k) { return platform::cp1251ToUtf16(platform::formatText("P%03d", k)); }
std::u16string number(int k) { return platform::cp1251ToUtf16(platform::formatText("%d", k)); }

class RunResultsTable : public RunReportTest {
 protected:
  // n competitors "P001".. with transponders 101.., each in class classOf(k).
  void seatMany(int n, const std::vector<std::int32_t>& classes = {}) {
    for (int k = 1; k <= n; ++k) {
      const std::int32_t classId = classes.empty() ? -1 : classes[static_cast<std::size_t>(k - 1) % classes.size()];
      seat(k, k, platform::formatText("P%03d", k), static_cast<std::uint32_t>(100 + k), classId);
    }
    classify();
  }

  // The (pos, name) cells of a page in drawing order: texts in the first column's cell
  // (x 1200, 10 pt) below the caption.
  static std::vector<std::pair<std::u16string, std::u16string>> rows(const std::vector<DrawnText>& texts) {
    std::vector<std::pair<std::u16string, std::u16string>> result;
    for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
      if (texts[i].x == 1200 && texts[i].text != u"Pos" && texts[i].text != u"HEAD") {
        result.emplace_back(texts[i].text, texts[i + 1].text);
      }
    }
    return result;
  }
};

TEST_F(RunResultsTable, TwentyFiveRowsByTenGiveThreePagesEachWithHeadFootAndCaption) {
  seatMany(25);
  useTemplate(tableTemplate("lines_per_page=\"10\""));
  paintResults();
  ASSERT_EQ(document.pageCount(), 3);
  int pos = 0;
  for (int page = 0; page < 3; ++page) {
    const std::vector<DrawnText> t = texts(page);
    ASSERT_NE(find(t, u"HEAD"), nullptr) << page;
    ASSERT_NE(find(t, u"FOOT"), nullptr) << page;
    const DrawnText* caption = find(t, u"Pos");
    ASSERT_NE(caption, nullptr) << page;
    EXPECT_EQ(caption->y, 1500);
    EXPECT_TRUE(caption->bold == false);
    const auto r = rows(t);
    ASSERT_EQ(r.size(), page < 2 ? 10u : 5u) << page;
    for (std::size_t i = 0; i < r.size(); ++i) {
      ++pos;
      EXPECT_EQ(r[i].first, number(pos));
      EXPECT_EQ(r[i].second, pilot(pos));
    }
    // The first row starts below the caption row.
    EXPECT_EQ(find(t, number(pos - static_cast<int>(r.size()) + 1))->y, 2000);
  }
  EXPECT_EQ(pos, 25);
}

TEST_F(RunResultsTable, RowsStopThreeRowsAboveTheLimitAndGoOnOnTheNextPage) {
  // Without a quota: rows at 2000, 2500, ...; a row is the last on its page once three more
  // would reach 28000, so 49 rows fit (the last at 26000).
  seatMany(60);
  useTemplate(tableTemplate(""));
  paintResults();
  ASSERT_EQ(document.pageCount(), 2);
  EXPECT_EQ(rows(texts(0)).size(), 49u);
  EXPECT_EQ(rows(texts(0)).back().first, u"49");
  EXPECT_EQ(rows(texts(1)).size(), 11u);
  EXPECT_EQ(rows(texts(1)).front().first, u"50");
}

TEST_F(RunResultsTable, CaptionRowGridAndFrame) {
  seatMany(2);
  useTemplate(tableTemplate("headerstyle=\"bold\""));
  paintResults();
  ASSERT_EQ(document.pageCount(), 1);
  const std::vector<DrawnText> t = texts(0);
  EXPECT_TRUE(find(t, u"Pos")->bold);
  EXPECT_TRUE(find(t, u"Name")->bold);
  EXPECT_FALSE(find(t, u"P001")->bold);
  std::vector<platform::TLineOp> lines;
  for (const platform::TDrawOp& op : document.page(0).ops) {
    if (const auto* line = std::get_if<platform::TLineOp>(&op)) lines.push_back(*line);
  }
  // A line above each row, the inner column line, the four sides of the frame; pen 0.1 mm.
  ASSERT_EQ(lines.size(), 2u + 1u + 4u);
  for (const platform::TLineOp& line : lines) EXPECT_EQ(line.penWidth, 10);
  EXPECT_EQ(lines[0].from, (platform::TPoint{1000, 2000}));
  EXPECT_EQ(lines[0].to, (platform::TPoint{7500, 2000}));
  EXPECT_EQ(lines[2].from, (platform::TPoint{2500, 1500}));
  EXPECT_EQ(lines[2].to, (platform::TPoint{2500, 3000}));
  EXPECT_EQ(lines[3].from, (platform::TPoint{1000, 1500}));
  EXPECT_EQ(lines[5].to, (platform::TPoint{1000, 3000}));
}

TEST_F(RunResultsTable, NoCompetitorsGiveOnePageWithTheFramedCaptionThenTheComments) {
  run->comments.push_back({static_cast<std::uint32_t>(kStart / 1000), platform::ansi("Старт задержан")});
  useTemplate(tableTemplate(""));
  paintResults();
  ASSERT_EQ(document.pageCount(), 1);
  const std::vector<DrawnText> t = texts(0);
  EXPECT_NE(find(t, u"Pos"), nullptr);
  EXPECT_TRUE(rows(t).empty());
  int lines = 0;
  for (const platform::TDrawOp& op : document.page(0).ops) lines += std::holds_alternative<platform::TLineOp>(op);
  EXPECT_EQ(lines, 1 + 4);
  // The comment follows the caption row directly.
  const DrawnText& comment = t.back();
  EXPECT_EQ(comment.y, 2000);
  EXPECT_EQ(comment.x, 1000);
  EXPECT_TRUE(comment.text.starts_with(u"1.  ")) << platform::utf16ToUtf8(comment.text);
  EXPECT_TRUE(comment.text.ends_with(u"  Старт задержан"));
}

TEST_F(RunResultsTable, CentredTableTruncatesAndXposMovesIt) {
  seatMany(1);
  // Frame 1000 .. 20000, table 6501 wide: (21000 - 6501) / 2 = 7249 (7249.5 truncated).
  const std::string columns =
      "<column header=\"Pos\" width=\"1501\" ref=\"pos\"/><column header=\"Name\" width=\"5000\" ref=\"pilot_name\"/>";
  useTemplate(tableTemplate("align=\"center\" xpos=\"3000\"", columns));
  paintResults();
  EXPECT_EQ(find(texts(0), u"Pos")->x, 7249 + 200);
  useTemplate(tableTemplate("xpos=\"3000\"", columns));
  paintResults();
  EXPECT_EQ(find(texts(0), u"Pos")->x, 3000 + 200);
  EXPECT_EQ(find(texts(0), u"P001")->x, 3000 + 1501 + 200);
}

class RunResultsSplit : public RunResultsTable {
 protected:
  void SetUp() override {
    RunResultsTable::SetUp();
    for (const char* name : {"Мини", "Супер", "Юниор"}) classIds.push_back(addClass(name));
    run->setSplitClasses(1);
  }
  // Class titles and pos cells of a page, in drawing order.
  static std::vector<std::u16string> titlesAndPositions(const std::vector<DrawnText>& t) {
    std::vector<std::u16string> result;
    for (const DrawnText& text : t) {
      if (text.x == 1000 && text.text != u"HEAD" && text.text != u"FOOT") result.push_back(text.text);
      if (text.x == 1200 && text.text != u"Pos") result.push_back(text.text);
    }
    return result;
  }
  std::vector<std::int32_t> classIds;
};

TEST_F(RunResultsSplit, WithoutQuotaEachClassGetsItsOwnPage) {
  seatMany(6, classIds);
  useTemplate(tableTemplate(""));
  paintResults();
  ASSERT_EQ(document.pageCount(), 3);
  EXPECT_EQ(titlesAndPositions(texts(0)), (std::vector<std::u16string>{u"Мини", u"1", u"2"}));
  EXPECT_EQ(titlesAndPositions(texts(1)), (std::vector<std::u16string>{u"Супер", u"1", u"2"}));
  EXPECT_EQ(titlesAndPositions(texts(2)), (std::vector<std::u16string>{u"Юниор", u"1", u"2"}));
  // A blank line before every class but the first, at the top of a page too.
  EXPECT_EQ(find(texts(0), u"Мини")->y, 1500);
  EXPECT_EQ(find(texts(1), u"Супер")->y, 2000);
}

TEST_F(RunResultsSplit, ClassesFollowOnePageUntilLessThanSevenRowsAreLeft) {
  // Three classes of 22 with a quota of 100: class 1 takes title, caption and 22 rows (1500
  // .. 13500); class 2 after a blank line from 14000 to 26000; 26000 + 7 x 500 reaches the
  // limit 28000, so class 3 starts a new page.
  seatMany(66, classIds);
  useTemplate(tableTemplate("lines_per_page=\"100\""));
  paintResults();
  ASSERT_EQ(document.pageCount(), 2);
  const std::vector<std::u16string> first = titlesAndPositions(texts(0));
  EXPECT_EQ(std::count(first.begin(), first.end(), u"Мини"), 1);
  EXPECT_EQ(std::count(first.begin(), first.end(), u"Супер"), 1);
  EXPECT_EQ(std::count(first.begin(), first.end(), u"Юниор"), 0);
  EXPECT_EQ(std::count(first.begin(), first.end(), u"22"), 2) << "pos from 1 again in each class";
  EXPECT_EQ(find(texts(0), u"Супер")->y, 14000);
  const std::vector<std::u16string> second = titlesAndPositions(texts(1));
  EXPECT_EQ(second.front(), u"Юниор");
  EXPECT_EQ(second.size(), 23u);
}

TEST_F(RunResultsSplit, AClassCutByTheRoomGoesOnUnderItsTitle) {
  // One class of 60 rows after a class of 3: the room ends the section, the class goes on
  // on the next page under its title again, after the blank line, with pos counting on.
  seatMany(3, {classIds[0]});
  for (int k = 4; k <= 63; ++k)
    seat(k, k, platform::formatText("P%03d", k), static_cast<std::uint32_t>(100 + k), classIds[1]);
  classify();
  useTemplate(tableTemplate("lines_per_page=\"100\""));
  paintResults();
  ASSERT_EQ(document.pageCount(), 2);
  const std::vector<std::u16string> second = titlesAndPositions(texts(1));
  ASSERT_GE(second.size(), 2u);
  EXPECT_EQ(second[0], u"Супер");
  EXPECT_EQ(find(texts(1), u"Супер")->y, 2000);
  const std::vector<std::u16string> first = titlesAndPositions(texts(0));
  const int onFirst = static_cast<int>(first.size()) - 3 - 1 - 1;  // two titles, three Мини rows
  EXPECT_EQ(second[1], number(onFirst + 1));
  EXPECT_EQ(static_cast<int>(second.size()) - 1 + onFirst, 60);
}

TEST_F(RunResultsSplit, LogFilterLeavesOutClassesWithoutTheCompetitor) {
  seatMany(6, classIds);
  run->filterHits(105);  // P005, the second of class Супер
  useTemplate(tableTemplate(""));
  paintResults();
  ASSERT_EQ(document.pageCount(), 1);
  EXPECT_EQ(titlesAndPositions(texts(0)), (std::vector<std::u16string>{u"Супер", u"1"}));
  EXPECT_NE(find(texts(0), u"P005"), nullptr);
}

TEST_F(RunResultsTable, QuotaBelowOneCountsAsMissing) {
  seatMany(5);
  for (const char* quota : {"0", "-1"}) {
    useTemplate(tableTemplate(std::string("lines_per_page=\"") + quota + "\""));
    paintResults();
    ASSERT_EQ(document.pageCount(), 1) << quota;
    EXPECT_EQ(rows(texts(0)).size(), 5u) << quota;
  }
}

TEST_F(RunResultsTable, WithoutDataOrColumnsNoTableButHeadFootAndComments) {
  seatMany(3);
  run->comments.push_back({0, "first"});
  for (const std::string& xml : {std::string("<report><header font=\"10\"><text value=\"HEAD\"/></header></report>"),
                                 tableTemplate("", "<other/>")}) {
    useTemplate(xml);
    paintResults();
    ASSERT_EQ(document.pageCount(), 1) << xml;
    EXPECT_EQ(find(texts(0), u"P001"), nullptr) << xml;
    EXPECT_NE(find(texts(0), u"HEAD"), nullptr) << xml;
    EXPECT_TRUE(texts(0).back().text.ends_with(u"  first")) << xml;
  }
}

TEST_F(RunResultsTable, HeaderWithoutNumericFontDrawsNothingAndShowsOneErrorBox) {
  seatMany(3);
  useTemplate("<report><header><text value=\"HEAD\"/></header><data><column ref=\"pos\"/></data></report>");
  platform::TPrintDocument shown(metrics);
  PromptRecorder prompts;
  const reports::TPaintResult result =
      reports::paintReport(shown, [&](platform::TPrintDocument& d) { run->printResults(d); });
  EXPECT_EQ(result.outcome, reports::TPaintOutcome::TemplateFailed);
  EXPECT_EQ(shown.pageCount(), 0);
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].caption, platform::ansi("Ошибка"));
  const reports::TPaintResult grid =
      reports::paintReport(shown, [&](platform::TPrintDocument& d) { run->printGrid(d); });
  EXPECT_EQ(grid.outcome, reports::TPaintOutcome::TemplateFailed);
  EXPECT_EQ(prompts.shown.size(), 2u);
}

TEST_F(RunResultsTable, MissingTemplateDrawsNothing) {
  seatMany(1);
  run->setReportTemplate("absent.xml");
  platform::TPrintDocument shown(metrics);
  const reports::TPaintResult result =
      reports::paintReport(shown, [&](platform::TPrintDocument& d) { run->printResults(d); });
  EXPECT_EQ(result.outcome, reports::TPaintOutcome::TemplateMissing);
  EXPECT_NE(result.templatePath.find("absent.xml"), std::string::npos);
}

}  // namespace
}  // namespace runreport

namespace runreport {
namespace {

TEST_F(RunResultsTable, MulticolumnAddsNoColumnWithoutCompanionRuns) {
  seatMany(1);
  useTemplate(tableTemplate("",
                            "<column header=\"Pos\" width=\"1500\" ref=\"pos\"/>"
                            "<multicolumn header=\"ref:runname\" width=\"2000\" ref=\"points\"/>"));
  paintResults();
  int lines = 0;
  for (const platform::TDrawOp& op : document.page(0).ops) lines += std::holds_alternative<platform::TLineOp>(op);
  EXPECT_EQ(lines, 1 + 4) << "one row line and the frame, no inner column line";
}

TEST_F(RunResultsSplit, SplitWithoutClassResultsPrintsAsAnEmptyRun) {
  useTemplate(tableTemplate(""));
  paintResults();
  ASSERT_EQ(document.pageCount(), 1);
  EXPECT_EQ(titlesAndPositions(texts(0)), std::vector<std::u16string>{});
  EXPECT_NE(find(texts(0), u"Pos"), nullptr);
}

}  // namespace
}  // namespace runreport
