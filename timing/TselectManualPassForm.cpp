/*
 * Lets the user name a passing by picking a row in one of two lists or typing a number, and closes
 * with accept or reject. An event filter on these three inputs records in inputUsed which one last
 * had the focus, and offers a key press first to FormKeyDown, then to that input's own handler.
 * Handlers take the key by reference and set it to 0 to mark it as used. Call prepare before a
 * showing to replace the rows of the last one; afterwards inputUsed tells which input counts.
 */
#include "timing/TselectManualPassForm.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/QtText.h"

TselectManualPassForm* selectManualPassForm = nullptr;

namespace {

// Return is the main key and Enter the one on the numeric pad; Qt reports them as different codes.
bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

TselectManualPassForm::TselectManualPassForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("selectManualPassForm"));
  setWindowTitle(QStringLiteral("Ручной ввод датчика"));
  setFixedSize(303, 627);
  auto* layout = new QVBoxLayout(this);

  GroupBox1 = new QGroupBox(QStringLiteral("Участники вне круга с лидером"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  lbOutOfLeaderCompetitors = new QListWidget(GroupBox1);
  lbOutOfLeaderCompetitors->setObjectName(QStringLiteral("lbOutOfLeaderCompetitors"));
  (new QVBoxLayout(GroupBox1))->addWidget(lbOutOfLeaderCompetitors);
  layout->addWidget(GroupBox1, 1);

  GroupBox2 = new QGroupBox(QStringLiteral("Все участники"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  lbAllRunCompetitors = new QListWidget(GroupBox2);
  lbAllRunCompetitors->setObjectName(QStringLiteral("lbAllRunCompetitors"));
  (new QVBoxLayout(GroupBox2))->addWidget(lbAllRunCompetitors);
  // Stretch 2 against 1 above gives this group about two thirds of the spare height.
  layout->addWidget(GroupBox2, 2);

  auto* numberRow = new QHBoxLayout;
  numberRow->addStretch(1);
  Label1 = new QLabel(QStringLiteral("Номер датчика"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  eTransponderNum = new QLineEdit(this);
  eTransponderNum->setObjectName(QStringLiteral("eTransponderNum"));
  eTransponderNum->setFixedWidth(110);
  numberRow->addWidget(Label1);
  numberRow->addWidget(eTransponderNum);
  layout->addLayout(numberRow);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button2 = new QPushButton(QStringLiteral("Отмена"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  // Not auto-default: Enter in a list without a selection must do nothing.
  for (QPushButton* button : {Button1, Button2}) {
    button->setAutoDefault(false);
    button->setDefault(false);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);

  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(lbOutOfLeaderCompetitors, &QListWidget::itemDoubleClicked, this,
          &TselectManualPassForm::lbOutOfLeaderCompetitorsDblClick);
  connect(lbAllRunCompetitors, &QListWidget::itemDoubleClicked, this,
          &TselectManualPassForm::lbAllRunCompetitorsDblClick);
  for (QWidget* input : {static_cast<QWidget*>(lbOutOfLeaderCompetitors), static_cast<QWidget*>(lbAllRunCompetitors),
                         static_cast<QWidget*>(eTransponderNum)}) {
    // The two buttons get no filter, so moving the focus to OK leaves inputUsed at the input used
    // before it.
    input->installEventFilter(this);
  }
}

void TselectManualPassForm::prepare(const std::vector<std::string>& outOfLeader, const std::vector<std::string>& all) {
  eTransponderNum->clear();
  lbOutOfLeaderCompetitors->clear();
  lbAllRunCompetitors->clear();
  for (const std::string& line : outOfLeader) lbOutOfLeaderCompetitors->addItem(kqt::fromAnsi(line));
  for (const std::string& line : all) lbAllRunCompetitors->addItem(kqt::fromAnsi(line));
  // Matches the upper list, which FormShow focuses at each showing.
  inputUsed = 0;
}

int TselectManualPassForm::selectedRow(const QListWidget& list) {
  const QList<QListWidgetItem*> selected = list.selectedItems();
  // The selection is tested rather than the current row, since a list can have a current row that
  // is not selected.
  return selected.isEmpty() ? -1 : list.row(selected.front());
}

void TselectManualPassForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Focus is set once the base class has handled the show; the FocusIn that follows also puts
  // inputUsed at 0.
  FormShow();
}

void TselectManualPassForm::FormShow() { lbOutOfLeaderCompetitors->setFocus(); }

void TselectManualPassForm::lbOutOfLeaderCompetitorsEnter() { inputUsed = 0; }
void TselectManualPassForm::lbAllRunCompetitorsEnter() { inputUsed = 1; }
void TselectManualPassForm::eTransponderNumEnter() { inputUsed = 2; }

void TselectManualPassForm::lbOutOfLeaderCompetitorsDblClick() {
  if (selectedRow(*lbOutOfLeaderCompetitors) >= 0) accept();
}

void TselectManualPassForm::lbAllRunCompetitorsDblClick() {
  if (selectedRow(*lbAllRunCompetitors) >= 0) accept();
}

void TselectManualPassForm::lbOutOfLeaderCompetitorsKeyDown(int& key) {
  if (!isEnter(key)) return;
  // Cleared before the selection test, so Enter is used up even when no row is selected and the
  // dialog stays open.
  key = 0;
  if (selectedRow(*lbOutOfLeaderCompetitors) >= 0) accept();
}

void TselectManualPassForm::lbAllRunCompetitorsKeyDown(int& key) {
  if (!isEnter(key)) return;
  key = 0;
  if (selectedRow(*lbAllRunCompetitors) >= 0) accept();
}

void TselectManualPassForm::eTransponderNumKeyDown(int& key) {
  if (!isEnter(key)) return;
  key = 0;
  // Accepts with any text in the edit, empty included, so whoever reads the number must check it.
  accept();
}

void TselectManualPassForm::FormKeyDown(int& key) {
  if (key != Qt::Key_Escape) return;
  key = 0;
  reject();
}

bool TselectManualPassForm::eventFilter(QObject* watched, QEvent* event) {
  // Focus events are only noted here: they fall through to the base filter and still reach the
  // control.
  if (event->type() == QEvent::FocusIn) {
    if (watched == lbOutOfLeaderCompetitors) lbOutOfLeaderCompetitorsEnter();
    if (watched == lbAllRunCompetitors) lbAllRunCompetitorsEnter();
    if (watched == eTransponderNum) eTransponderNumEnter();
  } else if (event->type() == QEvent::KeyPress) {
    // The dialog sees the key first, as a form that previews keys does.
    int key = static_cast<QKeyEvent*>(event)->key();
    // With Return in the edit, FormKeyDown leaves the key alone, eTransponderNumKeyDown accepts
    // and sets it to 0, and the filter returns true to stop the event. A digit stays non-zero and
    // goes on to the edit.
    FormKeyDown(key);
    if (key != 0) {
      if (watched == lbOutOfLeaderCompetitors) lbOutOfLeaderCompetitorsKeyDown(key);
      if (watched == lbAllRunCompetitors) lbAllRunCompetitorsKeyDown(key);
      if (watched == eTransponderNum) eTransponderNumKeyDown(key);
    }
    if (key == 0) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TselectManualPassForm::keyPressEvent(QKeyEvent* event) {
  int key = event->key();
  // Catches Escape while the focus is on a button, whose keys do not pass through the filter.
  FormKeyDown(key);
  if (key == 0) return;
  // Enter reaches the dialog only from a control that did not take it: nothing happens.
  if (isEnter(key)) return;
  QDialog::keyPressEvent(event);
}
