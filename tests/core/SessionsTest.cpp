// Sessions of one run log: a warm-up after a race turns the race into a warm-up session without
// renumbering its rows, a start placed before a warm-up belongs to the warm-up session live as
// after a reload, the run state follows the log, a sector row leaves the run-log list when any
// later passing of its transponder arrives, and a recalculation reads a stored log first.

#include <algorithm>
#include <vector>

#include "tests/core/RunFixture.h"

namespace {

constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

// What the run-log list shows of each entry, and what the run says of its start.
struct TRows {
  std::vector<std::uint32_t> flags;
  std::vector<std::int32_t> laps;
  std::vector<std::uint32_t> lapTimes;
  std::vector<std::int32_t> leaderLaps;
  std::vector<std::int32_t> displayed;  // log indexes of the display list
  std::int32_t started = 0;
  std::uint64_t startTime = 0;
  std::int32_t runState = 0;
  bool operator==(const TRows&) const = default;
};

TRows rowsOf(const TRun& r) {
  TRows out;
  for (const TRunHit* e : r.runLog()) {
    out.flags.push_back(e->flags);
    out.laps.push_back(e->lap);
    out.lapTimes.push_back(e->lapTime);
    out.leaderLaps.push_back(e->leaderLap);
  }
  for (const TRunHit* e : r.displayList()) out.displayed.push_back(e->logIndex);
  out.started = r.isStarted();
  out.startTime = r.startHitTime();
  out.runState = r.getRunState();
  return out;
}

class Sessions : public RunTest {
 protected:
  // Live rows, then the same run read back from its files, then that run recalculated.
  void expectSameAfterReloadAndRecalculation(const TRows& live) {
    run = reload();
    EXPECT_TRUE(rowsOf(*run) == live) << "reloaded";
    run->recalculate(0);
    EXPECT_TRUE(rowsOf(*run) == live) << "recalculated";
  }
};

// ---- A warm-up after a race ----

TEST_F(Sessions, AWarmUpAfterARaceKeepsTheRaceRowsNumbered) {
  for (const std::int32_t zeroLap : {0, 1}) {
    SCOPED_TRACE(zeroLap);
    newRun().setZeroLap(zeroLap);
    flag(s(0), HIT_WARMUP);
    pass(s(10), 5);
    pass(s(70), 5);
    pass(s(80), 6);
    flag(s(100), HIT_GREEN);
    std::vector<TRunHit*> race;
    for (std::uint64_t t = 110; t <= 230; t += 60) {
      race.push_back(pass(s(t), 5));
      race.push_back(pass(s(t + 5), 6));
    }
    flag(s(260), HIT_FINISH);
    std::vector<std::int32_t> laps;
    std::vector<std::uint32_t> lapTimes;
    for (const TRunHit* e : race) {
      laps.push_back(e->lap);
      lapTimes.push_back(e->lap > 0 ? e->lapTime : 0);
    }
    ASSERT_EQ(laps, (std::vector<std::int32_t>{0, 0, 1, 1, 2, 2}));

    flag(s(300), HIT_WARMUP);
    pass(s(310), 5);
    pass(s(370), 5);
    std::vector<std::int32_t> lapsAfter;
    std::vector<std::uint32_t> lapTimesAfter;
    for (const TRunHit* e : race) {
      lapsAfter.push_back(e->lap);
      lapTimesAfter.push_back(e->lap > 0 ? e->lapTime : 0);
      EXPECT_TRUE(e->flags & HIT_STATE_WARMUP);
    }
    EXPECT_EQ(lapsAfter, laps);
    EXPECT_EQ(lapTimesAfter, lapTimes);
    EXPECT_EQ(byTransponder(5)->getLaps(), 0);
    expectSameAfterReloadAndRecalculation(rowsOf(*run));
  }
}

// ---- A start placed before a warm-up ----

TEST_F(Sessions, AStartPlacedBeforeAWarmUpBelongsToTheWarmUpSessionLiveAsAfterAReload) {
  enum class How { StartSignal, GreenEntry, Drag, DemotedStartDeleted };
  for (const How how : {How::StartSignal, How::GreenEntry, How::Drag, How::DemotedStartDeleted}) {
    SCOPED_TRACE(static_cast<int>(how));
    newRun();
    flag(s(0), HIT_WARMUP);
    pass(s(10), 5);
    TRunHit* start = flag(s(100), HIT_GREEN);
    pass(s(110), 5);
    TRunHit* warmUp = flag(s(200), HIT_WARMUP);
    pass(s(210), 5);
    TRunHit* restart = flag(s(300), HIT_GREEN);
    pass(s(310), 5);
    ASSERT_FALSE(start->flags & HIT_EVENT_START);
    switch (how) {
      case How::StartSignal:  // the start box, its clock behind the warm-up entry
        EXPECT_EQ(pass(s(190), TRANSPONDER_START_TIME), restart);
        break;
      case How::GreenEntry:  // the later restart stays the start
        restart = flag(s(150), HIT_GREEN);
        break;
      case How::DemotedStartDeleted: {  // a green before the demoted start, which goes then
        restart = flag(s(50), HIT_GREEN);
        ASSERT_TRUE(restart->flags & HIT_EVENT_START) << "the demoted start's session ends the walk";
        const auto& rows = run->displayList();
        run->deleteHit(static_cast<std::uint32_t>(std::find(rows.begin(), rows.end(), start) - rows.begin()));
        break;
      }
      case How::Drag: {  // the restart dragged above the warm-up, as the run window does
        const auto& rows = run->displayList();
        const auto to = static_cast<std::int32_t>(std::find(rows.begin(), rows.end(), warmUp) - rows.begin());
        const auto from = static_cast<std::int32_t>(std::find(rows.begin(), rows.end(), restart) - rows.begin());
        restart->time = s(150);
        run->resortHits(to, from);
        run->replayHit(restart);
        run->replayHitsFrom(to, s(150));
        break;
      }
    }
    ASSERT_LT(restart->time, warmUp->time);
    EXPECT_FALSE(restart->flags & HIT_EVENT_START) << "the warm-up after it ends its session";
    const bool restarted = how == How::GreenEntry || how == How::DemotedStartDeleted;
    EXPECT_EQ(run->isStarted(), restarted ? 1 : 0);
    EXPECT_EQ(run->startHitTime(), restarted ? s(300) : 0u);
    EXPECT_EQ(run->flagState(), restarted ? 0 : 4);
    expectSameAfterReloadAndRecalculation(rowsOf(*run));
  }
}

// ---- The run state ----

TEST_F(Sessions, TheFinishedStateFollowsTheNewestStartWarmUpOrFinish) {
  struct TCase {
    const char* what;
    std::uint64_t signal;  // start signal time, 0 for none
    bool deleteFinish;
    bool finished;
  };
  for (const TCase& c : {TCase{"finished", 0, false, true}, TCase{"start signal after the finish", 700, false, false},
                         TCase{"start signal that leaves the finish after the start", 102, false, true},
                         TCase{"finish entry deleted", 0, true, false}}) {
    SCOPED_TRACE(c.what);
    newRun();
    flag(s(0), HIT_WARMUP);
    flag(s(100), HIT_GREEN);
    pass(s(110), 5);
    pass(s(170), 5);
    TRunHit* finish = flag(s(600), HIT_FINISH);
    pass(s(610), 5);
    if (c.signal != 0) {
      ASSERT_NE(pass(s(c.signal), TRANSPONDER_START_TIME), nullptr);
    }
    if (c.deleteFinish) {
      const auto& rows = run->displayList();
      run->deleteHit(static_cast<std::uint32_t>(std::find(rows.begin(), rows.end(), finish) - rows.begin()));
    }
    EXPECT_EQ((run->getRunState() & RUN_FINISHED) != 0, c.finished);
    expectSameAfterReloadAndRecalculation(rowsOf(*run));
  }
}

// ---- The display list ----

TEST_F(Sessions, ASectorRowLeavesTheListWhenAnyLaterPassingOfItsTransponderArrives) {
  struct TCase {
    const char* what;
    std::uint16_t kind;
    std::uint64_t at;  // seconds
  };
  for (const TCase& c : {TCase{"pit in", 0x40, 50}, TCase{"pit out", 0x50, 50}, TCase{"too short", 0x00, 45},
                         TCase{"next sector", 0x20, 50}, TCase{"crossing", 0x00, 80}}) {
    SCOPED_TRACE(c.what);
    newRun().setMinLapTime(40000);
    flag(s(0), HIT_GREEN);
    pass(s(10), 5);
    pass(s(20), 6);
    TRunHit* sector = pass(s(30), 5, 0x10);
    ASSERT_TRUE(sector->flags & HIT_LATEST_SECTOR);
    ASSERT_EQ(std::count(run->displayList().begin(), run->displayList().end(), sector), 1);
    TRunHit* later = pass(s(c.at), 5, c.kind);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(std::count(run->displayList().begin(), run->displayList().end(), sector), 0);
    EXPECT_EQ(std::count(run->displayList().begin(), run->displayList().end(), later), 1);
    expectSameAfterReloadAndRecalculation(rowsOf(*run));
  }
}

TEST_F(Sessions, ALateSectorPassingIsListedOnlyWhenNothingLaterOfItsTransponderIs) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 5);
  TRunHit* pit = pass(s(50), 5, 0x40);
  TRunHit* sector = pass(s(30), 5, 0x10);  // read late by the decoder
  EXPECT_EQ(std::count(run->displayList().begin(), run->displayList().end(), sector), 0);
  EXPECT_EQ(std::count(run->displayList().begin(), run->displayList().end(), pit), 1);
  expectSameAfterReloadAndRecalculation(rowsOf(*run));
}

// ---- Recalculation ----

TEST_F(Sessions, RecalculatingARunWhoseLogWasNotReadYetReadsItFirst) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 5);
  pass(s(70), 5);
  flag(s(100), HIT_FINISH);
  platform::TRecordWriter writer;
  run->saveRun(&writer);
  const std::int32_t id = run->getRunId();
  run.reset();
  for (const std::int32_t save : {0, 1}) {
    SCOPED_TRACE(save);
    TRun stored(id, "run", dir.path().string(), &event, nullptr);
    platform::TRecordReader reader(writer.bytes());
    std::string_view first;
    reader.next(first);
    stored.loadRun(reader);
    ASSERT_EQ(stored.hitsLoaded(), 0);
    ASSERT_EQ(stored.getRunState(), RUN_FINISHED);
    stored.recalculate(save);
    EXPECT_EQ(stored.getRunState(), RUN_FINISHED);
    EXPECT_EQ(stored.runLog().size(), 4u);
    ASSERT_EQ(stored.competitorCount(), 1);
    EXPECT_EQ(stored.getCompetitor(0)->getLaps(), 1);
  }
}

}  // namespace
