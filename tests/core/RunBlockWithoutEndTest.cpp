// A run block of default.evt that lost its "ENDRUN": the block ends at the first line that
// cannot belong to it, and every run, group and event record after it is read as stored.

#include <gtest/gtest.h>

#include <fstream>

#include "core/TRun.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/RecordFile.h"
#include "tests/TempDir.h"
#include "tests/event/EventTestSupport.h"

namespace {

namespace fs = std::filesystem;
using eventtest::crlf;
using eventtest::z;

// A full run block of defaults with one competitor and a comment; `end` false drops ENDRUN.
std::string runBlock(int id, const std::string& name, int state, int competitorId, bool end) {
  // The competitor's name and the comment are built from the run's name, so a line that strays
  // into another run can be traced to its source. Lines end in a bare line feed here; openWith
  // converts them for the whole file.
  std::string block = eventtest::defaultRunBlock(id, name, "01.06.2024 10:00");
  // The 10 is the length of "RUNSTATE:0", so exactly the default state is replaced. Should the
  // default block ever start with another state, the search would fail and replace would throw.
  block.replace(block.find("RUNSTATE:0"), 10, "RUNSTATE:" + std::to_string(state));
  const std::string tail = "COMPETITOR:0," + std::to_string(competitorId) + ",5,100,0.00," + z("") +
                           z(name + " driver") + ",1,0,-1\nCOMPETITORPENALTY:1,0,0,0,0\nCOMMENT:00000000042," +
                           z(name + " note") + "\n";
  const std::size_t endRun = block.find("ENDRUN");
  // The competitor and comment lines have to go in before ENDRUN to belong to the run.
  block.insert(endRun, tail);
  // Erases from ENDRUN to the end of the text, so the next record follows directly after the
  // comment line.
  if (!end) block.erase(block.find("ENDRUN"));
  return block;
}

// Only opens a group. The caller adds the runs and kEndGroup, which lets a case leave the end out.
std::string groupHead(int id, const std::string& name) {
  return "GROUPID:" + std::to_string(id) + "\nGROUPNAME:" + z(name) + "\n";
}
const std::string kEndGroup = "ENDGROUP" + z("") + "\n";
const std::string kEndEvent = "ENDEVENT" + z("") + "\n";

class RunBlockWithoutEnd : public ::testing::Test {
 protected:
  std::unique_ptr<TSportEvent> openWith(const std::string& evt) {
    fs::create_directories(folder());
    // The stream is a temporary, so the file is written and closed before the event opens it.
    // Binary mode keeps the line ends exactly as crlf made them.
    std::ofstream(folder() / "default.evt", std::ios::binary) << crlf(evt);
    return std::make_unique<TSportEvent>("", dir.path() / "Data", nullptr, folder().string());
  }
  fs::path folder() const { return dir.path() / "Data" / "Events" / "Default"; }

  // The damaged run as it was stored: its own name, competitor, penalty and comment only.
  static void expectFirstRunIntact(const TRun* run) {
    // A failed assertion leaves only this helper, and the calling test goes on.
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->getRunId(), 1);
    EXPECT_EQ(run->getRunName(), "first");
    EXPECT_EQ(run->getRunState(), 0);
    ASSERT_EQ(run->competitorCount(), 1);
    EXPECT_EQ(run->getCompetitor(0)->getId(), 11);
    EXPECT_EQ(run->getCompetitor(0)->getName(), "first driver");
    EXPECT_EQ(run->getCompetitor(0)->getLapsPenalty(), 1);
    ASSERT_EQ(run->comments.size(), 1u);
    EXPECT_EQ(run->comments[0].text, "first note");
  }

  TempDir dir;
};

TEST_F(RunBlockWithoutEnd, TheRecordsAfterTheDamagedBlockSurvive) {
  // The damaged run is inactive and the run after it active. If the reader ran on into the second
  // block, the first run would take over its state, name and competitor 12.
  const std::string damaged = runBlock(1, "first", 0, 11, false);
  const std::string second = runBlock(2, "second", RUN_ACTIVE, 12, true);
  const std::string nextGroup = groupHead(7, "next") + runBlock(3, "third", 0, 13, true) + kEndGroup;
  // The three numbers are what must be found after loading: runs in the first group, groups and
  // protocols. In the first case that is 2, 2 and 0.
  struct Case {
    const char* what;  // what follows the block that lost its end
    std::string evt;
    int firstGroupRuns;
    int groups;
    int protocols;
  };
  // Each case puts a different record right behind the damaged block. In the third, GROUPID has to
  // end the run and its group at once, as neither has an end line.
  const Case cases[] = {
      {"the next run of the group", groupHead(1, "one") + damaged + second + kEndGroup + nextGroup + kEndEvent, 2, 2,
       0},
      {"the group's end", groupHead(1, "one") + damaged + kEndGroup + nextGroup + kEndEvent, 1, 2, 0},
      {"the next group (the group lost its end too)", groupHead(1, "one") + damaged + nextGroup + kEndEvent, 1, 2, 0},
      {"a protocol", groupHead(1, "one") + damaged + "PROTOCOL:" + z("P") + "\nENDPROTOCOL" + z("") + "\n" + kEndEvent,
       1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto event = openWith(c.evt);
    ASSERT_EQ(event->groupCount(), c.groups);
    const Vantor::TGroup* one = event->getGroup(0);
    EXPECT_EQ(one->groupName(), "one");
    ASSERT_EQ(one->runCount(), c.firstGroupRuns);
    expectFirstRunIntact(one->runAt(0));
    // Only the first case has a second run in the group, and it holds the only active run of the
    // table; in the others no run may be active.
    if (c.firstGroupRuns == 2) {
      const TRun* run = one->runAt(1);
      EXPECT_EQ(run->getRunName(), "second");
      ASSERT_EQ(run->competitorCount(), 1);
      EXPECT_EQ(run->getCompetitor(0)->getId(), 12);
      EXPECT_EQ(event->getActiveRun(), run) << "the active run is the one that was active";
    } else {
      EXPECT_EQ(event->getActiveRun(), nullptr);
    }
    if (c.groups == 2) {
      const Vantor::TGroup* next = event->getGroup(1);
      EXPECT_EQ(next->getId(), 7);
      EXPECT_EQ(next->groupName(), "next");
      ASSERT_EQ(next->runCount(), 1);
      EXPECT_EQ(next->runAt(0)->getRunName(), "third");
      EXPECT_EQ(next->runAt(0)->getCompetitor(0)->getId(), 13);
    }
    ASSERT_EQ(event->protocolCount(), c.protocols);
    if (c.protocols == 1) {
      EXPECT_EQ(event->getProtocolName(0), "P");
    }
  }
}

TEST_F(RunBlockWithoutEnd, TheRunReaderLeavesTheLineThatEndsTheBlockUnread) {
  // One line of each kind that cannot belong to a run block, the start of another run included.
  const std::string stops[] = {"RUNID:99", z("ENDGROUP"), "GROUPID:2", z("PROTOCOL:P"), z("ENDEVENT")};
  for (const std::string& stop : stops) {
    SCOPED_TRACE(stop);
    // The text begins after the RUNID line, since loadRun would take such a line as the end of the
    // block. The lines behind the stop carry another name and state, so reading too far would
    // show.
    platform::TRecordReader reader(z("RUNNAME:a") + "\r\nMINLAPTIME:5000\r\n" + stop + "\r\n" + z("RUNNAME:b") +
                                   "\r\nRUNSTATE:2\r\n");
    TRun run(4, "run", "", nullptr, nullptr);
    run.loadRun(reader);
    EXPECT_EQ(run.getRunName(), "a");
    EXPECT_EQ(run.getMinLapTime(), 5000);
    EXPECT_EQ(run.getRunState(), 0) << "the lines after the block are not this run's";
    std::string_view next;
    // The stop line must still be the next one handed out, because whoever reads the surrounding
    // records needs it to open or close the right one. Had loadRun consumed it, that record would
    // be lost.
    ASSERT_TRUE(reader.next(next));
    EXPECT_EQ(next, stop);
  }
}

}  // namespace
