// Appended data made durable by the background worker: the caller never waits for the disk,
// may close its file at once, and still gets its sync when no worker can take it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>

#include "platform/BackgroundSync.h"
#include "platform/FileSystem.h"
#include "platform/Sys.h"
#include "tests/TempDir.h"

namespace {

// Guards the two sets and the counter, because fsyncNoting can run on the worker while a test body
// reads them.
std::mutex seamLock;
std::set<int> copies;       // descriptors the worker was handed
std::size_t copySyncs = 0;  // fsyncs of those
std::set<int> originals;    // descriptors fsynced directly
// Atomic because dupNoting reads it without taking seamLock.
std::atomic<bool> dupFails{false};

int dupNoting(int fd) {
  if (dupFails) {
    errno = EMFILE;
    return -1;
  }
  const int copy = ::dup(fd);
  std::lock_guard<std::mutex> hold(seamLock);
  copies.insert(copy);
  return copy;
}

int fsyncNoting(int fd) {
  {
    std::lock_guard<std::mutex> hold(seamLock);
    // One erase both tells a copy from an original and retires the copy, so an empty set means
    // that no noted copy still awaits its sync.
    if (copies.erase(fd) != 0) {
      ++copySyncs;
    } else {
      originals.insert(fd);
    }
  }
  // The real sync runs after the lock is released, so a slow disk holds up neither dupNoting nor a
  // test reading the counts.
  return ::fsync(fd);
}

class BackgroundSync : public ::testing::Test {
 protected:
  BackgroundSync() {
    copies.clear();
    copySyncs = 0;
    originals.clear();
    dupFails = false;
    platform::sysOps().dup = dupNoting;
    platform::sysOps().fsync = fsyncNoting;
  }
  ~BackgroundSync() override {
    // Wait first: a sync still under way would otherwise lose the noting calls and could touch the
    // sets while the next test clears them.
    platform::waitForBackgroundSyncs();
    platform::resetSysOps();
  }
  TempDir dir;
};

TEST_F(BackgroundSync, TheWorkerSyncsItsOwnCopyEvenWhenTheFileIsClosedAtOnce) {
  platform::TAppendFile file;
  ASSERT_TRUE(file.open(dir.path() / "a.run"));
  ASSERT_TRUE(file.append("HIT:1\r\n"));
  ASSERT_TRUE(file.syncSoon());
  file.close();
  platform::waitForBackgroundSyncs();
  std::lock_guard<std::mutex> hold(seamLock);
  EXPECT_EQ(copySyncs, 1u);
  EXPECT_TRUE(copies.empty());
  EXPECT_TRUE(originals.empty());
}

TEST_F(BackgroundSync, AWaitingRequestCoversTheWritesAfterIt) {
  const int fd = ::open((dir.path() / "b.run").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  auto pending = std::make_shared<std::atomic<bool>>(true);  // as if a request still waited
  EXPECT_TRUE(platform::syncInBackground(fd, pending));
  {
    std::lock_guard<std::mutex> hold(seamLock);
    // An empty set could also mean a copy already synced; the final count of 1 rules that out.
    EXPECT_TRUE(copies.empty()) << "nothing more is queued while one request waits";
  }
  pending->store(false);
  EXPECT_TRUE(platform::syncInBackground(fd, pending));
  platform::waitForBackgroundSyncs();
  // The flag must be down again once the sync is done, or later requests would be taken as already
  // covered.
  EXPECT_FALSE(pending->load());
  ::close(fd);
  std::lock_guard<std::mutex> hold(seamLock);
  EXPECT_EQ(copySyncs, 1u);
}

TEST_F(BackgroundSync, WithoutACopyForTheWorkerTheCallerSyncsItself) {
  platform::TAppendFile file;
  ASSERT_TRUE(file.open(dir.path() / "c.run"));
  ASSERT_TRUE(file.append("HIT:1\r\n"));
  // With dup failing, syncSoon must fall back to fsync on the file's own descriptor, which lands
  // in originals, and still report success.
  dupFails = true;
  EXPECT_TRUE(file.syncSoon());
  std::lock_guard<std::mutex> hold(seamLock);
  EXPECT_EQ(originals.size(), 1u);
  EXPECT_EQ(copySyncs, 0u);
}

}  // namespace
