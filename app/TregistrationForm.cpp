/*
 * Shows an open event's classes, registered competitors and free competitors in three editable
 * lists, and writes edits back to the event model. The lists hold no data of their own: they are
 * given a row count, ask for each row through callbacks, and report edits, keys and header clicks
 * the same way. Buttons, menu items and keys lead to the same click handlers, which change the
 * event, reset the row count and schedule a repaint. The event is looked up anew in each handler
 * through calls.currentEvent, so calls must be bound before an event is shown. The state shared
 * between handlers is resultRuns, which has to match the result columns of the free competitors
 * list position by position.
 */
#include "app/TregistrationForm.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "app/TFreeCompetitorColumns.h"
#include "controls/QtPrompts.h"
#include "controls/QtText.h"
#include "controls/TCompetitorDragObject.h"
#include "controls/TDialogs.h"
#include "controls/TEditableListView.h"
#include "core/TRun.h"
#include "event/TPointsSchemas.h"
#include "event/TSportEvent.h"
// The generated setupUi names its parameter like the form's global instance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_TregistrationForm.h"
#pragma GCC diagnostic pop

// The constructor does not set this pointer; whoever creates the page assigns it. The destructor
// resets it.
TregistrationForm* registrationForm = nullptr;

namespace {

// The model's texts come in two forms: class and competitor records give UTF-16 and pass through
// here, while schema names, class short names looked up by id and free competitor names are 8-bit
// and go through kqt::fromAnsi.
QString fromUtf16(const std::u16string& text) { return QString::fromStdU16String(text); }

// The dragged rows as the drag objects carry them: ids and names, same order.
std::pair<std::vector<std::int32_t>, QStringList> dragFields(const std::vector<registration::TDragRow>& rows) {
  // Both lists are filled in the same pass, so entry i of the ids and entry i of the names belong
  // to the same row.
  std::pair<std::vector<std::int32_t>, QStringList> fields;
  for (const registration::TDragRow& row : rows) {
    fields.first.push_back(row.id);
    fields.second << row.name;
  }
  return fields;
}

TCompetitorDragObject competitorDragObject(const std::vector<registration::TDragRow>& rows) {
  const auto [ids, names] = dragFields(rows);
  return TCompetitorDragObject(ids, names);
}

// Not from the event editor's run list: no source list.
TFreeCompetitorDragObject freeCompetitorDragObject(const std::vector<registration::TDragRow>& rows) {
  const auto [ids, names] = dragFields(rows);
  return TFreeCompetitorDragObject(nullptr, ids, names);
}

bool askYesNo(QWidget* owner, const QString& text, const QString& caption) {
  // Anything but an explicit Yes counts as a refusal, so callers can return or skip the change on
  // false.
  return kqt::showPrompt(owner, text, caption, platform::TPromptIcon::Question, platform::TPromptButtons::YesNo) ==
         platform::TPromptAnswer::Yes;
}

// The common settings of the page's lists; the list goes to the left of its box's buttons.
TEditableListView* makeList(QWidget* box, const char* name, std::vector<TListColumn> columns) {
  auto* list = new TEditableListView(box);
  list->setObjectName(QString::fromLatin1(name));
  list->setColumns(columns);
  list->setShowGrid(true);
  // The cast is unchecked: the box must already have a QHBoxLayout from the form's design.
  // Position 0 puts the list before the buttons, and stretch 1 lets it take the spare width.
  static_cast<QHBoxLayout*>(box->layout())->insertWidget(0, list, 1);
  return list;
}

}  // namespace

// The order of the last three calls matters: the menus are attached to lists that must exist by
// then, and the handlers connect to both lists and menu actions. The widget fields are plain
// pointers into what setupUi created, so they are valid only after it has run.
TregistrationForm::TregistrationForm(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TregistrationForm>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Widget);
  PageControl1 = ui_->PageControl1;
  TabSheet1 = ui_->TabSheet1;
  Splitter1 = ui_->Splitter1;
  gbClasses = ui_->gbClasses;
  gbCompetitors = ui_->gbCompetitors;
  bAddClass = ui_->bAddClass;
  bRemoveClass = ui_->bRemoveClass;
  bPointsSchemas = ui_->bPointsSchemas;
  bAddCompetitor = ui_->bAddCompetitor;
  bRemoveCompetitor = ui_->bRemoveCompetitor;
  Дополнительная = ui_->tsAdditional;
  // The designer calls this tab tsAdditional; renaming the object makes lookups by object name
  // agree with the field.
  Дополнительная->setObjectName(QStringLiteral("Дополнительная"));
  GroupBox1 = ui_->GroupBox1;
  bAddFreeCompetitor = ui_->bAddFreeCompetitor;
  bRemoveFreeCompetitor = ui_->bRemoveFreeCompetitor;
  bResultsRecalc = ui_->bResultsRecalc;
  // The classes box keeps its 132 pixels; the competitors box takes the rest.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({132, 400});

  buildLists();
  buildMenus();
  connectHandlers();
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
TregistrationForm::~TregistrationForm() {
  // The global is cleared only if it points to this instance, so destroying a second page leaves
  // the first one reachable.
  if (registrationForm == this) registrationForm = nullptr;
}

void TregistrationForm::buildLists() {
  // Column positions are a contract with the handlers: column 0 is the row's Caption, column n is
  // the n-th SubItem. Here 1 is the name, which also titles the menu items, and 4 the points
  // schema, which has a drop-down. Inserting a column means changing those numbers too.
  lvClasses = makeList(gbClasses, "lvClasses",
                       {{QStringLiteral("№"), 30, taLeftJustify, 0},
                        {QStringLiteral("Название"), 140, taLeftJustify, 1},
                        {QStringLiteral("Сокр. название"), 100, taLeftJustify, 1},
                        {QStringLiteral("Кол-во"), 50, taLeftJustify, 0},
                        {QStringLiteral("Схема очков"), 80, taLeftJustify, 2}});
  lvClasses->setSelectionMode(QAbstractItemView::SingleSelection);

  // Column 4, the class, is the one the drop-down handler fills and the change handler checks by
  // index.
  lvCompetitors = makeList(gbCompetitors, "lvCompetitors",
                           {{QStringLiteral("#"), 30, taLeftJustify, 0},
                            {QStringLiteral("Номер"), 45, taRightJustify, 1},
                            {QStringLiteral("ФИО"), 110, taLeftJustify, 1},
                            {QStringLiteral("Модель"), 60, taLeftJustify, 1},
                            {QStringLiteral("Класс"), 50, taLeftJustify, 2},
                            {QStringLiteral("Датчик"), 50, taRightJustify, 1}});
  lvCompetitors->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvCompetitors->setDragEnabled(true);

  // These two columns are the fixed part; setResultColumns keeps them and appends one column per
  // run after them.
  lvFreeCompetitors =
      makeList(GroupBox1, "lvFreeCompetitors",
               {{QStringLiteral("#"), 30, taLeftJustify, 0}, {QStringLiteral("ФИО"), 120, taLeftJustify, 1}});
  lvFreeCompetitors->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvFreeCompetitors->setDragEnabled(true);
}

void TregistrationForm::buildMenus() {
  // Sets the object name as well as the caption, so that an action can be found by name.
  const auto item = [](QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  mClassesPopup = new QMenu(this);
  mClassesPopup->setObjectName(QStringLiteral("mClassesPopup"));
  N1 = item(mClassesPopup, "N1", QStringLiteral("Добавить"));
  N2 = item(mClassesPopup, "N2", QStringLiteral("Удалить"));
  lvClasses->setPopupMenu(mClassesPopup);

  mCompetitorsPopup = new QMenu(this);
  mCompetitorsPopup->setObjectName(QStringLiteral("mCompetitorsPopup"));
  L1 = item(mCompetitorsPopup, "L1", QStringLiteral("Добавить"));
  N3 = item(mCompetitorsPopup, "N3", QStringLiteral("Удалить"));
  N4 = mCompetitorsPopup->addSeparator();
  N4->setObjectName(QStringLiteral("N4"));
  // Owned by the competitors popup, so the submenu is deleted together with it.
  mSetClass = new QMenu(QStringLiteral("Класс"), mCompetitorsPopup);
  mSetClass->setObjectName(QStringLiteral("mSetClass"));
  mCompetitorsPopup->addMenu(mSetClass);
  // Placeholder entry that stands until fillSetClassMenu refills the submenu from a real event.
  smSetClass = addSetClassItem(QStringLiteral("1"), 1);
  smSetClass->setObjectName(QStringLiteral("smSetClass"));
  lvCompetitors->setPopupMenu(mCompetitorsPopup);

  pmFreeCompetitorsPopup = new QMenu(this);
  pmFreeCompetitorsPopup->setObjectName(QStringLiteral("pmFreeCompetitorsPopup"));
  N5 = item(pmFreeCompetitorsPopup, "N5", QStringLiteral("Добавить"));
  N6 = item(pmFreeCompetitorsPopup, "N6", QStringLiteral("Удалить"));
  N7 = item(pmFreeCompetitorsPopup, "N7", QStringLiteral("Вставить список из буфера"));
  N8 = item(pmFreeCompetitorsPopup, "N8", QStringLiteral("Копировать в буфер обмена"));
  lvFreeCompetitors->setPopupMenu(pmFreeCompetitorsPopup);
}

void TregistrationForm::connectHandlers() {
  // The lists call back into the page with a row and a column index. The handlers check these
  // against the current event, because it may be absent or have changed since the list last asked.
  lvClasses->OnData = [this](TListItem& item) { lvClassesData(item); };
  lvClasses->OnDataChanged = [this](int row, int sub, const QString& text, int index) {
    lvClassesDataChanged(row, sub, text, index);
  };
  lvClasses->OnGetDropDownListItems = [this](int row, int sub, QStringList& items) {
    lvClassesGetDropDownListItems(row, sub, items);
  };
  lvClasses->OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) { lvClassesKeyDown(key, shift); };

  lvCompetitors->OnData = [this](TListItem& item) { lvCompetitorsData(item); };
  lvCompetitors->OnDataChanged = [this](int row, int sub, const QString& text, int index) {
    lvCompetitorsDataChanged(row, sub, text, index);
  };
  lvCompetitors->OnGetDropDownListItems = [this](int row, int sub, QStringList& items) {
    lvCompetitorsGetDropDownListItems(row, sub, items);
  };
  lvCompetitors->OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) { lvCompetitorsKeyDown(key, shift); };
  lvCompetitors->OnColumnClick = [this](int column) { lvCompetitorsColumnClick(column); };

  lvFreeCompetitors->OnData = [this](TListItem& item) { lvFreeCompetitorsData(item); };
  lvFreeCompetitors->OnDataChanged = [this](int row, int sub, const QString& text, int index) {
    lvFreeCompetitorsDataChanged(row, sub, text, index);
  };
  lvFreeCompetitors->OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) {
    lvFreeCompetitorsKeyDown(key, shift);
  };
  lvFreeCompetitors->OnColumnClick = [this](int column) { lvFreeCompetitorsColumnClick(column); };

  // An open cell editor belongs to the class or competitor of its row: deletes, sorts and
  // new classes move the rows under it, and the edit must never land on another one.
  lvClasses->OnGetItemKey = [this](int row) {
    const TSportEvent* current = event();
    const TClassInfo* info = current != nullptr ? current->getClass(row) : nullptr;
    // The key is built from the address and the id together, since an address alone may be reused
    // by a later object. A row without a class gives an empty key.
    return info != nullptr ? TEditableListView::objectKey(info, {info->getId()}) : QVariant();
  };
  lvCompetitors->OnGetItemKey = [this](int row) {
    const TSportEvent* current = event();
    const TCompetitorInfo* info = current != nullptr ? current->getCompetitor(row) : nullptr;
    return info != nullptr ? TEditableListView::objectKey(info, {info->getId()}) : QVariant();
  };
  // Free competitors are values that a sort moves between slots: their id is their identity.
  lvFreeCompetitors->OnGetItemKey = [this](int row) {
    const TSportEvent* current = event();
    // The range is checked by hand because free competitors are reached by index, with no null
    // pointer to signal a missing row.
    if (current == nullptr || row < 0 || row >= current->freeCompetitorCount()) return QVariant();
    return QVariant(current->freeCompetitor(row).id);
  };

  // Both lists are drag sources of the event editor's tree and run list. The list hands a
  // plain QMimeData: the drag object's format is copied into it.
  lvCompetitors->OnStartDrag = [this](QMimeData& mime) {
    // The drag object is a temporary that lives only inside this callback, so its encoded bytes
    // are copied into the list's own mime data.
    const TCompetitorDragObject object = competitorDragObject(lvCompetitorsStartDrag());
    mime.setData(TCompetitorDragObject::mimeFormat(), object.data(TCompetitorDragObject::mimeFormat()));
  };
  lvFreeCompetitors->OnStartDrag = [this](QMimeData& mime) {
    const TFreeCompetitorDragObject object = freeCompetitorDragObject(lvFreeCompetitorsStartDrag());
    mime.setData(TFreeCompetitorDragObject::mimeFormat(), object.data(TFreeCompetitorDragObject::mimeFormat()));
  };

  connect(bAddClass, &QPushButton::clicked, this, &TregistrationForm::bAddClassClick);
  connect(bRemoveClass, &QPushButton::clicked, this, &TregistrationForm::bRemoveClassClick);
  connect(bPointsSchemas, &QPushButton::clicked, this, &TregistrationForm::bPointsSchemasClick);
  connect(bAddCompetitor, &QPushButton::clicked, this, &TregistrationForm::bAddCompetitorClick);
  connect(bRemoveCompetitor, &QPushButton::clicked, this, &TregistrationForm::bRemoveCompetitorClick);
  connect(bAddFreeCompetitor, &QPushButton::clicked, this, &TregistrationForm::bAddFreeCompetitorClick);
  connect(bRemoveFreeCompetitor, &QPushButton::clicked, this, &TregistrationForm::bRemoveFreeCompetitorClick);
  connect(bResultsRecalc, &QPushButton::clicked, this, &TregistrationForm::bResultsRecalcClick);
  connect(N1, &QAction::triggered, this, &TregistrationForm::N1Click);
  connect(N2, &QAction::triggered, this, &TregistrationForm::N2Click);
  connect(L1, &QAction::triggered, this, &TregistrationForm::L1Click);
  connect(N3, &QAction::triggered, this, &TregistrationForm::N3Click);
  connect(N5, &QAction::triggered, this, &TregistrationForm::N5Click);
  connect(N6, &QAction::triggered, this, &TregistrationForm::N6Click);
  connect(N7, &QAction::triggered, this, &TregistrationForm::N7Click);
  connect(N8, &QAction::triggered, this, &TregistrationForm::N8Click);
}

void TregistrationForm::FormCreate(QWidget* regPanel) {
  if (regPanel == nullptr) return;
  // Reparenting comes first, so the page is already a child of the panel when the layout takes it.
  // A panel without a layout gets one with zero margins, which lets the page fill it to the edges.
  setParent(regPanel);
  if (regPanel->layout() == nullptr) (new QVBoxLayout(regPanel))->setContentsMargins(0, 0, 0, 0);
  regPanel->layout()->addWidget(this);
}

// Asked anew on each call and never cached, so the page holds no event pointer that could outlive
// the event. Callers must handle null.
TSportEvent* TregistrationForm::event() const { return calls.currentEvent ? calls.currentEvent() : nullptr; }

// Schedules a repaint instead of drawing at once; the visible rows are then asked for their data
// again, which is how model changes reach the screen.
void TregistrationForm::repaintList(TEditableListView* list) const { list->viewport()->update(); }

// Returns row numbers in ascending order without repeats, whatever the order in which the user
// selected them. Ranges 5 to 6 and then 2 to 2 give 2, 5, 6. The duplicates are dropped because
// one row may lie in several ranges when its cells were selected separately.
std::vector<int> TregistrationForm::selectedRows(const TEditableListView* list) const {
  std::vector<int> rows;
  for (const QItemSelectionRange& range : list->selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  }
  // Must precede unique, which removes only neighbouring duplicates.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// ---- The refill on open and the runs going away ----

void TregistrationForm::dropEdits() {
  for (TEditableListView* list : {lvClasses, lvCompetitors, lvFreeCompetitors}) {
    if (!list->isEditing()) continue;
    // Both closing calls are made because isEditing does not tell whether a text editor or a combo
    // box is open.
    list->endEdit(0);
    list->endEditCombo(0);
  }
}

void TregistrationForm::eventOpened() {
  // An edit begun on the event before belongs to none of this one's rows.
  dropEdits();
  TSportEvent* current = event();
  if (current == nullptr) return;
  // Only the number of rows is handed over; their contents are fetched when the list paints. The
  // repaints below are needed as well, since the new event may have the same number of rows as the
  // old one.
  lvClasses->setItemCount(registration::classRowCount(*current));
  fillSetClassMenu(*current);
  repaintList(lvClasses);
  lvCompetitors->setItemCount(current->competitorCount());
  lvFreeCompetitors->setItemCount(current->freeCompetitorCount());
  repaintList(lvCompetitors);
  repaintList(lvFreeCompetitors);
  // Replaces resultRuns and the result columns with those of the new event.
  bResultsRecalcClick();
}

void TregistrationForm::runsDestroyed(const std::vector<TRun*>& runs) {
  // Only the pointer values are compared: the runs may be gone already.
  std::erase_if(resultRuns, [&](const TRun* run) { return std::find(runs.begin(), runs.end(), run) != runs.end(); });
  // The event may still list these runs while it announces their end, so they are passed on to be
  // left out of the rebuild. With columns for A, B and C and B leaving, B is first erased from
  // resultRuns and then kept from coming back.
  rebuildResultColumns(runs);
}

// Does not consult the event at all. Editors are closed first, while their rows still exist; then
// the run pointers go, and the columns shrink to the two fixed ones; last the selections are
// cleared and the lists emptied.
void TregistrationForm::currentEventClosing() {
  dropEdits();
  resultRuns.clear();
  setResultColumns();
  for (TEditableListView* list : {lvClasses, lvCompetitors, lvFreeCompetitors}) {
    list->SelectItem(-1, -1);
    list->setItemCount(0);
  }
}

void TregistrationForm::fillSetClassMenu(TSportEvent& current) {
  mSetClass->clear();  // deletes the items, the design-time one too
  // The item it pointed to has just been deleted, so the pointer must not survive the clear.
  smSetClass = nullptr;
  for (const registration::TClassMenuItem& item : registration::classMenuItems(current)) {
    addSetClassItem(item.caption, item.classId);
  }
}

QAction* TregistrationForm::addSetClassItem(const QString& caption, int classId) {
  QAction* action = mSetClass->addAction(caption);
  // The class id travels in the action's data. That lets one slot serve each item, and lets
  // renames and deletions find the item by id instead of by its position in the menu.
  action->setData(classId);
  connect(action, &QAction::triggered, this, &TregistrationForm::smSetClassClick);
  return action;
}

// ---- Classes ----

void TregistrationForm::lvClassesData(TListItem& item) const {
  const TSportEvent* current = event();
  if (current == nullptr) return;
  const TClassInfo* info = current->getClass(item.Index);
  // A row without a class stays blank.
  if (info == nullptr) return;
  // Stays empty when the event has no schemas or the class's schema id is not found, for example
  // after that schema was deleted.
  QString schemaName;
  if (current->pointsSchemas != nullptr) {
    if (const TPointsScheme* schema = current->pointsSchemas->findSchema(info->getPointsSchemaId())) {
      schemaName = kqt::fromAnsi(schema->name);
    }
  }
  item.Caption = QString::number(item.Index + 1);
  // The order of these texts must follow the columns set in buildLists.
  item.SubItems << fromUtf16(info->getName()) << fromUtf16(info->getShortName())
                << fromUtf16(info->getCompetitorCountText()) << schemaName;
}

void TregistrationForm::bAddClassClick() {
  TSportEvent* current = event();
  if (current == nullptr) return;
  const QString name = QStringLiteral("Новый Класс");
  const std::int32_t id = current->addClass(kqt::toAnsi(name));
  // The submenu is extended in place here; fillSetClassMenu runs only when an event is opened.
  addSetClassItem(name, id);
  const int rows = registration::classRowCount(*current);
  lvClasses->setItemCount(rows);
  // The new class is found by its id, so its row need not be the last one.
  for (int row = 0; row < rows; ++row) {
    if (current->getClass(row)->getId() == id) {
      lvClasses->SelectItem(row, 1);
      break;
    }
  }
  // Opens the name cell selected above, so the provisional name can be typed over at once.
  lvClasses->startEditCell();
}

void TregistrationForm::lvClassesDataChanged(int itemIndex, int subItemIndex, const QString& text, int dataIndex) {
  TSportEvent* current = event();
  // The row is checked again because the class may have gone while the editor was open.
  if (current == nullptr || current->getClass(itemIndex) == nullptr) return;
  if (subItemIndex == 4) {
    const int schemas = current->pointsSchemas != nullptr ? current->pointsSchemas->schemaCount() : 0;
    // The chosen position must name an existing schema: with three schemas 0 to 2 pass, while -1
    // and 3 are dropped without a change.
    if (dataIndex < 0 || dataIndex >= schemas) return;
    // The schemas may have changed while the drop-down was open: only the one chosen.
    if (kqt::fromAnsi(current->pointsSchemas->getSchemaName(dataIndex)) != text) return;
  }
  const std::int32_t id = current->setClassField(kqt::toAnsi(text), itemIndex, subItemIndex, dataIndex);
  repaintList(lvClasses);
  // The competitors list shows each class's short name, so an edit here can change its cells too.
  repaintList(lvCompetitors);
  // Only column 1, the name, is copied to the submenu. An id of -1 means there is no class whose
  // item could be renamed.
  if (subItemIndex != 1 || id == -1) return;
  for (QAction* action : mSetClass->actions()) {
    if (action->data().toInt() == id) action->setText(text);
  }
}

void TregistrationForm::bRemoveClassClick() {
  TSportEvent* current = event();
  const std::vector<int> rows = selectedRows(lvClasses);
  if (current == nullptr || rows.empty()) return;
  // The list is in single selection mode, so the first row is the whole selection.
  const TClassInfo* info = current->getClass(rows.front());
  if (info == nullptr) return;
  if (!askYesNo(this, registration::classDeleteQuestion(fromUtf16(info->getName())),
                QStringLiteral("Требуется подтверждение")))
    return;
  const std::int32_t id = current->removeClass(rows.front());
  if (id != -1) {
    for (QAction* action : mSetClass->actions()) {
      if (action->data().toInt() == id) {
        // Deleting a QAction also takes it out of its menu. The loop runs over the list that
        // actions() returned by value and stops at once, so the deleted pointer is not touched
        // again.
        delete action;
        break;
      }
    }
  }
  lvClasses->setItemCount(registration::classRowCount(*current));
  // Without this the class that moves up into the row would be selected, and a second press of the
  // delete key would aim at it.
  lvClasses->SelectItem(-1, -1);
  repaintList(lvClasses);
  repaintList(lvCompetitors);
}

void TregistrationForm::lvClassesGetDropDownListItems(int, int subItemIndex, QStringList& items) const {
  items.clear();
  const TSportEvent* current = event();
  if (subItemIndex != 4 || current == nullptr || current->pointsSchemas == nullptr) return;
  const TPointsSchemas& schemas = *current->pointsSchemas;
  // Listed in index order, because the position the user picks comes back as dataIndex in
  // lvClassesDataChanged and is used as a schema index there.
  for (std::int32_t i = 0; i < schemas.schemaCount(); ++i) items << kqt::fromAnsi(schemas.getSchemaName(i));
}

void TregistrationForm::bPointsSchemasClick() {
  QDialog* dialog = calls.pointsSchemasDialogWithoutRun ? calls.pointsSchemasDialogWithoutRun() : nullptr;
  if (dialog == nullptr) return;
  // Blocks until the dialog closes, so the repaint that follows already sees its changes.
  kqt::dialogs().execDialog(*dialog);
  // Schemas may have been renamed or deleted.
  repaintList(lvClasses);
}

void TregistrationForm::lvClassesKeyDown(int& key, Qt::KeyboardModifiers shift) {
  // The key is passed by reference and set to 0 before the action runs, so the list gets 0 back.
  // After an add, the delete test below also looks at 0 and not at the key pressed.
  if (registration::isAddKey(key, shift.testFlag(Qt::ControlModifier))) {
    key = 0;
    bAddClassClick();
  }
  if (registration::isDeleteKey(key)) {
    key = 0;
    bRemoveClassClick();
  }
}

void TregistrationForm::N1Click() { bAddClassClick(); }
void TregistrationForm::N2Click() { bRemoveClassClick(); }

// ---- Registered competitors ----

void TregistrationForm::lvCompetitorsData(TListItem& item) const {
  const TSportEvent* current = event();
  if (current == nullptr) return;
  const TCompetitorInfo* info = current->getCompetitor(item.Index);
  if (info == nullptr) return;
  item.Caption = QString::number(item.Index + 1);
  // The class is stored as an id and its short name is looked up at each paint, so renaming a
  // class needs no change to the competitors.
  item.SubItems << QString::number(info->getNumber()) << fromUtf16(info->getName()) << fromUtf16(info->getModel())
                << kqt::fromAnsi(current->getClassShortName(info->getClassId()))
                << QString::number(info->getTransponder());
}

void TregistrationForm::bAddCompetitorClick() {
  TSportEvent* current = event();
  if (current == nullptr) return;
  current->addCompetitor();
  // Takes the new registration to be the last one, so this relies on addCompetitor appending.
  const int last = current->competitorCount() - 1;
  lvCompetitors->setItemCount(current->competitorCount());
  lvCompetitors->SelectItem(last, 1);
  // The row is brought into view before its editor opens on the number cell.
  lvCompetitors->scrollTo(lvCompetitors->model()->index(last, 0));
  lvCompetitors->startEditCell();
}

void TregistrationForm::lvCompetitorsGetDropDownListItems(int, int subItemIndex, QStringList& items) const {
  items.clear();
  TSportEvent* current = event();
  if (subItemIndex != 4 || current == nullptr) return;
  // The order of the choices must match the class indexes: the picked position returns as
  // dataIndex and is compared with a fresh list in lvCompetitorsDataChanged.
  items = registration::classChoices(*current);
}

void TregistrationForm::lvCompetitorsDataChanged(int itemIndex, int subItemIndex, const QString& text, int dataIndex) {
  TSportEvent* current = event();
  if (current == nullptr || current->getCompetitor(itemIndex) == nullptr) return;
  // With four classes, positions 0 to 3 are accepted; -1, when nothing was picked, leaves the
  // competitor as it was.
  if (subItemIndex == 4 && (dataIndex < 0 || dataIndex >= current->classCount())) return;
  // The classes may have changed while the drop-down was open: only the one chosen.
  if (subItemIndex == 4 && registration::classChoices(*current).value(dataIndex) != text) return;
  const std::int32_t id = current->setCompetitorField(kqt::toAnsi(text), itemIndex, subItemIndex, dataIndex);
  // The edit itself is already done here. The question concerns only the competitor's entries in
  // runs, and it is asked just when the change gave a valid id and that competitor is in some run.
  // Answering No keeps the registration change and leaves the runs alone.
  if (id >= 0 && current->isCompetitorInAnyRun(id) != 0 &&
      askYesNo(this, QStringLiteral("Обновить информацию в заездах?"), QStringLiteral("Подтверждение"))) {
    current->updateCompetitorInRuns(id);
    if (calls.refreshResults) calls.refreshResults();
    if (calls.refreshRunCompetitors) calls.refreshRunCompetitors();
  }
  // Moving a competitor to another class changes the counts shown in the classes list.
  repaintList(lvClasses);
  repaintList(lvCompetitors);
  // Gives the keyboard back to the list after the cell editor or the question.
  lvCompetitors->setFocus();
}

void TregistrationForm::bRemoveCompetitorClick() {
  TSportEvent* current = event();
  const std::vector<int> rows = selectedRows(lvCompetitors);
  if (current == nullptr || rows.empty()) return;
  // A name is put into the question only for a single row; for several rows the count is passed
  // with an empty name.
  const TCompetitorInfo* single = rows.size() == 1 ? current->getCompetitor(rows.front()) : nullptr;
  const QString question = registration::competitorDeleteQuestion(
      static_cast<int>(rows.size()), single != nullptr ? fromUtf16(single->getName()) : QString());
  if (askYesNo(this, question, QStringLiteral("Требуется подтверждение"))) {
    // Each removal moves the later rows up, so the order matters: with rows 2 and 5 selected,
    // removing 2 first would turn 5 into 4. The indexes are therefore taken from removalIndexes,
    // not from the selection directly.
    for (int index : registration::removalIndexes(rows)) current->removeCompetitor(index);
    lvCompetitors->setItemCount(current->competitorCount());
    lvCompetitors->SelectItem(-1, -1);
    repaintList(lvClasses);
    repaintList(lvCompetitors);
    // Their entries left the runs: the run window must not keep showing them.
    if (calls.refreshResults) calls.refreshResults();
  }
  if (calls.refreshRunCompetitors) calls.refreshRunCompetitors();
}

void TregistrationForm::lvCompetitorsColumnClick(int column) {
  TSportEvent* current = event();
  if (current == nullptr) return;
  const int row = lvCompetitors->getSelectedItem();
  const int subItem = lvCompetitors->getSelectedSubItem();
  const TCompetitorInfo* info = current->getCompetitor(row);
  // Remembered before the sort, because afterwards the same row number may hold someone else. The
  // value -1 stands for no selected competitor.
  const std::int32_t id = info != nullptr ? info->getId() : -1;
  current->sortCompetitors(column);
  const int newRow = registration::cursorRowAfterSort(*current, id, row);
  // Moves the cursor to the row where the same competitor now stands and keeps the column; a
  // negative row leaves the selection alone.
  if (newRow >= 0) lvCompetitors->SelectItem(newRow, subItem);
  repaintList(lvCompetitors);
}

void TregistrationForm::smSetClassClick() {
  TSportEvent* current = event();
  // sender() is set only while a signal is being delivered, so a direct call of this slot finds no
  // item and does nothing.
  const auto* item = qobject_cast<const QAction*>(sender());
  if (current == nullptr || item == nullptr) return;
  const int classId = item->data().toInt();
  for (int row : selectedRows(lvCompetitors)) {
    if (TCompetitorInfo* info = current->getCompetitor(row)) info->setClassId(classId);
  }
  // Saved at once, as every other edit of the registration is.
  current->save(std::string(), 0);
  repaintList(lvCompetitors);
}

std::vector<registration::TDragRow> TregistrationForm::lvCompetitorsStartDrag() const {
  const TSportEvent* current = event();
  if (current == nullptr) return {};
  // Works from the sorted row numbers, so the dragged competitors keep the order of the list, not
  // that of the clicks.
  return registration::competitorDragRows(*current, selectedRows(lvCompetitors));
}

void TregistrationForm::lvCompetitorsKeyDown(int& key, Qt::KeyboardModifiers shift) {
  if (registration::isAddKey(key, shift.testFlag(Qt::ControlModifier))) {
    key = 0;
    bAddCompetitorClick();
  }
  if (registration::isDeleteKey(key)) {
    key = 0;
    bRemoveCompetitorClick();
  }
}

void TregistrationForm::L1Click() { bAddCompetitorClick(); }
void TregistrationForm::N3Click() { bRemoveCompetitorClick(); }

// ---- Free competitors ----

std::string TregistrationForm::freeCompetitorRunResult(const TFreeCompetitor& competitor, const TRun& column) {
  return freeCompetitorCellText(competitor, column);
}

void TregistrationForm::lvFreeCompetitorsData(TListItem& item) const {
  const TSportEvent* current = event();
  if (current == nullptr || item.Index < 0 || item.Index >= current->freeCompetitorCount()) return;
  const TFreeCompetitor competitor = current->freeCompetitor(item.Index);
  item.Caption = QString::number(item.Index + 1);
  item.SubItems << kqt::fromAnsi(competitor.name);
  // Caption and name fill columns 0 and 1, so column c shows resultRuns[c - 2]: with three runs
  // there are five columns, and c = 2, 3, 4 reads runs 0, 1, 2. at() throws if columns and runs
  // ever disagree, which is why both are changed together.
  const int columns = static_cast<int>(lvFreeCompetitors->Columns().size());
  for (int c = 2; c < columns; ++c) {
    item.SubItems << kqt::fromAnsi(
        freeCompetitorRunResult(competitor, *resultRuns.at(static_cast<std::size_t>(c - 2))));
  }
}

void TregistrationForm::bAddFreeCompetitorClick() {
  TSportEvent* current = event();
  if (current == nullptr) return;
  current->addFreeCompetitor();
  // Saved here for the new entry and again in lvFreeCompetitorsDataChanged once its name has been
  // entered.
  current->save(std::string(), 0);
  const int last = current->freeCompetitorCount() - 1;
  lvFreeCompetitors->setItemCount(current->freeCompetitorCount());
  lvFreeCompetitors->SelectItem(last, 1);
  lvFreeCompetitors->scrollTo(lvFreeCompetitors->model()->index(last, 0));
  lvFreeCompetitors->startEditCell();
}

void TregistrationForm::lvFreeCompetitorsDataChanged(int itemIndex, int subItemIndex, const QString& text, int) {
  TSportEvent* current = event();
  // Only the name in column 1 can be written; the result columns are computed from the runs.
  if (current == nullptr || subItemIndex != 1) return;
  current->setFreeCompetitorName(itemIndex, kqt::toAnsi(text));
  current->save(std::string(), 0);
  repaintList(lvFreeCompetitors);
}

void TregistrationForm::bRemoveFreeCompetitorClick() {
  TSportEvent* current = event();
  if (current == nullptr) return;
  if (!askYesNo(this, QStringLiteral("Точно удалить?"), QStringLiteral("Подтверждение"))) return;
  // The indexes again come from removalIndexes, since each removal shifts the rows behind it.
  for (int index : registration::removalIndexes(selectedRows(lvFreeCompetitors))) {
    current->removeFreeCompetitor(index);
  }
  current->save(std::string(), 0);
  lvFreeCompetitors->setItemCount(current->freeCompetitorCount());
  bResultsRecalcClick();
  lvFreeCompetitors->SelectItem(-1, -1);
  repaintList(lvFreeCompetitors);
}

void TregistrationForm::N7Click() {
  TSportEvent* current = event();
  const QString text = QGuiApplication::clipboard()->text();
  if (current == nullptr || text.isEmpty()) return;
  const QStringList names = pastedNames(text);
  if (names.isEmpty()) return;
  // The names are all added first and saved once afterwards, instead of once per name.
  for (const QString& name : names) current->addNamedFreeCompetitor(kqt::toAnsi(name));
  current->save(std::string(), 0);
  lvFreeCompetitors->setItemCount(current->freeCompetitorCount());
  repaintList(lvFreeCompetitors);
}

void TregistrationForm::N8Click() {
  const std::vector<TListColumn> columns = lvFreeCompetitors->Columns();
  QStringList captions;
  for (const TListColumn& column : columns) captions << column.caption;
  std::vector<QStringList> rows;
  // Goes over the whole list, not just the selected rows, and copies the result columns as they
  // are displayed.
  for (int row = 0; row < lvFreeCompetitors->itemCount(); ++row) {
    const TListItem item = lvFreeCompetitors->itemData(row);
    // A row that got no data may have fewer cells than there are columns. It is padded with empty
    // texts so each row lines up with the captions: with five columns, a row holding only its
    // Caption gets four more.
    QStringList cells{item.Caption};
    cells << item.SubItems;
    while (cells.size() < static_cast<qsizetype>(columns.size())) cells << QString();
    rows.push_back(cells);
  }
  QGuiApplication::clipboard()->setText(freeCompetitorsCopyText(captions, rows));
}

void TregistrationForm::lvFreeCompetitorsColumnClick(int column) {
  TSportEvent* current = event();
  if (current == nullptr) return;
  // Columns 0 and 1 have no run and pass null; column 2 is the first result column and sorts by
  // resultRuns[0].
  const TRun* run = column >= 2 ? resultRuns.at(static_cast<std::size_t>(column - 2)) : nullptr;
  current->sortFreeCompetitors(column, run);
  repaintList(lvFreeCompetitors);
}

std::vector<registration::TDragRow> TregistrationForm::lvFreeCompetitorsStartDrag() const {
  const TSportEvent* current = event();
  if (current == nullptr) return {};
  return registration::freeCompetitorDragRows(*current, selectedRows(lvFreeCompetitors));
}

// An empty list means that no run is leaving, so this is a plain rebuild from the current event.
void TregistrationForm::bResultsRecalcClick() { rebuildResultColumns({}); }

void TregistrationForm::rebuildResultColumns(const std::vector<TRun*>& leaving) {
  TSportEvent* current = event();
  // The runs are replaced before the columns, because setResultColumns reads resultRuns for the
  // number and the captions of the columns.
  resultRuns = current != nullptr ? rebuildResultRuns(*current, leaving) : std::vector<TRun*>();
  // Without an event the columns go too: none may stay without its run.
  setResultColumns();
  repaintList(lvFreeCompetitors);
}

void TregistrationForm::setResultColumns() {
  std::vector<TListColumn> columns = lvFreeCompetitors->Columns();
  // Cuts off the old result columns and keeps the number and the name, so repeated rebuilds do not
  // pile up columns. With two runs the list ends up with four.
  columns.resize(2);
  for (const TRun* run : resultRuns) {
    columns.push_back({fromUtf16(runFirstWord(*run)), 80, taRightJustify, 0});
  }
  lvFreeCompetitors->setColumns(columns);
}

void TregistrationForm::lvFreeCompetitorsKeyDown(int& key, Qt::KeyboardModifiers shift) {
  // The same scheme as in the other two lists: the key is cleared before the action, and the
  // delete test then sees 0.
  if (registration::isAddKey(key, shift.testFlag(Qt::ControlModifier))) {
    key = 0;
    bAddFreeCompetitorClick();
  }
  if (registration::isDeleteKey(key)) {
    key = 0;
    bRemoveFreeCompetitorClick();
  }
}

void TregistrationForm::N5Click() { bAddFreeCompetitorClick(); }
void TregistrationForm::N6Click() { bRemoveFreeCompetitorClick(); }
