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

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kT0 = 1709294400000ULL;  // a whole second
constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

class ProtocolRows : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.setSystemMs(kT0);
    platform::setClock(&clock);
    TRun::resetSaveCounter();
    event = std::make_unique<TSportEvent>("E", fs::path(), nullptr, (dir.path() / "ev").string());
    event->appendClass(new TClassInfo(u"A", 1));
    event->appendClass(new TClassInfo(u"B", 2));
    group = event->addGroup("G");
  }
  void TearDown() override {
    event.reset();
    platform::setClock(nullptr);
  }

  void registerCompetitor(std::int32_t id, std::int32_t classId, std::int32_t transponder) {
    auto* info = new TCompetitorInfo(id);
    info->setNumber(id * 10);
    info->setName(platform::utf8ToUtf16("R" + std::to_string(id)));
    info->setClassId(classId);
    info->setTransponder(transponder);
    event->appendCompetitor(info);
  }

  TRun* newRun(const std::string& name) {
    TRun* run = event->addRun(group, name);
    run->hitCount();
    run->addHit(static_cast<std::int64_t>(s(0)), 0, HIT_GREEN, "", 1, 0, 0, 0);
    return run;
  }

  static TRunHit* pass(TRun* run, std::uint64_t t, std::uint32_t transponder, std::uint16_t kind = 0) {
    return run->addHit(static_cast<std::int64_t>(t), transponder, HIT_PASSING, "", 1, 0, kind, 0);
  }
  // Laps of the given lengths (seconds), starting with a crossing at `from`.
  static void laps(TRun* run, std::uint32_t transponder, std::uint64_t from, std::initializer_list<std::uint64_t> lengths) {
    pass(run, s(from), transponder);
    for (std::uint64_t length : lengths) pass(run, s(from += length), transponder);
  }
  static TRunCompetitor* byTransponder(TRun* run, std::uint32_t transponder) {
    for (TRunCompetitor* c : run->competitors) {
      if (c->getTransponder() == transponder) return c;
    }
    return nullptr;
  }
  static void exclude(TRun* run, TRunHit* hit) {
    hit->flags |= HIT_EXCLUDED;
    run->replayHit(hit);
  }

  TComplexProtocol& protocolOver(std::initializer_list<TRun*> runs, std::int32_t sortMode, std::int32_t split = 0) {
    TComplexProtocol* p = event->addProtocol("P");
    for (TRun* run : runs) p->addSourceRun(run);
    p->setSortMode(sortMode);
    p->setSplitClasses(split);
    p->collectResults();
    return *p;
  }

  static std::vector<std::string> names(const std::vector<TPC*>& rows) {
    std::vector<std::string> out;
    for (const TPC* row : rows) out.push_back(row->name);
    return out;
  }

  platform::TManualClock clock;
  TempDir dir;
  std::unique_ptr<TSportEvent> event;
  Vantor::TGroup* group = nullptr;
};

// The fixture of the merge: two heats; registered 5 (class A) and 6 (class B) in both, 7
// (class A) in the first only; free competitor 5 in both; an unknown transponder in each heat
// under the same run-local id. The second heat is run backwards over two sector loops.
class ProtocolMerge : public ProtocolRows {
 protected:
  void SetUp() override {
    ProtocolRows::SetUp();
    registerCompetitor(5, 1, 105);
    registerCompetitor(6, 2, 106);
    registerCompetitor(7, 1, 107);

    heat1 = newRun("heat 1");
    laps(heat1, 105, 10, {60, 55, 60});
    laps(heat1, 106, 11, {64, 65});
    laps(heat1, 901, 14, {76});  // unknown, the third competitor of the heat
    laps(heat1, 107, 12, {60});
    TRunHit* fast = pass(heat1, s(120), 107);  // 48 s, excluded
    laps(heat1, 905, 13, {67});                // the free competitor
    exclude(heat1, fast);
    freeIn(heat1);
    TRunCompetitor* r5 = byTransponder(heat1, 105);
    r5->setQualificationLaps(2, 2, {});  // only lap 3 counts
    r5->setBestLapPenalty(1000);
    r5->setLapsPenalty(-1);
    r5->setTimePenalty(5000);
    r5->setPoints(10);
    TRunCompetitor* r6 = byTransponder(heat1, 106);
    r6->setQualificationLaps(3, 0, {1});
    r6->setPositionPenalty(2);
    r6->setPenaltyOrder(7);
    r6->setPoints(8);
    byTransponder(heat1, 107)->setTimePenalty(2000);
    byTransponder(heat1, 107)->setPoints(6);
    byTransponder(heat1, 905)->setQualificationLaps(1, 1, {});
    byTransponder(heat1, 905)->setPoints(5);

    heat2 = newRun("heat 2");
    // Loop 2 before loop 1: the heat is run backwards. Lap 1: 20 + 25 + 15; lap 2 (excluded):
    // 16 + 24 + 12; lap 3: 22 + 23 + 15.
    pass(heat2, s(10), 105);
    pass(heat2, s(30), 105, 0x20);
    pass(heat2, s(55), 105, 0x10);
    pass(heat2, s(70), 105);
    pass(heat2, s(86), 105, 0x20);
    pass(heat2, s(110), 105, 0x10);
    TRunHit* excluded = pass(heat2, s(122), 105);
    pass(heat2, s(144), 105, 0x20);
    pass(heat2, s(167), 105, 0x10);
    pass(heat2, s(182), 105);
    laps(heat2, 106, 12, {63});
    laps(heat2, 902, 15, {80});  // another unknown, the third competitor of this heat too
    laps(heat2, 905, 13, {64});
    exclude(heat2, excluded);
    freeIn(heat2);
    byTransponder(heat2, 105)->setName("R5 later");
    byTransponder(heat2, 105)->setPoints(10);
    byTransponder(heat2, 106)->setPoints(7);
  }

  // The competitor of transponder 905 is free competitor 5.
  void freeIn(TRun* run) {
    TRunCompetitor* c = byTransponder(run, 905);
    ASSERT_NE(c, nullptr);
    c->freeCompetitorId = 5;
    c->setName("Free five");
  }

  const TPC* rowOf(const TComplexProtocol& p, const std::string& name) const {
    for (const TPC* row : p.rows()) {
      if (row->name == name) return row;
    }
    return nullptr;
  }

  TRun* heat1 = nullptr;
  TRun* heat2 = nullptr;
};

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

TEST_F(ProtocolMerge, FieldKeys) {
  event->setEventName("Race");
  event->setEventPlace("Track");
  event->setDates(*platform::encodeDate(2024, 6, 15), *platform::encodeDate(2024, 6, 16));
  event->setRaceMarshall(-1, "M1");
  event->setRaceMarshall(-1, "M2");
  event->setRaceChief("Chief");
  event->setRaceMainSecr("Secr");
  event->setRaceMainArbiter("Arbiter");
  event->setOrganizators("Org");
  TComplexProtocol& p = protocolOver({heat1, heat2}, 1);
  p.setHeader("H1\r\nH2");
  const auto indexOf = [&](const std::string& name) {
    const auto at = std::find(p.rows().begin(), p.rows().end(), rowOf(p, name));
    return static_cast<std::int32_t>(at - p.rows().begin());
  };
  const std::string u1 = TRunCompetitor::unknownName(901);
  const TPC* r5 = rowOf(p, "R5 later");
  const std::string now = platform::formatTimeHN(platform::currentClock().localNow());
  struct Case {
    std::string key;
    std::string row;  // empty: no rows, as in a header
    std::string text;
  };
  const Case cases[] = {
      {"total_time", "R5 later", formatLapTime(static_cast<std::uint32_t>(r5->totalTime))},
      {"TOTAL_TIME", "R5 later", formatLapTime(static_cast<std::uint32_t>(r5->totalTime))},
      {"race_marshall_caption_1", "", platform::ansi("Спорт. комиссар:")},
      {"race_marshall_caption_9", "", ""},
      {"race_marshall_name_2", "", "M2"},
      {"RACE_MARSHALL_NAME_2", "", ""},
      {"current_date", "", "01.03.2024"},
      {"current_time", "", now},
      {"current_datetime", "", "01.03.2024 " + now},
      {"race_name", "", "Race"},
      {"Race_Name", "", "Race"},
      {"race_place", "", "Track"},
      {"race_date", "", "15.06.2024"},
      {"organizators", "", "Org"},
      {"runheader", "", "H1\r\nH2"},
      {"race_chief_name", "", "Chief"},
      {"race_main_secr_name", "", "Secr"},
      {"race_main_arbiter_name", "", "Arbiter"},
      {"pos", "R6", std::to_string(indexOf("R6") + 1)},
      {"num", "R6", "60"},
      {"pilot_name", "R6", "R6"},
      {"pilot_class", "R6", "B"},
      {"pilot_class", "R5 later", "A"},
      // Free competitor 5 is not registered competitor 5 of class A.
      {"pilot_class", "Free five", ""},
      {"best_lap_time_n:0", "R5 later", ""},
      {"best_lap_time_n:1", "R5 later", "1:00.000"},
      {"best_lap_time_n:4", "R5 later", "52.000"},
      {"best_lap_time_n:5", "R5 later", ""},
      {"best_lap_time:0", "R6", "1:04.000"},
      {"best_lap_time:1", "R6", "1:03.000"},
      {"best_lap_time:2", "R6", ""},
      {"best_lap_time:-1", "R6", ""},
      {"BEST_LAP_TIME:0", "R6", ""},
      {"best_lap_time:1", "R7", ""},
      {"best_lap_time:0", u1, "1:16.000"},
      {"best_lap_time", "R6", "1:03.000"},
      {"best_lap_n", "R6", "1"},
      {"diff", "R6", gapText(*rowOf(p, "R6"))},
      {"points:0", "R6", "8"},
      {"points:1", "R6", "7"},
      {"points", "R6", "15"},
      {"points", u1, ""},
      {"points:0", u1, "0"},
      {"lap_count", "R5 later", "6(-1)"},
      {"lap_time:0", "R5 later", ""},
      {"lap_time:1", "R5 later", "1:00.000"},
      {"lap_time:2", "R5 later", "55.000"},
      {"lap_time:7", "R5 later", ""},
      {"qual_lap_time:2", "R6", "TO DO"},
      {"nope", "R6", ""},
      {"", "R6", ""},
      // Row keys in a header or footer have no row to read.
      {"pos", "", ""},
      {"pilot_name", "", ""},
      {"total_time", "", ""},
      {"best_lap_time:0", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " / " + c.row);
    if (c.row.empty()) {
      EXPECT_EQ(p.templateFieldText(c.key, 0, nullptr), c.text);
    } else {
      ASSERT_NE(rowOf(p, c.row), nullptr);
      EXPECT_EQ(p.templateFieldText(c.key, indexOf(c.row), &p.rows()), c.text);
    }
  }
  // Past the end of the rows.
  EXPECT_EQ(p.templateFieldText("pilot_name", static_cast<std::int32_t>(p.rows().size()), &p.rows()), "");
  // pos counts within the list it is given: a class list restarts it.
  EXPECT_EQ(p.templateFieldText("pos", 1, &p.classLists()[0]->rows), "2");
  p.setSortMode(2);
  EXPECT_EQ(p.templateFieldText("total_time", indexOf("R5 later"), &p.rows()), "5:47.000");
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
  const std::pair<std::int32_t, std::string> gaps[] = {
      {1500, "+01.500"}, {65000, "+1:05.000"}, {-2, platform::ansi("+2 кр")}, {0, ""}};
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
