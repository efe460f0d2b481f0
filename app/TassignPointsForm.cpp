/*
 * Shows schemas, classes and competitors in three lists and turns clicks, drags and typed text
 * into changes of the event and the run. The lists hold row counts only: their callbacks look each
 * row up again at painting, with pointsRules translating rows into classes and competitors.
 * Commands go the same way, from selected rows to objects, and then repaint the lists that show
 * the change. A class refers to its schema by id, so a schema can be edited without touching the
 * classes. Dialogs and questions run their own event loop, during which the event, the run and the
 * selection may change.
 */
#include "app/TassignPointsForm.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <algorithm>
#include <optional>

#include "app/TPointsRules.h"
#include "app/TnewSchemaDialog.h"
#include "app/TselectPointsSchemaForm.h"
#include "controls/QtPrompts.h"
#include "controls/QtText.h"
#include "controls/TDialogs.h"
#include "controls/TEditableListView.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "event/TPointsSchemas.h"
#include "event/TSportEvent.h"
// The generated setupUi names its parameter like the form's global instance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_TassignPointsForm.h"
#pragma GCC diagnostic pop

// The instance other code reaches; the destructor sets it back to null.
TassignPointsForm* assignPointsForm = nullptr;

// Shared by the drag's start, hover and drop handlers, which must agree on it for a drop to be
// recognised.
const QString TassignPointsForm::schemaRowMimeType = QStringLiteral("application/x-kestrova-points-schema-row");

namespace {

// The column of lvCompetitorsList typed into.
constexpr int kPointsColumn = 3;

// True for Yes alone; any other answer counts as a refusal.
bool askYesNo(QWidget* owner, const QString& text) {
  return kqt::showPrompt(owner, text, QStringLiteral("Подтверждение"), platform::TPromptIcon::Question,
                         platform::TPromptButtons::YesNo) == platform::TPromptAnswer::Yes;
}

// Item views paint on their viewport, so the update goes there. It only schedules a paint, and the
// row callbacks run later, when the event loop gets to it.
void repaintList(TEditableListView* list) { list->viewport()->update(); }

void setListStyle(TEditableListView* list) {
  list->setShowGrid(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
}

}  // namespace

TassignPointsForm::TassignPointsForm(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TassignPointsForm>()) {
  // Creates the widgets, so it must come before the pointers below are copied from ui_. Those are
  // plain aliases into the generated form, and buildLists and connectHandlers use them.
  ui_->setupUi(this);
  lvCompetitorsList = ui_->lvCompetitorsList;
  lvClassesList = ui_->lvClassesList;
  lvSchemasList = ui_->lvSchemasList;
  bAssignPoints = ui_->bAssignPoints;
  Button2 = ui_->Button2;
  bClearScheme = ui_->bClearScheme;
  bSelectScheme = ui_->bSelectScheme;
  bNewSchema = ui_->bNewSchema;
  bEditSchema = ui_->bEditSchema;
  bDeleteSchema = ui_->bDeleteSchema;
  Button1 = ui_->Button1;
  Splitter1 = ui_->Splitter1;
  Splitter2 = ui_->Splitter2;
  bSelectScheme->hide();
  resize(774, 507);
  // The competitors' box keeps its 345 pixels and the classes' box its 185.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  // 345 + 429 = 774, the width given to the window above.
  Splitter1->setSizes({345, 429});
  Splitter2->setStretchFactor(0, 0);
  Splitter2->setStretchFactor(1, 1);
  Splitter2->setSizes({185, 260});
  buildLists();
  connectHandlers();
}

TassignPointsForm::~TassignPointsForm() {
  // Another instance may have been put in the global meanwhile, so it is cleared only when it
  // still points here.
  if (assignPointsForm == this) assignPointsForm = nullptr;
}

void TassignPointsForm::buildLists() {
  // The order here is a contract with lvCompetitorsListData, which fills the caption and then four
  // subitems, and with kPointsColumn: counting the caption as 0, "Очки" is column 3. Moving a
  // column means changing all three.
  lvCompetitorsList->setColumns({{QStringLiteral("Место"), 45, taLeftJustify, 0},
                                 {QStringLiteral("Ст. №"), 45, taLeftJustify, 0},
                                 {QStringLiteral("Фамилия, имя"), 120, taLeftJustify, 0},
                                 {QStringLiteral("Очки"), 50, taLeftJustify, 1},
                                 {QStringLiteral("Класс"), 50, taLeftJustify, 0}});
  setListStyle(lvCompetitorsList);
  lvCompetitorsList->setSelectionMode(QAbstractItemView::SingleSelection);

  lvClassesList->setColumns(
      {{QStringLiteral("Класс"), 140, taLeftJustify, 0}, {QStringLiteral("Схема начисления"), 140, taLeftJustify, 0}});
  setListStyle(lvClassesList);
  // Several classes can be selected, for awarding, clearing and schema reset. Dropping or choosing
  // a schema uses the topmost selected class only.
  lvClassesList->setSelectionMode(QAbstractItemView::ExtendedSelection);

  lvSchemasList->setColumns(
      {{QStringLiteral("Название"), 80, taLeftJustify, 0}, {QStringLiteral("Очки"), 240, taLeftJustify, 0}});
  setListStyle(lvSchemasList);
  lvSchemasList->setSelectionMode(QAbstractItemView::SingleSelection);
  // Lets a schema be dragged onto a class; lvSchemasListStartDrag supplies the data.
  lvSchemasList->setDragEnabled(true);
}

void TassignPointsForm::connectHandlers() {
  // The lambdas capture this, so the lists must not call them after the form is gone.
  lvSchemasList->OnData = [this](TListItem& item) { lvSchemasListData(item); };
  lvSchemasList->OnDblClick = [this] { bEditSchemaClick(); };
  lvSchemasList->OnStartDrag = [this](QMimeData& mime) { lvSchemasListStartDrag(mime); };
  lvClassesList->OnData = [this](TListItem& item) { lvClassesListData(item); };
  lvClassesList->OnDblClick = [this] { lvClassesListDblClick(); };
  lvClassesList->OnDragOver = [this](QObject* source, const QMimeData* mime, int x, int y, bool& accept) {
    lvClassesListDragOver(source, mime, x, y, accept);
  };
  lvClassesList->OnDragDrop = [this](QObject* source, const QMimeData* mime, int x, int y) {
    lvClassesListDragDrop(source, mime, x, y);
  };
  lvCompetitorsList->OnData = [this](TListItem& item) { lvCompetitorsListData(item); };
  // Typed points belong to the competitor whose cell was opened: passings re-sort the run
  // while the window is open, and the editor moves with the competitor and writes to its row.
  lvCompetitorsList->OnGetItemKey = [this](int row) {
    const TRunCompetitor* c = run != nullptr ? pointsRules::competitorOfRow(*run, row) : nullptr;
    // The id and transponder go into the key beside the address, since an address alone could be
    // used again by a later entry. A row without a competitor gets an empty key.
    return c != nullptr ? TEditableListView::objectKey(c, {c->getId(), c->getTransponder()}) : QVariant();
  };
  lvCompetitorsList->OnDataChanged = [this](int row, int subItem, const QString& text, int index) {
    lvCompetitorsListDataChanged(row, subItem, text, index);
  };
  connect(bAssignPoints, &QPushButton::clicked, this, &TassignPointsForm::bAssignPointsClick);
  connect(Button2, &QPushButton::clicked, this, &TassignPointsForm::Button2Click);
  connect(bClearScheme, &QPushButton::clicked, this, &TassignPointsForm::bClearSchemeClick);
  connect(bNewSchema, &QPushButton::clicked, this, &TassignPointsForm::bNewSchemaClick);
  connect(bEditSchema, &QPushButton::clicked, this, &TassignPointsForm::bEditSchemaClick);
  connect(bDeleteSchema, &QPushButton::clicked, this, &TassignPointsForm::bDeleteSchemaClick);
  // QDialog::reject goes through done(), so points still being typed are stored on this way out
  // too.
  connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

// Asks anew at each call, since the open event can change or close; a pointer from it should not
// be kept across a dialog. The name hides QWidget's event(QEvent*) inside this class, but Qt's
// virtual dispatch is unaffected.
TSportEvent* TassignPointsForm::event() const { return calls.currentEvent ? calls.currentEvent() : nullptr; }

std::vector<int> TassignPointsForm::selectedRows(const TEditableListView* list) const {
  std::vector<int> rows;
  // The selection arrives as ranges in no useful order. Ranges 5 to 6 and 2 to 3 in a list of 6
  // items give 5, 2, 3, as row 6 is past the end, and after sorting 2, 3, 5. Callers rely on
  // front() being the topmost selected row.
  for (const QItemSelectionRange& range : list->selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row) {
      if (row < list->itemCount()) rows.push_back(row);
    }
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void TassignPointsForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring a minimised window; the
  // lists are refilled only when the program shows the form.
  if (!event->spontaneous()) FormShow();
}

void TassignPointsForm::done(int result) {
  // Ends the edit before the base class hides the window, while the editor, its row and run are
  // still in place. The text then takes the normal path through lvCompetitorsListDataChanged.
  if (lvCompetitorsList->isEditing()) lvCompetitorsList->endEdit(1);
  QDialog::done(result);
}

void TassignPointsForm::FormShow() {
  const TSportEvent* current = event();
  // A missing event, schema list or run gives 0 rows, which leaves that list empty.
  lvSchemasList->setItemCount(
      current != nullptr && current->pointsSchemas != nullptr ? current->pointsSchemas->schemaCount() : 0);
  lvClassesList->setItemCount(run != nullptr ? run->classCount() : 0);
  lvCompetitorsList->setItemCount(run != nullptr ? run->competitorCount() : 0);
  // Another run may have just as many rows as the last one, so the contents are repainted whatever
  // the counts.
  repaintList(lvSchemasList);
  repaintList(lvClassesList);
  repaintList(lvCompetitorsList);
}

// ---- The lists ----

void TassignPointsForm::lvSchemasListData(TListItem& item) const {
  const TSportEvent* current = event();
  if (current == nullptr || current->pointsSchemas == nullptr) return;
  const TPointsSchemas& schemas = *current->pointsSchemas;
  // The row count was set earlier and may be out of step with the schemas now, so the index is
  // tested before use.
  if (item.Index < 0 || item.Index >= schemas.schemaCount()) return;
  item.Caption = kqt::fromAnsi(schemas.getSchemaName(item.Index));
  item.SubItems << kqt::fromAnsi(schemas.getSchemaPointsText(item.Index));
}

void TassignPointsForm::lvClassesListData(TListItem& item) const {
  const TSportEvent* current = event();
  if (run == nullptr || current == nullptr) return;
  const TClassInfo* info = pointsRules::classOfRow(*current, *run, item.Index);
  if (info == nullptr) return;
  item.Caption = QString::fromStdU16String(info->getName());
  // The class stores only an id, so the name is looked up at each paint and follows a renamed
  // schema. A class with no matching schema shows an empty cell.
  const TPointsScheme* schema =
      current->pointsSchemas != nullptr ? current->pointsSchemas->findSchema(info->getPointsSchemaId()) : nullptr;
  item.SubItems << (schema != nullptr ? kqt::fromAnsi(schema->name) : QString());
}

void TassignPointsForm::lvCompetitorsListData(TListItem& item) const {
  // The place is simply the position in the list: row 0 shows 1. It is therefore right only as far
  // as the run keeps its competitors in order.
  item.Caption = QString::number(item.Index + 1);
  const TSportEvent* current = event();
  const TRunCompetitor* c = run != nullptr ? pointsRules::competitorOfRow(*run, item.Index) : nullptr;
  if (c == nullptr) {
    // Four blanks, one for each column after the place.
    item.SubItems << QString() << QString() << QString() << QString();
    return;
  }
  const TCompetitorInfo* info = current != nullptr ? current->findCompetitorById(c->getId()) : nullptr;
  // Number, name, points and class, in the order of the columns set in buildLists. A competitor
  // without a registration in the event gets an empty class.
  item.SubItems << QString::number(c->getNumber()) << kqt::fromAnsi(c->getName())
                << kqt::fromAnsi(formatPoints(c->getPoints()))
                << (info != nullptr ? kqt::fromAnsi(current->getClassShortName(info->getClassId())) : QString());
}

void TassignPointsForm::lvCompetitorsListDataChanged(int itemIndex, int subItemIndex, const QString& text, int) {
  if (subItemIndex != kPointsColumn || run == nullptr) return;
  // Text that cannot be read as points is dropped, and the competitor keeps the old value.
  const std::optional<float> value = pointsRules::readPoints(text);
  if (!value) return;
  // The list hands the row that shows the competitor whose cell was opened.
  TRunCompetitor* c = pointsRules::competitorOfRow(*run, itemIndex);
  if (c == nullptr) return;
  c->setPoints(*value);
  // The repaint shows the value as formatPoints writes it, which may differ from what was typed.
  repaintList(lvCompetitorsList);
  if (calls.refreshResults) calls.refreshResults();
}

// ---- Schemas ----

void TassignPointsForm::bNewSchemaClick() {
  // One dialog object serves both new and edited schemas; its points member carries the values in
  // and, once accepted, out.
  TSportEvent* current = event();
  if (current == nullptr || current->pointsSchemas == nullptr || newSchemaDialog == nullptr) return;
  newSchemaDialog->points.clear();
  if (kqt::dialogs().execDialog(*newSchemaDialog) != QDialog::Accepted) return;
  // The dialog's loop may have closed the event.
  current = event();
  if (current == nullptr || current->pointsSchemas == nullptr || newSchemaDialog == nullptr) return;
  current->pointsSchemas->addSchema(kqt::toAnsi(newSchemaDialog->eName->text()), newSchemaDialog->points);
  // The list must learn the new count before it can show the added row.
  lvSchemasList->setItemCount(current->pointsSchemas->schemaCount());
  repaintList(lvSchemasList);
}

void TassignPointsForm::bEditSchemaClick() {
  TSportEvent* current = event();
  if (current == nullptr || current->pointsSchemas == nullptr || newSchemaDialog == nullptr) return;
  const std::vector<int> rows = selectedRows(lvSchemasList);
  const TPointsScheme* schema = rows.empty() ? nullptr : current->pointsSchemas->getSchema(rows.front());
  if (schema == nullptr) return;
  // Copied before the dialog opens: the schema may be moved or deleted while it runs, and the
  // pointer would then dangle. The id still names the schema afterwards.
  const std::int32_t id = schema->id;
  newSchemaDialog->eName->setText(kqt::fromAnsi(schema->name));
  newSchemaDialog->points = schema->points;
  if (kqt::dialogs().execDialog(*newSchemaDialog) != QDialog::Accepted) return;
  current = event();
  if (current == nullptr || current->pointsSchemas == nullptr || newSchemaDialog == nullptr) return;
  // Keeps the old id under the new name and points, so classes using this schema stay attached to
  // it.
  current->pointsSchemas->updateSchema(
      TPointsScheme{id, kqt::toAnsi(newSchemaDialog->eName->text()), newSchemaDialog->points});
  repaintList(lvSchemasList);
  // The class list shows schema names too, so a rename has to reach it.
  repaintList(lvClassesList);
}

void TassignPointsForm::bDeleteSchemaClick() {
  TSportEvent* current = event();
  if (current == nullptr || current->pointsSchemas == nullptr) return;
  const std::vector<int> rows = selectedRows(lvSchemasList);
  const TPointsScheme* schema = rows.empty() ? nullptr : current->pointsSchemas->getSchema(rows.front());
  if (schema == nullptr) return;
  // Taken while the schema pointer is known to be good; the deletion goes by id, not by row.
  const std::int32_t id = schema->id;
  if (!askYesNo(this, QStringLiteral("Точно удалить?"))) return;
  current->pointsSchemas->deleteSchema(id);
  lvSchemasList->setItemCount(current->pointsSchemas->schemaCount());
  repaintList(lvSchemasList);
  // The classes' schema column is looked up by id at painting, so it has to be drawn again after a
  // deletion.
  repaintList(lvClassesList);
}

// ---- A class's schema ----

void TassignPointsForm::lvSchemasListStartDrag(QMimeData& mime) const {
  const std::vector<int> rows = selectedRows(lvSchemasList);
  // Without the row data the class list refuses the drag, as its hover handler looks for this
  // format.
  if (rows.empty()) return;
  mime.setData(schemaRowMimeType, QByteArray::number(rows.front()));
}

void TassignPointsForm::lvClassesListDragOver(QObject* source, const QMimeData* mime, int, int y, bool& accept) {
  // The source is compared as well as the format, so a schema row dragged from elsewhere is
  // refused: its number would mean nothing in this list.
  accept = source == lvSchemasList && mime != nullptr && mime->hasFormat(schemaRowMimeType);
  if (!accept) return;
  // Selecting the row under the pointer shows the target, and it is also how the drop learns its
  // class: lvClassesListDragDrop ignores the coordinates and reads the selection.
  lvClassesList->SelectItem(lvClassesList->rowAt(y), 0);
}

void TassignPointsForm::lvClassesListDragDrop(QObject* source, const QMimeData* mime, int, int) {
  TSportEvent* current = event();
  if (source != lvSchemasList || mime == nullptr || !mime->hasFormat(schemaRowMimeType)) return;
  if (run == nullptr || current == nullptr || current->pointsSchemas == nullptr) return;
  const std::vector<int> classRows = selectedRows(lvClassesList);
  if (classRows.empty()) return;
  bool isRow = false;
  // toInt returns 0 for text that is no number, which is also a valid row. Without the flag,
  // malformed data would assign the first schema.
  const int schemaRow = mime->data(schemaRowMimeType).toInt(&isRow);
  TClassInfo* info = pointsRules::classOfRow(*current, *run, classRows.front());
  const TPointsScheme* schema = isRow ? current->pointsSchemas->getSchema(schemaRow) : nullptr;
  if (info == nullptr || schema == nullptr) return;
  info->setPointsSchemaId(schema->id);
  repaintList(lvClassesList);
}

void TassignPointsForm::lvClassesListDblClick() {
  TSportEvent* current = event();
  if (current == nullptr || current->pointsSchemas == nullptr || selectPointsSchemaForm == nullptr) return;
  // Nothing to assign to, so the chooser is not opened at all.
  if (selectedRows(lvClassesList).empty()) return;
  QListWidget* list = selectPointsSchemaForm->lbSchemasList;
  list->clear();
  // Added in schema order, so a row of the chooser is also a schema index; the lookup after the
  // dialog depends on this.
  for (std::int32_t i = 0; i < current->pointsSchemas->schemaCount(); ++i)
    list->addItem(kqt::fromAnsi(current->pointsSchemas->getSchemaName(i)));
  if (kqt::dialogs().execDialog(*selectPointsSchemaForm) != QDialog::Accepted) return;
  // Passings may have changed the run's classes while the chooser was open.
  current = event();
  // Read again after the dialog, so the class changed is the topmost one selected now, not the one
  // double-clicked if the selection has moved.
  const std::vector<int> classRows = selectedRows(lvClassesList);
  if (run == nullptr || current == nullptr || current->pointsSchemas == nullptr || classRows.empty() ||
      selectPointsSchemaForm == nullptr)
    return;
  TClassInfo* info = pointsRules::classOfRow(*current, *run, classRows.front());
  const TPointsScheme* schema = current->pointsSchemas->getSchema(selectPointsSchemaForm->lbSchemasList->currentRow());
  if (info == nullptr || schema == nullptr) return;
  info->setPointsSchemaId(schema->id);
  repaintList(lvClassesList);
}

// ---- Points ----

void TassignPointsForm::pointsChanged(bool save) {
  repaintList(lvCompetitorsList);
  if (calls.refreshResults) calls.refreshResults();
  TSportEvent* current = event();
  // Skipped when no event is open; the repaint and the refresh above do not depend on one.
  if (save && current != nullptr) current->save(std::string(), 0);
}

void TassignPointsForm::bAssignPointsClick() {
  if (run == nullptr) return;
  // Worked out before any question, from the number of classes and the selected rows. The command
  // tells which rows to award and whether to ask first.
  const pointsRules::TClassCommand command =
      pointsRules::awardCommand(lvClassesList->itemCount(), selectedRows(lvClassesList));
  if (command.rows.empty()) return;
  if (command.ask && !askYesNo(this, QStringLiteral("Переначислить очки во всех классах в заезде?"))) return;
  // The question runs an event loop in which run may have been set to null, so the earlier test no
  // longer holds.
  if (run == nullptr) return;
  for (int row : command.rows) {
    // Rows become class ids one at a time, and a row that has no class any more is skipped.
    if (const std::optional<int> classId = pointsRules::classIdOfRow(*run, row)) run->assignClassPoints(*classId);
  }
  pointsChanged(true);
}

void TassignPointsForm::Button2Click() {
  // Without a run there is nothing to clear, so nothing to ask either.
  if (run == nullptr) return;
  const pointsRules::TClassCommand command =
      pointsRules::clearCommand(lvClassesList->itemCount(), selectedRows(lvClassesList));
  // Asked for any selection, unlike awarding, where the command decides. A command without rows
  // ends only after the answer.
  if (!askYesNo(this, QStringLiteral("Обнулить очки?"))) return;
  if (run == nullptr || command.rows.empty()) return;
  for (int row : command.rows) {
    if (const std::optional<int> classId = pointsRules::classIdOfRow(*run, row)) run->clearClassPoints(*classId);
  }
  // One repaint, refresh and save for all the classes together, after the loop.
  pointsChanged(true);
}

void TassignPointsForm::bClearSchemeClick() {
  TSportEvent* current = event();
  // Only the selection is passed, without the number of classes, and no question follows.
  const pointsRules::TClassCommand command = pointsRules::resetCommand(selectedRows(lvClassesList));
  if (command.rows.empty() || run == nullptr || current == nullptr) return;
  for (int row : command.rows) {
    // -1 detaches the class from its schema. Points already given to its competitors are not
    // changed here; Button2Click clears those.
    if (TClassInfo* info = pointsRules::classOfRow(*current, *run, row)) info->setPointsSchemaId(-1);
  }
  // Saved directly instead of through pointsChanged, because no points changed and the results
  // need no refresh.
  current->save(std::string(), 0);
  repaintList(lvClassesList);
}
