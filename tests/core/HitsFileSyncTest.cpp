// Entries appended to the hits file reach the disk at least once a second: an append asks for
// a sync by itself when the last one is a second old, and flushHits (the run window's
// once-a-second timer) asks for one when something is still pending. The background worker
// carries each out; syncs are counted at the system-call seam under a manual clock.

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <random>
#include <set>

#include "platform/BackgroundSync.h"
#include "platform/Sys.h"
#include "tests/core/RunFixture.h"

namespace {

constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

// The append handle of a hits file, the monotonic times at which a sync of it was asked for
// (handed to the background worker, or done at once), and the background syncs carried out.
// The worker thread reaches these through the seam too, hence the lock.
std::mutex seamLock;
int appendFd = -1;
std::vector<std::uint64_t> syncTimes;
std::set<int> handedOver;
std::size_t carriedOut = 0;

int openNotingAppends(const char* path, int flags, mode_t mode) {
  const int fd = ::open(path, flags, mode);
  const std::string_view p(path);
  std::lock_guard<std::mutex> hold(seamLock);
  if ((flags & O_APPEND) && p.size() > 4 && p.substr(p.size() - 4) == ".run") appendFd = fd;
  return fd;
}

int dupNotingAppends(int fd) {
  const int copy = ::dup(fd);
  std::lock_guard<std::mutex> hold(seamLock);
  if (fd == appendFd && copy >= 0) {
    syncTimes.push_back(platform::currentClock().monotonicMs());
    handedOver.insert(copy);
  }
  return copy;
}

int fsyncNotingAppends(int fd) {
  {
    std::lock_guard<std::mutex> hold(seamLock);
    if (fd == appendFd) syncTimes.push_back(platform::currentClock().monotonicMs());
    if (handedOver.erase(fd) != 0) ++carriedOut;
  }
  return ::fsync(fd);
}

int closeNotingAppends(int fd) {
  {
    std::lock_guard<std::mutex> hold(seamLock);
    if (fd == appendFd) appendFd = -1;
  }
  return ::close(fd);
}

// The syncs asked for so far, once the background worker has carried out every one of them.
std::size_t syncsAskedFor() {
  platform::waitForBackgroundSyncs();
  std::lock_guard<std::mutex> hold(seamLock);
  EXPECT_TRUE(handedOver.empty()) << "a sync handed over was never carried out";
  return syncTimes.size();
}

class HitsFileSync : public RunTest {
 protected:
  HitsFileSync() {
    appendFd = -1;
    syncTimes.clear();
    handedOver.clear();
    carriedOut = 0;
    platform::sysOps().open = openNotingAppends;
    platform::sysOps().dup = dupNotingAppends;
    platform::sysOps().fsync = fsyncNotingAppends;
    platform::sysOps().close = closeNotingAppends;
  }
  ~HitsFileSync() override {
    platform::waitForBackgroundSyncs();
    platform::resetSysOps();
  }

  ClockGuard clock;
};

TEST_F(HitsFileSync, AnAppendSyncsWhenTheLastSyncIsASecondOldAndFlushSyncsWhatIsPending) {
  newRun();
  struct Step {
    const char* what;
    std::uint64_t advanceMs;
    bool passing;  // else flushHits
    std::size_t syncs;
  };
  const Step steps[] = {
      {"the first append syncs", 0, true, 1},
      {"an append 300 ms later waits", 300, true, 1},
      {"the timer syncs it", 300, false, 2},
      {"the timer with nothing pending does nothing", 100, false, 2},
      {"an append 200 ms after the sync waits", 100, true, 2},
      {"an append 1100 ms after the sync syncs by itself", 900, true, 3},
      {"nothing is pending then", 100, false, 3},
  };
  std::uint64_t lap = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    clock.clock.advance(step.advanceMs);
    if (step.passing) {
      ASSERT_NE(pass(s(lap += 60), 101), nullptr);
    } else {
      run->flushHits();
    }
    EXPECT_EQ(syncsAskedFor(), step.syncs);
  }
}

TEST_F(HitsFileSync, EveryAppendedEntryIsSyncedWithinASecond) {
  // Passings arrive at random moments (up to 20 a second); the timer calls flushHits at every
  // whole second. Each appended entry must be synced within 1000 ms, and syncs are batched.
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::bernoulli_distribution arrives(0.3);
    syncsAskedFor();
    syncTimes.clear();
    newRun();
    std::vector<std::uint64_t> appendTimes;
    std::uint64_t passingTime = s(0);
    const std::uint64_t start = clock.clock.monotonicMs();
    for (std::uint64_t tick = 1; tick <= 200; ++tick) {  // 10 s in steps of 50 ms
      clock.clock.advance(50);
      if (arrives(random)) {
        // Seven transponders in turn, a second apart: each is 7 s from its last passing.
        ASSERT_NE(pass(passingTime += 1000, 100 + static_cast<std::uint32_t>(appendTimes.size() % 7)), nullptr);
        appendTimes.push_back(clock.clock.monotonicMs());
      }
      if (tick % 20 == 0) run->flushHits();
      // The worker has long finished by the next tick (a sync takes a few ms, a tick is 50).
      platform::waitForBackgroundSyncs();
    }
    ASSERT_GT(appendTimes.size(), 50u);
    syncsAskedFor();
    for (std::uint64_t appended : appendTimes) {
      const bool synced = std::any_of(syncTimes.begin(), syncTimes.end(),
                                      [&](std::uint64_t at) { return at >= appended && at - appended <= 1000; });
      EXPECT_TRUE(synced) << "the entry appended at " << appended - start << " ms";
    }
    EXPECT_LE(syncTimes.size(), 2u * 10u + 1u) << "one sync per passing would be " << appendTimes.size();
  }
}

}  // namespace
