// The run's comments as the operator adds, edits and deletes them in "Комментарии", and the
// one typed into the penalty dialog, each while the race is timed: every change is in the
// event files when it is made, so the program killed right after and started again has it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "FolderFiles.h"
#include "MenuChoice.h"
#include "RaceUnderwayFixture.h"
#include "ScriptedDialogs.h"
#include "controls/QtText.h"
#include "controls/TEditableListView.h"
#include "timing/TcompetitorPenalizationForm.h"
#include "timing/TpenalizationListForm.h"

namespace {

// Letters typed key by key, as a Russian keyboard gives them.
void typeText(QWidget* widget, const QString& text) {
  for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

class CommentsAcrossRestarts : public RaceUnderway {
 protected:
  void SetUp() override {
    RaceUnderway::SetUp();
    runId = run->getRunId();
    onTheTimingPage();
  }

  void onTheTimingPage() {
    mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
    activate(mainForm);
  }

  // The program killed: started again, it finds the event folder as it stood (what the forms
  // write on their way down is undone), and times the run again on the test's controller.
  void crash() {
    const std::filesystem::path folder = mainForm->currentEvent->getEventFolder();
    const TFiles left = filesOf(folder);
    deleteForms();
    putFiles(folder, left);
    createForms();
    mainForm->FormShow();
    runForm->logic().setDevices(controller.object(), nullptr, nullptr);
    mainForm->resize(1008, 677);
    event = mainForm->currentEvent;
    run = nullptr;
    for (int g = 0; g < event->groupCount(); ++g) {
      for (TRun* r : event->getGroup(g)->runs()) {
        if (r->getRunId() == runId) run = r;
      }
    }
    ASSERT_NE(run, nullptr);
    if (runForm->displayedRun() != run) mainForm->calls.showRun(run);
    onTheTimingPage();
  }

  QStringList commentTexts() const {
    QStringList texts;
    for (const TCommentItem& comment : run->comments) texts << kqt::fromAnsi(comment.text);
    return texts;
  }

  // A command of the results list's pop-up menu, on the leader's row.
  void fromTheResults(const char* item) {
    MenuChoice menu;
    menu.choice = QString::fromUtf8(item);
    TEditableListView& results = *runForm->lvResults();
    rightClickAt(results, results.cellBounds(0, 3).center());
    ASSERT_EQ(menu.shown, 1);
  }

  // "Комментарии" from the results list: the window, active.
  TEditableListView& comments() {
    fromTheResults("Комментарии");
    activate(penalizationListForm);
    return *penalizationListForm->lvPenalizations;
  }

  static QPoint commentCell(TEditableListView& list, int row) {
    return list.visualRect(list.model()->index(row, 2)).center();
  }

  std::int32_t runId = 0;
};

}  // namespace

TEST_F(CommentsAcrossRestarts, EveryChangeOfTheCommentsSurvivesAKillRightAfterIt) {
  struct Case {
    const char* change;
    std::function<void()> make;
    QStringList after;  // the run's comments once started again
  };
  const Case cases[] = {
      {"added with \"Добавить\"",
       [&] {
         comments();
         QTest::mouseClick(penalizationListForm->Button3, Qt::LeftButton);
       },
       {QString()}},
      {"typed in and Enter",
       [&] {
         TEditableListView& list = comments();
         QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, commentCell(list, 0));
         QTest::keyClick(&list, Qt::Key_F2);
         ASSERT_EQ(QApplication::focusWidget(), list.EditControl);
         typeText(list.EditControl, QStringLiteral("Фальстарт"));
         QTest::keyClick(list.EditControl, Qt::Key_Return);
       },
       {QStringLiteral("Фальстарт")}},
      {"typed into the penalty dialog and applied",
       [&] {
         ScriptedDialogs dialogs;
         dialogs.onDialog([](QDialog& dialog) {
           auto& f = static_cast<TcompetitorPenalizationForm&>(dialog);
           f.show();
           QApplication::processEvents();
           QTest::mouseClick(f.mComment->viewport(), Qt::LeftButton);
           typeText(f.mComment, QStringLiteral("Срезка"));
           QTest::mouseClick(f.Button1, Qt::LeftButton);
           return f.result();
         });
         fromTheResults("Пенализация");
         EXPECT_TRUE(dialogs.done());
       },
       {QStringLiteral("Фальстарт"), QStringLiteral("Срезка")}},
      {"deleted with \"Удалить\", answered Yes",
       [&] {
         TEditableListView& list = comments();
         QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, commentCell(list, 0));
         prompts.answer = platform::TPromptAnswer::Yes;
         QTest::mouseClick(penalizationListForm->Button1, Qt::LeftButton);
       },
       {QStringLiteral("Срезка")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    c.make();
    // The race goes on: a passing, as after any decision of the operator.
    batch({101});
    crash();
    EXPECT_EQ(commentTexts(), c.after);
    for (const TCommentItem& comment : run->comments) EXPECT_EQ(comment.time, rwtest::kT0 / 1000);
  }
}
