/*
 * Answers the modal loops behind kqt::dialogs() without an operator and checks what comes back.
 * Three tests queue steps on a ScriptedDialogs, which stands in for the loops while it is in
 * scope, and look at the results, at the requests it recorded and at the failures it reports for a
 * wrong, surplus or unused step. The last test creates no script, so its requests reach a real
 * QFileDialog, which a timer answers from inside the dialog's own event loop while a helper thread
 * limits how long a held settings lock can block it.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDrag>
#include <QFileDialog>
#include <QLineEdit>
#include <QLockFile>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "controls/QtText.h"
#include "controls/TDialogs.h"
#include "tests/ScriptedDialogs.h"
#include "tests/TempDir.h"

// Steps are queued in the order the calls below use them, one for each kind of loop: dialog, file,
// text, menu and drag. done() at the end shows that no step was left over.
TEST(DialogsSeam, AScriptAnswersEachLoopInTurn) {
  ScriptedDialogs script;
  QDialog dialog;
  dialog.setObjectName(QStringLiteral("someDialog"));
  auto* edit = new QLineEdit(&dialog);
  // The handler runs in place of the dialog's loop: it changes the dialog as an operator would,
  // and its return value becomes the result of execDialog.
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
  // The handler picks from the menu it is given, so index 1, the action "two", must come back as
  // the same pointer that second holds.
  script.onMenu([](QMenu& shown) { return shown.actions().at(1); });
  script.onDrag(Qt::MoveAction);

  EXPECT_EQ(kqt::dialogs().execDialog(dialog), QDialog::Accepted);
  EXPECT_EQ(edit->text(), QStringLiteral("typed"));
  kqt::TFileRequest request;
  request.mode = kqt::TFileRequest::TMode::Save;
  request.filter = QStringLiteral("Данные гонки (*.sr)");
  request.defaultSuffix = QStringLiteral("sr");
  EXPECT_EQ(kqt::dialogs().chooseFile(nullptr, request), QStringLiteral("/tmp/a.sr"));
  // The text goes both in and out: it starts as "old", and an accepted step replaces it with
  // "name" and returns true.
  QString typed = QStringLiteral("old");
  EXPECT_TRUE(kqt::dialogs().inputText(nullptr, {}, {}, typed));
  EXPECT_EQ(typed, QStringLiteral("name"));
  EXPECT_EQ(kqt::dialogs().execMenu(menu, QPoint(10, 10)), second);
  QDrag drag(&dialog);
  // The drag takes ownership of the mime data. It is declared after the dialog, its parent, and so
  // is destroyed before it.
  drag.setMimeData(new QMimeData);
  EXPECT_EQ(kqt::dialogs().execDrag(drag, Qt::MoveAction, Qt::MoveAction), Qt::MoveAction);

  EXPECT_TRUE(script.done());
  // The size is asserted, not just expected, because the next line would index an empty vector if
  // nothing was recorded.
  ASSERT_EQ(script.dialogsShown.size(), 1u);
  EXPECT_EQ(script.dialogsShown[0], QStringLiteral("someDialog"));
  ASSERT_EQ(script.fileRequests.size(), 1u);
  EXPECT_EQ(script.fileRequests[0].defaultSuffix, QStringLiteral("sr"));
}

TEST(DialogsSeam, AnUnexpectedLoopFailsTheTestAndReturnsAtOnce) {
  QDialog dialog;
  int result = -1;
  // The macro demands exactly one non-fatal failure containing the given text. The script lives
  // inside the block so that anything its destructor reports is counted too. The result starts at
  // -1, so a final Rejected can only come from the call.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedDialogs script;
        result = kqt::dialogs().execDialog(dialog);
      },
      "unexpected dialog");
  EXPECT_EQ(result, QDialog::Rejected);

  QString file = QStringLiteral("x");
  // The queued step is for a dialog, but a file is asked for first. As one failure only is
  // tolerated, the mismatched request must leave the dialog step in place: the execDialog that
  // follows uses it up, and neither that call nor the destructor may add a second failure. The
  // file name starts as "x" to show that the refused request returned an empty one.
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

// The failure comes from the script's destructor, so the script has to go out of scope inside the
// macro's block.
TEST(DialogsSeam, AStepNeverAskedForFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedDialogs script;
        script.onTextCancelled();
      },
      "was never asked for");
}

TEST(DialogsSeam, TheProgramsFileDialogAnswersWhileAnotherProgramHoldsQtsSettingsLock) {
  // Qt's own settings file of this process, in a folder of the test's, locked as another Qt
  // program locks it while it writes there. A file dialog that went would wait for that lock
  // on the window's thread; should it, the guard lets the lock go and the test fails.
  TempDir folder;
  const QString config = kqt::fromUtf8Bytes((folder.path() / "config").string());
  // QSettings::setPath works for the whole process, so the usual folder is kept here and put back
  // at the end for the tests that run later.
  const QString usualConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, config);
  }
  std::filesystem::create_directories(folder.path() / "config");
  const std::filesystem::path lockPath = folder.path() / "config" / "QtProject.conf.lock";
  QLockFile otherProgram(kqt::fromUtf8Bytes(lockPath.string()));
  // A timeout of 0 tries once without waiting. The lock must really be held, or the rest of the
  // test would prove nothing.
  ASSERT_TRUE(otherProgram.tryLock(0));
  std::atomic<bool> answered{false};
  std::atomic<bool> forced{false};
  std::thread guard([&] {
    // 2000 sleeps of 10 ms give the dialogs about 20 s in all. After that the lock file is
    // removed, so that a blocked window thread can go on and the test fails instead of hanging.
    for (int i = 0; i < 2000 && !answered.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!answered.load()) {
      forced.store(true);
      std::filesystem::remove(lockPath);
    }
  });

  // Each dialog opens in the folder asked with the name offered, and is answered with it
  // once it shows them, as the operator presses "Сохранить".
  struct Case {
    std::filesystem::path folder;
    QString name;
  };
  const std::vector<Case> cases = {{folder.path() / "first", QStringLiteral("Финал.pdf")},
                                   {folder.path() / "second", QStringLiteral("Квалификация.pdf")}};
  // The asking window is on the heap because the moment of its destruction matters: it is deleted
  // further down, after the lock is released.
  auto asker = std::make_unique<QWidget>();
  for (const Case& c : cases) {
    std::filesystem::create_directories(c.folder);
    const QString expected = kqt::fromUtf8Bytes(c.folder.string()) + u'/' + c.name;
    kqt::TFileRequest request;
    request.mode = kqt::TFileRequest::TMode::Save;
    request.directory = expected;
    request.filter = QStringLiteral("PDF (*.pdf)");
    request.defaultSuffix = QStringLiteral("pdf");
    QTimer answer;
    // Each dialog has 30 s, longer than the guard's 20 s, so a wait for the lock is ended by the
    // guard first. The deadline then closes a dialog that never shows the expected file.
    const QDeadlineTimer deadline(30000);
    // chooseFile blocks in a nested event loop, and this timer fires inside it. A tick that finds
    // no file dialog yet does nothing, and the next one, 20 ms later, looks again.
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      if (deadline.hasExpired()) dialog->reject();
      // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
      // virtual, so QFileDialog's own version still runs.
      if (dialog->selectedFiles() == QStringList{expected}) static_cast<QDialog*>(dialog)->accept();
    });
    answer.start(20);
    EXPECT_EQ(kqt::dialogs().chooseFile(asker.get(), request), expected);
  }
  // Set before the join, so the guard leaves its loop at its next check instead of sleeping out
  // the 20 s.
  answered.store(true);
  guard.join();
  EXPECT_FALSE(forced.load()) << "the answer waited for Qt's settings lock";
  const std::filesystem::path settings = folder.path() / "config" / "QtProject.conf";
  EXPECT_FALSE(std::filesystem::exists(settings));
  // The dialog writes its settings once, when the window it was asked from goes.
  otherProgram.unlock();
  asker.reset();
  EXPECT_TRUE(std::filesystem::exists(settings));
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, usualConfig);
  }
}
