/*
 * Operates a Qt program's widgets from within its own process: finds them by object name, sends
 * clicks, keys and drops, and answers the dialogs that block the caller. A scenario registers its
 * answers before the step that opens a dialog, because that step may not return until the dialog
 * closes. Meanwhile a chain of timers calls watch(), which also runs inside the dialog's own event
 * loop and passes the innermost modal window to answer(). Failures in direct calls are thrown at
 * once; those met while answering are collected in failures_ and thrown by
 * expectNoPendingDialogs(), which belongs at the end of each step.
 */
#include "Driver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QComboBox>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIODevice>
#include <QInputDialog>
#include <QKeyEvent>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

namespace {

// How long an unexpected dialog may stay before the scenario gives up on it.
constexpr qint64 kUnexpectedMs = 4000;

// Drops the shortcut marks, so "&Save" equals "Save". Callers pass both sides through it, which
// also makes the label "A && B" equal to "A & B".
QString plain(QString text) { return text.remove(QLatin1Char('&')); }

// A menu counts although its window modality is NonModal, since it too can hold its caller in a
// loop.
bool isOpenModal(QWidget* w) {
  return w != nullptr && w->isVisible() && w->isWindow() &&
         (w->windowModality() != Qt::NonModal || qobject_cast<QMenu*>(w) != nullptr);
}

// The innermost modal window or pop-up menu: the menu first, then Qt's own modal stack, else
// any visible modal window (offscreen keeps no active window of its own at times). A combo
// box's open list is a pop-up too, but no loop waits on it: the scenario closes it itself.
QWidget* topModal() {
  if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) return menu;
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  QWidget* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // With several candidates the last one in Qt's list wins.
    if (isOpenModal(w)) found = w;
  }
  return found;
}

// Gives, for example, QMessageBox "Title" (name): text. The widget must not be null.
QString describe(QWidget* w) {
  QString text = QStringLiteral("%1 \"%2\" (%3)").arg(QString::fromLatin1(w->metaObject()->className()),
                                                     w->windowTitle(), w->objectName());
  if (auto* box = qobject_cast<QMessageBox*>(w)) text += QStringLiteral(": ") + box->text();
  if (auto* input = qobject_cast<QInputDialog*>(w)) text += QStringLiteral(": ") + input->labelText();
  return text;
}

}  // namespace

// The watcher has to exist before the first scheduleWatch, which makes it the parent of the timer.
// A delay of 0 means the first look comes as soon as events are processed, not within the
// constructor.
TDriver::TDriver(const QString& outDir) : outDir_(outDir), watcher_(std::make_unique<QObject>()) {
  QDir().mkpath(outDir_);
  scheduleWatch(0);
}

// A fresh timer each time, not a repeating one: Qt never fires a timer again while its own
// handler is still running, and an answer may open the next dialog. Each is a child of the
// watcher, so none outlives the driver.
void TDriver::scheduleWatch(int ms) {
  auto* timer = new QTimer(watcher_.get());
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, watcher_.get(), [this, timer] {
    // The timer is still emitting its signal here, so it may only be marked for deletion.
    timer->deleteLater();
    watch();
  });
  timer->start(ms);
}

TDriver::~TDriver() = default;

// The condition is tested before the clock, so one that already holds returns without processing
// events, and even a deadline of 0 gets one test. Dialogs are answered during the wait, because
// processEvents also fires the watch timers. An event handler that blocks can stretch the wait
// past the deadline.
void TDriver::waitUntil(const std::function<bool()>& condition, const QString& what, int deadlineMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > deadlineMs) {
      throw TDriverFailure(QStringLiteral("timed out after %1 ms waiting for %2").arg(deadlineMs).arg(what));
    }
    QApplication::sendPostedEvents();
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

// Keeps events and the dialog watch running for the given time and does not fail. With 0 it
// returns without processing anything.
void TDriver::pause(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QApplication::sendPostedEvents();
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

// Prefers a visible widget of that name. If there are only hidden ones it returns the first of
// them at once rather than waiting for it to show, so a caller that needs it visible has to check.
QWidget* TDriver::widget(const QString& name, int deadlineMs) {
  QWidget* found = nullptr;
  waitUntil(
      [&] {
        found = nullptr;
        for (QWidget* w : QApplication::allWidgets()) {
          if (w->objectName() != name) continue;
          if (w->isVisible()) {
            found = w;
            return true;
          }
          if (found == nullptr) found = w;
        }
        return found != nullptr;
      },
      QStringLiteral("widget %1").arg(name), deadlineMs);
  return found;
}

// Searches at any depth but does not wait, and returns null instead of throwing.
QWidget* TDriver::childOf(QWidget* parent, const QString& name) {
  return parent == nullptr ? nullptr : parent->findChild<QWidget*>(name);
}

// Only actions that descend from a top-level widget are found; for others the wait runs out.
QAction* TDriver::action(const QString& name) {
  QAction* found = nullptr;
  waitUntil(
      [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
          if ((found = top->findChild<QAction*>(name)) != nullptr) return true;
        }
        return false;
      },
      QStringLiteral("action %1").arg(name));
  return found;
}

// Looks once, without waiting, and throws if the action is not there yet.
QAction* TDriver::actionIn(QWidget* parent, const QString& name) {
  QAction* found = parent == nullptr ? nullptr : parent->findChild<QAction*>(name);
  if (found == nullptr) throw TDriverFailure(QStringLiteral("no action %1 in %2").arg(name, parent ? parent->objectName() : QString()));
  return found;
}

// Compares the whole text apart from the shortcut marks and returns the first match, or null.
QAbstractButton* TDriver::buttonByText(QWidget* parent, const QString& text) {
  if (parent == nullptr) return nullptr;
  for (QAbstractButton* b : parent->findChildren<QAbstractButton*>()) {
    if (plain(b->text()) == plain(text)) return b;
  }
  return nullptr;
}

// A disabled widget would swallow the click without a sign, so it is reported here. If the click
// opens a modal dialog, this call may return only after the dialog has been answered.
void TDriver::click(QWidget* button) {
  if (button == nullptr) throw TDriverFailure(QStringLiteral("click on no widget"));
  if (!button->isEnabled()) throw TDriverFailure(QStringLiteral("%1 is disabled").arg(button->objectName()));
  // A check or radio button takes a click on its box or text only, not anywhere in its width.
  if (auto* box = qobject_cast<QAbstractButton*>(button); box != nullptr && box->isCheckable()) {
    box->click();
    return;
  }
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

void TDriver::trigger(const QString& actionName) {
  QAction* a = action(actionName);
  // QAction::trigger does nothing on a disabled action, so the step would seem to have worked.
  if (!a->isEnabled()) throw TDriverFailure(QStringLiteral("action %1 is disabled").arg(actionName));
  a->trigger();
}

// Line edits and spin boxes are emptied and then typed into key by key, so that validators and
// textEdited handlers react as they do to a user. Multi-line editors get their text in one piece.
void TDriver::setText(QWidget* edit, const QString& text) {
  if (auto* line = qobject_cast<QLineEdit*>(edit)) {
    line->setFocus();
    line->selectAll();
    line->del();
    typeKeys(line, text);
  } else if (auto* plainEdit = qobject_cast<QPlainTextEdit*>(edit)) {
    plainEdit->setPlainText(text);
  } else if (auto* rich = qobject_cast<QTextEdit*>(edit)) {
    rich->setPlainText(text);
  } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(edit)) {
    spin->setFocus();
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Delete);
    typeKeys(spin, text);
    // Turns the typed text into the value now; otherwise that may wait for Return or the loss of
    // focus.
    spin->interpretText();
  } else {
    throw TDriverFailure(QStringLiteral("%1 takes no text").arg(edit ? edit->objectName() : QStringLiteral("null")));
  }
}

void TDriver::key(QWidget* target, int key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

void TDriver::typeKeys(QWidget* target, const QString& text) {
  // Qt Test's own typing knows Latin letters only; the others go as text of their key events.
  for (const QChar ch : text) {
    // The key code is 0 and only the text carries the character, so Return, Tab and the like have
    // to be sent with key(). A character outside the basic plane arrives as two events, one for
    // each surrogate.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &release);
  }
}

// A click goes to the window the user looks at: offscreen, a window shown later (a dialog)
// is not always made active, and a widget of an inactive window gets no focus from a click.
static void activate(QWidget* target) {
  if (QApplication::activeWindow() != target->window()) QApplication::setActiveWindow(target->window());
  if (target->focusPolicy() & Qt::ClickFocus) target->setFocus(Qt::MouseFocusReason);
}

// The index has no parent, so in a tree only top-level rows can be reached. Scrolling comes before
// visualRect, because the rectangle of a row out of view lies outside the viewport and the click
// would miss it.
void TDriver::selectRow(QAbstractItemView* view, int row, int column) {
  const QModelIndex index = view->model()->index(row, column);
  if (!index.isValid()) throw TDriverFailure(QStringLiteral("%1 has no row %2").arg(view->objectName()).arg(row));
  view->scrollTo(index);
  activate(view);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
}

void TDriver::doubleClickRow(QAbstractItemView* view, int row, int column) {
  const QModelIndex index = view->model()->index(row, column);
  if (!index.isValid()) throw TDriverFailure(QStringLiteral("%1 has no row %2").arg(view->objectName()).arg(row));
  view->scrollTo(index);
  // Taken once, after scrolling, so that the click and the double click hit the same point.
  const QPoint at = view->visualRect(index).center();
  activate(view);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Opens the cell's editor, enters the text and reads the cell back. The text must be exactly what
// the cell shows afterwards: "1.5" fails if the model displays "1.50".
void TDriver::editCell(QAbstractItemView* view, int row, int column, const QString& text) {
  selectRow(view, row, column);
  // The view has to open its editor on Return for this to work.
  QTest::keyClick(view, Qt::Key_Return);
  QLineEdit* line = nullptr;
  QComboBox* combo = nullptr;
  // Direct children only: the line edit inside an editable combo box is not taken for the cell's
  // editor.
  for (QWidget* child : view->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isVisible()) continue;
    if (auto* l = qobject_cast<QLineEdit*>(child)) line = l;
    if (auto* c = qobject_cast<QComboBox*>(child)) combo = c;
  }
  if (line != nullptr) {
    line->setText(text);
    QTest::keyClick(line, Qt::Key_Return);
  } else if (combo != nullptr) {
    // If the text is not offered, choose() will throw; Escape closes the editor first so that it
    // does not stay open.
    if (combo->findText(text) < 0) QTest::keyClick(combo, Qt::Key_Escape);
    choose(combo, text);
    QTest::keyClick(combo, Qt::Key_Return);
  } else {
    throw TDriverFailure(QStringLiteral("%1 row %2 column %3 opens no editor").arg(view->objectName()).arg(row).arg(column));
  }
  // Leaves time for the edit to reach the model before the cell is read.
  pause(20);
  if (cellText(view, row, column) != text) {
    throw TDriverFailure(QStringLiteral("%1 row %2 column %3 shows \"%4\", not \"%5\"")
                             .arg(view->objectName()).arg(row).arg(column).arg(cellText(view, row, column), text));
  }
}

void TDriver::choose(QWidget* widget, const QString& text) {
  auto* combo = qobject_cast<QComboBox*>(widget);
  if (combo == nullptr) throw TDriverFailure(QStringLiteral("%1 is no combo box").arg(widget->objectName()));
  const int index = combo->findText(text);
  if (index < 0) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    throw TDriverFailure(QStringLiteral("%1 offers no %2 (%3)").arg(combo->objectName(), text, items.join(QStringLiteral(", "))));
  }
  // Signals a change only if the index differs. The two signals below go out even when the item
  // was already current, as with a user's choice.
  combo->setCurrentIndex(index);
  // As a choice in the open list: forms act on the activation, not on the index.
  emit combo->activated(index);
  emit combo->textActivated(combo->itemText(index));
}

// Clicks only if the state differs, so repeating the call changes nothing. click() also emits
// clicked, which QAbstractButton's own setChecked does not.
void TDriver::setChecked(QWidget* widget, bool checked) {
  auto* box = qobject_cast<QAbstractButton*>(widget);
  if (box == nullptr || !box->isCheckable()) throw TDriverFailure(QStringLiteral("%1 is no check box").arg(widget->objectName()));
  if (!box->isVisible()) throw TDriverFailure(QStringLiteral("%1 is hidden").arg(widget->objectName()));
  if (box->isChecked() != checked) box->click();
}

// Searches at any depth, unlike editCell, so it also finds the line edit within a combo box or
// spin box editor. With several visible, the last one is returned.
QLineEdit* TDriver::openLineEditor(QAbstractItemView* view) {
  QLineEdit* found = nullptr;
  waitUntil(
      [&] {
        for (auto* line : view->viewport()->findChildren<QLineEdit*>()) {
          if (line->isVisible()) found = line;
        }
        return found != nullptr;
      },
      QStringLiteral("an editor in %1").arg(view->objectName()));
  return found;
}

// Reads the display text; a row or column outside the model gives an empty string.
QString TDriver::cellText(QAbstractItemView* view, int row, int column) {
  return view->model()->index(row, column).data().toString();
}

int TDriver::rowCount(QAbstractItemView* view) { return view->model()->rowCount(); }

// Answers are kept in order of registration and each serves one dialog: two boxes with the same
// text need two calls. An optional one may go unused without failing the step.
void TDriver::onModal(const QString& what, TMatch match, TAnswer answer, bool optional) {
  handlers_.push_back({what, std::move(match), std::move(answer), optional});
}

void TDriver::onMessageBox(const QString& textPart, const QString& button) {
  onModal(
      QStringLiteral("message \"%1\" answered \"%2\"").arg(textPart, button),
      [textPart](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        return box != nullptr && box->text().contains(textPart);
      },
      [button](QWidget* w) {
        // Looked up when the box is open, since its buttons do not exist at registration. A
        // missing button ends up in failures_, and answer() closes the box.
        QAbstractButton* b = buttonByText(w, button);
        if (b == nullptr) throw TDriverFailure(QStringLiteral("no button %1 in %2").arg(button, describe(w)));
        b->click();
      });
}

void TDriver::onInput(const QString& labelPart, const QString& text, bool optional) {
  onModal(
      QStringLiteral("input \"%1\" given \"%2\"").arg(labelPart, text),
      [labelPart](QWidget* w) {
        auto* input = qobject_cast<QInputDialog*>(w);
        return input != nullptr && input->labelText().contains(labelPart);
      },
      [text](QWidget* w) {
        // The match above has already proved the type.
        auto* input = static_cast<QInputDialog*>(w);
        input->setTextValue(text);
        input->accept();
      },
      optional);
}

void TDriver::onFileDialog(const QString& path) {
  onModal(
      QStringLiteral("file dialog given %1").arg(path), [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
      [this, path](QWidget* w) {
        auto* dialog = static_cast<QFileDialog*>(w);
        // The dialog reads its folder in the background and then selects the name it was
        // opened with, which may come after ours: the name is given until it stays.
        QStringList chosen;
        // Both sides are made absolute, so a relative path such as out/a.txt equals the full path
        // the dialog reports.
        const QString wanted = QFileInfo(path).absoluteFilePath();
        // The name of the input field in Qt's own file dialog; null if there is no such field, and
        // then selectFile alone has to do.
        auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        try {
          // Events run during this wait, and with them watch(), which skips this dialog because it
          // is listed in handling_.
          waitUntil(
              [&] {
                dialog->selectFile(path);
                if (nameEdit != nullptr) nameEdit->setText(path);
                pause(50);
                chosen = dialog->selectedFiles();
                return chosen.size() == 1 && QFileInfo(chosen.front()).absoluteFilePath() == wanted;
              },
              QStringLiteral("the file dialog taking %1").arg(path), 5000);
        } catch (const TDriverFailure&) {
          // Replaces the timeout message with what the dialog held last, which tells more.
          throw TDriverFailure(QStringLiteral("the file dialog chose %1, not %2").arg(chosen.join(QStringLiteral(", ")), path));
        }
        static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept checks the name
      });
}

void TDriver::onMenuItem(const QString& itemText) {
  onModal(
      QStringLiteral("menu item %1").arg(itemText), [](QWidget* w) { return qobject_cast<QMenu*>(w) != nullptr; },
      [itemText](QWidget* w) {
        auto* menu = static_cast<QMenu*>(w);
        // Covers the menu's own entries, not those of its submenus.
        for (QAction* a : menu->actions()) {
          if (plain(a->text()) == plain(itemText)) {
            // Return on the active entry chooses it and closes the menu, as a user would;
            // triggering the action directly would leave the menu open.
            menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
          }
        }
        menu->close();
        throw TDriverFailure(QStringLiteral("no menu item %1").arg(itemText));
      });
}

// The name must match exactly. The answer has to close the dialog itself: one left open is looked
// at again and, without another matching answer, treated as unexpected after kUnexpectedMs.
void TDriver::onDialog(const QString& objectName, TAnswer answer) {
  onModal(
      QStringLiteral("dialog %1").arg(objectName), [objectName](QWidget* w) { return w->objectName() == objectName; },
      std::move(answer));
}

int TDriver::pendingDialogs() const { return static_cast<int>(handlers_.size()); }

// Collected failures come first, as they usually explain a missing dialog; in that case the
// registered answers are kept. Otherwise all answers are dropped, optional ones too, so none
// carries over into the next step.
void TDriver::expectNoPendingDialogs(const QString& step) {
  if (!failures_.isEmpty()) {
    const QString why = failures_.join(QStringLiteral("; "));
    failures_.clear();
    throw TDriverFailure(why);
  }
  QStringList waiting;
  for (const THandler& h : handlers_) {
    if (!h.optional) waiting << h.what;
  }
  handlers_.clear();
  if (waiting.isEmpty()) return;
  throw TDriverFailure(QStringLiteral("%1: dialogs that never came: %2").arg(step, waiting.join(QStringLiteral(", "))));
}

void TDriver::watch() {
  // The next look is scheduled first, so it also runs inside a loop this one opens.
  scheduleWatch(50);
  QWidget* modal = topModal();
  if (modal == nullptr || !modal->isVisible()) {
    // With no dialog open, the waiting time of an unexpected one starts anew.
    unexpected_ = nullptr;
    return;
  }
  // An answer that processes events lets watch() run again while its dialog is still on top;
  // without this check the dialog would be answered twice. A second dialog opened above it is a
  // different widget and goes through.
  for (QWidget* w : handling_) {
    if (w == modal) return;
  }
  answer(modal);
}

void TDriver::answer(QWidget* modal) {
  // A box is seen on every look, but its text is recorded once. QPointer turns null when a box is
  // deleted, so a new box at the same address still counts as new.
  if (auto* box = qobject_cast<QMessageBox*>(modal); box != nullptr && !seenBoxes_.contains(QPointer<QWidget>(box))) {
    seenBoxes_ << QPointer<QWidget>(box);
    messages_ << box->text();
  }
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    bool matches = false;
    // A match that throws counts as no match, because exceptions must not pass through Qt's event
    // loop.
    try {
      matches = it->match(modal);
    } catch (...) {
    }
    if (!matches) continue;
    // Taken out before it runs: the answer may open another dialog, whose own answer() changes
    // handlers_ and would leave this iterator invalid.
    THandler handler = std::move(*it);
    handlers_.erase(it);
    unexpected_ = nullptr;
    // The answer usually closes the dialog, which may then already be deleted when the catch block
    // looks at it.
    QPointer<QWidget> guard(modal);
    handling_.push_back(modal);
    try {
      handler.answer(modal);
    } catch (const std::exception& e) {
      // Kept for expectNoPendingDialogs() instead of thrown through the event loop. Closing the
      // dialog lets the blocked scenario go on.
      failures_ << QString::fromUtf8(e.what());
      if (guard && guard->isVisible()) guard->close();
    }
    // Nested answers finish in reverse order, so the last entry is this dialog.
    handling_.pop_back();
    return;
  }
  // First sight only starts the clock, and an answer registered in the meantime still gets the
  // dialog. Seen first at 1000 ms, it is left alone at 4950 and given up at 5000.
  if (unexpected_ != modal) {
    unexpected_ = modal;
    unexpectedSince_ = QDateTime::currentMSecsSinceEpoch();
    return;
  }
  if (QDateTime::currentMSecsSinceEpoch() - unexpectedSince_ < kUnexpectedMs) return;
  // Nobody expected it: keep a picture, say what it was and close it.
  const QString what = describe(modal);
  failures_ << QStringLiteral("unexpected dialog %1").arg(what);
  QJsonObject line{{QStringLiteral("unexpected_dialog"), what}};
  report(line);
  grab(QStringLiteral("unexpected-%1").arg(failures_.size()), modal);
  unexpected_ = nullptr;
  // reject() makes exec() return as if cancelled; other windows and menus can only be closed.
  if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    dialog->reject();
  } else {
    modal->close();
  }
}

// Builds the dragged data as a byte stream whose reader must take the same types in the same
// order. For ids 7 and 9 that is 8 bytes of process id, 1 for false, then 2, 7 and 9 with 4 bytes
// each, 21 in all, followed by the names.
std::unique_ptr<QMimeData> TDriver::competitorDrop(const QString& object, const std::vector<int>& ids,
                                                   const QStringList& names) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << static_cast<qint64>(QCoreApplication::applicationPid()) << false << static_cast<qint32>(ids.size());
  for (int id : ids) out << static_cast<qint32>(id);
  out << names;
  auto data = std::make_unique<QMimeData>();
  data->setData(QStringLiteral("application/x-kestrova-") + object, bytes);
  return data;
}

// Sends the events straight to the target, since a real drag would block in a loop of its own. The
// position is in the target's coordinates. The data is freed on return, so the target must copy
// what it keeps. False means that one of the stages was refused.
bool TDriver::drop(QWidget* target, const QPoint& position, std::unique_ptr<QMimeData> data) {
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(position, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(position, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  if (!move.isAccepted()) {
    // The target had accepted the enter, so it is told that the drag has left and can undo any
    // highlighting.
    QDragLeaveEvent leave;
    QApplication::sendEvent(target, &leave);
    return false;
  }
  QDropEvent dropEvent(position, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &dropEvent);
  return dropEvent.isAccepted();
}

void TDriver::report(QJsonObject line) {
  line.insert(QStringLiteral("at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  QFile file(outDir_ + QStringLiteral("/report.jsonl"));
  // Opened and closed for each line, so earlier lines are on disk if the program dies later. If
  // the file cannot be opened the line is dropped and the scenario goes on.
  if (!file.open(QIODevice::Append)) return;
  file.write(QJsonDocument(line).toJson(QJsonDocument::Compact));
  file.write("\n");
}

// Without a window it takes the innermost modal one. If there is none, or it is a menu, mainForm
// is pictured instead where it exists. A picture of the same name is overwritten.
void TDriver::grab(const QString& name, QWidget* window) {
  if (window == nullptr) window = topModal();
  if (window == nullptr || qobject_cast<QMenu*>(window) != nullptr) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QStringLiteral("mainForm")) window = w;
    }
  }
  if (window == nullptr) return;
  window->grab().save(outDir_ + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Reads the model, not the view, so hidden columns are included and the order is the model's.
// Numbers become strings too: {"columns":["No"],"rows":[["7"],["9"]]}.
QJsonObject TDriver::listRows(QAbstractItemView* view) {
  QAbstractItemModel* model = view->model();
  QJsonArray columns;
  for (int c = 0; c < model->columnCount(); ++c) columns.append(model->headerData(c, Qt::Horizontal).toString());
  QJsonArray rows;
  for (int r = 0; r < model->rowCount(); ++r) {
    QJsonArray row;
    for (int c = 0; c < model->columnCount(); ++c) row.append(model->index(r, c).data().toString());
    rows.append(row);
  }
  return QJsonObject{{QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows}};
}
