/*
 * Shows the open event's groups and runs as a two-level tree with the schedule below it, and lets
 * the user add, rename, edit and delete them. The tree nodes hold plain pointers to the event's
 * groups and runs, so nodes and objects must change together. A change goes into the event first,
 * then through refreshSchedule() to the lists, then through saveEvent() to disk; a new group does
 * the last two when its label is committed. Other windows are told through calls, whose entries
 * may be unbound and are tested before use. loadEvent() and clearEvent() begin and end the tie to
 * an event.
 */
#include "app/TEventForm.h"

#include <QAction>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/TRunSettingsValues.h"
#include "app/TrunSettingsForm.h"
#include "controls/QtText.h"
#include "controls/TCompetitorDragObject.h"
#include "controls/TDialogs.h"
#include "controls/TEditableListView.h"
#include "core/TRun.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/Prompts.h"

TEventForm* EventForm = nullptr;

namespace {

constexpr int kNodeDataRole = Qt::UserRole;

// Draws the node of the run being timed in bold; asks the run window at paint time, so the
// bold text follows the timed run at the next repaint.
class TEventTreeDelegate : public QStyledItemDelegate {
 public:
  TEventTreeDelegate(const TEventForm& form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}

  // A label editor is open. Its Return and Enter, which the editor does not take, go on to
  // the tree and must not open the editor again.
  bool editing() const { return openEditors_ > 0; }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The view calls createEditor() and destroyEditor() in pairs, so a count above zero means an
    // open editor. The counter is mutable because both overrides are const.
    ++openEditors_;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    --openEditors_;
    QStyledItemDelegate::destroyEditor(editor, index);
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // A top-level node keeps a group under the same role, so the pointer may be read as a run only
    // when the index has a parent.
    const TRun* run = index.parent().isValid() ? static_cast<TRun*>(index.data(kNodeDataRole).value<void*>()) : nullptr;
    // Without the null test two null pointers would match, and the group nodes would turn bold
    // whenever no run is timed.
    option->font.setBold(run != nullptr && run == form_.timedRun());
  }

 private:
  const TEventForm& form_;
  mutable int openEditors_ = 0;
};

// Hands the same pointer back, so an object can be created, named and stored in one expression.
template <class T>
T* named(T* object, const char* name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption) {
  return named(new QPushButton(QString::fromUtf8(caption), parent), name);
}

QAction* menuItem(QMenu* menu, const char* name, const char* caption) {
  QAction* action = menu->addAction(QString::fromUtf8(caption));
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

}  // namespace

TEventForm::TEventForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("EventForm"));
  setWindowTitle(QStringLiteral("Группы и заезды"));
  buildControls();
  FormCreate();
}

// Parts from the tree's signals first, then from the event's listener, and ends the event last.
// The event goes either through closeOpenEvent or, when that call is unbound, by the delete at the
// end, never by both.
TEventForm::~TEventForm() {
  if (EventForm == this) EventForm = nullptr;
  // An open label editor commits when it goes; by then there is no form to rename with.
  disconnect(tvEvent->itemDelegate(), nullptr, this, nullptr);
  // Nor may the tree's selection, which goes with the tree, refill a list of a form that went.
  disconnect(tvEvent, nullptr, this, nullptr);
  // The run window and the registration page have gone: nobody is left to hear of its runs.
  if (currentEvent != nullptr) currentEvent->setRunsDestroyedListener({});
  // Emptied while the event still exists, so the list has no rows left to ask about once it is
  // gone.
  lvSchedule->setItemCount(0);
  if (currentEvent == nullptr) return;
  if (calls.closeOpenEvent) {
    // The main window's event: closed the one way every holder of its runs hears of it,
    // which saves it.
    calls.closeOpenEvent();
    // EventForm is already null at this point, so a closing call that goes through the global
    // skips this form's clearEvent(), and the pointer has to be dropped here.
    currentEvent = nullptr;
    return;
  }
  // Without a main window the event was handed to this form alone; deleting it saves it.
  TSportEvent* event = currentEvent;
  // Dropped before the delete, so nothing that runs while the event saves itself and goes can
  // reach it through this form.
  currentEvent = nullptr;
  delete event;
}

// Creates the menus, then the widgets and their layouts, and makes the connections last, as these
// need the finished objects. The parts are children of the form or of one another, so Qt deletes
// them with it.
void TEventForm::buildControls() {
  puEventTree = named(new QMenu(this), "puEventTree");
  N1 = menuItem(puEventTree, "N1", "Новая группа");
  N2 = menuItem(puEventTree, "N2", "Новый заезд");
  N3 = menuItem(puEventTree, "N3", "Настройки заезда");
  N4 = menuItem(puEventTree, "N4", "Удалить");
  puCompetitors = named(new QMenu(this), "puCompetitors");
  MenuItem1 = menuItem(puCompetitors, "MenuItem1", "Выделить все");
  mDeleteCompetitor = menuItem(puCompetitors, "mDeleteCompetitor", "Удалить");
  N8 = named(puCompetitors->addSeparator(), "N8");
  N5 = menuItem(puCompetitors, "N5", "Сбросить имена");
  N9 = menuItem(puCompetitors, "N9", "Стартовая решетка");
  pmSeatsArrange = named(new QMenu(this), "pmSeatsArrange");
  N6 = menuItem(pmSeatsArrange, "N6", "По порядку");
  N7 = menuItem(pmSeatsArrange, "N7", "Перемешать");

  Splitter1 = named(new QSplitter(Qt::Vertical, this), "Splitter1");
  gbGroups = named(new QGroupBox(QStringLiteral("Группы и заезды"), Splitter1), "gbGroups");
  GroupBox2 = named(new QGroupBox(QStringLiteral("Группы"), gbGroups), "GroupBox2");
  bAddGroup = button(GroupBox2, "bAddGroup", "Добавить");
  bEditGroup = button(GroupBox2, "bEditGroup", "Изменить");
  bDeleteGroup = button(GroupBox2, "bDeleteGroup", "Удалить");
  auto* groupButtons = new QHBoxLayout(GroupBox2);
  groupButtons->addWidget(bAddGroup);
  groupButtons->addWidget(bEditGroup);
  groupButtons->addWidget(bDeleteGroup);
  GroupBox3 = named(new QGroupBox(QStringLiteral("Заезды"), gbGroups), "GroupBox3");
  bAddRun = button(GroupBox3, "bAddRun", "Добавить");
  bEditRun = button(GroupBox3, "bEditRun", "Свойства");
  bDeleteRun = button(GroupBox3, "bDeleteRun", "Удалить");
  auto* runButtons = new QHBoxLayout(GroupBox3);
  runButtons->addWidget(bAddRun);
  runButtons->addWidget(bEditRun);
  runButtons->addWidget(bDeleteRun);

  Panel1 = named(new QWidget(gbGroups), "Panel1");
  Splitter2 = named(new QSplitter(Qt::Horizontal, Panel1), "Splitter2");
  tvEvent = named(new QTreeWidget(Splitter2), "tvEvent");
  tvEvent->setHeaderHidden(true);
  tvEvent->setIndentation(19);
  // The tree's own ways to start an edit are off; startEditing() is the one way in, which keeps
  // run labels closed to editing.
  tvEvent->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvEvent->setSelectionMode(QAbstractItemView::SingleSelection);
  tvEvent->setContextMenuPolicy(Qt::CustomContextMenu);
  // A view does not own its delegate, so the tree is passed as parent to have it deleted along
  // with the tree.
  tvEvent->setItemDelegate(new TEventTreeDelegate(*this, tvEvent));
  // Gives the selection the same colours without focus as with it, so the chosen group or run
  // stays visible while the user works in another list.
  QPalette palette = tvEvent->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  tvEvent->setPalette(palette);
  lvRunCompetitorsList = named(new TEditableListView(Splitter2), "lvRunCompetitorsList");
  Splitter2->setSizes({213, 400});
  auto* panelLayout = new QVBoxLayout(Panel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(Splitter2);
  auto* buttonsRow = new QHBoxLayout;
  buttonsRow->addWidget(GroupBox2);
  buttonsRow->addWidget(GroupBox3);
  buttonsRow->addStretch();
  auto* groupsLayout = new QVBoxLayout(gbGroups);
  groupsLayout->addLayout(buttonsRow);
  groupsLayout->addWidget(Panel1, 1);

  gbSchedule = named(new QGroupBox(QStringLiteral("Расписание"), Splitter1), "gbSchedule");
  lvSchedule = named(new TEditableListView(gbSchedule), "lvSchedule");
  lvSchedule->setColumns({{QStringLiteral("Время"), 60, taLeftJustify, 0},
                          {QStringLiteral("Событие"), 90, taLeftJustify, 0},
                          {QStringLiteral("Группа"), 90, taLeftJustify, 0}});
  lvSchedule->setSelectionMode(QAbstractItemView::SingleSelection);
  lvSchedule->setShowGrid(true);
  GroupBox5 = named(new QGroupBox(QStringLiteral("Расписание"), gbSchedule), "GroupBox5");
  Button5 = button(GroupBox5, "Button5", "Печать");
  auto* printLayout = new QVBoxLayout(GroupBox5);
  printLayout->addWidget(Button5);
  printLayout->addStretch();
  auto* scheduleLayout = new QHBoxLayout(gbSchedule);
  scheduleLayout->addWidget(lvSchedule, 1);
  scheduleLayout->addWidget(GroupBox5);
  Splitter1->setSizes({265, 200});
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(0, 0, 0, 0);
  all->addWidget(Splitter1);

  connect(bAddGroup, &QPushButton::clicked, this, &TEventForm::bAddGroupClick);
  connect(N1, &QAction::triggered, this, &TEventForm::bAddGroupClick);
  connect(bEditGroup, &QPushButton::clicked, this, &TEventForm::bEditGroupClick);
  connect(bDeleteGroup, &QPushButton::clicked, this, &TEventForm::bDeleteGroupClick);
  connect(bAddRun, &QPushButton::clicked, this, &TEventForm::bAddRunClick);
  connect(N2, &QAction::triggered, this, &TEventForm::bAddRunClick);
  connect(bEditRun, &QPushButton::clicked, this, &TEventForm::bEditRunClick);
  connect(bDeleteRun, &QPushButton::clicked, this, &TEventForm::bDeleteRunClick);
  connect(N3, &QAction::triggered, this, &TEventForm::N3Click);
  connect(N4, &QAction::triggered, this, &TEventForm::N4Click);
  connect(Button5, &QPushButton::clicked, this, &TEventForm::Button5Click);
  // The label edit ends through the delegate: commitData comes for every committed edit,
  // an unchanged text included, and never for a relabelling by the program.
  connect(tvEvent->itemDelegate(), &QAbstractItemDelegate::commitData, this, [this](QWidget* editor) {
    // The signal carries the editor but not its node. The current item stands in for it, which
    // holds because startEditing() makes the node current before it opens the editor.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) tvEventEdited(tvEvent->currentItem(), line->text());
  });
  connect(tvEvent, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (QAction* chosen = kqt::dialogs().execMenu(*puEventTree, tvEvent->viewport()->mapToGlobal(pos)))
      chosen->trigger();
  });
  connect(tvEvent, &QTreeWidget::itemDoubleClicked, this, [this] { tvEventDblClick(); });
  // Mouse and drag events arrive at the viewport, key presses at the tree itself, so the filter
  // has to sit on both.
  tvEvent->viewport()->installEventFilter(this);
  tvEvent->installEventFilter(this);
  tvEvent->viewport()->setAcceptDrops(true);
  connectRunCompetitorsList();

  lvSchedule->OnData = [this](TListItem& item) {
    // The row count may still be the old one while runs are being destroyed.
    if (currentEvent == nullptr || item.Index < 0 || item.Index >= currentEvent->scheduleCount()) return;
    item.Caption = kqt::fromAnsi(currentEvent->getScheduleTimeText(item.Index));
    item.SubItems << kqt::fromAnsi(currentEvent->getScheduleRunName(item.Index))
                  << kqt::fromAnsi(currentEvent->getScheduleGroupName(item.Index));
  };
  lvSchedule->OnGetFontForItem = [this](int row, QFont& font, QColor&) {
    const bool timed = currentEvent != nullptr && row >= 0 && row < currentEvent->scheduleCount() &&
                       currentEvent->getScheduleRun(row) == timedRun() && timedRun() != nullptr;
    font.setBold(timed);
  };
  lvSchedule->OnSelectItem = [this](int row, bool selected) { lvScheduleSelectItem(row, selected); };
  lvSchedule->OnDblClick = [this] { lvScheduleDblClick(); };
  // The schedule takes no drops: a drag over it is refused, and the drop handler does nothing.
  lvSchedule->OnDragOver = [](QObject*, const QMimeData*, int, int, bool& accept) { accept = false; };
  lvSchedule->OnDragDrop = [](QObject*, const QMimeData*, int, int) {};
}

// An unbound call counts as no timed run, and nothing is drawn bold then.
TRun* TEventForm::timedRun() const { return calls.timedRun ? calls.timedRun() : nullptr; }

// Docks the form in its parent's layout and gives the parent one without margins when it has none.
// Without a parent the form stays a window of its own.
void TEventForm::FormCreate() {
  if (auto* page = parentWidget()) {
    if (page->layout() == nullptr) (new QVBoxLayout(page))->setContentsMargins(0, 0, 0, 0);
    page->layout()->addWidget(this);
  }
}

void* TEventForm::ownerWindow() { return static_cast<QWidget*>(window()); }

// The label carries the start time as well as the name, so a change of either one needs a new
// label.
QString TEventForm::runLabel(const TRun& run) {
  return kqt::fromAnsi(platform::formatTimeHN(run.getStartTime()) + " - " + run.getRunName());
}

// Takes a group node or one of its run nodes: a run node is swapped for its parent first, so both
// lead to the same group. This relies on the tree having exactly two levels. A node whose data is
// not set yet gives null.
Vantor::TGroup* TEventForm::nodeGroup(const QTreeWidgetItem* node) {
  if (node == nullptr) return nullptr;
  if (node->parent() != nullptr) node = node->parent();
  return static_cast<Vantor::TGroup*>(node->data(0, kNodeDataRole).value<void*>());
}

// The parent is what tells the two kinds of node apart. For a group node the result is null, so
// its group pointer is never read as a run, and callers use that null to mean that no run is
// selected.
TRun* TEventForm::nodeRun(const QTreeWidgetItem* node) {
  if (node == nullptr || node->parent() == nullptr) return nullptr;
  return static_cast<TRun*>(node->data(0, kNodeDataRole).value<void*>());
}

// Asks for the selection, not the current item: the two can differ, because clearSelection()
// leaves the current item where it was.
QTreeWidgetItem* TEventForm::selectedNode() const {
  const QList<QTreeWidgetItem*> selected = tvEvent->selectedItems();
  return selected.isEmpty() ? nullptr : selected.front();
}

// Compares addresses and never reads through the pointer it is given, so it can also look for a
// run that may have been deleted meanwhile; null then means that the tree no longer has it.
// bEditRunClick() depends on this.
QTreeWidgetItem* TEventForm::nodeOfRun(const TRun* run) const {
  for (int g = 0; g < tvEvent->topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = tvEvent->topLevelItem(g);
    for (int r = 0; r < group->childCount(); ++r)
      if (nodeRun(group->child(r)) == run) return group->child(r);
  }
  return nullptr;
}

// Fills the tree from the event, and the schedule after it. The nodes keep the event's own
// pointers, so the event has to outlive them or be parted from through clearEvent().
void TEventForm::loadEvent(TSportEvent* event) {
  currentEvent = event;
  tvEvent->clear();
  if (event == nullptr) return;
  // The run window and the registration page must not keep a run the event destroys.
  event->setRunsDestroyedListener([this](const std::vector<TRun*>& runs) {
    if (calls.runsDestroyed) calls.runsDestroyed(runs);
  });
  for (std::int32_t g = 0; g < event->groupCount(); ++g) {
    Vantor::TGroup* group = event->getGroup(g);
    auto* groupNode = new QTreeWidgetItem(tvEvent, QStringList{kqt::fromAnsi(group->groupName())});
    groupNode->setData(0, kNodeDataRole, QVariant::fromValue<void*>(group));
    // Items are not editable by default, and run nodes do not get this flag, so a label editor can
    // open on groups only.
    groupNode->setFlags(groupNode->flags() | Qt::ItemIsEditable);
    for (std::int32_t r = 0; r < group->runCount(); ++r) {
      TRun* run = group->runAt(r);
      auto* runNode = new QTreeWidgetItem(groupNode, QStringList{runLabel(*run)});
      runNode->setData(0, kNodeDataRole, QVariant::fromValue<void*>(run));
    }
  }
  refreshSchedule();
  tvEvent->expandAll();
  // The event opens with nothing selected, so adding a run asks for a group until the user has
  // picked a node.
  tvEvent->setCurrentItem(nullptr);
  tvEvent->clearSelection();
}

void TEventForm::clearEvent() {
  // The caller deletes (or has deleted) the event: nothing may read it from here on, and
  // the destructor must not delete it a second time.
  currentEvent = nullptr;
  lvSchedule->setItemCount(0);
  if (calls.mainScheduleRows) calls.mainScheduleRows(0);
  tvEvent->clear();
}

// Has the event rebuild its schedule before the row count is read from it, then passes the same
// count to the main window's list. A changed start, run name or group name must come through here,
// or both lists go on showing the old schedule.
void TEventForm::refreshSchedule() {
  if (currentEvent == nullptr) return;
  currentEvent->rebuildSchedule();
  lvSchedule->setItemCount(currentEvent->scheduleCount());
  if (calls.refreshProtocolSources) calls.refreshProtocolSources();
  // A rename leaves the row count as it was, so the repaint is asked for separately.
  lvSchedule->viewport()->update();
  if (calls.mainScheduleRows) calls.mainScheduleRows(lvSchedule->itemCount());
}

void TEventForm::saveEvent() {
  if (currentEvent != nullptr) currentEvent->save(std::string(), 0);
}

// Sorts the group's runs and deals them out again over the existing nodes, node i taking run i. If
// runs A at 10:00 and B at 11:00 have nodes 0 and 1 and A moves to 12:00, node 0 becomes B and
// node 1 becomes A. A node kept from before the call may therefore stand for another run
// afterwards; look the run up again with nodeOfRun().
void TEventForm::refreshGroupRuns(QTreeWidgetItem* groupNode) {
  Vantor::TGroup* group = nodeGroup(groupNode);
  if (group == nullptr) return;
  group->sortRunsByStart();
  // Bounded by both counts, so neither the nodes nor the runs are read past their end if the
  // numbers differ.
  for (int i = 0; i < groupNode->childCount() && i < group->runCount(); ++i) {
    TRun* run = group->runAt(i);
    groupNode->child(i)->setData(0, kNodeDataRole, QVariant::fromValue<void*>(run));
    groupNode->child(i)->setText(0, runLabel(*run));
  }
  saveEvent();
}

QString TEventForm::runGroupName(const TRun* run) const {
  return currentEvent == nullptr ? QString() : kqt::fromAnsi(currentEvent->getRunGroupName(run));
}

// The node must be current before the editor opens, since the commit handler renames the current
// item. Scrolling to it first keeps the editor in view.
void TEventForm::startEditing(QTreeWidgetItem* node) {
  tvEvent->setFocus();
  tvEvent->setCurrentItem(node);
  tvEvent->scrollToItem(node);
  tvEvent->editItem(node, 0);
}

void TEventForm::bAddGroupClick() {
  if (currentEvent == nullptr) return;
  const QString name = QStringLiteral("Новая группа");
  auto* node = new QTreeWidgetItem(tvEvent, QStringList{name});
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  // The group joins the event at once under the default name, so the editor opened below only
  // renames it. Committing that editor refreshes the schedule and saves, even when the text is
  // unchanged.
  Vantor::TGroup* group = currentEvent->addGroup(kqt::toAnsi(name));
  node->setData(0, kNodeDataRole, QVariant::fromValue<void*>(group));
  startEditing(node);
}

void TEventForm::bEditGroupClick() {
  QTreeWidgetItem* node = selectedNode();
  if (node == nullptr || node->parent() != nullptr) return;
  startEditing(node);
}

// Writes the new name into the group only; the node's own label is set by the view, which stores
// the editor's text in its model.
void TEventForm::tvEventEdited(QTreeWidgetItem* node, const QString& text) {
  // Run names change only in the run dialog.
  if (node == nullptr || node->parent() != nullptr) return;
  Vantor::TGroup* group = nodeGroup(node);
  if (group == nullptr) return;
  group->setGroupName(kqt::toAnsi(text));
  refreshSchedule();
  saveEvent();
}

void TEventForm::bDeleteGroupClick() {
  QTreeWidgetItem* node = selectedNode();
  if (currentEvent == nullptr || node == nullptr || node->parent() != nullptr) return;
  Vantor::TGroup* group = nodeGroup(node);
  const std::string text = platform::ansi("Удалить группу '") + group->groupName() +
                           platform::ansi("'?\r\nВсе данные этой группы будут утеряны!");
  if (platform::showPrompt(ownerWindow(), text, platform::ansi("Требуется подтверждение"),
                           platform::TPromptIcon::Question,
                           platform::TPromptButtons::YesNo) != platform::TPromptAnswer::Yes)
    return;
  // The node goes before the group, because it and its child nodes point at the group and its
  // runs. Deleting the item deletes its children too.
  delete node;
  currentEvent->deleteGroup(group);
  refreshSchedule();
  saveEvent();
}

void TEventForm::bDeleteRunClick() {
  QTreeWidgetItem* node = selectedNode();
  TRun* run = nodeRun(node);
  if (currentEvent == nullptr || run == nullptr) return;
  const std::string text =
      platform::ansi("Удалить заезд '") + run->getRunName() + platform::ansi("'?\r\nВсе данные заезда будут утеряны!");
  if (platform::showPrompt(ownerWindow(), text, platform::ansi("Требуется подтверждение"),
                           platform::TPromptIcon::Question,
                           platform::TPromptButtons::YesNo) != platform::TPromptAnswer::Yes)
    return;
  // Taken while the node still exists, as the group is found through it. The node then goes before
  // the run it points at.
  Vantor::TGroup* group = nodeGroup(node);
  delete node;
  group->removeRun(run);
  refreshSchedule();
  saveEvent();
}

// The same menu entry serves both kinds of node: a node with a parent is a run and opens the run
// dialog, one without is a group and opens the label editor.
void TEventForm::N3Click() {
  QTreeWidgetItem* node = selectedNode();
  if (node == nullptr) return;
  if (node->parent() != nullptr)
    bEditRunClick();
  else
    bEditGroupClick();
}

void TEventForm::N4Click() {
  QTreeWidgetItem* node = selectedNode();
  if (node == nullptr) return;
  if (node->parent() != nullptr)
    bDeleteRunClick();
  else
    bDeleteGroupClick();
}

void TEventForm::tvEventDblClick() {
  if (nodeRun(selectedNode()) != nullptr) bEditRunClick();
}

// True means the key opened the editor and is used up; eventFilter() then keeps it from the tree.
// With a run or nothing selected the key is left to the tree.
bool TEventForm::tvEventKeyDown(int key) {
  if (key != Qt::Key_F2 && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  QTreeWidgetItem* node = selectedNode();
  if (node == nullptr || node->parent() != nullptr) return false;
  startEditing(node);
  return true;
}

void TEventForm::tvEventClick() {
  // Only the handlers open the label editor, so a click has no editing state to reset.
}

// Acts for whichever button was pressed, so a right click selects the node under the pointer
// before the menu asks for the selected one. A press on empty space drops the selection, and the
// menu's entries then find no node left over from earlier.
void TEventForm::tvEventMouseDown(Qt::MouseButton, QPoint pos) {
  QTreeWidgetItem* node = tvEvent->itemAt(pos);
  if (node != nullptr) {
    tvEvent->setCurrentItem(node);
  } else {
    tvEvent->clearSelection();
    tvEvent->setCurrentItem(nullptr);
  }
}

// Drag events are answered completely here and end with true. Mouse presses and releases are only
// looked at and go on to the tree, which still handles them itself.
bool TEventForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tvEvent->viewport()) {
    // Drops only: the tree makes no moves of its own. The enter accepts the two drag
    // objects, else Qt sends no move or drop here.
    if (event->type() == QEvent::DragEnter) {
      // Only the kind of data is tested on entering; whether the place under the pointer takes it
      // is asked again at each move through tvEventDragOver().
      auto* enter = static_cast<QDragEnterEvent*>(event);
      if (TCompetitorDragObject::fromMime(enter->mimeData()) || TFreeCompetitorDragObject::fromMime(enter->mimeData()))
        enter->acceptProposedAction();
      else
        enter->ignore();
      return true;
    }
    if (event->type() == QEvent::DragMove) {
      auto* move = static_cast<QDragMoveEvent*>(event);
      if (tvEventDragOver(move->mimeData(), move->position().toPoint()))
        move->acceptProposedAction();
      else
        move->ignore();
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      tvEventDragDrop(drop->mimeData(), drop->position().toPoint());
      drop->acceptProposedAction();
      return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      tvEventMouseDown(mouse->button(), mouse->position().toPoint());
    } else if (event->type() == QEvent::MouseButtonRelease) {
      tvEventClick();
    }
  } else if (watched == tvEvent && event->type() == QEvent::KeyPress) {
    // The cast holds because buildControls() gives the tree this delegate; setting another type
    // there means changing this line too.
    if (!static_cast<TEventTreeDelegate*>(tvEvent->itemDelegate())->editing() &&
        tvEventKeyDown(static_cast<QKeyEvent*>(event)->key()))
      return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Passes a new selection on to the main window's schedule. The deselection of the old row is left
// out, so only the row now chosen is sent.
void TEventForm::lvScheduleSelectItem(int row, bool selected) {
  if (!selected || row < 0) return;
  if (calls.mainScheduleSelect) calls.mainScheduleSelect(row);
}

void TEventForm::lvScheduleDblClick() {
  const int row = lvSchedule->getSelectedItem();
  // Tested against the event's count, not the list's, since the list can briefly show more rows
  // than the event still has.
  if (currentEvent == nullptr || row < 0 || row >= currentEvent->scheduleCount()) return;
  TRun* run = currentEvent->getScheduleRun(row);
  // The page comes to the front first, so the run window is already in view when it is told to
  // show the run.
  if (calls.showTimingPage) calls.showTimingPage();
  if (calls.showRun) calls.showRun(run);
}

void TEventForm::Button5Click() {
  if (currentEvent == nullptr) return;
  if (!calls.previewSchedule) return;
  TSportEvent* event = currentEvent;
  // The painter holds the event by pointer, so it may be called only while this event is open.
  calls.previewSchedule([event](platform::TPrintDocument& page) { event->printSchedule(page); });
}

// Each pass of the loop adds one run. The add-and-continue result starts another pass, and as the
// run just added is then selected, its parent becomes the target and the next run joins the same
// group. Every pass checks the event and the selection afresh, because the dialog may have been
// open for a long time.
void TEventForm::bAddRunClick() {
  for (;;) {
    if (currentEvent == nullptr || runSettingsForm == nullptr) return;
    QTreeWidgetItem* node = selectedNode();
    if (node == nullptr) {
      platform::showPrompt(ownerWindow(), platform::ansi("Укажите группу, в которую добавлять заезд"),
                           platform::ansi("Ошибка"), platform::TPromptIcon::Warning);
      return;
    }
    QTreeWidgetItem* groupNode = node->parent() != nullptr ? node->parent() : node;
    TrunSettingsForm& dialog = *runSettingsForm;
    dialog.eRunName->setText(QStringLiteral("Новый заезд"));
    dialog.fillTemplates();
    const platform::TDateTime start = runsettings::offeredRunStart();
    dialog.showStart(start);
    // Adding and editing share one dialog object, so this button is shown for adding only and
    // hidden again as soon as the dialog returns, whatever the result.
    dialog.bAddContinue->show();
    dialog.schemaEvent = currentEvent;
    dialog.fillSchemas();
    const TRunSettingsValues shownAtLoad = dialog.shownValues();
    // The start offered keeps its seconds, which the pickers do not show.
    TRunSettingsValues offered = shownAtLoad;
    // Keeps the time of day and drops the whole days: 45000.75 gives 0.75. The absolute value is
    // for negative dates, where -1.25 leaves -0.25 and so gives 0.25.
    offered.startTime = std::fabs(start - std::trunc(start));
    TSportEvent* event = currentEvent;
    const int result = kqt::dialogs().execDialog(dialog);
    dialog.bAddContinue->hide();
    if (result != QDialog::Accepted && result != TrunSettingsForm::AddContinueResult) return;
    // The event or the group may have gone while the dialog was open.
    if (currentEvent != event || tvEvent->indexOfTopLevelItem(groupNode) < 0) return;
    // Three sets of values meet here: what was offered, what the fields showed of it before the
    // user came, and what they show now.
    const TRunSettingsValues values = TRunSettingsValues::keepUntouched(offered, shownAtLoad, dialog.shownValues());
    TRun* run = event->addRun(nodeGroup(groupNode), values.runName);
    values.storeInto(*run, true, ownerWindow());
    auto* runNode = new QTreeWidgetItem(groupNode, QStringList{runLabel(*run)});
    runNode->setData(0, kNodeDataRole, QVariant::fromValue<void*>(run));
    tvEvent->setFocus();
    tvEvent->setCurrentItem(runNode);
    refreshSchedule();
    // Worked out before the loop turns, since the next pass asks offeredRunStart() for the start
    // to show.
    runsettings::proposeNextRunStart(values.startDate, values.startTime, run->getFinishMode(), run->getTotalTime());
    saveEvent();
    if (result != TrunSettingsForm::AddContinueResult) return;
  }
}

// Edits the selected run in the dialog that adding uses. It keeps the run's stored values beside
// what the fields showed of them, so a detail the fields cannot show is not lost when the user
// leaves that field alone.
void TEventForm::bEditRunClick() {
  TRun* run = nodeRun(selectedNode());
  if (currentEvent == nullptr || run == nullptr || runSettingsForm == nullptr) return;
  TrunSettingsForm& dialog = *runSettingsForm;
  dialog.fillTemplates();
  const TRunSettingsValues stored = TRunSettingsValues::fromRun(*run);
  dialog.showValues(stored);
  dialog.selectTemplate(stored.reportTemplate);
  dialog.schemaEvent = currentEvent;
  dialog.fillSchemas();
  dialog.selectSchema(stored.pointsSchemaName);
  const TRunSettingsValues shownAtLoad = dialog.shownValues();
  TSportEvent* event = currentEvent;
  if (kqt::dialogs().execDialog(dialog) != QDialog::Accepted) return;
  // The run may have been deleted while the dialog was open.
  QTreeWidgetItem* node = currentEvent == event ? nodeOfRun(run) : nullptr;
  // Only past this test may the run be read or written; up to here its address was merely
  // compared.
  if (node == nullptr) return;
  TRunSettingsValues::keepUntouched(stored, shownAtLoad, dialog.shownValues()).storeInto(*run, false, ownerWindow());
  refreshSchedule();
  saveEvent();
  node->setText(0, runLabel(*run));
  refreshGroupRuns(node->parent());
  // The re-sort moves the runs across the group's nodes: the selection stays with the edited
  // run, and so does the run competitors list.
  if (QTreeWidgetItem* edited = nodeOfRun(run)) tvEvent->setCurrentItem(edited);
  // New settings can change the results, so the run is recalculated before its competitors are
  // sorted, and the other windows are told last, when there is a finished result to show.
  run->applyQualificationLaps();
  run->recalculate(0);
  run->sortCompetitors();
  if (calls.refreshResults) calls.refreshResults();
  if (calls.recalcFreeCompetitorResults) calls.recalcFreeCompetitorResults();
}
