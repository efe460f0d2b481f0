/*
 * Shows the comments of the displayed run as an editable list and turns an add, edit or delete
 * into a change of the run's own comments vector, followed by a save of the event. The list is
 * given only a row count: it gets a row's texts through OnData and hands an edited text back
 * through OnDataChanged, and both look the run up anew. setRun has to follow each change of the
 * vector or of the displayed run. The run in which an edit began is remembered, so that text typed
 * for one run is not written to another.
 */
#include "timing/TpenalizationListForm.h"

#include <QGridLayout>
#include <QPushButton>
#include <optional>
#include <vector>

#include "controls/QtText.h"
#include "controls/TEditableListView.h"
#include "core/TRun.h"
#include "platform/Clock.h"
#include "platform/Prompts.h"
#include "timing/LostObjects.h"
#include "timing/TrunForm.h"

TpenalizationListForm* penalizationListForm = nullptr;

TpenalizationListForm::TpenalizationListForm(QWidget* mainWindow)
    : QDialog(mainWindow),
      lvPenalizations(new TEditableListView(this)),
      Button1(new QPushButton(QStringLiteral("Удалить"), this)),
      Button3(new QPushButton(QStringLiteral("Добавить"), this)) {
  setObjectName(QStringLiteral("penalizationListForm"));
  setWindowTitle(QStringLiteral("Комментарии"));
  setModal(false);
  resize(523, 303);
  lvPenalizations->setObjectName(QStringLiteral("lvPenalizations"));
  Button1->setObjectName(QStringLiteral("Button1"));
  Button3->setObjectName(QStringLiteral("Button3"));
  // No default button: an Enter the list leaves alone must not delete a comment.
  Button1->setAutoDefault(false);
  Button3->setAutoDefault(false);
  lvPenalizations->setColumns({{QStringLiteral("#"), 32, taLeftJustify, 0},
                               {QStringLiteral("Время"), 70, taLeftJustify, 0},
                               {QStringLiteral("Комментарий"), 300, taLeftJustify, 1}});
  // One row at a time: Button1Click acts on the first selected row only.
  lvPenalizations->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* layout = new QGridLayout(this);
  layout->addWidget(lvPenalizations, 0, 0, 3, 1);
  layout->addWidget(Button1, 0, 1);
  layout->addWidget(Button3, 1, 1);
  layout->setRowStretch(2, 1);
  lvPenalizations->OnData = [this](TListItem& item) { lvPenalizationsData(item); };
  lvPenalizations->OnDataChanged = [this](int row, int sub, const QString& text, int index) {
    lvPenalizationsDataChanged(row, sub, text, index);
  };
  // setRun and done compare this run with the displayed one to decide whether the typed text is
  // kept or dropped.
  lvPenalizations->OnBeforeEdit = [this](int, int) { editedRun_ = run(); };
  connect(Button1, &QPushButton::clicked, this, &TpenalizationListForm::Button1Click);
  connect(Button3, &QPushButton::clicked, this, &TpenalizationListForm::Button3Click);
}

TpenalizationListForm::~TpenalizationListForm() {
  if (penalizationListForm == this) penalizationListForm = nullptr;
}

// form_ is a QPointer, so it turns null when the run window is destroyed; the handlers then find
// no run instead of reading a dead window.
TRun* TpenalizationListForm::run() const { return form_ != nullptr ? form_->displayedRun() : nullptr; }

void TpenalizationListForm::showFor(TrunForm* form) {
  form_ = form;
  setRun(run());
  // Centred on the first showing only, so a place the operator moved the window to is kept. move()
  // takes the top left corner: an owner centred at (960, 540) and a window of 523 x 303, whose own
  // centre is (261, 151), give (699, 389).
  if (!placed_ && parentWidget() != nullptr) {
    placed_ = true;
    const QRect owner = parentWidget()->window()->geometry();
    move(owner.center() - rect().center());
  }
  show();
  raise();
}

void TpenalizationListForm::setRun(TRun* shown) {
  // A comment being edited belongs to the run it was opened in: another run's comments are
  // not its rows. (A delete shrinks the list, which ends the edit by itself.)
  if (lvPenalizations->isEditing() && shown != editedRun_) lvPenalizations->endEdit(0);
  lvPenalizations->setItemCount(shown != nullptr ? static_cast<int>(shown->comments.size()) : 0);
  lvPenalizations->viewport()->update();
}

void TpenalizationListForm::done(int result) {
  // 1 keeps the typed text, 0 drops it. lvPenalizationsDataChanged writes to the displayed run, so
  // keeping is right only while that is still the run of the edit.
  if (lvPenalizations->isEditing()) lvPenalizations->endEdit(run() == editedRun_ ? 1 : 0);
  QDialog::done(result);
}

void TpenalizationListForm::lvPenalizationsData(TListItem& item) {
  // Set before the range check, so a row past the comments still has its number and only its other
  // columns stay empty.
  item.Caption = QString::number(item.Index + 1);
  const TRun* shown = run();
  if (shown == nullptr || item.Index < 0 || static_cast<std::size_t>(item.Index) >= shown->comments.size()) return;
  const TCommentItem& comment = shown->comments[static_cast<std::size_t>(item.Index)];
  item.SubItems << commentTime(comment) << kqt::fromAnsi(comment.text);
}

void TpenalizationListForm::lvPenalizationsDataChanged(int row, int /*subItem*/, const QString& text,
                                                       int /*dataIndex*/) {
  TRun* shown = run();
  if (shown == nullptr) return;
  // A row past the comments (a count not yet updated) changes nothing.
  if (row < 0 || static_cast<std::size_t>(row) >= shown->comments.size()) {
    tellObjectsLost(this, QStringLiteral("Изменить"), TLostObject::Comment, {QString::number(row + 1)});
    setRun(shown);
    return;
  }
  shown->comments[static_cast<std::size_t>(row)].text = kqt::toAnsi(text);
  lvPenalizations->viewport()->update();
  // A comment is the operator's decision like any other: in the event file at once.
  shown->saveEvent();
}

void TpenalizationListForm::Button1Click() {
  // The comment chosen, before the question: while it is open the run window may show
  // another run, whose comments the rows are then.
  TRun* chosenRun = run();
  const std::vector<int> selected = lvPenalizations->commandRows();
  const int row = selected.empty() ? -1 : selected.front();
  const bool inList = chosenRun != nullptr && row >= 0 && static_cast<std::size_t>(row) < chosenRun->comments.size();
  if (chosenRun != nullptr && row >= 0 && !inList) {
    tellObjectsLost(this, QStringLiteral("Удалить"), TLostObject::Comment, {QString::number(row + 1)});
    setRun(chosenRun);
    return;
  }
  std::optional<TCommentItem> chosen;
  // A copy, not a reference: the vector may change while the question is open, and the copy is
  // what the row is compared with afterwards.
  if (inList) chosen = chosenRun->comments[static_cast<std::size_t>(row)];
  if (platform::showPrompt(static_cast<QWidget*>(this), kqt::toAnsi(QStringLiteral("Точно удалить?")),
                           kqt::toAnsi(QStringLiteral("Подтверждение")), platform::TPromptIcon::Question,
                           platform::TPromptButtons::YesNo) != platform::TPromptAnswer::Yes) {
    return;
  }
  TRun* shown = run();
  if (!chosen) {
    setRun(shown);
    return;
  }
  const auto at = static_cast<std::size_t>(row);
  // If the first comment went away meanwhile, row 2 now holds what was in row 3, and the
  // comparison stops the delete. chosen is set only for a run that is not null, so a run equal to
  // chosenRun can be read here.
  if (shown != chosenRun || at >= shown->comments.size() || shown->comments[at].time != chosen->time ||
      shown->comments[at].text != chosen->text) {
    tellObjectsLost(this, QStringLiteral("Удалить"), TLostObject::Comment, {commentName(*chosen)});
    setRun(shown);
    return;
  }
  shown->comments.erase(shown->comments.begin() + row);
  setRun(shown);
  shown->saveEvent();
}

void TpenalizationListForm::Button3Click() {
  TRun* shown = run();
  if (shown == nullptr) return;
  // Added at the end, so the other rows keep their indexes. The division comes before the
  // narrowing to 32 bits: 45999 ms is stored as 45 s.
  shown->comments.push_back({static_cast<std::uint32_t>(platform::currentClock().systemMs() / 1000), std::string()});
  setRun(shown);
  shown->saveEvent();
}
