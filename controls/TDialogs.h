#pragma once
// Every nested event loop of the program other than a message box goes through here: a
// dialog's exec, file and folder dialogs, input boxes, a pop-up menu at a point and a drag.
// The program uses the real loops; a test installs a scripted implementation, so no test
// ever blocks in a loop. User-interface thread only.

#include <QPoint>
#include <QString>
#include <Qt>

class QAction;
class QDialog;
class QDrag;
class QMenu;
class QWidget;

namespace kqt {

// What a file dialog is asked for.
struct TFileRequest {
  enum class TMode { Open, Save };
  TMode mode = TMode::Open;
  QString caption;
  QString directory;
  QString filter;         // "Данные гонки (*.sr)"
  QString defaultSuffix;  // appended to a typed name without one ("sr")
};

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // QDialog::Accepted or QDialog::Rejected.
  virtual int execDialog(QDialog& dialog) = 0;
  // The chosen file; empty when cancelled.
  virtual QString chooseFile(QWidget* parent, const TFileRequest& request) = 0;
  // The chosen folder; empty when cancelled.
  virtual QString chooseFolder(QWidget* parent, const QString& caption, const QString& directory) = 0;
  // Shows text for editing; false (text unchanged) when cancelled.
  virtual bool inputText(QWidget* parent, const QString& caption, const QString& label, QString& text) = 0;
  // The chosen item; null when the menu was closed without one.
  virtual QAction* execMenu(QMenu& menu, const QPoint& globalPos) = 0;
  virtual Qt::DropAction execDrag(QDrag& drag, Qt::DropActions supported, Qt::DropAction defaultAction) = 0;
};

// The installed dialogs: the real ones unless a test installed others. Every call is counted
// while it lasts (openDialogs).
TDialogs& dialogs();
// Installs dialogs (not owned); nullptr brings back the real ones.
void setDialogs(TDialogs* installed);
// How many calls through dialogs() (and the lists' seams) have not returned yet: the dialogs,
// file dialogs, input boxes, menus and drags open now, one inside another.
int openDialogs();

// Counts one nested loop in openDialogs while it lives.
class TOpenLoop {
 public:
  TOpenLoop();
  ~TOpenLoop();
  TOpenLoop(const TOpenLoop&) = delete;
  TOpenLoop& operator=(const TOpenLoop&) = delete;
};

}  // namespace kqt
