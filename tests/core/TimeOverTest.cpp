// A run by time with extra laps: its time-over entry sets the run's time-over state and the laps
// to finish. Both follow from the log, so a run read back from its hits file after a kill (its
// run block still as it was before the time ran out) has them as the live run has them.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/core/RunFixture.h"

namespace {

constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

class TimeOver : public RunTest {
 protected:
  ClockGuard clock;
};

std::string bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(TimeOver, ARunReadBackAfterAKillHasItsTimeOverAndLapsToFinishAsTheLiveRun) {
  struct Case {
    const char* name;
    bool lateCrossing;  // the leader's crossing from before the time ran out comes after the entry
    std::int32_t totalLaps;
  };
  const Case cases[] = {
      // Leader lap 2 at the time-over entry: the lap under way and 2 extra laps.
      {"the time ran out", false, 5},
      {"a crossing from before the time ran out comes in after the time-over entry", true, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    newRun().setFinishMode(2);
    run->setTotalTime(60000);
    run->setExtraLaps(2);
    run->setTotalLaps(0);
    flag(s(0), HIT_GREEN);
    // 1 leads, crossing every 20 s from 5 s; 2 follows 2 s behind.
    for (const std::uint64_t t : {5, 25, 45}) {
      pass(s(t), 1);
      pass(s(t + 2), 2);
    }
    // The event file as the activation left it: the run being timed, its time not yet over.
    platform::TRecordWriter block;
    run->saveRun(&block);
    flag(s(60), HIT_TIME_EXPIRED);
    if (c.lateCrossing) pass(s(60) - 500, 1);
    run->sortCompetitors();
    ASSERT_TRUE(run->getRunState() & RUN_TIME_EXPIRED);
    EXPECT_EQ(run->getTotalLaps(), c.totalLaps);
    const std::int32_t lapsToGo = run->lapsToGo();
    // Killed: the hits file as the intake left it, nothing written on the way down.
    const std::string hits = bytesOf(run->hitsFilePath());
    const std::int32_t id = run->getRunId();
    const std::filesystem::path file = run->hitsFilePath();
    run.reset();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << hits;
    run = readBack(block.bytes(), id);
    EXPECT_TRUE(run->getRunState() & RUN_TIME_EXPIRED);
    EXPECT_EQ(run->getTotalLaps(), c.totalLaps);
    EXPECT_EQ(run->lapsToGo(), lapsToGo);
    run->recalculate(0);
    EXPECT_EQ(run->getTotalLaps(), c.totalLaps);
  }
}
