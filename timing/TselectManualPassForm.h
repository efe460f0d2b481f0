#pragma once
// The choice of a hand-entered passing: a competitor off the leader's lap, any competitor
// of the run, or a typed transponder number. inputUsed follows the focus; Enter in a list
// with a selected row and Enter in the number edit close with OK, Escape with Cancel.

#include <QDialog>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TselectManualPassForm : public QDialog {
  Q_OBJECT

 public:
  explicit TselectManualPassForm(QWidget* parent = nullptr);

  // Empties the edit, refills both lists (Windows-1251 lines) and sets inputUsed to 0.
  void prepare(const std::vector<std::string>& outOfLeader, const std::vector<std::string>& all);
  // The selected row of a list, -1 for none.
  static int selectedRow(const QListWidget& list);

  // 0 the upper list, 1 the lower list, 2 the edit.
  int inputUsed = 0;

  QGroupBox* GroupBox1;
  QListWidget* lbOutOfLeaderCompetitors;
  QGroupBox* GroupBox2;
  QListWidget* lbAllRunCompetitors;
  QLabel* Label1;
  QLineEdit* eTransponderNum;
  QPushButton* Button1;
  QPushButton* Button2;

  void FormShow();
  void FormKeyDown(int& key);
  void lbOutOfLeaderCompetitorsEnter();
  void lbAllRunCompetitorsEnter();
  void eTransponderNumEnter();
  void lbOutOfLeaderCompetitorsDblClick();
  void lbAllRunCompetitorsDblClick();
  void lbOutOfLeaderCompetitorsKeyDown(int& key);
  void lbAllRunCompetitorsKeyDown(int& key);
  void eTransponderNumKeyDown(int& key);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// The one dialog, made by the run window; null until then and after it goes.
extern TselectManualPassForm* selectManualPassForm;
