// Re-timing run-log entries by dragging them: the time each step gives, the replay of the drop,
// refused entries, a cancel that puts the log back, and passings that arrive mid-drag.

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>
#include <random>

#include "core/RunFlags.h"
#include "tests/core/RunFixture.h"
#include "timing/TRunLogRetimer.h"

namespace {

constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

class Retimer : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    registerCompetitor(event, 1, 11, "A", 101);
    registerCompetitor(event, 2, 12, "B", 102);
    newRun();
    run->addCompetitor(1, "A");
    run->addCompetitor(2, "B");
    flag(s(0), HIT_GREEN);
    pass(s(10), 101);
    pass(s(20), 102);
    pass(s(70), 101);
    pass(s(85), 102);
    pass(s(130), 101);
  }
  std::int32_t row(const TRunHit* hit) const { return TRunLogRetimer::displayRowOf(run.get(), hit); }
  // Laps and best laps of every competitor, to compare with a full recalculation.
  std::vector<std::pair<std::int32_t, std::int32_t>> standings() const {
    std::vector<std::pair<std::int32_t, std::int32_t>> result;
    for (const TRunCompetitor* c : run->competitors) result.push_back({c->getLaps(), c->getBestLapTime()});
    return result;
  }
  bool inTimeOrder() const {
    const std::vector<TRunHit*>& log = run->runLog();
    return std::is_sorted(log.begin(), log.end(), [](const TRunHit* a, const TRunHit* b) { return a->time < b->time; });
  }
  void expectSameAsRecalculated() {
    const auto replayed = standings();
    run->recalculate(0);
    EXPECT_EQ(standings(), replayed);
  }
  TRunLogRetimer retimer;
};

TEST_F(Retimer, ControllerPassingsAndTheTimeOverEntryAreRefused) {
  EXPECT_FALSE(retimer.begin(run.get(), run->getHit(1)));
  EXPECT_FALSE(retimer.active());
  TRunHit* over = flag(s(200), HIT_TIME_EXPIRED);
  EXPECT_FALSE(retimer.begin(run.get(), over));
  EXPECT_FALSE(retimer.begin(nullptr, run->getHit(0)));
  EXPECT_TRUE(TRunLogRetimer::canRetime(run->getHit(0)));
  EXPECT_TRUE(TRunLogRetimer::canRetime(manual(s(300), 101)));
}

TEST_F(Retimer, AStepUpTakesTheEntryAboveItPlusOneAndTheTopRowMinusOne) {
  TRunHit* hand = manual(s(100), 102);
  ASSERT_TRUE(retimer.begin(run.get(), hand));
  retimer.over(row(run->getHit(3)));  // the passing at 70 s: the entry above is at 20 s
  EXPECT_EQ(hand->time, s(20) + 1);
  EXPECT_EQ(row(hand), 3);
  retimer.over(0);
  EXPECT_EQ(hand->time, s(0) - 1);
  EXPECT_EQ(row(hand), 0);
  EXPECT_TRUE(inTimeOrder());
  retimer.over(2);  // below the passing at 10 s, now at row 2
  EXPECT_EQ(hand->time, s(10) + 1);
  EXPECT_EQ(row(hand), 2);
  EXPECT_TRUE(retimer.drop());
  EXPECT_FALSE(retimer.active());
  EXPECT_TRUE(inTimeOrder());
  expectSameAsRecalculated();
}

TEST_F(Retimer, MovingTheStartBelowAPassingRecountsEveryCompetitor) {
  TRunHit* start = run->getHit(0);
  const auto before = standings();
  ASSERT_TRUE(retimer.begin(run.get(), start));
  retimer.over(2);  // below B's first passing at 20 s
  EXPECT_EQ(start->time, s(20) + 1);
  ASSERT_TRUE(retimer.drop());
  EXPECT_EQ(row(start), 2);
  EXPECT_NE(standings(), before);
  EXPECT_TRUE(inTimeOrder());
  expectSameAsRecalculated();
}

TEST_F(Retimer, ACancelPutsTimeAndOrderBackAndADropNeverOverARowReplaysNothing) {
  TRunHit* hand = manual(s(100), 102);
  const std::vector<TRunHit*> log = run->runLog();
  const auto before = standings();
  ASSERT_TRUE(retimer.begin(run.get(), hand));
  retimer.over(1);
  retimer.over(4);
  retimer.cancel();
  EXPECT_EQ(hand->time, s(100));
  EXPECT_EQ(run->runLog(), log);
  EXPECT_EQ(standings(), before);
  ASSERT_TRUE(retimer.begin(run.get(), hand));
  retimer.over(-1);
  retimer.over(99);
  EXPECT_FALSE(retimer.drop());
  EXPECT_EQ(run->runLog(), log);
}

TEST_F(Retimer, EqualWholeSecondStampsPutTheEntryJustAfterTheEntryAbove) {
  TRunHit* hand = manual(s(100), 102);
  pass(s(70), 102);  // the same stamp as A's passing at 70 s, logged after it
  const std::int32_t second70 = row(run->runLog()[4]);
  ASSERT_EQ(run->runLog()[4]->time, s(70));
  ASSERT_TRUE(retimer.begin(run.get(), hand));
  retimer.over(second70);
  // Above the second 70 s entry: one ms after the first, so after both of them.
  EXPECT_EQ(hand->time, s(70) + 1);
  EXPECT_EQ(row(hand), second70 + 1);
  retimer.drop();
  EXPECT_TRUE(inTimeOrder());
  expectSameAsRecalculated();
}

// Passings that arrive between the steps shift the rows; the dragged entry is still the one
// that moves, and the log stays in time order.
TEST_F(Retimer, PassingsArrivingMidDragDoNotMoveAnotherEntry) {
  TRunHit* hand = manual(s(100), 102);
  ASSERT_TRUE(retimer.begin(run.get(), hand));
  pass(s(5), 101);  // late, inserted above every row in play
  retimer.over(row(run->getHit(5)));
  EXPECT_TRUE(inTimeOrder());
  pass(s(6), 102);
  const TRunHit* target = run->getHit(2);
  retimer.over(2);
  EXPECT_EQ(hand->time, run->getHit(1)->time + 1);
  EXPECT_EQ(run->getHit(2), hand);
  EXPECT_EQ(run->getHit(3), target);
  EXPECT_TRUE(retimer.drop());
  EXPECT_EQ(run->getHit(2), hand);
  EXPECT_TRUE(inTimeOrder());
  expectSameAsRecalculated();
}

TEST_F(Retimer, RandomDragsKeepTheLogInOrderAndMatchARecalculation) {
  std::mt19937 random(29);
  for (int i = 0; i < 6; ++i) manual(s(150 + 7 * static_cast<std::uint64_t>(i)), 101 + static_cast<std::uint32_t>(i % 2));
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    std::vector<TRunHit*> movable;
    for (TRunHit* e : run->displayList()) {
      if (TRunLogRetimer::canRetime(e)) movable.push_back(e);
    }
    TRunHit* hand = movable[random() % movable.size()];
    ASSERT_TRUE(retimer.begin(run.get(), hand));
    std::int32_t last = -1;
    for (int step = 0; step < 3; ++step) {
      if (random() % 2 == 0) pass(s(300 + static_cast<std::uint64_t>(round) * 20 + static_cast<std::uint64_t>(step)), 101);
      last = static_cast<std::int32_t>(random() % run->displayList().size());
      const TRunHit* target = run->getHit(static_cast<std::uint32_t>(last));
      const std::int32_t from = row(hand);
      const TRunHit* above = last > 0 ? run->getHit(static_cast<std::uint32_t>(last - 1)) : nullptr;
      retimer.over(last);
      ASSERT_TRUE(inTimeOrder());
      if (target != hand) {
        // The entry lands beside its target: just above it going up, just below going down.
        if (last < from) {
          // An entry above within a ms of the target's stamp gives the entry that stamp,
          // which keeps it after the target.
          EXPECT_LE(hand->time, target->time);
          if (above == nullptr || above->time + 1 < target->time) {
            EXPECT_LT(row(hand), row(target));
          }
        } else {
          EXPECT_GT(row(hand), row(target));
        }
      }
    }
    EXPECT_TRUE(retimer.drop());
    ASSERT_TRUE(inTimeOrder());
    expectSameAsRecalculated();
  }
}

}  // namespace

namespace {

TEST_F(Retimer, UnderAFilterTheChosenEntryIsTheOneThatMoves) {
  TRunHit* hand = manual(s(100), 102);
  run->filterHits(102);
  const std::int32_t shown = TRunLogRetimer::shownRowOf(run.get(), hand);
  ASSERT_GE(shown, 0);
  ASSERT_TRUE(retimer.begin(run.get(), run->getHit(static_cast<std::uint32_t>(shown))));
  EXPECT_EQ(retimer.hit(), hand);
  retimer.over(1);  // B's first passing at 20 s, below the start in the filtered list
  EXPECT_EQ(hand->time, s(0) + 1);
  EXPECT_EQ(run->getHit(1), hand);
  EXPECT_TRUE(retimer.drop());
  EXPECT_TRUE(inTimeOrder());
  expectSameAsRecalculated();
}

TEST_F(Retimer, ACancelledDragRewritesTheSameHitsFile) {
  manual(s(100), 102);
  run->recalculate(1);
  const auto read = [&] {
    std::ifstream in(run->hitsFilePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = read();
  ASSERT_FALSE(before.empty());
  TRunHit* hand = run->getHit(5);
  ASSERT_TRUE(retimer.begin(run.get(), hand));
  retimer.over(0);
  retimer.over(3);
  retimer.cancel();
  run->recalculate(1);
  EXPECT_EQ(read(), before);
}

}  // namespace
