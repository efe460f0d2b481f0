// The scoreboard's refresh, the lamps and the picture packing against the recording
// scoreboard simulator, loaded from a folder as the program loads it.

#include <gmock/gmock.h>

#include <vector>

#include "RunWindowFixture.h"
#include "timing/TControllerHost.h"
#include "timing/TScoreboardDriver.h"
#include "timing_host/SimHarness.h"

using namespace rwtest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

class DevicesTest : public RunWindowTest {
 protected:
  DevicesTest() {
    folder.sim("tabrixcontroller");
    host = std::make_unique<TControllerHost>(folder.path(), posts.poster());
    board = std::make_unique<SimControl>(folder.library("tabrixcontroller"));
  }
  ~DevicesTest() override { host.reset(); }

  TabrixController* scoreboard() { return host->scoreboard(); }
  // The calls since the last look, without the object's creation.
  std::vector<std::string> calls() {
    std::vector<std::string> lines;
    for (const std::string& line : board->log()) {
      if (line != "create") lines.push_back(line);
    }
    board->clearLog();
    return lines;
  }

  // A started run with passings of 101 and 102 at +10, +20, +30 s (101, 102, 101).
  TRun* runWithPassings(int mode, int competitors = 4) {
    TRun* run = newRun(competitors);
    run->setRunMode(mode);
    logic->showRun(run);
    logic->sbGreenFlagClick();
    controller.passing(101, kT0 + 10000);
    controller.passing(102, kT0 + 20000);
    controller.passing(101, kT0 + 30000);
    deliverPassings();
    return run;
  }

  ControllerFolder folder;
  PostRecorder posts;
  std::unique_ptr<TControllerHost> host;
  std::unique_ptr<SimControl> board;
};

}  // namespace

TEST(ScoreboardModeCode, FollowsRunModeFinishModeSortModeAndBoard) {
  struct Case {
    int board, runMode, finishMode, sortMode, code;
  };
  const Case cases[] = {
      {123, 2, 1, 0, 2},  // race finished by laps
      {123, 2, 1, 1, 2},  // a code already set stays
      {123, 2, 2, 0, 0},  // race by time
      {125, 1, 0, 1, 1},  // qualification by laps and time
      {99, 1, 0, 1, 3},   // the same on board 99
      {99, 0, 0, 0, 2},   // practice on board 99
      {99, 2, 1, 0, 4},   // race on board 99
      {7, 0, 0, 0, 0},    // generic board, practice
      {7, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TScoreboardDriver::modeCode(c.board, c.runMode, c.finishMode, c.sortMode), c.code)
        << c.board << " " << c.runMode << " " << c.finishMode << " " << c.sortMode;
  }
}

TEST_F(DevicesTest, Board99InPracticeListsTheNewestCountingPassingFirst) {
  board->setBoardType(99);
  TRun* run = runWithPassings(0, 2);
  // Hide the middle passing (102): excluded, then deleted passings never appear.
  int middle = -1;
  for (int row = 0; row < run->hitCount(); ++row) {
    if (run->getHit(static_cast<std::uint32_t>(row))->transponder == 102) middle = row;
  }
  ASSERT_GE(middle, 0);
  run->setHitExcluded(static_cast<std::uint32_t>(middle), 1);
  calls();
  TScoreboardDriver(scoreboard()).refresh(run);
  const std::vector<std::string> lines = calls();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "clear 0");
  // Row 1 is the newest passing (101's second lap), row 2 its first; each row carries the
  // competitor at that index as its second line.
  std::vector<std::string> kinds;
  for (const std::string& line : lines) {
    if (line.rfind("setLine", 0) == 0) kinds.push_back(line.substr(0, line.find(' ', 10)));
  }
  EXPECT_THAT(kinds, ElementsAre("setLine 0 1", "setLine 1 1", "setLine 0 2", "setLine 1 2"));
  EXPECT_EQ(lines[1].substr(0, 14), "setLine 0 1 1 ");
  EXPECT_EQ(lines.back(), "setMode 0 2");

  // Deleted too; and with two competitors (102 joins by passing) the third row has the
  // passing line only.
  run->setHitExcluded(static_cast<std::uint32_t>(middle), 0);
  run->deleteHit(static_cast<std::uint32_t>(middle));
  TScoreboardDriver(scoreboard()).refresh(run);
  std::vector<std::string> afterDelete;
  for (const std::string& line : calls()) {
    if (line.rfind("setLine", 0) == 0) afterDelete.push_back(line.substr(0, line.find(' ', 10)));
  }
  EXPECT_EQ(afterDelete, kinds);
  logic->dropRuns();
  TRun* single = runWithPassings(0, 1);
  calls();
  TScoreboardDriver(scoreboard()).refresh(single);
  kinds.clear();
  for (const std::string& line : calls()) {
    if (line.rfind("setLine", 0) == 0) kinds.push_back(line.substr(0, line.find(' ', 10)));
  }
  EXPECT_THAT(kinds, ElementsAre("setLine 0 1", "setLine 1 1", "setLine 0 2", "setLine 1 2", "setLine 0 3"));
}

TEST_F(DevicesTest, RacesGoAsLinesOnBoard99AndAsNamedResultLinesElsewhere) {
  struct Case {
    int board;
    const char* prefix;
  };
  const Case cases[] = {{99, "setLine"}, {123, "setResultLine"}, {125, "setResultLine"}, {0, "setResultLine"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    logic->dropRuns();
    board->setBoardType(c.board);
    TRun* run = runWithPassings(2, 3);  // 103 never passes: not started
    run->setFinishMode(1);
    run->setTotalLaps(1);
    calls();
    TScoreboardDriver(scoreboard()).refresh(run);
    const std::vector<std::string> lines = calls();
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
      if (line.rfind(c.prefix, 0) == 0) {
        const std::string rest = line.substr(std::string(c.prefix).size() + 1);
        rows.push_back(rest.substr(0, rest.find(' ', 4)));
      }
    }
    EXPECT_THAT(rows, ElementsAre("0 1 1", "1 1 1", "0 2 2", "1 2 2"));
    ASSERT_GE(lines.size(), 2u);
    // Two laps done by the leader, held to the run's one.
    EXPECT_EQ(lines[lines.size() - 2], "showLaps 1 1");
    EXPECT_EQ(lines.back(), c.board == 99 ? "setMode 0 4" : "setMode 0 2");
  }
}

TEST_F(DevicesTest, ACyrillicNameReachesTheBoardIntact) {
  board->setBoardType(0);
  TRun* run = newRun(0);
  run->addCompetitor(101, platform::utf8ToCp1251("Пётр Ёлкин"));
  run->sortCompetitors();
  logic->showRun(run);
  logic->sbGreenFlagClick();
  controller.passing(101, kT0 + 10000);
  deliverPassings();
  calls();
  TScoreboardDriver(scoreboard()).refresh(run);
  bool found = false;
  for (const std::string& line : calls()) {
    if (line.find("name=Пётр Ёлкин") != std::string::npos) found = true;
  }
  EXPECT_TRUE(found);
}

TEST_F(DevicesTest, NothingWithoutARunOrABoard) {
  TScoreboardDriver(scoreboard()).refresh(nullptr);
  TScoreboardDriver none(nullptr);
  TRun* run = newRun(1);
  none.refresh(run);
  none.clear(1);
  none.setBrightness(3);
  sendLightsBrightness(nullptr, 5);
  EXPECT_TRUE(calls().empty());
}

TEST(Lamps, RepeaterColourByStatusAndSilence) {
  struct Case {
    std::int32_t status;
    std::int64_t ago;
    std::uint32_t colour;
  };
  const Case cases[] = {{-9, 1, kLampYellow}, {6, 1, kLampGreen}, {-6, 3, kLampGreen}, {7, 1, kLampYellow},
                        {-9, 4, kLampRed},    {6, 4, kLampRed},   {7, 4, kLampRed}};
  const std::int64_t now = 1709294400;
  for (const Case& c : cases) {
    EXPECT_EQ(repeaterLampColor(c.status, now - c.ago, now), c.colour) << c.status << " " << c.ago;
  }
  EXPECT_EQ(controllerLampColor(1), kLampGreen);
  EXPECT_EQ(controllerLampColor(0), kLampRed);
  EXPECT_FALSE(repeaterSilent(5, now - 30, now));
  EXPECT_TRUE(repeaterSilent(5, now - 31, now));
  EXPECT_FALSE(repeaterSilent(5, 0, now));
  EXPECT_FALSE(repeaterSilent(0, now - 40, now));
}

TEST(PicturePacking, RowsStartBytesAndPaddingRowsAreClear) {
  // 10x5: every pixel black except (1, 0), a dark grey 0x010101 and an alpha-only one.
  std::vector<std::uint32_t> pixels(50, 0xFF000000u);
  pixels[1] = 0xFFFFFFu;
  pixels[12] = 0x010101u;
  std::vector<std::uint8_t> buffer(64, 0xAA);  // a previous picture's bits
  const TPackedPicture packed = packPicture(pixels, 10, 5, buffer);
  EXPECT_EQ(packed.width, 16);
  EXPECT_EQ(packed.height, 8);
  EXPECT_EQ(packed.byteCount, 16u);
  const std::vector<std::uint8_t> expected = {0xBF, 0xC0, 0xDF, 0xC0, 0xFF, 0xC0, 0xFF, 0xC0,
                                              0xFF, 0xC0, 0,    0,    0,    0,    0,    0};
  EXPECT_THAT(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 16), ElementsAreArray(expected));
}

TEST(PicturePacking, AnOversizePictureIsCutToWholeRowsInMultiplesOf8) {
  // Rows of 2 bytes, 30 rows in a 40-byte buffer: 20 rows fit, 16 are sent.
  std::vector<std::uint32_t> pixels(16 * 30, 0);
  std::vector<std::uint8_t> buffer(40, 0);
  const TPackedPicture packed = packPicture(pixels, 16, 30, buffer);
  EXPECT_EQ(packed.height, 16);
  EXPECT_EQ(packed.byteCount, 32u);
  EXPECT_EQ(buffer[32], 0);  // never written past what is sent
  // A row wider than the whole buffer sends nothing.
  std::vector<std::uint32_t> wide(400, 0);
  EXPECT_EQ(packPicture(wide, 400, 1, buffer).byteCount, 0u);
}

TEST_F(DevicesTest, APictureFillingTheMegabyteIsSentWithinIt) {
  std::vector<std::uint8_t> buffer(TScoreboardDriver::kPictureBufferSize);
  // 1000 wide (125 bytes a row), 9000 high: 8384 rows fit.
  std::vector<std::uint32_t> pixels(1000u * 9000u, 0);
  const TPackedPicture packed = packPicture(pixels, 1000, 9000, buffer);
  EXPECT_EQ(packed.height, 8384);
  TScoreboardDriver(scoreboard()).showPicture(buffer.data(), packed);
  const std::vector<std::string> lines = calls();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "clear 1");
  EXPECT_EQ(lines[1].substr(0, 36), "showPicture 1000x8384 bytes=1048000 ");
  EXPECT_EQ(lines[1].find("short"), std::string::npos);
}
