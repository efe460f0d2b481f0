// Texts and colours of the run-log list, the RMonitor sector text and the competitor texts.

#include <cstdlib>
#include <ctime>

#include "core/LapTimeText.h"
#include "event/TPointsSchemas.h"
#include "tests/core/RunFixture.h"

namespace {

using platform::ansi;

constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

// Leading parts appear only when they are needed, and zero means no time and gives an empty text.
// Hours are not wrapped into days: 90061001 ms is 25 h, 1 min and 1.001 s.
TEST(LapTimeText, Table) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, ""},
      {1, "00.001"},
      {5123, "05.123"},
      {59999, "59.999"},
      {60000, "1:00.000"},
      {83456, "1:23.456"},
      {3599999, "59:59.999"},
      {3600000, "1:00:00.000"},
      {3723004, "1:02:03.004"},
      {90061001, "25:01:01.001"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(formatLapTime(ms), text) << ms;
}

// Whole numbers have no decimals, and the halves and quarters here show just the digits they need.
// 0.1f has no exact binary value and comes out with two decimals, "0.10".
TEST(PointsText, Table) {
  const std::pair<float, const char*> cases[] = {{3, "3"},       {2.5f, "2.5"}, {1.25f, "1.25"}, {-1.5f, "-1.5"},
                                                 {0.1f, "0.10"}, {12, "12"},    {0.5f, "0.5"}};
  for (const auto& [points, text] : cases) EXPECT_EQ(formatPoints(points), text) << points;
}

TEST(CompetitorTexts, RaceTimeLapsAndNumbers) {
  EXPECT_EQ(TRunCompetitor(1).formatRaceTime(-61000), "1:01.000");
  EXPECT_EQ(TRunCompetitor(1).formatRaceTime(0), "");
  // Unlike formatLapTime, this text pads hours, minutes and seconds to two digits, so 5 ms still
  // shows all the parts.
  EXPECT_EQ(TRunCompetitor::formatDuration(90061001), "25:01:01.001");
  EXPECT_EQ(TRunCompetitor::formatDuration(5), "00:00:00.005");
  TRunCompetitor c(1);
  EXPECT_EQ(c.lapsText(), "");
  EXPECT_EQ(c.numberText(), "");
  EXPECT_EQ(c.pointsText(), "");
  EXPECT_EQ(c.auxNumberText(), "");
  EXPECT_EQ(c.bestLapText(), "");
  c.setBestLapPenalty(2000);
  EXPECT_EQ(c.bestLapText(), "") << "no best lap: no text, penalty or not";
  c.setLapsPenalty(2);
  EXPECT_EQ(c.lapsText(), "(+2)");
  c.setLapsPenalty(-1);
  c.setNumber(7);
  c.setPoints(2.5f);
  EXPECT_EQ(c.numberText(), "7");
  EXPECT_EQ(c.pointsText(), "2.5");
  EXPECT_EQ(c.qualifyingLapTimeText(0), "");
  EXPECT_EQ(c.getLastLapTime(), 0u);
  // Asking a competitor without passings for a lap, or for a negative lap, gives null instead of
  // failing, so callers must check the result.
  EXPECT_EQ(c.nthLapHit(1), nullptr);
  EXPECT_EQ(c.lapHit(-1), nullptr);
}

// The time cell depends on the process time zone. The fixture sets it to UTC, where kT0 reads
// 12:00:00, and puts the former setting back afterwards.
class HitTexts : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    const char* tz = std::getenv("TZ");
    // The value is copied because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    savedTz = tz != nullptr ? tz : "";
    // Tells an unset TZ from an empty one, which TearDown has to restore differently.
    hadTz = tz != nullptr;
    setenv("TZ", "UTC", 1);
    // The C library must reread TZ after the change; the same holds after the restore.
    tzset();
  }
  void TearDown() override {
    if (hadTz) {
      setenv("TZ", savedTz.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string savedTz;
  bool hadTz = false;
};

TEST_F(HitTexts, RunLogCells) {
  registerCompetitor(event, 3, 33, "Пилот", 4711);
  newRun();
  flag(s(0), HIT_GREEN, ansi("Старт"));
  // The value is in thousandths of a volt: 12345 shows as "12.35V", rounded to two decimals.
  TRunHit* first = pass(s(10) + 250, 4711, 0, 12345);
  TRunHit* sector = pass(s(30), 4711, 0x10);
  TRunHit* sector2 = pass(s(55), 4711, 0x20);
  // Closes lap 1 at 70 s, 59.750 s after the first crossing at 10.250 s. The sector passings at 30
  // and 55 s split it into 19.750, 25.000 and 15.000 s, which columns -1 to -3 show.
  TRunHit* line = pass(s(70), 4711, 0, 1);
  TRunHit* pit = pass(s(100), 4711, 0x40);
  TRunCompetitor* c = byTransponder(4711);

  EXPECT_EQ(first->hitCellText(COL_HIT_TIME), "12:00:10.250");
  EXPECT_EQ(first->hitCellText(COL_HIT_NUMBER), "33");
  EXPECT_EQ(first->hitCellText(COL_HIT_TEXT), ansi("Пилот"));
  EXPECT_EQ(first->hitCellText(COL_HIT_VALUE), "12.35V");
  EXPECT_EQ(first->hitCellText(COL_HIT_TRANSPONDER), "4711");
  EXPECT_EQ(first->hitCellText(COL_HIT_LAP), "") << "lap 0";
  EXPECT_EQ(first->hitCellText(COL_HIT_POSITION), "1") << "ranked alone at its passing";
  first->position = 0;
  EXPECT_EQ(first->hitCellText(COL_HIT_POSITION), "");
  EXPECT_EQ(sector->hitCellText(COL_HIT_LAP), "S1/1");
  EXPECT_EQ(sector->hitCellText(COL_HIT_LAP_TIME), "");
  EXPECT_EQ(line->hitCellText(COL_HIT_LAP), "1");
  EXPECT_EQ(line->hitCellText(COL_HIT_LAP_TIME), "59.750");
  EXPECT_EQ(line->hitCellText(-1), "19.750");
  EXPECT_EQ(line->hitCellText(-2), "25.000");
  EXPECT_EQ(line->hitCellText(-3), "15.000");
  EXPECT_EQ(line->hitCellText(-4), "") << "beyond the sector count";
  EXPECT_EQ(pit->hitCellText(COL_HIT_POSITION), "PIT IN");
  EXPECT_EQ(pit->hitCellText(COL_HIT_LAP_TIME), "");
  EXPECT_EQ(pit->hitCellText(-1), "");
  const TRunHit* start = run->runLog()[0];
  EXPECT_EQ(start->hitCellText(COL_HIT_TRANSPONDER), "");
  EXPECT_EQ(start->hitCellText(COL_HIT_LAP), "");
  EXPECT_EQ(start->hitCellText(COL_HIT_TEXT), ansi("Старт"));
  EXPECT_EQ(start->sectorText(), "");
  // Position and leader lap are written by hand to test the text alone. The entry is on lap 1, so
  // a leader on lap 2 brings the star and a leader on lap 1 does not.
  line->position = 4;
  line->leaderLap = 2;
  EXPECT_EQ(line->hitCellText(COL_HIT_POSITION), "*4");
  line->leaderLap = 1;
  EXPECT_EQ(line->hitCellText(COL_HIT_POSITION), "4");

  // Colours.
  std::uint32_t text = 1, back = 2;
  line->hitCellColor(COL_HIT_LAP_TIME, text, back);
  EXPECT_EQ(text, 0xFF0000u);
  EXPECT_EQ(back, 0xFFFFFFu);
  text = 1;
  back = 2;
  // A lap 0 crossing has no lap time to mark, so the 1 put into text beforehand comes back
  // unchanged.
  first->hitCellColor(COL_HIT_LAP_TIME, text, back);
  EXPECT_EQ(text, 1u);
  line->hitCellColor(COL_HIT_VALUE, text, back);
  EXPECT_EQ(text, 0x0000FFu);
  text = 1;
  line->hitCellColor(-1, text, back);
  EXPECT_EQ(text, 0xF0CAA6u);
  EXPECT_EQ(c->bestSectorTimes[0], 19750);

  // Inverted direction: the sectors before the final one are counted back.
  c->invertedDirection = 1;
  // Sectors 1 and 2 change places while the final one stays third, so 19.750 and 25.000 are
  // swapped and 15.000 is not.
  EXPECT_EQ(line->hitCellText(-1), "25.000");
  EXPECT_EQ(line->hitCellText(-2), "19.750");
  EXPECT_EQ(line->hitCellText(-3), "15.000");
  EXPECT_EQ(sector->sectorText(), "S2");
  EXPECT_EQ(sector2->sectorText(), "S1");
  EXPECT_EQ(sector->hitCellText(COL_HIT_LAP), "S2/1");
  EXPECT_EQ(line->sectorText(), "3");
}

// Crossings at 10, 70, 125 and 180 s give laps of 60, 55 and 55 s. The finish at 130 s still lets
// the lap in progress end at 180 s; the passing at 240 s is marked as after the finish and adds no
// lap.
TEST_F(HitTexts, LapQueries) {
  newRun();
  flag(s(0), HIT_GREEN);
  TRunHit* l0 = pass(s(10), 5);
  TRunHit* sector = pass(s(30), 5, 0x10);
  TRunHit* l1 = pass(s(70), 5);
  TRunHit* l2 = pass(s(125), 5);
  flag(s(130), HIT_FINISH);
  TRunHit* l3 = pass(s(180), 5);
  TRunHit* after = pass(s(240), 5);
  TRunCompetitor* c = byTransponder(5);
  EXPECT_EQ(c->lapCrossingTime(2), s(125));
  EXPECT_EQ(c->lapCrossingTime(9), 0u);
  EXPECT_EQ(c->findLapHit(3), l3);
  EXPECT_EQ(c->findLapHit(0), l0);
  EXPECT_EQ(c->nthLapHit(1), l1);
  EXPECT_EQ(c->nthLapHit(3), l3);
  EXPECT_EQ(c->nthLapHit(4), nullptr) << "the passing after the finish is no lap";
  EXPECT_EQ(c->nthLapHit(0), nullptr);
  EXPECT_EQ(c->latestPassingUpTo(3), l3);
  EXPECT_EQ(c->latestPassingUpTo(1), l1);
  // The sector passing at 30 s is newer than the lap 0 crossing at 10 s, so it is returned in its
  // place.
  EXPECT_EQ(c->latestPassingUpTo(0), sector) << "a sector passing whatever its lap";
  EXPECT_EQ(c->getLastLapTime(), 55000u);
  EXPECT_EQ(c->getLaps(), 3);
  EXPECT_TRUE(after->flags & HIT_AFTER_FINISH);
  c->sortLapsByTime();
  ASSERT_EQ(c->lapsByTime().size(), 3u);
  EXPECT_EQ(c->lapsByTime()[0], l2) << "equal lap times keep their lap order";
  EXPECT_EQ(c->lapsByTime()[1], l3);
  EXPECT_EQ(c->lapsByTime()[2], l1);
  EXPECT_EQ(c->sumLapTimes(), 60000 + 55000 + 55000);
  EXPECT_EQ(c->qualifyingLap(0), l2);
  EXPECT_EQ(c->qualifyingLapTimeText(0), "55.000");
  // The argument picks the time shown: 0 gives the best lap, 2 the sum of the laps, 170 s, and 1
  // the time from the start to the last counted crossing, 180 s.
  EXPECT_EQ(c->formatRaceTime(0), "55.000");
  EXPECT_EQ(c->formatRaceTime(2), "2:50.000");
  c->setTimePenalty(-1500);
  // The time penalty is added in brackets; the 3:00.000 itself stays as measured.
  EXPECT_EQ(c->formatRaceTime(1), "3:00.000(-1.500)");
}

}  // namespace
