// The run window joined to the main window as main joins them.

#include <gtest/gtest.h>

#include <QToolButton>

#include "app/RunWindowHooks.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "event/TGroup.h"
#include "tests/QtRender.h"
#include "tests/app/AppFixture.h"

namespace {

class RunWindowHooksTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    mainForm->FormShow();
    // An empty folder: no companion library, as on a machine without devices.
    createRunForm(*mainForm, TrunForm::TPorts{0, 0}, temp.path() / "no-libraries");
    Vantor::TGroup* group = mainForm->currentEvent->addGroup("group");
    for (int i = 0; i < 2; ++i) runs.push_back(mainForm->currentEvent->addRun(group, "run " + std::to_string(i + 1)));
    mainForm->currentEvent->rebuildSchedule();
    mainForm->setScheduleRowCount(mainForm->currentEvent->scheduleCount());
  }
  void TearDown() override {
    delete runForm;
    MainFormTest::TearDown();
  }
  std::vector<TRun*> runs;
};

}  // namespace

TEST_F(RunWindowHooksTest, TheRunWindowSitsInTheTimingPanelAndHearsTheFunctionKeys) {
  ASSERT_NE(runForm, nullptr);
  EXPECT_EQ(runForm->parentWidget(), mainForm->timingPanel);
  mainForm->runWindow.showRun(runs[0]);
  mainForm->actionF5Execute();
  EXPECT_EQ(runForm->activeRun(), runs[0]);
  EXPECT_EQ(mainForm->currentEvent->getActiveRun(), runs[0]);
  EXPECT_EQ(mainForm->runWindow.activeRun(), runs[0]);
  // Another run shown: F9 is blocked, the schedule still knows which run is timed.
  mainForm->runWindow.showRun(runs[1]);
  mainForm->actionF9Execute();
  EXPECT_EQ(runForm->activeRun(), runs[0]);
  EXPECT_EQ(mainForm->runWindow.displayedRun(), runs[1]);
  mainForm->runWindow.showRun(runs[0]);
  mainForm->actionF8Execute();
  mainForm->actionF9Execute();
  EXPECT_EQ(runForm->activeRun(), nullptr);
  EXPECT_EQ(mainForm->currentEvent->getActiveRun(), nullptr);
  EXPECT_TRUE(runs[0]->isFinished());
  mainForm->runWindow.setShowSectors(true);
  EXPECT_TRUE(mainForm->runWindow.showSectors());
}

TEST_F(RunWindowHooksTest, AnEventReopenedMidRaceKeepsTimingItsRunWithClearDisabled) {
  mainForm->runWindow.showRun(runs[1]);
  mainForm->actionF5Execute();
  const std::string folder = mainForm->currentEvent->getEventFolder();
  mainForm->closeCurrentEvent();
  EXPECT_EQ(runForm->activeRun(), nullptr);
  EXPECT_EQ(runForm->displayedRun(), nullptr);
  mainForm->openEventFolder(folder);
  TRun* restored = runForm->activeRun();
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->getRunName(), "run 2");
  EXPECT_EQ(runForm->displayedRun(), restored);
  EXPECT_FALSE(runForm->flagButton(TRunButton::Clear)->isEnabled());
  EXPECT_TRUE(runForm->flagButton(TRunButton::ShowActive)->isEnabled());
  EXPECT_TRUE(runForm->flagButton(TRunButton::Finish)->isEnabled());
  mainForm->resize(1500, 760);
  mainForm->show();
  runForm->updateRunTimerTimer();
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
  renderToPng(*mainForm, QStringLiteral("mainForm_timing"));
}
