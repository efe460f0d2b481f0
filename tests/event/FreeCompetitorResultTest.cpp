// A free competitor's result for a result column: the value the column shows is the value
// the sort compares (place after position penalties, best lap with its penalty, points of
// the first run of the series the competitor sat in).

#include <gtest/gtest.h>

#include <set>

#include "core/RunFlags.h"
#include "event/TSportEvent.h"
#include "tests/event/EventTestSupport.h"

namespace {

constexpr std::uint64_t kStart = 1709294400000ULL;

class FreeCompetitorResult : public ::testing::Test {
 protected:
  FreeCompetitorResult() {
    for (int i = 0; i < 4; ++i) {
      event.addCompetitor();
      event.setCompetitorField(std::to_string(101 + i), i, 5, -1);
    }
    for (int i = 0; i < 4; ++i) event.addNamedFreeCompetitor("F" + std::to_string(i + 1));  // ids 1..4
    group = event.addGroup("g");
  }

  TRun* makeRun(const std::string& name, int mode) {
    TRun* run = event.addRun(group, name);
    run->setRunMode(mode);
    run->hitCount();  // no event folder: the log starts empty and no file is written
    run->addHit(static_cast<std::int64_t>(kStart), 0, HIT_GREEN, "", 1, 0, 0, 0);
    return run;
  }

  // Seats registration `competitor` (transponder 101 + competitor) as free competitor
  // `freeId` and drives its crossings, seconds after the start.
  TRunCompetitor* seat(TRun* run, int competitor, int freeId, std::initializer_list<int> crossings) {
    TRunCompetitor* entry = run->addCompetitor(competitor, "");
    entry->freeCompetitorId = freeId;
    for (int s : crossings) {
      run->addHit(static_cast<std::int64_t>(kStart) + s * 1000LL, static_cast<std::uint32_t>(101 + competitor),
                  HIT_PASSING, "", 1, 0, 0, 0);
    }
    return entry;
  }

  TFreeCompetitor& free(int id) { return event.freeCompetitor(id - 1); }

  std::vector<int> order() {
    std::vector<int> ids;
    for (int i = 0; i < event.freeCompetitorCount(); ++i) ids.push_back(event.freeCompetitor(i).id);
    return ids;
  }

  TSportEvent event;
  Vantor::TGroup* group = nullptr;
};

TEST_F(FreeCompetitorResult, PracticeComparesBestLapWithItsPenalty) {
  TRun* practice = makeRun("Practice 1", 0);
  TRunCompetitor* a = seat(practice, 0, 1, {10, 70, 130});
  TRunCompetitor* b = seat(practice, 1, 2, {12, 74, 136});
  seat(practice, 2, 3, {});  // seated, never crossed the line
  ASSERT_EQ(a->getBestLapTime(), 60000);
  ASSERT_EQ(b->getBestLapTime(), 62000);
  ASSERT_GT(a->getLaps(), 0);
  a->setBestLapPenalty(5000);
  for (int id = 1; id <= 3; ++id) free(id).runs = {practice};

  const TFreeCompetitorResult ra = freeCompetitorResult(free(1), *practice);
  EXPECT_TRUE(ra.hasSeat);
  EXPECT_FALSE(ra.byPoints);
  EXPECT_EQ(ra.value, 65000);
  EXPECT_EQ(freeCompetitorResult(free(2), *practice).value, 62000);
  EXPECT_EQ(freeCompetitorResult(free(3), *practice).value, 0);
  EXPECT_TRUE(freeCompetitorResult(free(3), *practice).hasSeat);
  EXPECT_FALSE(freeCompetitorResult(free(4), *practice).hasSeat);

  // The lap with its penalty decides: 62.000 before 60.000 + 5.000; no result comes last.
  event.sortFreeCompetitors(2, practice);
  const std::vector<int> ids = order();
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(std::set<int>(ids.begin() + 2, ids.end()), (std::set<int>{3, 4}));
}

TEST_F(FreeCompetitorResult, RaceWithoutPointsComparesThePlaceAfterPenalties) {
  TRun* race = makeRun(platform::ansi("Финал A"), 2);
  TRunCompetitor* a = seat(race, 0, 1, {10, 70});
  TRunCompetitor* b = seat(race, 1, 2, {11, 72});
  // A position penalty put the first across the line second.
  a->setPosition(1);
  a->listPlace = 2;
  b->setPosition(2);
  b->listPlace = 1;
  free(1).runs = {race};
  free(2).runs = {race};
  EXPECT_EQ(freeCompetitorResult(free(1), *race).value, 2);
  EXPECT_EQ(freeCompetitorResult(free(2), *race).value, 1);
  event.sortFreeCompetitors(3, race);
  EXPECT_EQ(order()[0], 2);
  EXPECT_EQ(order()[1], 1);
}

TEST_F(FreeCompetitorResult, RaceWithPointsTakesTheFirstRunOfTheSeries) {
  TRun* heatA = makeRun(platform::ansi("Финал A"), 2);
  TRun* heatB = makeRun(platform::ansi("Финал B"), 2);
  TRun* other = makeRun(platform::ansi("Финалы"), 2);  // another first word
  seat(heatA, 0, 1, {10, 70})->setPoints(10);
  seat(heatA, 1, 2, {11, 71})->setPoints(7);
  seat(heatB, 2, 1, {10, 70})->setPoints(9);
  seat(other, 3, 2, {10, 70})->setPoints(20);
  free(1).runs = {heatA, heatB};
  free(2).runs = {other, heatA};

  // The column's run is heatB; the values come from the first run of "Финал" each sat in.
  const TFreeCompetitorResult r1 = freeCompetitorResult(free(1), *heatB);
  EXPECT_TRUE(r1.byPoints);
  EXPECT_FLOAT_EQ(r1.points, 10);
  EXPECT_FLOAT_EQ(freeCompetitorResult(free(2), *heatB).points, 7);
  event.sortFreeCompetitors(2, heatB);
  EXPECT_EQ(order()[0], 1);
  EXPECT_EQ(order()[1], 2);

  // A seat without laps keeps its points.
  TRunCompetitor* idle = seat(heatB, 3, 3, {});
  idle->setPoints(4);
  free(3).runs = {heatB};
  EXPECT_FLOAT_EQ(freeCompetitorResult(free(3), *heatB).points, 4);
}

TEST_F(FreeCompetitorResult, ADestroyedRunLeavesTheFreeCompetitorsRuns) {
  TRun* heatA = makeRun("Heat A", 0);
  TRun* heatB = makeRun("Heat B", 0);
  seat(heatA, 0, 1, {10, 70, 130});
  seat(heatB, 1, 1, {10, 80, 150});
  free(1).runs = {heatA, heatB};
  EXPECT_EQ(freeCompetitorResult(free(1), *heatB).value, 60000);
  group->removeRun(heatA);
  ASSERT_EQ(free(1).runs.size(), 1u);
  EXPECT_EQ(free(1).runs[0], heatB);
  EXPECT_EQ(freeCompetitorResult(free(1), *heatB).value, 70000);
}

}  // namespace
