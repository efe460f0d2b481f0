#include "timing/TcompetitorPenalizationForm.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/QtText.h"
#include "controls/TDialogs.h"
#include "core/TRun.h"

bool penaltyRefreshing = false;
TcompetitorPenalizationForm* competitorPenalizationForm = nullptr;

namespace {

QLineEdit* valueEdit(QWidget* parent, const char* name, bool timeMask) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setAlignment(Qt::AlignRight);
  edit->setEnabled(false);
  if (timeMask) {
    edit->setInputMask(QStringLiteral("99:99:99.999; "));
    edit->setMaxLength(12);
  }
  return edit;
}

// A spin button: an up/down pair of tool buttons in one named widget.
QWidget* spinButton(QWidget* parent, const char* name, QToolButton*& up, QToolButton*& down) {
  auto* box = new QWidget(parent);
  box->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  up = new QToolButton(box);
  up->setArrowType(Qt::UpArrow);
  up->setObjectName(QString::fromLatin1(name) + QStringLiteral("Up"));
  down = new QToolButton(box);
  down->setArrowType(Qt::DownArrow);
  down->setObjectName(QString::fromLatin1(name) + QStringLiteral("Down"));
  for (QToolButton* b : {up, down}) {
    b->setFixedSize(18, 11);
    layout->addWidget(b);
  }
  return box;
}

}  // namespace

TcompetitorPenalizationForm::TcompetitorPenalizationForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("competitorPenalizationForm"));
  setWindowTitle(QStringLiteral("Пенализация"));
  setFixedSize(397, 287);
  auto* layout = new QVBoxLayout(this);
  auto* who = new QHBoxLayout;
  who->addWidget(new QLabel(QStringLiteral("Участник"), this));
  lCompetitorName = new QLabel(QStringLiteral("Имя Участника"), this);
  lCompetitorName->setObjectName(QStringLiteral("lCompetitorName"));
  QFont bold = lCompetitorName->font();
  bold.setBold(true);
  lCompetitorName->setFont(bold);
  who->addWidget(lCompetitorName, 1);
  layout->addLayout(who);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Результат\nзаезда"), this), 0, 1, Qt::AlignCenter);
  grid->addWidget(new QLabel(QStringLiteral("Конечное \nзначение"), this), 0, 2, Qt::AlignCenter);
  grid->addWidget(new QLabel(QStringLiteral("Изменение"), this), 0, 4, Qt::AlignCenter);
  struct Row {
    const char* caption;
    QLineEdit*& run;
    QLineEdit*& target;
    QWidget*& spin;
    QLabel*& penalty;
    const char* runName;
    const char* targetName;
    const char* spinName;
    const char* penaltyName;
    bool time;
    void (TcompetitorPenalizationForm::*up)();
    void (TcompetitorPenalizationForm::*down)();
    void (TcompetitorPenalizationForm::*change)();
  };
  Row rows[] = {
      {"Количество кругов", eRunLaps, eTargetLaps, sbLapsPenalty, lLapsPenalty, "eRunLaps", "eTargetLaps",
       "sbLapsPenalty", "lLapsPenalty", false, &TcompetitorPenalizationForm::sbLapsPenaltyUpClick,
       &TcompetitorPenalizationForm::sbLapsPenaltyDownClick, &TcompetitorPenalizationForm::eTargetLapsChange},
      {"Итоговое время", eRunTime, eTargetTime, sbTimePenalty, lTimePenalty, "eRunTime", "eTargetTime", "sbTimePenalty",
       "lTimePenalty", true, &TcompetitorPenalizationForm::sbTimePenaltyUpClick,
       &TcompetitorPenalizationForm::sbTimePenaltyDownClick, &TcompetitorPenalizationForm::eTargetTimeChange},
      {"Позиция", eRunPos, eTargetPos, sbPosPenalty, lPosPenalty, "eRunPos", "eTargetPos", "sbPosPenalty",
       "lPosPenalty", false, &TcompetitorPenalizationForm::sbPosPenaltyUpClick,
       &TcompetitorPenalizationForm::sbPosPenaltyDownClick, &TcompetitorPenalizationForm::eTargetPosChange},
      {"Лучший круг", eRunBestLap, eTargetBestLap, sbBestLapPenalty, lBestLapPenalty, "eRunBestLap", "eTargetBestLap",
       "sbBestLapPenalty", "lBestLapPenalty", true, &TcompetitorPenalizationForm::sbBestLapPenaltyUpClick,
       &TcompetitorPenalizationForm::sbBestLapPenaltyDownClick, &TcompetitorPenalizationForm::eTargetBestLapChange},
  };
  int line = 1;
  for (Row& row : rows) {
    grid->addWidget(new QLabel(QString::fromUtf8(row.caption), this), line, 0);
    row.run = valueEdit(this, row.runName, false);
    row.target = valueEdit(this, row.targetName, row.time);
    QToolButton* up = nullptr;
    QToolButton* down = nullptr;
    row.spin = spinButton(this, row.spinName, up, down);
    row.penalty = new QLabel(row.time ? QStringLiteral("00:00:00.000") : QStringLiteral("0"), this);
    row.penalty->setObjectName(QString::fromLatin1(row.penaltyName));
    grid->addWidget(row.run, line, 1);
    grid->addWidget(row.target, line, 2);
    grid->addWidget(row.spin, line, 3);
    grid->addWidget(row.penalty, line, 4);
    connect(up, &QToolButton::clicked, this, row.up);
    connect(down, &QToolButton::clicked, this, row.down);
    // Typed values only: a refill's setText never comes back here.
    connect(row.target, &QLineEdit::textEdited, this, row.change);
    // Typing is over: the field shows the value in effect (a clamped place, say). A masked
    // time left with blanks ends no editing in Qt's eyes, so leaving the field counts too.
    connect(row.target, &QLineEdit::editingFinished, this, &TcompetitorPenalizationForm::typingOver);
    row.target->installEventFilter(this);
    ++line;
  }
  layout->addLayout(grid);
  layout->addWidget(new QLabel(QStringLiteral("Комментарий"), this));
  mComment = new QPlainTextEdit(this);
  mComment->setObjectName(QStringLiteral("mComment"));
  // Tab goes on to the buttons; it types nothing into the comment.
  mComment->setTabChangesFocus(true);
  layout->addWidget(mComment, 1);
  auto* buttons = new QHBoxLayout;
  Button3 = new QPushButton(QStringLiteral("Сброс"), this);
  Button3->setObjectName(QStringLiteral("Button3"));
  Button2 = new QPushButton(QStringLiteral("Отменить"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button1 = new QPushButton(QStringLiteral("Применить"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  // No default button: Enter in a final value must not reset, cancel or apply.
  for (QPushButton* button : {Button3, Button2, Button1}) button->setAutoDefault(false);
  buttons->addWidget(Button3);
  buttons->addStretch(1);
  buttons->addWidget(Button2);
  buttons->addWidget(Button1);
  layout->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, &TcompetitorPenalizationForm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TcompetitorPenalizationForm::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TcompetitorPenalizationForm::Button3Click);
}

void TcompetitorPenalizationForm::openFor(TRun* run, TRunCompetitor* competitor, int resultsRow) {
  editor.open(run, competitor, resultsRow);
  mComment->clear();
}

int TcompetitorPenalizationForm::showModalFor(platform::TPostMessage notify) {
  notifyWindow = std::move(notify);
  return kqt::dialogs().execDialog(*this);
}

void TcompetitorPenalizationForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TcompetitorPenalizationForm::setTargetsEnabled(bool enabled) {
  for (QLineEdit* edit : {eTargetLaps, eTargetTime, eTargetPos, eTargetBestLap}) edit->setEnabled(enabled);
}

void TcompetitorPenalizationForm::FormShow() {
  if (run() != nullptr && competitor() != nullptr) {
    editor.show();
    setTargetsEnabled(true);
    penaltyRefreshing = true;
    refreshPenalties();
    penaltyRefreshing = false;
  } else {
    setTargetsEnabled(false);
  }
  eTargetTime->deselect();
}

void TcompetitorPenalizationForm::refreshPenalties() { refill(nullptr); }

void TcompetitorPenalizationForm::typingOver() {
  if (penaltyRefreshing || competitor() == nullptr) return;
  // The value typed against follows the race again, and every field shows what is in effect.
  editor.typingEnds();
  refill(nullptr);
}

bool TcompetitorPenalizationForm::eventFilter(QObject* watched, QEvent* event) {
  // Another window (a message box) or the field's own menu taking the focus ends no typing.
  if (event->type() == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) typingOver();
  }
  return QDialog::eventFilter(watched, event);
}

void TcompetitorPenalizationForm::refill(const QLineEdit* typing) {
  if (competitor() == nullptr) return;
  // A refill of the dialog's own making shows the race as it is now, but the run value a
  // final value is being typed against: that one holds until the typing ends.
  editor.takeRunValues();
  showTexts(typing, false);
  run()->sortCompetitors();
  if (notifyWindow) notifyWindow(WM_PENALIZATION_UPDATE, 0, 0);
}

void TcompetitorPenalizationForm::followRace() {
  if (!isVisible() || competitor() == nullptr) return;
  editor.followRace();
  if (competitor() == nullptr) {
    // He left the run: the fields keep their last texts, and nothing can be typed for him.
    setTargetsEnabled(false);
    return;
  }
  showTexts(typingField(), true);
}

QLineEdit* TcompetitorPenalizationForm::typingField() const {
  if (!editor.typing()) return nullptr;
  switch (*editor.typing()) {
    case TPenaltyField::Laps:
      return eTargetLaps;
    case TPenaltyField::Time:
      return eTargetTime;
    case TPenaltyField::Position:
      return eTargetPos;
    case TPenaltyField::BestLap:
      return eTargetBestLap;
  }
  return nullptr;
}

void TcompetitorPenalizationForm::showTexts(const QLineEdit* typing, bool keepCursor) {
  const TPenaltyTexts t = editor.texts();
  lCompetitorName->setText(kqt::fromAnsi(t.competitorName));
  eRunLaps->setText(kqt::fromAnsi(t.runLaps));
  eRunTime->setText(kqt::fromAnsi(t.runTime));
  eRunBestLap->setText(kqt::fromAnsi(t.runBestLap));
  lLapsPenalty->setText(kqt::fromAnsi(t.lapsPenalty));
  lTimePenalty->setText(kqt::fromAnsi(t.timePenalty));
  lBestLapPenalty->setText(kqt::fromAnsi(t.bestLapPenalty));
  lPosPenalty->setText(kqt::fromAnsi(t.posPenalty));
  // The field being typed in keeps its text and cursor: a rewrite would put the cursor at
  // the end, and the masked field would drop the next key. A field the operator has clicked
  // or tabbed into keeps where he put the cursor, or what he selected, when the race moves
  // its value before he types.
  auto target = [typing, keepCursor](QLineEdit* edit, const std::string& ansi) {
    if (edit == typing) return;
    const QString text = kqt::fromAnsi(ansi);
    if (!keepCursor || !edit->hasFocus()) {
      edit->setText(text);
      return;
    }
    const bool all = edit->hasSelectedText() && edit->selectedText().size() == edit->displayText().size();
    const int start = edit->selectionStart();
    const auto length = static_cast<int>(edit->selectedText().size());
    const int cursor = edit->cursorPosition();
    edit->setText(text);
    if (all) {
      edit->selectAll();
    } else if (start >= 0) {
      edit->setSelection(start, length);
    } else {
      edit->setCursorPosition(cursor);
    }
  };
  target(eTargetLaps, t.targetLaps);
  target(eTargetTime, t.targetTime);
  target(eTargetBestLap, t.targetBestLap);
  eRunPos->setText(kqt::fromAnsi(t.runPos));
  target(eTargetPos, t.targetPos);
}

void TcompetitorPenalizationForm::spun(bool changed) {
  if (!changed) return;
  penaltyRefreshing = true;
  refreshPenalties();
  penaltyRefreshing = false;
}

void TcompetitorPenalizationForm::typed(bool changed, const QLineEdit* typing) {
  if (changed) refill(typing);
}

void TcompetitorPenalizationForm::Button1Click() { accept(); }
void TcompetitorPenalizationForm::Button2Click() { reject(); }
void TcompetitorPenalizationForm::Button3Click() { typed(editor.reset(), nullptr); }
void TcompetitorPenalizationForm::sbLapsPenaltyUpClick() { spun(editor.lapsUp()); }
void TcompetitorPenalizationForm::sbLapsPenaltyDownClick() { spun(editor.lapsDown()); }
void TcompetitorPenalizationForm::sbTimePenaltyUpClick() { spun(editor.timeStep(1000)); }
void TcompetitorPenalizationForm::sbTimePenaltyDownClick() { spun(editor.timeStep(-1000)); }
void TcompetitorPenalizationForm::sbPosPenaltyUpClick() { spun(editor.positionUp()); }
void TcompetitorPenalizationForm::sbPosPenaltyDownClick() { spun(editor.positionDown()); }
void TcompetitorPenalizationForm::sbBestLapPenaltyUpClick() { spun(editor.bestLapStep(1000)); }
void TcompetitorPenalizationForm::sbBestLapPenaltyDownClick() { spun(editor.bestLapStep(-1000)); }

// A key typed: the run value beside the field holds from the first key on, so the typed
// value means its difference to what the operator saw when he began.
void TcompetitorPenalizationForm::eTargetLapsChange() {
  if (penaltyRefreshing || competitor() == nullptr) return;
  editor.typingBegins(TPenaltyField::Laps);
  typed(editor.typedLaps(kqt::toAnsi(eTargetLaps->text())), eTargetLaps);
}

void TcompetitorPenalizationForm::eTargetTimeChange() {
  if (penaltyRefreshing || competitor() == nullptr) return;
  editor.typingBegins(TPenaltyField::Time);
  typed(editor.typedTime(kqt::toAnsi(eTargetTime->displayText())), eTargetTime);
}

void TcompetitorPenalizationForm::eTargetPosChange() {
  if (penaltyRefreshing || competitor() == nullptr) return;
  editor.typingBegins(TPenaltyField::Position);
  typed(editor.typedPosition(kqt::toAnsi(eTargetPos->text())), eTargetPos);
}

void TcompetitorPenalizationForm::eTargetBestLapChange() {
  if (penaltyRefreshing || competitor() == nullptr) return;
  editor.typingBegins(TPenaltyField::BestLap);
  typed(editor.typedBestLap(kqt::toAnsi(eTargetBestLap->displayText())), eTargetBestLap);
}
