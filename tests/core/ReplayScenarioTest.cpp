// Scenarios of the competitor replay: laps, lap times, sectors, pits, finish, qualification
// laps, each checked on the log entries and on the competitor.

#include <algorithm>
#include <vector>

#include "tests/core/RunFixture.h"

namespace {

// Feeds flags, lap crossings, sector loops and pit loops to a run and checks what the replay
// writes to each log entry and to its competitor. The last argument of pass() is the loop kind;
// without it the passing is a crossing of the lap line. Most cases check entries added live, while
// others delete or exclude an entry and expect the competitor to be worked out again. Times are
// seconds from kT0, turned into milliseconds by s().
constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

class ReplayScenario : public RunTest {};

TEST_F(ReplayScenario, FirstCrossingOpensTheLapWithoutZeroLap) {
  newRun();
  flag(s(0), HIT_GREEN, "Старт");
  TRunHit* a = pass(s(10), 11);
  TRunHit* b = pass(s(70), 11);
  TRunHit* c = pass(s(125), 11);
  TRunCompetitor* k = byTransponder(11);
  ASSERT_NE(k, nullptr);
  // The first crossing only opens lap 1, so with the zero lap off it has neither a lap number nor
  // a lap time.
  EXPECT_EQ(a->lap, 0);
  EXPECT_EQ(a->lapTime, 0u);
  EXPECT_EQ(b->lap, 1);
  EXPECT_EQ(b->lapTime, 60000u);
  EXPECT_EQ(c->lap, 2);
  EXPECT_EQ(c->lapTime, 55000u);
  EXPECT_EQ(k->getLaps(), 2);
  EXPECT_EQ(k->getCrossings(), 3);
  EXPECT_EQ(k->getBestLapTime(), 55000);
  EXPECT_EQ(k->getBestLapNumber(), 2);
  // Counted from the green flag, so the 10 s before the first crossing are included: 10 + 60 + 55
  // = 125 s.
  EXPECT_EQ(k->getTotalTime(), 125000);
  EXPECT_EQ(k->getState(), 2);
  ASSERT_EQ(k->lapsByNumber().size(), 2u);
  // lapHit() counts from 0, so index 0 is the crossing that completed lap 1.
  EXPECT_EQ(k->lapHit(0), b);
  EXPECT_EQ(k->lapHit(1), c);
}

TEST_F(ReplayScenario, ZeroLapTimesTheFirstCrossingFromTheStart) {
  newRun().setZeroLap(1);
  flag(s(0), HIT_GREEN);
  TRunHit* a = pass(s(10), 11);
  pass(s(70), 11);
  TRunCompetitor* k = byTransponder(11);
  EXPECT_EQ(a->lap, 0);
  // With the zero lap on, the 10 s from the flag to the first crossing are a lap of their own. It
  // raises the lap count to 2 and, being shorter than the 60 s of lap 1, is also the best lap.
  EXPECT_EQ(a->lapTime, 10000u);
  EXPECT_EQ(k->getLaps(), 2);
  EXPECT_EQ(k->getBestLapTime(), 10000);
  EXPECT_EQ(k->getBestLapNumber(), 0);
  // Lap 0 is counted but has no place in the laps by number.
  EXPECT_EQ(k->lapsByNumber().size(), 1u);
}

TEST_F(ReplayScenario, WarmUpLapsAreTimedButNotCounted) {
  newRun();
  flag(s(0), HIT_WARMUP);
  TRunHit* w1 = pass(s(10), 11);
  TRunHit* w2 = pass(s(70), 11);
  TRunCompetitor* k = byTransponder(11);
  EXPECT_EQ(w2->lap, 1);
  EXPECT_EQ(w2->lapTime, 60000u);
  EXPECT_TRUE(w1->flags & HIT_STATE_WARMUP);
  // The warm-up crossings get lap numbers and times on their entries, but the competitor's lap
  // count and best lap stay at 0.
  EXPECT_EQ(k->getLaps(), 0);
  EXPECT_EQ(k->getBestLapTime(), 0);
  flag(s(100), HIT_GREEN);
  EXPECT_EQ(k->getState(), 0) << "a start without start time resets the competitor";
  TRunHit* r1 = pass(s(110), 11);
  TRunHit* r2 = pass(s(170), 11);
  EXPECT_EQ(r1->lap, 0);
  EXPECT_EQ(r2->lap, 1);
  EXPECT_EQ(k->getLaps(), 1);
  EXPECT_EQ(k->getBestLapTime(), 60000);
  // Measured from the green flag at 100 s: 170 - 100 = 70 s. Nothing of the warm-up is carried
  // over.
  EXPECT_EQ(k->getTotalTime(), 70000);
  EXPECT_TRUE(r2->flags & HIT_STATE_GREEN);
}

TEST_F(ReplayScenario, FinishingCrossingCountsAndTheNextOneDoesNot) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 11);
  pass(s(70), 11);
  flag(s(100), HIT_FINISH, "Финиш");
  // The first crossing after the finish flag still completes lap 2 and ends the competitor's run;
  // the one at 180 s comes too late to count.
  TRunHit* fin = pass(s(130), 11);
  TRunHit* after = pass(s(180), 11);
  TRunCompetitor* k = byTransponder(11);
  EXPECT_TRUE(fin->flags & HIT_STATE_FINISH);
  EXPECT_FALSE(fin->flags & HIT_AFTER_FINISH);
  EXPECT_EQ(fin->lap, 2);
  EXPECT_TRUE(after->flags & HIT_AFTER_FINISH);
  EXPECT_EQ(k->getLaps(), 2);
  EXPECT_EQ(k->getState(), 1);
  EXPECT_EQ(k->getTotalTime(), 130000);
  // The late crossing came 50 s after the finishing one. Had it counted as a lap, it would have
  // beaten the 60 s and raised the total to 180 s.
  EXPECT_EQ(k->getBestLapTime(), 60000);
  EXPECT_EQ(k->lapsByNumber().size(), 2u) << "a crossing after the finish is not a lap";
  EXPECT_TRUE(run->getRunState() & RUN_FINISHED);
}

TEST_F(ReplayScenario, EqualBestLapKeepsTheEarlierLap) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 11);
  pass(s(70), 11);
  pass(s(130), 11);
  // Both laps take 60 s, so a later lap has to be strictly faster to replace the best one.
  EXPECT_EQ(byTransponder(11)->getBestLapNumber(), 1);
}

// One qualification rule and the lap it should make best. The cases fill list only for mode 3,
// which names the admitted laps one by one; a bestLapNumber of 0 means that no lap was admitted.
struct QualCase {
  std::int32_t mode;
  std::int32_t count;
  std::vector<std::int32_t> list;
  std::int32_t bestLapNumber;
};

TEST_F(ReplayScenario, QualificationLapModesChooseWhichLapsCanBeBest) {
  // Laps 1..6 take 60, 59, 58, 57, 56 and 61 s: the fastest admitted lap is the best.
  const QualCase cases[] = {
      {0, 0, {}, 5}, {1, 3, {}, 3}, {2, 3, {}, 5}, {3, 0, {2, 5}, 5}, {3, 0, {1, 6}, 1}, {9, 0, {}, 0},
  };
  // Mode 0 admits every lap, so lap 5 with 56 s wins. Mode 1 with count 3 stops at lap 3, whose 58
  // s is the best of 60, 59 and 58. In mode 3 the list {1, 6} leaves 60 s against 61 s, so lap 1
  // wins. Mode 9 admits none.
  for (const QualCase& q : cases) {
    newRun();
    run->setQualLapsMode(q.mode);
    run->setQualLapsCount(q.count);
    for (std::int32_t lap : q.list) run->addQualLapsListItem(lap);
    flag(s(0), HIT_GREEN);
    std::uint64_t t = s(10);
    pass(t, 11);
    // The argument moves t on before the passing is added, so the crossings fall at 10, 70, 129,
    // 187, 244, 300 and 361 s.
    for (std::uint64_t lap : {60, 59, 58, 57, 56, 61}) pass(t += lap * 1000, 11);
    TRunCompetitor* k = byTransponder(11);
    EXPECT_EQ(k->getBestLapNumber(), q.bestLapNumber) << "mode " << q.mode;
    // The rule limits which laps can be best, not which are counted: all six count in every mode.
    EXPECT_EQ(k->getLaps(), 6);
    k->sortLapsByTime();
    for (TRunHit* hit : k->qualifyingLaps()) EXPECT_TRUE(k->admitsLap(hit->lap)) << "mode " << q.mode;
  }
}

TEST_F(ReplayScenario, TwoSectorLoopsForward) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 11);
  TRunHit* s1 = pass(s(30), 11, 0x10);
  TRunHit* s2 = pass(s(55), 11, 0x20);
  TRunHit* line = pass(s(70), 11);
  TRunCompetitor* k = byTransponder(11);
  EXPECT_TRUE(s1->flags & HIT_SECTOR);
  // A sector passing carries the time since the previous loop or line, not since the lap began: 30
  // - 10 = 20 s here, then 55 - 30 = 25 s at loop 2.
  EXPECT_EQ(s1->lapTime, 20000u);
  EXPECT_EQ(s1->sectorIndex, 0);
  // A sector belongs to the lap being driven, which is lap 1 although no lap is complete yet.
  EXPECT_EQ(s1->sectorLap, 1);
  EXPECT_EQ(s2->lapTime, 25000u);
  EXPECT_EQ(s2->sectorIndex, 1);
  EXPECT_EQ(line->lap, 1);
  EXPECT_EQ(line->lapTime, 60000u);
  // Two loops make three sectors, because the lap line closes the last one: 70 - 55 = 15 s. The
  // three times add up to the 60 s of the lap.
  ASSERT_EQ(line->sectorCount, 3);
  EXPECT_EQ(line->sectorTimes[0], 20000u);
  EXPECT_EQ(line->sectorTimes[1], 25000u);
  EXPECT_EQ(line->sectorTimes[2], 15000u);
  EXPECT_EQ(k->sectorCount, 3);
  EXPECT_EQ(k->invertedDirection, 0);
  EXPECT_EQ(k->bestSectorCount, 3);
  EXPECT_EQ(k->bestSectorTimes[2], 15000);
  EXPECT_EQ(k->mostSectorsRecorded, 3);
  EXPECT_EQ(run->maxSectorCount(), 3);
  // The sector passings of a completed lap leave the display list.
  EXPECT_FALSE(s2->flags & HIT_LATEST_SECTOR);
  for (TRunHit* row : run->displayList()) EXPECT_FALSE(row->flags & HIT_SECTOR);
  EXPECT_EQ(line->sectorText(), "3");
  EXPECT_EQ(s1->sectorText(), "S1");
}

TEST_F(ReplayScenario, TwoSectorLoopsBackwardInvertTheRun) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 11);
  TRunHit* s2 = pass(s(30), 11, 0x20);
  TRunHit* s1 = pass(s(55), 11, 0x10);
  TRunCompetitor* k = byTransponder(11);
  EXPECT_EQ(k->invertedDirection, 1);
  EXPECT_EQ(run->invertDirection, 1);
  EXPECT_TRUE(s1->flags & HIT_LATEST_SECTOR);
  EXPECT_FALSE(s2->flags & HIT_LATEST_SECTOR);
  EXPECT_EQ(k->lastState()->sectorPosition, 2) << "counted back from the sector count";
  // Inverted: loop 1 is the second sector of the lap as the lists number them.
  EXPECT_EQ(s1->sectorText(), "S2");
  EXPECT_EQ(s2->sectorText(), "S1");
  pass(s(70), 11);
  // Another competitor gets the run's direction.
  pass(s(12), 22);
  // This competitor has met no sector loop, so its direction can only have come from the run.
  EXPECT_EQ(byTransponder(22)->invertedDirection, 1);
}

TEST_F(ReplayScenario, AMissedSectorLoopDoesNotTurnTheDirection) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 11);
  pass(s(30), 11, 0x10);
  pass(s(50), 11, 0x30);  // loop 2 missed
  // Loop 3 after loop 1 still goes upwards; only a step down in loop number may suggest the
  // inverted direction.
  EXPECT_EQ(byTransponder(11)->invertedDirection, 0);
}

// Sector loops met out of order in a lap that did not begin at a crossing that counts (a start
// in mid-lap clears the lap's records, a deleted or too-short crossing lets two laps share them)
// must not turn the run's direction: every competitor replayed after it would read the wrong
// one, and a live run replays in another order than a reloaded one. The next clean lap teaches.
TEST_F(ReplayScenario, OnlyALapBegunAtACountedCrossingTeachesTheDirection) {
  struct TStep {
    std::uint64_t at;  // seconds
    char what;         // 'p' passing, 'x' crossing deleted at once, 'h' hand-entered crossing, 'g' start
    std::uint16_t kind;
  };
  struct TCase {
    const char* name;
    std::vector<TStep> steps;
  };
  // Each case ends with loop 1 at 90 s, after loop 2 was met with no counted crossing in between.
  // Taken as one lap this looks like driving backwards, although the competitor always drove
  // forwards.
  const std::vector<TCase> cases = {
      {"a start between loops 1 and 2, the next crossing deleted",
       {{10, 'p', 0}, {30, 'p', 0x10}, {40, 'g', 0}, {50, 'p', 0x20}, {70, 'x', 0}, {90, 'p', 0x10}}},
      {"loop 1 missed, the crossing deleted",
       {{5, 'g', 0}, {10, 'p', 0}, {50, 'p', 0x20}, {70, 'x', 0}, {90, 'p', 0x10}}},
      {"a crossing too short after a misplaced hand-entered one",
       {{5, 'g', 0},
        {10, 'p', 0},
        {30, 'p', 0x10},
        {50, 'p', 0x20},
        {52, 'h', 0},
        {57, 'p', 0x20},
        {70, 'p', 0},
        {90, 'p', 0x10}}},
      {"joined in mid-lap, the first crossing deleted", {{5, 'g', 0}, {50, 'p', 0x20}, {70, 'x', 0}, {90, 'p', 0x10}}},
  };
  for (const TCase& c : cases) {
    // The minimum of 25 s decides the third case: the hand-entered crossing at 52 s makes the real
    // one at 70 s only 18 s long, too short to count.
    newRun().setMinLapTime(25000);
    run->sectorCount = 3;
    flag(s(0), HIT_WARMUP);
    for (const TStep& step : c.steps) {
      if (step.what == 'g') {
        flag(s(step.at), HIT_GREEN);
      } else if (step.what == 'h') {
        manual(s(step.at), 11);
      } else {
        TRunHit* hit = pass(s(step.at), 11, step.kind);
        if (step.what == 'x') {
          const auto& rows = run->displayList();
          // Deleted before the next step is fed, so the loop 1 passing that follows is replayed
          // with the crossing already out of the count. deleteHit() takes a row of the display
          // list, hence the search.
          run->deleteHit(static_cast<std::uint32_t>(std::find(rows.begin(), rows.end(), hit) - rows.begin()));
          ASSERT_TRUE(hit->flags & HIT_DELETED) << c.name;
        }
      }
    }
    const TRunCompetitor* k = byTransponder(11);
    EXPECT_EQ(k->invertedDirection, 0) << c.name;
    EXPECT_EQ(run->invertDirection, 0) << c.name;
    // The position shows which direction was applied to the last passing: loop 1 is position 1
    // going forwards and, with a sector count of 3, position 2 when inverted.
    EXPECT_EQ(k->lastState()->sectorPosition, 1) << c.name;
    // A lap met backwards from a crossing that counts still turns it.
    pass(s(200), 11);
    pass(s(220), 11, 0x20);
    pass(s(240), 11, 0x10);
    EXPECT_EQ(run->invertDirection, 1) << c.name;
    EXPECT_EQ(k->lastState()->sectorPosition, 2) << c.name;
  }
}

TEST_F(ReplayScenario, AFourthSectorPassingRecordsNothing) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 11);
  pass(s(20), 11, 0x10);
  pass(s(30), 11, 0x20);
  TRunHit* third = pass(s(40), 11, 0x30);
  TRunHit* fourth = pass(s(50), 11, 0x10);
  EXPECT_EQ(third->sectorIndex, 2);
  // A lap holds at most three loop records here, so the index stays at 2 and the count at 3 for
  // the extra passing.
  EXPECT_EQ(fourth->sectorIndex, 2);
  EXPECT_EQ(fourth->sectorCount, 3);
  EXPECT_EQ(fourth->sectorTimes[0], 10000u) << "record 1 keeps the first passing of the lap";
  EXPECT_EQ(byTransponder(11)->sectorCount, 4);
  // Kind 6: a sector passing without a fixed sector records nothing and counts as index 0.
  TRunHit* line = pass(s(70), 11);
  TRunHit* six = pass(s(80), 11, 0x60);
  EXPECT_TRUE(six->flags & HIT_SECTOR);
  EXPECT_EQ(six->sectorIndex, 0);
  EXPECT_EQ(six->sectorCount, 0);
  EXPECT_EQ(line->lap, 1);
}

TEST_F(ReplayScenario, SequencePitLoopIsInThenOut) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 11);
  // The same loop kind serves both ways; its meaning comes from the order of use. The first
  // passing after a crossing is the way in and the next one the way out.
  TRunHit* in = pass(s(60), 11, 0xC0);
  TRunHit* out = pass(s(100), 11, 0xC0);
  TRunHit* line = pass(s(120), 11);
  EXPECT_TRUE(in->flags & HIT_PIT_IN);
  EXPECT_TRUE(in->flags & HIT_SEQUENCE_LOOP);
  EXPECT_FALSE(out->flags & HIT_PIT_IN);
  EXPECT_TRUE(out->flags & HIT_PIT_OUT);
  EXPECT_EQ(out->lapTime, 40000u) << "the time spent in the pits";
  EXPECT_EQ(in->hitCellText(COL_HIT_POSITION), "PIT IN");
  EXPECT_EQ(out->hitCellText(COL_HIT_POSITION), "PIT OUT");
  EXPECT_EQ(line->lap, 1);
  // Pit passings do not split the lap: it runs from line to line, 120 - 10 = 110 s, with the 40 s
  // in the pits included.
  EXPECT_EQ(line->lapTime, 110000u);
  // The next use of the loop is the way in again.
  TRunHit* again = pass(s(200), 11, 0xC0);
  EXPECT_TRUE(again->flags & HIT_PIT_IN);
}

TEST_F(ReplayScenario, PitOutWithoutPitInHasNoLapTime) {
  newRun();
  flag(s(0), HIT_GREEN);
  TRunHit* out = pass(s(10), 11, 0x50);
  EXPECT_TRUE(out->flags & HIT_PIT_OUT);
  // There is no way in to measure from, so the time stays 0 instead of being taken from the start.
  EXPECT_EQ(out->lapTime, 0u);
  // A sequence loop met before the first crossing is the way out of the pits.
  TRunHit* seq = pass(s(20), 22, 0xC0);
  EXPECT_TRUE(seq->flags & HIT_PIT_OUT);
}

TEST_F(ReplayScenario, ExcludedPassingCountsButIsNeverBest) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 11);
  TRunHit* fast = pass(s(50), 11);
  pass(s(110), 11);
  TRunCompetitor* k = byTransponder(11);
  EXPECT_EQ(k->getBestLapTime(), 40000);
  const auto row = static_cast<std::uint32_t>(std::find(run->displayList().begin(), run->displayList().end(), fast) -
                                              run->displayList().begin());
  run->setHitExcluded(row, 1);
  // The excluded crossing still ends lap 1 and opens lap 2. Lap 2 therefore keeps its 110 - 50 =
  // 60 s and becomes the best; without the crossing there would be a single lap of 100 s.
  EXPECT_EQ(k->getLaps(), 2);
  EXPECT_EQ(k->getBestLapTime(), 60000);
  EXPECT_EQ(k->getBestLapNumber(), 2);
  ASSERT_EQ(k->lapsByNumber().size(), 2u);
  EXPECT_EQ(k->lapHit(0), fast);
  // The row is still valid, because excluding an entry leaves it in the display list. Lifting the
  // exclusion brings the 40 s lap back as the best.
  run->setHitExcluded(row, 0);
  EXPECT_EQ(k->getBestLapTime(), 40000);
}

TEST_F(ReplayScenario, UnknownTransponderGetsACompetitorThatLivedThroughTheFlags) {
  newRun();
  registerCompetitor(event, 7, 77, "Иванов Иван", 4712, "Tony");
  flag(s(0), HIT_WARMUP);
  flag(s(100), HIT_GREEN);
  TRunHit* a = pass(s(110), 4711);
  TRunHit* b = pass(s(111), 4712);
  ASSERT_EQ(run->competitorCount(), 2);
  TRunCompetitor* unknown = byTransponder(4711);
  // Names are held in the ANSI code page, so the expected literals are converted before they are
  // compared.
  EXPECT_EQ(unknown->getName(), platform::ansi("Неизвестен (TR# 4711)"));
  EXPECT_EQ(unknown->getId(), -1);
  EXPECT_EQ(a->text, unknown->getName());
  // The competitor is made only at 110 s but is replayed through the earlier log, so it has a
  // state for each flag as well. Without that it would not know the start at 100 s.
  EXPECT_EQ(unknown->states().size(), 3u) << "both flag entries and the passing";
  EXPECT_EQ(unknown->lastState()->startTime, s(100));
  TRunCompetitor* known = byTransponder(4712);
  EXPECT_EQ(known->getId(), 7);
  EXPECT_EQ(known->getNumber(), 77);
  EXPECT_EQ(known->getName(), platform::ansi("Иванов Иван"));
  EXPECT_EQ(known->getModel(), "Tony");
  EXPECT_EQ(b->competitorNumber, 77);
  // Transponder 0 makes no competitor.
  run->addHit(static_cast<std::int64_t>(s(120)), 0, HIT_PASSING, "", 1, 0, 0, 0);
  EXPECT_EQ(run->competitorCount(), 2);
}

}  // namespace
