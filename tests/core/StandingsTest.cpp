// Standings of the run log: each passing's position among the competitors' newest passings at
// the moment it happened, the leading-lap marks and leader laps, and the run recalculated from
// its log.

#include <algorithm>

#include "tests/core/RunFixture.h"

namespace {

constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

// Flattens standingsAt into transponder numbers, first place first, so that a test can compare an
// order with a plain list such as {3, 1, 2}. The index is a position in the run log, not a row of
// the display list.
std::vector<std::uint32_t> transpondersAt(const TRun& r, std::size_t index) {
  std::vector<std::uint32_t> out;
  for (const TRunHit* e : r.standingsAt(index)) out.push_back(e->transponder);
  return out;
}

class Standings : public RunTest {
 protected:
  // logIndex is read at the moment of the call, so the answer follows the entry's present place in
  // the log.
  std::vector<std::uint32_t> transpondersOf(const TRunHit* hit) const {
    return transpondersAt(*run, static_cast<std::size_t>(hit->logIndex));
  }
  // deleteHit takes a display-list row, which differs from the log index once entries are left out
  // of the list. The entry must be listed: otherwise the result is the list's size, which is no
  // valid row.
  std::uint32_t rowOf(const TRunHit* hit) const {
    const auto& rows = run->displayList();
    return static_cast<std::uint32_t>(std::find(rows.begin(), rows.end(), hit) - rows.begin());
  }
  // Being a member of the derived fixture, the guard is destroyed before the run in RunTest, so
  // the manual clock is already uninstalled when the run goes.
  ClockGuard clock;
};

// Transponder 1 crosses at 10, 60, 110 and 160 s and so completes laps 0 to 3; transponder 3
// crosses at 12, 92 and 172 s for laps 0 to 2. At c1 both are on lap 1, so its place has no star.
// At c2 the leader's lap is 3 against its own 2, which gives "*2".
TEST_F(Standings, PositionsLeaderLapsAndLappedMarks) {
  newRun();
  flag(s(0), HIT_GREEN);
  TRunHit* a0 = pass(s(10), 1);
  TRunHit* c0 = pass(s(12), 3);
  TRunHit* a1 = pass(s(60), 1);
  TRunHit* c1 = pass(s(92), 3);
  pass(s(110), 1);
  TRunHit* a3 = pass(s(160), 1);
  TRunHit* c2 = pass(s(172), 3);
  EXPECT_EQ(a0->position, 1);
  EXPECT_EQ(c0->position, 2);
  EXPECT_EQ(a1->position, 1);
  EXPECT_TRUE(a1->flags & HIT_LEAD_LAP);
  EXPECT_FALSE(c1->flags & HIT_LEAD_LAP) << "lap 1 was opened by a";
  EXPECT_EQ(c1->leaderLap, 1);
  EXPECT_EQ(c1->hitCellText(COL_HIT_POSITION), "2");
  EXPECT_TRUE(a3->flags & HIT_LEAD_LAP);
  EXPECT_EQ(c2->leaderLap, 3);
  EXPECT_EQ(c2->hitCellText(COL_HIT_POSITION), "*2") << "a lap down";
  EXPECT_EQ(transpondersOf(c2), (std::vector<std::uint32_t>{1, 3}));
}

// Were the odd passing at 80 s counted, it would give 1 its lap 2 before 3 completes its own at
// 130 s, and 3 would not lead.
TEST_F(Standings, DeletedAndTooShortPassingsAreNotRanked) {
  for (const bool tooShort : {true, false}) {
    // With a minimum of 30000 ms the passing at 80 s is too short, coming 10 s after the one at 70
    // s. With 0 it counts as a lap until it is deleted below.
    newRun().setMinLapTime(tooShort ? 30000 : 0);
    flag(s(0), HIT_GREEN);
    pass(s(10), 1);
    pass(s(11), 2);
    pass(s(12), 3);
    TRunHit* a1 = pass(s(70), 1);
    pass(s(72), 2);
    pass(s(74), 3);
    TRunHit* odd = pass(s(80), 1);
    // The deletion must come before the passing at 130 s, so that c2 is ranked while the deleted
    // entry is already in the log.
    if (!tooShort) run->deleteHit(rowOf(odd));
    ASSERT_TRUE(odd->flags & (tooShort ? HIT_TOO_SHORT : HIT_DELETED));
    TRunHit* c2 = pass(s(130), 3);
    EXPECT_EQ(odd->position, 0) << (tooShort ? "too short" : "deleted");
    EXPECT_EQ(odd->hitCellText(COL_HIT_POSITION), "");
    // 1 keeps the place of its last counted passing instead of falling to the back.
    EXPECT_EQ(transpondersOf(c2), (std::vector<std::uint32_t>{3, 1, 2})) << (tooShort ? "too short" : "deleted");
    EXPECT_EQ(a1->position, 1);
    EXPECT_EQ(c2->position, 1);
  }
}

// Transponder 1 leads lap 1 until its pit in at 100 s puts it third of three. The pit out at 140 s
// does not restore its place, as the order at 160 s shows; only the crossing at 170 s ranks it by
// lap again.
TEST_F(Standings, APitInStandsAtTheBackUntilTheNextCrossing) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 1);
  pass(s(11), 2);
  pass(s(12), 3);
  pass(s(70), 1);
  pass(s(72), 2);
  pass(s(74), 3);
  TRunHit* pitIn = pass(s(100), 1, 0x40);
  TRunHit* b2 = pass(s(130), 2);
  pass(s(140), 1, 0x50);  // pit out: lap 0 as well
  TRunHit* c2 = pass(s(160), 3);
  // The entry still has standings of its own: those of the crossing before it, unchanged.
  TRunHit* sector = pass(s(165), 2, 0x10);  // a sector passing is not ranked
  TRunHit* a2 = pass(s(170), 1);
  EXPECT_EQ(pitIn->hitCellText(COL_HIT_POSITION), "PIT IN");
  EXPECT_EQ(pitIn->position, 3);
  EXPECT_EQ(transpondersOf(b2), (std::vector<std::uint32_t>{2, 3, 1}));
  EXPECT_EQ(transpondersOf(c2), (std::vector<std::uint32_t>{2, 3, 1}));
  EXPECT_EQ(sector->position, 0);
  EXPECT_EQ(transpondersOf(sector), transpondersOf(c2));
  EXPECT_EQ(a2->position, 3) << "lap 2, after 2 and 3 who completed it earlier";
  EXPECT_EQ(transpondersOf(a2), (std::vector<std::uint32_t>{2, 3, 1}));
}

// Transponder 1 has two full warm-up laps here, so it would stand ahead of 2 if the green entry
// did not empty the standings. After it both are on lap 0 and the earlier crossing, at 210 s,
// ranks first.
TEST_F(Standings, AStartBeginsTheStandingsAfresh) {
  newRun();
  flag(s(0), HIT_WARMUP);
  pass(s(10), 1);
  pass(s(70), 1);
  pass(s(130), 1);
  TRunHit* start = flag(s(200), HIT_GREEN);
  TRunHit* b = pass(s(210), 2);
  TRunHit* a = pass(s(215), 1);
  EXPECT_TRUE(transpondersOf(start).empty());
  EXPECT_EQ(start->leaderLap, 0);
  EXPECT_EQ(b->position, 1) << "the warm-up laps of 1 count no more";
  EXPECT_EQ(a->position, 2);
  EXPECT_EQ(a->leaderLap, 0);
}

// The passing at 69 s arrives last but is sorted in before the one at 70 s. It takes both first
// place and the lead-lap mark of lap 1 from a1, while a2 keeps its mark because it still opens lap
// 2.
TEST_F(Standings, ALatePassingRanksAtItsTimeAndReranksWhatFollows) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 1);
  pass(s(11), 2);
  TRunHit* a1 = pass(s(70), 1);
  TRunHit* a2 = pass(s(130), 1);
  TRunHit* b1 = pass(s(69), 2);  // delivered late: it happened before 1's lap 1
  EXPECT_EQ(b1->position, 1);
  EXPECT_TRUE(b1->flags & HIT_LEAD_LAP);
  EXPECT_EQ(a1->position, 2);
  EXPECT_FALSE(a1->flags & HIT_LEAD_LAP);
  EXPECT_EQ(a1->leaderLap, 1);
  EXPECT_TRUE(a2->flags & HIT_LEAD_LAP);
  EXPECT_EQ(a2->position, 1);
}

// ---- Recalculation ----

struct TResults {
  // Per log entry: flags, lap, lap time, position, leader lap and the order of transponders at
  // that entry.
  std::vector<
      std::tuple<std::uint32_t, std::int32_t, std::uint32_t, std::int32_t, std::int32_t, std::vector<std::uint32_t>>>
      entries;
  // Per competitor: id, laps, best lap time, total time and position.
  std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>> competitors;
  std::int32_t runState = 0;
  bool operator==(const TResults&) const = default;
};

// Competitors are collected in the order of the run's own list, so a different order fails the
// comparison even when each competitor's values agree. Tests therefore sort the live run before
// they take its results.
TResults resultsOf(const TRun& r) {
  TResults out;
  for (const TRunHit* e : r.runLog()) {
    out.entries.emplace_back(e->flags, e->lap, e->lapTime, e->position, e->leaderLap,
                             transpondersAt(r, static_cast<std::size_t>(e->logIndex)));
  }
  for (const TRunCompetitor* c : r.competitors) {
    out.competitors.emplace_back(c->getId(), c->getLaps(), c->getBestLapTime(), c->getTotalTime(), c->getPosition());
  }
  out.runState = r.getRunState();
  return out;
}

TEST_F(Standings, RecalculationGivesWhatTheRunHadLiveAcrossAWarmUpAfterTheStart) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 1);
  pass(s(12), 2);
  pass(s(70), 1);
  pass(s(75), 2);
  flag(s(100), HIT_WARMUP);  // a false start: the race starts again
  pass(s(130), 1);
  pass(s(135), 2);
  flag(s(200), HIT_GREEN);
  pass(s(210), 2);
  pass(s(215), 1);
  pass(s(270), 1);
  pass(s(272), 2);
  flag(s(300), HIT_FINISH);
  pass(s(330), 1);
  run->sortCompetitors();
  const TResults live = resultsOf(*run);
  // Only the second start counts: 1 crosses at 215 s for lap 0, at 270 s for lap 1 and at 330 s
  // for lap 2, the first passing after the finish still completing a lap.
  ASSERT_EQ(byTransponder(1)->getLaps(), 2);
  run->recalculate(0);
  EXPECT_TRUE(resultsOf(*run) == live);
  EXPECT_TRUE(run->getRunState() & RUN_FINISHED);
}

// A long run keeps the standings of only some entries; a passing delivered late ranks from
// standings rebuilt from the nearest kept ones, whether it lands just before the newest entry
// or dozens of entries back, on either side of a kept entry.
TEST_F(Standings, LatePassingsInALongRunRankAsTheRecalculationRanksThem) {
  newRun();
  flag(s(0), HIT_GREEN);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> happened;
  for (std::uint64_t lap = 0; lap < 50; ++lap) {
    for (std::uint32_t k = 1; k <= 4; ++k) {
      // The order on the line changes from lap to lap; transponder 4 gains and loses laps.
      const std::uint64_t offset = (lap * 7 + k * 13) % 40 + (k == 4 && lap % 9 == 0 ? 45 : 0);
      // The k milliseconds keep different transponders apart when their offsets fall in the same
      // second.
      happened.emplace_back(s(10 + lap * 60 + offset) + k, k);
    }
  }
  // Generation order is not time order: lap 9 of transponder 4 falls at 10 + 540 + 35 + 45 = 630
  // s, but its lap 10 at 10 + 600 + 2 = 612 s.
  std::sort(happened.begin(), happened.end());
  // Each passing of 4 reaches the run this many entries after it happened.
  const std::size_t delays[] = {1, 5, 31, 32, 33, 40, 70, 0};
  std::vector<std::pair<std::uint64_t, std::uint32_t>> delivered;
  std::vector<std::pair<std::size_t, std::pair<std::uint64_t, std::uint32_t>>> held;
  std::size_t nextDelay = 0;
  for (std::size_t i = 0; i < happened.size(); ++i) {
    if (happened[i].second == 4) {
      // The first number is the index after which the passing is released: one at index 3 with a
      // delay of 5 is delivered after happened[8]. A delay of 0 releases it in this same round,
      // because the release loop runs below.
      held.push_back({i + delays[nextDelay++ % std::size(delays)], happened[i]});
    } else {
      delivered.push_back(happened[i]);
    }
    for (auto h = held.begin(); h != held.end();) {
      // A passing not yet due is stepped over instead of ending the loop, since a later one with a
      // shorter delay may be due first.
      if (h->first > i) {
        ++h;
        continue;
      }
      delivered.push_back(h->second);
      h = held.erase(h);
    }
  }
  // Passings whose release index lies beyond the last entry are still held here and go in at the
  // end, so none is lost.
  for (const auto& h : held) delivered.push_back(h.second);
  for (const auto& [t, transponder] : delivered) ASSERT_NE(pass(t, transponder), nullptr);
  // 50 laps of 4 transponders make 200 passings, and the green entry makes 201.
  ASSERT_EQ(run->runLog().size(), happened.size() + 1);
  run->sortCompetitors();
  const TResults live = resultsOf(*run);
  ASSERT_EQ(transpondersAt(*run, run->runLog().size() - 1).size(), 4u);
  run->recalculate(0);
  const TResults recalculated = resultsOf(*run);
  // Entries are compared one by one first so that a failure names the first that differs; the
  // whole comparison after the loop adds the competitors and the run state.
  for (std::size_t i = 0; i < live.entries.size(); ++i) {
    ASSERT_TRUE(live.entries[i] == recalculated.entries[i]) << "entry " << i;
  }
  EXPECT_TRUE(live == recalculated);
}

TEST_F(Standings, RecalculationTakesTheTotalLapsFromTheTimeExpiredEntry) {
  newRun().setFinishMode(2);
  run->setExtraLaps(1);
  flag(s(0), HIT_GREEN);
  std::uint64_t t = s(10);
  for (int lap = 0; lap <= 7; ++lap, t += 60000) pass(t, 1);  // lap 7 at 430 s
  flag(s(450), HIT_TIME_EXPIRED);
  EXPECT_EQ(run->getTotalLaps(), 9);
  pass(s(490), 1);
  // A wrong total is planted so that the 9 below can only come from working the log again. The
  // crossing at 490 s, after the expiry, must not raise it.
  run->setTotalLaps(20);
  run->recalculate(0);
  EXPECT_EQ(run->getTotalLaps(), 9);
}

TEST_F(Standings, RecalculationFollowsTheNewestStartWarmUpOrFinish) {
  newRun().setTotalLaps(10);
  flag(s(0), HIT_GREEN);
  pass(s(10), 1);
  flag(s(100), HIT_FINISH);
  flag(s(200), HIT_WARMUP);
  flag(s(300), HIT_GREEN);
  EXPECT_FALSE(run->getRunState() & RUN_FINISHED);
  run->recalculate(0);
  EXPECT_FALSE(run->getRunState() & RUN_FINISHED) << "restarted after its finish";
  EXPECT_EQ(run->lapsToGo(), 10);
}

// With an empty log there is nothing to work the results out from, so values set by hand must
// survive. The run state is still brought in line with the log: RUN_FINISHED goes as there is no
// finish entry, RUN_ACTIVE stays.
TEST_F(Standings, RecalculatingARunWithoutEntriesLeavesItsCompetitors) {
  registerCompetitor(event, 1, 11, "A", 101);
  newRun();
  TRunCompetitor* a = run->addCompetitor(1, "A");
  a->setState(2);
  a->setPoints(5);
  a->setLapsPenalty(1);
  a->setPosition(3);
  run->setRunState(RUN_ACTIVE | RUN_FINISHED);
  run->recalculate(1);
  EXPECT_EQ(a->getState(), 2);
  EXPECT_EQ(a->getPoints(), 5);
  EXPECT_EQ(a->getLapsPenalty(), 1);
  EXPECT_EQ(a->getPosition(), 3);
  EXPECT_EQ(run->getRunState(), RUN_ACTIVE);
}

// ---- Leader, laps and time to go ----

TEST_F(Standings, LapsToGo) {
  newRun().setTotalLaps(10);
  EXPECT_EQ(run->lapsToGo(), 10) << "nobody classified";
  flag(s(0), HIT_GREEN);
  std::uint64_t t = s(10);
  // The first crossing only opens lap 0, so 4 crossings are 3 laps and leave 10 - 3 = 7. Ten laps
  // need 11 crossings, and beyond that the result stays at 0 instead of going negative.
  const struct {
    int crossings;
    std::int32_t toGo;
  } cases[] = {{1, 10}, {4, 7}, {10, 1}, {11, 0}, {14, 0}};
  int crossed = 0;
  for (const auto& k : cases) {
    // crossed and t carry over between the cases, so each case adds only the crossings still
    // missing: the second adds three.
    for (; crossed < k.crossings; ++crossed, t += 60000) pass(t, 1);
    run->sortCompetitors();
    EXPECT_EQ(run->leaderLaps(), k.crossings);
    EXPECT_EQ(run->lapsToGo(), k.toGo) << k.crossings << " crossings";
  }
  flag(t, HIT_WARMUP);
  EXPECT_EQ(run->lapsToGo(), 10) << "warm-up";
  flag(t + 10000, HIT_GREEN);
  pass(t + 20000, 1);
  run->sortCompetitors();
  flag(t + 30000, HIT_FINISH);
  EXPECT_EQ(run->lapsToGo(), 0) << "finished";
}

TEST_F(Standings, ElapsedTimeAndTimeToGo) {
  newRun().setTotalTime(600000);
  EXPECT_EQ(run->elapsedTime(), 0) << "no start";
  // In this mode the green entry alone does not start the time: 30 s after it the elapsed time is
  // still 0.
  run->setStartMode(1);
  clock.clock.setSystemMs(s(0));
  flag(s(0), HIT_GREEN);
  clock.clock.setSystemMs(s(30));
  EXPECT_EQ(run->elapsedTime(), 0) << "waiting for the first competitor";
  EXPECT_EQ(run->timeToGo(), 600000);
  // Sets the start by hand, without a passing. From here the time counts from 20 s: at 30.999 s
  // that is 10.999 s, cut to 10000 ms.
  run->setStartHitTime(s(20));
  clock.clock.setSystemMs(s(30) + 999);
  EXPECT_EQ(run->elapsedTime(), 10000) << "whole seconds";
  EXPECT_EQ(run->timeToGo(), 590000);
  clock.clock.setSystemMs(s(620));
  EXPECT_EQ(run->timeToGo(), 0) << "the elapsed time reached TOTALTIME";
  clock.clock.setSystemMs(s(10));
  EXPECT_EQ(run->elapsedTime(), 0) << "a clock before the start";
  flag(s(700), HIT_FINISH);
  // At this clock time 590000 ms were left before, so the 0 comes from the finish entry and not
  // from the time running out.
  clock.clock.setSystemMs(s(30));
  EXPECT_EQ(run->timeToGo(), 0) << "finished";
}

}  // namespace
