// The main window closed while prints are written or wait their turn: the operator is asked
// whether to wait for them or to call them off, the run goes on being timed meanwhile, and the
// program ends as always (config.ini written, windows deleted) once the last print ended.
// Nothing the operator asked to print ends without a word.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "MenuChoice.h"
#include "ScriptedDialogs.h"
#include "app/TrunSettingsForm.h"
#include "controls/QtText.h"
#include "controls/TEditableListView.h"
#include "controls/TRunListView.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "core/TRunHit.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "reports/RecordingPrinters.h"
#include "reports/TPrintService.h"
#include "reports/TprintPreview.h"
#include "timing/RunWindowFixture.h"
#include "timing/TcompetitorPenalizationForm.h"
#include "timing/TselectManualPassForm.h"

namespace {

class CloseWhilePrinting : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    clock.setSystemMs(rwtest::kT0);
    platform::setClock(&clock);
    mainForm->FormShow();
    registerPilots(2);
    TSportEvent* event = mainForm->currentEvent;
    run = event->addRun(event->addGroup(platform::ansi("Группа")), platform::ansi("Гонка"));
    for (std::int32_t id = 1; id <= 2; ++id) run->addCompetitor(id, "Pilot " + std::to_string(id));
    EventForm->loadEvent(event);
    runForm->logic().setDevices(controller.object(), nullptr, nullptr);
    mainForm->calls.showRun(run);
    mainForm->actionF5Execute();
    ASSERT_EQ(runForm->activeRun(), run);
    batch({101, 102});  // on the track: each passing from now on is a lap
    mainForm->show();
  }
  void TearDown() override {
    MainFormTest::TearDown();
    platform::setClock(nullptr);
  }

  // "Печать" of the run window, then "Печать" of its preview, as the operator prints the run.
  void printTheRun(ScriptedDialogs& dialogs) {
    dialogs.onDialog([](QDialog&) {
      // The operator clicks once the pages show: the preview lays them out in the background.
      EXPECT_TRUE(waitForPages(*printPreview->ppMain()));
      auto* print = printPreview->findChild<QPushButton*>(QStringLiteral("Button1"));
      EXPECT_NE(print, nullptr);
      if (print) QTest::mouseClick(print, Qt::LeftButton);
      return printPreview->result();
    });
    runForm->findChild<QPushButton*>(QStringLiteral("bPrintRunResults"))->click();
  }

  // Passings 31 s apart, each a lap, through the run window as its controller delivers them.
  void batch(const std::vector<std::int32_t>& transponders) {
    for (const std::int32_t t : transponders) controller.passing(t, at += 31000);
    runForm->onControllerEvent(CONTROLLER_PASSINGS, 0);
  }

  // The event loop turned for ms milliseconds.
  static void spin(int ms) {
    loopUntil([deadline = QDeadlineTimer(ms)] { return deadline.hasExpired(); });
  }

  static bool loopUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(60000);
    QTimer tick;  // wakes the loop up to look again
    tick.start(10);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
  }

  platform::TManualClock clock;
  rwtest::FakeController controller;
  std::uint64_t at = rwtest::kT0;
  TRun* run = nullptr;
};

}  // namespace

TEST_F(CloseWhilePrinting, TheOperatorWaitsForThePrintsOrCallsThemOffAndTheProgramEndsAfterThem) {
  using platform::TPromptAnswer;
  struct Case {
    const char* what;
    std::vector<TPromptAnswer> answers;  // one close of the window each
    std::size_t printed;
  };
  const std::vector<Case> cases = {
      {"waits for them", {TPromptAnswer::Yes}, 2},
      {"calls them off", {TPromptAnswer::No}, 0},
      {"waits, then closes again and calls them off", {TPromptAnswer::Yes, TPromptAnswer::No}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!mainForm->isVisible()) mainForm->show();
    std::filesystem::remove(configFile());
    prompts.shown.clear();
    RecordingPrinters office({QStringLiteral("Office")}, 0);
    office.held = true;  // the printer takes its time
    {
      ScriptedDialogs dialogs;
      printTheRun(dialogs);  // written
      printTheRun(dialogs);  // waiting its turn
    }
    ASSERT_EQ(reports::printService().jobs().size(), 2u);

    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      prompts.answer = c.answers[i];
      EXPECT_FALSE(mainForm->close());
      ASSERT_EQ(prompts.shown.size(), i + 1);
      const QString text = kqt::fromAnsi(prompts.shown[i].text);
      EXPECT_TRUE(text.startsWith(QStringLiteral("Идёт печать…"))) << text.toStdString();
      EXPECT_EQ(kqt::fromAnsi(prompts.shown[i].caption), QStringLiteral("Подтверждение"));
      EXPECT_EQ(prompts.shown[i].buttons, platform::TPromptButtons::YesNo);
      EXPECT_TRUE(mainForm->isVisible());
      EXPECT_FALSE(std::filesystem::exists(configFile()));
      // The race goes on: a passing is timed while the program waits.
      const auto laps = run->competitors.front()->getLaps() + run->competitors.back()->getLaps();
      batch({101, 102});
      QCoreApplication::processEvents();
      EXPECT_EQ(run->competitors.front()->getLaps() + run->competitors.back()->getLaps(), laps + 2);
    }
    EXPECT_TRUE(mainForm->isVisible());
    office.held = false;
    ASSERT_TRUE(loopUntil([] { return !mainForm->isVisible(); }));
    EXPECT_FALSE(reports::printService().busy());
    EXPECT_EQ(office.jobs.size(), c.printed);
    // Then the program ends as always: the settings written at the close, once.
    EXPECT_TRUE(std::filesystem::exists(configFile()));
    EXPECT_EQ(prompts.shown.size(), c.answers.size());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(CloseWhilePrinting, WithoutAPrintTheWindowClosesAtOnceAndAsksNothing) {
  EXPECT_TRUE(mainForm->close());
  EXPECT_FALSE(mainForm->isVisible());
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_TRUE(std::filesystem::exists(configFile()));
}

namespace {

std::string fileText(const std::filesystem::path& file) {
  std::string bytes;
  platform::readFile(file, bytes);
  return bytes;
}

bool contains(const std::string& bytes, const std::string& part) { return bytes.find(part) != std::string::npos; }

// The centre of a list's cell, scrolled into view.
QPoint cellOf(TEditableListView& list, int row, int column) {
  list.scrollTo(list.model()->index(row, column));
  return list.cellBounds(row, column).center();
}

}  // namespace

// The operator chose to wait for the prints and went on working: the last print ends while a
// dialog, a message box, a file dialog or a cell edited in place is open. The program keeps
// it open and goes on timing; what the operator then does there is done and stored, and only
// then does the program end by itself.
TEST_F(CloseWhilePrinting, TheLastPrintEndingUnderADialogOrAnEditEndsNothingTheOperatorIsDoing) {
  using TMeanwhile = std::function<void()>;
  struct Case {
    const char* what;
    // Opens it, lets the prints end while it is open (meanwhile), and finishes it.
    std::function<void(const TMeanwhile& meanwhile)> act;
    // What the operator did there, as the program and its files hold it.
    std::function<void()> check;
  };
  TSportEvent* event = mainForm->currentEvent;
  const std::filesystem::path folder = event->getEventFolder();
  const std::filesystem::path archive = temp.path() / "race.sr";
  TRunCompetitor* penalized = nullptr;
  event->addClass(platform::ansi("Юниоры"));
  const int classesBefore = event->classCount();
  mainForm->calls.registrationEventOpened();
  const std::vector<Case> cases = {
      {"the penalty dialog",
       [&](const TMeanwhile& meanwhile) {
         mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
         QApplication::processEvents();
         penalized = run->competitors.front();
         ScriptedDialogs dialogs;
         dialogs.onDialog([&](QDialog& dialog) {
           auto& f = static_cast<TcompetitorPenalizationForm&>(dialog);
           f.show();
           QApplication::processEvents();
           meanwhile();
           QTest::mouseClick(f.findChild<QToolButton*>(QStringLiteral("sbTimePenaltyUp")), Qt::LeftButton);
           QTest::mouseClick(f.Button1, Qt::LeftButton);
           f.hide();
           return f.result();
         });
         MenuChoice menu;
         menu.choice = QStringLiteral("Пенализация");
         rightClickAt(*runForm->lvResults(), cellOf(*runForm->lvResults(), 0, 3));
       },
       [&] {
         EXPECT_EQ(penalized->getTimePenalty(), 1000);
         EXPECT_TRUE(contains(fileText(folder / "default.evt"), "COMPETITORPENALTY:0,1000,"));
       }},
      {"a message box",
       [&](const TMeanwhile& meanwhile) {
         mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
         QApplication::processEvents();
         TEditableListView& classes = *registrationForm->lvClasses;
         QTest::mouseClick(classes.viewport(), Qt::LeftButton, {}, cellOf(classes, 0, 1));
         prompts.whileShown = meanwhile;
         QTest::keyClick(&classes, Qt::Key_Delete);  // "Удалить класс 'Юниоры'?" "Да"
         prompts.whileShown = nullptr;
       },
       [&] {
         EXPECT_EQ(event->classCount(), classesBefore - 1);
         EXPECT_FALSE(contains(fileText(folder / "default.reg"), platform::ansi("Юниоры")));
       }},
      {"the manual-pass form",
       [&](const TMeanwhile& meanwhile) {
         mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
         QApplication::processEvents();
         ScriptedDialogs dialogs;
         dialogs.onDialog([&](QDialog& dialog) {
           auto& f = static_cast<TselectManualPassForm&>(dialog);
           f.show();
           QApplication::processEvents();
           QTest::mouseClick(f.eTransponderNum, Qt::LeftButton);
           QTest::keyClicks(f.eTransponderNum, QStringLiteral("10"));
           meanwhile();
           QTest::keyClicks(f.eTransponderNum, QStringLiteral("2"));
           QTest::keyClick(f.eTransponderNum, Qt::Key_Return);
           f.hide();
           return f.result();
         });
         runForm->lvRun()->setFocus();
         QTest::keyClick(runForm->lvRun(), Qt::Key_F10);
       },
       [&] {
         int manual = 0;
         for (const TRunHit* hit : run->runLog())
           manual += (hit->flags & HIT_MANUAL) && hit->transponder == 102 ? 1 : 0;
         EXPECT_EQ(manual, 1);
       }},
      {"the run dialog",
       [&](const TMeanwhile& meanwhile) {
         mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
         QApplication::processEvents();
         ScriptedDialogs dialogs;
         dialogs.onDialog([&](QDialog& dialog) {
           dialog.show();
           QApplication::processEvents();
           QLineEdit* name = runSettingsForm->eRunName;
           QTest::mouseClick(name, Qt::LeftButton);
           QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
           QTest::keyClicks(name, QStringLiteral("Fi"));
           meanwhile();
           QTest::keyClicks(name, QStringLiteral("nal"));
           QTest::mouseClick(runSettingsForm->Button1, Qt::LeftButton);
           dialog.hide();
           return dialog.result();
         });
         MenuChoice menu;
         menu.choice = QStringLiteral("Настройки заезда");
         TEditableListView& schedule = *mainForm->lvSchedule;
         QTest::mouseClick(schedule.viewport(), Qt::LeftButton, {}, cellOf(schedule, 0, 1));
         rightClickAt(schedule, cellOf(schedule, 0, 1));
       },
       [&] {
         EXPECT_EQ(run->getRunName(), "Final");
         EXPECT_TRUE(contains(fileText(folder / "default.evt"), "RUNNAME:Final"));
       }},
      {"a cell edited in place",
       [&](const TMeanwhile& meanwhile) {
         mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
         QApplication::processEvents();
         TEditableListView& competitors = *registrationForm->lvCompetitors;
         QTest::mouseClick(competitors.viewport(), Qt::LeftButton, {}, cellOf(competitors, 0, 1));
         QTest::keyClick(&competitors, Qt::Key_F2);
         ASSERT_TRUE(competitors.isEditing());
         QTest::keyClick(competitors.EditControl, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClicks(competitors.EditControl, QStringLiteral("7"));
         meanwhile();
         EXPECT_TRUE(competitors.isEditing());
         QTest::keyClicks(competitors.EditControl, QStringLiteral("7"));
         QTest::keyClick(competitors.EditControl, Qt::Key_Return);
       },
       [&] {
         EXPECT_EQ(event->getCompetitor(0)->getNumber(), 77);
         EXPECT_TRUE(contains(fileText(folder / "default.reg"), std::string("COMPETITOR:1\0"
                                                                            "77\0",
                                                                            16)));
       }},
      {"a file dialog",
       [&](const TMeanwhile& meanwhile) {
         ScriptedDialogs dialogs;
         dialogs.onFile(kqt::fromUtf8Bytes(archive.string()), meanwhile);
         mainForm->N2Click();
       },
       [&] { EXPECT_TRUE(std::filesystem::is_regular_file(archive)); }},
      {"a modal window of Qt's own",
       [&](const TMeanwhile& meanwhile) {
         QDialog window(mainForm);
         window.setWindowModality(Qt::ApplicationModal);
         window.show();
         QApplication::processEvents();
         meanwhile();
         window.hide();
       },
       [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!mainForm->isVisible()) mainForm->show();
    std::filesystem::remove(configFile());
    prompts.shown.clear();
    RecordingPrinters office({QStringLiteral("Office")}, 0);
    office.held = true;
    {
      ScriptedDialogs dialogs;
      printTheRun(dialogs);
    }
    prompts.answer = platform::TPromptAnswer::Yes;
    EXPECT_FALSE(mainForm->close());
    ASSERT_TRUE(reports::printService().busy());

    bool endedMeanwhile = false;
    c.act([&] {
      office.held = false;
      EXPECT_TRUE(loopUntil([] { return !reports::printService().busy(); }));
      // Time for the close the end of the prints calls, and for it to look again a few times.
      spin(700);
      EXPECT_TRUE(mainForm->isVisible());
      // The race goes on meanwhile.
      const std::int32_t entries = run->hitCount();
      batch({101, 102});
      EXPECT_EQ(run->hitCount(), entries + 2);
      EXPECT_TRUE(mainForm->isVisible());
      EXPECT_FALSE(std::filesystem::exists(configFile()));
      endedMeanwhile = true;
    });
    EXPECT_TRUE(endedMeanwhile);
    c.check();
    // Then the program ends by itself, as always.
    ASSERT_TRUE(loopUntil([] { return !mainForm->isVisible(); }));
    EXPECT_TRUE(std::filesystem::exists(configFile()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
