// The run window joined to the main window as main joins them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QToolButton>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "app/RunWindowHooks.h"
#include "app/TEventFormLinks.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunHit.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "controls/TEditableListView.h"
#include "tests/QtRender.h"
#include "tests/app/AppFixture.h"

namespace {

// Builds the run window by hand on top of the main window of the base fixture, with no devices,
// and gives the open event one group with two runs.
class RunWindowHooksTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    mainForm->FormShow();
    // An empty folder: no companion library, as on a machine without devices.
    createRunForm(*mainForm, TrunForm::TPorts{0, 0}, temp.path() / "no-libraries");
    Vantor::TGroup* group = mainForm->currentEvent->addGroup("group");
    for (int i = 0; i < 2; ++i) runs.push_back(mainForm->currentEvent->addRun(group, "run " + std::to_string(i + 1)));
    // The runs were added straight to the event, so the schedule and the row count of its list are
    // brought up to date here.
    mainForm->currentEvent->rebuildSchedule();
    mainForm->setScheduleRowCount(mainForm->currentEvent->scheduleCount());
  }
  void TearDown() override {
    // The run window goes before the main window it is joined to. Deleting a Qt child removes it
    // from its parent, so the parent will not delete it a second time.
    delete runForm;
    MainFormTest::TearDown();
  }
  // These pointers belong to the event opened in SetUp; after a close and reopen the run has to be
  // fetched anew.
  std::vector<TRun*> runs;
};

}  // namespace

TEST_F(RunWindowHooksTest, TheRunWindowSitsInTheTimingPanelAndHearsTheFunctionKeys) {
  // Stops the test on null, as the lines below use the window directly.
  ASSERT_NE(runForm, nullptr);
  EXPECT_EQ(runForm->parentWidget(), mainForm->timingPanel);
  mainForm->runWindow.showRun(runs[0]);
  mainForm->actionF5Execute();
  // F5 makes the shown run the active one, and the window, the event and the main window's link
  // must all name the same run.
  EXPECT_EQ(runForm->activeRun(), runs[0]);
  EXPECT_EQ(mainForm->currentEvent->getActiveRun(), runs[0]);
  EXPECT_EQ(mainForm->runWindow.activeRun(), runs[0]);
  // Another run shown: F9 is blocked, the schedule still knows which run is timed.
  mainForm->runWindow.showRun(runs[1]);
  mainForm->actionF9Execute();
  EXPECT_EQ(runForm->activeRun(), runs[0]);
  EXPECT_EQ(mainForm->runWindow.displayedRun(), runs[1]);
  mainForm->runWindow.showRun(runs[0]);
  // With the timed run shown again, F8 followed by F9 closes it: it counts as finished and no run
  // is active any more.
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
  // The folder is copied out first, because the event it is asked from is closed on the next line.
  const std::string folder = mainForm->currentEvent->getEventFolder();
  mainForm->closeCurrentEvent();
  EXPECT_EQ(runForm->activeRun(), nullptr);
  EXPECT_EQ(runForm->displayedRun(), nullptr);
  mainForm->openEventFolder(folder);
  TRun* restored = runForm->activeRun();
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->getRunName(), "run 2");
  EXPECT_EQ(runForm->displayedRun(), restored);
  // A restored run is still being timed, so its results cannot be cleared, while finishing it and
  // jumping to it stay possible.
  EXPECT_FALSE(runForm->flagButton(TRunButton::Clear)->isEnabled());
  EXPECT_TRUE(runForm->flagButton(TRunButton::ShowActive)->isEnabled());
  EXPECT_TRUE(runForm->flagButton(TRunButton::Finish)->isEnabled());
  mainForm->resize(1500, 760);
  mainForm->show();
  // The tick is called directly instead of waiting for the timer before the picture is taken.
  runForm->updateRunTimerTimer();
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
  renderToPng(*mainForm, QStringLiteral("mainForm_timing"));
}

TEST_F(RunWindowHooksTest, TheEventEditorsRunListRefreshesTheResults) {
  auto* info = new TCompetitorInfo(1);
  info->setTransponder(101);
  mainForm->currentEvent->appendCompetitor(info);
  runs[0]->addCompetitor(1, "Pilot");
  mainForm->runWindow.showRun(runs[0]);
  ASSERT_EQ(runForm->lvResults()->itemCount(), 1);
  // The run list deleted the entry: the results list must not keep its row.
  runs[0]->deleteCompetitor(1);
  // The link is called on the next line, so one that was never set must stop the test here.
  ASSERT_TRUE(eventFormLinks().refreshResults);
  eventFormLinks().refreshResults();
  EXPECT_EQ(runForm->lvResults()->itemCount(), 0);
}

// What the demo asks of a new user, on the real clock and timers with the simulator playing a
// short script: the run shown from the schedule, F4, the start box, passings, the automatic
// finish by time, F9.
TEST_F(RunWindowHooksTest, ADemoRaceFromTheScheduleToTheClose) {
  // The window from SetUp was made without a device library, so it is replaced by one that loads
  // the simulators.
  delete runForm;
  const std::filesystem::path script = temp.path() / "demo.script";
  std::ofstream(script) << "0 connect\n100 display 1\n2500 signal 1\n3000 pass 101\n3200 pass 102 loop 1\n"
                           "4000 pass 102\n4100 pass 101\n";
  // The variable is set around the creation alone, so the script has to be picked up there, and
  // windows made later do not see it.
  setenv("KESTROVA_SIM_SCRIPT", script.c_str(), 1);
  createRunForm(*mainForm, TrunForm::TPorts{0, 0}, KESTROVA_SIM_DIR);
  unsetenv("KESTROVA_SIM_SCRIPT");
  ASSERT_NE(runForm->logic().exchangeController(), nullptr);
  TSportEvent& event = *mainForm->currentEvent;
  for (int i = 0; i < 2; ++i) {
    auto* info = new TCompetitorInfo(1 + i);
    info->setNumber(7 + i);
    // Transponders 101 and 102 are the ones the script's pass lines name.
    info->setTransponder(101 + i);
    event.appendCompetitor(info);
    runs[0]->addCompetitor(1 + i, "Pilot");
  }
  runs[0]->setRunMode(1);
  runs[0]->setFinishMode(2);
  runs[0]->setTotalTime(3000);
  const int row = [&] {
    for (int r = 0; r < event.scheduleCount(); ++r) {
      if (event.getScheduleRun(r) == runs[0]) return r;
    }
    // No row found; the check below stops the test before -1 is used as a row.
    return -1;
  }();
  ASSERT_GE(row, 0);
  mainForm->lvSchedule->SelectItem(row, 0);
  mainForm->lvScheduleDblClick();
  ASSERT_EQ(runForm->displayedRun(), runs[0]);
  mainForm->actionF4Execute();
  EXPECT_EQ(runForm->activeRun(), runs[0]);
  // Timers and device events arrive through the event loop, so waiting has to keep processing it,
  // in slices of up to 50 ms and for 30 seconds at most. The condition is tested once more at the
  // end, so success in the last slice still counts.
  auto waitFor = [](const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 30000) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return runs[0]->isFinished() != 0; }));
  EXPECT_TRUE(runs[0]->isStarted());
  int passings = 0;
  for (TRunHit* hit : runs[0]->runLog()) passings += (hit->flags & HIT_PASSING) ? 1 : 0;
  EXPECT_GE(passings, 3);
  const TRunHit* finish = nullptr;
  for (TRunHit* hit : runs[0]->runLog()) {
    // The full mask is compared, so all bits of HIT_FINISH must be set, and passings that carry
    // them are left out. What remains is the finish hit itself.
    if ((hit->flags & HIT_FINISH) == HIT_FINISH && !(hit->flags & HIT_PASSING)) finish = hit;
  }
  ASSERT_NE(finish, nullptr);
  // The finish is placed exactly 3000 ms after the start hit, however late the tick that noticed
  // it came.
  EXPECT_EQ(finish->time, runs[0]->startHitTime() + 3000);
  mainForm->actionF9Execute();
  EXPECT_EQ(runForm->activeRun(), nullptr);
  EXPECT_EQ(event.getActiveRun(), nullptr);
  EXPECT_TRUE(runForm->flagButton(TRunButton::Clear)->isEnabled());
}
