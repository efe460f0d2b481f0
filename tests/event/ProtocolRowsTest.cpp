// Rows of a combined protocol built from real runs: collection, merging over the source runs,
// sorting under each criterion, gaps and place shifts.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/LapTimeText.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "event/TComplexProtocol.h"
#include "event/TSportEvent.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "tests/TempDir.h"
#include "tests/event/ProtocolFixture.h"

namespace {

using protocoltest::ProtocolMerge;
using protocoltest::ProtocolRows;
using protocoltest::s;

TEST_F(ProtocolMerge, OneRowPerCompetitorNeverOnePerId) {
  ASSERT_EQ(heat1->invertDirection, 0);
  ASSERT_EQ(heat2->invertDirection, 1);
  ASSERT_EQ(byTransponder(heat1, 901)->getId(), byTransponder(heat2, 902)->getId())
      << "the fixture needs two unknown transponders under one id";
  const TComplexProtocol& p = protocolOver({heat1, heat2}, 1);
  const std::string u1 = TRunCompetitor::unknownName(901);
  const std::string u2 = TRunCompetitor::unknownName(902);
  ASSERT_EQ(p.rows().size(), 6u) << ::testing::PrintToString(names(p.rows()));

  struct Expect {
    std::string name;
    std::int32_t lapEntries;
    std::int32_t lapCount;
    std::int32_t lapTimeSum;
    std::int32_t bestLap;
    std::int32_t bestLapNumber;
    std::int32_t bestLapExtra;
    float points;
    std::int32_t classId;
    std::int32_t freeCompetitor;
  };
  const Expect table[] = {
      // Heat 1's counted lap 3 (60 + 1 penalty) loses to heat 2's lap 1 (60 + 0).
      {"R5 later", 6, 5, 175000 + 172000, 60000, 1, 0, 20, 1, 0},
      {"R6", 3, 3, 129000 + 63000, 63000, 1, 0, 15, 2, 0},
      // The excluded 48 s lap is listed but is no best lap.
      {"R7", 2, 2, 108000, 60000, 1, 0, 6, 1, 0},
      {"Free five", 2, 2, 131000, 64000, 1, 0, 5, -1, 1},
      {u1, 1, 1, 76000, 76000, 1, 0, 0, -1, 0},
      {u2, 1, 1, 80000, 80000, 1, 0, 0, -1, 0},
  };
  for (const Expect& e : table) {
    SCOPED_TRACE(e.name);
    const TPC* row = rowOf(p, e.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(static_cast<std::int32_t>(row->laps.size()), e.lapEntries);
    EXPECT_EQ(row->lapCount(), e.lapCount);
    EXPECT_EQ(row->lapTimeSum, e.lapTimeSum);
    EXPECT_EQ(row->bestLap, e.bestLap);
    EXPECT_EQ(row->bestLapNumber, e.bestLapNumber);
    EXPECT_EQ(row->bestLapExtra, e.bestLapExtra);
    EXPECT_FLOAT_EQ(row->points, e.points);
    EXPECT_EQ(row->classId, e.classId);
    EXPECT_EQ(row->freeCompetitor, e.freeCompetitor);
  }

  const TPC* r5 = rowOf(p, "R5 later");
  EXPECT_EQ(r5->key, 5);
  EXPECT_EQ(r5->totalTime, byTransponder(heat1, 105)->getTotalTime() + byTransponder(heat2, 105)->getTotalTime());
  EXPECT_EQ(r5->timePenalty, 5000);
  EXPECT_EQ(r5->lapAdjustment, -1);
  // Laps of the first heat first, in lap order; the counted laps sorted, excluded last.
  std::vector<std::int32_t> times;
  for (const TLapItem& lap : r5->laps) times.push_back(lap.lapTime);
  EXPECT_EQ(times, (std::vector<std::int32_t>{60000, 55000, 60000, 60000, 52000, 60000}));
  ASSERT_EQ(r5->countedLaps.size(), 4u);
  EXPECT_EQ(r5->countedLaps.back().lapTime, 52000);
  EXPECT_EQ(r5->countedLaps.back().excluded, 1);
  EXPECT_EQ(r5->lapsByTime.front().lapTime, 55000);
  // Sectors in the lap's own order, whatever way the heat was run.
  EXPECT_EQ(r5->laps[3].sectors, (std::vector<std::int32_t>{20000, 25000, 15000}));
  EXPECT_EQ(r5->laps[4].sectors, (std::vector<std::int32_t>{16000, 24000, 12000}));
  // The best of each sector over the laps that are not excluded, beside the sector it times.
  EXPECT_EQ(r5->bestSectorTimes, (std::vector<std::int32_t>{20000, 23000, 15000}));
  EXPECT_EQ(p.largestSectorCount(), 3);
  ASSERT_EQ(p.sourceRuns().size(), 2u);
  EXPECT_EQ(p.sourceRuns()[1]->runName, "heat 2");

  // The run rows of one competitor are found in each heat; an unknown transponder's only in
  // its own.
  EXPECT_EQ(p.sourceRuns()[0]->findRow(*rowOf(p, "Free five"))->name, "Free five");
  EXPECT_EQ(p.sourceRuns()[0]->findRow(*r5)->name, "R5");
  EXPECT_EQ(p.sourceRuns()[1]->findRow(*rowOf(p, "R7")), nullptr);
  EXPECT_NE(p.sourceRuns()[0]->findRow(*rowOf(p, u1)), nullptr);
  EXPECT_EQ(p.sourceRuns()[1]->findRow(*rowOf(p, u1)), nullptr);

  // Class lists in order of first appearance, pointing into the aggregate rows.
  ASSERT_EQ(p.classLists().size(), 3u);
  EXPECT_EQ(p.classLists()[0]->classId, 1);
  EXPECT_EQ(names(p.classLists()[0]->rows).size(), 2u);
  EXPECT_EQ(p.classLists()[1]->classId, 2);
  EXPECT_EQ(p.classLists()[2]->classId, -1);
  EXPECT_EQ(p.classLists()[2]->rows.size(), 3u);
}

TEST_F(ProtocolMerge, ARunThatIsGoneLeavesItsItemEmpty) {
  TComplexProtocol& p = protocolOver({heat1, heat2}, 1);
  group->removeRun(heat2);
  p.collectResults();
  ASSERT_EQ(p.sourceRuns().size(), 2u);
  EXPECT_TRUE(p.sourceRuns()[1]->rows.empty());
  EXPECT_EQ(p.sourceRuns()[1]->runName, "heat 2");
  EXPECT_EQ(p.rows().size(), 5u);
}

// Rows made by hand: the five criteria and one out of range, with their orders and gaps.
TEST(ProtocolSorting, OrdersAndGapsUnderEveryCriterion) {
  struct Values {
    const char* name;
    std::int32_t laps;
    std::int32_t totalTime;
    std::int32_t timePenalty;
    std::int32_t bestLap;
    std::int32_t extra;
    std::int32_t lapTimeSum;
    float points;
  };
  const Values values[] = {
      {"a", 3, 200000, 0, 61000, 0, 200000, 5},    // three laps
      {"b", 4, 250000, 1000, 60000, 2000, 250000, 12},
      {"c", 4, 240000, 0, 59000, 0, 240000, -1},
      {"d", 0, 0, 0, 0, 0, 0, 0},  // no result
      {"e", 3, 190000, 0, 62000, 0, 190000, 5},
  };
  struct Case {
    std::int32_t criterion;
    std::vector<std::string> order;
    std::vector<std::int32_t> gaps;
  };
  const Case cases[] = {
      {0, {"c", "a", "b", "e", "d"}, {0, 2000, 3000, 3000, 0}},
      {1, {"c", "b", "e", "a", "d"}, {0, 11000, -1, -1, -4}},
      {2, {"e", "a", "c", "b", "d"}, {0, 10000, 50000, 61000, 0}},
      // Sorted by points, a row ahead on laps or time has no gap to show.
      {3, {"b", "a", "e", "d", "c"}, {0, -1, -1, -4, 0}},
      {4, {"c", "d", "a", "e", "b"}, {0, -4, -1, -1, 11000}},
      {7, {"a", "b", "c", "d", "e"}, {0, 0, 0, -3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.criterion);
    TComplexProtocol p(nullptr);
    p.setSortMode(c.criterion);
    std::vector<std::unique_ptr<TPC>> owned;
    std::vector<TPC*> rows;
    for (const Values& v : values) {
      auto row = std::make_unique<TPC>();
      row->name = v.name;
      row->laps.resize(static_cast<std::size_t>(v.laps));
      row->totalTime = v.totalTime;
      // As collected from a run: the last counting passing is the one that ended the total time.
      row->countingTime = v.totalTime;
      row->timed = v.totalTime != 0 ? 1 : 0;
      row->timePenalty = v.timePenalty;
      row->bestLap = v.bestLap;
      row->bestLapExtra = v.extra;
      row->lapTimeSum = v.lapTimeSum;
      row->points = v.points;
      rows.push_back(row.get());
      owned.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const TPC* a, const TPC* b) { return compareRows(c.criterion, a, b); });
    p.computeGaps(rows);
    std::vector<std::string> order;
    std::vector<std::int32_t> gaps;
    for (const TPC* row : rows) {
      order.push_back(row->name);
      gaps.push_back(row->gap);
    }
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(gaps, c.gaps);
  }
}

// Equal on laps, a race cut in mid-lap: the one already past a sector loop of the lap under way
// is ahead of those who only crossed the line, whose later passing is no later finish.
TEST(ProtocolSorting, EqualLapsGoByTheLapUnderWayThenByTheLastPassing) {
  struct Values {
    const char* name;
    std::int32_t lapStarted;
    std::int32_t sectorPosition;
    std::int32_t countingTime;
  };
  const Values values[] = {
      {"at the line late", 1, 0, 545000},
      {"past S1", 1, 1, 560000},
      {"no passing", 1, 0, 0},
      {"at the line early", 1, 0, 540000},
  };
  TComplexProtocol p(nullptr);
  p.setSortMode(1);
  std::vector<std::unique_ptr<TPC>> owned;
  std::vector<TPC*> rows;
  for (const Values& v : values) {
    auto row = std::make_unique<TPC>();
    row->name = v.name;
    row->laps.resize(9);
    row->lapStarted = v.lapStarted;
    row->sectorPosition = v.sectorPosition;
    row->countingTime = v.countingTime;
    row->timed = v.countingTime != 0 ? 1 : 0;
    rows.push_back(row.get());
    owned.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const TPC* a, const TPC* b) { return compareRows(1, a, b); });
  std::vector<std::string> order;
  for (const TPC* row : rows) order.push_back(row->name);
  EXPECT_EQ(order, (std::vector<std::string>{"past S1", "at the line early", "at the line late", "no passing"}));
  // Behind the first by a sector; among those at the line, by the time they crossed it.
  p.computeGaps(rows);
  std::vector<std::int32_t> gaps;
  for (const TPC* row : rows) gaps.push_back(row->gap);
  EXPECT_EQ(gaps, (std::vector<std::int32_t>{0, -100000, -100000, -100000}));
  rows.erase(rows.begin());
  p.computeGaps(rows);
  EXPECT_EQ(rows[1]->gap, 5000);
  EXPECT_EQ(rows[2]->gap, 0);
}

TEST(ProtocolSorting, LapsNotExcludedComeFirstThenTheShorter) {
  const TLapItem fast{50000, 0, 1, 1, {}};
  const TLapItem slow{60000, 0, 2, 0, {}};
  const TLapItem slower{61000, 0, 3, 0, {}};
  EXPECT_TRUE(compareLaps(slow, fast));
  EXPECT_FALSE(compareLaps(fast, slow));
  EXPECT_TRUE(compareLaps(slow, slower));
  EXPECT_FALSE(compareLaps(slow, slow));
}

TEST(ProtocolSorting, GapAndLapCountTexts) {
  TPC row;
  const std::pair<std::int32_t, std::string> gaps[] = {{1500, "+01.500"},
                                                       {65000, "+1:05.000"},
                                                       {-2, platform::ansi("+2 кр")},
                                                       {-99999, platform::ansi("+99999 кр")},
                                                       {-300000, platform::ansi("+3 сек")},
                                                       {0, ""}};
  for (const auto& [gap, text] : gaps) {
    row.gap = gap;
    EXPECT_EQ(gapText(row), text) << gap;
  }
  const std::tuple<std::size_t, std::int32_t, std::string> counts[] = {
      {12, 1, "12(+1)"}, {12, -2, "12(-2)"}, {12, 0, "12"}, {0, 3, ""}};
  for (const auto& [laps, adjustment, text] : counts) {
    row.laps.assign(laps, TLapItem{});
    row.lapAdjustment = adjustment;
    EXPECT_EQ(lapCountText(row), text) << laps << " " << adjustment;
  }
}

// Four competitors by laps: R1 4 laps, R2 3, R3 2, R4 1 (R1, R3 class A; R2, R4 class B).
class ProtocolShifts : public ProtocolRows {
 protected:
  void SetUp() override {
    ProtocolRows::SetUp();
    for (std::int32_t id = 1; id <= 4; ++id) registerCompetitor(id, id % 2 == 1 ? 1 : 2, 100 + id);
    heat = newRun("heat");
    for (std::int32_t id = 1; id <= 4; ++id) {
      std::vector<std::uint64_t> lengths(static_cast<std::size_t>(5 - id), 60);
      pass(heat, s(10 + static_cast<std::uint64_t>(id)), static_cast<std::uint32_t>(100 + id));
      std::uint64_t t = 10 + static_cast<std::uint64_t>(id);
      for (std::uint64_t length : lengths) pass(heat, s(t += length), static_cast<std::uint32_t>(100 + id));
    }
  }
  void shift(std::int32_t id, std::int32_t places, std::int32_t order = 0) {
    TRunCompetitor* c = byTransponder(heat, static_cast<std::uint32_t>(100 + id));
    c->setPositionPenalty(places);
    c->setPenaltyOrder(order);
  }
  TRun* heat = nullptr;
};

TEST_F(ProtocolShifts, PlaceShiftsMoveRowsAndStopAtTheEnds) {
  struct Case {
    const char* what;
    std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> shifts;  // id, places, order
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"none", {}, {"R1", "R2", "R3", "R4"}},
      {"+2 on the first", {{1, 2, 0}}, {"R2", "R3", "R1", "R4"}},
      {"-1 on the first", {{1, -1, 0}}, {"R1", "R2", "R3", "R4"}},
      {"+9 on the first", {{1, 9, 0}}, {"R2", "R3", "R4", "R1"}},
      {"+5 on the second", {{2, 5, 0}}, {"R1", "R3", "R4", "R2"}},
      {"-3 on the third", {{3, -3, 0}}, {"R3", "R1", "R2", "R4"}},
      // R4 (order 1) goes up two first, then R1 (order 2) down one from where that left it.
      {"two by ordering key", {{1, 1, 2}, {4, -2, 1}}, {"R4", "R1", "R2", "R3"}},
      {"the same two the other way round", {{1, 1, 1}, {4, -2, 2}}, {"R2", "R4", "R1", "R3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::int32_t id = 1; id <= 4; ++id) shift(id, 0);
    for (const auto& [id, places, order] : c.shifts) shift(id, places, order);
    const TComplexProtocol& p = protocolOver({heat}, 1);
    EXPECT_EQ(names(p.rows()), c.order);
    // Gaps stay those of the sorted order.
    for (const TPC* row : p.rows()) EXPECT_EQ(row->gap, row->name == "R1" ? 0 : row->name[1] == '2' ? -1 : row->name[1] == '3' ? -2 : -3);
  }
}

TEST_F(ProtocolShifts, ASplitProtocolShiftsWithinEachClass) {
  shift(1, 1);   // class A: R1, R3 -> R3, R1
  shift(4, -5);  // class B: R2, R4 -> R4, R2
  const TComplexProtocol& p = protocolOver({heat}, 1, 1);
  ASSERT_EQ(p.classLists().size(), 2u);
  EXPECT_EQ(names(p.classLists()[0]->rows), (std::vector<std::string>{"R3", "R1"}));
  EXPECT_EQ(names(p.classLists()[1]->rows), (std::vector<std::string>{"R4", "R2"}));
  // Gaps within the class, as sorted before the shifts.
  EXPECT_EQ(p.classLists()[0]->rows[0]->gap, -2);
  EXPECT_EQ(p.classLists()[0]->rows[1]->gap, 0);
  EXPECT_EQ(names(p.rows()), (std::vector<std::string>{"R4", "R2", "R1", "R3"}));
}

TEST_F(ProtocolRows, AProtocolWithoutSourceRunsHasNoRows) {
  TComplexProtocol& p = protocolOver({}, 0, 1);
  EXPECT_TRUE(p.rows().empty());
  EXPECT_TRUE(p.classLists().empty());
  EXPECT_EQ(p.largestSectorCount(), 0);
}

}  // namespace
