#pragma once
// The whole-program driver's actions: a small library a scenario is written in. It runs
// inside the program (a Qt generic plugin), on the user-interface thread, between the
// program's own events: every wait turns the event loop, and dialogs that open in a nested
// modal loop are answered by handlers queued before the action that opens them (their timer
// fires inside that loop). A failed action throws TDriverFailure, which ends the scenario.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QAbstractButton;
class QAbstractItemView;
class QAction;
class QLineEdit;
class QMimeData;
class QObject;
class QWidget;

struct TDriverFailure : std::runtime_error {
  explicit TDriverFailure(const QString& why) : std::runtime_error(why.toStdString()) {}
};

class TDriver {
 public:
  // Reports and pictures go to outDir (created); the report is report.jsonl there.
  explicit TDriver(const QString& outDir);
  ~TDriver();
  TDriver(const TDriver&) = delete;
  TDriver& operator=(const TDriver&) = delete;

  const QString& outDir() const { return outDir_; }

  // Waiting, with the event loop turning. The default deadline is generous for a sanitized
  // build on a busy machine; nothing checks how long anything took.
  static constexpr int kWait = 20000;
  void waitUntil(const std::function<bool()>& condition, const QString& what, int deadlineMs = kWait);
  void pause(int ms);

  // Widgets by objectName: visible ones first, else any. Waits until one exists.
  QWidget* widget(const QString& name, int deadlineMs = kWait);
  template <class T>
  T* find(const QString& name, int deadlineMs = kWait) {
    auto* found = dynamic_cast<T*>(widget(name, deadlineMs));
    if (found == nullptr) throw TDriverFailure(QStringLiteral("widget %1 has another type").arg(name));
    return found;
  }
  // The child of parent with that objectName (no wait).
  static QWidget* childOf(QWidget* parent, const QString& name);
  QAction* action(const QString& name);
  // An action of that objectName below parent (names repeat between forms).
  static QAction* actionIn(QWidget* parent, const QString& name);
  // A button of a widget by its text (mnemonic "&" ignored).
  static QAbstractButton* buttonByText(QWidget* parent, const QString& text);

  // Input.
  void click(QWidget* button);
  void click(const QString& name) { click(widget(name)); }
  void trigger(const QString& actionName);
  void setText(QWidget* edit, const QString& text);  // line, plain-text or spin edits: replaces
  void key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void typeKeys(QWidget* target, const QString& text);
  // A cell of an item view: selected, then double-clicked (editing starts the view's way).
  void selectRow(QAbstractItemView* view, int row, int column = 0);
  void doubleClickRow(QAbstractItemView* view, int row, int column = 0);
  // An editable list's cell (TEditableListView): selected, its editor opened with Return, text
  // typed (a drop-down gets the item of that text) and committed with Return.
  void editCell(QAbstractItemView* view, int row, int column, const QString& text);
  static QString cellText(QAbstractItemView* view, int row, int column);
  static int rowCount(QAbstractItemView* view);

  // Form fields: a combo box's item by its text, a check box's state.
  static void choose(QWidget* combo, const QString& text);
  static void setChecked(QWidget* checkBox, bool checked);
  // The visible line editor a view opened in its viewport (a tree's label, a list's cell).
  QLineEdit* openLineEditor(QAbstractItemView* view);

  // Dialogs in nested loops. A handler is queued with a description of what it expects; when a
  // modal widget (or pop-up menu) appears that no handler has taken, the first queued handler
  // whose match accepts it answers it. An unexpected dialog fails the scenario after a while:
  // it is pictured, described in the report and closed so the program can go on.
  using TMatch = std::function<bool(QWidget*)>;
  using TAnswer = std::function<void(QWidget*)>;
  // An optional handler may go unused: the program asks only in some states.
  void onModal(const QString& what, TMatch match, TAnswer answer, bool optional = false);
  // Conveniences: a message box whose text contains textPart, answered by the button with text
  // button; an input box given text; a file dialog given path (accepted); a pop-up menu's item.
  void onMessageBox(const QString& textPart, const QString& button);
  void onInput(const QString& labelPart, const QString& text, bool optional = false);
  void onFileDialog(const QString& path);
  void onMenuItem(const QString& itemText);
  // A dialog of that objectName, answered by answer (which should close it).
  void onDialog(const QString& objectName, TAnswer answer);
  // Fails when handlers are still waiting for their dialogs.
  void expectNoPendingDialogs(const QString& step);
  int pendingDialogs() const;
  // Texts of the message boxes seen so far (answered or not).
  const QStringList& messagesSeen() const { return messages_; }

  // Drops: builds the drag data and sends enter, move and drop to the view's viewport at the
  // position (viewport coordinates). True when the drop was accepted.
  bool drop(QWidget* target, const QPoint& position, std::unique_ptr<QMimeData> data);
  // Drop data written the way the program's drag objects write theirs, under the object's
  // format ("TCompetitorDragObject" or "TFreeCompetitorDragObject"): the process that wrote it
  // (the program's own: the driver runs inside it), a flag (from the event editor's run list),
  // the count, the ids and the names.
  static std::unique_ptr<QMimeData> competitorDrop(const QString& object, const std::vector<int>& ids,
                                                   const QStringList& names);

  // Report: one JSON object a line; pictures of the top window as <name>.png.
  void report(QJsonObject line);
  void grab(const QString& name, QWidget* window = nullptr);
  // The texts of an item view's rows (column captions in "columns").
  static QJsonObject listRows(QAbstractItemView* view);

 private:
  struct THandler {
    QString what;
    TMatch match;
    TAnswer answer;
    bool optional = false;
  };
  void scheduleWatch(int ms);
  void watch();
  void answer(QWidget* modal);

  QString outDir_;
  std::unique_ptr<QObject> watcher_;  // context of the watch timers
  std::deque<THandler> handlers_;
  std::vector<QWidget*> handling_;
  QWidget* unexpected_ = nullptr;
  qint64 unexpectedSince_ = 0;
  QStringList messages_;
  QList<QPointer<QWidget>> seenBoxes_;
  QStringList failures_;
};
