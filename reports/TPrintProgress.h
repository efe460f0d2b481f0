#pragma once
// The small window of a print running in the background: what goes where, a bar of the pages
// written and "Отмена". It is no dialog: the window behind it takes the mouse and keys, so the
// operator goes on timing while the pages are written.

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace reports {

class TPrintJob;

class TPrintProgress : public QWidget {
  Q_OBJECT

 public:
  // Follows job, which must outlive the window, reading its pages ten times a second;
  // "Отмена" cancels it. what: the document and where it goes, one line.
  TPrintProgress(TPrintJob& job, const QString& what, QWidget* parent = nullptr);

  // Shows the window in the lower right corner of the window it belongs to, out of the way
  // of the run's lists and flags.
  void showOverHost();
  // A modal window the print was asked from (the preview after "PDF") takes every click of
  // the program while it stays open, "Отмена" included: the window stands over it meanwhile,
  // in its lower left corner clear of its buttons, and goes back to the window it belongs to
  // when that one closes. Any other asker changes nothing.
  void standOver(QWidget* asker);

  // What "Отмена" does: the print stops after the page it is on, or ends at once while it
  // waits its turn; the window says so until the print ends.
  void cancelPrint();

  QProgressBar* bar() const { return bar_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  void showPages();

  TPrintJob& job_;
  QPointer<QWidget> host_;   // the window it belongs to
  QPointer<QWidget> asker_;  // the modal window it stands over meanwhile
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace reports
