#include <gtest/gtest.h>

#include <fstream>

#include "app/TRaceCopier.h"
#include "core/TRun.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "tests/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string z(const std::string& text) { return text + std::string(1, '\0'); }
std::string a(const char* utf8) { return platform::utf8ToCp1251(utf8); }

// S as a stored event holds it: CR LF lines, zero bytes after texts, Windows-1251 names,
// records before the first group, run competitors, penalties and comments, a protocol block.
struct Source {
  std::string longHeader = std::string(5000, 'x');
  std::vector<std::string> lines = {
      z("EVENT:" + a("Старый кубок")),
      z("EVENTPLACE:" + a("Трасса")),
      z("STARTDATE:01.03.2017"),
      z("ENDDATE:02.03.2017"),
      z("RACECHIEF:" + a("Иванов")),
      z("ORGANIZATOR:" + a("Клуб")),
      "GROUPID:1",
      z("GROUPNAME:" + a("Группа А")),
      "RUNID:5",
      z("RUNNAME:" + a("Заезд 1")),
      z("PRINTHEADER:" + longHeader),
      "RUNMODE:2",
      "RUNSTATE:3",
      z("COMPETITOR:1,7,0"),
      z("COMPETITORPENALTY:1,2,3"),
      z("COMMENT:44,text"),
      z("ENDRUN"),
      "RUNID:6",
      z("RUNNAME:" + a("Заезд 2")),
      "RUNSTATE:2",
      z("ENDRUN"),
      z("ENDGROUP"),
      "GROUPID:2",
      z("GROUPNAME:" + a("Группа Б")),
      z("ENDGROUP"),
      z("PROTOCOL:" + a("Итог")),
      "KEY:\ttab\x01",
      z("ENDPROTOCOL"),
      z("ENDEVENT"),
  };

  std::string bytes() const {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
  }
  // What the copy appends after T's header: from GROUPID on, without run entries and comments.
  std::string copied() const {
    std::string out;
    for (std::size_t i = 6; i < lines.size(); ++i) {
      std::string line = lines[i];
      if (line.rfind("COMPETITOR", 0) == 0 || line.rfind("COMMENT", 0) == 0) continue;
      if (line.rfind("RUNSTATE:", 0) == 0) line = "RUNSTATE:0";
      std::string kept;
      for (char c : line) {
        if (static_cast<unsigned char>(c) >= 0x20) kept += c;
      }
      out += kept + std::string(1, '\0') + "\n";
    }
    return out;
  }
};

}  // namespace

TEST(RaceCopy, GroupsAndRegistrationTable) {
  const Source source;
  for (const bool groups : {false, true}) {
    for (const bool registration : {false, true}) {
      SCOPED_TRACE(std::to_string(groups) + std::to_string(registration));
      TempDir temp;
      const fs::path s = temp.path() / "S";
      const fs::path t = temp.path() / "T";
      fs::create_directories(s);
      ASSERT_TRUE(platform::saveFileAtomically(s / "default.evt", source.bytes()));
      const std::string sourceReg = "CLASS:1," + z(a("Класс")) + "\r\n" + "COMPETITOR:3,7," + z(a("Пётр")) + "\r\n";
      ASSERT_TRUE(platform::saveFileAtomically(s / "default.reg", sourceReg));

      // T: its own event with a header, a group and a run, and a stale hits file of run 5.
      auto* event = new TSportEvent(a("Новая"), temp.path(), nullptr, t.string());
      event->setEventPlace(a("Место"));
      event->setDates(*platform::encodeDate(2026, 5, 1), *platform::encodeDate(2026, 5, 2));
      event->addRun(event->addGroup(a("Своя группа")), a("Свой заезд"));
      std::ofstream(t / "00000005.run") << "foreign log";
      std::ofstream(t / "00000005.run.bak") << "older backup";
      if (groups) event->save((t / "default.tmp").string(), 1);
      event->save((t / "default.evt").string(), 0);
      delete event;
      std::string header;
      std::string before;
      ASSERT_TRUE(platform::readFile(t / "default.evt", before));
      if (groups) {
        ASSERT_TRUE(platform::readFile(t / "default.tmp", header));
      }
      std::string ownReg;
      ASSERT_TRUE(platform::readFile(t / "default.reg", ownReg));

      const raceCopy::TSource read = raceCopy::readSource(s, groups, registration);
      ASSERT_TRUE(read.readable());
      EXPECT_EQ(raceCopy::copyStoredRace(read, t, true), fs::path());

      std::string after;
      ASSERT_TRUE(platform::readFile(t / "default.evt", after));
      EXPECT_EQ(after, groups ? header + source.copied() : before);
      // The replaced event file is kept beside the new one, under the number its hits file
      // takes (".bak" is taken by an older backup of run 5); an event file left alone is not.
      std::string kept;
      EXPECT_EQ(platform::readFile(t / "default.evt.bak2", kept), groups);
      if (groups) {
        EXPECT_EQ(kept, before);
      }
      EXPECT_FALSE(fs::exists(t / "default.evt.bak"));
      EXPECT_FALSE(fs::exists(t / "default.tmp"));
      std::string reg;
      ASSERT_TRUE(platform::readFile(t / "default.reg", reg));
      EXPECT_EQ(reg, registration ? sourceReg : ownReg);
      std::string stale;
      ASSERT_TRUE(platform::readFile(groups ? t / "00000005.run.bak2" : t / "00000005.run", stale));
      EXPECT_EQ(stale, "foreign log");
      EXPECT_EQ(fs::exists(t / "00000005.run"), !groups);

      // T opens with the source's groups and runs, names intact, nothing timed.
      TSportEvent reopened(std::string(), temp.path(), nullptr, t.string());
      EXPECT_EQ(reopened.getEventName(), a("Новая"));
      if (groups) {
        ASSERT_EQ(reopened.groupCount(), 2);
        EXPECT_EQ(reopened.getGroup(0)->groupName(), a("Группа А"));
        TRun* run = reopened.findRunById(5);
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->getRunName(), a("Заезд 1"));
        EXPECT_EQ(run->getRunState(), 0);
        EXPECT_EQ(run->competitorCount(), 0);
        EXPECT_EQ(reopened.getActiveRun(), nullptr);
        EXPECT_EQ(reopened.protocolCount(), 1);
      } else {
        ASSERT_EQ(reopened.groupCount(), 1);
      }
    }
  }
}

TEST(RaceCopy, TheSameFolderIsRecognised) {
  TempDir temp;
  fs::create_directories(temp.path() / "E");
  EXPECT_TRUE(raceCopy::sameFolder(temp.path() / "E", temp.path() / "E"));
  EXPECT_TRUE(raceCopy::sameFolder(temp.path() / "E", temp.path() / "E" / ".." / "E"));
  EXPECT_FALSE(raceCopy::sameFolder(temp.path() / "E", temp.path() / "F"));
}

// A file of the source that is missing or cannot be read (a folder stands in its place) is
// named, and nothing of the source is taken: a copy of half a race is no copy. A file not
// asked for is not read at all.
TEST(RaceCopy, ASourceFileThatCannotBeReadIsNamedAndNothingIsTaken) {
  struct Case {
    const char* name;
    bool groups;
    bool registration;
    const char* broken;
    bool missing;
    bool named;
  };
  const Case cases[] = {
      {"event file unreadable, both boxes", true, true, "default.evt", false, true},
      {"event file missing, both boxes", true, true, "default.evt", true, true},
      {"registration unreadable, both boxes", true, true, "default.reg", false, true},
      {"registration missing, registration only", false, true, "default.reg", true, true},
      {"event file unreadable, groups and runs only", true, false, "default.evt", false, true},
      {"registration unreadable, groups and runs only", true, false, "default.reg", false, false},
      {"event file unreadable, registration only", false, true, "default.evt", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    const fs::path s = temp.path() / "S";
    fs::create_directories(s);
    ASSERT_TRUE(platform::saveFileAtomically(s / "default.evt", Source().bytes()));
    ASSERT_TRUE(platform::saveFileAtomically(s / "default.reg", "CLASS:1," + z(a("Класс")) + "\r\n"));
    fs::remove(s / c.broken);
    if (!c.missing) fs::create_directory(s / c.broken);

    const raceCopy::TSource read = raceCopy::readSource(s, c.groups, c.registration);
    EXPECT_EQ(read.readable(), !c.named);
    if (c.named) {
      EXPECT_EQ(read.unreadable, s / c.broken);
      EXPECT_FALSE(read.eventFile.has_value());
      EXPECT_FALSE(read.registryFile.has_value());
    } else {
      EXPECT_EQ(read.eventFile.has_value(), c.groups);
      EXPECT_EQ(read.registryFile.has_value(), c.registration);
    }
  }
}
