#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QDrag>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

#include "controls/TDialogs.h"
#include "tests/ScriptedDialogs.h"

TEST(DialogsSeam, AScriptAnswersEachLoopInTurn) {
  ScriptedDialogs script;
  QDialog dialog;
  dialog.setObjectName(QStringLiteral("someDialog"));
  auto* edit = new QLineEdit(&dialog);
  script.onDialog([edit](QDialog&) {
    edit->setText(QStringLiteral("typed"));
    return int(QDialog::Accepted);
  });
  script.onFile(QStringLiteral("/tmp/a.sr"));
  script.onText(QStringLiteral("name"));
  QMenu menu;
  QAction* second = nullptr;
  menu.addAction(QStringLiteral("one"));
  second = menu.addAction(QStringLiteral("two"));
  script.onMenu([](QMenu& shown) { return shown.actions().at(1); });
  script.onDrag(Qt::MoveAction);

  EXPECT_EQ(kqt::dialogs().execDialog(dialog), QDialog::Accepted);
  EXPECT_EQ(edit->text(), QStringLiteral("typed"));
  kqt::TFileRequest request;
  request.mode = kqt::TFileRequest::TMode::Save;
  request.filter = QStringLiteral("Данные гонки (*.sr)");
  request.defaultSuffix = QStringLiteral("sr");
  EXPECT_EQ(kqt::dialogs().chooseFile(nullptr, request), QStringLiteral("/tmp/a.sr"));
  QString typed = QStringLiteral("old");
  EXPECT_TRUE(kqt::dialogs().inputText(nullptr, {}, {}, typed));
  EXPECT_EQ(typed, QStringLiteral("name"));
  EXPECT_EQ(kqt::dialogs().execMenu(menu, QPoint(10, 10)), second);
  QDrag drag(&dialog);
  drag.setMimeData(new QMimeData);
  EXPECT_EQ(kqt::dialogs().execDrag(drag, Qt::MoveAction, Qt::MoveAction), Qt::MoveAction);

  EXPECT_TRUE(script.done());
  ASSERT_EQ(script.dialogsShown.size(), 1u);
  EXPECT_EQ(script.dialogsShown[0], QStringLiteral("someDialog"));
  ASSERT_EQ(script.fileRequests.size(), 1u);
  EXPECT_EQ(script.fileRequests[0].defaultSuffix, QStringLiteral("sr"));
}

TEST(DialogsSeam, AnUnexpectedLoopFailsTheTestAndReturnsAtOnce) {
  QDialog dialog;
  int result = -1;
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedDialogs script;
        result = kqt::dialogs().execDialog(dialog);
      },
      "unexpected dialog");
  EXPECT_EQ(result, QDialog::Rejected);

  QString file = QStringLiteral("x");
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedDialogs script;
        script.onDialog(QDialog::Accepted);
        file = kqt::dialogs().chooseFile(nullptr, {});
        kqt::dialogs().execDialog(dialog);
      },
      "the script expects a dialog");
  EXPECT_TRUE(file.isEmpty());
}

TEST(DialogsSeam, AStepNeverAskedForFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedDialogs script;
        script.onTextCancelled();
      },
      "was never asked for");
}
