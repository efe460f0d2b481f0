// A hits file that exists but cannot be read: the run opens with an empty log, and nothing it
// does afterwards (rewrites, appends, syncs, its destruction) touches the stored file, so the
// entries come back once the file can be read again. Only a missing file is an empty log.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "platform/FileSystem.h"
#include "platform/Sys.h"
#include "tests/core/RunFixture.h"

namespace {

constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

bool isHitsFile(const char* path) {
  const std::string_view p(path);
  return p.size() > 4 && p.substr(p.size() - 4) == ".run";
}

// Reading a hits file fails: either its open (with openErrno) or its first read (EIO).
int openErrno = 0;
int readFailsOnFd = -1;

int openFailingForHits(const char* path, int flags, mode_t mode) {
  if ((flags & O_ACCMODE) == O_RDONLY && isHitsFile(path)) {
    if (openErrno != 0) {
      errno = openErrno;
      return -1;
    }
    const int fd = ::open(path, flags, mode);
    readFailsOnFd = fd;
    return fd;
  }
  return ::open(path, flags, mode);
}

ssize_t readFailingForHits(int fd, void* buf, size_t count) {
  if (fd == readFailsOnFd) {
    errno = EIO;
    return -1;
  }
  return ::read(fd, buf, count);
}

int closeForgettingFd(int fd) {
  if (fd == readFailsOnFd) readFailsOnFd = -1;
  return ::close(fd);
}

void failHitsReads(int withOpenErrno) {
  openErrno = withOpenErrno;
  readFailsOnFd = -1;
  platform::sysOps().open = openFailingForHits;
  platform::sysOps().read = readFailingForHits;
  platform::sysOps().close = closeForgettingFd;
}

struct SysOpsGuard {
  ~SysOpsGuard() { platform::resetSysOps(); }
};

class UnreadableHitsFile : public RunTest {
 protected:
  static constexpr std::int32_t kRunId = 7;

  std::unique_ptr<TRun> makeRun() {
    return std::make_unique<TRun>(kRunId, "run", dir.path().string(), &event, nullptr);
  }

  // A stored run: start, three passings of 101, one of 102; returns the file's bytes.
  std::string storeRun() {
    run = makeRun();
    run->hitCount();
    flag(s(0), HIT_GREEN);
    pass(s(10), 101);
    pass(s(70), 101);
    pass(s(75), 102);
    pass(s(130), 101);
    run.reset();
    return fileBytes();
  }

  std::string fileBytes() const {
    std::string bytes;
    platform::readFile(dir.path() / "00000007.run", bytes);
    return bytes;
  }

  ClockGuard clock;
  SysOpsGuard guard;
};

TEST_F(UnreadableHitsFile, NothingTheRunDoesReplacesOrExtendsTheStoredFile) {
  registerCompetitor(event, 1, 11, "A", 101);
  const std::string stored = storeRun();
  ASSERT_FALSE(stored.empty());

  struct Action {
    const char* name;
    std::function<void()> act;
  };
  const Action actions[] = {
      {"destroying the run", [] {}},
      {"a start entry", [&] { flag(s(200), HIT_GREEN); }},
      {"a finish and a close entry",
       [&] {
         flag(s(200), HIT_FINISH);
         flag(s(201), HIT_CLOSED);
       }},
      {"passings appended and synced",
       [&] {
         pass(s(200), 101);
         clock.clock.advance(1500);
         pass(s(260), 101);
         clock.clock.advance(1500);
         run->flushHits();
       }},
      {"an exclusion",
       [&] {
         pass(s(200), 101);
         pass(s(260), 101);
         run->setHitExcluded(1, 1);
       }},
      {"a recalculation with saving",
       [&] {
         pass(s(200), 101);
         run->recalculate(1);
       }},
      {"a registered competitor replayed",
       [&] {
         pass(s(200), 101);
         run->addCompetitor(1, "A");
       }},
      {"clearing the run", [&] { run->clearRun(); }},
  };
  struct Failure {
    const char* name;
    int openErrno;  // 0: the open succeeds and the read fails
  };
  const Failure failures[] = {{"open fails with EIO", EIO}, {"open fails with EACCES", EACCES}, {"read fails", 0}};

  for (const Failure& failure : failures) {
    for (const Action& action : actions) {
      SCOPED_TRACE(std::string(failure.name) + ", then " + action.name);
      failHitsReads(failure.openErrno);
      run = makeRun();
      EXPECT_EQ(run->hitCount(), 0) << "the log that could not be read is empty";
      // The disk recovers: a write would now succeed and replace what is stored.
      platform::resetSysOps();
      action.act();
      run.reset();
      EXPECT_EQ(fileBytes(), stored);
    }
  }

  // Readable again, the run has every stored entry.
  run = makeRun();
  EXPECT_EQ(run->hitCount(), 5);
  EXPECT_EQ(byTransponder(101)->getLaps(), 2);
}

TEST_F(UnreadableHitsFile, ALaterReadThatSucceedsLetsTheRunWriteAgain) {
  storeRun();
  failHitsReads(EIO);
  run = makeRun();
  EXPECT_EQ(run->hitCount(), 0);
  platform::resetSysOps();
  run->loadHits();
  ASSERT_EQ(run->runLog().size(), 5u);
  flag(s(200), HIT_FINISH);  // rewrites
  pass(s(210), 102);         // appends
  run.reset();
  run = makeRun();
  EXPECT_EQ(run->hitCount(), 7);
}

TEST_F(UnreadableHitsFile, AMissingFileIsAnEmptyLogThatTheFirstEntryWrites) {
  run = makeRun();
  EXPECT_EQ(run->hitCount(), 0);
  pass(s(10), 101);
  EXPECT_NE(fileBytes(), "");
  run.reset();
  run = makeRun();
  EXPECT_EQ(run->hitCount(), 1);
}

}  // namespace
