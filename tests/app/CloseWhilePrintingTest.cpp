// The main window closed while prints are written or wait their turn: the operator is asked
// whether to wait for them or to call them off, the run goes on being timed meanwhile, and the
// program ends as always (config.ini written, windows deleted) once the last print ended.
// Nothing the operator asked to print ends without a word.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "ScriptedDialogs.h"
#include "controls/QtText.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "platform/Clock.h"
#include "reports/RecordingPrinters.h"
#include "reports/TPrintService.h"
#include "reports/TprintPreview.h"
#include "timing/RunWindowFixture.h"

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
