#pragma once
// A scripted dialogs seam, installed for its lifetime: each nested loop the code under test
// opens takes the next step of the script. A call the script does not expect (none left, or
// another kind) fails the test and answers "cancelled" at once instead of blocking; steps
// left over fail the test when the script ends.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "controls/TDialogs.h"

class ScriptedDialogs : public kqt::TDialogs {
 public:
  ScriptedDialogs() { kqt::setDialogs(this); }
  ~ScriptedDialogs() override {
    kqt::setDialogs(nullptr);
    for (const Step& step : steps_) ADD_FAILURE() << "scripted " << kindName(step.kind) << " was never asked for";
  }
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  // The next dialog: the step may fill in the dialog's controls and returns its result.
  void onDialog(std::function<int(QDialog&)> step) { push(Step{Kind::Dialog, std::move(step), {}, false, {}}); }
  void onDialog(int result) {
    onDialog([result](QDialog&) { return result; });
  }
  // The next file or folder dialog answers this path (empty: cancelled); the request is kept.
  // whileOpen, when given, runs first, while the dialog is open.
  void onFile(QString answer, std::function<void()> whileOpen = {}) {
    Step step{Kind::File, {}, std::move(answer), true, {}};
    step.whileOpen = std::move(whileOpen);
    push(std::move(step));
  }
  void onFolder(QString answer) { push(Step{Kind::Folder, {}, std::move(answer), true, {}}); }
  // The next input box: the typed text, or cancelled.
  void onText(QString answer) { push(Step{Kind::Text, {}, std::move(answer), true, {}}); }
  void onTextCancelled() { push(Step{Kind::Text, {}, {}, false, {}}); }
  // The next pop-up menu: the step picks an action (or null).
  void onMenu(std::function<QAction*(QMenu&)> step) { push(Step{Kind::Menu, {}, {}, false, std::move(step)}); }
  void onDrag(Qt::DropAction result) {
    Step step{Kind::Drag, {}, {}, false, {}};
    step.dropResult = result;
    push(std::move(step));
  }

  int execDialog(QDialog& dialog) override {
    dialogsShown.push_back(dialog.objectName());
    auto step = take(Kind::Dialog);
    if (!step) return QDialog::Rejected;
    return step->dialog(dialog);
  }
  QString chooseFile(QWidget*, const kqt::TFileRequest& request) override {
    fileRequests.push_back(request);
    auto step = take(Kind::File);
    if (step && step->whileOpen) step->whileOpen();
    return step ? step->path : QString();
  }
  QString chooseFolder(QWidget*, const QString&, const QString&) override {
    auto step = take(Kind::Folder);
    return step ? step->path : QString();
  }
  bool inputText(QWidget*, const QString&, const QString&, QString& text) override {
    auto step = take(Kind::Text);
    if (!step || !step->accepted) return false;
    text = step->path;
    return true;
  }
  QAction* execMenu(QMenu& menu, const QPoint&) override {
    auto step = take(Kind::Menu);
    return step ? step->menu(menu) : nullptr;
  }
  Qt::DropAction execDrag(QDrag&, Qt::DropActions, Qt::DropAction) override {
    auto step = take(Kind::Drag);
    return step ? step->dropResult : Qt::IgnoreAction;
  }

  bool done() const { return steps_.empty(); }

  std::vector<QString> dialogsShown;  // objectName of every dialog exec'd
  std::vector<kqt::TFileRequest> fileRequests;

 private:
  enum class Kind { Dialog, File, Folder, Text, Menu, Drag };
  struct Step {
    Kind kind;
    std::function<int(QDialog&)> dialog;
    QString path;  // a file or folder chosen, a text typed
    bool accepted = false;
    std::function<QAction*(QMenu&)> menu;
    Qt::DropAction dropResult = Qt::IgnoreAction;
    std::function<void()> whileOpen = nullptr;
  };

  static const char* kindName(Kind kind) {
    switch (kind) {
      case Kind::Dialog:
        return "dialog";
      case Kind::File:
        return "file dialog";
      case Kind::Folder:
        return "folder dialog";
      case Kind::Text:
        return "input box";
      case Kind::Menu:
        return "pop-up menu";
      case Kind::Drag:
        return "drag";
    }
    return "?";
  }

  void push(Step step) { steps_.push_back(std::move(step)); }

  std::optional<Step> take(Kind kind) {
    if (steps_.empty()) {
      ADD_FAILURE() << "unexpected " << kindName(kind) << ": the script has no step left";
      return std::nullopt;
    }
    if (steps_.front().kind != kind) {
      ADD_FAILURE() << "unexpected " << kindName(kind) << ": the script expects a " << kindName(steps_.front().kind);
      return std::nullopt;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    return step;
  }

  std::deque<Step> steps_;
};
