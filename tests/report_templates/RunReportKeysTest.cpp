// The run engine's field keys on one fixture run: every entry of the key table in its order,
// the keys written with a number, the companion runs, and the keys of heads and foots.

#include "RunReportFixture.h"
#include "platform/DateTime.h"

namespace runreport {
namespace {

// Checks the text that reportFieldValue returns for each field key against one small run. SetUp
// fills the event with names, seats three competitors, drives two of them and classifies. It then
// copies the sorted list into rows, and value() looks a key up against that copy. The tests
// therefore depend on the row order leader, second, idle, and a test that changes the run starts
// from this same state. The last two tests also cover the lookup without a row list and a painted
// head and foot.
class RunReportKeys : public RunReportTest {
 protected:
  void SetUp() override {
    RunReportTest::SetUp();
    event.setEventName(platform::ansi("Кубок"));
    event.setEventPlace(platform::ansi("Тверь"));
    event.setDates(*platform::encodeDate(2024, 3, 1), *platform::encodeDate(2024, 3, 3));
    event.setOrganizators(platform::ansi("Клуб"));
    event.setRaceChief(platform::ansi("Иванов"));
    event.setRaceMainSecr(platform::ansi("Орлова"));
    event.setRaceMainArbiter(platform::ansi("Петров"));
    event.setRaceMarshall(0, platform::ansi("Сидоров"));
    // Marshals are set from index 0 but their keys count from 1, so this blank name belongs to
    // race_marshall_name_2.
    event.setRaceMarshall(1, "");
    // A day after the event's first date, so that race_date shows which of the two dates it took.
    run->setStartDate(*platform::encodeDate(2024, 3, 2));
    run->setPrintHeader(platform::ansi("Результаты"));
    const std::int32_t mini = addClass("Мини");

    leader = seat(1, 7, "Пётр", 101, mini);
    // Number 0 and no class: the number still prints as "0", while the class prints empty.
    second = seat(2, 0, "Smith", 102);
    // Never driven, so this competitor has no best lap and is the row 2 of the best_lap_n case.
    idle = seat(3, 9, "Idle", 103, mini);
    green();
    // Transponder 101 first crosses at 10.101 s, and the laps add up to 183.5 s. That gives
    // sum_laps_time 3:03.500 and, counted from the green, total_time 3:13.601.
    drive(101, {61000, 60000, 62500});
    drive(102, {61500, 61000});
    leader->setTimePenalty(2000);
    leader->setPoints(12.5f);
    classify();
    // Copied only after classify(), because sorting sets the order that the row indexes rely on.
    rows = run->competitors;
    // A fatal failure here in SetUp keeps the test body from running on wrong rows.
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows[0], leader);
    ASSERT_EQ(rows[1], second);
  }

  // The result is Windows-1251 text; row is an index from 0 into rows.
  std::string value(const std::string& key, int row) const { return run->reportFieldValue(key, row, &rows); }

  TRunCompetitor* leader = nullptr;
  TRunCompetitor* second = nullptr;
  TRunCompetitor* idle = nullptr;
  std::vector<TRunCompetitor*> rows;
};

struct KeyCase {
  const char* key;
  int row;
  const char* expected;  // UTF-8
};

// Several keys begin alike or contain one another, such as best_lap_time_n:, best_lap_time: and
// best_lap_time, so a changed match order shows up here. Numbered best laps go by time (1:00.000,
// then 1:01.000), numbered lap times by the order driven.
TEST_F(RunReportKeys, EveryEntryInItsOrder) {
  const KeyCase cases[] = {
      {"total_time", 0, "3:13.601(+2.000)"},  // from the green, with the penalty
      {"total_time", 1, "2:12.602"},
      {"race_marshall_caption_1", 0, "Спорт. комиссар:"},
      {"race_marshall_caption_2", 0, ""},  // the second marshal has no name
      {"race_marshall_caption_9", 0, ""},
      {"race_marshall_name_1", 0, "Сидоров"},
      {"race_marshall_name_3", 0, ""},
      {"race_marshall_name_0", 0, ""},
      {"Race_Marshall_Name_1", 0, ""},  // only the exact lower-case prefix
      {"race_name", 0, "Кубок"},
      {"RACE_PLACE", 0, "Тверь"},
      {"race_date", 0, "01.03.2024"},  // print flag 0: the event's date
      {"run_name", 0, "Финал"},
      {"group_name", 0, "Группа A"},
      {"organizators", 0, "Клуб"},
      {"runheader", 0, "Результаты"},
      {"pos", 1, "2"},
      {"num", 0, "7"},
      {"num", 1, "0"},
      {"pilot_name", 0, "Пётр"},
      {"Pilot_Name", 1, "Smith"},
      {"pilot_class", 0, "Мини"},
      {"pilot_class", 1, ""},  // no class: the class of id -1
      {"model", 0, "Kart"},
      {"pilot_class_short", 0, "М"},
      {"sum_laps_time", 0, "3:03.500(+2.000)"},
      {"sum_laps_timeXYZ", 0, "3:03.500(+2.000)"},
      {"SUM_LAPS_TIME", 1, "2:02.500"},
      {"best_lap_time_n:1", 0, "1:00.000"},
      {"best_lap_time_n:2", 0, "1:01.000"},
      {"best_lap_time_n:4", 0, ""},
      {"best_lap_time_n:0", 0, ""},
      {"best_lap_time_n:x", 0, ""},
      {"best_lap_time:0", 0, ""},  // no companion runs
      {"best_lap_time", 0, "1:00.000"},
      {"diff", 0, ""},
      {"diff", 1, "+1.000"},
      {"best_lap_n", 0, "2"},
      {"best_lap_n", 2, ""},  // no best lap
      {"points:0", 0, ""},
      {"Points:1", 0, ""},
      {"lap_count", 0, "3"},
      {"points", 0, "12.5"},
      {"points", 1, ""},  // zero points
      {"lap_time:3", 0, "1:02.500"},
      {"lap_time:4", 0, ""},
      {"lap_time: 2", 1, "1:01.000"},  // blanks before the number
      {"qual_lap_time:2", 0, "1:00.000"},
      {"qual_lap_time:3", 1, ""},
      {"race_chief_name", 0, "Иванов"},
      {"race_main_secr_name", 0, "Орлова"},
      {"race_main_arbiter_name", 0, "Петров"},
      {"no_such_key", 0, ""},
      {"lap_time", 0, ""},
  };
  for (const KeyCase& c : cases) {
    // Converted to UTF-8 so that it compares with the literals and a failure stays readable.
    EXPECT_EQ(platform::cp1251ToUtf8(value(c.key, c.row)), c.expected) << c.key << " row " << c.row;
  }
}

TEST_F(RunReportKeys, RaceDateFollowsThePrintFlag) {
  EXPECT_EQ(value("race_date", 0), "01.03.2024");
  run->setPrintFlag(1);
  EXPECT_EQ(value("race_date", 0), "02.03.2024");
}

TEST_F(RunReportKeys, NowComesFromTheClock) {
  // 25.5 hours after the start, so the local date differs from the start's in whatever time zone
  // the test runs.
  const std::uint64_t now = kStart + 86400000ULL + 5400000ULL;
  clock.setSystemMs(now);
  // The expected texts go through the same local conversion, which keeps the test independent of
  // the machine's time zone.
  const platform::TDateTime local = platform::localDateTimeFromUnixMs(static_cast<std::int64_t>(now));
  EXPECT_EQ(value("current_datetime", 0), platform::formatDate(local) + " " + platform::formatTimeHN(local));
  EXPECT_EQ(value("current_date", 0), platform::formatDate(local));
  EXPECT_EQ(value("current_time", 0), platform::formatTimeHN(local));
  EXPECT_NE(value("current_date", 0), platform::formatDate(platform::localDateTimeFromUnixMs(kStart)));
}

TEST_F(RunReportKeys, MarshalCaptionFollowsTheName) {
  EXPECT_EQ(value("race_marshall_caption_2", 0), "");
  // Index 1 is the marshal of the keys ending in 2; naming him makes the caption appear as well.
  event.setRaceMarshall(1, platform::ansi("Кузнецов"));
  EXPECT_EQ(value("race_marshall_caption_2", 0), platform::ansi("Спорт. комиссар:"));
  EXPECT_EQ(value("race_marshall_name_2", 0), platform::ansi("Кузнецов"));
}

TEST_F(RunReportKeys, CompanionRunsGiveBestLapAndPoints) {
  TRun* qualification = group->createRun(2, "Q");
  qualification->hitCount();
  qualification->addCompetitor(1, "");
  qualification->addHit(static_cast<std::int64_t>(kStart), 0, HIT_GREEN, "", 0, 0, 0, 1);
  qualification->addHit(static_cast<std::int64_t>(kStart + 10000), 101, HIT_PASSING, "", 0, 0, 0, 1);
  // 69000 - 10000 gives the single lap of 59.000 expected below.
  qualification->addHit(static_cast<std::int64_t>(kStart + 69000), 101, HIT_PASSING, "", 0, 0, 0, 1);
  qualification->sortCompetitors();
  // The number after the colon is an index from 0 into this list, so 1 and -1 find no run and give
  // empty text.
  run->reportCompanionRuns.push_back(qualification);
  EXPECT_EQ(value("best_lap_time:0", 0), "59.000");
  EXPECT_EQ(value("points:0", 0), "0");        // zero points show
  EXPECT_EQ(value("best_lap_time:0", 1), "");  // not in that run
  EXPECT_EQ(value("points:1", 0), "");
  EXPECT_EQ(value("points:-1", 0), "");
}

TEST_F(RunReportKeys, HeadsAndFootsHaveNoRow) {
  for (const char* key : {"pos", "num", "pilot_name", "total_time", "lap_time:1", "points", "sum_laps_time"}) {
    EXPECT_EQ(run->reportFieldValue(key, 0, nullptr), "") << key;
  }
  EXPECT_EQ(platform::cp1251ToUtf8(run->reportFieldValue("race_name", 0, nullptr)), "Кубок");
  // With a row list the row must lie in 0 to 2; without one, row keys just give empty text.
  EXPECT_THROW(value("pos", 3), std::out_of_range);
  EXPECT_THROW(value("pos", -1), std::out_of_range);
  EXPECT_EQ(value("race_name", 0), platform::ansi("Кубок"));
}

TEST_F(RunReportKeys, HeadAndFootUseTheRunsKeysAndLayout) {
  useTemplate(
      "<report><header font=\"10\"><text ref=\"run_name\"/><text ref=\"pos\"/></header>"
      "<footer><text ypos=\"20000\" ref=\"group_name\"/></footer></report>");
  run->printSelection = 1;
  paintResults();
  const std::vector<DrawnText> t = texts(0);
  // Must come before the next check, which dereferences the found text.
  ASSERT_NE(find(t, u"Финал"), nullptr);
  EXPECT_EQ(find(t, u"Финал")->y, 1500);
  EXPECT_EQ(find(t, u"Группа A")->y, 20000);
  // The top of the foot's text, ypos 20000, becomes the lower limit for the table.
  EXPECT_EQ(run->reportTableLimit, 20000);
}

}  // namespace
}  // namespace runreport
