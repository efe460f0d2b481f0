// Editing the run log from the run window: delete, undelete, exclude, the display and filtered
// lists, and replays that must leave no stale value behind.

#include <algorithm>
#include <iterator>
#include <random>

#include "platform/FileSystem.h"
#include "tests/core/RunFixture.h"

namespace {

using platform::ansi;

constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }
std::string z(std::string_view text) { return std::string(text) + std::string(1, '\0'); }

// What the replay derives, for comparing a run before and after an edit.
struct TSnapshot {
  std::vector<std::tuple<std::uint32_t, std::int32_t, std::uint32_t, std::int32_t, std::int32_t>> entries;
  std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::size_t>>
      competitors;
  bool operator==(const TSnapshot&) const = default;
};

TSnapshot snapshot(const TRun& r) {
  TSnapshot out;
  for (const TRunHit* e : r.runLog())
    out.entries.emplace_back(e->flags, e->lap, e->lapTime, e->sectorCount, e->competitorId);
  for (const TRunCompetitor* c : r.competitors) {
    out.competitors.emplace_back(c->getLaps(), c->getBestLapTime(), c->getBestLapNumber(), c->getTotalTime(),
                                 c->getState(), c->states().size());
  }
  return out;
}

std::uint32_t rowOf(const TRun& r, const TRunHit* hit) {
  const auto& rows = r.isLogFilterOn() ? r.filteredList() : r.displayList();
  return static_cast<std::uint32_t>(std::find(rows.begin(), rows.end(), hit) - rows.begin());
}

class Editing : public RunTest {
 protected:
  void race() {
    newRun();
    flag(s(0), HIT_GREEN);
    for (std::uint32_t car : {5u, 6u}) {
      std::uint64_t t = s(5 * car);
      for (int lap = 0; lap < 6; ++lap, t += 60000 + car * 1000) {
        pass(t, car);
        pass(t + 20000, car, 0x10);
      }
    }
  }
};

TEST_F(Editing, DeleteAndUndeleteGiveTheSameResultsAsBefore) {
  race();
  const TSnapshot before = snapshot(*run);
  for (std::size_t i = 1; i < run->runLog().size(); i += 3) {
    TRunHit* hit = run->runLog()[i];
    const std::uint32_t row = rowOf(*run, hit);
    if (row >= run->displayList().size()) continue;
    run->deleteHit(row);
    EXPECT_TRUE(hit->flags & HIT_DELETED);
    EXPECT_EQ(hit->lap, 0);
    EXPECT_NE(snapshot(*run), before);
    run->undeleteHit(rowOf(*run, hit));
    EXPECT_EQ(snapshot(*run), before) << "entry " << i;
  }
}

TEST_F(Editing, DeletingAHandEnteredPassingOrAFlagEntryRemovesItForGood) {
  race();
  TRunHit* hand = manual(s(100), 5);
  ASSERT_NE(hand, nullptr);
  TRunHit* yellow = flag(s(200), HIT_YELLOW);
  const std::size_t size = run->runLog().size();
  run->deleteHit(rowOf(*run, hand));
  run->deleteHitAt(rowOf(*run, yellow));
  ASSERT_EQ(run->runLog().size(), size - 2);
  for (std::size_t i = 0; i < run->runLog().size(); ++i)
    EXPECT_EQ(run->runLog()[i]->logIndex, static_cast<std::int32_t>(i));
  for (const TRunCompetitor* c : run->competitors) {
    for (const TRHC& st : c->states()) {
      EXPECT_NE(st.entry, nullptr);
      EXPECT_GE(st.entry->logIndex, 0);
    }
  }
  // A controller passing deleted by display row stays in every list, marked.
  TRunHit* kept = run->runLog()[1];
  run->deleteHitAt(rowOf(*run, kept));
  EXPECT_TRUE(kept->flags & HIT_DELETED);
  EXPECT_EQ(run->runLog()[1], kept);
}

TEST_F(Editing, DeletingAFlagEntryKeepsTheLatestSectorMarksRight) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 5);
  TRunHit* s1 = pass(s(30), 5, 0x10);
  TRunHit* yellow = flag(s(40), HIT_YELLOW);
  TRunHit* s2 = pass(s(50), 5, 0x20);
  EXPECT_FALSE(s1->flags & HIT_LATEST_SECTOR);
  EXPECT_TRUE(s2->flags & HIT_LATEST_SECTOR);
  run->deleteHit(rowOf(*run, yellow));
  TRunHit* line = pass(s(70), 5);
  EXPECT_FALSE(s1->flags & HIT_LATEST_SECTOR);
  EXPECT_FALSE(s2->flags & HIT_LATEST_SECTOR);
  EXPECT_EQ(line->sectorCount, 3);
  TRunHit* next = pass(s(90), 5, 0x10);
  EXPECT_TRUE(next->flags & HIT_LATEST_SECTOR);
  EXPECT_EQ(byTransponder(5)->lastState()->latestSectorHit, next);
}

TEST_F(Editing, AReplayDerivesEveryFieldAfresh) {
  newRun();
  flag(s(0), HIT_WARMUP);
  pass(s(10), 5);
  pass(s(30), 5, 0x10);
  TRunHit* line = pass(s(70), 5);
  ASSERT_EQ(line->sectorCount, 2);
  ASSERT_EQ(line->lapTime, 60000u);
  // A crossing entered by hand before it: its lap has no sector passing, so no sector columns.
  manual(s(50), 5);
  EXPECT_EQ(line->lapTime, 20000u);
  EXPECT_EQ(line->sectorCount, 0);
  EXPECT_EQ(line->sectorTimes[0], 0u);
  EXPECT_EQ(line->sectorTimes[1], 0u);
  // A start entered by hand just before the crossing makes it the first crossing of the race.
  flag(s(65), HIT_GREEN);
  EXPECT_EQ(line->lap, 0);
  EXPECT_EQ(line->lapTime, 0u);
  EXPECT_EQ(byTransponder(5)->getLaps(), 0);
  EXPECT_TRUE(line->flags & HIT_STATE_GREEN);
}

TEST_F(Editing, FlagStateBitsComeFromTheFlagEntriesLeftInTheLog) {
  newRun();
  TRunHit* warmUp = flag(s(0), HIT_WARMUP);
  TRunHit* start = flag(s(10), HIT_GREEN);
  const TRunHit* first = pass(s(20), 5);
  pass(s(80), 5);
  const TRunHit* finish = flag(s(100), HIT_FINISH);
  ASSERT_TRUE(first->flags & HIT_STATE_GREEN);
  run->deleteHit(rowOf(*run, warmUp));
  run->deleteHit(rowOf(*run, start));
  // A competitor whose first entry comes later: the finish is its second state, the other's
  // third; both must give it the same bits.
  manual(s(90), 6);
  for (const TRunHit* e : run->runLog()) {
    if (e->time < finish->time) {
      EXPECT_EQ(e->flags & HIT_STATE_BITS, 0u) << "entry " << e->logIndex;
    }
  }
  EXPECT_EQ(finish->flags & HIT_STATE_BITS, HIT_STATE_FINISH);
  const TSnapshot live = snapshot(*run);
  run = reload();
  EXPECT_EQ(snapshot(*run), live);
}

TEST_F(Editing, AStartDemotedByALaterWarmUpStaysAWarmUpEntryWhereverItIsReplayed) {
  newRun();
  pass(s(5), 5);
  const TRunHit* start = flag(s(10), HIT_GREEN);
  const TRunHit* lap = pass(s(70), 5);
  flag(s(100), HIT_WARMUP);
  ASSERT_FALSE(start->flags & HIT_EVENT_START);
  // Another competitor's first passing before the old start replays it again.
  manual(s(8), 6);
  EXPECT_EQ(start->flags & HIT_STATE_BITS, HIT_STATE_WARMUP);
  EXPECT_EQ(lap->flags & HIT_STATE_BITS, HIT_STATE_WARMUP);
  EXPECT_EQ(byTransponder(5)->getLaps(), 0);
  const TSnapshot live = snapshot(*run);
  run = reload();
  EXPECT_EQ(snapshot(*run), live);
}

TEST_F(Editing, ADeletedHandEnteredCrossingIsAsIfItHadNeverBeenEntered) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 5);
  pass(s(30), 5, 0x20);
  TRunHit* hand = manual(s(35), 5);
  pass(s(50), 5, 0x10);
  const TRunCompetitor* c = byTransponder(5);
  ASSERT_EQ(c->invertedDirection, 0) << "the loops lie in two laps";
  run->deleteHit(rowOf(*run, hand));
  // Without it the lap from 10 s met loop 2 before loop 1.
  EXPECT_EQ(c->invertedDirection, 1);
  EXPECT_EQ(c->lastState()->lapFromLine, 1);
  EXPECT_EQ(c->lastState()->sectorPosition, 2);
  const TSnapshot live = snapshot(*run);
  run = reload();
  EXPECT_EQ(snapshot(*run), live);
  EXPECT_EQ(byTransponder(5)->invertedDirection, 1);
}

TEST_F(Editing, AStoredSequencePitOutIsNotAlsoAPitIn) {
  newRun();
  const auto path = run->hitsFilePath();
  run.reset();
  // As written after a replay: the derived bits are in the file.
  ASSERT_TRUE(platform::saveFileAtomically(
      path,
      z("HIT:4096,1709294400000,-1,0,-1,5,0,0") + z("") + ",0,0\r\n" +
          z("HIT:" + std::to_string(HIT_PASSING | HIT_PIT_IN | HIT_SEQUENCE_LOOP) + ",1709294460000,-1,0,-1,5,0,0") +
          z("") + ",0,192\r\n" +
          z("HIT:" + std::to_string(HIT_PASSING | HIT_PIT_OUT | HIT_SEQUENCE_LOOP | HIT_AFTER_FINISH) +
            ",1709294490000,-1,0,-1,5,0,0") +
          z("") + ",0,192\r\n"));
  run = readBack("RUNID:1\r\n", 1);
  ASSERT_EQ(run->runLog().size(), 3u);
  const TRunHit* out = run->runLog()[2];
  EXPECT_EQ(out->flags & (HIT_PIT_IN | HIT_PIT_OUT | HIT_AFTER_FINISH), HIT_PIT_OUT);
  EXPECT_EQ(out->lapTime, 30000u);
}

TEST_F(Editing, DisplayAndFilteredLists) {
  newRun();
  flag(s(0), HIT_GREEN);
  TRunHit* a = pass(s(10), 5);
  TRunHit* s1 = pass(s(30), 5, 0x10);
  TRunHit* other = pass(s(35), 6);
  EXPECT_EQ(run->displayList().size(), 4u);
  TRunHit* s2 = pass(s(50), 5, 0x20);
  // The earlier sector row of the lap gives way to the later one.
  EXPECT_EQ(run->displayList(), (std::vector<TRunHit*>{run->runLog()[0], a, other, s2}));
  pass(s(60), 5, 0x40);  // a pit passing takes the latest sector row's place too
  EXPECT_EQ(std::count(run->displayList().begin(), run->displayList().end(), s2), 0);
  TRunHit* line = pass(s(70), 5);
  EXPECT_EQ(std::count(run->displayList().begin(), run->displayList().end(), s2), 0);
  const std::vector<TRunHit*> incremental = run->displayList();
  run->updateDisplayList(nullptr);
  EXPECT_EQ(run->displayList(), incremental);
  EXPECT_EQ(std::count(run->displayList().begin(), run->displayList().end(), s1), 0);

  run->filterHits(6);
  EXPECT_TRUE(run->isLogFilterOn());
  EXPECT_EQ(run->hitCount(), 2) << "the start and transponder 6";
  EXPECT_EQ(run->getHit(0), run->runLog()[0]);
  EXPECT_EQ(run->getHit(1), other);
  EXPECT_EQ(run->getHit(2), nullptr);
  run->filterHits(-1);
  EXPECT_FALSE(run->isLogFilterOn());
  EXPECT_EQ(run->getHit(static_cast<std::uint32_t>(run->hitCount() - 1)), line);
  EXPECT_EQ(run->hasNoHits(), 0);
  // Rows outside the list do nothing.
  run->deleteHit(1000);
  run->undeleteHit(1000);
  run->setHitExcluded(1000, 1);
  run->deleteHitAt(1000);
  EXPECT_EQ(run->displayList(), incremental);
}

TEST_F(Editing, DraggingAHandEnteredPassingRetimesItsLap) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 5);
  TRunHit* hand = manual(s(40), 5);
  pass(s(70), 5);
  pass(s(80), 6);
  ASSERT_EQ(hand->lapTime, 30000u);
  // Drag the passing below the crossing at 70 s, as the run window does.
  const std::uint32_t from = rowOf(*run, hand);
  const std::uint32_t to = from + 1;
  const std::uint64_t startTime = hand->time;
  hand->time = run->displayList()[to]->time + 1;
  run->resortHits(static_cast<std::int32_t>(from), static_cast<std::int32_t>(to));
  run->replayHit(hand);
  run->replayHitsFrom(static_cast<std::int32_t>(from), startTime);
  EXPECT_EQ(run->runLog()[3], hand);
  EXPECT_EQ(run->runLog()[2]->lapTime, 60000u);
  EXPECT_EQ(hand->lap, 2);
  EXPECT_EQ(hand->lapTime, 1u);
  const TRunCompetitor* c = byTransponder(5);
  ASSERT_EQ(c->states().size(), 4u);
  EXPECT_EQ(c->states()[3].entry, hand);
}

}  // namespace

namespace {

// The display and filtered lists as a rebuild from the log makes them: a sector row shows
// while it is its competitor's latest sector and nothing of its transponder passed since.
std::vector<TRunHit*> rebuiltDisplay(const TRun& r) {
  std::vector<TRunHit*> rows;
  const std::vector<TRunHit*>& log = r.runLog();
  for (std::size_t j = 0; j < log.size(); ++j) {
    const TRunHit* e = log[j];
    bool shown = !(e->flags & HIT_SECTOR);
    if (!shown && (e->flags & HIT_LATEST_SECTOR)) {
      shown = std::none_of(log.begin() + static_cast<std::ptrdiff_t>(j) + 1, log.end(), [e](const TRunHit* later) {
        return (later->flags & HIT_PASSING) && later->transponder == e->transponder;
      });
    }
    if (shown) rows.push_back(log[j]);
  }
  return rows;
}

// Re-sorting the stretch an entry crossed mends every list as a rebuild of the whole log would,
// with sector rows whose visibility the move changes, and with the filter on.
TEST_F(Editing, ResortingTheCrossedRowsGivesTheListsARebuildGives) {
  std::mt19937 random(112);
  for (const std::int32_t filter : {-1, 3}) {
    SCOPED_TRACE(filter);
    newRun();
    flag(s(0), HIT_GREEN);
    for (std::uint64_t lap = 0; lap < 6; ++lap) {
      for (std::uint32_t t = 1; t <= 4; ++t) {
        const std::uint64_t at = 10 + lap * 60 + t * 3;
        pass(s(at), t);
        pass(s(at + 20), t, 0x10);
        if (lap < 5 || t % 2 == 0) pass(s(at + 40), t, 0x20);  // 1 and 3 end on a first sector
      }
      if (lap % 2 == 1) manual(s(30 + lap * 60), 1 + static_cast<std::uint32_t>(lap % 4));
      if (lap == 3) flag(s(200), HIT_YELLOW);
    }
    run->filterHits(filter);
    for (int round = 0; round < 200; ++round) {
      SCOPED_TRACE(round);
      const std::vector<TRunHit*>& rows = run->displayList();
      TRunHit* moved = run->runLog()[random() % run->runLog().size()];
      const auto at = std::find(rows.begin(), rows.end(), moved);
      if (at == rows.end()) continue;  // a hidden sector row is never dragged
      const std::uint64_t time = s(0) + random() % 420000;
      const auto earliest = std::min(moved->time, time);
      const auto latest = std::max(moved->time, time);
      const auto first = std::partition_point(rows.begin(), rows.end(), [&](const TRunHit* e) { return e->time < earliest; });
      const auto last = std::partition_point(rows.begin(), rows.end(), [&](const TRunHit* e) { return e->time <= latest; });
      const auto from = static_cast<std::int32_t>(std::min(first, at) - rows.begin());
      const auto to = static_cast<std::int32_t>(std::max(last - 1, at) - rows.begin());
      moved->time = time;
      run->resortHits(from, std::max(from, to));
      const std::vector<TRunHit*>& log = run->runLog();
      ASSERT_TRUE(std::is_sorted(log.begin(), log.end(), [](const TRunHit* a, const TRunHit* b) { return a->time < b->time; }));
      for (std::size_t j = 0; j < log.size(); ++j) ASSERT_EQ(log[j]->logIndex, static_cast<std::int32_t>(j));
      const std::vector<TRunHit*> display = rebuiltDisplay(*run);
      ASSERT_EQ(run->displayList(), display);
      if (filter >= 0) {
        std::vector<TRunHit*> filtered;
        std::copy_if(display.begin(), display.end(), std::back_inserter(filtered), [&](const TRunHit* e) {
          return e->transponder == static_cast<std::uint32_t>(filter) || !(e->flags & HIT_PASSING);
        });
        ASSERT_EQ(run->filteredList(), filtered);
      }
    }
    // The flag entries went along: the run's state and start read them.
    run->recalculate(0);
    EXPECT_EQ(run->displayList(), rebuiltDisplay(*run));
  }
}

}  // namespace
