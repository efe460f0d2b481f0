// The protocol block of default.evt: the exact bytes written, the settings read back, blocks
// that are odd or cut short, and the event's list of protocols.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core/TRun.h"
#include "event/TComplexProtocol.h"
#include "event/TSportEvent.h"
#include "platform/RecordFile.h"
#include "tests/TempDir.h"
#include "tests/event/EventTestSupport.h"

namespace {

using eventtest::crlf;
using eventtest::z;
namespace fs = std::filesystem;

using platform::ansi;

// Each test starts with one event holding group G and runs r1 to r3. Blocks are written from a
// protocol of this event and read into another protocol of the same event, so the run ids in the
// bytes still name existing runs.
class ProtocolBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    event = std::make_unique<TSportEvent>("E", fs::path(), nullptr, (dir.path() / "ev").string());
    Vantor::TGroup* group = event->addGroup("G");
    for (const char* name : {"r1", "r2", "r3"}) runs.push_back(event->addRun(group, name));
  }

  // Reads a block whose PROTOCOL line is the first line of bytes into a new protocol.
  TComplexProtocol* read(const std::string& bytes, std::string* stoppedAt = nullptr) {
    // The PROTOCOL line is taken off the reader here and gives the name, so loadProtocol starts at
    // the line after it.
    platform::TRecordReader reader(bytes);
    std::string_view line;
    reader.next(line);
    TComplexProtocol* protocol = event->addProtocol(std::string(platform::textValue(line, "PROTOCOL:")));
    std::string_view stopped;
    protocol->loadProtocol(reader, &stopped);
    // A string_view owns no characters, so the text is copied out while the reader and the bytes
    // are still alive.
    if (stoppedAt != nullptr) *stoppedAt = std::string(stopped);
    return protocol;
  }

  static std::string bytesOf(const TComplexProtocol& protocol) {
    platform::TRecordWriter out;
    protocol.saveProtocol(out);
    return out.take();
  }

  // Members are destroyed in reverse order, so dir must stay above event: the event saves when it
  // is destroyed, and its folder has to exist until then.
  TempDir dir;
  std::unique_ptr<TSportEvent> event;
  std::vector<TRun*> runs;
};

TEST_F(ProtocolBlock, WritesEveryLineInOrderAndReadsItBack) {
  TComplexProtocol* p = event->addProtocol(ansi("Итог"));
  p->setTemplate("prot.xml");
  p->setHeader(ansi("Первая строка\r\nВторая"));
  // Runs are added as r3, r1, r2, so the expected bytes tell insertion order from id order.
  p->addSourceRun(runs[2]);
  p->addSourceRun(runs[0]);
  p->addSourceRun(runs[1]);
  p->addSourceRun(runs[0]);  // already there
  p->setSortMode(3);
  p->setSplitClasses(1);
  p->setPrintAllLaps(1);
  const std::string r1 = std::to_string(runs[0]->getRunId());
  const std::string r2 = std::to_string(runs[1]->getRunId());
  const std::string r3 = std::to_string(runs[2]->getRunId());
  // The header's line break becomes a second PROTHEADER line, and the repeated run adds no fourth
  // SOURCERUNID. The sort mode goes through z, while the two flags after it are plain digits.
  const std::string expected = crlf("PROTOCOL:" + z(ansi("Итог")) + "\n" + "PROTTEMPLATE:" + z("prot.xml") + "\n" +
                                    "PROTHEADER:" + z(ansi("Первая строка")) + "\n" + "PROTHEADER:" + z(ansi("Вторая")) +
                                    "\n" + "SOURCERUNID:" + z(r3) + "\n" + "SOURCERUNID:" + z(r1) + "\n" +
                                    "SOURCERUNID:" + z(r2) + "\n" + "PROTSORTMODE:" + z("3") + "\n" +
                                    "PROTSPLITCLASSES:1\n" + "PROTPRINTALLLAPS:1\n" + "ENDPROTOCOL" + z("") + "\n");
  ASSERT_EQ(bytesOf(*p), expected);

  // Filled beforehand so that an empty result shows the load really reported no stopping line.
  std::string stopped = "x";
  TComplexProtocol* back = read(expected, &stopped);
  EXPECT_EQ(stopped, "");
  EXPECT_EQ(back->getName(), ansi("Итог"));
  EXPECT_EQ(back->getTemplate(), "prot.xml");
  EXPECT_EQ(back->getHeader(), ansi("Первая строка\r\nВторая"));
  ASSERT_EQ(back->sourceRuns().size(), 3u);
  EXPECT_EQ(back->sourceRuns()[0]->runId, runs[2]->getRunId());
  EXPECT_EQ(back->sourceRuns()[1]->runId, runs[0]->getRunId());
  EXPECT_EQ(back->sourceRuns()[2]->runId, runs[1]->getRunId());
  EXPECT_EQ(back->getSortMode(), 3);
  EXPECT_EQ(back->getSplitClasses(), 1);
  EXPECT_EQ(back->getPrintAllLaps(), 1);
  // Writing the copy again also catches a difference that the getters above would not show.
  EXPECT_EQ(bytesOf(*back), expected);
}

TEST_F(ProtocolBlock, ANewProtocolWritesItsDefaults) {
  TComplexProtocol* p = event->addProtocol("P");
  EXPECT_EQ(p->getPrintAllLaps(), 0);
  // With no header and no source runs there are no PROTHEADER or SOURCERUNID lines, but an empty
  // template still gets its line.
  EXPECT_EQ(bytesOf(*p), crlf("PROTOCOL:" + z("P") + "\nPROTTEMPLATE:" + z("") + "\nPROTSORTMODE:" + z("0") +
                              "\nPROTSPLITCLASSES:0\nPROTPRINTALLLAPS:0\nENDPROTOCOL" + z("") + "\n"));
}

TEST_F(ProtocolBlock, OddBlocks) {
  const std::string r1 = std::to_string(runs[0]->getRunId());
  const std::string r2 = std::to_string(runs[1]->getRunId());
  struct Case {
    const char* what;
    std::string block;
    std::vector<std::string> sourceRuns;
    std::int32_t sortMode;
    // The line that ended the block early, without its line break. It is empty both after
    // ENDPROTOCOL and when the data runs out.
    std::string stoppedAt;
  };
  const std::string head = "PROTOCOL:" + z("P") + "\n";
  const std::string end = "ENDPROTOCOL" + z("") + "\n";
  // What was read before a cut is kept. In the GROUPID case the sort mode 4 is already set when
  // GROUPID:5 stops the load, and GROUPNAME is not reached. The last case has no line break after
  // its final line, yet sort mode 1 is still taken.
  const Case cases[] = {
      {"one run twice", head + "SOURCERUNID:" + z(r1) + "\nSOURCERUNID:" + z(r1) + "\n" + end, {r1}, 0, ""},
      {"an unknown run", head + "SOURCERUNID:" + z("999") + "\nSOURCERUNID:" + z(r2) + "\n" + end, {r2}, 0, ""},
      {"an unknown line", head + "PROTCOLOUR:" + z("red") + "\nPROTSORTMODE:" + z("2") + "\n" + end, {}, 2, ""},
      {"no sort mode", head + "SOURCERUNID:" + z(r2) + "\n" + end, {r2}, 0, ""},
      {"cut off before a group", head + "PROTSORTMODE:" + z("4") + "\nGROUPID:5\nGROUPNAME:" + z("g") + "\n", {}, 4,
       "GROUPID:5"},
      {"cut off before the end of the event", head + "SOURCERUNID:" + z(r1) + "\nENDEVENT" + z("") + "\n", {r1}, 0,
       z("ENDEVENT")},
      {"cut off at the end of the data", head + "SOURCERUNID:" + z(r1) + "\nPROTSORTMODE:" + z("1"), {r1}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string stopped;
    const TComplexProtocol* p = read(crlf(c.block), &stopped);
    std::vector<std::string> ids;
    for (const TComplexProtocolItem* item : p->sourceRuns()) ids.push_back(std::to_string(item->runId));
    EXPECT_EQ(ids, c.sourceRuns);
    EXPECT_EQ(p->getSortMode(), c.sortMode);
    EXPECT_EQ(stopped, c.stoppedAt);
  }
}

// A header whose first or last line is empty comes back as it was written.
TEST_F(ProtocolBlock, HeaderLinesReadBackExactly) {
  // Splitting the fourth header at its line breaks gives "a", an empty line and "b"; the last one
  // is three empty lines. Dropping an empty line anywhere would change the text.
  const std::string headers[] = {"one\r\ntwo", "\r\nafter an empty first line", "before an empty last line\r\n\r\n",
                                 "a\r\n\r\nb", "\r\n\r\n"};
  for (const std::string& header : headers) {
    // PrintToString escapes the line breaks, so headers that differ only in those can be told
    // apart in a failure message.
    SCOPED_TRACE(::testing::PrintToString(header));
    TComplexProtocol* p = event->addProtocol("P");
    p->setHeader(header);
    const std::string bytes = bytesOf(*p);
    TComplexProtocol* back = read(bytes);
    EXPECT_EQ(back->getHeader(), header);
    EXPECT_EQ(bytesOf(*back), bytes);
  }
}

// A line that merely begins like a record of the event's own level is skipped inside the
// block: the settings after it are kept.
TEST_F(ProtocolBlock, ADamagedEventRecordInsideTheBlockIsSkipped) {
  const std::string r1 = std::to_string(runs[0]->getRunId());
  // Each is a near miss of a line that could end the block: GROUPID:5 stops the load in OddBlocks,
  // but GROUPID:4x has a value that is not a whole number, and ENDEVENTS is one letter too long.
  const std::string damaged[] = {"PROTOCOL:no zero byte", "GROUPIX:3", "GROUPID:4x", "ENDEVENTS"};
  for (const std::string& line : damaged) {
    SCOPED_TRACE(line);
    std::string stopped = "x";
    const TComplexProtocol* p = read(crlf("PROTOCOL:" + z("P") + "\n" + line + "\nSOURCERUNID:" + z(r1) +
                                          "\nPROTSORTMODE:" + z("2") + "\nENDPROTOCOL" + z("") + "\n"),
                                     &stopped);
    EXPECT_EQ(stopped, "");
    ASSERT_EQ(p->sourceRuns().size(), 1u);
    // The sort mode stands after the damaged line, so the value 2 shows that reading went on past
    // it.
    EXPECT_EQ(p->getSortMode(), 2);
  }
}

TEST_F(ProtocolBlock, TheEventListsItsProtocols) {
  TComplexProtocol* a = event->addProtocol("A");
  TComplexProtocol* b = event->addProtocol("B");
  EXPECT_EQ(event->protocolCount(), 2);
  EXPECT_EQ(event->getProtocol(0), a);
  EXPECT_EQ(event->getProtocol(1), b);
  // Index 2 equals the count, the first position past the end.
  for (std::int32_t index : {-1, 2, 1000}) EXPECT_EQ(event->getProtocol(index), nullptr) << index;
  EXPECT_EQ(a->getEvent(), event.get());
  // Deleting moves later protocols down, so B goes from index 1 to 0. An index past the end, as
  // with 3 below, deletes nothing.
  event->deleteProtocol(0);
  ASSERT_EQ(event->protocolCount(), 1);
  EXPECT_EQ(event->getProtocol(0), b);
  event->deleteProtocol(3);
  EXPECT_EQ(event->protocolCount(), 1);
}

// The event reads every block through the protocol, after its groups, so the source runs
// resolve; a file whose blocks are all as written saves back to the same bytes.
TEST_F(ProtocolBlock, AnEventFileSavesBackToItsOwnBytes) {
  TComplexProtocol* p = event->addProtocol(ansi("Итог"));
  p->setHeader("one\r\ntwo");
  p->addSourceRun(runs[1]);
  p->setSplitClasses(1);
  event->addProtocol("Second")->setTemplate("x.xml");
  event->save(std::string(), 0);
  const fs::path file = dir.path() / "ev" / "default.evt";
  std::string before;
  ASSERT_TRUE(platform::readWholeFile(file, before));
  // Makes sure a source run is in the file, so the final comparison cannot pass on files that both
  // lack it.
  ASSERT_NE(before.find(crlf("SOURCERUNID:" + z(std::to_string(runs[1]->getRunId())))), std::string::npos);
  // These raw pointers must not be used once the event is gone, so they are dropped first.
  runs.clear();
  event.reset();  // saves once more

  // Opened on the same folder, so the constructor loads what the first event left there.
  TSportEvent back("E", fs::path(), nullptr, (dir.path() / "ev").string());
  ASSERT_EQ(back.protocolCount(), 2);
  // A count of 1 means the saved id found its run again.
  ASSERT_EQ(back.getProtocol(0)->sourceRuns().size(), 1u);
  EXPECT_EQ(back.getProtocol(0)->getHeader(), "one\r\ntwo");
  EXPECT_EQ(back.getProtocol(1)->getTemplate(), "x.xml");
  // This overwrites the same file, which is why the earlier bytes are held in memory.
  back.save(std::string(), 0);
  std::string after;
  ASSERT_TRUE(platform::readWholeFile(file, after));
  EXPECT_EQ(after, before);
}

}  // namespace
