// Rules of the run log that keep a run sound where a plainer rule would lose a result or hold a
// stale pointer: each case shows the result, and where it matters that a reload agrees.

#include <algorithm>
#include <filesystem>
#include <vector>

#include "tests/core/RunFixture.h"

namespace {

// Drives a run through the RunTest fixture with flags and passings, then checks the competitors,
// the log entries and the display list that result. Times are written as seconds, which s() turns
// into millisecond stamps counted from kT0. Several cases also read the run back with reload() and
// expect the same figures, so the live path and the stored path have to agree.
constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

class LogRules : public RunTest {};

TEST_F(LogRules, ACompetitorSeatedAfterTheStartIsTimedFromTheStart) {
  registerCompetitor(event, 1, 11, "P", 101);
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 5);
  TRunCompetitor* seated = run->addCompetitor(1, "P");
  ASSERT_NE(seated, nullptr);
  pass(s(20), 101);
  pass(s(80), 101);
  // The total runs from the green flag, not from the seating or the first crossing: 80 s, of which
  // 20 s precede the crossing that opens lap 1.
  EXPECT_EQ(seated->getTotalTime(), 80000);
  EXPECT_EQ(seated->getLaps(), 1);
  run->sortCompetitors();
  ASSERT_EQ(run->classification.size(), 2u);
  // The id is kept rather than the pointer, because the reloaded run has competitor objects of its
  // own.
  const std::int32_t first = run->classification.front()->getId();
  run = reload();
  EXPECT_EQ(run->findCompetitor(1)->getTotalTime(), 80000);
  EXPECT_EQ(run->classification.front()->getId(), first);
}

TEST_F(LogRules, ARecalculationChoosesTheBestLapByTheNewQualificationLaps) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 5);
  pass(s(70), 5);   // lap 1: 60 s
  pass(s(120), 5);  // lap 2: 50 s
  ASSERT_EQ(byTransponder(5)->getBestLapNumber(), 2);
  // The rule changes after both laps are in the log. Mode 1 with count 1 admits lap 1 only, so 60
  // s must replace the faster 50 s of lap 2.
  run->setQualLapsMode(1);
  run->setQualLapsCount(1);
  run->recalculate(0);
  EXPECT_EQ(byTransponder(5)->getBestLapTime(), 60000);
  EXPECT_EQ(byTransponder(5)->getBestLapNumber(), 1);
  ASSERT_EQ(byTransponder(5)->qualifyingLaps().size(), 1u);
  EXPECT_EQ(byTransponder(5)->qualifyingLap(0)->lap, 1);
}

TEST_F(LogRules, AFlagEntryCarryingATransponderMakesNoCompetitor) {
  newRun();
  ASSERT_NE(run->addHit(static_cast<std::int64_t>(s(0)), 77, HIT_GREEN, "", 1, 0, 0, 0), nullptr);
  EXPECT_EQ(run->competitorCount(), 0);
  pass(s(10), 5);
  run = reload();
  EXPECT_EQ(run->competitorCount(), 1);
}

TEST_F(LogRules, AStartRetimedByTheFirstPassingIsInTheStoredLog) {
  newRun().setStartMode(1);
  flag(s(0), HIT_WARMUP);
  TRunHit* start = flag(s(100), HIT_GREEN);
  // Set before the passing, which then moves the start entry from 100 s to 129.9 s.
  run->setStartHitTime(s(130) - 100);
  pass(s(130), 5);
  ASSERT_EQ(start->time, s(130) - 100);
  // The program ends without destroying the run: only what is on disk survives.
  TRun stored(run->getRunId(), "run", dir.path().string(), &event, nullptr);
  stored.hitCount();
  EXPECT_EQ(stored.startHitTime(), s(130) - 100);
}

TEST_F(LogRules, ADragWithTheFilterOnKeepsTheFilteredRowsInTimeOrder) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 5);
  TRunHit* hand = manual(s(40), 5);
  pass(s(70), 5);
  run->filterHits(5);
  // The hand-entered passing dragged below the next crossing.
  const auto& rows = run->displayList();
  // The row is looked up before the time changes. The later replay starts from the old time, 40 s,
  // so the crossing at 70 s, which the dragged entry has left behind, is worked out again too.
  const auto from = static_cast<std::int32_t>(std::find(rows.begin(), rows.end(), hand) - rows.begin());
  hand->time = s(75);
  run->resortHits(from, from + 1);
  run->replayHit(hand);
  run->replayHitsFrom(from, s(40));
  const std::vector<TRunHit*>& filtered = run->filteredList();
  EXPECT_TRUE(std::is_sorted(filtered.begin(), filtered.end(),
                             [](const TRunHit* a, const TRunHit* b) { return a->time < b->time; }));
  EXPECT_EQ(filtered.back(), hand);
}

TEST_F(LogRules, ClearingTheRunLeavesNoLapPointingIntoTheOldLog) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 5);
  pass(s(70), 5);
  pass(s(120), 5);
  run->sortCompetitors();
  TRunCompetitor* c = byTransponder(5);
  ASSERT_EQ(c->qualifyingLaps().size(), 2u);
  run->clearRun();
  EXPECT_TRUE(c->qualifyingLaps().empty());
  EXPECT_TRUE(c->lapsByTime().empty());
  EXPECT_EQ(c->qualifyingLap(0), nullptr);
}

TEST_F(LogRules, DeletingRowsKeepsTheDeletedDecoderPassingAsAReloadReadsIt) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 5);
  TRunHit* deleted = pass(s(70), 5);
  pass(s(120), 5);
  run->deleteHitAt(static_cast<std::uint32_t>(
      std::find(run->displayList().begin(), run->displayList().end(), deleted) - run->displayList().begin()));
  // Deletion marks the entry and leaves it in the log with its competitor. Only the crossings at
  // 10 s and 120 s still count, which makes one lap.
  ASSERT_TRUE(deleted->flags & HIT_DELETED);
  const std::size_t states = byTransponder(5)->states().size();
  EXPECT_EQ(deleted->competitor, byTransponder(5));
  EXPECT_EQ(byTransponder(5)->getLaps(), 1);
  run->saveHits();
  run = reload();
  EXPECT_EQ(byTransponder(5)->states().size(), states);
  EXPECT_EQ(byTransponder(5)->getLaps(), 1);
}

}  // namespace
