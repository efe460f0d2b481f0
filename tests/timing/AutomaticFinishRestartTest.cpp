// An automatic finish the operator deleted, and the event read again from its files as a
// restart or a reopened event reads it: the run window's decision comes back with the run.

#include <filesystem>
#include <functional>

#include "RunWindowFixture.h"

using namespace rwtest;

namespace {

class AutomaticFinishRestart : public RunWindowTest {
 protected:
  // The event goes (saving its files, as closing it does) and is read again from its folder;
  // the run window gets its timed run back as the main window hands it over.
  TRun* readEventAgain(std::int32_t runId) {
    logic->dropRuns();
    const std::string folder = event->getEventFolder();
    event.reset();
    event = std::make_unique<TSportEvent>("Race", std::filesystem::path(), nullptr, folder);
    group = event->getGroup(0);
    logic->setEvent(event.get());
    TRun* active = event->getActiveRun();
    logic->setTimedRun(active);
    logic->showRun(active);
    return active != nullptr && active->getRunId() == runId ? active : nullptr;
  }
  static TRunCompetitor* withTransponder(TRun* run, std::uint32_t transponder) {
    for (TRunCompetitor* c : run->competitors) {
      if (c->getTransponder() == transponder) return c;
    }
    return nullptr;
  }
};

}  // namespace

// The finish given by laps or by time is deleted by the operator; the event is read again. The
// ticks after do not give it again, so a run that closes at once is not closed, and the next
// passing is a lap of the open run. A new distance brings the finish back.
TEST_F(AutomaticFinishRestart, ADeletedAutomaticFinishStaysDeletedWhenTheEventIsReadAgain) {
  struct Case {
    const char* name;
    int finishMode;
    std::function<void(TRun*)> change;
  };
  const Case cases[] = {
      {"by laps", 1, [](TRun* run) { run->setTotalLaps(3); }},
      {"by time", 2, [](TRun* run) { run->setTotalTime(100000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRun* run = runWithDeletedAutomaticFinish(c.finishMode);
    ASSERT_FALSE(HasFailure());
    run = readEventAgain(run->getRunId());
    ASSERT_NE(run, nullptr);
    ASSERT_FALSE(run->getRunState() & RUN_FINISHED);
    const std::size_t waits = view.closeWaits.size();
    for (std::uint64_t ms = 81000; ms <= 82000; ms += 500) tickTo(kT0 + ms);
    EXPECT_EQ(countFlags(run, HIT_EVENT_FINISH), 0);
    EXPECT_EQ(view.closeWaits.size(), waits);
    EXPECT_EQ(logic->activeRun(), run);
    const std::int32_t laps = withTransponder(run, 101)->getLaps();
    controller.passing(101, kT0 + 110000);
    clock.setSystemMs(kT0 + 110000);
    deliverPassings();
    const TRunHit* last = run->runLog().back();
    EXPECT_EQ(last->transponder, 101u);
    EXPECT_FALSE(last->flags & HIT_STATE_FINISH);
    EXPECT_EQ(withTransponder(run, 101)->getLaps(), laps + 1);
    // A new distance: the finish comes again.
    c.change(run);
    tickTo(kT0 + 110500);
    EXPECT_EQ(countFlags(run, HIT_EVENT_FINISH), 1);
  }
}
