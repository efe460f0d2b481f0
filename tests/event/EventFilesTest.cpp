// The event folder: default.evt and default.reg byte for byte, round trips, the header-only
// copy, damaged files, failed saves and the id counters that loading sets.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <set>

#include "event/TPointsSchemas.h"
#include "event/TSportEvent.h"
#include "platform/FileSystem.h"
#include "platform/Sys.h"
#include "tests/TempDir.h"
#include "tests/event/EventTestSupport.h"

namespace {

namespace fs = std::filesystem;
using eventtest::crlf;
using eventtest::z;
using platform::ansi;

std::string readBytes(const fs::path& path) {
  std::string bytes;
  platform::readFile(path, bytes);
  return bytes;
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

class EventFiles : public ::testing::Test {
 protected:
  EventFiles() {
    fs::create_directories(events());
    writeBytes(data() / "points.sc", std::string("LASTID:3\nKart") + '\0' + ",3,25.00,18.00\n");
  }

  fs::path data() const { return dir.path() / "Data"; }
  fs::path events() const { return data() / "Events"; }
  fs::path folder() const { return events() / "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"; }
  std::unique_ptr<TSportEvent> open() const {
    return std::make_unique<TSportEvent>("", data(), nullptr, folder().string());
  }
  std::string evt() const { return readBytes(folder() / "default.evt"); }
  std::string reg() const { return readBytes(folder() / "default.reg"); }

  // The event of the golden files: a two-line name, an empty marshal, a class with a short
  // name set by hand and a points schema, competitors and free competitors.
  void fill(TSportEvent& event) {
    event.setEventName(ansi("Кубок города") + "\r\n" + ansi("Этап 2"));
    event.setEventPlace(ansi("Москва"));
    event.setDates(*platform::encodeDate(2024, 6, 1), *platform::encodeDate(2024, 6, 2));
    event.setRaceChief(ansi("Иванов И.И."));
    event.setRaceMainSecr("A\r\nB\r\n");
    event.setOrganizators("Org");
    event.setRaceMarshall(-1, ansi("Петров"));
    event.setRaceMarshall(2, ansi("Сидоров"));  // index 1 stays an empty marshal

    EXPECT_EQ(event.addClass("Rotax Max"), 0);
    EXPECT_EQ(event.addClass(ansi("Юниор")), 1);
    event.setClassField("RMX", 0, 2, -1);
    event.setClassField("", 0, 4, 0);
    event.addCompetitor();
    event.addCompetitor();
    event.setCompetitorField("7", 0, 1, -1);
    event.setCompetitorField(ansi("Иванов"), 0, 2, -1);
    event.setCompetitorField("Tony", 0, 3, -1);
    event.setCompetitorField("", 0, 4, 0);
    event.setCompetitorField("1234", 0, 5, -1);
    event.setCompetitorField("12", 1, 1, -1);
    event.setCompetitorField(ansi("Петров"), 1, 2, -1);
    event.addFreeCompetitor();
    event.addNamedFreeCompetitor(ansi("Сидоров"));

    Vantor::TGroup* group = event.addGroup(ansi("Группа 1"));
    eventtest::setStart(*event.addRun(group, ansi("Заезд")), 2024, 6, 1, 10, 0);
  }

  TempDir dir;
};

const std::string kGoldenHeader = "EVENT:" + z(ansi("Кубок города")) + "\n" + "EVENT:" + z(ansi("Этап 2")) + "\n" +
                                  "EVENTPLACE:" + z(ansi("Москва")) + "\n" + "STARTDATE:" + z("01.06.2024") + "\n" +
                                  "ENDDATE:" + z("02.06.2024") + "\n" + "RACECHIEF:" + z(ansi("Иванов И.И.")) + "\n" +
                                  "RACEMAINSECR:" + z("A") + "\n" + "RACEMAINSECR:" + z("B") + "\n" +
                                  "ORGANIZATOR:" + z("Org") + "\n" + "RACEMARSHALL:" + z(ansi("Петров")) + "\n" +
                                  "RACEMARSHALL:" + z("") + "\n" + "RACEMARSHALL:" + z(ansi("Сидоров")) + "\n";

TEST_F(EventFiles, GoldenBytes) {
  auto event = open();
  fill(*event);
  event->save(std::string(), 0);

  const std::string expectedEvt = crlf(kGoldenHeader + "GROUPID:0\n" + "GROUPNAME:" + z(ansi("Группа 1")) + "\n" +
                                       eventtest::defaultRunBlock(1, ansi("Заезд"), "01.06.2024 10:00") + "ENDGROUP" +
                                       z("") + "\n" + "ENDEVENT" + z("") + "\n");
  EXPECT_EQ(evt(), expectedEvt);

  const std::string expectedReg =
      crlf("CLASS:" + z("0") + z("Rotax Max") + z("RMX") + z("1") + z("POINTSSCHEMA:3") + "\n" + "CLASS:" + z("1") +
           z(ansi("Юниор")) + z(ansi("Ю")) + z("0") + z("POINTSSCHEMA:-1") + "\n" + "COMPETITOR:" + z("0") + z("7") +
           z(ansi("Иванов")) + z("Tony") + z("0") + z("1234") + "\n" + "COMPETITOR:" + z("1") + z("12") +
           z(ansi("Петров")) + z("") + z("-1") + z("0") + "\n" + "FREECOMPETITOR:" + z("1") +
           z(ansi("Новый участник")) + "\n" + "FREECOMPETITOR:" + z("2") + z(ansi("Сидоров")) + "\n");
  EXPECT_EQ(reg(), expectedReg);
  // Saving recounts the competitors of each class.
  EXPECT_EQ(event->getClass(0)->getCompetitorCount(), 1);
  EXPECT_EQ(event->getClass(1)->getCompetitorCount(), 0);
}

TEST_F(EventFiles, RoundTrip) {
  std::string firstEvt, firstReg;
  {
    auto event = open();
    fill(*event);
    event->getGroup(0)->runAt(0)->comments.push_back(TCommentItem{1717236000, "note"});
    event->save(std::string(), 0);
    firstEvt = evt();
    firstReg = reg();
  }  // deleting the event saves it again, unchanged
  EXPECT_EQ(evt(), firstEvt);

  auto back = open();
  EXPECT_EQ(back->getEventName(), ansi("Кубок города") + "\r\n" + ansi("Этап 2"));
  EXPECT_EQ(back->getEventPlace(), ansi("Москва"));
  EXPECT_EQ(back->getStartDate(), *platform::encodeDate(2024, 6, 1));
  EXPECT_EQ(back->getEndDate(), *platform::encodeDate(2024, 6, 2));
  EXPECT_EQ(back->getRaceChief(), ansi("Иванов И.И."));
  EXPECT_EQ(back->getRaceMainArbiter(), "");
  EXPECT_EQ(back->getRaceMainSecr(), "A\r\nB");
  EXPECT_EQ(back->getOrganizators(), "Org");
  ASSERT_EQ(back->raceMarshallCount(), 3);
  EXPECT_EQ(back->getRaceMarshall(1), "");
  EXPECT_EQ(back->getRaceMarshall(2), ansi("Сидоров"));

  ASSERT_EQ(back->classCount(), 3);  // "Без класса" joins on the first read
  EXPECT_EQ(back->getClass(0)->getShortName(), u"RMX");
  EXPECT_EQ(back->getClass(0)->isShortNameCustom(), 1);
  EXPECT_EQ(back->getClass(0)->getPointsSchemaId(), 3);
  EXPECT_EQ(back->getClass(0)->getCompetitorCount(), 1);
  EXPECT_EQ(back->getClass(1)->getName(), u"Юниор");
  EXPECT_EQ(back->getClass(2)->getId(), -1);
  EXPECT_EQ(back->getClass(2)->getName(), u"Без класса");
  ASSERT_EQ(back->competitorCount(), 2);
  EXPECT_EQ(back->getCompetitor(0)->getName(), u"Иванов");
  EXPECT_EQ(back->getCompetitor(0)->getTransponder(), 1234);
  EXPECT_EQ(back->findCompetitorByTransponder(1234), back->getCompetitor(0));
  ASSERT_EQ(back->freeCompetitorCount(), 2);
  EXPECT_EQ(back->freeCompetitor(1).id, 2);
  EXPECT_EQ(back->freeCompetitor(1).name, ansi("Сидоров"));
  ASSERT_EQ(back->groupCount(), 1);
  ASSERT_EQ(back->getGroup(0)->runCount(), 1);
  ASSERT_EQ(back->getGroup(0)->runAt(0)->comments.size(), 1u);
  EXPECT_EQ(back->getGroup(0)->runAt(0)->comments[0].text, "note");
  EXPECT_EQ(back->getEventFolder(), folder().string());
  EXPECT_EQ(back->pointsSchemas->folder(), data());

  // Written again, the event file is the same; the registry only gains "Без класса".
  back->save(std::string(), 0);
  EXPECT_EQ(evt(), firstEvt);
  const std::size_t competitors = firstReg.find("COMPETITOR:");
  EXPECT_EQ(reg(), firstReg.substr(0, competitors) +
                       crlf("CLASS:" + z("-1") + z(ansi("Без класса")) + z(ansi("Бк")) + z("0") + z("POINTSSCHEMA:-1") +
                            "\n") +
                       firstReg.substr(competitors));
}

// Multi-line texts come back as they were, empty first and last lines included, however often
// they are saved and read; the records written for them stay as they always were.
TEST_F(EventFiles, MultiLineTextsKeepTheirEmptyFirstAndLastLines) {
  struct Case {
    std::string text;
    std::vector<std::string> records;  // the lines written for it
  };
  const Case cases[] = {
      {"\r\nSecond", {"", "Second"}},
      {"First\r\n\r\n", {"First", ""}},
      {"\r\n\r\nMiddle\r\n\r\n", {"", "", "Middle", ""}},
      {"\r\n", {""}},
      {"A\r\n\r\nB", {"A", "", "B"}},
      {"One", {"One"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fs::remove_all(folder());
    {
      auto event = open();
      event->setEventName(c.text);
      event->setRaceChief(c.text);
      event->setOrganizators(c.text);
      Vantor::TGroup* group = event->addGroup("g");  // saves
      event->addRun(group, "r")->setPrintHeader(c.text);
      event->save(std::string(), 0);
    }
    std::string records;
    for (const std::string& line : c.records) records += crlf("EVENT:" + z(line) + "\n");
    const std::string written = evt();
    EXPECT_EQ(written.substr(0, records.size()), records);
    for (int round = 0; round < 2; ++round) {
      auto back = open();
      EXPECT_EQ(back->getEventName(), c.text);
      EXPECT_EQ(back->getRaceChief(), c.text);
      EXPECT_EQ(back->getOrganizators(), c.text);
      ASSERT_EQ(back->groupCount(), 1);
      EXPECT_EQ(back->getGroup(0)->runAt(0)->getPrintHeader(), c.text);
      back.reset();  // saves
      EXPECT_EQ(evt(), written);
    }
  }
}

TEST_F(EventFiles, HeaderOnlySave) {
  auto event = open();
  fill(*event);
  event->save(std::string(), 0);
  const std::string registry = reg();
  const fs::path tmp = folder() / "default.tmp";
  event->save(tmp.string(), 1);
  EXPECT_EQ(readBytes(tmp), crlf(kGoldenHeader));
  EXPECT_EQ(reg(), registry);
  EXPECT_EQ(event->getEventFilePath(), tmp.string());
  event->save((folder() / "default.evt").string(), 0);
  EXPECT_EQ(event->getEventFilePath(), (folder() / "default.evt").string());
}

TEST_F(EventFiles, EmptyEventFileHoldsTheEmptyHeader) {
  auto event = open();
  event->save(std::string(), 0);
  EXPECT_EQ(evt(), crlf("EVENTPLACE:" + z("") + "\nSTARTDATE:" + z("30.12.1899") + "\nENDDATE:" + z("30.12.1899") +
                        "\nENDEVENT" + z("") + "\n"));
  EXPECT_EQ(reg(), "");
}

// Texts that would break a record line cannot reach the files.
TEST_F(EventFiles, LineBreaksInOneLineValuesStayOnTheirLine) {
  {
    auto event = open();
    event->setEventPlace("a\r\nGROUPID:9");
    event->addGroup("g\nENDEVENT");
    event->addNamedFreeCompetitor(std::string("x\nCLASS:5") + '\0' + "tail");
  }
  auto back = open();
  EXPECT_EQ(back->getEventPlace(), "a  GROUPID:9");
  ASSERT_EQ(back->groupCount(), 1);
  EXPECT_EQ(back->getGroup(0)->groupName(), "g ENDEVENT");
  EXPECT_EQ(back->classCount(), 1);
  EXPECT_EQ(back->freeCompetitor(0).name, "x CLASS:5");
}

// A protocol with every setting at its default, as the writer puts it.
std::string secondBlock(const std::string& name) {
  return "PROTOCOL:" + z(name) + "\nPROTTEMPLATE:" + z("") + "\nPROTSORTMODE:" + z("0") +
         "\nPROTSPLITCLASSES:0\nPROTPRINTALLLAPS:0\nENDPROTOCOL" + z("") + "\n";
}

TEST_F(EventFiles, StoredProtocolBlocksSurviveLoadAndSave) {
  const std::string protocols = "PROTOCOL:" + z(ansi("Итог")) + "\nPROTTEMPLATE:" + z("prot.xml") + "\n" +
                                "PROTHEADER:" + z(ansi("Строка")) + "\nSOURCERUNID:" + z("1") + "\n" +
                                "PROTSORTMODE:" + z("2") + "\nPROTSPLITCLASSES:1\nPROTPRINTALLLAPS:0\nENDPROTOCOL" +
                                z("") + "\n" + secondBlock("Second");
  const std::string file = crlf("EVENT:" + z("E") + "\nEVENTPLACE:" + z("") + "\nSTARTDATE:" + z("30.12.1899") +
                                "\nENDDATE:" + z("30.12.1899") + "\nGROUPID:0\nGROUPNAME:" + z("G") + "\n" +
                                eventtest::defaultRunBlock(1, "r", "01.06.2024 10:00") + "ENDGROUP" + z("") + "\n" +
                                protocols + "ENDEVENT" + z("") + "\n");
  fs::create_directories(folder());
  writeBytes(folder() / "default.evt", file);
  auto event = open();
  ASSERT_EQ(event->protocolCount(), 2);
  EXPECT_EQ(event->getProtocolName(0), ansi("Итог"));
  EXPECT_EQ(event->getProtocolName(1), "Second");
  EXPECT_EQ(event->getProtocolName(2), "");
  event->save(std::string(), 0);
  EXPECT_EQ(evt(), file);

  event->renameProtocol(1, "Renamed");
  event->renameProtocol(5, "nothing");
  event->deleteProtocol(0);  // saves
  EXPECT_EQ(event->protocolCount(), 1);
  EXPECT_NE(evt().find(crlf(secondBlock("Renamed") + "ENDEVENT")), std::string::npos);
  EXPECT_EQ(evt().find(ansi("Итог")), std::string::npos);
}

// Damaged or unusual folders: each opens without a crash and with the sound outcome.
TEST_F(EventFiles, DamagedInput) {
  const std::string runBlock = eventtest::defaultRunBlock(3, "r", "05.07.2023 10:00");
  const std::string group4 = "GROUPID:4\nGROUPNAME:" + z("four") + "\n" +
                             eventtest::defaultRunBlock(2, "q", "01.06.2024 10:00") + "ENDGROUP" + z("") + "\n";
  const std::string longText(5000, 'x');
  struct Case {
    const char* what;
    std::optional<std::string> evt;
    std::optional<std::string> reg;
    std::function<void(TSportEvent&)> check;
  };
  const Case cases[] = {
      {"a line that only begins like a group record",
       "EVENT:" + z("E") + "\nGROUPIX\nEVENTPLACE:" + z("P") + "\n" + group4 + "ENDEVENT" + z("") + "\n", std::nullopt,
       [](TSportEvent& e) {
         EXPECT_EQ(e.getEventPlace(), "P");
         ASSERT_EQ(e.groupCount(), 1);
         EXPECT_EQ(e.getGroup(0)->getId(), 4);
         EXPECT_EQ(e.nextGroupId(), 5);
       }},
      {"a group id that is no number",
       "STARTDATE:" + z("01.06.2024") + "\nGROUPID:abc\nGROUPNAME:" + z("lost id") + "\n" + runBlock + "ENDGROUP" +
           z("") + "\n" + group4 + "ENDEVENT" + z("") + "\n",
       std::nullopt,
       [](TSportEvent& e) {
         // The group and its run are kept under an id above the file's; the run's start
         // date does not leak into the event's.
         ASSERT_EQ(e.groupCount(), 2);
         EXPECT_EQ(e.getGroup(0)->groupName(), "lost id");
         EXPECT_EQ(e.getGroup(0)->getId(), 5);
         ASSERT_EQ(e.getGroup(0)->runCount(), 1);
         EXPECT_EQ(e.getGroup(0)->runAt(0)->getRunId(), 3);
         EXPECT_EQ(e.getStartDate(), *platform::encodeDate(2024, 6, 1));
         EXPECT_EQ(e.nextGroupId(), 6);
       }},
      {"a 5000-byte comment and a 5000-byte name line",
       "EVENT:" + z(longText) + "\nGROUPID:0\nGROUPNAME:" + z("g") + "\n" +
           runBlock.substr(0, runBlock.find("ENDRUN")) + "COMMENT:01717236000," + z(longText) + "\nENDRUN" + z("") +
           "\nENDGROUP" + z("") + "\nRACEMARSHALL:" + z("after") + "\nENDEVENT" + z("") + "\n",
       std::nullopt,
       [&](TSportEvent& e) {
         EXPECT_EQ(e.getEventName(), longText);
         ASSERT_EQ(e.groupCount(), 1);
         ASSERT_EQ(e.getGroup(0)->runAt(0)->comments.size(), 1u);
         EXPECT_EQ(e.getGroup(0)->runAt(0)->comments[0].text, longText);
         EXPECT_EQ(e.getRaceMarshall(0), "after");
       }},
      {"a start date that does not exist",
       "STARTDATE:" + z("31.02.2020") + "\nENDDATE:" + z("01.03.2020") + "\nEVENTPLACE:" + z("P") + "\nENDEVENT" +
           z("") + "\n",
       std::nullopt,
       [](TSportEvent& e) {
         EXPECT_EQ(e.getStartDate(), 0);
         EXPECT_EQ(e.getEndDate(), *platform::encodeDate(2020, 3, 1));
         EXPECT_EQ(e.getEventPlace(), "P");
       }},
      {"a registry without an event file", std::nullopt,
       "CLASS:" + z("0") + z("K") + z("K") + z("0") + z("POINTSSCHEMA:-1") + "\n" + "COMPETITOR:" + z("5") + z("9") +
           z("Ann") + z("") + z("0") + z("77") + "\n",
       [](TSportEvent& e) {
         ASSERT_EQ(e.competitorCount(), 1);
         EXPECT_EQ(e.getCompetitor(0)->getNumber(), 9);
         EXPECT_EQ(e.getClass(0)->getCompetitorCount(), 1);
       }},
      {"a class with an empty name", std::nullopt,
       "CLASS:" + z("4") + z("") + z("") + z("0") + z("POINTSSCHEMA:-1") + "\n" + "COMPETITOR:" + z("0") + z("1") +
           z("Ann") + z("") + z("4") + z("0") + "\n",
       [](TSportEvent& e) {
         ASSERT_EQ(e.classCount(), 2);
         EXPECT_EQ(e.getClass(0)->getId(), 4);
         EXPECT_EQ(e.getClass(0)->getShortName(), u"");
         EXPECT_EQ(e.getClassName(4), "");
         EXPECT_EQ(e.getClassShortName(4), "");
         EXPECT_EQ(e.getClass(0)->getCompetitorCount(), 1);
         EXPECT_EQ(e.nextClassId(), 5);
       }},
      {"records cut short and numbers that are no numbers", "EVENT:" + z("E") + "\nGROUPID:1\nRUNID:\nENDGR",
       "CLASS:\nCOMPETITOR:" + z("x") + "\nFREECOMPETITOR:\nFREECOMPETITOR:7\nCLASS:" + z("2") + z("C"),
       [](TSportEvent& e) {
         EXPECT_EQ(e.getEventName(), "E");
         ASSERT_EQ(e.groupCount(), 1);
         EXPECT_EQ(e.getGroup(0)->runCount(), 0);
         ASSERT_EQ(e.freeCompetitorCount(), 1);
         EXPECT_EQ(e.freeCompetitor(0).id, 7);
         EXPECT_EQ(e.freeCompetitor(0).name, "");
         EXPECT_NE(e.findClassById(2), nullptr);
       }},
      {"a protocol without its end record before the next one",
       "PROTOCOL:" + z("P") + "\nPROTSORTMODE:" + z("1") + "\nPROTOCOL:" + z("Q") + "\nENDPROTOCOL" + z("") +
           "\nENDEVENT" + z("") + "\n",
       std::nullopt,
       [](TSportEvent& e) {
         ASSERT_EQ(e.protocolCount(), 2);
         EXPECT_EQ(e.getProtocolName(0), "P");
         EXPECT_EQ(e.getProtocolName(1), "Q");
       }},
      {"lines inside a group that only begin like event records",
       "STARTDATE:" + z("01.06.2024") + "\nGROUPID:1\nGROUPNAME:" + z("one") + "\nGROUPIX:1\n" +
           runBlock.substr(0, runBlock.find("RUNNAME:")) + "GROUPID:7x\nPROTOCOL:damaged\nENDEVENTS\n" +
           runBlock.substr(runBlock.find("RUNNAME:")) + "PROTOCOL:" + z("P") + "tail\n" +
           eventtest::defaultRunBlock(2, "q", "01.06.2024 10:00") + "ENDGROUP" + z("") + "\nENDEVENT" + z("") + "\n",
       std::nullopt,
       [](TSportEvent& e) {
         ASSERT_EQ(e.groupCount(), 1);
         ASSERT_EQ(e.getGroup(0)->runCount(), 2);
         EXPECT_EQ(e.getGroup(0)->runAt(0)->getRunName(), "r");
         EXPECT_EQ(e.getGroup(0)->runAt(0)->getStartDate(), *platform::encodeDate(2023, 7, 5));
         EXPECT_EQ(e.getGroup(0)->runAt(1)->getRunId(), 2);
         EXPECT_EQ(e.getStartDate(), *platform::encodeDate(2024, 6, 1));
         EXPECT_EQ(e.protocolCount(), 0);
       }},
      {"a report template with bytes after a zero byte",
       "GROUPID:1\nGROUPNAME:" + z("one") + "\n" + runBlock.substr(0, runBlock.find("PRINTTEMPLATE:")) +
           "PRINTTEMPLATE:" + z("kart.xml") + "junk\n" + runBlock.substr(runBlock.find("STARTDATE:")) + "ENDGROUP" +
           z("") + "\nENDEVENT" + z("") + "\n",
       std::nullopt,
       [](TSportEvent& e) {
         ASSERT_EQ(e.groupCount(), 1);
         ASSERT_EQ(e.getGroup(0)->runCount(), 1);
         EXPECT_EQ(e.getGroup(0)->runAt(0)->getReportTemplate(), "kart.xml");
       }},
      {"a group without its end record before the next group",
       "GROUPID:1\nGROUPNAME:" + z("one") + "\n" + runBlock + group4 + "ENDEVENT" + z("") + "\n", std::nullopt,
       [](TSportEvent& e) {
         ASSERT_EQ(e.groupCount(), 2);
         EXPECT_EQ(e.getGroup(0)->runCount(), 1);
         EXPECT_EQ(e.getGroup(1)->groupName(), "four");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder());
    fs::create_directories(folder());
    if (c.evt) writeBytes(folder() / "default.evt", crlf(*c.evt));
    if (c.reg) writeBytes(folder() / "default.reg", crlf(*c.reg));
    auto event = open();
    c.check(*event);
    EXPECT_NE(event->findClassById(-1), nullptr);
    event.reset();  // saves; a second opening reads what the first one wrote
    auto again = open();
    c.check(*again);
  }
}

TEST_F(EventFiles, ARegistryWithoutEventFileIsNotWipedBySaving) {
  fs::create_directories(folder());
  const std::string registry = crlf("COMPETITOR:" + z("5") + z("9") + z("Ann") + z("") + z("-1") + z("77") + "\n");
  writeBytes(folder() / "default.reg", registry);
  open()->save(std::string(), 0);
  EXPECT_NE(reg().find(z("Ann")), std::string::npos);
  EXPECT_FALSE(evt().empty());
}

TEST_F(EventFiles, LeftoverTemporaryFilesAreIgnored) {
  {
    auto event = open();
    event->setEventPlace("real");
  }
  const std::string saved = evt();
  writeBytes(folder() / ".default.evt.12345.part", crlf("EVENTPLACE:" + z("torn") + "\n"));
  writeBytes(folder() / ".7fffff00.run.1.part", "");
  auto event = open();
  EXPECT_EQ(event->getEventPlace(), "real");
  EXPECT_EQ(event->lastRunId(), 0);
}

TEST_F(EventFiles, TheProgramsLeftoverTemporaryFilesGoWhenTheFolderOpens) {
  {
    auto event = open();
    event->setEventPlace("real");
  }
  const std::string saved = evt();
  const std::string leftovers[] = {".default.evt.0123456789ab.part", ".default.reg.abcdefabcdef.part",
                                   ".default.tmp.000000000000.part", ".0000001a.run.00000000ffff.part"};
  const std::string others[] = {".notes.txt.0123456789ab.part", ".default.evt.12345.part",
                                ".default.evt.0123456789AB.part", "default.evt.0123456789ab.part", "user.part"};
  for (const std::string& name : leftovers) writeBytes(folder() / name, "torn");
  for (const std::string& name : others) writeBytes(folder() / name, "kept");
  auto event = open();
  EXPECT_EQ(event->getEventPlace(), "real");
  for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(folder() / name)) << name;
  for (const std::string& name : others) EXPECT_EQ(readBytes(folder() / name), "kept") << name;
  EXPECT_EQ(evt(), saved);
}

// The lock of an event can be taken again by the thread that holds it: a save from inside a
// load (here a listener told of the runs the load drops) returns, and leaves the files that
// are being read alone.
TEST_F(EventFiles, ASaveFromInsideALoadNeitherHangsNorWrites) {
  {
    auto event = open();
    fill(*event);
  }
  const std::string savedEvt = evt();
  const std::string savedReg = reg();
  auto event = open();
  int saves = 0;
  event->setRunsDestroyedListener([&](const std::vector<TRun*>&) {
    ++saves;
    event->save(std::string(), 0);
    event->save((folder() / "elsewhere.evt").string(), 0);
  });
  auto loading = std::async(std::launch::async, [&] { event->load(std::string()); });
  if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "a save inside a load hangs";
    std::_Exit(1);  // the load can never end; nothing else can run
  }
  EXPECT_GT(saves, 0);
  EXPECT_EQ(evt(), savedEvt);
  EXPECT_EQ(reg(), savedReg);
  EXPECT_FALSE(fs::exists(folder() / "elsewhere.evt"));
  EXPECT_EQ(event->getEventFilePath(), (folder() / "default.evt").string());
  ASSERT_EQ(event->groupCount(), 1);
  EXPECT_EQ(event->getGroup(0)->runCount(), 1);
  event->setRunsDestroyedListener(nullptr);
}

TEST_F(EventFiles, AFailedSaveLeavesThePreviousFiles) {
  auto event = open();
  fill(*event);
  event->save(std::string(), 0);
  const std::string oldEvt = evt();
  const std::string oldReg = reg();
  event->setEventPlace("changed");
  event->addCompetitor();

  // The disk fills up while the new files are written.
  platform::sysOps().write = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  event->save(std::string(), 0);
  platform::resetSysOps();
  EXPECT_EQ(evt(), oldEvt);
  EXPECT_EQ(reg(), oldReg);

  // The target is a folder: it stays as it was, and no temporary file is left behind.
  const fs::path blocked = folder() / "blocked";
  fs::create_directories(blocked);
  writeBytes(blocked / "inside", "keep");
  event->save(blocked.string(), 0);
  EXPECT_TRUE(fs::is_directory(blocked));
  EXPECT_EQ(readBytes(blocked / "inside"), "keep");
  EXPECT_EQ(evt(), oldEvt);
  for (const auto& entry : fs::directory_iterator(folder())) {
    EXPECT_FALSE(platform::isAtomicSaveTemporary(entry.path().filename())) << entry.path();
  }
  // The registry is still written when the event file cannot be.
  EXPECT_NE(reg(), oldReg);
}

TEST_F(EventFiles, StoredFilesThatCannotBeReadAreNotOverwritten) {
  {
    auto event = open();
    fill(*event);
  }
  const std::string oldEvt = evt();
  const std::string oldReg = reg();
  // Every read fails (a bad sector, a file locked by another program): the event opens
  // empty, and saving it must not replace what is stored with that empty event.
  platform::sysOps().read = [](int, void*, size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  auto event = open();
  platform::resetSysOps();
  EXPECT_EQ(event->groupCount(), 0);
  event->save(std::string(), 0);
  event->save(std::string(), 1);
  EXPECT_EQ(evt(), oldEvt);
  EXPECT_EQ(reg(), oldReg);

  // Once the files read again, saving works as before.
  event->load(std::string());
  event->setEventPlace("again");
  event->save(std::string(), 0);
  EXPECT_NE(evt(), oldEvt);
  EXPECT_EQ(open()->getEventPlace(), "again");
}

TEST_F(EventFiles, PointsSchemasLiveInTheDataFolderWhateverTheLayout) {
  const fs::path elsewhere = dir.path() / "somewhere" / "else";
  fs::create_directories(elsewhere);
  const fs::path odd = dir.path() / "shared";
  fs::create_directories(odd);
  {
    TSportEvent event("", odd, nullptr, (elsewhere / "race").string());
    ASSERT_NE(event.pointsSchemas, nullptr);
    event.pointsSchemas->addSchema("S", {10, 5});
  }
  EXPECT_TRUE(fs::exists(odd / "points.sc"));
  EXPECT_FALSE(fs::exists(elsewhere / "points.sc"));
  EXPECT_FALSE(fs::exists(dir.path() / "points.sc"));
  EXPECT_TRUE(fs::exists(elsewhere / "race" / "default.evt"));

  // The usual layout: the Data folder's points.sc, shared by every event.
  auto event = open();
  EXPECT_EQ(event->pointsSchemas->schemaCount(), 1);
  EXPECT_EQ(event->pointsSchemas->getSchemaName(0), "Kart");
}

TEST_F(EventFiles, AnEventWithoutFolderWritesNothing) {
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  {
    TSportEvent event("name", fs::path(), nullptr, "");
    event.addGroup("g");
    event.save(std::string(), 0);
    EXPECT_EQ(event.getEventFilePath(), "");
    EXPECT_EQ(event.getEventName(), "name");
  }
  fs::current_path(before);
  EXPECT_FALSE(fs::exists(dir.path() / "default.evt"));
  EXPECT_FALSE(fs::exists(dir.path() / "points.sc"));
}

TEST_F(EventFiles, RunCounterAboveHitsFilesAndRunIds) {
  fs::create_directories(folder());
  writeBytes(folder() / "0000001a.run", "");
  writeBytes(folder() / "ffffffff.run", "");  // no id of this program
  writeBytes(folder() / "notes.run", "");
  writeBytes(folder() / "default.evt",
             crlf("GROUPID:0\nGROUPNAME:" + z("g") + "\n" + eventtest::defaultRunBlock(20, "r", "01.06.2024 10:00") +
                  "ENDGROUP" + z("") + "\nENDEVENT" + z("") + "\n"));
  auto event = open();
  EXPECT_EQ(event->lastRunId(), 26);
  EXPECT_EQ(event->addRun(event->getGroup(0), "next")->getRunId(), 27);

  fs::remove(folder() / "0000001a.run");
  event.reset();
  event = open();
  EXPECT_EQ(event->lastRunId(), 28);  // the largest run id (27) and one more
}

// Removing the record with the largest id and reloading must not hand that id out again
// while anything still refers to it.
TEST_F(EventFiles, CountersAfterReloadNeverReuseAReferencedId) {
  {
    auto event = open();
    for (int i = 0; i < 3; ++i) event->addClass("c" + std::to_string(i));
    for (int i = 0; i < 3; ++i) event->addCompetitor();
    for (int i = 0; i < 3; ++i) event->addFreeCompetitor();
    event->setCompetitorField("", 0, 4, 2);  // competitor 0 in class 2
    TRun* run = event->addRun(event->addGroup("g"), "r");
    TRunCompetitor* entry = run->addCompetitor(2, "driver");
    ASSERT_NE(entry, nullptr);
    entry->setState(1);           // it has run: removing the registration keeps the entry
    entry->freeCompetitorId = 3;  // and it seats free competitor 3
    event->removeClass(2);
    event->removeCompetitor(2);
    event->removeFreeCompetitor(2);
    ASSERT_EQ(run->competitorCount(), 1);
  }
  auto event = open();
  EXPECT_EQ(event->addClass("new"), 3);
  event->addCompetitor();
  EXPECT_EQ(event->getCompetitor(event->competitorCount() - 1)->getId(), 3);
  event->addFreeCompetitor();
  EXPECT_EQ(event->freeCompetitor(event->freeCompetitorCount() - 1).id, 4);
}

// Generated edits with reloads in between: every new id is one that nothing in the event
// holds or refers to.
TEST_F(EventFiles, PropertyNewIdsAreNeverInUse) {
  std::mt19937 rng(7301);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto event = open();
  event->addRun(event->addGroup("g"), "r");
  const auto inUse = [&](char kind) {
    std::set<int> ids;
    TRun* run = event->getGroup(0)->runAt(0);
    if (kind == 'k') {
      for (int i = 0; i < event->classCount(); ++i) ids.insert(event->getClass(i)->getId());
      for (int i = 0; i < event->competitorCount(); ++i) ids.insert(event->getCompetitor(i)->getClassId());
    } else if (kind == 'c') {
      for (int i = 0; i < event->competitorCount(); ++i) ids.insert(event->getCompetitor(i)->getId());
      for (const TRunCompetitor* c : run->competitors) ids.insert(c->getId());
    } else {
      for (int i = 0; i < event->freeCompetitorCount(); ++i) ids.insert(event->freeCompetitor(i).id);
      for (const TRunCompetitor* c : run->competitors) ids.insert(c->freeCompetitorId);
    }
    return ids;
  };
  for (int step = 0; step < 300; ++step) {
    TRun* run = event->getGroup(0)->runAt(0);
    switch (pick(8)) {
      case 0: {
        const std::set<int> used = inUse('k');
        ASSERT_FALSE(used.count(event->addClass("k")));
        break;
      }
      case 1: {
        const std::set<int> used = inUse('c');
        event->addCompetitor();
        ASSERT_FALSE(used.count(event->getCompetitor(event->competitorCount() - 1)->getId()));
        if (event->classCount() > 0)
          event->setCompetitorField("", event->competitorCount() - 1, 4, pick(event->classCount()));
        break;
      }
      case 2: {
        const std::set<int> used = inUse('f');
        event->addNamedFreeCompetitor("f");
        ASSERT_FALSE(used.count(event->freeCompetitor(event->freeCompetitorCount() - 1).id));
        break;
      }
      case 3:
        if (event->classCount() > 0) event->removeClass(pick(event->classCount()));
        break;
      case 4:
        if (event->competitorCount() > 0) {
          const int index = pick(event->competitorCount());
          // Seat it first, sometimes with a free competitor, and let it run so the entry stays.
          if (TRunCompetitor* entry = run->addCompetitor(event->getCompetitor(index)->getId(), "x")) {
            entry->setState(pick(2));
            if (event->freeCompetitorCount() > 0) {
              entry->freeCompetitorId = event->freeCompetitor(pick(event->freeCompetitorCount())).id;
            }
          }
          event->removeCompetitor(index);
        }
        break;
      case 5:
        if (event->freeCompetitorCount() > 0) event->removeFreeCompetitor(pick(event->freeCompetitorCount()));
        break;
      default:
        event.reset();
        event = open();
        break;
    }
  }
}

}  // namespace
