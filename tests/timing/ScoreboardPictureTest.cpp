// The scoreboard picture dialog against the simulated board: load, show, reset.

#include <gmock/gmock.h>

#include <QApplication>
#include <QImage>

#include "PromptRecorder.h"
#include "QtRender.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "controls/QtText.h"
#include "timing/TControllerHost.h"
#include "timing/TscoreboardCustom.h"
#include "timing_host/SimHarness.h"

using ::testing::ElementsAre;

namespace {

// Drives the picture dialog against a simulated scoreboard library and compares the calls that
// reach the board with exact log text. The host loads the simulator from a temporary folder and
// its scoreboard object goes into the dialog, while a SimControl on the same library reads and
// clears the log. A test writes a small BMP, loads it through a scripted file choice, empties the
// log and then clicks show, so only that click's calls are compared.
class ScoreboardPictureTest : public ::testing::Test {
 protected:
  ScoreboardPictureTest() {
    folder.sim("tabrixcontroller");
    host = std::make_unique<TControllerHost>(folder.path(), posts.poster());
    board = std::make_unique<SimControl>(folder.library("tabrixcontroller"));
    dialog.scoreboard = host->scoreboard();
  }
  // Reading also empties the log, so each call returns only what happened since the previous one.
  // The "create" line from the host's start is dropped.
  std::vector<std::string> calls() {
    std::vector<std::string> lines;
    for (const std::string& line : board->log()) {
      if (line != "create") lines.push_back(line);
    }
    board->clearLog();
    return lines;
  }
  // A 1-bit BMP: black where pixel(x, y) says so.
  QString bmp(const char* name, int width, int height, const std::function<bool(int, int)>& black) {
    QImage image(width, height, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) image.setPixel(x, y, black(x, y) ? 1 : 0);
    }
    const QString path = kqt::fromUtf8Bytes((dir.path() / name).string());
    EXPECT_TRUE(image.save(path, "BMP"));
    return path;
  }
  void load(const QString& path) {
    ScriptedDialogs dialogs;
    dialogs.onFile(path);
    dialog.SpeedButton3Click();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].filter, QStringLiteral("BMP изображение (*.bmp)"));
  }

  // Members are destroyed in reverse order: the dialog, which holds a plain pointer to the
  // scoreboard, goes before the host that supplied it.
  TempDir dir;
  ControllerFolder folder;
  PostRecorder posts;
  std::unique_ptr<TControllerHost> host;
  std::unique_ptr<SimControl> board;
  TscoreboardCustom dialog;
};

}  // namespace

TEST_F(ScoreboardPictureTest, A10By5PictureGoesAs16By8WithClearRows) {
  // The left column and the top row black.
  load(bmp("small.bmp", 10, 5, [](int x, int y) { return x == 0 || y == 0; }));
  calls();
  dialog.SpeedButton1Click();
  // Both sides are rounded up to a multiple of 8: 10x5 becomes 16x8, two bytes a row. Row 0 has
  // ten black pixels, ffc0; rows 1 to 4 have only the leftmost, 8000; the three added rows are
  // 0000.
  EXPECT_THAT(calls(), ElementsAre("clear 1", "showPicture 16x8 bytes=16 ffc08000800080008000000000000000 0 0"));
  renderToPng(dialog, QStringLiteral("scoreboardCustom"));
}

TEST_F(ScoreboardPictureTest, ASmallerPictureAfterALargerLeavesNoStaleBits) {
  load(bmp("large.bmp", 8, 16, [](int, int) { return true; }));
  dialog.SpeedButton1Click();
  load(bmp("tiny.bmp", 8, 1, [](int, int) { return false; }));
  calls();
  dialog.SpeedButton1Click();
  // One white row is padded to eight, so all eight bytes are 00. Bits left from the black 8x16
  // picture would show up as ff.
  EXPECT_THAT(calls(), ElementsAre("clear 1", "showPicture 8x8 bytes=8 0000000000000000 0 0"));
}

TEST_F(ScoreboardPictureTest, AnUnreadableFileIsNamedAndNothingIsSent) {
  load(bmp("good.bmp", 8, 8, [](int x, int) { return x == 7; }));
  const std::filesystem::path bad = dir.path() / "broken.bmp";
  std::ofstream(bad, std::ios::binary) << "BM not a picture";
  PromptRecorder prompts;
  load(kqt::fromUtf8Bytes(bad.string()));
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_NE(prompts.shown[0].text.find("broken.bmp"), std::string::npos);
  // The last good picture stays.
  calls();
  dialog.SpeedButton1Click();
  // Only x = 7 is black, the lowest bit of each row's byte, hence 01 eight times.
  EXPECT_THAT(calls(), ElementsAre("clear 1", "showPicture 8x8 bytes=8 0101010101010101 0 0"));
}

TEST_F(ScoreboardPictureTest, ResetAndNoBoard) {
  dialog.SpeedButton2Click();
  EXPECT_THAT(calls(), ElementsAre("clear 1"));
  // The log was just drained, so a call made by either button without a scoreboard would be seen
  // below.
  dialog.scoreboard = nullptr;
  dialog.SpeedButton1Click();
  dialog.SpeedButton2Click();
  EXPECT_TRUE(calls().empty());
}
