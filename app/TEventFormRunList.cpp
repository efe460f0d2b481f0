// The run competitors list beside the tree: the selected run's entries, their names edited in
// place, sorted by a column, deleted, reset to empty seats.

#include <QAction>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QTreeWidget>
#include <algorithm>

#include "app/TEventForm.h"
#include "app/TSeatDrawing.h"
#include "controls/QtText.h"
#include "controls/TCompetitorDragObject.h"
#include "controls/TDialogs.h"
#include "controls/TEditableListView.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "event/TCompetitorInfo.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/Prompts.h"
#include "timing/TstartingGridForm.h"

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
  // A name being typed belongs to its entry: passings re-sort the run's entries under the
  // editor, a delete or another run takes rows away. The editor moves with the entry and
  // writes to its row, or closes unwritten once no row shows it.
  lv->OnGetItemKey = [this](int row) {
    const TRun* run = selectedRun();
    if (run == nullptr || row < 0 || row >= run->competitorCount()) return QVariant();
    const TRunCompetitor* entry = run->competitors[static_cast<std::size_t>(row)];
    return TEditableListView::objectKey(entry, {entry->getId(), entry->getTransponder()});
  };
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
  connect(N9, &QAction::triggered, this, &TEventForm::N9Click);
  connect(tvEvent, &QTreeWidget::currentItemChanged, this, [this] { tvEventChange(); });
  // A Ctrl+click takes the selection off the current node without changing the current one.
  connect(tvEvent, &QTreeWidget::itemSelectionChanged, this, [this] { tvEventChange(); });
  lv->setDragEnabled(true);
  lv->OnStartDrag = [this](QMimeData& mime) { lvRunCompetitorsListStartDrag(mime); };
  lv->OnDragOver = [this](QObject* source, const QMimeData* mime, int x, int y, bool& accept) {
    lvRunCompetitorsListDragOver(source, mime, x, y, accept);
  };
  lv->OnDragDrop = [this](QObject* source, const QMimeData* mime, int x, int y) {
    lvRunCompetitorsListDragDrop(source, mime, x, y);
  };
  seatRandom.seed(static_cast<std::mt19937::result_type>(std::random_device{}() ^
                                                         static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch())));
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
  lvRunCompetitorsList->setItemCount(run == nullptr ? 0 : run->competitorCount());
  // A row pointed at in one run names nobody in the next: a single free competitor dropped
  // there must not take that row's seat.
  lvRunCompetitorsList->SelectItem(-1, -1);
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

void TEventForm::lvRunCompetitorsListDataChanged(int itemIndex, int, const QString& text, int) {
  // The list hands the row that shows the entry whose name was opened.
  TRun* run = selectedRun();
  if (run == nullptr || itemIndex < 0 || itemIndex >= run->competitorCount()) return;
  run->competitors[static_cast<std::size_t>(itemIndex)]->setName(kqt::toAnsi(text));
  saveEvent();
  if (calls.refreshResults) calls.refreshResults();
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
  if (run == nullptr || row < 0 || row >= run->competitorCount() || !calls.showRegistration) return;
  const std::int32_t index = currentEvent->competitorIndexById(run->competitors[static_cast<std::size_t>(row)]->getId());
  if (index >= 0) calls.showRegistration(index);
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
  if (calls.refreshResults) calls.refreshResults();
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
  // The seats are what the next drawing fills: a crash must not bring the old names back.
  saveEvent();
  lvRunCompetitorsList->viewport()->update();
}

void TEventForm::N6Click() { seatsArrangeMode = 0; }
void TEventForm::N7Click() { seatsArrangeMode = 1; }

void TEventForm::N9Click() {
  TRun* run = selectedRun();
  if (run == nullptr || startingGridForm == nullptr) return;
  startingGridForm->run = run;
  startingGridForm->ShowModal();
  // The fill from results may have added competitors to the run.
  if (selectedRun() != run) return;
  lvRunCompetitorsList->setItemCount(run->competitorCount());
  lvRunCompetitorsList->viewport()->update();
}

void TEventForm::lvRunCompetitorsListStartDrag(QMimeData& mime) {
  TRun* run = selectedRun();
  if (run == nullptr || currentEvent == nullptr) return;
  const TSeatDrawing::TDragContent content = TSeatDrawing::dragContent(*currentEvent, selectedEntries(*run));
  QStringList names;
  for (const std::string& name : content.names) names << kqt::fromAnsi(name);
  // The list hands a plain QMimeData: the format of the right object is copied into it.
  if (content.free) {
    const TFreeCompetitorDragObject object(lvRunCompetitorsList, content.ids, names);
    mime.setData(TFreeCompetitorDragObject::mimeFormat(), object.data(TFreeCompetitorDragObject::mimeFormat()));
  } else {
    const TCompetitorDragObject object(content.ids, names);
    mime.setData(TCompetitorDragObject::mimeFormat(), object.data(TCompetitorDragObject::mimeFormat()));
  }
}

void TEventForm::lvRunCompetitorsListDragOver(QObject*, const QMimeData* mime, int x, int y, bool& accept) {
  // Only competitors of this program: anything else, another copy's drag included, is refused.
  const auto free = TFreeCompetitorDragObject::fromMime(mime);
  accept = selectedRun() != nullptr && (free || TCompetitorDragObject::fromMime(mime));
  if (!accept) return;
  // A single free competitor from elsewhere goes to the row under the pointer.
  if (free && !free->fromRunList) {
    const int row = lvRunCompetitorsList->rowAt(y);
    (void)x;
    if (row >= 0) lvRunCompetitorsList->SelectItem(row, -1);
  }
}

void TEventForm::lvRunCompetitorsListDragDrop(QObject*, const QMimeData* mime, int x, int y) {
  // On a row the drag over made that row the current one. Below the rows nobody is pointed
  // at, whatever row the pointer crossed on its way.
  const std::int32_t pointed = lvRunCompetitorsList->rowAt(y) >= 0 ? lvRunCompetitorsList->getSelectedItem() : -1;
  dropOnNode(selectedNode(), mime, lvRunCompetitorsList->viewport()->mapToGlobal(QPoint(x, y)), true, pointed);
}

void TEventForm::dropOnNode(QTreeWidgetItem* node, const QMimeData* mime, QPoint globalPos, bool onList,
                            std::int32_t pointedRow) {
  TRun* run = node == nullptr ? nullptr : nodeRun(node);
  if (run == nullptr || currentEvent == nullptr) return;
  if (const auto registered = TCompetitorDragObject::fromMime(mime)) {
    std::vector<std::string> names;
    for (const QString& name : registered->names) names.push_back(kqt::toAnsi(name));
    if (TSeatDrawing::registeredDrop(*currentEvent, *run, registered->ids, names) ==
        TSeatDrawing::TRegisteredDrop::SharedTransponder) {
      platform::showPrompt(ownerWindow(),
                           platform::ansi("Одновременное участие\r\nв заезде с одинаковыми\r\nдатчиками недопустимо."),
                           platform::ansi("Ошибка"), platform::TPromptIcon::Error);
      return;
    }
    if (calls.refreshResults) calls.refreshResults();
    saveEvent();
    if (TRun* shown = selectedRun()) lvRunCompetitorsList->setItemCount(shown->competitorCount());
    lvRunCompetitorsList->clearSelection();
    lvRunCompetitorsList->viewport()->update();
    return;
  }
  const auto free = TFreeCompetitorDragObject::fromMime(mime);
  if (!free || free->ids.empty()) return;
  if (free->ids.size() > 1) {
    // The menu is a nested loop: the run may be gone when it closes.
    const std::int32_t runId = run->getRunId();
    if (QAction* chosen = kqt::dialogs().execMenu(*pmSeatsArrange, globalPos)) chosen->trigger();
    run = currentEvent == nullptr ? nullptr : currentEvent->findRunById(runId);
    if (run == nullptr) return;
  }
  std::vector<std::string> names;
  for (const QString& name : free->names) names.push_back(kqt::toAnsi(name));
  // A single competitor takes the row the operator points at on the list. Pointing at
  // nothing it takes the run's first seat: the list's cursor outlives earlier drops, deletes
  // and drags that only crossed a row, and names nobody.
  std::int32_t target = pointedRow;
  if (free->ids.size() == 1 && (target < 0 || target >= run->competitorCount())) {
    const std::vector<TRunCompetitor*> seats = TSeatDrawing::seats(*run);
    if (seats.empty()) {
      platform::showPrompt(ownerWindow(), platform::ansi("Не хватило мест!"), platform::ansi("Предупреждение"),
                           platform::TPromptIcon::Warning);
      return;
    }
    target = static_cast<std::int32_t>(std::find(run->competitors.begin(), run->competitors.end(), seats.front()) -
                                       run->competitors.begin());
  }
  const TSeatDrawing::TFreeDrop outcome =
      TSeatDrawing::freeDrop(*run, free->ids, names, target, seatsArrangeMode == 1, seatRandom);
  // A drawing kept only in memory would be lost to a crash, and drawing again seats people
  // differently.
  if (outcome != TSeatDrawing::TFreeDrop::Nothing) saveEvent();
  if (outcome == TSeatDrawing::TFreeDrop::NotEnoughSeats)
    platform::showPrompt(ownerWindow(), platform::ansi("Не хватило мест!"), platform::ansi("Предупреждение"),
                         platform::TPromptIcon::Warning);
  if (onList && calls.recalcFreeCompetitorResults) calls.recalcFreeCompetitorResults();
  lvRunCompetitorsList->clearSelection();
  lvRunCompetitorsList->viewport()->update();
}

bool TEventForm::tvEventDragOver(const QMimeData*, QPoint pos) const {
  const QTreeWidgetItem* node = tvEvent->itemAt(pos);
  return node != nullptr && nodeRun(node) != nullptr;
}

void TEventForm::tvEventDragDrop(const QMimeData* mime, QPoint pos) {
  dropOnNode(tvEvent->itemAt(pos), mime, tvEvent->viewport()->mapToGlobal(pos), false, -1);
}
