#include "controls/TDialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

namespace kqt {
namespace {

class TRealDialogs final : public TDialogs {
 private:
  // One file dialog kept, rather than one made for each question. A file dialog that goes
  // writes Qt's own settings file (its folders visited) under a lock every Qt program of the
  // user shares, syncs it to disk twice and waits for its thread reading the folder: on the
  // window's thread, right after the answer, while a race is timed. That was a sleep of the
  // window, of seconds while another program held the lock. Kept, it goes with the window it
  // was last asked from (the program's windows live to its end) or when the program quits.
  QFileDialog& fileDialog(QWidget* parent, const QString& caption) {
    QWidget* window = parent != nullptr ? parent->window() : nullptr;
    if (fileDialog_ && fileDialogCaption_ != caption) delete fileDialog_.data();
    if (!fileDialog_) {
      fileDialog_ = new QFileDialog(window, caption);
      fileDialogCaption_ = caption;
      if (!quitWatched_ && QCoreApplication::instance() != nullptr) {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                         [this] { delete fileDialog_.data(); });
        quitWatched_ = true;
      }
    } else if (fileDialog_->parentWidget() != window) {
      fileDialog_->setParent(window, fileDialog_->windowFlags());
    }
    return *fileDialog_;
  }

  QPointer<QFileDialog> fileDialog_;
  QString fileDialogCaption_;
  bool quitWatched_ = false;

 public:
  int execDialog(QDialog& dialog) override { return dialog.exec(); }

  QString chooseFile(QWidget* parent, const TFileRequest& request) override {
    QFileDialog& dialog = fileDialog(parent, request.caption);
    const bool save = request.mode == TFileRequest::TMode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // As a new dialog takes its start: a folder opens as it is, a file opens its folder with
    // its name offered.
    const QFileInfo start(request.directory);
    if (start.isDir() || request.directory.isEmpty()) {
      if (!request.directory.isEmpty()) dialog.setDirectory(start.absoluteFilePath());
      dialog.selectFile(QString());
    } else {
      if (start.absoluteDir().exists()) dialog.setDirectory(start.absolutePath());
      dialog.selectFile(start.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
  }

  QString chooseFolder(QWidget* parent, const QString& caption, const QString& directory) override {
    return QFileDialog::getExistingDirectory(parent, caption, directory);
  }

  bool inputText(QWidget* parent, const QString& caption, const QString& label, QString& text) override {
    bool ok = false;
    const QString typed = QInputDialog::getText(parent, caption, label, QLineEdit::Normal, text, &ok);
    if (ok) text = typed;
    return ok;
  }

  QAction* execMenu(QMenu& menu, const QPoint& globalPos) override { return menu.exec(globalPos); }

  Qt::DropAction execDrag(QDrag& drag, Qt::DropActions supported, Qt::DropAction defaultAction) override {
    return drag.exec(supported, defaultAction);
  }
};

TRealDialogs realDialogs;
TDialogs* installedDialogs = nullptr;
int openCount = 0;

// A call to the installed dialogs, counted while it lasts.
template <typename Call>
auto counted(Call call) {
  const TOpenLoop open;
  return call(installedDialogs != nullptr ? *installedDialogs : static_cast<TDialogs&>(realDialogs));
}

// Hands every call to the installed dialogs, counting it while it lasts.
class TCountedDialogs final : public TDialogs {
 public:
  int execDialog(QDialog& dialog) override {
    return counted([&](TDialogs& d) { return d.execDialog(dialog); });
  }
  QString chooseFile(QWidget* parent, const TFileRequest& request) override {
    return counted([&](TDialogs& d) { return d.chooseFile(parent, request); });
  }
  QString chooseFolder(QWidget* parent, const QString& caption, const QString& directory) override {
    return counted([&](TDialogs& d) { return d.chooseFolder(parent, caption, directory); });
  }
  bool inputText(QWidget* parent, const QString& caption, const QString& label, QString& text) override {
    return counted([&](TDialogs& d) { return d.inputText(parent, caption, label, text); });
  }
  QAction* execMenu(QMenu& menu, const QPoint& globalPos) override {
    return counted([&](TDialogs& d) { return d.execMenu(menu, globalPos); });
  }
  Qt::DropAction execDrag(QDrag& drag, Qt::DropActions supported, Qt::DropAction defaultAction) override {
    return counted([&](TDialogs& d) { return d.execDrag(drag, supported, defaultAction); });
  }
};

TCountedDialogs countedDialogs;

}  // namespace

TDialogs& dialogs() { return countedDialogs; }

int openDialogs() { return openCount; }

TOpenLoop::TOpenLoop() { ++openCount; }
TOpenLoop::~TOpenLoop() { --openCount; }

void setDialogs(TDialogs* installed) { installedDialogs = installed; }

}  // namespace kqt
