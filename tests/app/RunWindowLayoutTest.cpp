// The run window inside the main window at the program's default size and at 1280 x 800:
// every panel fits, nothing is cut.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "controls/TEditableListView.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "event/TGroup.h"
#include "tests/QtRender.h"
#include "tests/app/AppFixture.h"

namespace {

// The program's run window.
class RunWindowLayoutTest : public MainFormTest {
 protected:
  // The base set-up has to run before mainForm is used. FormShow() then opens the event, which the
  // test dereferences through currentEvent straight away.
  void SetUp() override {
    MainFormTest::SetUp();
    mainForm->FormShow();
  }
};

}  // namespace

TEST_F(RunWindowLayoutTest, EveryPanelFitsAtTheDefaultSizeAndAt1280x800) {
  Vantor::TGroup* group = mainForm->currentEvent->addGroup("group");
  TRun* run = mainForm->currentEvent->addRun(group, "run 1");
  for (int i = 0; i < 6; ++i) run->addCompetitor(101 + i, "Pilot " + std::to_string(i + 1));
  run->setFinishMode(1);
  run->setTotalLaps(15);
  run->sortCompetitors();
  // The run was added straight to the event, so the form is loaded again before row 0 of the
  // schedule is picked.
  EventForm->loadEvent(mainForm->currentEvent);
  mainForm->lvSchedule->SelectItem(0, 0);
  mainForm->lvScheduleDblClick();
  ASSERT_EQ(runForm->displayedRun(), run);
  mainForm->actionF5Execute();
  // Read after F5, because the hits are placed relative to the start: lap 2 with i = 3 falls at
  // start + 120000 + 4500 ms, for transponder 104.
  const auto start = static_cast<std::int64_t>(run->startHitTime());
  for (int lap = 1; lap <= 3; ++lap) {
    for (int i = 0; i < 6; ++i) {
      run->addHit(start + lap * 60000 + i * 1500, 101 + static_cast<std::uint32_t>(i), HIT_PASSING, std::string(), 1,
                  4000, 0, 0);
    }
  }
  run->sortCompetitors();
  runForm->refreshResults();
  runForm->updateRunTimerTimer();
  // isVisible() is false for a widget on a hidden tab page, so the timing page has to be current
  // before the checks.
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);

  struct Case {
    const char* name;
    int width;  // 0: the program's default size
    int height;
  };
  // The default size goes first: both cases share one window, and after resize() the default would
  // be gone.
  for (const Case& c : {Case{"default", 0, 0}, Case{"1280x800", 1280, 800}}) {
    SCOPED_TRACE(c.name);
    if (c.width > 0) mainForm->resize(c.width, c.height);
    mainForm->show();
    // Lets pending layout work finish, so the geometry read below belongs to the new size.
    QApplication::processEvents();
    const QRect window = runForm->rect();
    // The clock, the run-state box, the buttons and the captions get their whole size and
    // stay inside the window.
    std::vector<QWidget*> whole;
    for (const char* name :
         {"pDateTimePanel", "ltimecaption", "lCurrentTime",        "pbRunState1",      "Label3",        "sbWarmup",
          "sbGreenFlag",    "sbYellowFlag", "sbRedFlag",           "sbFinish",         "sbStop",        "sbShowActive",
          "sbClearRun",     "sbManualPass", "checkboxShowSectors", "bPrintRunResults", "bAssignPoints", "bStartingGrid",
          "Button1",        "Button2",      "bLightsOff",          "bStopLights",      "bStartLights"}) {
      QWidget* widget = runForm->findChild<QWidget*>(QString::fromLatin1(name));
      ASSERT_NE(widget, nullptr) << name;
      whole.push_back(widget);
    }
    for (QWidget* widget : whole) {
      const QString name = widget->objectName();
      EXPECT_TRUE(widget->isVisible()) << name.toStdString();
      EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << name.toStdString();
      // A maximum width caps the demand: a hint of 120 with a maximum of 90 needs 90, without a
      // cap the full 120.
      EXPECT_GE(widget->width(), std::min(widget->sizeHint().width(), widget->maximumWidth())) << name.toStdString();
      // A widget's own position is relative to its parent, which need not be runForm, so it is
      // mapped before the comparison.
      const QRect at(widget->mapTo(runForm, QPoint(0, 0)), widget->size());
      EXPECT_TRUE(window.contains(at)) << name.toStdString();
    }
    renderToPng(*runForm, QStringLiteral("runForm_in_main_%1").arg(QString::fromLatin1(c.name)));
  }
}
