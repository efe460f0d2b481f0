// The lap grid and the comments of the results report. With the fixed metrics at 10 pt a
// row is 500 high; bold " 000" is 1200 wide (w1) and bold " 000:00.000" 3300 (w2), so a card
// without sectors is 1200 + 3300 + 3300 = 7800 wide.

#include "RunReportFixture.h"
#include "platform/TextFormat.h"
#include "reports/TRunResultsLayout.h"

namespace runreport {
namespace {

// Frame 1000 .. 20000; the head one line at 1000; the foot's text at footTop sets the limit.
std::string gridTemplate(int footTop, bool withData = true) {
  return "<report leftMargin=\"1000\" rightMargin=\"1000\" topMargin=\"1000\" bottomMargin=\"1000\">"
         "<header font=\"10\"><text value=\"HEAD\"/></header>"
         "<footer font=\"10\"><text ypos=\"" +
         std::to_string(footTop) + "\" value=\"FOOT\"/></footer>" +
         (withData ? "<data font=\"10\"><column header=\"Pos\" width=\"1500\" ref=\"pos\"/>"
                     "<column header=\"Name\" width=\"3000\" ref=\"pilot_name\"/></data>"
                   : "") +
         "</report>";
}

std::u16string text(const std::string& bytes) { return platform::cp1251ToUtf16(bytes); }

class RunLapGrid : public RunReportTest {
 protected:
  void SetUp() override {
    RunReportTest::SetUp();
    run->setPrintDetailedLaps(1);
    green();
  }
  std::vector<std::uint32_t> laps(int n, std::uint32_t first = 61000) {
    std::vector<std::uint32_t> result;
    for (int i = 0; i < n; ++i) result.push_back(first + static_cast<std::uint32_t>(i) * 100);
    return result;
  }
  // Lap rows drawn: the lap-number cells (regular, clipped from a card's left + 100).
  std::vector<DrawnText> lapNumbers(int page) const {
    std::vector<DrawnText> result;
    for (const platform::TDrawOp& op : document.page(page).ops) {
      const auto* t = std::get_if<platform::TTextOp>(&op);
      if (t != nullptr && t->clip && !t->font.bold && (t->clip->left - 100 - 1000) % 8100 == 0 &&
          t->line.x == t->clip->left) {
        result.push_back({t->line.text, t->line.x, t->line.y, t->font.bold, t->font.size});
      }
    }
    return result;
  }
};

TEST_F(RunLapGrid, LapGridAloneStartsOneLineBelowTheHeadWithBoldWidths) {
  seat(1, 12, "Пётр", 101);
  drive(101, {61000, 60000, 62000});
  classify();
  run->printSelection = 1;
  useTemplate(gridTemplate(28000));
  paintResults();
  ASSERT_EQ(document.pageCount(), 1);
  const std::vector<DrawnText> t = texts(0);
  EXPECT_EQ(find(t, u"Pos"), nullptr) << "no table";
  const DrawnText* title = find(t, u"#1 Пётр");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->y, 1500 + 500);
  EXPECT_TRUE(title->bold);
  EXPECT_EQ(find(t, u"12 ()")->y, 2500);
  EXPECT_EQ(find(t, u"#")->x, 1200);
  EXPECT_EQ(find(t, u"Время")->x, 1000 + 1200 + 200) << "w1 measured bold";
  EXPECT_EQ(find(t, u"Время")->y, 3000);
  // Lap rows from 3500; times right-aligned at left + w1 + w2 - 50.
  const std::vector<DrawnText> numbers = lapNumbers(0);
  ASSERT_EQ(numbers.size(), 3u);
  EXPECT_EQ(numbers[0].text, u"1");
  EXPECT_EQ(numbers[0].y, 3500);
  EXPECT_EQ(numbers[2].y, 4500);
  const DrawnText* best = find(t, u"1:00.000");
  ASSERT_NE(best, nullptr);
  EXPECT_TRUE(best->bold);
  EXPECT_EQ(best->x + 8 * 300, 1000 + 1200 + 3300 - 50);
  EXPECT_FALSE(find(t, u"1:01.000")->bold);
  EXPECT_EQ(find(t, u"1:01.000")->x + 8 * 250, 5450);
  EXPECT_FALSE(find(t, u"1:02.000")->bold);
  // No sectors: no sector captions and no theoretical lap.
  EXPECT_EQ(find(t, u"S1"), nullptr);
  for (const DrawnText& d : t) EXPECT_FALSE(d.text.starts_with(u"Теор")) << platform::utf16ToUtf8(d.text);
}

TEST_F(RunLapGrid, CardGoesOnInTheNextColumnWithoutHeadAndOnANewPageWithIt) {
  // Limit 6000: the first column holds the head and laps 1-2 (a row is the last of its column
  // once three more would reach the limit), the second laps 3-7 from the column top 2000;
  // a third column would pass the frame, so lap 8 starts a page under the card head again.
  seat(1, 12, "Пётр", 101);
  drive(101, laps(8));
  classify();
  run->printSelection = 1;
  useTemplate(gridTemplate(6000));
  paintResults();
  ASSERT_EQ(document.pageCount(), 2);
  EXPECT_EQ(count(u"#1 Пётр"), 2);
  const std::vector<DrawnText> first = lapNumbers(0);
  ASSERT_EQ(first.size(), 7u);
  EXPECT_EQ(first[1].x, 1100);
  EXPECT_EQ(first[2].text, u"3");
  EXPECT_EQ(first[2].x, 1000 + 7800 + 300 + 100);
  EXPECT_EQ(first[2].y, 2000);
  EXPECT_EQ(first[6].y, 4000);
  // The column that goes on without a head still closes its first row at the top.
  bool topLine = false;
  for (const platform::TDrawOp& op : document.page(0).ops) {
    const auto* line = std::get_if<platform::TLineOp>(&op);
    topLine |=
        line != nullptr && line->from == platform::TPoint{9100, 2000} && line->to == platform::TPoint{16900, 2000};
  }
  EXPECT_TRUE(topLine);
  const std::vector<DrawnText> second = lapNumbers(1);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].text, u"8");
  EXPECT_EQ(second[0].y, 1500 + 3 * 500);
  EXPECT_NE(find(texts(1), u"#1 Пётр"), nullptr);
}

TEST_F(RunLapGrid, ALayoutTakenFromTheRunDrawsItAsItWasWhateverTheRaceDoesAfterwards) {
  // Everything the report reads: head and foot keys, table keys by class, cards with sectors
  // and class names, a comment.
  const std::int32_t seniors = addClass("Старшие");
  seat(1, 12, "Пётр", 101, seniors);
  seat(2, 7, "Анна", 102);
  drive(101, laps(80), 2);
  drive(102, laps(70, 62000), 2);
  run->setSplitClasses(1);
  classify();
  run->comments.push_back({static_cast<std::uint32_t>(kStart / 1000), platform::ansi("Жёлтый флаг")});
  useTemplate(
      "<report leftMargin=\"1000\" rightMargin=\"1000\" topMargin=\"1000\" bottomMargin=\"1000\">"
      "<header font=\"10\"><text ref=\"run_name\"/><text ref=\"current_time\"/></header>"
      "<footer font=\"10\"><text ypos=\"28000\" ref=\"group_name\"/></footer>"
      "<data font=\"10\"><column header=\"Pos\" width=\"1500\" ref=\"pos\"/>"
      "<column header=\"Name\" width=\"3000\" ref=\"pilot_name\"/>"
      "<column header=\"Laps\" width=\"1500\" ref=\"lap_count\"/>"
      "<column header=\"Lap 2\" width=\"2000\" ref=\"lap_time:2\"/>"
      "<column header=\"Gap\" width=\"2000\" ref=\"diff\"/></data></report>");
  const reports::TLayout layout = reports::takeResultsLayout(*run);
  paintResults();  // the run as it is now, at once
  ASSERT_GE(document.pageCount(), 2);
  ASSERT_EQ(count(text(platform::ansi("Старшие"))), 1);

  // The race goes on: laps, a transponder nobody registered, a comment, other options, the
  // clock; then the run is gone with its event's group.
  run->addHit(static_cast<std::int64_t>(kStart + 9000000), 101, HIT_PASSING, "", 0, 0, 0, 1);
  run->addHit(static_cast<std::int64_t>(kStart + 9000500), 555, HIT_PASSING, "", 0, 0, 0, 1);
  classify();
  run->comments.push_back({static_cast<std::uint32_t>(kStart / 1000) + 60, "later"});
  run->setPrintDetailedLaps(0);
  run->setSplitClasses(0);
  run->setReportTemplate("gone.xml");
  clock.setSystemMs(kStart + 7200000);
  group.reset();
  run = nullptr;

  platform::TPrintDocument later(metrics);
  layout(later);
  ASSERT_EQ(later.pageCount(), document.pageCount());
  for (int page = 0; page < document.pageCount(); ++page) {
    EXPECT_EQ(later.page(page).ops, document.page(page).ops) << "page " << page + 1;
  }
}

TEST_F(RunLapGrid, SectorColumnsBoldBestsAndTheTheoreticalLap) {
  seat(1, 12, "Пётр", 101);
  // Two loops: three sectors a lap, the final one included (the replay records three).
  drive(101, {81000, 60000, 72000}, 2);
  classify();
  run->printSelection = 1;
  useTemplate(gridTemplate(28000));
  paintResults();
  const std::vector<DrawnText> t = texts(0);
  for (const char16_t* caption : {u"S1", u"S2", u"S3"}) EXPECT_NE(find(t, caption), nullptr);
  EXPECT_EQ(find(t, u"S4"), nullptr);
  EXPECT_EQ(find(t, u"S2")->x, 1000 + 1200 + 3300 + 3300 + 200);
  // The second lap's sectors (20 s each) are the best.
  int boldSectors = 0;
  int plainSectors = 0;
  for (const DrawnText& d : t) {
    if (d.text == u"20.000") (d.bold ? boldSectors : plainSectors) += 1;
    if (d.text == u"27.000" || d.text == u"24.000") {
      EXPECT_FALSE(d.bold);
    }
  }
  EXPECT_EQ(boldSectors, 3);
  EXPECT_EQ(plainSectors, 0);
  EXPECT_TRUE(find(t, u"1:00.000")->bold);
  // The three best sectors.
  const DrawnText* theoretical = find(t, u"Теор: 1:00.000");
  ASSERT_NE(theoretical, nullptr);
  EXPECT_EQ(theoretical->x + 14 * 300, 1000 + 1200 + 3300 + 3 * 3300 - 100);
}

TEST_F(RunLapGrid, EveryCardInListOrderEvenAfterACompetitorWithoutLaps) {
  // A points sort puts a competitor without laps first; the cards after it are printed.
  seat(1, 1, "A", 101);
  seat(2, 2, "B", 102);
  seat(3, 3, "Idle", 103);
  drive(101, laps(2));
  drive(102, laps(3));
  run->setSortMode(SORT_POINTS_DESC);
  run->competitors[2]->setPoints(20);
  run->competitors[1]->setPoints(10);
  classify();
  ASSERT_EQ(run->competitors[0]->getName(), "Idle");
  useTemplate(gridTemplate(28000));
  paintResults();
  std::vector<std::u16string> titles;
  for (const DrawnText& d : texts(0)) {
    if (d.text.starts_with(u"#") && d.text.size() > 1) titles.push_back(d.text);
  }
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_TRUE(titles[0].ends_with(u" B"));
  EXPECT_TRUE(titles[1].ends_with(u" A"));
  EXPECT_EQ(lapNumbers(0).size(), 5u);
}

TEST_F(RunLapGrid, RegisteredWithoutClassShowsEmptyParentheses) {
  seat(1, 12, "Пётр", 101);
  drive(101, laps(1));
  classify();
  useTemplate(gridTemplate(28000));
  paintResults();
  EXPECT_EQ(count(u"12 ()"), 1);
}

TEST_F(RunLapGrid, FreshColumnTakesHeadAndLapWhateverTheRoom) {
  // Head and foot leave two rows: no card would ever fit by the room rules. Page 1 is left to
  // head and foot; page 2 takes the card head and lap 1, lap 2 in its second column; lap 3
  // goes on on page 3 under the head again.
  seat(1, 12, "Пётр", 101);
  drive(101, laps(3));
  classify();
  run->printSelection = 1;
  useTemplate(gridTemplate(2500));
  paintResults();
  ASSERT_TRUE(document.isFinished());
  std::vector<std::u16string> numbers;
  for (int page = 0; page < document.pageCount(); ++page) {
    for (const DrawnText& d : lapNumbers(page)) numbers.push_back(d.text);
  }
  EXPECT_EQ(numbers, (std::vector<std::u16string>{u"1", u"2", u"3"}));
  EXPECT_EQ(document.pageCount(), 3);
  EXPECT_EQ(count(u"#1 Пётр"), 2);
}

class RunComments : public RunReportTest {
 protected:
  void addComments(int n) {
    for (int k = 1; k <= n; ++k) {
      run->comments.push_back({static_cast<std::uint32_t>(kStart / 1000) + static_cast<std::uint32_t>(k),
                               platform::formatText("note %d", k)});
    }
  }
  // Where comment k landed: page, x, y; page -1 when it is nowhere or twice.
  std::tuple<int, int, int> where(int k) const {
    const std::u16string suffix = text(platform::formatText("  note %d", k));
    std::tuple<int, int, int> found{-1, 0, 0};
    int seen = 0;
    for (int page = 0; page < document.pageCount(); ++page) {
      for (const DrawnText& d : texts(page)) {
        if (d.text.ends_with(suffix) && d.text.starts_with(text(platform::formatText("%d.  ", k)))) {
          found = {page, d.x, d.y};
          ++seen;
        }
      }
    }
    return seen == 1 ? found : std::tuple<int, int, int>{-1, 0, 0};
  }
};

TEST_F(RunComments, FirstColumnThenAThirdToTheRightThenANewPage) {
  // No table: comments start below the head at 1500; limit 4000 lets two lines into a
  // column. A third of the frame is (21000 - 2000) / 3 = 6333.
  addComments(5);
  useTemplate(gridTemplate(4000, false));
  paintResults();
  ASSERT_EQ(document.pageCount(), 2);
  EXPECT_EQ(where(1), std::make_tuple(0, 1000, 1500));
  EXPECT_EQ(where(2), std::make_tuple(0, 1000, 2000));
  EXPECT_EQ(where(3), std::make_tuple(0, 7333, 1500));
  EXPECT_EQ(where(4), std::make_tuple(0, 7333, 2000));
  EXPECT_EQ(where(5), std::make_tuple(1, 1000, 1500));
  // "%d.  %s  %s" with the time of day as hh:mm:ss.
  const std::u16string first = texts(0).back().text;
  EXPECT_EQ(first.size(), std::u16string(u"5.  hh:mm:ss  note 5").size());
  EXPECT_EQ(first[6], u':');
}

TEST_F(RunComments, SecondColumnBesideTheTableStartsBelowIt) {
  seat(1, 1, "A", 101);
  seat(2, 2, "B", 102);
  classify();
  addComments(3);
  // Caption 1500, rows 2000 and 2500, comments from 3000; limit 5500: two comments a column.
  useTemplate(gridTemplate(5500));
  paintResults();
  EXPECT_EQ(where(1), std::make_tuple(0, 1000, 3000));
  EXPECT_EQ(where(2), std::make_tuple(0, 1000, 3500));
  EXPECT_EQ(where(3), std::make_tuple(0, 7333, 3000)) << "not over the table at 1500";
}

TEST_F(RunComments, AfterTheLapGridOneLineBelowItsEnd) {
  seat(1, 1, "A", 101);
  green();
  drive(101, {61000});
  classify();
  run->setPrintDetailedLaps(1);
  run->printSelection = 1;
  addComments(1);
  useTemplate(gridTemplate(28000));
  paintResults();
  // Card from 2000: title, two head rows, one lap row (3500), then a blank line.
  EXPECT_EQ(where(1), std::make_tuple(0, 1000, 4000 + 500));
}

}  // namespace
}  // namespace runreport
