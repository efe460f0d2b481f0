// The passing intake: its filters, the repeat and minimum-lap windows, the start signal and
// the flag entries.

#include "tests/core/RunFixture.h"

namespace {

constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

class Intake : public RunTest {};

struct FilterCase {
  const char* what;
  std::int64_t time;
  std::int32_t value;
  std::uint16_t kind;
  std::int32_t import;
  bool accepted;
};

TEST_F(Intake, Filters) {
  const std::int64_t last = (std::int64_t{1} << 32) * 1000;  // 2^32 s
  const FilterCase cases[] = {
      {"ordinary", static_cast<std::int64_t>(s(10)), 0, 0, 0, true},
      {"time of 2^32 s", last, 0, 0, 0, false},
      {"just below 2^32 s", last - 1, 0, 0, 0, true},
      {"negative time", -2, 0, 0, 0, false},
      {"negative time read from a file", -1, 0, 0, 1, false},
      {"value 4444", static_cast<std::int64_t>(s(10)), 4444, 0, 0, false},
      {"value 1111", static_cast<std::int64_t>(s(10)), 1111, 0, 0, false},
      {"value 1112", static_cast<std::int64_t>(s(10)), 1112, 0, 0, true},
      {"kind 0x70", static_cast<std::int64_t>(s(10)), 0, 0x70, 0, false},
      {"kind 0x7F", static_cast<std::int64_t>(s(10)), 0, 0x7F, 0, false},
      {"kind 0xF0", static_cast<std::int64_t>(s(10)), 0, 0xF0, 0, false},
      {"kind 0x60", static_cast<std::int64_t>(s(10)), 0, 0x60, 0, true},
  };
  for (const FilterCase& c : cases) {
    newRun();
    TRunHit* hit = run->addHit(c.time, 12, HIT_PASSING, "", 1, c.value, c.kind, c.import);
    EXPECT_EQ(hit != nullptr, c.accepted) << c.what;
    EXPECT_EQ(run->runLog().size(), c.accepted ? 1u : 0u) << c.what;
  }
}

TEST_F(Intake, NowIsTheWholeSecondOfTheClock) {
  ClockGuard guard;
  guard.clock.setSystemMs(kT0 + 1789);
  newRun();
  TRunHit* hit = flag(static_cast<std::uint64_t>(-1), HIT_WARMUP);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->time, kT0 + 1000);
}

TEST_F(Intake, RepeatWindow) {
  newRun();
  TRunHit* first = pass(s(10), 7);
  EXPECT_EQ(pass(s(10), 7), first) << "the same passing twice";
  EXPECT_EQ(run->runLog().size(), 1u);
  EXPECT_EQ(pass(s(10) + 4999, 7), nullptr);
  EXPECT_EQ(pass(s(10) - 4999, 7), nullptr) << "either way";
  EXPECT_NE(pass(s(15), 7), nullptr) << "5000 ms apart";
  // Another loop of the same transponder is another source.
  EXPECT_NE(pass(s(16), 7, 0x10), nullptr);
  EXPECT_EQ(pass(s(17), 7, 0x10), nullptr);
  // The scan stops at the first older entry: another transponder in between lets it through.
  pass(s(30), 8);
  EXPECT_NE(pass(s(32), 7, 0x10), nullptr);
}

TEST_F(Intake, FlagEntriesRepeatOnlyTheirOwnKind) {
  newRun();
  ASSERT_NE(flag(s(0), HIT_WARMUP), nullptr);
  EXPECT_EQ(flag(s(2), HIT_WARMUP), nullptr) << "a double press adds one entry";
  EXPECT_NE(flag(s(100), HIT_GREEN), nullptr);
  EXPECT_NE(flag(s(200), HIT_YELLOW), nullptr);
  EXPECT_NE(flag(s(203), HIT_FINISH), nullptr) << "a finish 3 s after a yellow";
  EXPECT_NE(flag(s(204), HIT_CLOSED), nullptr) << "the close a second after the finish";
  EXPECT_NE(flag(s(204), HIT_TIME_EXPIRED), nullptr) << "another kind at the same time";
  TRunHit* again = flag(s(204), HIT_CLOSED);
  EXPECT_EQ(again, run->runLog()[4]) << "the same entry again";
  EXPECT_EQ(run->runLog().size(), 6u);
}

TEST_F(Intake, MinimumLapTime) {
  newRun().setMinLapTime(30000);
  pass(s(10), 7);
  TRunHit* short1 = pass(s(30), 7);
  ASSERT_NE(short1, nullptr);
  EXPECT_TRUE(short1->flags & HIT_TOO_SHORT);
  EXPECT_EQ(short1->lap, 0);
  // Measured from the last counting passing (the too-short one does not count).
  TRunHit* ok = pass(s(41), 7);
  EXPECT_FALSE(ok->flags & HIT_TOO_SHORT);
  // Sector and pit passings near the line are never too short, and never start a lap.
  TRunHit* sector = pass(s(44), 7, 0x10);
  TRunHit* pit = pass(s(50), 7, 0x40);
  EXPECT_FALSE(sector->flags & HIT_TOO_SHORT);
  EXPECT_FALSE(pit->flags & HIT_TOO_SHORT);
  TRunHit* line = pass(s(72), 7);
  EXPECT_FALSE(line->flags & HIT_TOO_SHORT) << "31 s after the last line crossing";
  EXPECT_EQ(byTransponder(7)->getLaps(), 2);
  EXPECT_EQ(line->lap, 2);

  newRun();
  pass(s(10), 7);
  EXPECT_FALSE(pass(s(16), 7)->flags & HIT_TOO_SHORT) << "no minimum lap time";

  // The only older entry is the first of the log: it is still checked.
  newRun().setMinLapTime(30000);
  pass(s(10), 7);
  EXPECT_TRUE(pass(s(20), 7)->flags & HIT_TOO_SHORT);
}

TEST_F(Intake, APassingOlderThanEveryEntryGoesToTheFront) {
  newRun();
  pass(s(50), 1);
  pass(s(60), 2);
  TRunHit* early = pass(s(5), 3);
  EXPECT_EQ(run->runLog().front(), early);
  for (std::size_t i = 0; i < run->runLog().size(); ++i)
    EXPECT_EQ(run->runLog()[i]->logIndex, static_cast<std::int32_t>(i));
  EXPECT_EQ(run->displayList().front(), early);
}

TEST_F(Intake, StartSignalRetimesTheStartEntry) {
  newRun();
  EXPECT_EQ(pass(s(5), TRANSPONDER_START_TIME), nullptr) << "no start entry yet";
  flag(s(0), HIT_WARMUP);
  TRunHit* start = flag(s(100), HIT_GREEN);
  pass(s(101), 5);
  pass(s(103), 6);
  TRunHit* moved = pass(s(102), TRANSPONDER_START_TIME);
  EXPECT_EQ(moved, start);
  EXPECT_EQ(start->time, s(102));
  EXPECT_EQ(run->runLog().size(), 4u);
  ASSERT_TRUE(std::is_sorted(run->runLog().begin(), run->runLog().end(),
                             [](const TRunHit* a, const TRunHit* b) { return a->time < b->time; }));
  EXPECT_EQ(std::count(run->displayList().begin(), run->displayList().end(), start), 1) << "listed once";
  EXPECT_TRUE(std::is_sorted(run->displayList().begin(), run->displayList().end(),
                             [](const TRunHit* a, const TRunHit* b) { return a->time < b->time; }));
  // The passing before the new start time is now a warm-up passing; the one after is the first
  // crossing of the race.
  EXPECT_TRUE(run->runLog()[1]->flags & HIT_STATE_WARMUP);
  EXPECT_EQ(byTransponder(6)->lastState()->startTime, s(102));
  EXPECT_EQ(byTransponder(5)->lastState()->startTime, s(102));
  EXPECT_FALSE(start->flags & HIT_REPEATED_START);
  EXPECT_EQ(run->startHitTime(), s(102));
}

TEST_F(Intake, SetStartHitTimeKeepsTheLogSorted) {
  newRun().setStartMode(1);
  flag(s(50), HIT_YELLOW);
  TRunHit* start = flag(s(100), HIT_GREEN);
  EXPECT_EQ(run->isWaitingForFirstCompetitor(), 1);
  run->setStartHitTime(s(40));
  EXPECT_EQ(run->isWaitingForFirstCompetitor(), 0);
  EXPECT_EQ(run->runLog().front(), start);
  EXPECT_EQ(start->logIndex, 0);
  // Only the newest entry is re-timed.
  pass(s(110), 5);
  run->setStartHitTime(s(105));
  EXPECT_EQ(start->time, s(40));
}

TEST_F(Intake, WarmUpAfterAStartMakesTheStartAWarmUpEntry) {
  newRun();
  TRunHit* start = flag(s(0), HIT_GREEN);
  pass(s(10), 5);
  flag(s(60), HIT_FINISH);
  ASSERT_TRUE(run->getRunState() & RUN_FINISHED);
  EXPECT_EQ(run->isStarted(), 1);
  EXPECT_EQ(run->isFinished(), 1);
  EXPECT_EQ(run->finishHitTime(), s(60));
  flag(s(100), HIT_WARMUP);
  EXPECT_FALSE(start->flags & HIT_EVENT_START);
  EXPECT_TRUE(start->flags & HIT_STATE_WARMUP);
  EXPECT_EQ(run->isStarted(), 0);
  EXPECT_EQ(run->startHitTime(), 0u);
  EXPECT_FALSE(run->getRunState() & RUN_FINISHED);
  EXPECT_EQ(run->flagState(), 4);
  flag(s(200), HIT_YELLOW);
  EXPECT_EQ(run->flagState(), 1);
}

TEST_F(Intake, TimeExpiredSetsTheLapsToFinish) {
  newRun().setFinishMode(2);
  run->setExtraLaps(2);
  flag(s(0), HIT_GREEN);
  flag(s(600), HIT_TIME_EXPIRED);
  EXPECT_TRUE(run->getRunState() & RUN_TIME_EXPIRED);
  // The leader lap of the entry is the standings' (0 here): leader lap + extra laps + 1.
  EXPECT_EQ(run->getTotalLaps(), 3);
}

TEST_F(Intake, ReadingALogKeepsThePointsAndPenaltiesOfTheRunBlock) {
  newRun();
  flag(s(0), HIT_WARMUP);
  pass(s(10), 5);
  flag(s(100), HIT_GREEN);
  pass(s(110), 5);
  TRunCompetitor* k = byTransponder(5);
  k->setPoints(25);
  k->setTimePenalty(5000);
  k->setLapsPenalty(-1);
  auto copy = reload();
  const TRunCompetitor* c = copy->getCompetitor(0);
  EXPECT_EQ(c->getPoints(), 25.0f);
  EXPECT_EQ(c->getTimePenalty(), 5000);
  EXPECT_EQ(c->getLapsPenalty(), -1);
  // A warm-up given live starts a new session: the points and penalties of the last one go.
  run = std::move(copy);
  flag(s(300), HIT_WARMUP);
  EXPECT_EQ(run->getCompetitor(0)->getTimePenalty(), 0);
  EXPECT_EQ(run->getCompetitor(0)->getPoints(), 0.0f);
}

TEST_F(Intake, HandEnteredPassingsAndFlagEntriesAreFiledInPlace) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 5);
  pass(s(70), 5);
  pass(s(130), 5);
  TRunCompetitor* k = byTransponder(5);
  // A hand-entered passing between two crossings splits the lap.
  TRunHit* hand = manual(s(100), 5);
  EXPECT_EQ(hand->lap, 2);
  EXPECT_EQ(hand->lapTime, 30000u);
  EXPECT_EQ(run->runLog()[4]->lap, 3);
  EXPECT_EQ(k->getLaps(), 3);
  // A finish entered for a time that lies before the last crossing finishes the competitor there.
  flag(s(120), HIT_FINISH);
  EXPECT_EQ(k->getState(), 1);
  EXPECT_EQ(k->getLaps(), 3);
  ASSERT_EQ(k->states().size(), 6u);
  for (std::size_t i = 1; i < k->states().size(); ++i)
    EXPECT_LE(k->states()[i - 1].entry->time, k->states()[i].entry->time);
}

}  // namespace
