// The roster: adding registered competitors, replacing and deleting them without leaving a
// view or a log entry pointing at a destroyed competitor; unknown transponders.

#include <algorithm>

#include "tests/core/RunFixture.h"

namespace {

using platform::ansi;

// Counts in seconds from the test epoch but returns milliseconds: s(70) is kT0 + 70000, so
// passings at s(10) and s(70) lie one minute apart.
constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

// The two helpers work as a pair around a roster change: fillViews first puts every competitor's
// pointer into each view, then expectNoDanglingPointers looks through those views afterwards.
// Without the first step the views could be empty and the loops would pass with nothing checked.
class Roster : public RunTest {
 protected:
  // Every pointer the run keeps to a competitor or an entry is one it owns.
  void expectNoDanglingPointers() {
    // Searches for the address alone and never reads through it, so a stale pointer shows up as a
    // failed expectation and not as an access to a destroyed object.
    const auto owned = [&](const TRunCompetitor* c) {
      return std::find(run->competitors.begin(), run->competitors.end(), c) != run->competitors.end();
    };
    // A log entry may name nobody, and a grid place may be empty, so null passes in those two. In
    // the classification, the best-lap list and the class results a null counts as a failure,
    // because null is not in the roster either.
    for (const TRunHit* e : run->runLog()) EXPECT_TRUE(e->competitor == nullptr || owned(e->competitor));
    for (const TRunCompetitor* c : run->classification) EXPECT_TRUE(owned(c));
    for (const TRunCompetitor* c : run->bestLapList) EXPECT_TRUE(owned(c));
    for (const TClassResults& r : run->classResults) {
      for (const TRunCompetitor* c : r.competitors) EXPECT_TRUE(owned(c));
    }
    for (const TRunCompetitor* c : run->startingGrid) EXPECT_TRUE(c == nullptr || owned(c));
  }
  // The views a classification and the grid editor would have filled.
  void fillViews() {
    // These assignments copy the list of pointers, not the competitors. Taking a competitor out of
    // run->competitors therefore leaves its pointer behind in each view until the run clears it
    // there too.
    run->classification = run->competitors;
    run->bestLapList = run->competitors;
    run->classResults = {TClassResults{-1, run->competitors}};
    run->startingGrid = run->competitors;
  }
};

TEST_F(Roster, AddingWithoutARegistrationChangesNothing) {
  newRun();
  EXPECT_EQ(run->addCompetitor(99, "x"), nullptr);
  EXPECT_EQ(run->competitorCount(), 0);
  // A run with no event has no registrations to look in, so even a plausible id must be refused
  // with null.
  TRun orphan(5, "r", "", nullptr, nullptr);
  EXPECT_EQ(orphan.addCompetitor(1, "x"), nullptr);
}

TEST_F(Roster, AFreshCompetitorIsAppendedWithTheNextGridPosition) {
  // Number, transponder and model all derive from the id, so the sixth competitor must show 16,
  // 106 and M6. A value mixed up with another registration would be noticed.
  for (std::int32_t i = 1; i <= 6; ++i)
    registerCompetitor(event, i, 10 + i, "П" + std::to_string(i), 100 + i, "M" + std::to_string(i));
  newRun().setQualLapsMode(1);
  run->setQualLapsCount(3);
  // The green flag comes before the competitors are added, so each of them joins a run that has
  // already started and has to be given its start state on joining.
  flag(s(0), HIT_GREEN);
  for (std::int32_t i = 1; i <= 5; ++i) run->addCompetitor(i, ansi("Пилот"));
  TRunCompetitor* sixth = run->addCompetitor(6, ansi("Шестой"));
  ASSERT_NE(sixth, nullptr);
  EXPECT_EQ(run->competitors.back(), sixth);
  EXPECT_EQ(sixth->getGridPosition(), 6);
  EXPECT_EQ(sixth->getNumber(), 16);
  EXPECT_EQ(sixth->getTransponder(), 106u);
  EXPECT_EQ(sixth->getModel(), "M6");
  EXPECT_EQ(sixth->getName(), ansi("Шестой"));
  EXPECT_EQ(sixth->getQualLapsMode(), 1);
  EXPECT_EQ(sixth->getQualLapsCount(), 3);
  // It lived through the start already, as a competitor read back from the files does.
  ASSERT_EQ(sixth->states().size(), 1u);
  EXPECT_EQ(sixth->lastState()->startTime, s(0));
}

TEST_F(Roster, AddingAgainWithTheSameTransponderRefreshesNameAndNumber) {
  TCompetitorInfo* info = registerCompetitor(event, 1, 11, "A", 101);
  newRun();
  flag(s(0), HIT_GREEN);
  TRunCompetitor* a = run->addCompetitor(1, "A");
  pass(s(10), 101);
  pass(s(70), 101);
  // Only the number changes and the transponder stays 101, which is what keeps this a refresh: the
  // same object comes back, with the lap from the passings at 10 and 70 seconds still counted.
  info->setNumber(12);
  EXPECT_EQ(run->addCompetitor(1, "B"), a);
  EXPECT_EQ(a->getName(), "B");
  EXPECT_EQ(a->getNumber(), 12);
  EXPECT_EQ(a->getLaps(), 1);
  EXPECT_EQ(run->competitorCount(), 1);
}

TEST_F(Roster, AnotherTransponderReplacesTheCompetitorEverywhere) {
  TCompetitorInfo* info = registerCompetitor(event, 1, 11, "A", 101);
  registerCompetitor(event, 2, 22, "B", 102);
  newRun();
  flag(s(0), HIT_GREEN);
  TRunCompetitor* a = run->addCompetitor(1, "A");
  run->addCompetitor(2, "B");
  // Place 5 is one that counting a roster of two could not give, so finding it on the replacement
  // proves it was inherited from the old competitor.
  a->setGridPosition(5);
  pass(s(10), 101);
  pass(s(70), 101);
  fillViews();
  // The changed transponder turns the next add with id 1 into a replacement. From then on the
  // pointer a must not be used, which is why the checks go through fresh and the run's lists.
  info->setTransponder(111);
  TRunCompetitor* fresh = run->addCompetitor(1, "A2");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(run->competitors.back(), fresh);
  EXPECT_EQ(fresh->getGridPosition(), 5);
  EXPECT_EQ(fresh->getTransponder(), 111u);
  EXPECT_EQ(run->competitorCount(), 2);
  // The grid keeps its size and only the slot is emptied. Erasing it would move the competitor
  // behind it one place forward.
  ASSERT_EQ(run->startingGrid.size(), 2u);
  EXPECT_EQ(run->startingGrid[0], nullptr) << "its grid place is empty now";
  expectNoDanglingPointers();
  // The old transponder's passings name nobody until the next recalculation assigns them.
  EXPECT_EQ(run->runLog()[1]->competitor, nullptr);
  // The passings of 101 now match no registration, so the replay makes an unknown competitor for
  // them beside the two registered ones. Its id follows from the roster size: -(2 + 1) is -3.
  run->recalculate(0);
  ASSERT_EQ(run->competitorCount(), 3);
  TRunCompetitor* old = byTransponder(101);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(run->runLog()[1]->competitor, old);
  EXPECT_EQ(old->getId(), -3);
}

TEST_F(Roster, ARegisteredTransponderTakesOverItsUnknownCompetitor) {
  newRun();
  flag(s(0), HIT_GREEN);
  // Neither transponder is registered, so each one creates its own unknown competitor. The one for
  // 300 is a bystander that must survive the takeover of 4711.
  pass(s(5), 300);
  pass(s(10), 4711);
  pass(s(70), 4711);
  ASSERT_EQ(run->competitorCount(), 2);
  fillViews();
  registerCompetitor(event, 9, 99, "Сидоров", 4711);
  TRunCompetitor* known = run->addCompetitor(9, ansi("Сидоров"));
  ASSERT_NE(known, nullptr);
  // It takes the unknown competitor's place in the list (which the classification then orders).
  EXPECT_EQ(std::count(run->competitors.begin(), run->competitors.end(), known), 1);
  EXPECT_EQ(byTransponder(4711), known);
  EXPECT_EQ(run->competitorCount(), 2);
  // A takeover hands out no new grid place: the position stays 0, whereas a freshly appended
  // competitor gets the next one.
  EXPECT_EQ(known->getGridPosition(), 0);
  EXPECT_EQ(known->getLaps(), 1) << "replayed at once";
  // Entry 0 is the flag and entry 1 the passing of 300, so entry 2 is the first passing of 4711.
  EXPECT_EQ(run->runLog()[2]->competitor, known);
  EXPECT_EQ(run->runLog()[2]->text, ansi("Сидоров")) << "no longer named after the transponder";
  EXPECT_EQ(run->runLog()[2]->competitorNumber, 99);
  expectNoDanglingPointers();
}

TEST_F(Roster, APassingNamedAfterItsTransponderTakesTheRegisteredName) {
  newRun();
  flag(s(0), HIT_GREEN);
  TRunHit* a = pass(s(10), 4711);
  EXPECT_EQ(a->text, ansi("Неизвестен (TR# 4711)"));
  registerCompetitor(event, 9, 99, "Сидоров", 4711);
  // The registration came; the run still has its unknown competitor, but a replay names the
  // passings after the registration.
  auto copy = reload();
  // The two names differ on purpose: the entry's text is made anew from the registration during
  // the replay, while the competitor keeps the name that was stored with the run.
  EXPECT_EQ(copy->runLog()[1]->text, ansi("Сидоров"));
  EXPECT_EQ(copy->getCompetitor(0)->getName(), ansi("Неизвестен (TR# 4711)"));
}

TEST_F(Roster, DeletingKeepsCompetitorsThatPassingsName) {
  for (std::int32_t i = 1; i <= 3; ++i) registerCompetitor(event, i, i, "P", 100 + i);
  newRun();
  flag(s(0), HIT_GREEN);
  for (std::int32_t i = 1; i <= 3; ++i) run->addCompetitor(i, "P");
  TRunHit* only = pass(s(10), 102);
  pass(s(20), 103);
  // deleteHit takes a position in the display list, not an entry, so the pointer is first turned
  // into its index there.
  run->deleteHit(static_cast<std::uint32_t>(std::find(run->displayList().begin(), run->displayList().end(), only) -
                                            run->displayList().begin()));
  ASSERT_EQ(run->findCompetitor(2)->getState(), 0) << "its one passing is deleted";
  fillViews();
  // One competitor for each case: 1 has no passing and goes, 2 has only a deleted passing and 3 a
  // live one, and both stay. State 0 alone is therefore no licence to remove a competitor, since a
  // deleted passing still holds its own.
  run->deleteCompetitor(1);
  run->deleteCompetitor(2);
  run->deleteCompetitor(3);
  EXPECT_EQ(run->findCompetitor(1), nullptr);
  EXPECT_NE(run->findCompetitor(2), nullptr);
  EXPECT_NE(run->findCompetitor(3), nullptr);
  EXPECT_EQ(run->competitorCount(), 2);
  expectNoDanglingPointers();
  // An id that is not in the roster is ignored.
  run->deleteCompetitor(42);
  EXPECT_EQ(run->competitorCount(), 2);
}

TEST_F(Roster, UnknownCompetitorsNeverShareAnId) {
  registerCompetitor(event, 1, 1, "P", 101);
  newRun();
  run->addCompetitor(1, "P");
  pass(s(10), 500);  // -(1 + 1)
  EXPECT_EQ(byTransponder(500)->getId(), -2);
  // The roster shrinks back to one, so the size-based formula would yield -2 a second time while
  // the first unknown competitor still holds it.
  run->deleteCompetitor(1);
  pass(s(20), 501);  // -(1 + 1) is taken: the next lower free id
  EXPECT_EQ(byTransponder(501)->getId(), -3);
  // The penalty tells the two apart after the reload. With a shared id the second competitor line
  // would be dropped and both penalty lines would land on the same competitor.
  byTransponder(500)->setTimePenalty(3000);
  auto copy = reload();
  EXPECT_EQ(copy->findCompetitor(-2)->getTimePenalty(), 3000);
  EXPECT_EQ(copy->findCompetitor(-3)->getTimePenalty(), 0);
}

TEST_F(Roster, ClearingTheRunKeepsTheRosterAndDropsItsTiming) {
  registerCompetitor(event, 1, 1, "P", 101);
  newRun();
  run->addCompetitor(1, "P");
  flag(s(0), HIT_GREEN);
  pass(s(10), 101);
  pass(s(70), 101);
  run->comments.push_back({1u, "c"});
  // The pointer is taken before clearRun and read after it, so the run has to reset its
  // competitors in place. Recreating them would leave c dangling.
  TRunCompetitor* c = run->getCompetitor(0);
  c->setPoints(5);
  c->setTimePenalty(1000);
  run->clearRun();
  EXPECT_EQ(run->competitorCount(), 1);
  EXPECT_EQ(c->getLaps(), 0);
  EXPECT_EQ(c->getPoints(), 0.0f);
  EXPECT_EQ(c->getTimePenalty(), 0);
  EXPECT_TRUE(c->states().empty());
  EXPECT_TRUE(run->comments.empty());
  EXPECT_EQ(run->hitCount(), 0);
}

TEST_F(Roster, PositionChangeStaysVisibleByTheMonotonicClock) {
  ClockGuard guard;
  TRunCompetitor c(1);
  c.setPosition(3);
  c.updatePositionChange();
  EXPECT_EQ(c.positionChange, 0) << "the first position records no change";
  // From 3 to 5 gives 5 - 3 = 2: a positive change means places lost.
  c.setPosition(5);
  c.newPassing = 1;
  c.updatePositionChange();
  EXPECT_EQ(c.positionChange, 2);
  // The wall clock jumps back an hour (a daylight-saving change): the change still shows.
  guard.clock.setSystemMs(kT0 - 3600000);
  guard.clock.advance(1000);
  c.newPassing = 1;
  c.updatePositionChange();
  EXPECT_EQ(c.positionChange, 2);
  // Now 3000 have passed on the clock since the change was recorded, against 1000 at the previous
  // check. The time to show it is over, but it takes a new passing to drop it. This also relies on
  // updatePositionChange using up newPassing, as the test does not reset it before this call.
  guard.clock.advance(2000);
  c.updatePositionChange();
  EXPECT_EQ(c.positionChange, 2) << "no passing of this competitor: kept";
  c.newPassing = 1;
  // With the time over and the position still 5, this passing brings the change back to 0.
  c.updatePositionChange();
  EXPECT_EQ(c.positionChange, 0);
}

}  // namespace

TEST_F(Roster, DeletingOneEntryKeepsTheOthersAndThoseWithPassings) {
  for (std::int32_t i = 1; i <= 3; ++i) registerCompetitor(event, i, i, "P", 100 + i);
  newRun();
  flag(s(0), HIT_GREEN);
  for (std::int32_t i = 1; i <= 3; ++i) run->addCompetitor(i, "P");
  pass(s(10), 103);
  fillViews();
  // Fetched up front because the lookup by id finds nothing once the entry is deleted, and the
  // second attempt below needs the old address.
  TRunCompetitor* first = run->findCompetitor(1);
  EXPECT_FALSE(run->deleteCompetitorEntry(run->findCompetitor(3))) << "a passing names it";
  EXPECT_TRUE(run->deleteCompetitorEntry(first));
  EXPECT_EQ(run->findCompetitor(1), nullptr);
  EXPECT_NE(run->findCompetitor(2), nullptr);
  EXPECT_NE(run->findCompetitor(3), nullptr);
  expectNoDanglingPointers();
  // An entry of no run (already gone) is refused, not touched.
  EXPECT_FALSE(run->deleteCompetitorEntry(first));
  EXPECT_FALSE(run->deleteCompetitorEntry(nullptr));
  EXPECT_EQ(run->competitorCount(), 2);
}
