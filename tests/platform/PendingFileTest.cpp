/*
 * Tests a file that is written under a temporary name and reaches its target only on commit. The
 * required order is open, append, finish, commit; leaving it out at any point before commit keeps
 * the target as it was. Dropping the object or calling discard() removes the temporary, which the
 * tests confirm by listing the folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "platform/FileSystem.h"
#include "platform/PendingFile.h"
#include "platform/Sys.h"
#include "tests/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

std::string contents(const fs::path& file) {
  std::string bytes;
  platform::readFile(file, bytes);
  return bytes;
}

ssize_t fullDisk(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

}  // namespace

TEST(PendingFile, NothingIsInPlaceUntilCommittedAndNothingStaysWhenDropped) {
  TempDir dir;
  // File names are commonly limited to 255 bytes, so 250 leaves no room for a temporary name built
  // by adding a longer suffix to the target's.
  const fs::path target = dir.path() / std::string(250, 'n');
  // Not through an atomic save: its temporary name would be too long for the file system.
  std::ofstream(target) << "old";
  ASSERT_EQ(contents(target), "old");
  {
    platform::TPendingFile pending;
    // A name near the file system's limit: the temporary name does not grow with it.
    ASSERT_TRUE(pending.open(target));
    EXPECT_EQ(pending.temporary().filename().string().size(), platform::pendingTemporaryNameLength());
    EXPECT_TRUE(platform::isPendingTemporary(pending.temporary()));
    ASSERT_TRUE(pending.append("new "));
    ASSERT_TRUE(pending.append("bytes"));
    ASSERT_TRUE(pending.finish());
    // Even a finished file is not in place yet: the folder holds the old target and the temporary,
    // and the end of this scope drops the latter.
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(names(dir.path()).size(), 2u);
  }
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{target.filename().string()});
  EXPECT_EQ(contents(target), "old");

  platform::TPendingFile pending;
  ASSERT_TRUE(pending.open(target));
  ASSERT_TRUE(pending.append("new"));
  // A refused commit does no harm: the same object can still be finished and committed.
  EXPECT_FALSE(pending.commit()) << "not finished";
  ASSERT_TRUE(pending.finish());
  ASSERT_TRUE(pending.commit());
  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{target.filename().string()});
  EXPECT_FALSE(platform::isPendingTemporary(target));
  EXPECT_FALSE(platform::isPendingTemporary(dir.path() / ".import-0123456789ab.partx"));
}

TEST(PendingFile, AFullDiskIsAFailedAppend) {
  TempDir dir;
  platform::TPendingFile pending;
  ASSERT_TRUE(pending.open(dir.path() / "a"));
  platform::sysOps().write = fullDisk;
  // The error has to surface in append itself, even for one byte, and not wait for finish.
  EXPECT_FALSE(pending.append("x"));
  platform::resetSysOps();
  pending.discard();
  EXPECT_TRUE(names(dir.path()).empty());
}
