// The run window in the whole program: it sits in the timing page, hears the function keys,
// the schedule and the other windows, and reaches them through the program's wiring.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "app/TassignPointsForm.h"
#include "controls/TCompetitorDragObject.h"
#include "controls/TEditableListView.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunHit.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "reports/TPageView.h"
#include "reports/TprintPreview.h"
#include "tests/QtRender.h"
#include "tests/ScriptedDialogs.h"
#include "tests/app/AppFixture.h"
#include "tests/reports/RecordingPrinters.h"
#include "tests/timing/RunWindowFixture.h"
#include "timing/TscoreboardCustom.h"

namespace {

class RunWindowInProgram : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    mainForm->FormShow();
    Vantor::TGroup* group = mainForm->currentEvent->addGroup("group");
    for (int i = 0; i < 2; ++i) runs.push_back(mainForm->currentEvent->addRun(group, "run " + std::to_string(i + 1)));
    EventForm->loadEvent(mainForm->currentEvent);
  }
  // The run's row of the main window's schedule double-clicked, as the operator shows a run.
  void showFromSchedule(const TRun* run) {
    for (int row = 0; row < mainForm->currentEvent->scheduleCount(); ++row)
      if (mainForm->currentEvent->getScheduleRun(row) == run) mainForm->lvSchedule->SelectItem(row, 0);
    mainForm->lvScheduleDblClick();
    ASSERT_EQ(runForm->displayedRun(), run);
  }
  // Registrations 1 and 2 (numbers 7 and 8, transponders 101 and 102) entered into the run.
  void enterTwoPilots(TRun* run) {
    for (int i = 0; i < 2; ++i) {
      auto* info = new TCompetitorInfo(1 + i);
      info->setNumber(7 + i);
      info->setTransponder(101 + i);
      mainForm->currentEvent->appendCompetitor(info);
      run->addCompetitor(1 + i, "Pilot");
    }
  }
  std::vector<TRun*> runs;
};

}  // namespace

TEST_F(RunWindowInProgram, TheRunWindowSitsInTheTimingPanelAndHearsTheFunctionKeys) {
  ASSERT_NE(runForm, nullptr);
  EXPECT_EQ(runForm->parentWidget(), mainForm->timingPanel);
  showFromSchedule(runs[0]);
  mainForm->actionF5Execute();
  EXPECT_EQ(runForm->activeRun(), runs[0]);
  EXPECT_EQ(mainForm->currentEvent->getActiveRun(), runs[0]);
  QFont font;
  QColor colour;
  mainForm->lvScheduleGetFontForItem(0, font, colour);
  EXPECT_TRUE(font.bold());
  // Another run shown: F9 is blocked, the schedule still knows which run is timed.
  showFromSchedule(runs[1]);
  mainForm->actionF9Execute();
  EXPECT_EQ(runForm->activeRun(), runs[0]);
  mainForm->lvScheduleGetFontForItem(1, font, colour);
  EXPECT_EQ(colour, QColor(0, 0x80, 0)) << "the shown run is green";
  showFromSchedule(runs[0]);
  mainForm->actionF8Execute();
  mainForm->actionF9Execute();
  EXPECT_EQ(runForm->activeRun(), nullptr);
  EXPECT_EQ(mainForm->currentEvent->getActiveRun(), nullptr);
  EXPECT_TRUE(runs[0]->isFinished());
  // The sector switch goes between the settings and the run window.
  runForm->setShowSectorsChecked(true);
  mainForm->saveConfig();
  runForm->setShowSectorsChecked(false);
  mainForm->loadConfig();
  EXPECT_TRUE(runForm->showSectorsChecked());
}

TEST_F(RunWindowInProgram, AnEventReopenedMidRaceKeepsTimingItsRunWithClearDisabled) {
  showFromSchedule(runs[1]);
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

TEST_F(RunWindowInProgram, TheEventEditorsRunListRefreshesTheResults) {
  auto* info = new TCompetitorInfo(1);
  info->setTransponder(101);
  mainForm->currentEvent->appendCompetitor(info);
  runs[0]->addCompetitor(1, "Pilot");
  showFromSchedule(runs[0]);
  ASSERT_EQ(runForm->lvResults()->itemCount(), 1);
  // The event editor's run list deletes the entry: the results list must not keep its row.
  EventForm->tvEvent->setCurrentItem(EventForm->nodeOfRun(runs[0]));
  EventForm->lvRunCompetitorsList->SelectItem(0, 0);
  prompts.answer = platform::TPromptAnswer::Yes;
  EventForm->mDeleteCompetitorClick();
  ASSERT_EQ(runs[0]->competitorCount(), 0);
  EXPECT_EQ(runForm->lvResults()->itemCount(), 0);
}

// What the demo asks of a new user, on the real clock and timers with the simulator playing a
// short script: the run shown from the schedule, F4, the start box, passings, the automatic
// finish by time, F9.
TEST_F(RunWindowInProgram, ADemoRaceFromTheScheduleToTheClose) {
  // The program again, its run window on the simulators playing a short script.
  deleteForms();
  const std::filesystem::path script = temp.path() / "demo.script";
  std::ofstream(script) << "0 connect\n100 display 1\n2500 signal 1\n3000 pass 101\n3200 pass 102 loop 1\n"
                           "4000 pass 102\n4100 pass 101\n";
  setenv("KESTROVA_SIM_SCRIPT", script.c_str(), 1);
  createProgramForms({TrunForm::TPorts{0, 0}, KESTROVA_SIM_DIR});
  unsetenv("KESTROVA_SIM_SCRIPT");
  mainForm->FormShow();
  // The Default event as the first program left it.
  ASSERT_EQ(mainForm->currentEvent->groupCount(), 1);
  runs = mainForm->currentEvent->getGroup(0)->runs();
  ASSERT_EQ(runs.size(), 2u);
  ASSERT_NE(runForm->logic().exchangeController(), nullptr);
  TSportEvent& event = *mainForm->currentEvent;
  enterTwoPilots(runs[0]);
  runs[0]->setRunMode(1);
  runs[0]->setFinishMode(2);
  runs[0]->setTotalTime(3000);
  const int row = [&] {
    for (int r = 0; r < event.scheduleCount(); ++r) {
      if (event.getScheduleRun(r) == runs[0]) return r;
    }
    return -1;
  }();
  ASSERT_GE(row, 0);
  mainForm->lvSchedule->SelectItem(row, 0);
  mainForm->lvScheduleDblClick();
  ASSERT_EQ(runForm->displayedRun(), runs[0]);
  mainForm->actionF4Execute();
  EXPECT_EQ(runForm->activeRun(), runs[0]);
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
    if ((hit->flags & HIT_FINISH) == HIT_FINISH && !(hit->flags & HIT_PASSING)) finish = hit;
  }
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(finish->time, runs[0]->startHitTime() + 3000);
  mainForm->actionF9Execute();
  EXPECT_EQ(runForm->activeRun(), nullptr);
  EXPECT_EQ(event.getActiveRun(), nullptr);
  EXPECT_TRUE(runForm->flagButton(TRunButton::Clear)->isEnabled());
}

// A run by time that starts by its first competitor is being timed when the program ends. The
// program started again on the same data times it on from that crossing: the run-state box shows
// the clock it showed before, and the run finishes on the tick once its time is over.
TEST_F(RunWindowInProgram, ARunStartedByItsFirstCompetitorKeepsItsClockOverARestart) {
  struct TClockInstalled {
    explicit TClockInstalled(platform::TClock& clock) { platform::setClock(&clock); }
    ~TClockInstalled() { platform::setClock(nullptr); }
  };
  platform::TManualClock clock;
  clock.setSystemMs(rwtest::kT0);
  const TClockInstalled installed(clock);
  enterTwoPilots(runs[0]);
  runs[0]->setStartMode(1);
  runs[0]->setFinishMode(2);
  runs[0]->setTotalTime(60000);
  rwtest::FakeController controller;
  runForm->logic().setDevices(controller.object(), nullptr, nullptr);
  showFromSchedule(runs[0]);
  mainForm->actionF5Execute();
  ASSERT_EQ(runForm->activeRun(), runs[0]);
  clock.setSystemMs(rwtest::kT0 + 12000);
  controller.passing(101, rwtest::kT0 + 10000);
  controller.passing(102, rwtest::kT0 + 12000);
  runForm->onControllerEvent(CONTROLLER_PASSINGS, 0);
  ASSERT_EQ(runs[0]->startHitTime(), rwtest::kT0 + 9900);
  clock.setSystemMs(rwtest::kT0 + 30000);
  runForm->updateRunTimerTimer();
  EXPECT_EQ(runForm->runState().elapsedValue, "0:00:20");
  EXPECT_EQ(runForm->runState().secondValue, "0:00:39");

  // The program ends and starts again on the same data root.
  deleteForms();
  createForms();
  mainForm->FormShow();
  TRun* run = runForm->activeRun();
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->getRunName(), "run 1");
  EXPECT_EQ(runForm->displayedRun(), run);
  runForm->updateRunTimerTimer();
  EXPECT_EQ(platform::cp1251ToUtf8(runForm->runState().elapsedCaption), "Время заезда");
  EXPECT_EQ(runForm->runState().elapsedValue, "0:00:20");
  EXPECT_EQ(runForm->runState().secondValue, "0:00:39");

  clock.setSystemMs(rwtest::kT0 + 70000);
  runForm->updateRunTimerTimer();
  EXPECT_EQ(runForm->runState().secondValue, "0:00:00");
  EXPECT_TRUE(run->isFinished());
  EXPECT_EQ(run->finishHitTime(), rwtest::kT0 + 69900);
}

TEST_F(RunWindowInProgram, PrintShowsThePreviewOfTheShownRunWithItsFlagSetFirst) {
  TSportEvent& event = *mainForm->currentEvent;
  for (int i = 0; i < 2; ++i) {
    auto* info = new TCompetitorInfo(1 + i);
    info->setTransponder(101 + i);
    event.appendCompetitor(info);
    runs[0]->addCompetitor(1 + i, "Pilot");
  }
  ScriptedDialogs dialogs;
  auto* print = runForm->findChild<QPushButton*>(QStringLiteral("bPrintRunResults"));
  ASSERT_NE(print, nullptr);
  print->click();  // no run shown: no preview
  showFromSchedule(runs[0]);
  ASSERT_EQ(runs[0]->getPrintFlag(), 0);
  // Gaps left over are gone after the preview.
  runs[0]->competitors[1]->classGap = 1234;
  dialogs.onDialog([this](QDialog& dialog) {
    EXPECT_EQ(&dialog, printPreview);
    EXPECT_FALSE(printPreview->showsSchedule);
    EXPECT_EQ(printPreview->calls.displayedRun(), runs[0]);
    EXPECT_EQ(runs[0]->getPrintFlag(), 1);
    // The pages are made away from the window's thread; turning pages waits for them.
    auto* nextPage = printPreview->findChild<QToolButton*>(QStringLiteral("SpeedButton2"));
    EXPECT_TRUE(printPreview->ppMain()->layingOut());
    EXPECT_FALSE(nextPage->isEnabled());
    // A passing meanwhile changes the run, not the pages being made.
    runs[0]->addHit(-1, 102, HIT_PASSING, "", 0, 0, 0, 0);
    runs[0]->sortCompetitors();
    EXPECT_TRUE(waitForPages(*printPreview->ppMain()));
    EXPECT_GT(printPreview->ppMain()->pageCount(), 0);
    EXPECT_TRUE(nextPage->isEnabled());
    return int(QDialog::Rejected);
  });
  print->click();
  EXPECT_TRUE(dialogs.done());
  EXPECT_EQ(runs[0]->getPrintFlag(), 1);
  EXPECT_EQ(runs[0]->competitors[1]->classGap, 0);
  // The closed preview keeps no pages.
  EXPECT_EQ(printPreview->ppMain()->pageCount(), 0);
}

TEST_F(RunWindowInProgram, PointsWithoutASchemaOpenThePointsWindowOnTheShownRun) {
  showFromSchedule(runs[1]);
  ScriptedDialogs dialogs;
  dialogs.onDialog([this](QDialog& dialog) {
    EXPECT_EQ(&dialog, assignPointsForm);
    EXPECT_EQ(assignPointsForm->run, runs[1]);
    return int(QDialog::Rejected);
  });
  runForm->findChild<QPushButton*>(QStringLiteral("bAssignPoints"))->click();
  EXPECT_TRUE(dialogs.done());
}

TEST_F(RunWindowInProgram, ThePictureMenuShowsTheScoreboardPictureOnTheRunWindowsBoard) {
  ASSERT_NE(scoreboardCustom, nullptr);
  EXPECT_FALSE(scoreboardCustom->isVisible());
  mainForm->show();
  mainForm->N7Click();
  EXPECT_TRUE(scoreboardCustom->isVisible());
  EXPECT_EQ(scoreboardCustom->scoreboard, runForm->scoreboard());
  scoreboardCustom->hide();
}

TEST_F(RunWindowInProgram, RegistrationsDroppedIntoTheRunLeaveThePageUnselectedUnlessRefused) {
  TSportEvent& event = *mainForm->currentEvent;
  // Two without a transponder, two sharing 15.
  for (const auto& [id, transponder] : {std::pair{1, 0}, {2, 0}, {3, 15}, {4, 15}}) {
    auto* info = new TCompetitorInfo(id);
    info->setTransponder(static_cast<std::uint32_t>(transponder));
    event.appendCompetitor(info);
  }
  registrationForm->eventOpened();
  showFromSchedule(runs[0]);
  struct Case {
    std::vector<int> rows;
    bool refused;
  };
  for (const Case& c : {Case{{2, 3}, true}, Case{{0, 1}, false}}) {
    SCOPED_TRACE(c.refused);
    TEditableListView* registrations = registrationForm->lvCompetitors;
    registrations->clearSelection();
    std::vector<std::int32_t> ids;
    QStringList names;
    for (int row : c.rows) {
      registrations->selectionModel()->select(registrations->model()->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
      ids.push_back(event.getCompetitor(row)->getId());
      names << QStringLiteral("Гонщик");
    }
    prompts.shown.clear();
    TCompetitorDragObject dragged(ids, names);
    QWidget* results = runForm->lvResults()->viewport();
    QDragEnterEvent enter(QPoint(30, 10), Qt::MoveAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(results, &enter);
    QDragMoveEvent move(QPoint(30, 10), Qt::MoveAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(results, &move);
    ASSERT_TRUE(move.isAccepted());
    QDropEvent dropped(QPointF(30, 10), Qt::MoveAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(results, &dropped);
    EXPECT_EQ(prompts.shown.size(), c.refused ? 1u : 0u);
    EXPECT_EQ(runs[0]->competitorCount(), c.refused ? 0 : 2);
    EXPECT_EQ(registrations->selectionModel()->selectedRows().size(), c.refused ? 2 : 0);
  }
}
