/*
 * Tests whole-file saving, which fills a temporary and renames it over the target, and appending
 * to an open file. Faults are provoked by swapping single entries in the shared table behind
 * sysOps(), so the save meets a full disk, an interrupted call or a refused rename on demand. A
 * swapped entry stays in force until resetSysOps() runs. After a failed save, the old contents and
 * the number of directory entries show whether the target survived and whether a temporary was
 * left.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/FileSystem.h"
#include "platform/Sys.h"
#include "tests/TempDir.h"

using namespace platform;

namespace {

std::string contents(const std::filesystem::path& p) {
  std::string bytes;
  // The result is dropped, so a failed read shows only in the caller's comparison.
  readFile(p, bytes);
  return bytes;
}

// Counts direct entries, folders included, without descending into them.
std::size_t filesIn(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(dir); it != std::filesystem::directory_iterator(); ++it) ++n;
  return n;
}

// Restores the real system calls when a test ends.
struct SysOpsGuard {
  // Also runs when a failed ASSERT leaves the test early, so a replaced call cannot leak into the
  // next test.
  ~SysOpsGuard() { resetSysOps(); }
};

int writesLeft = 0;
ssize_t failingWrite(int fd, const void* buf, size_t count) {
  // With writesLeft at 5, five calls pass one byte each and the sixth reports a full disk.
  if (writesLeft-- <= 0) {
    errno = ENOSPC;
    return -1;
  }
  // Short writes: one byte at a time, so the retry loop is exercised.
  return ::write(fd, buf, count > 0 ? 1 : 0);
}

int interruptedOnce = 0;
ssize_t interruptingWrite(int fd, const void* buf, size_t count) {
  // Every other call fails, starting with the first; the calls between write at most three bytes.
  if (interruptedOnce++ % 2 == 0) {
    errno = EINTR;
    return -1;
  }
  return ::write(fd, buf, count < 3 ? count : 3);
}

int failingFsync(int) {
  errno = EIO;
  return -1;
}

}  // namespace

TEST(AtomicSave, ReplacesTheFileAndLeavesNoTemporary) {
  TempDir dir;
  const auto target = dir.path() / "default.evt";
  ASSERT_TRUE(saveFileAtomically(target, "old"));
  ASSERT_TRUE(saveFileAtomically(target, std::string("new\0data", 8)));
  EXPECT_EQ(contents(target), std::string("new\0data", 8));
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

TEST(AtomicSave, FailureHalfwayKeepsThePreviousFile) {
  TempDir dir;
  const auto target = dir.path() / "default.reg";
  ASSERT_TRUE(saveFileAtomically(target, "previous contents"));
  SysOpsGuard guard;

  writesLeft = 5;  // disk full after five bytes
  sysOps().write = failingWrite;
  std::string error;
  EXPECT_FALSE(saveFileAtomically(target, "a much longer replacement text", &error));
  EXPECT_NE(error.find("write"), std::string::npos);
  resetSysOps();
  EXPECT_EQ(contents(target), "previous contents");
  EXPECT_EQ(filesIn(dir.path()), 1u) << "the temporary file must be removed";

  // Writing works again here and only the flush fails. That must stop the save before the rename,
  // or unsynced data would replace a good file.
  sysOps().fsync = failingFsync;
  EXPECT_FALSE(saveFileAtomically(target, "replacement"));
  resetSysOps();
  EXPECT_EQ(contents(target), "previous contents");
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

TEST(AtomicSave, ShortWritesAndInterruptsAreRetried) {
  TempDir dir;
  SysOpsGuard guard;
  sysOps().write = interruptingWrite;
  // At three bytes a call, 1000 bytes need 334 writes, each after one interruption.
  const std::string text(1000, 'q');
  ASSERT_TRUE(saveFileAtomically(dir.path() / "x.run", text));
  resetSysOps();
  EXPECT_EQ(contents(dir.path() / "x.run"), text);
}

TEST(AtomicSave, TargetThatCannotBeReplaced) {
  TempDir dir;
  // A folder in the target's place: the rename fails, even for root.
  std::filesystem::create_directory(dir.path() / "default.evt");
  std::filesystem::create_directory(dir.path() / "default.evt" / "keep");
  EXPECT_FALSE(saveFileAtomically(dir.path() / "default.evt", "x"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "default.evt" / "keep"));
  // The one entry is the folder itself, so the temporary is gone.
  EXPECT_EQ(filesIn(dir.path()), 1u);
  // A folder that does not exist.
  EXPECT_FALSE(saveFileAtomically(dir.path() / "missing" / "default.evt", "x"));
}

TEST(AtomicSave, TemporaryNamesNeverLookLikeProgramFiles) {
  TempDir dir;
  SysOpsGuard guard;
  // Static, so that the lambda can reach it without a capture.
  static std::string seenName;
  sysOps().rename = [](const char* from, const char*) {
    seenName = std::filesystem::path(from).filename().string();
    errno = EIO;
    return -1;
  };
  EXPECT_FALSE(saveFileAtomically(dir.path() / "0000001a.run", "HIT"));
  EXPECT_FALSE(seenName.ends_with(".run"));
  EXPECT_NE(seenName, "default.tmp");
  EXPECT_TRUE(isAtomicSaveTemporary(seenName));
  EXPECT_FALSE(isAtomicSaveTemporary("default.tmp"));
  EXPECT_FALSE(isAtomicSaveTemporary("0000001a.run"));
}

TEST(AppendFile, AppendsWholeRecords) {
  TempDir dir;
  const auto path = dir.path() / "00000001.run";
  TAppendFile file;
  ASSERT_TRUE(file.open(path));
  ASSERT_TRUE(file.append("A\r\n"));
  ASSERT_TRUE(file.append("B\r\n"));
  ASSERT_TRUE(file.sync());
  file.close();
  EXPECT_EQ(contents(path), "A\r\nB\r\n");
  // A closed file refuses further records instead of reopening itself.
  EXPECT_FALSE(file.append("C"));
}
