// A run that starts by its first competitor waits after its start entry, its clock at 0, until
// a passing comes in under the green flag. A run read back from its files (a restart, a
// reopened event) waits exactly when the live run did, so its clock goes on as before.

#include <string>
#include <vector>

#include "tests/core/RunFixture.h"

namespace {

constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

enum class Step { Pass, Flag, StartTime, Delete };

struct TStep {
  Step step;
  std::uint64_t at;
  std::uint32_t value;  // transponder of a passing, flags of a flag entry
};

class FirstCompetitorStart : public RunTest {
 protected:
  // What the run window does live: while the flag is green or none, a passing of a run started
  // by its first competitor first re-times the start to just before it.
  void play(const TStep& step) {
    switch (step.step) {
      case Step::Pass:
        if (run->getStartMode() == 1 && run->flagState() == 0) run->setStartHitTime(step.at - 100);
        ASSERT_NE(pass(step.at, step.value), nullptr);
        break;
      case Step::Flag:
        ASSERT_NE(flag(step.at, step.value), nullptr);
        break;
      case Step::StartTime:
        ASSERT_NE(pass(step.at, TRANSPONDER_START_TIME), nullptr);
        break;
      case Step::Delete:
        // The controller passing at that time, deleted from the run-log list: kept, marked.
        for (std::uint32_t row = 0; row < run->displayList().size(); ++row) {
          if (run->getHit(row)->time == step.at) run->deleteHit(row);
        }
        break;
    }
    run->sortCompetitors();
  }

  ClockGuard clock;
};

}  // namespace

TEST_F(FirstCompetitorStart, ARunReadBackWaitsForItsFirstCompetitorExactlyWhenTheLiveRunDid) {
  struct Case {
    const char* name;
    std::int32_t startMode;
    std::int32_t minLapTime;
    std::vector<TStep> steps;
    std::int32_t waiting;
  };
  const Case cases[] = {
      {"started, nobody crossed yet", 1, 0, {{Step::Flag, s(0), HIT_GREEN}}, 1},
      {"the first competitor crossed",
       1,
       0,
       {{Step::Flag, s(0), HIT_GREEN}, {Step::Pass, s(10), 5}, {Step::Pass, s(12), 6}, {Step::Pass, s(40), 5}},
       0},
      {"only warm-up passings before the start",
       1,
       0,
       {{Step::Flag, s(0), HIT_WARMUP}, {Step::Pass, s(10), 5}, {Step::Flag, s(60), HIT_GREEN}},
       1},
      {"the first crossing deleted afterwards",
       1,
       0,
       {{Step::Flag, s(0), HIT_GREEN}, {Step::Pass, s(10), 5}, {Step::Delete, s(10), 0}},
       0},
      {"the first crossing too short after a warm-up lap",
       1,
       30000,
       {{Step::Flag, s(0), HIT_WARMUP}, {Step::Pass, s(10), 5}, {Step::Flag, s(20), HIT_GREEN}, {Step::Pass, s(30), 5}},
       0},
      {"crossings only under a yellow flag",
       1,
       0,
       {{Step::Flag, s(0), HIT_GREEN}, {Step::Flag, s(5), HIT_YELLOW}, {Step::Pass, s(10), 5}},
       1},
      {"crossings only after the finish",
       1,
       0,
       {{Step::Flag, s(0), HIT_GREEN}, {Step::Flag, s(5), HIT_FINISH}, {Step::Pass, s(10), 5}},
       1},
      {"a second start nobody crossed after",
       1,
       0,
       {{Step::Flag, s(0), HIT_GREEN}, {Step::Pass, s(10), 5}, {Step::Flag, s(60), HIT_GREEN}},
       1},
      {"a start-time record after the crossings",
       1,
       0,
       {{Step::Flag, s(0), HIT_GREEN}, {Step::Pass, s(10), 5}, {Step::StartTime, s(20), 0}},
       1},
      {"a start-time record, then the first crossing",
       1,
       0,
       {{Step::Flag, s(0), HIT_GREEN}, {Step::StartTime, s(2), 0}, {Step::Pass, s(10), 5}},
       0},
      {"started by the flag", 0, 0, {{Step::Flag, s(0), HIT_GREEN}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock.clock.setSystemMs(s(0));
    newRun().setStartMode(c.startMode);
    run->setMinLapTime(c.minLapTime);
    for (const TStep& step : c.steps) play(step);
    clock.clock.setSystemMs(s(100));
    const std::int32_t waiting = run->isWaitingForFirstCompetitor();
    const std::int32_t elapsed = run->elapsedTime();
    const std::uint64_t start = run->startHitTime();
    EXPECT_EQ(waiting, c.waiting) << "live";
    EXPECT_EQ(elapsed, c.waiting != 0 ? 0 : static_cast<std::int32_t>(s(100) - start)) << "live";

    run = reload();
    EXPECT_EQ(run->startHitTime(), start);
    EXPECT_EQ(run->isWaitingForFirstCompetitor(), waiting) << "read back";
    EXPECT_EQ(run->elapsedTime(), elapsed) << "read back";
  }
}
