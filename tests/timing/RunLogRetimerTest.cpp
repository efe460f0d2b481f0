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

namespace {

// Generated logs: four competitors with controller passings, hand-entered passings and flag
// entries at random times. Each drag takes a random movable entry (through the filter of a
// random transponder in every other drag) over random rows, while controller passings arrive
// between the steps, some of them late. The log stays in time order, the entry ends where it
// was last over, nothing else changes its time, and the replay equals a recalculation.
class RetimerProperty : public Retimer {
 protected:
  // Every competitor's laps and best lap and every entry's lap and lap time.
  std::vector<std::int64_t> derived() const {
    std::vector<std::int64_t> values;
    for (const TRunCompetitor* c : run->competitors) {
      values.push_back(c->getLaps());
      values.push_back(c->getBestLapTime());
    }
    for (const TRunHit* e : run->runLog()) {
      values.push_back(e->lap);
      values.push_back(static_cast<std::int64_t>(e->lapTime));
    }
    return values;
  }
  std::int32_t shown(const TRunHit* hit) const { return TRunLogRetimer::shownRowOf(run.get(), hit); }
};

TEST_F(RetimerProperty, SeededDragsWithPassingsArrivingBetweenTheSteps) {
  registerCompetitor(event, 3, 13, "C", 103);
  registerCompetitor(event, 4, 14, "D", 104);
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const auto at = [&](std::uint64_t from, std::uint64_t span) { return s(from) + random() % (span * 1000); };
    newRun();
    run->addCompetitor(1, "A");
    run->addCompetitor(2, "B");
    run->addCompetitor(3, "C");
    run->addCompetitor(4, "D");
    flag(s(0), HIT_GREEN);
    for (std::uint64_t lap = 0; lap < 8; ++lap) {
      for (std::uint32_t t = 101; t <= 104; ++t) pass(at(10 + lap * 60, 50), t);
    }
    for (int i = 0; i < 6; ++i) manual(at(5, 480), 101 + static_cast<std::uint32_t>(random() % 4));
    flag(at(100, 60), HIT_YELLOW);
    flag(at(200, 60), HIT_GREEN);
    flag(at(300, 60), HIT_RED);
    flag(at(500, 10), HIT_TIME_EXPIRED);
    run->recalculate(0);
    std::uint64_t arrivals = 600;
    for (int drag = 0; drag < 30; ++drag) {
      SCOPED_TRACE(drag);
      run->filterHits(drag % 2 == 1 ? static_cast<std::int32_t>(101 + random() % 4) : -1);
      std::vector<TRunHit*> movable;
      for (std::int32_t row = 0; row < run->hitCount(); ++row) {
        TRunHit* e = run->getHit(static_cast<std::uint32_t>(row));
        if (TRunLogRetimer::canRetime(e)) movable.push_back(e);
      }
      ASSERT_FALSE(movable.empty());
      TRunHit* chosen = movable[random() % movable.size()];
      ASSERT_TRUE(retimer.begin(run.get(), run->getHit(static_cast<std::uint32_t>(shown(chosen)))));
      ASSERT_EQ(retimer.hit(), chosen);
      std::vector<std::pair<TRunHit*, std::uint64_t>> others;
      for (TRunHit* e : run->runLog()) {
        if (e != chosen) others.emplace_back(e, e->time);
      }
      std::int32_t last = -1;
      const int steps = 1 + static_cast<int>(random() % 4);
      for (int step = 0; step < steps; ++step) {
        // A passing arrives inside the drag's loop: on time, or late and far up the log.
        const std::uint32_t transponder = 101 + static_cast<std::uint32_t>(random() % 4);
        if (TRunHit* p = pass(random() % 3 == 0 ? at(1, 500) : s(arrivals += 7), transponder)) {
          others.emplace_back(p, p->time);
        }
        last = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(run->hitCount()));
        retimer.over(last);
        ASSERT_TRUE(inTimeOrder());
      }
      const std::int32_t landed = shown(chosen);
      // Only equal stamps put it elsewhere: every entry between is within a ms of it.
      for (std::int32_t row = std::min(landed, last); row <= std::max(landed, last); ++row) {
        const TRunHit* there = run->getHit(static_cast<std::uint32_t>(row));
        ASSERT_NE(there, nullptr);
        EXPECT_LE(std::max(there->time, chosen->time) - std::min(there->time, chosen->time), 1u) << row;
      }
      ASSERT_TRUE(retimer.drop());
      EXPECT_EQ(shown(chosen), landed);
      ASSERT_TRUE(inTimeOrder());
      for (const auto& [e, time] : others) ASSERT_EQ(e->time, time);
      const auto replayed = derived();
      run->recalculate(0);
      ASSERT_EQ(derived(), replayed);
    }
  }
}

}  // namespace
