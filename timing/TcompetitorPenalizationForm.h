#pragma once
// The penalty dialog: four penalties of one competitor of the shown run, changed live by the
// spin buttons or typed final values; every change re-sorts the run and tells the run
// window. While it is open the run's values it shows follow the race, but the one a final
// value is being typed against. The decisions are TPenaltyEditor's.

#include <QDialog>

#include "platform/PostMessage.h"
#include "timing/TPenaltyEditor.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

class TcompetitorPenalizationForm : public QDialog {
  Q_OBJECT

 public:
  explicit TcompetitorPenalizationForm(QWidget* parent = nullptr);

  // Sets the run, the competitor (null allowed) and its results row; remembers its penalties.
  void openFor(TRun* run, TRunCompetitor* competitor, int resultsRow);
  // Stores the window to tell and shows the dialog modally; the dialog's result.
  int showModalFor(platform::TPostMessage notify);
  void refreshPenalties();
  // The race went on (the run window refreshed its results): while the dialog is shown, the
  // run's values and the final values follow it, but the field being typed in keeps its text
  // and its run value. A field that has the focus keeps its cursor and selection. Sorts
  // nothing and tells nobody.
  void followRace();

  TRun* run() const { return editor.run(); }
  TRunCompetitor* competitor() const { return editor.competitor(); }
  int runPosition() const { return editor.runPosition(); }
  int nextPenaltyOrder() const { return editor.nextPenaltyOrder(); }
  platform::TPostMessage notifyWindow;
  TPenaltyEditor editor;

  QLabel* lCompetitorName;
  QLineEdit* eRunLaps;
  QLineEdit* eTargetLaps;
  QLabel* lLapsPenalty;
  QLineEdit* eRunTime;
  QLineEdit* eTargetTime;
  QLabel* lTimePenalty;
  QLineEdit* eRunPos;
  QLineEdit* eTargetPos;
  QLabel* lPosPenalty;
  QLineEdit* eRunBestLap;
  QLineEdit* eTargetBestLap;
  QLabel* lBestLapPenalty;
  QWidget* sbLapsPenalty;
  QWidget* sbTimePenalty;
  QWidget* sbPosPenalty;
  QWidget* sbBestLapPenalty;
  QPlainTextEdit* mComment;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;

  void FormShow();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void sbLapsPenaltyUpClick();
  void sbLapsPenaltyDownClick();
  void sbTimePenaltyUpClick();
  void sbTimePenaltyDownClick();
  void sbPosPenaltyUpClick();
  void sbPosPenaltyDownClick();
  void sbBestLapPenaltyUpClick();
  void sbBestLapPenaltyDownClick();
  void eTargetLapsChange();
  void eTargetTimeChange();
  void eTargetPosChange();
  void eTargetBestLapChange();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void spun(bool changed);
  // Typing in a final value ended: every field shows the value in effect.
  void typingOver();
  // A typed value refills every field but the one typed in.
  void typed(bool changed, const QLineEdit* typing);
  void refill(const QLineEdit* typing);
  // Shows the editor's texts; the field `typing` keeps its text.
  void showTexts(const QLineEdit* typing, bool keepCursor);
  QLineEdit* typingField() const;
  void setTargetsEnabled(bool enabled);
};

// True while a spin button or the opening refills the fields.
extern bool penaltyRefreshing;

// The one dialog, made by the run window; null until then and after it goes.
extern TcompetitorPenalizationForm* competitorPenalizationForm;
