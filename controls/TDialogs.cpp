#include "controls/TDialogs.h"

#include <QDialog>
#include <QDrag>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>

namespace kqt {
namespace {

class TRealDialogs final : public TDialogs {
 public:
  int execDialog(QDialog& dialog) override { return dialog.exec(); }

  QString chooseFile(QWidget* parent, const TFileRequest& request) override {
    QFileDialog dialog(parent, request.caption, request.directory, request.filter);
    const bool save = request.mode == TFileRequest::TMode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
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

}  // namespace

TDialogs& dialogs() { return installedDialogs != nullptr ? *installedDialogs : realDialogs; }

void setDialogs(TDialogs* installed) { installedDialogs = installed; }

}  // namespace kqt
