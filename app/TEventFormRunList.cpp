// The run competitors list beside the tree: the selected run's entries, their names edited in
// place, sorted by a column, deleted, reset to empty seats.

#include <algorithm>

#include <QAction>
#include <QColor>
#include <QFont>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeWidget>

#include "app/TEventForm.h"
#include "app/TEventFormLinks.h"
#include "app/TSeatDrawing.h"
#include "app/TregistrationForm.h"
#include "controls/QtText.h"
#include "controls/TDialogs.h"
#include "controls/TEditableListView.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "event/TCompetitorInfo.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/Prompts.h"

void TEventForm::connectRunCompetitorsList() {
  TEditableListView* lv = lvRunCompetitorsList;
  lv->setColumns({{QStringLiteral("№п/п"), 45, taLeftJustify, 0},
                  {QStringLiteral("Ст. №"), 50, taLeftJustify, 0},
                  {QStringLiteral("Класс"), 50, taLeftJustify, 0},
                  {QStringLiteral("Фамилия, Имя"), 120, taLeftJustify, 1}});
  lv->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lv->setShowGrid(true);
  lv->OnData = [this](TListItem& item) { lvRunCompetitorsListData(item); };
  lv->OnGetFontForItem = [this](int row, QFont& font, QColor& colour) {
    lvRunCompetitorsListGetFontForItem(row, font, colour);
  };
  lv->OnBeforeEdit = [this](int row, int sub) { lvRunCompetitorsListBeforeEdit(row, sub); };
  lv->OnDataChanged = [this](int row, int sub, const QString& text, int dataIndex) {
    lvRunCompetitorsListDataChanged(row, sub, text, dataIndex);
  };
  lv->OnColumnClick = [this](int column) { lvRunCompetitorsListColumnClick(column); };
  lv->OnDblClick = [this] { lvRunCompetitorsListDblClick(); };
  lv->OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) { lvRunCompetitorsListKeyDown(key, shift); };
  lv->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lv, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (QAction* chosen = kqt::dialogs().execMenu(*puCompetitors, lvRunCompetitorsList->viewport()->mapToGlobal(pos)))
      chosen->trigger();
  });
  connect(MenuItem1, &QAction::triggered, this, &TEventForm::MenuItem1Click);
  connect(mDeleteCompetitor, &QAction::triggered, this, &TEventForm::mDeleteCompetitorClick);
  connect(N5, &QAction::triggered, this, &TEventForm::N5Click);
  connect(N6, &QAction::triggered, this, &TEventForm::N6Click);
  connect(N7, &QAction::triggered, this, &TEventForm::N7Click);
  connect(tvEvent, &QTreeWidget::currentItemChanged, this, [this] { tvEventChange(); });
}

TRun* TEventForm::selectedRun() const {
  const QTreeWidgetItem* node = selectedNode();
  return node == nullptr ? nullptr : nodeRun(node);
}

std::vector<TRunCompetitor*> TEventForm::selectedEntries(TRun& run) const {
  std::vector<TRunCompetitor*> entries;
  QItemSelectionModel* selection = lvRunCompetitorsList->selectionModel();
  for (int row = 0; row < run.competitorCount(); ++row)
    if (selection != nullptr && selection->isRowSelected(row, QModelIndex()))
      entries.push_back(run.competitors[static_cast<std::size_t>(row)]);
  return entries;
}

void TEventForm::tvEventChange() {
  TRun* run = selectedRun();
  editedEntry_ = nullptr;
  lvRunCompetitorsList->setItemCount(run == nullptr ? 0 : run->competitorCount());
  lvRunCompetitorsList->clearSelection();
  lvRunCompetitorsList->viewport()->update();
}

void TEventForm::lvRunCompetitorsListData(TListItem& item) {
  item.Caption = QString::number(item.Index + 1);
  TRun* run = selectedRun();
  if (run == nullptr || item.Index < 0 || item.Index >= run->competitorCount()) return;
  const TRunCompetitor* entry = run->competitors[static_cast<std::size_t>(item.Index)];
  QString className;
  if (const TCompetitorInfo* info = currentEvent->findCompetitorById(entry->getId()))
    className = kqt::fromAnsi(currentEvent->getClassShortName(info->getClassId()));
  item.SubItems << QString::number(entry->getNumber()) << className << kqt::fromAnsi(entry->getName());
}

void TEventForm::lvRunCompetitorsListGetFontForItem(int itemIndex, QFont&, QColor& fontColor) {
  TRun* run = selectedRun();
  if (run == nullptr || itemIndex < 0 || itemIndex >= run->competitorCount()) return;
  // Grey until the first passing.
  fontColor = run->competitors[static_cast<std::size_t>(itemIndex)]->getState() == 0 ? QColor(128, 128, 128)
                                                                                      : QColor(Qt::black);
}

void TEventForm::lvRunCompetitorsListBeforeEdit(int itemIndex, int) {
  TRun* run = selectedRun();
  editedEntry_ = run != nullptr && itemIndex >= 0 && itemIndex < run->competitorCount()
                     ? run->competitors[static_cast<std::size_t>(itemIndex)]
                     : nullptr;
}

void TEventForm::lvRunCompetitorsListDataChanged(int, int, const QString& text, int) {
  TRunCompetitor* entry = editedEntry_;
  editedEntry_ = nullptr;
  TRun* run = selectedRun();
  // The entry may have gone while the editor was open (a delete, another run selected).
  if (entry == nullptr || run == nullptr ||
      std::find(run->competitors.begin(), run->competitors.end(), entry) == run->competitors.end())
    return;
  entry->setName(kqt::toAnsi(text));
  if (eventFormLinks().refreshResults) eventFormLinks().refreshResults();
  lvRunCompetitorsList->viewport()->update();
}

void TEventForm::lvRunCompetitorsListColumnClick(int column) {
  TRun* run = selectedRun();
  if (run == nullptr) return;
  run->setSortColumn(column);
  lvRunCompetitorsList->viewport()->update();
}

void TEventForm::lvRunCompetitorsListDblClick() {
  TRun* run = selectedRun();
  const int row = lvRunCompetitorsList->getSelectedItem();
  if (run == nullptr || row < 0 || row >= run->competitorCount() || registrationForm == nullptr ||
      registrationForm->lvCompetitors == nullptr)
    return;
  const std::int32_t index = currentEvent->competitorIndexById(run->competitors[static_cast<std::size_t>(row)]->getId());
  if (index < 0) return;
  registrationForm->lvCompetitors->SelectItem(index, 1);
}

void TEventForm::lvRunCompetitorsListKeyDown(int& key, Qt::KeyboardModifiers) {
  if (key == Qt::Key_Delete) mDeleteCompetitorClick();
}

void TEventForm::MenuItem1Click() { lvRunCompetitorsList->selectAll(); }

void TEventForm::mDeleteCompetitorClick() {
  TRun* run = selectedRun();
  if (run == nullptr) return;
  if (platform::showPrompt(ownerWindow(), platform::ansi("Удалить из списка участников?"),
                           platform::ansi("Подтверждение"), platform::TPromptIcon::Warning,
                           platform::TPromptButtons::YesNo) != platform::TPromptAnswer::Yes)
    return;
  // Exactly the selected entries: two may share a registration id.
  TSeatDrawing::deleteEntries(*run, selectedEntries(*run));
  saveEvent();
  lvRunCompetitorsList->setItemCount(run->competitorCount());
  lvRunCompetitorsList->clearSelection();
  lvRunCompetitorsList->viewport()->update();
  // The run window may show this run: it must not read the entries that went.
  if (eventFormLinks().refreshResults) eventFormLinks().refreshResults();
}

void TEventForm::N5Click() {
  TRun* run = selectedRun();
  if (run == nullptr) return;
  if (platform::showPrompt(ownerWindow(), platform::ansi("Точно очистить?"), platform::ansi("Подтверждение"),
                           platform::TPromptIcon::Question,
                           platform::TPromptButtons::YesNo) != platform::TPromptAnswer::Yes)
    return;
  run->startingGrid.clear();
  TSeatDrawing::resetNames(*run);
  lvRunCompetitorsList->viewport()->update();
}

void TEventForm::N6Click() { seatsArrangeMode = 0; }
void TEventForm::N7Click() { seatsArrangeMode = 1; }
