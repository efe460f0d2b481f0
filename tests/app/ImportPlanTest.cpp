// Files of an event folder replaced together: a program killed at any instant, on the way
// forward or on the way back from a rename that failed, leaves a folder that the next open
// reads as the old files or as all the new ones, never a mix.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/TImportPlan.h"
#include "platform/FileSystem.h"
#include "platform/PendingFile.h"
#include "platform/Sys.h"
#include "tests/TempDir.h"
#include "tests/app/FolderInstants.h"

namespace fs = std::filesystem;

namespace {

// An event folder with a timed run's log, and an import about to replace its event and
// registration, keeping the replaced event file and moving the log aside (the copy from a
// stored race does so).
struct Import {
  explicit Import(fs::path in) : folder(std::move(in)) {
    putFiles(folder, oldFiles);
    ready.resize(3);
    const std::vector<std::pair<std::string, std::string>> news = {
        {"default.evt.bak", oldFiles.at("default.evt")}, {"default.evt", "new event"}, {"default.reg", "new reg"}};
    for (std::size_t i = 0; i < news.size(); ++i) {
      ready[i] = std::make_unique<platform::TPendingFile>();
      EXPECT_TRUE(ready[i]->open(folder / news[i].first) && ready[i]->append(news[i].second) && ready[i]->finish());
    }
    plan.rename(name(0), "default.evt.bak");
    plan.rename("0000000b.run", "0000000b.run.bak");
    plan.rename(name(1), "default.evt");
    plan.rename(name(2), "default.reg");
  }
  std::string name(std::size_t i) const { return ready[i]->temporary().filename().string(); }

  // As the copy does after the plan: its files are the plan's when placed or left to it.
  bool carryOut(fs::path& failed) {
    const bool placed = importPlan::carryOut(folder, plan, failed);
    if (placed || fs::exists(folder / importPlan::kPlanFile)) {
      for (auto& file : ready) file->release();
    }
    ready.clear();
    return placed;
  }

  fs::path folder;
  TFiles oldFiles = {{"default.evt", "old event"}, {"default.reg", "old reg"}, {"0000000b.run", "old log"}};
  TFiles newFiles = {{"default.evt", "new event"},
                     {"default.reg", "new reg"},
                     {"default.evt.bak", "old event"},
                     {"0000000b.run.bak", "old log"}};
  std::vector<std::unique_ptr<platform::TPendingFile>> ready;
  importPlan::TPlan plan;
};

// The rename whose number this is (from 1) fails, as on a failing disk; the others work.
int failingRename = 0;
int renamesSeen = 0;
int renameFailingOnce(const char* from, const char* to) {
  if (++renamesSeen == failingRename) {
    errno = EIO;
    return -1;
  }
  return ::rename(from, to);
}

std::string names(const TFiles& files) {
  std::string text;
  for (const auto& [name, bytes] : files) text += name + " ";
  return text;
}

// Opens each instant as the program opens the folder; the outcome is old or new, and a
// second open changes nothing.
void expectOldOrNew(const fs::path& folder, const std::vector<TFiles>& instants, const Import& import, int& olds,
                    int& news) {
  for (std::size_t i = 0; i < instants.size(); ++i) {
    SCOPED_TRACE(i);
    putFiles(folder, instants[i]);
    importPlan::tidyFolder(folder);
    const TFiles opened = filesOf(folder);
    EXPECT_TRUE(opened == import.oldFiles || opened == import.newFiles) << names(opened);
    olds += opened == import.oldFiles ? 1 : 0;
    news += opened == import.newFiles ? 1 : 0;
    importPlan::tidyFolder(folder);
    EXPECT_EQ(filesOf(folder), opened);
  }
}

}  // namespace

TEST(ImportPlan, AnImportKilledAtAnyInstantOpensAsTheOldFilesOrAllTheNewOnes) {
  TempDir temp;
  Import import(temp.path());
  std::vector<TFiles> instants;
  fs::path failed;
  {
    CrashInstants crash(temp.path());
    ASSERT_TRUE(import.carryOut(failed));
    instants = crash.instants();
  }
  EXPECT_EQ(failed, fs::path());
  EXPECT_EQ(filesOf(temp.path()), import.newFiles) << "nothing left behind: no plan, no kept file";
  int olds = 0;
  int news = 0;
  expectOldOrNew(temp.path(), instants, import, olds, news);
  // Both occur: before the plan was stored, and after.
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
  EXPECT_GE(instants.size(), 6u);
}

// Each rename of the plan fails in turn: the folder is as it was, and a program killed on the
// way there (forward or back) leaves the old files or all the new ones.
TEST(ImportPlan, ARenameThatFailsPutsEveryFileBackAndAKillMeanwhileStillOpensWhole) {
  for (int failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE(failing);
    TempDir temp;
    Import import(temp.path());
    renamesSeen = 0;
    std::vector<TFiles> instants;
    fs::path failed;
    {
      // The plan is stored with a rename too: the plan's own renames come after it.
      platform::sysOps().rename = renameFailingOnce;
      failingRename = failing + 1;
      CrashInstants crash(temp.path());
      EXPECT_FALSE(import.carryOut(failed));
      instants = crash.instants();
    }
    const std::vector<std::string> targets = {"default.evt.bak", "0000000b.run.bak", "default.evt", "default.reg"};
    EXPECT_EQ(failed, temp.path() / targets[static_cast<std::size_t>(failing - 1)]);
    EXPECT_EQ(filesOf(temp.path()), import.oldFiles);
    int olds = 0;
    int news = 0;
    expectOldOrNew(temp.path(), instants, import, olds, news);
    EXPECT_GT(olds, 0);
  }
}

// The plan that cannot be stored leaves the folder untouched.
TEST(ImportPlan, APlanThatCannotBeStoredRenamesNothing) {
  TempDir temp;
  Import import(temp.path());
  failingRename = 1;  // the stored plan's own rename
  renamesSeen = 0;
  platform::sysOps().rename = renameFailingOnce;
  fs::path failed;
  EXPECT_FALSE(import.carryOut(failed));
  platform::resetSysOps();
  EXPECT_EQ(failed, temp.path() / importPlan::kPlanFile);
  EXPECT_EQ(filesOf(temp.path()), import.oldFiles);
}

TEST(ImportPlan, OnlyAWholeAndSoundPlanIsCarriedOut) {
  const std::string z(1, '\0');
  struct Case {
    const char* name;
    std::string text;
    bool read;
  };
  const Case cases[] = {
      {"whole", "RENAME:a" + z + "b" + z + "\nRENAME:c" + z + "d" + z + "\nENDPLAN" + z + "\n", true},
      {"no end: cut short", "RENAME:a" + z + "b" + z + "\n", false},
      {"a path out of the folder", "RENAME:a" + z + "../b" + z + "\nENDPLAN" + z + "\n", false},
      {"a name it gives renamed again", "RENAME:a" + z + "b" + z + "\nRENAME:b" + z + "c" + z + "\nENDPLAN" + z + "\n",
       false},
      {"a file renamed twice", "RENAME:a" + z + "b" + z + "\nRENAME:a" + z + "c" + z + "\nENDPLAN" + z + "\n", false},
      {"an empty name", "RENAME:" + z + "b" + z + "\nENDPLAN" + z + "\n", false},
      {"another record", "REMOVE:a" + z + "\nENDPLAN" + z + "\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    importPlan::TPlan plan;
    EXPECT_EQ(importPlan::readPlan(c.text, plan), c.read);
    if (c.read) {
      EXPECT_EQ(importPlan::planText(plan), c.text);
    }

    // Found in a folder: a damaged plan renames nothing, and goes.
    TempDir temp;
    putFiles(temp.path(), {{"a", "A"}, {"c", "C"}, {importPlan::kPlanFile, c.text}});
    EXPECT_TRUE(importPlan::finishInterrupted(temp.path()));
    const TFiles expected = c.read ? TFiles{{"b", "A"}, {"d", "C"}} : TFiles{{"a", "A"}, {"c", "C"}};
    EXPECT_EQ(filesOf(temp.path()), expected);
  }
}

// A stored plan that cannot be read now is left with the files it needs, for a later open.
TEST(ImportPlan, APlanThatCannotBeReadKeepsItsFiles) {
  TempDir temp;
  const std::string pending = ".import-0123456789ab.part";
  ASSERT_TRUE(platform::isPendingTemporary(pending));
  putFiles(temp.path(), {{pending, "a new file"}});
  fs::create_directory(temp.path() / importPlan::kPlanFile);  // opens, but reads fail
  EXPECT_EQ(importPlan::tidyFolder(temp.path()), 0u);
  EXPECT_TRUE(fs::exists(temp.path() / pending));
  fs::remove(temp.path() / importPlan::kPlanFile);
  EXPECT_EQ(importPlan::tidyFolder(temp.path()), 1u);
  EXPECT_FALSE(fs::exists(temp.path() / pending));
}
