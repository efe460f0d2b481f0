// The classification of a run: sort modes on the result list, position penalties, places and
// positions, class results and class points, class gaps, the views and the run's best sectors.

#include <algorithm>

#include "event/TPointsSchemas.h"
#include "tests/core/RunFixture.h"

namespace {

using platform::ansi;

constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

std::vector<std::int32_t> idsOf(const std::vector<TRunCompetitor*>& list) {
  std::vector<std::int32_t> out;
  for (const TRunCompetitor* c : list) out.push_back(c->getId());
  return out;
}

// Five registered competitors, 1 to 5 (transponders 101 to 105): 1, 2 and 4 in class 10, 3 and 5
// in class 20. After race() they have one lap each and finished it in the order of their ids,
// and the run sorts by laps and time.
class Classification : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    for (std::int32_t i = 1; i <= 5; ++i) {
      registerCompetitor(event, i, 10 + i, "P" + std::to_string(i), 100 + i)->setClassId(i == 3 || i == 5 ? 20 : 10);
    }
    newRun();
    for (std::int32_t i = 1; i <= 5; ++i) run->addCompetitor(i, "P" + std::to_string(i));
  }
  void race() {
    run->setSortMode(SORT_LAPS_TIME);
    flag(s(0), HIT_GREEN);
    for (std::uint32_t i = 1; i <= 5; ++i) pass(s(10 + i), 100 + i);
    for (std::uint32_t i = 1; i <= 5; ++i) pass(s(70 + i), 100 + i);
    run->sortCompetitors();
  }
  TRunCompetitor* c(std::int32_t id) const { return run->findCompetitor(id); }
  std::vector<std::int32_t> places() const {
    std::vector<std::int32_t> out;
    for (std::int32_t id = 1; id <= 5; ++id) out.push_back(c(id)->listPlace);
    return out;
  }
  std::vector<std::int32_t> positions() const {
    std::vector<std::int32_t> out;
    for (std::int32_t id = 1; id <= 5; ++id) out.push_back(c(id)->getPosition());
    return out;
  }
  ClockGuard clock;
};

TEST_F(Classification, PositionPenaltiesMoveWithinTheListOrClass) {
  struct Case {
    const char* what;
    std::int32_t split;
    std::vector<std::pair<std::int32_t, std::int32_t>> penalties;  // id, places
    std::vector<std::int32_t> order;                               // result list
    std::vector<std::int32_t> positions;                           // of ids 1..5
    std::vector<std::vector<std::int32_t>> classes;
  };
  const Case cases[] = {
      {"2 on the first of 5 makes it third", 0, {{1, 2}}, {2, 3, 1, 4, 5}, {1, 2, 3, 4, 5}, {{2, 1, 4}, {3, 5}}},
      {"10 on one of 5 puts it last", 0, {{2, 10}}, {1, 3, 4, 5, 2}, {1, 2, 3, 4, 5}, {{1, 4, 2}, {3, 5}}},
      {"-10 puts it first", 0, {{4, -10}}, {4, 1, 2, 3, 5}, {1, 2, 3, 4, 5}, {{4, 1, 2}, {3, 5}}},
      {"split: 10 puts it last of its class", 1, {{1, 10}}, {1, 2, 3, 4, 5}, {1, 2, 1, 3, 2}, {{2, 4, 1}, {3, 5}}},
      {"split: -1 on the second of its class", 1, {{5, -1}}, {1, 2, 3, 4, 5}, {1, 2, 1, 3, 2}, {{1, 2, 4}, {5, 3}}},
  };
  for (const Case& k : cases) {
    race();
    run->setSplitClasses(k.split);
    for (const auto& [id, places] : k.penalties) c(id)->setPositionPenalty(places);
    run->sortCompetitors();
    EXPECT_EQ(idsOf(run->competitors), k.order) << k.what;
    EXPECT_EQ(positions(), k.positions) << k.what << ": positions leave the penalties out";
    // The place is the index in the result list, split or not.
    for (std::size_t i = 0; i < run->competitors.size(); ++i) {
      EXPECT_EQ(run->competitors[i]->listPlace, static_cast<std::int32_t>(i) + 1) << k.what;
    }
    ASSERT_EQ(run->classCount(), 2) << k.what;
    EXPECT_EQ(idsOf(run->classResults[0].competitors), k.classes[0]) << k.what;
    EXPECT_EQ(idsOf(run->classResults[1].competitors), k.classes[1]) << k.what;
    newRun();
    for (std::int32_t i = 1; i <= 5; ++i) run->addCompetitor(i, "P" + std::to_string(i));
  }
}

TEST_F(Classification, PenaltiesApplyInStampOrderAndOnlyPenalizedCompetitorsKeepAStamp) {
  race();
  c(1)->setPositionPenalty(1);
  c(1)->setPenaltyOrder(2);
  c(3)->setPositionPenalty(-1);
  c(3)->setPenaltyOrder(1);
  c(4)->setPenaltyOrder(7);  // a stamp left behind by a penalty taken back
  run->sortCompetitors();
  // 3 moves before 2 first ([1,3,2,4,5]), then 1 back one place.
  EXPECT_EQ(idsOf(run->competitors), (std::vector<std::int32_t>{3, 1, 2, 4, 5}));
  EXPECT_EQ(c(4)->getPenaltyOrder(), 0);
  EXPECT_EQ(c(1)->getPenaltyOrder(), 2);
  // A second classification of the same data gives the same list: penalties do not accumulate.
  run->sortCompetitors();
  EXPECT_EQ(idsOf(run->competitors), (std::vector<std::int32_t>{3, 1, 2, 4, 5}));
}

TEST_F(Classification, GapLeadersAndViews) {
  race();
  c(1)->setTimePenalty(20000);  // 1 falls behind 2..5 in the classification, not in best laps
  c(5)->setBestLapPenalty(-10000);
  run->sortCompetitors();
  EXPECT_EQ(idsOf(run->competitors), (std::vector<std::int32_t>{2, 3, 4, 5, 1}));
  EXPECT_EQ(idsOf(run->classification), (std::vector<std::int32_t>{2, 3, 4, 5, 1}));
  EXPECT_EQ(idsOf(run->bestLapList), (std::vector<std::int32_t>{5, 1, 2, 3, 4}));
  EXPECT_EQ(run->leader(), c(2));
  for (std::int32_t id = 1; id <= 5; ++id) EXPECT_EQ(c(id)->getGapLeader(), c(2));
  run->setSplitClasses(1);
  run->sortCompetitors();
  EXPECT_EQ(c(1)->getGapLeader(), c(2));
  EXPECT_EQ(c(5)->getGapLeader(), c(3));
  EXPECT_EQ(c(5)->getPosition(), 2);
}

TEST_F(Classification, SortModes) {
  race();
  // Lap 2: 5 the fastest lap, 4 the slowest; 1 stays on one lap.
  pass(s(125), 105);
  pass(s(126), 102);
  pass(s(128), 103);
  pass(s(140), 104);
  const struct {
    std::int32_t mode;
    std::vector<std::int32_t> order;
  } cases[] = {
      {SORT_BEST_LAP, {5, 2, 3, 1, 4}},    {SORT_LAPS_TIME, {5, 2, 3, 4, 1}},  {SORT_SUM_OF_LAPS, {5, 2, 3, 4, 1}},
      {SORT_POINTS_DESC, {3, 1, 2, 4, 5}}, {SORT_POINTS_ASC, {2, 4, 5, 1, 3}},
  };
  c(3)->setPoints(20);
  c(1)->setPoints(12.5f);
  for (const auto& k : cases) {
    run->setSortMode(k.mode);
    run->sortCompetitors();
    EXPECT_EQ(idsOf(run->competitors), k.order) << "sort mode " << k.mode;
  }
  // Another sort mode keeps the list as it is.
  run->setSortMode(9);
  run->sortCompetitors();
  EXPECT_EQ(idsOf(run->competitors), (std::vector<std::int32_t>{2, 4, 5, 1, 3}));
}

TEST_F(Classification, SumOfLapsRanksByTheNewestLap) {
  run->setSortMode(SORT_SUM_OF_LAPS);
  flag(s(0), HIT_GREEN);
  pass(s(10), 101);
  pass(s(11), 102);
  pass(s(70), 101);   // 1: 60 s
  pass(s(72), 102);   // 2: 61 s
  pass(s(130), 101);  // 1: 60 s, sum 120
  pass(s(132), 102);  // 2: 60 s, sum 121
  run->sortCompetitors();
  EXPECT_EQ(run->competitors[0], c(1));
  pass(s(200), 101);  // 1: 70 s, sum 190
  pass(s(182), 102);  // 2: 50 s, sum 171
  EXPECT_EQ(c(2)->sumLapTimes(), 171000) << "without a classification in between";
  run->sortCompetitors();
  EXPECT_EQ(run->competitors[0], c(2)) << "the classification reads the laps as they are now";
  EXPECT_EQ(c(2)->formatRaceTime(2), "2:51.000");
}

TEST_F(Classification, ClassPointsFollowPositionPenalties) {
  auto* store = new TPointsSchemas(std::filesystem::path());
  store->addSchema("Kart", {25, 20, 16});
  event.pointsSchemas = store;
  event.appendClass(new TClassInfo(u"Rotax", 10));
  event.getClass(0)->setPointsSchemaId(store->getSchema(0)->id);
  race();
  c(1)->setPositionPenalty(1);
  run->sortCompetitors();
  EXPECT_EQ(run->getClassId(0), 10);
  EXPECT_EQ(run->getClassId(1), 20);
  EXPECT_EQ(run->getClassId(2), -1);
  EXPECT_EQ(run->getClassId(-1), -1);
  run->assignClassPoints(10);
  EXPECT_EQ(c(2)->getPoints(), 25) << "1 was moved behind 2 by its penalty";
  EXPECT_EQ(c(1)->getPoints(), 20);
  EXPECT_EQ(c(4)->getPoints(), 16);
  // Class 20 is not registered with the event: its competitors get 0.
  c(3)->setPoints(7);
  run->assignClassPoints(20);
  EXPECT_EQ(c(3)->getPoints(), 0);
  EXPECT_EQ(c(5)->getPoints(), 0);
  run->assignClassPoints(99);  // no such class result: nothing
  run->clearClassPoints(10);
  EXPECT_EQ(c(2)->getPoints(), 0);
  EXPECT_EQ(c(1)->getPoints(), 0);
  EXPECT_EQ(run->hasPoints(), 0);
}

TEST_F(Classification, ClassGapsBySortMode) {
  race();
  pass(s(125), 101);  // 1: lap 2
  c(2)->setTimePenalty(500);
  c(4)->setBestLapPenalty(1500);
  const struct {
    std::int32_t mode;
    std::vector<std::int32_t> gaps;  // of ids 1..5
  } cases[] = {
      // Class 10 is [1, 2, 4] by laps and time; class 20 is [3, 5].
      {SORT_LAPS_TIME, {0, -1, 0, -1, 2000}},
      // By best lap: 1 (54 s) then 2, 4 (60 s, 61.5 s with the penalty); 3 and 5 equal.
      {SORT_BEST_LAP, {0, 6000, 0, 7500, 0}},
      // By sum: 2 and 4 have a lap less and so a smaller sum than 1, which is no gap; 5 equals 3.
      {SORT_SUM_OF_LAPS, {0, 0, 0, 0, 0}},
  };
  for (const auto& k : cases) {
    run->setSortMode(k.mode);
    run->sortCompetitors();
    run->classGaps();
    std::vector<std::int32_t> gaps;
    for (std::int32_t id = 1; id <= 5; ++id) gaps.push_back(c(id)->classGap);
    EXPECT_EQ(gaps, k.gaps) << "sort mode " << k.mode;
    run->clearClassGaps();
    for (std::int32_t id = 1; id <= 5; ++id) EXPECT_EQ(c(id)->classGap, 0);
  }
  // The class leader ahead in time of a competitor placed before it: no negative time gap.
  run->setSortMode(SORT_LAPS_TIME);
  run->sortCompetitors();
  run->classGapsForList({c(4), c(2)});
  EXPECT_EQ(c(2)->classGap, 0);
  run->classGapsForList({c(2), c(4)});
  EXPECT_EQ(c(4)->classGap, 2000 - 500);
}

TEST_F(Classification, RunBestSectorsAndQualificationLaps) {
  flag(s(0), HIT_GREEN);
  pass(s(10), 101);
  pass(s(30), 101, 0x10);
  pass(s(70), 101);
  pass(s(11), 102);
  pass(s(29), 102, 0x10);
  pass(s(75), 102);
  run->sortCompetitors();
  EXPECT_EQ(run->bestSectorTimes[0], 18000);
  EXPECT_EQ(run->bestSectorTimes[1], 40000);
  EXPECT_EQ(run->bestSectorTimes[2], 0);
  pass(s(130), 101);
  pass(s(200), 101);
  run->setQualLapsMode(1);
  run->setQualLapsCount(1);
  run->applyQualificationLaps();
  EXPECT_EQ(c(1)->getQualLapsMode(), 1);
  ASSERT_EQ(c(1)->qualifyingLaps().size(), 1u);
  EXPECT_EQ(c(1)->qualifyingLap(0)->lap, 1);
}

TEST_F(Classification, SortColumnChoosesTheTieBreak) {
  // Nobody has passed: every competitor is equal in laps and time.
  flag(s(0), HIT_GREEN);
  c(2)->setNumber(0);
  c(4)->setName("");
  run->setSortColumn(1);
  EXPECT_EQ(run->resultsSortColumn, 1);
  EXPECT_EQ(idsOf(run->competitors), (std::vector<std::int32_t>{1, 3, 4, 5, 2}));
  run->setSortColumn(3);
  EXPECT_EQ(idsOf(run->competitors), (std::vector<std::int32_t>{1, 2, 3, 5, 4}));
  run->setSortColumn(0);
  EXPECT_EQ(idsOf(run->competitors), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
}

}  // namespace
