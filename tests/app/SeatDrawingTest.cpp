/*
 * Checks how TSeatDrawing changes the entries of a run when competitors are dropped on it, dragged
 * from it, deleted or reset to seats. A seat is an entry with an empty name. Registered drops go
 * by competitor id and transponder, while free drops fill seats and leave their id in
 * freeCompetitorId, which is -1 elsewhere. The tests work on a real event in a temporary folder
 * and read the result back from run->competitors. They also watch startingGrid, which holds
 * pointers to entries and is emptied by a drop that seats someone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "app/TSeatDrawing.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/DataRoot.h"
#include "tests/TempDir.h"

namespace fs = std::filesystem;

namespace {

class SeatDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setDataRoot(root.path().string());
    event = std::make_unique<TSportEvent>("ev", root.path() / "Data", nullptr, folder().string());
    group = event->addGroup("G");
    run = event->addRun(group, "R");
    run->hitCount();
  }
  // The event goes while its folder and the data root are still in place; only then is the root
  // cleared.
  void TearDown() override {
    event.reset();
    platform::setDataRoot(std::string());
  }
  fs::path folder() const { return root.path() / "ev"; }
  // A fresh empty run of the same event, for cases in a loop.
  void freshRun() {
    run = event->addRun(group, "R");
    run->hitCount();
  }
  // An id already registered is left as it is, transponder included. Loops rely on this, since
  // each fresh run of the one event asks for ids 100 and up again.
  void registration(std::int32_t id, std::int32_t transponder) {
    if (event->findCompetitorById(id) != nullptr) return;
    auto* info = new TCompetitorInfo(id);
    info->setNumber(id);
    info->setTransponder(transponder);
    event->appendCompetitor(info);
  }
  // A run of `count` entries named "E<i>" with the seats (empty names) at the given rows.
  void entriesWithSeats(int count, std::set<int> seatRows) {
    // For example, count 4 with seats {1, 3} gives the names "E0", "", "E2", "" under ids 100 to
    // 103.
    for (int i = 0; i < count; ++i) {
      registration(100 + i, 0);
      run->addCompetitor(100 + i, seatRows.count(i) != 0 ? std::string() : "E" + std::to_string(i));
    }
  }
  // The row is not checked against the size, so it must be an existing entry.
  std::string nameAt(int row) const { return run->competitors[static_cast<std::size_t>(row)]->getName(); }
  std::int32_t freeIdAt(int row) const { return run->competitors[static_cast<std::size_t>(row)]->freeCompetitorId; }

  TempDir root;
  std::unique_ptr<TSportEvent> event;
  Vantor::TGroup* group = nullptr;
  TRun* run = nullptr;
  std::mt19937 random{1};
};

TEST_F(SeatDrawingTest, RegisteredDropRefusesSharedTranspondersAndKeepsTheGrid) {
  registration(1, 5);
  registration(2, 5);
  registration(3, 0);
  registration(4, 0);
  run->addCompetitor(3, "C");
  // The empty second slot makes the size 2, so an untouched grid can be told from one rebuilt from
  // the single entry.
  run->startingGrid = {run->competitors[0], nullptr};
  EXPECT_EQ(TSeatDrawing::registeredDrop(*event, *run, {1, 2}, {"A", "B"}),
            TSeatDrawing::TRegisteredDrop::SharedTransponder);
  EXPECT_EQ(run->competitorCount(), 1);
  EXPECT_EQ(run->startingGrid.size(), 2u) << "a refused drop changes nothing";
  EXPECT_EQ(TSeatDrawing::registeredDrop(*event, *run, {3, 4}, {"C2", "D"}), TSeatDrawing::TRegisteredDrop::Added);
  EXPECT_EQ(run->competitorCount(), 2) << "transponder 0 is never shared; 3 keeps its one entry";
  EXPECT_EQ(run->findCompetitor(3)->getName(), "C2");
  EXPECT_TRUE(run->startingGrid.empty());
  // An id naming no registration is in no pair and is not seated.
  EXPECT_EQ(TSeatDrawing::registeredDrop(*event, *run, {1, 77}, {"A", "X"}), TSeatDrawing::TRegisteredDrop::Added);
  EXPECT_EQ(run->findCompetitor(77), nullptr);
  // The entries are 3, 4 and now 1. Its transponder 5 is shared with 2, but 2 is not in this drop,
  // so there is no clash.
  EXPECT_EQ(run->competitorCount(), 3);
}

// The run is finished and saved, then read again from disk, and the drop is made before the test
// asks for any hits. A drop that recalculated from an empty log would lose the finished state.
TEST_F(SeatDrawingTest, AFinishedRunWithUnreadHitsStaysFinishedAfterADrop) {
  registration(1, 5);
  registration(2, 6);
  const std::int32_t runId = run->getRunId();
  run->addCompetitor(1, "A");
  const std::int64_t t0 = 1700000000000;
  run->addHit(t0, 0, HIT_GREEN, "flag", 1, 0, 0, 0);
  // Transponder 5 belongs to competitor 1, so this is a crossing by an entry of the run.
  run->addHit(t0 + 10000, 5, HIT_PASSING, "", 1, 0, 0, 0);
  run->addHit(t0 + 100000, 0, HIT_FINISH, "flag", 1, 0, 0, 0);
  run->recalculate(1);
  ASSERT_EQ(run->getRunState() & RUN_FINISHED, RUN_FINISHED);
  event->save("", 0);
  event = std::make_unique<TSportEvent>("ev", root.path() / "Data", nullptr, folder().string());
  // The old run pointer belonged to the replaced event, so the run is looked up again by its id.
  run = event->findRunById(runId);
  ASSERT_NE(run, nullptr);
  ASSERT_EQ(TSeatDrawing::registeredDrop(*event, *run, {2}, {"B"}), TSeatDrawing::TRegisteredDrop::Added);
  EXPECT_EQ(run->getRunState() & RUN_FINISHED, RUN_FINISHED);
  EXPECT_EQ(run->hitCount(), 3u);
}

TEST_F(SeatDrawingTest, FreeCompetitorsTakeTheSeatsInOrderAndLeftoversAreReported) {
  struct Case {
    std::vector<std::int32_t> ids;
    TSeatDrawing::TFreeDrop outcome;
    std::vector<std::string> atSeats;  // names at rows 2, 5, 7
  };
  const std::vector<Case> cases = {
      {{1, 2, 3}, TSeatDrawing::TFreeDrop::Placed, {"F1", "F2", "F3"}},
      {{1, 2, 3, 4}, TSeatDrawing::TFreeDrop::NotEnoughSeats, {"F1", "F2", "F3"}},
      {{1, 2}, TSeatDrawing::TFreeDrop::Placed, {"F1", "F2", ""}},
      {{}, TSeatDrawing::TFreeDrop::Nothing, {"", "", ""}},
  };
  for (const Case& c : cases) {
    // The previous case filled seats, so each case needs untouched ones.
    freshRun();
    entriesWithSeats(8, {2, 5, 7});
    std::vector<std::string> names;
    for (std::int32_t id : c.ids) names.push_back("F" + std::to_string(id));
    EXPECT_EQ(TSeatDrawing::freeDrop(*run, c.ids, names, 0, false, random), c.outcome);
    EXPECT_EQ((std::vector<std::string>{nameAt(2), nameAt(5), nameAt(7)}), c.atSeats);
    // An empty drop leaves row 2 a seat with no free competitor, so its id is checked only when
    // someone was dropped.
    if (!c.ids.empty()) {
      EXPECT_EQ(freeIdAt(2), 1);
    }
    // Row 0 is the target passed to the drop, yet it keeps its entry: several competitors go to
    // the seats and not to the target.
    EXPECT_EQ(nameAt(0), "E0");
    EXPECT_EQ(freeIdAt(0), -1);
  }
}

TEST_F(SeatDrawingTest, OneFreeCompetitorTakesTheTargetRowWhateverItHolds) {
  entriesWithSeats(3, {1});
  run->startingGrid = {run->competitors[0]};
  // Row 1 is a free seat, but a single competitor goes to the target row and replaces E0 there.
  EXPECT_EQ(TSeatDrawing::freeDrop(*run, {9}, {"Z"}, 0, false, random), TSeatDrawing::TFreeDrop::Placed);
  EXPECT_EQ(nameAt(0), "Z");
  EXPECT_EQ(freeIdAt(0), 9);
  EXPECT_TRUE(run->startingGrid.empty());
  // Seating nobody leaves the stored grid: one aimed past the entries, several without a seat.
  run->startingGrid = {run->competitors[2]};
  // With three entries the valid rows are 0 to 2, so 3 is just past the end and -1 just before the
  // start.
  for (std::int32_t past : {3, -1})
    EXPECT_EQ(TSeatDrawing::freeDrop(*run, {8}, {"Y"}, past, false, random), TSeatDrawing::TFreeDrop::Nothing);
  EXPECT_EQ(nameAt(1), "");
  // Fills the last seat; the rows now hold Z, E1 and E2, so two competitors find no place.
  run->competitors[1]->setName("E1");
  EXPECT_EQ(TSeatDrawing::freeDrop(*run, {7, 8}, {"X", "Y"}, 0, true, random), TSeatDrawing::TFreeDrop::NotEnoughSeats);
  EXPECT_EQ(run->startingGrid.size(), 1u);
}

TEST_F(SeatDrawingTest, ShuffleIsABijectionReproduciblePerSeedAndReachesEveryPlacement) {
  std::set<std::vector<std::string>> placements;
  // If the six placements were equally likely, a given one would be missed by 200 draws with a
  // chance of (5/6)^200, about 1.5e-16. The seeds are fixed, so a rerun repeats the same draws.
  for (unsigned seed = 0; seed < 200; ++seed) {
    std::map<int, std::vector<std::string>> bySeats;
    for (int seatCount : {3, 2}) {
      std::vector<std::string> first;
      // The second attempt starts from an equal run and a generator with the same seed, so it must
      // give the same placement.
      for (int attempt = 0; attempt < 2; ++attempt) {
        freshRun();
        // With two seats row 0 keeps E0 and one of the three competitors is left over; row 2 is
        // never a seat.
        entriesWithSeats(4, seatCount == 3 ? std::set<int>{0, 1, 3} : std::set<int>{1, 3});
        std::mt19937 r(seed);
        const auto outcome = TSeatDrawing::freeDrop(*run, {1, 2, 3}, {"A", "B", "C"}, 0, true, r);
        EXPECT_EQ(outcome, seatCount == 3 ? TSeatDrawing::TFreeDrop::Placed : TSeatDrawing::TFreeDrop::NotEnoughSeats);
        std::vector<std::string> got = {nameAt(0), nameAt(1), nameAt(3)};
        if (attempt == 0) first = got;
        else {
          EXPECT_EQ(got, first) << "seed " << seed;
        }
        // The multiset keeps repeated names and the set drops them, so A, A, B would give 3
        // against 2.
        std::multiset<std::string> placed;
        for (const auto& c : run->competitors)
          if (c->freeCompetitorId >= 0) placed.insert(c->getName());
        EXPECT_EQ(placed.size(), static_cast<std::size_t>(seatCount));
        EXPECT_EQ(std::set<std::string>(placed.begin(), placed.end()).size(), placed.size()) << "no one twice";
        // Two-seat results also contain E0 and would raise the count above the 3! = 6 placements
        // expected below.
        if (seatCount == 3) placements.insert(got);
      }
    }
  }
  EXPECT_EQ(placements.size(), 6u) << "every placement of three into three";
}

TEST_F(SeatDrawingTest, DragOfMixedSelectionIsFreeElseRegisteredWithoutUnknownRows) {
  entriesWithSeats(3, {});
  // One entry with a free id turns the whole selection into free content; the other entry then
  // contributes its -1, not its registration id 100.
  run->competitors[1]->freeCompetitorId = 4;
  auto mixed = TSeatDrawing::dragContent(*event, {run->competitors[0], run->competitors[1]});
  EXPECT_TRUE(mixed.free);
  EXPECT_EQ(mixed.ids, (std::vector<std::int32_t>{-1, 4}));
  EXPECT_EQ(mixed.names, (std::vector<std::string>{"E0", "E1"}));
  run->competitors[1]->freeCompetitorId = -1;
  run->competitors[2]->setId(-2);  // an unknown transponder's entry
  // The selection order is rows 0, 2, 1. The unknown entry drops out with its name, so ids and
  // names still match by index.
  auto plain = TSeatDrawing::dragContent(*event, {run->competitors[0], run->competitors[2], run->competitors[1]});
  EXPECT_FALSE(plain.free);
  EXPECT_EQ(plain.ids, (std::vector<std::int32_t>{100, 101}));
  EXPECT_EQ(plain.names, (std::vector<std::string>{"E0", "E1"}));
}

TEST_F(SeatDrawingTest, DeleteTakesExactlyTheSelectedEntriesAndEmptiesTheGrid) {
  entriesWithSeats(3, {});
  // Two entries of one registration, as a transponder change after seating leaves them.
  run->competitors[2]->setId(100);
  // Rows 0 and 2 now share id 100, so only the pointer tells which entry is to go.
  TRunCompetitor* second = run->competitors[2];
  run->startingGrid = {second};
  EXPECT_EQ(TSeatDrawing::deleteEntries(*run, {}), 0);
  EXPECT_TRUE(run->startingGrid.empty()) << "emptied even with nothing selected";
  EXPECT_EQ(TSeatDrawing::deleteEntries(*run, {second}), 1);
  ASSERT_EQ(run->competitorCount(), 2);
  EXPECT_EQ(run->competitors[0]->getId(), 100) << "the other entry of the registration stays";
}

TEST_F(SeatDrawingTest, ResetMakesEveryEntryASeat) {
  entriesWithSeats(2, {});
  // Row 0 starts as a placed free competitor and row 1 as an ordinary entry; both must end as
  // seats.
  run->competitors[0]->freeCompetitorId = 3;
  TSeatDrawing::resetNames(*run);
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(nameAt(row), "");
    EXPECT_EQ(freeIdAt(row), -1);
  }
  EXPECT_EQ(TSeatDrawing::seats(*run).size(), 2u);
}

}  // namespace
