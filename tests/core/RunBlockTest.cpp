// The run block of the event file: written byte for byte as the format table says, read back
// to the same settings, roster, penalties and comments.

#include <cmath>

#include "tests/core/RunFixture.h"

namespace {

using platform::ansi;

// Appends the zero byte that ends a text field in the block. It is added as a one-character string
// because a zero inside a literal would end the text when converted to std::string.
std::string z(std::string_view text) { return std::string(text) + std::string(1, '\0'); }

// The tests work in a loop of blockOf and readBack: a run is serialised to bytes in memory, the
// bytes are compared or parsed into a second run, and that run is inspected or serialised again.
class RunBlock : public RunTest {
 protected:
  std::string blockOf(const TRun& r) {
    platform::TRecordWriter writer;
    r.saveRun(&writer);
    return writer.bytes();
  }
};

// Most settings get a value other than zero, so a line that is missing, swapped with its neighbour
// or written from the wrong member changes the bytes. EXTRALAPS and QUALLAPSCOUNT are left unset
// and must still appear, as 0.
TEST_F(RunBlock, GoldenBlock) {
  TRun r(5, ansi("Гонка 1"), dir.path().string(), &event, nullptr);
  // Each header line becomes a PRINTHEADER record of its own, the blank one included, so this text
  // gives three. The break at the end does not start a fourth.
  r.setPrintHeader(ansi("Строка 1") + "\r\n\r\nLine, 3\r\n");
  r.setReportTemplate("kart.xml");
  r.setStartDate(*platform::encodeDate(2024, 3, 1));
  // Date and time are set separately but share one STARTDATE line, which stops at the minute.
  r.setStartTime(*platform::encodeTime(14, 30, 0, 0));
  r.setRunMode(2);
  // The state is a set of flags written as one number; both together give RUNSTATE:3.
  r.setRunState(RUN_ACTIVE | RUN_FINISHED);
  r.setStartMode(1);
  r.setZeroLap(1);
  r.setMinLapTime(30000);
  r.setFinishMode(1);
  r.setTotalLaps(20);
  r.setTotalTime(600000);
  r.setQualReq(2);
  r.setQualNum(3);
  r.setQualTime(65000);
  r.setSortMode(1);
  r.setQualLapsMode(3);
  r.setPrintDetailedLaps(1);
  r.invertDirection = 1;
  r.closeImmediately = 1;
  r.pointsSchemaName = "Kart 2024";
  r.addQualLapsListItem(2);
  r.addQualLapsListItem(5);
  auto* a = new TRunCompetitor(7);
  a->setNumber(77);
  a->setTransponder(4711);
  a->setPoints(12.5f);
  a->setName(ansi("Иванов"));
  a->setGridPosition(1);
  a->setLapsPenalty(1);
  a->setTimePenalty(2000);
  a->setPositionPenalty(3);
  a->setPenaltyOrder(4);
  a->setBestLapPenalty(500);
  auto* b = new TRunCompetitor(-3);
  b->setState(2);
  // The largest 32-bit value makes sure the transponder is written unsigned; a signed conversion
  // would print -1.
  b->setTransponder(4294967295u);
  b->setGridPosition(2);
  b->setReservedValue(9);
  // The last field of the COMPETITOR line. It is set here but not for a, whose line therefore ends
  // in the default -1.
  b->freeCompetitorId = 12;
  r.competitors = {a, b};
  r.comments.push_back({1709294400u, ansi("Жёлтый флаг, 3 круг")});

  // Only some lines carry the zero byte, and a COMPETITOR line has two: one after the points and
  // one after the name, with the last three numbers behind them. Points have two decimals, so 12.5
  // becomes 12.50, and a comment's time is padded to eleven digits, so 1709294400 becomes
  // 01709294400.
  const std::string expected =
      "RUNID:5\r\n" + z("RUNNAME:" + ansi("Гонка 1")) + "\r\n" + z("PRINTHEADER:" + ansi("Строка 1")) + "\r\n" +
      z("PRINTHEADER:") + "\r\n" + z("PRINTHEADER:Line, 3") + "\r\n" + "PRINTTEMPLATE:kart.xml\r\n" +
      z("STARTDATE:01.03.2024 14:30") + "\r\n" +
      "RUNMODE:2\r\n"
      "RUNSTATE:3\r\n"
      "RUNSTARTMODE:1\r\n"
      "RUNZEROLAP:1\r\n"
      "MINLAPTIME:30000\r\n"
      "RUNFINISHMODE:1\r\n"
      "EXTRALAPS:0\r\n"
      "TOTALLAPS:20\r\n"
      "TOTALTIME:600000\r\n"
      "QUALREQ:2\r\n"
      "QUALNUM:3\r\n"
      "QUALTIME:65000\r\n"
      "SORTMODE:1\r\n"
      "QUALLAPSMODE:3\r\n"
      "QUALLAPSCOUNT:0\r\n"
      "PRINTDETAILEDLAPS:1\r\n"
      "INVERTDIRECTION:1,0\r\n"
      "CLOSEIMMEDIATELLY:1\r\n" +
      z("POINTSSCHEMANAME:Kart 2024") + "\r\n" +
      "QUALLAPSLISTITEM:2\r\n"
      "QUALLAPSLISTITEM:5\r\n" +
      z("COMPETITOR:0,7,77,4711,12.50,") + z(ansi("Иванов")) + ",1,0,-1\r\n" + "COMPETITORPENALTY:1,2000,3,4,500\r\n" +
      z("COMPETITOR:2,-3,0,4294967295,0.00,") + z("") + ",2,9,12\r\n" + "COMPETITORPENALTY:0,0,0,0,0\r\n" +
      z("COMMENT:01709294400," + ansi("Жёлтый флаг, 3 круг")) + "\r\n" + z("ENDRUN") + "\r\n";
  EXPECT_EQ(blockOf(r), expected);

  // Read back and classified, it writes the same bytes again (the header loses only its
  // trailing break), except that the roster is in result-list order: a's position penalty of 3
  // reaches past the end of the two, so a is last.
  const std::string aLines =
      z("COMPETITOR:0,7,77,4711,12.50,") + z(ansi("Иванов")) + ",1,0,-1\r\n" + "COMPETITORPENALTY:1,2000,3,4,500\r\n";
  const std::string bLines =
      z("COMPETITOR:2,-3,0,4294967295,0.00,") + z("") + ",2,9,12\r\n" + "COMPETITORPENALTY:0,0,0,0,0\r\n";
  std::string classified = expected;
  // The lines of b directly follow those of a, so both are replaced as one stretch, starting at a
  // and as long as the two together.
  classified.replace(classified.find(aLines), aLines.size() + bLines.size(), bLines + aLines);
  auto copy = readBack(expected, 5);
  EXPECT_EQ(blockOf(*copy), classified);
  EXPECT_EQ(copy->getPrintHeader(), ansi("Строка 1") + "\r\n\r\nLine, 3");
  ASSERT_EQ(copy->comments.size(), 1u);
  EXPECT_EQ(copy->comments[0].text, ansi("Жёлтый флаг, 3 круг"));
  EXPECT_EQ(copy->comments[0].time, 1709294400u);
}

// One row of the round trip. The header has a separate expected value because reading it back may
// change its line breaks. The rows are filled by position, and laps comes before extra: the second
// row means 12 laps and 2 extra ones.
struct Settings {
  std::string name;
  std::string header;
  std::string expectHeader;
  std::string schema;
  std::int32_t mode, state, zeroLap, minLap, finish, laps, extra;
};

TEST_F(RunBlock, RoundTripOfSettings) {
  // The rows aim at what a line format can lose: empty texts, a comma in the name, blank header
  // lines in the middle and at the start, and a bare line feed, which comes back as a carriage
  // return and line feed.
  const Settings table[] = {
      {"A", "", "", "", 0, 0, 0, 0, 0, 0, 0},
      {ansi("Финал А"), "one\r\n\r\n\r\nfour", "one\r\n\r\n\r\nfour", ansi("Кубок"), 2, 1, 1, 45000, 2, 12, 2},
      {"x,y", "\r\nafter empty first", "\r\nafter empty first", "", 1, 4, 0, 0, 1, 30, 0},
      {"", "lf only\nsecond", "lf only\r\nsecond", "s", 2, 7, 1, 1, 2, 1, 99},
  };
  for (const Settings& t : table) {
    TRun r(9, t.name, dir.path().string(), &event, nullptr);
    r.setPrintHeader(t.header);
    r.pointsSchemaName = t.schema;
    r.setRunMode(t.mode);
    r.setRunState(t.state);
    r.setZeroLap(t.zeroLap);
    r.setMinLapTime(t.minLap);
    r.setFinishMode(t.finish);
    r.setTotalLaps(t.laps);
    r.setExtraLaps(t.extra);
    r.setStartDate(*platform::encodeDate(2023, 12, 31));
    // The seconds are zero because the block does not store them; any other value would make the
    // comparison of startDateTime fail.
    r.setStartTime(*platform::encodeTime(23, 59, 0, 0));
    auto copy = readBack(blockOf(r), 9);
    EXPECT_EQ(copy->getRunName(), t.name);
    EXPECT_EQ(copy->getPrintHeader(), t.expectHeader);
    EXPECT_EQ(copy->pointsSchemaName, t.schema);
    EXPECT_EQ(copy->getRunMode(), t.mode);
    EXPECT_EQ(copy->getRunState(), t.state);
    EXPECT_EQ(copy->getZeroLap(), t.zeroLap);
    EXPECT_EQ(copy->getMinLapTime(), t.minLap);
    EXPECT_EQ(copy->getFinishMode(), t.finish);
    EXPECT_EQ(copy->getTotalLaps(), t.laps);
    EXPECT_EQ(copy->getExtraLaps(), t.extra);
    // The template was never set on r, so the default name has to make the trip through the file
    // as well.
    EXPECT_EQ(copy->getReportTemplate(), "default.xml");
    EXPECT_DOUBLE_EQ(copy->startDateTime(), r.startDateTime());
  }
}

TEST_F(RunBlock, RosterRoundTripTakesTheModelFromTheRegistration) {
  registerCompetitor(event, 7, 77, "Петров", 4711, "Birel");
  TRun r(3, "r", dir.path().string(), &event, nullptr);
  auto* a = new TRunCompetitor(7);
  a->setName(ansi("Петров, П."));
  // The block has no field for the model, so this value cannot survive. The reader has to take the
  // model from the registration of competitor 7.
  a->setModel("stale");
  a->setPoints(2.0f / 3.0f);
  a->setTransponder(4711);
  r.competitors = {a};
  auto copy = readBack(blockOf(r), 3);
  ASSERT_EQ(copy->competitorCount(), 1);
  const TRunCompetitor* c = copy->getCompetitor(0);
  // The comma in the name does no harm because the zero byte, not the next comma, ends the field.
  EXPECT_EQ(c->getName(), ansi("Петров, П."));
  EXPECT_EQ(c->getModel(), "Birel");
  EXPECT_FLOAT_EQ(c->getPoints(), 0.67f) << "points keep two decimals";
  EXPECT_EQ(c->getTransponder(), 4711u);
  EXPECT_EQ(c->freeCompetitorId, -1);
}

TEST_F(RunBlock, ReaderCopesWithDamagedAndOddLines) {
  // The block mixes good lines with bad ones, and each bad line may cost only itself. The first
  // penalty line comes before any competitor and has nobody to land on. The line for competitor 8
  // lacks the zero byte after its name, so the name runs to the end of the line and the three
  // numbers behind it keep their defaults of 0, 0 and -1.
  const std::string block = std::string("RUNID:4\r\n") + z("COMPETITORPENALTY:9,9,9,9,9") + "\r\n" + z("RUNNAME:ok") +
                            "\r\n" + z("STARTDATE:31.02.2024 10:00") + "\r\n" +                 // no such day: skipped
                            "MINLAPTIME:abc\r\n" +                                              // does not parse: kept
                            "MINLAPTIME:12000\r\n" + "GARBAGE\r\n" + "INVERTDIRECTION:1\r\n" +  // one number only
                            z("COMPETITOR:2,7,1,100,3.00,") + z("First") + ",4,5,6\r\n" +
                            "COMPETITORPENALTY:1,2,3,4,5\r\n" + z("COMPETITOR:0,7,2,200,1.00,") + z("Second") +
                            ",0,0,0\r\n" + "COMPETITORPENALTY:6,7,8,9,10\r\n" + z("COMPETITOR:1,8,3,300,0.00,") +
                            "Name ends here\r\n" + "COMMENT:00000000012,\r\n" + z("COMMENT:00000000013,a,b,c") +
                            "\r\n" + "RUNSTATE:2\r\n";  // no ENDRUN: read to the end
  auto r = readBack(block, 4);
  EXPECT_EQ(r->getRunName(), "ok");
  // The impossible date leaves the start date at its initial zero and is not moved to a day in
  // March.
  EXPECT_EQ(r->getStartDate(), 0.0);
  // A value that does not parse does not block its key: the later MINLAPTIME line still counts.
  EXPECT_EQ(r->getMinLapTime(), 12000);
  EXPECT_EQ(r->invertDirection, 0);
  EXPECT_EQ(r->getRunState(), 2);
  ASSERT_EQ(r->competitorCount(), 2);
  const TRunCompetitor* first = r->findCompetitor(7);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getName(), "First");
  EXPECT_EQ(first->getNumber(), 1);
  EXPECT_EQ(first->getGridPosition(), 4);
  EXPECT_EQ(first->getReservedValue(), 5);
  EXPECT_EQ(first->freeCompetitorId, 6);
  // The second line with the same id is ignored, but its penalties land on the first.
  EXPECT_EQ(first->getLapsPenalty(), 6);
  EXPECT_EQ(first->getBestLapPenalty(), 10);
  const TRunCompetitor* third = r->findCompetitor(8);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->getName(), "Name ends here");
  EXPECT_EQ(third->getGridPosition(), 0);
  EXPECT_EQ(third->getReservedValue(), 0);
  EXPECT_EQ(third->freeCompetitorId, -1);
  ASSERT_EQ(r->comments.size(), 2u);
  EXPECT_EQ(r->comments[0].text, "");
  EXPECT_EQ(r->comments[1].text, "a,b,c");
  EXPECT_EQ(r->comments[1].time, 13u);
}

TEST_F(RunBlock, NothingWithoutAWriterAndAnEmptyHeaderWritesNoHeaderLine) {
  TRun r(2, "r", dir.path().string(), &event, nullptr);
  // Without a writer the call must simply return; there is no result to check.
  r.saveRun(nullptr);
  const std::string block = blockOf(r);
  EXPECT_EQ(block.find("PRINTHEADER"), std::string::npos);
  EXPECT_NE(block.find("PRINTTEMPLATE:default.xml\r\n"), std::string::npos);
  // A start date that was never set is 0, and day zero of this date count is 30.12.1899.
  EXPECT_NE(block.find(z("STARTDATE:30.12.1899 00:00")), std::string::npos);
}

TEST_F(RunBlock, SettingsAndViewsOfANewRun) {
  Vantor::TGroup group(1, ansi("Группа"), dir.path().string(), &event);
  TRun r(12, "r", dir.path().string(), &event, &group);
  EXPECT_EQ(r.getGroupName(), ansi("Группа"));
  EXPECT_EQ(r.getReportTemplate(), "default.xml");
  // An empty name does not clear the template but brings back the default.
  r.setReportTemplate("");
  EXPECT_EQ(r.getReportTemplate(), "default.xml");
  EXPECT_EQ(r.poleSide, 1);
  // An index past the end of the list yields 0, both while it is empty and after one item was
  // added.
  EXPECT_EQ(r.getQualLapsListItem(0), 0);
  r.addQualLapsListItem(4);
  EXPECT_EQ(r.getQualLapsListItem(0), 4);
  EXPECT_EQ(r.getQualLapsListItem(1), 0);
  // The time of day in the date is dropped in favour of the start time: 45000.75 and 0.5 give
  // 45000.5.
  r.setStartDate(45000.75);
  r.setStartTime(0.5);
  EXPECT_DOUBLE_EQ(r.startDateTime(), 45000.5);
  // The file name is the run id in hexadecimal, padded to eight digits: 12 is 0000000c.
  EXPECT_EQ(r.hitsFilePath(), dir.path() / "0000000c.run");
  TRun orphan(1, "r", "", nullptr, nullptr);
  EXPECT_EQ(orphan.getGroupName(), "");
  // With no event there is nothing to save, and the call has to return quietly.
  orphan.saveEvent();
}

}  // namespace
