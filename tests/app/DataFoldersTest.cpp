/*
 * Checks against real folders in a temporary directory that the data tree can be created
 * repeatedly, and that migration gives old event folders GUID names without losing their contents.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "app/TDataFolders.h"
#include "platform/Guid.h"
#include "tests/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Direct children only; the set makes two snapshots comparable whatever order the directory is
// read in.
std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
  return found;
}

}  // namespace

TEST(DataFolders, AMissingRootIsCreatedWithItsThreeFolders) {
  TempDir temp;
  const fs::path root = temp.path() / "Documents" / "Kestrova";
  ASSERT_TRUE(dataFolders::create(root));
  EXPECT_TRUE(fs::is_directory(root / "Data" / "Events" / "Default"));
  EXPECT_TRUE(dataFolders::create(root));

  // A regular file stands where a parent folder is needed, so create must report failure.
  std::ofstream(temp.path() / "blocked");
  EXPECT_FALSE(dataFolders::create(temp.path() / "blocked" / "Kestrova"));
}

TEST(DataFolders, MigrationRenamesOldFoldersOnlyAndOnlyOnce) {
  TempDir temp;
  const fs::path events = temp.path();
  const std::string guid = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
  // Only "Race 2017" and "Кубок" are due for renaming.
  for (const char* folder : {"Default", "Race 2017", "Кубок", ".hidden"}) fs::create_directory(events / folder);
  fs::create_directory(events / guid);
  std::ofstream(events / "Race 2017" / "default.evt") << "EVENT:x";
  std::ofstream(events / "notes.txt") << "keep";

  EXPECT_EQ(dataFolders::migrateEventFolders(events), 2);
  const std::set<std::string> after = names(events);
  // Four named folders, the GUID folder and notes.txt: renaming neither adds nor drops an entry.
  EXPECT_EQ(after.size(), 6u);
  for (const char* kept : {"Default", ".hidden", "notes.txt"}) EXPECT_EQ(after.count(kept), 1u) << kept;
  EXPECT_EQ(after.count(guid), 1u);
  int renamed = 0;
  bool renamedKeptItsFile = false;
  for (const std::string& name : after) {
    // The new names can't be predicted, so any GUID other than the planted one counts as renamed.
    if (name == guid || !platform::isGuidText(name)) continue;
    ++renamed;
    // Just one of the two renamed folders holds the file, and either may come first.
    renamedKeptItsFile = renamedKeptItsFile || fs::exists(events / name / "default.evt");
  }
  EXPECT_EQ(renamed, 2);
  EXPECT_TRUE(renamedKeptItsFile);

  EXPECT_EQ(dataFolders::migrateEventFolders(events), 0);
  EXPECT_EQ(names(events), after);
}
