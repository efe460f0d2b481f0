// The manual-passing dialog on the run window, with a scripted dialog and the simulated
// scoreboard: focus, keys, and what a choice adds.

#include <gmock/gmock.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>

#include "QtRender.h"
#include "RunWindowDialogs.h"
#include "RunWindowFixture.h"
#include "ScriptedDialogs.h"
#include "timing/TrunForm.h"
#include "timing/TselectManualPassForm.h"
#include "timing_host/SimHarness.h"

using namespace rwtest;

namespace {

// Drives the run window's manual passing from the button or key press, through the dialog, to the
// run log and the simulated scoreboard. A handler registered with ScriptedDialogs plays the
// operator: it edits the dialog and returns its result, so it has to be in place before the form
// is told to open the dialog. The key test is the exception and works on a dialog of its own.
// Effects are read back in two ways: manualCount() searches the run log for hand-entered hits, and
// boardCalls() reads and empties the scoreboard log.
class ManualPassFormTest : public RunWindowTest {
 protected:
  // Declared ahead of the form, so it exists before the constructor body builds the form and is
  // destroyed after it.
  RunWindowDialogs runWindowDialogs;
  ManualPassFormTest() {
    folder.sim("tabrixcontroller");
    form = std::make_unique<TrunForm>(nullptr, TrunForm::TPorts{0, 0}, folder.path());
    form->setEvent(event.get());
    runForm = form.get();
    board = std::make_unique<SimControl>(folder.library("tabrixcontroller"));
  }
  ~ManualPassFormTest() override {
    // The form goes first, by hand: board is declared after it, so plain member destruction would
    // take the board away while the form still existed. Pending events then run while the rest of
    // the fixture is alive.
    form.reset();
    QApplication::processEvents();
  }

  // A timed race of three on the form; 101 two laps, 102 one, 103 not started.
  TRun* race() {
    TRun* run = newRun(3);
    run->setRunMode(2);
    form->showRun(run);
    form->sbGreenFlagClick();
    // The first crossing only starts lap 1, so 101's hits at 10, 70 and 130 s make two laps and
    // 102's at 11 and 71 s make one.
    for (int lap = 0; lap < 3; ++lap) {
      run->addHit(static_cast<std::int64_t>(kT0) + 10000 + lap * 60000, 101, HIT_PASSING, std::string(), 1, 0, 0, 0);
      if (lap < 2) {
        run->addHit(static_cast<std::int64_t>(kT0) + 11000 + lap * 60000, 102, HIT_PASSING, std::string(), 1, 0, 0, 0);
      }
    }
    // The hits went straight into the run, so the order is brought up to date here; tests that
    // pick a list row rely on it.
    run->sortCompetitors();
    return run;
  }
  int manualCount(TRun* run, std::uint32_t transponder) {
    int n = 0;
    // The whole && condition is what ?: tests, so a hit counts only when it is both manual and of
    // this transponder. The hits race() adds carry HIT_PASSING alone and never count.
    for (TRunHit* h : run->runLog()) n += (h->flags & HIT_MANUAL) != 0 && h->transponder == transponder ? 1 : 0;
    return n;
  }
  // Reading also clears the log, so each call reports what came since the one before. "create"
  // lines are left out because they do not show a refresh.
  int boardCalls() {
    int n = 0;
    for (const std::string& line : board->log()) n += line == "create" ? 0 : 1;
    board->clearLog();
    return n;
  }

  ControllerFolder folder;
  std::unique_ptr<TrunForm> form;
  std::unique_ptr<SimControl> board;
};

}  // namespace

TEST_F(ManualPassFormTest, TheDialogShowsTheListsAndFollowsTheFocus) {
  race();
  ScriptedDialogs dialogs;
  dialogs.onDialog([](QDialog& d) {
    auto& f = static_cast<TselectManualPassForm&>(d);
    f.show();
    QApplication::processEvents();
    // The upper list holds 102, a lap behind the leader, and 103, which has not started; the
    // leader 101 appears only in the full list.
    EXPECT_EQ(f.lbOutOfLeaderCompetitors->count(), 2);
    EXPECT_EQ(f.lbAllRunCompetitors->count(), 3);
    EXPECT_EQ(f.lbAllRunCompetitors->item(0)->text(), QStringLiteral("1 Pilot 1"));
    // inputUsed records which input had the focus last: 0 upper list, 1 lower list, 2 the edit. It
    // decides which of them supplies the transponder.
    EXPECT_EQ(f.inputUsed, 0);
    f.lbAllRunCompetitors->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(f.inputUsed, 1);
    f.eTransponderNum->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(f.inputUsed, 2);
    f.Button1->setFocus();
    QApplication::processEvents();
    // Pressing OK moves the focus to the button, so if that changed inputUsed the operator's
    // choice would be lost at the moment of confirming.
    EXPECT_EQ(f.inputUsed, 2);  // OK leaves it
    renderToPng(f, QStringLiteral("selectManualPassForm"));
    f.hide();
    return QDialog::Rejected;
  });
  form->sbManualPassClick();
}

TEST_F(ManualPassFormTest, Keys) {
  struct Case {
    const char* name;
    int list;  // 0 upper, 1 lower, 2 the edit
    int selectRow;
    int key;
    int result;  // -1 still open
  };
  const Case cases[] = {
      {"Enter in a list with a selection", 1, 0, Qt::Key_Return, QDialog::Accepted},
      {"Enter in a list without one", 1, -1, Qt::Key_Return, -1},
      {"Enter in the edit, whatever the text", 2, -1, Qt::Key_Enter, QDialog::Accepted},
      {"Escape", 0, 0, Qt::Key_Escape, QDialog::Rejected},
  };
  TselectManualPassForm dialog;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.prepare({"3 Pilot 3"}, {"1 Pilot 1", "2 Pilot 2"});
    // One dialog serves all cases, so the result of the last one must be wiped. -1 is neither
    // Rejected (0) nor Accepted (1), and therefore shows that the key closed nothing.
    dialog.setResult(-1);
    dialog.show();
    QApplication::processEvents();
    QWidget* target = c.list == 0   ? static_cast<QWidget*>(dialog.lbOutOfLeaderCompetitors)
                      : c.list == 1 ? static_cast<QWidget*>(dialog.lbAllRunCompetitors)
                                    : static_cast<QWidget*>(dialog.eTransponderNum);
    if (c.list < 2 && c.selectRow >= 0) static_cast<QListWidget*>(target)->setCurrentRow(c.selectRow);
    // With no row selected Enter has nothing to confirm, and the dialog is expected to stay open.
    if (c.list < 2 && c.selectRow < 0) static_cast<QListWidget*>(target)->clearSelection();
    QTest::keyClick(target, static_cast<Qt::Key>(c.key));
    EXPECT_EQ(dialog.result(), c.result);
    EXPECT_EQ(dialog.isVisible(), c.result == -1);
    dialog.hide();
  }
}

TEST_F(ManualPassFormTest, ATypedNumberAddsAPassingAndRefreshesTheBoard) {
  struct Case {
    const char* text;
    bool added;
  };
  // 65534 and 65535 are refused although they are valid numbers, as are zero, negative values and
  // text. Only "12" may reach the run.
  const Case cases[] = {{"12", true}, {"0", false}, {"abc", false}, {"-5", false}, {"65534", false}, {"65535", false}};
  TRun* run = race();
  const int competitors = run->competitorCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScriptedDialogs dialogs;
    dialogs.onDialog([&](QDialog& d) {
      auto& f = static_cast<TselectManualPassForm&>(d);
      // The dialog is not shown here, so no focus change sets inputUsed; the handler does it.
      f.inputUsed = 2;
      f.eTransponderNum->setText(QString::fromUtf8(c.text));
      return QDialog::Accepted;
    });
    // Called for its side effect: it empties the log, so the count after the click covers this
    // case alone.
    boardCalls();
    form->sbManualPassClick();
    EXPECT_EQ(boardCalls() > 0, c.added);
  }
  EXPECT_EQ(manualCount(run, 12), 1);
  // No competitor has transponder 12, so the passing brings a new one into the run.
  EXPECT_EQ(run->competitorCount(), competitors + 1);
  EXPECT_EQ(manualCount(run, 0xFFFE) + manualCount(run, 0xFFFF), 0);
}

TEST_F(ManualPassFormTest, AFinishedRunGetsThePassingButNoBoardCall) {
  TRun* run = race();
  clock.setSystemMs(kT0 + 200000);
  form->sbFinishClick();
  ASSERT_NE(run->getRunState() & RUN_FINISHED, 0);
  ScriptedDialogs dialogs;
  dialogs.onDialog([](QDialog& d) {
    auto& f = static_cast<TselectManualPassForm&>(d);
    f.inputUsed = 1;
    // Row 1 of the full list is 102, second after the sort.
    f.lbAllRunCompetitors->setCurrentRow(1);
    return QDialog::Accepted;
  });
  // Drops the calls made by the race and its finish, leaving only those the manual passing might
  // cause.
  boardCalls();
  form->sbManualPassClick();
  EXPECT_EQ(manualCount(run, 102), 1);
  EXPECT_EQ(boardCalls(), 0);
}

// Without a timing controller the passings are entered by hand: the first one starts a run
// that starts by its first competitor, so its clock runs and it finishes by time by itself.
TEST_F(ManualPassFormTest, AHandEnteredPassingStartsARunStartedByItsFirstCompetitor) {
  ASSERT_EQ(form->logic().exchangeController(), nullptr);
  TRun* run = newRun(2);
  run->setRunMode(2);
  run->setStartMode(1);
  run->setFinishMode(2);
  run->setTotalTime(60000);
  form->showRun(run);
  const auto press = [&](int key) { form->FormKeyDown(nullptr, key, {}); };
  // F10 at the moment given, the transponder typed digit by digit, Enter.
  const auto handPassing = [&](std::uint64_t at, const char* typed) {
    clock.setSystemMs(at);
    ScriptedDialogs dialogs;
    dialogs.onDialog([&](QDialog& d) {
      auto& f = static_cast<TselectManualPassForm&>(d);
      f.show();
      QApplication::processEvents();
      // The click gives the edit the focus, which makes it the input used, just as for an
      // operator.
      QTest::mouseClick(f.eTransponderNum, Qt::LeftButton);
      QTest::keyClicks(f.eTransponderNum, QString::fromLatin1(typed));
      QTest::keyClick(f.eTransponderNum, Qt::Key_Return);
      // Hands back what the Enter key itself set, so a passing is added only if the dialog really
      // accepted.
      return f.result();
    });
    press(121);
  };
  clock.setSystemMs(kT0);
  press(116);
  handPassing(kT0 + 7000, "101");
  // The start is put 100 ms before the first passing: 7000 - 100 = 6900.
  EXPECT_EQ(run->startHitTime(), kT0 + 6900);
  handPassing(kT0 + 20000, "102");
  handPassing(kT0 + 38000, "101");
  EXPECT_EQ(manualCount(run, 101) + manualCount(run, 102), 3);
  EXPECT_EQ(run->startHitTime(), kT0 + 6900) << "later passings leave the start";
  // The timer step is called by hand with the clock still at 38 s, giving 31100 ms elapsed and
  // 28900 ms to go.
  form->updateRunTimerTimer();
  EXPECT_EQ(run->elapsedTime(), 38000 - 6900);
  EXPECT_EQ(run->timeToGo(), 60000 - (38000 - 6900));
  // The run time is over: the finish comes by itself, stamped start + run time.
  clock.setSystemMs(kT0 + 66000);
  form->updateRunTimerTimer();
  ASSERT_TRUE(run->isFinished());
  // 6900 + 60000 = 66900, counted from the start and not taken from the clock, which reads 66000
  // at this step.
  EXPECT_EQ(lastEntry(run, HIT_EVENT_FINISH)->time, kT0 + 66900);
}

TEST_F(ManualPassFormTest, NoActiveRunNoDialog) {
  ScriptedDialogs dialogs;  // any dialog would fail the test
  form->sbManualPassClick();
  EXPECT_TRUE(dialogs.dialogsShown.empty());
}
