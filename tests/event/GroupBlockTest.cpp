// The group block of default.evt: written byte for byte, read back to the same group, and
// damaged blocks read without losing what follows them.

#include <gtest/gtest.h>

#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/RecordFile.h"
#include "tests/TempDir.h"
#include "tests/event/EventTestSupport.h"

namespace {

using eventtest::crlf;
using eventtest::z;
using platform::ansi;

// Each test builds its groups on its own and hands them only a pointer to `event`; the groups are
// locals of the test bodies, so the fixture's event and folder outlive them. A block is written
// with bytesOf and parsed back with read, so the parser can be fed both real output and text
// damaged by hand.
class GroupBlock : public ::testing::Test {
 protected:
  std::string folder() const { return dir.path().string(); }

  static std::string bytesOf(const Vantor::TGroup& group) {
    platform::TRecordWriter writer;
    group.saveGroup(writer);
    return writer.bytes();
  }

  // Reads a block whose GROUPID line the event's reader has already taken.
  std::unique_ptr<Vantor::TGroup> read(const std::string& bytes, std::string* stoppedAt = nullptr) {
    // The id comes from this argument and not from the bytes, since the GROUPID line is consumed
    // below before loadGroup runs. The byte comparison in RoundTripKeepsNameRunsAndBytes relies on
    // it: the group written there has id 3 too.
    auto group = std::make_unique<Vantor::TGroup>(3, "", folder(), &event);
    platform::TRecordReader reader(bytes);
    std::string_view first;
    reader.next(first);
    std::string_view stopped;
    group->loadGroup(reader, &stopped);
    // A string_view owns no text, so the line is copied out before the local reader goes away.
    if (stoppedAt != nullptr) *stoppedAt = std::string(stopped);
    return group;
  }

  TempDir dir;
  TSportEvent event;
};

TEST_F(GroupBlock, GoldenBytesOfTwoRuns) {
  Vantor::TGroup group(3, ansi("Финал"), folder(), &event);
  TRun* first = group.createRun(7, ansi("Заезд 1"));
  eventtest::setStart(*first, 2024, 6, 1, 10, 30);
  TRun* second = group.createRun(8, ansi("Заезд 2"));
  eventtest::setStart(*second, 2024, 6, 2, 9, 5);

  // The expected text is put together with plain "\n" and converted once at the outermost level,
  // so every zero byte stands directly before its CR LF. The start dates are day first with padded
  // fields: 2 June 2024, 9:05 gives "02.06.2024 09:05".
  const std::string expected =
      crlf("GROUPID:3\n" + ("GROUPNAME:" + z(ansi("Финал"))) + "\n" +
           eventtest::defaultRunBlock(7, ansi("Заезд 1"), "01.06.2024 10:30") +
           eventtest::defaultRunBlock(8, ansi("Заезд 2"), "02.06.2024 09:05") + "ENDGROUP" + z("") + "\n");
  EXPECT_EQ(bytesOf(group), expected);
}

TEST_F(GroupBlock, RoundTripKeepsNameRunsAndBytes) {
  Vantor::TGroup group(3, ansi("Группа А"), folder(), &event);
  TRun* first = group.createRun(7, ansi("Квалификация"));
  eventtest::setStart(*first, 2024, 6, 1, 10, 30);
  first->setRunMode(1);
  first->setTotalLaps(12);
  TRun* second = group.createRun(9, ansi("Гонка"));
  second->setRunMode(2);
  const std::string bytes = bytesOf(group);

  auto back = read(bytes);
  EXPECT_EQ(back->groupName(), ansi("Группа А"));
  ASSERT_EQ(back->runCount(), 2);
  EXPECT_EQ(back->runAt(0)->getRunId(), 7);
  EXPECT_EQ(back->runAt(0)->getRunName(), ansi("Квалификация"));
  EXPECT_EQ(back->runAt(0)->getTotalLaps(), 12);
  EXPECT_EQ(back->runAt(1)->getRunId(), 9);
  EXPECT_EQ(back->runAt(1)->getRunMode(), 2);
  EXPECT_EQ(back->runAt(0)->group, back.get());
  // Neither run was given an active state, so reading picks no current run.
  EXPECT_EQ(back->currentRun(), nullptr);
  EXPECT_EQ(back->maxRunId(), 9);
  // Writing the group again also compares the settings that have no check of their own here, such
  // as the start of the second run, which was left unset.
  EXPECT_EQ(bytesOf(*back), bytes);
}

TEST_F(GroupBlock, EmptyGroupAndEmptyName) {
  Vantor::TGroup group(0, "", folder(), &event);
  const std::string bytes = bytesOf(group);
  // An empty name still writes its line and its zero byte.
  EXPECT_EQ(bytes, crlf("GROUPID:0\nGROUPNAME:" + z("") + "\nENDGROUP" + z("") + "\n"));
  auto back = read(bytes);
  EXPECT_EQ(back->groupName(), "");
  EXPECT_EQ(back->runCount(), 0);
  EXPECT_EQ(back->maxRunId(), 0);
}

TEST_F(GroupBlock, TheLastActiveRunBecomesTheCurrentRun) {
  struct Case {
    std::vector<int> states;
    int current;  // index of the expected current run, -1 for none
  };
  // The flag is tested as a bit: in the second case the last run is both active and finished and
  // still counts, and it wins over the active run at index 0. The states 2 and 4 in the third case
  // do not count as active.
  const Case cases[] = {{{0, RUN_ACTIVE, 0}, 1}, {{RUN_ACTIVE, 0, RUN_ACTIVE | RUN_FINISHED}, 2}, {{2, 4, 0}, -1}};
  for (const Case& c : cases) {
    Vantor::TGroup group(1, "g", folder(), &event);
    for (std::size_t i = 0; i < c.states.size(); ++i) {
      group.createRun(static_cast<int>(i) + 1, "r")->setRunState(c.states[i]);
    }
    auto back = read(bytesOf(group));
    ASSERT_EQ(back->runCount(), static_cast<int>(c.states.size()));
    // The expected run is looked up by index in the group that was read, because reading creates
    // new TRun objects and the pointers of the written group would not match.
    EXPECT_EQ(back->currentRun(), c.current < 0 ? nullptr : back->runAt(c.current));
  }
}

TEST_F(GroupBlock, DamagedLinesAreSkipped) {
  // Three kinds of damage in one block: an unknown line is passed over, text behind the zero byte
  // of the name is dropped, and a RUNID without a number opens no run. The intact run 2 after them
  // must still be found.
  const std::string bytes = crlf("GROUPID:4\nJUNK\nGROUPNAME:" + z("A") + "tail\nRUNID:x\n" +
                                 eventtest::defaultRunBlock(2, "r", "01.01.2024 08:00") + "ENDGROUP" + z("") + "\n");
  auto back = read(bytes);
  EXPECT_EQ(back->groupName(), "A");
  ASSERT_EQ(back->runCount(), 1);
  EXPECT_EQ(back->runAt(0)->getRunId(), 2);
}

TEST_F(GroupBlock, AMissingEndStopsAtTheNextEventRecord) {
  const std::string runs = eventtest::defaultRunBlock(2, "r", "01.01.2024 08:00");
  struct Case {
    std::string after;    // what follows the group's last run instead of ENDGROUP
    std::string stopped;  // the line handed back to the event
  };
  // The line that stops the group belongs to the event, which needs it to go on with the next
  // record. It is handed back without CR LF but with its zero byte, as the PROTOCOL case shows.
  const Case cases[] = {
      {"GROUPID:5\nGROUPNAME:" + z("B") + "\nENDGROUP" + z("") + "\n", "GROUPID:5"},
      {"PROTOCOL:" + z("P") + "\nENDPROTOCOL" + z("") + "\n", "PROTOCOL:" + z("P")},
      {"ENDEVENT" + z("") + "\n", "ENDEVENT" + z("")},
      {"", ""},  // the file simply ends
  };
  for (const Case& c : cases) {
    std::string stopped = "unset";
    auto back = read(crlf("GROUPID:4\nGROUPNAME:" + z("A") + "\n" + runs + c.after), &stopped);
    EXPECT_EQ(back->groupName(), "A");
    EXPECT_EQ(back->runCount(), 1);
    EXPECT_EQ(stopped, c.stopped);
  }
}

TEST_F(GroupBlock, ALineThatOnlyBeginsLikeAnEventRecordIsSkipped) {
  const std::string first = eventtest::defaultRunBlock(2, "r", "01.01.2024 08:00");
  const std::string second = eventtest::defaultRunBlock(3, "s", "02.01.2024 08:00");
  // Each line misses the exact form of a record in its own way: wrong key, no number, text after
  // the number, no zero byte, or text behind the zero byte. The last is stricter than for
  // GROUPNAME, where such a tail is dropped and the line still counts.
  const std::string lines[] = {
      "GROUPIX",
      "GROUPID:",
      "GROUPID:5x",
      "PROTOCOL:damaged",
      "PROTOCOL:" + z("P") + "tail",
      "ENDEVENTS",
      "ENDEVENT" + z("") + "x",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    // Between the two runs, and inside the first run's block.
    const std::size_t settings = first.find("RUNMODE:");
    // The line goes in twice, between STARTDATE and RUNMODE of the first run and again after its
    // ENDRUN. Taking it for an event record at either place would end the group before the second
    // run.
    const std::string block = first.substr(0, settings) + line + "\n" + first.substr(settings) + line + "\n" + second;
    std::string stopped = "unset";
    auto back = read(crlf("GROUPID:4\nGROUPNAME:" + z("A") + "\n" + block + "ENDGROUP" + z("") + "\n"), &stopped);
    ASSERT_EQ(back->runCount(), 2);
    EXPECT_EQ(back->runAt(0)->getRunName(), "r");
    EXPECT_EQ(back->runAt(1)->getRunName(), "s");
    EXPECT_EQ(stopped, "");
  }
}

TEST_F(GroupBlock, RunsByIndexAndRemoval) {
  Vantor::TGroup group(1, "g", folder(), &event);
  TRun* a = group.createRun(1, "a");
  TRun* b = group.createRun(5, "b");
  // The ids 1, 5, 3 are out of order on purpose, so that an index cannot be mistaken for an id and
  // the largest id is not the last one.
  TRun* c = group.createRun(3, "c");
  EXPECT_THROW(group.runAt(3), std::out_of_range);
  EXPECT_THROW(group.runAt(-1), std::out_of_range);
  EXPECT_EQ(group.maxRunId(), 5);
  group.removeRun(b);
  ASSERT_EQ(group.runCount(), 2);
  EXPECT_EQ(group.runAt(0), a);
  EXPECT_EQ(group.runAt(1), c);
  // The maximum follows the runs still present: with 5 gone, it falls back to 3.
  EXPECT_EQ(group.maxRunId(), 3);

  Vantor::TGroup other(2, "o", folder(), &event);
  TRun* foreign = other.createRun(9, "x");
  group.removeRun(foreign);  // not this group's run: nothing happens
  group.removeRun(nullptr);
  EXPECT_EQ(group.runCount(), 2);
  EXPECT_EQ(other.runCount(), 1);
}

TEST_F(GroupBlock, SortRunsByStart) {
  Vantor::TGroup group(1, "g", folder(), &event);
  TRun* late = group.createRun(1, "late");
  // The latest date has the earliest clock time, so sorting by time alone would put this run
  // first. The other two share a date and differ only in time, so sorting by date alone would not
  // separate them.
  eventtest::setStart(*late, 2024, 6, 2, 8, 0);
  TRun* early = group.createRun(2, "early");
  eventtest::setStart(*early, 2024, 6, 1, 18, 0);
  TRun* middle = group.createRun(3, "middle");
  eventtest::setStart(*middle, 2024, 6, 1, 19, 0);
  group.sortRunsByStart();
  EXPECT_EQ(group.runs(), (std::vector<TRun*>{early, middle, late}));
}

}  // namespace
