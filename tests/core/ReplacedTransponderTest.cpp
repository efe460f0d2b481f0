// A registration moves to another transponder while the run holds passings of the old one
// (the registry update refreshes the run without recalculating it). The old transponder's
// passings then name nobody; a competitor made for that transponder later, by its next
// passing or by a registration of its own, takes them all, as a reload of the files does.

#include <algorithm>

#include "tests/core/RunFixture.h"

namespace {

constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

// What a run shows of its timing: each competitor (by transponder) and each entry's derived
// fields. Positions and standings are left out: they follow the history of classifications.
struct TTimingView {
  std::vector<std::string> competitors;
  std::vector<std::string> entries;
  bool operator==(const TTimingView&) const = default;
};

TTimingView timingOf(const TRun& run) {
  TTimingView view;
  for (const TRunCompetitor* c : run.competitors) {
    view.competitors.push_back("tr " + std::to_string(c->getTransponder()) + " id " + std::to_string(c->getId()) +
                               " no " + std::to_string(c->getNumber()) + " " + c->getName() + " state " +
                               std::to_string(c->getState()) + " laps " + std::to_string(c->getLaps()) + " crossings " +
                               std::to_string(c->getCrossings()) + " total " + std::to_string(c->getTotalTime()) +
                               " best " + std::to_string(c->getBestLapTime()) + " #" +
                               std::to_string(c->getBestLapNumber()) + " states " + std::to_string(c->states().size()) +
                               " laps by number " + std::to_string(c->lapsByNumber().size()));
  }
  std::sort(view.competitors.begin(), view.competitors.end());
  for (const TRunHit* e : run.runLog()) {
    view.entries.push_back(std::to_string(e->time - kT0) + " tr " + std::to_string(e->transponder) + " flags " +
                           std::to_string(e->flags & ~HIT_LEAD_LAP) + " lap " + std::to_string(e->lap) + " time " +
                           std::to_string(e->lapTime) + " id " + std::to_string(e->competitorId) + " no " +
                           std::to_string(e->competitorNumber) + " of " +
                           (e->competitor != nullptr ? std::to_string(e->competitor->getId()) : "nobody"));
  }
  return view;
}

std::ostream& operator<<(std::ostream& out, const TTimingView& view) {
  for (const std::string& c : view.competitors) out << "\n  " << c;
  for (const std::string& e : view.entries) out << "\n  " << e;
  return out;
}

class ReplacedTransponder : public RunTest {
 protected:
  // Competitor 1 on transponder 101 and 2 on 102 drive; 101 completes 3 laps (4 crossings),
  // then registration 1 moves to transponder 111 and the run is refreshed without a
  // recalculation, as the registry update does.
  void driveAndMoveTheRegistration() {
    TCompetitorInfo* info = registerCompetitor(event, 1, 11, "A", 101);
    registerCompetitor(event, 2, 22, "B", 102);
    newRun();
    flag(s(0), HIT_GREEN);
    run->addCompetitor(1, "A");
    run->addCompetitor(2, "B");
    for (std::uint64_t t : {10, 70, 130, 190}) {
      pass(s(t), 101);
      pass(s(t + 5), 102);
    }
    info->setTransponder(111);
    ASSERT_NE(run->addCompetitor(1, "A"), nullptr);
    ASSERT_EQ(byTransponder(101), nullptr) << "the old transponder's competitor is gone";
  }

  ClockGuard clock;
};

TEST_F(ReplacedTransponder, TheOldTransponderPassingAgainTakesItsEarlierLaps) {
  driveAndMoveTheRegistration();
  pass(s(250), 101);
  pass(s(255), 102);
  const TRunCompetitor* unknown = byTransponder(101);
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->getLaps(), 4);
  EXPECT_EQ(unknown->getCrossings(), 5);
  EXPECT_EQ(unknown->getBestLapTime(), 60000);
  for (const TRunHit* e : run->runLog()) {
    if (e->transponder == 101) {
      EXPECT_EQ(e->competitor, unknown) << "the passing at " << e->time - kT0;
    }
  }
  const TTimingView live = timingOf(*run);
  EXPECT_EQ(timingOf(*reload()), live);
}

TEST_F(ReplacedTransponder, ARegistrationOfTheOldTransponderTakesItsLaps) {
  driveAndMoveTheRegistration();
  registerCompetitor(event, 3, 33, "C", 101);
  const TRunCompetitor* c = run->addCompetitor(3, "C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getLaps(), 3);
  EXPECT_EQ(c->getCrossings(), 4);
  pass(s(250), 101);
  EXPECT_EQ(c->getLaps(), 4);
  const TTimingView live = timingOf(*run);
  EXPECT_EQ(timingOf(*reload()), live);
}

}  // namespace
