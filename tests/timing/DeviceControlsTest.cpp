// "Табло и светофор" and the status-bar lamps on the run window, with both simulators
// loaded as the program loads them.

#include <gmock/gmock.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "QtRender.h"
#include "RunWindowDialogs.h"
#include "RunWindowFixture.h"
#include "ScriptedDialogs.h"
#include "controls/QtText.h"
#include "controls/TRunListView.h"
#include "timing/TScoreboardDriver.h"
#include "timing/TrunForm.h"
#include "timing_host/SimHarness.h"

using namespace rwtest;
using ::testing::ElementsAre;

namespace {

// Runs the real run window against simulated light and scoreboard controllers and checks the
// commands they log, the lamp colours and a few widgets. The fixture puts both simulators in a
// folder, builds the form on that folder, then opens the same two libraries itself, so lights and
// board read what the form sent. Tests press buttons or feed controller events, then call take(),
// which also empties the log, so each check sees just the calls since the previous one. Times come
// from the fixture's settable clock, and timer handlers are called directly instead of being
// waited for.
class DeviceControlsTest : public RunWindowTest {
 protected:
  RunWindowDialogs runWindowDialogs;
  DeviceControlsTest() {
    // Both simulators go into the folder first, because the form gets the folder's path in its
    // constructor.
    folder.sim("vantorsexchange").sim("tabrixcontroller");
    form = std::make_unique<TrunForm>(nullptr, TrunForm::TPorts{0, 0}, folder.path());
    form->resize(1200, 640);
    form->setEvent(event.get());
    runForm = form.get();
    lights = std::make_unique<SimControl>(folder.library("vantorsexchange"));
    board = std::make_unique<SimControl>(folder.library("tabrixcontroller"));
  }
  ~DeviceControlsTest() override {
    // The form goes first, while the folder, both simulator handles and the base fixture's event
    // still exist; events still queued are then processed without it.
    form.reset();
    QApplication::processEvents();
  }
  // Returns the lines that begin with the prefix, in log order, and empties the whole log, so
  // lines that did not match are lost to later calls. An empty prefix matches every line.
  static std::vector<std::string> take(SimControl& control, const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : control.log()) {
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    control.clearLog();
    return lines;
  }

  ControllerFolder folder;
  std::unique_ptr<TrunForm> form;
  std::unique_ptr<SimControl> lights;
  std::unique_ptr<SimControl> board;
};

}  // namespace

TEST_F(DeviceControlsTest, LightButtonsByDisplayType) {
  for (int type = 0; type <= 3; ++type) {
    SCOPED_TRACE(type);
    form->onControllerEvent(CONTROLLER_DISPLAY_TYPE, type);
    // Drops whatever the display type event itself sent, so the check below sees the three clicks
    // alone.
    take(*lights, "command");
    form->bStartLights->click();
    form->bStopLights->click();
    form->bLightsOff->click();
    // Only the start button depends on the type: types 0 and 1 send "command 2 0", types 2 and 3
    // send command 1 with a picture. Stop and off send the same for all four.
    EXPECT_THAT(take(*lights, "command"),
                ElementsAre(type >= 2 ? "command 1 fe808183878f9fe0" : "command 2 0", "command 2 31", "command 3 0"));
  }
}

TEST_F(DeviceControlsTest, BrightnessAndBoardButtons) {
  take(*lights, "command");
  take(*board, "");
  // Lights: only a move sends.
  form->tbLightsBrightness->setValue(16);
  // A QSlider reports a change only when its value differs, so 16 has to be the position the
  // slider already has; 5 is then a real move and gives exactly one command.
  EXPECT_TRUE(take(*lights, "command").empty());
  form->tbLightsBrightness->setValue(5);
  EXPECT_THAT(take(*lights, "command"), ElementsAre("command 4 5"));
  // The board: a move, and every timer tick again.
  form->tbScoreboardBrightness->setValue(7);
  // The handler is called directly, so no real interval passes. One move and two ticks make the
  // three equal lines expected below.
  form->scBrightTimerTimer();
  form->scBrightTimerTimer();
  EXPECT_THAT(take(*board, "setBrightness"), ElementsAre("setBrightness 7", "setBrightness 7", "setBrightness 7"));
  form->Button1->click();
  EXPECT_THAT(take(*board, "clear"), ElementsAre("clear 1"));
  TRun* run = newRun(2);
  form->showRun(run);
  form->Button2->click();
  const std::vector<std::string> lines = take(*board, "");
  // Guards the indexing below. Just the first two lines and the last are fixed; what lies between
  // depends on the run's lines.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "clear 1");
  EXPECT_EQ(lines[1], "clear 0");
  EXPECT_EQ(lines.back(), "setMode 0 0");
  EXPECT_EQ(form->scBrightTimer->interval(), 5000);
  EXPECT_TRUE(form->scBrightTimer->isActive());
}

TEST_F(DeviceControlsTest, LampsOfTheStatusBar) {
  struct Case {
    int connected;
    std::int16_t status;
    int heardAgo;
    std::uint32_t controller;
    std::uint32_t repeater;
  };
  const Case cases[] = {
      {1, -9, 1, kLampGreen, kLampYellow}, {0, 6, 1, kLampRed, kLampGreen}, {1, 7, 1, kLampGreen, kLampYellow},
      {1, -9, 4, kLampGreen, kLampRed},    {0, 6, 4, kLampRed, kLampRed},
  };
  // The mask drops the alpha byte, so colours compare by red, green and blue alone.
  auto colourOf = [](QLabel* label) { return label->palette().color(QPalette::Window).rgb() & 0xFFFFFFu; };
  auto rgb = [](std::uint32_t tcolor) { return kqt::toQColor(tcolor).rgb() & 0xFFFFFFu; };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.connected) + " " + std::to_string(c.status) + " " + std::to_string(c.heardAgo));
    clock.setSystemMs(kT0);
    form->onControllerEvent(c.connected ? CONTROLLER_CONNECTED : CONTROLLER_DISCONNECTED, 0);
    form->onControllerEvent(CONTROLLER_REPEATER, controllerRepeaterParam(5, c.status));
    // The repeater event was received at kT0; moving the clock on afterwards makes it heardAgo
    // seconds old when the panels are drawn. Status -9 is yellow after 1 second and red after 4,
    // while the controller's lamp ignores the age.
    clock.setSystemMs(kT0 + static_cast<std::uint64_t>(c.heardAgo) * 1000);
    form->statusBarDrawPanel(0);
    form->statusBarDrawPanel(2);
    EXPECT_EQ(colourOf(form->statusPanels()[0]), rgb(c.controller));
    EXPECT_EQ(colourOf(form->statusPanels()[2]), rgb(c.repeater));
  }
  // 0x90E999 is RGB 99 E9 90.
  EXPECT_EQ(rgb(kLampGreen), 0x99E990u);
}

TEST_F(DeviceControlsTest, TheSilenceTimerTurnsARepeaterRed) {
  clock.setSystemMs(kT0);
  form->onControllerEvent(CONTROLLER_CONNECTED, 0);
  form->onControllerEvent(CONTROLLER_REPEATER, controllerRepeaterParam(5, -9));
  form->show();
  QApplication::processEvents();
  auto pixel = [&](int panel) {
    const QImage image = form->grab().toImage();
    QLabel* label = form->statusPanels()[static_cast<std::size_t>(panel)];
    // A point 3 pixels from the label's right edge at half height, mapped to the form's
    // coordinates because the grabbed image covers the whole form.
    const QPoint at = label->mapTo(form.get(), QPoint(label->width() - 3, label->height() / 2));
    return image.pixelColor(at).rgb() & 0xFFFFFFu;
  };
  clock.setSystemMs(kT0 + 1000);
  form->Timer1Timer();
  form->statusBarDrawPanel(2);
  EXPECT_EQ(pixel(2), 0xDEE64Eu);  // yellow 0x4EE6DE
  EXPECT_EQ(pixel(0), 0x99E990u);
  clock.setSystemMs(kT0 + 31000);
  form->Timer1Timer();
  // Repeater 5 is kept at index 4. After 31 seconds of silence the timer handler has set its last
  // heard time to 0.
  EXPECT_EQ(form->repeaters()[4].lastHeard, 0);
  // No statusBarDrawPanel call here, unlike the first step: the red has to come from the timer
  // handler's own redraw.
  QApplication::processEvents();
  EXPECT_EQ(pixel(2), 0xFF4747u);  // red 0x4747FF
  QStatusBar* bar = form->findChild<QStatusBar*>(QStringLiteral("statusBar"));
  ASSERT_NE(bar, nullptr);
  renderToPng(*bar, QStringLiteral("runForm_statusBar"));
  QWidget* box = form->findChild<QWidget*>(QStringLiteral("GroupBox1"));
  ASSERT_NE(box, nullptr);
  renderToPng(*box, QStringLiteral("runForm_GroupBox1"));
  form->hide();
}

namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // Returning false passes the event on, so the widget still paints as usual while it is
    // counted.
    return false;
  }
  int paints = 0;
};

// Another window changed the timed run (the event editor dropped competitors into it) and
// calls refreshResults: before the start, with no passing to carry them, the board gets the
// run's lines and the run log is drawn again.
TEST_F(DeviceControlsTest, ARefreshFromAnotherWindowReachesTheBoardAndTheLog) {
  TRun* run = newRun(2);
  form->showRun(run);
  form->sbWarmupClick();
  form->show();
  QApplication::processEvents();
  take(*board, "");
  // Created after the window was shown and its events processed, so paints from that first display
  // are not counted.
  PaintCounter log(form->lvRun()->viewport());
  run->addCompetitor(103, "Pilot 3");
  run->recalculate(0);
  run->sortCompetitors();
  form->refreshResults();
  QApplication::processEvents();
  std::vector<std::string> lines = take(*board, "");
  // The run clock's tick may come meanwhile on a loaded machine; it is not the refresh's.
  std::erase_if(lines, [](const std::string& line) { return line.rfind("showSeconds", 0) == 0; });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "clear 0");
  EXPECT_EQ(lines.back(), "setMode 0 0");
  // Qt may merge several updates into one paint, so the test asks for at least one and no exact
  // number.
  EXPECT_GT(log.paints, 0);
}

// The status bar starts with the controller's lamp at the left, then the board's, then the
// repeaters'.
TEST_F(DeviceControlsTest, TheStatusBarStartsAtTheLeft) {
  form->onControllerEvent(CONTROLLER_REPEATER, controllerRepeaterParam(4, 1));
  form->show();
  QApplication::processEvents();
  const std::vector<QLabel*>& panels = form->statusPanels();
  ASSERT_EQ(panels.size(), 4u);
  EXPECT_LT(panels[0]->x(), 10);
  for (std::size_t i = 1; i < panels.size(); ++i) EXPECT_GT(panels[i]->x(), panels[i - 1]->x()) << i;
  // Panel 2 shows repeater 4 here and repeater 5 in the lamp tests, so a panel's index does not
  // give the repeater's number.
  EXPECT_EQ(panels[2]->text(), QStringLiteral("Ретранслятор №4"));
  renderToPng(*form, QStringLiteral("runForm_statusBar"));
}

// The manual passing has a picture and its hint, and a click on it opens the dialog.
TEST_F(DeviceControlsTest, TheManualPassingButtonShowsAndWorks) {
  auto* button = form->findChild<QToolButton*>(QStringLiteral("sbManualPass"));
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->icon().isNull());
  EXPECT_EQ(button->toolTip(), QStringLiteral("F10 - Ручной проход датчика"));
  // Not a blank picture: dark and coloured pixels both.
  const QImage picture = button->icon().pixmap(40, 40).toImage();
  int drawn = 0;
  for (int y = 0; y < picture.height(); ++y) {
    // Counts pixels by opacity alone, whatever their colour; a 40 by 40 picture has 1600 of them,
    // and more than 200 must be drawn.
    for (int x = 0; x < picture.width(); ++x) drawn += qAlpha(picture.pixel(x, y)) > 0 ? 1 : 0;
  }
  EXPECT_GT(drawn, 200);
  TRun* run = newRun(2);
  form->showRun(run);
  form->sbGreenFlagClick();
  form->show();
  QApplication::processEvents();
  ScriptedDialogs dialogs;
  // The answer is prepared before the click, since the click is what opens the dialog.
  dialogs.onDialog(QDialog::Rejected);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(dialogs.dialogsShown.size(), 1u);
  renderToPng(*button, QStringLiteral("runForm_manualPass"));
}

}  // namespace
