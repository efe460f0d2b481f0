#pragma once
// "Комментарии": the comments of the run window's displayed run, listed, added, edited and
// deleted. Not modal, made once, centred on the main window; closing it only hides it. It keeps
// no data of its own: every handler reads the run window's displayed run when it runs. Each
// added, edited or deleted comment is written to the event file at once.

#include <QDialog>
#include <QPointer>

class QPushButton;
class TEditableListView;
class TRun;
class TrunForm;
struct TListItem;

class TpenalizationListForm : public QDialog {
  Q_OBJECT

 public:
  explicit TpenalizationListForm(QWidget* mainWindow);
  ~TpenalizationListForm() override;

  // Shows the window for the run window's displayed run.
  void showFor(TrunForm* form);
  // The row count from the run's comments (null: none).
  void setRun(TRun* run);

  void lvPenalizationsData(TListItem& item);
  void lvPenalizationsDataChanged(int row, int subItem, const QString& text, int dataIndex);
  void Button1Click();
  void Button3Click();

  TEditableListView* const lvPenalizations;
  QPushButton* const Button1;
  QPushButton* const Button3;

 protected:
  // Closing the window (it only hides) keeps a comment still being typed: it is written to
  // the run it was opened in, not left to be dropped when another run is shown.
  void done(int result) override;

 private:
  TRun* run() const;
  QPointer<TrunForm> form_;
  TRun* editedRun_ = nullptr;  // the run whose comment the open editor edits (not owned)
  bool placed_ = false;
};

// Made by the run window the first time it is asked for; null until then.
extern TpenalizationListForm* penalizationListForm;
