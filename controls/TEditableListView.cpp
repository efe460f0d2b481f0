#include "controls/TEditableListView.h"

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "controls/ListColours.h"
#include "controls/QtText.h"
#include "controls/TListViewSeams.h"

// The rows exist only as a count; texts come from the list's owner when asked.
class TOwnerDataModel final : public QAbstractTableModel {
 public:
  explicit TOwnerDataModel(TEditableListView& list) : QAbstractTableModel(&list), list_(list) {}

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : count; }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(columns.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const TListItem item = list_.itemData(index.row());
    return index.column() == 0 ? item.Caption : item.SubItems.value(index.column() - 1);
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns.size())) return {};
    if (role == Qt::DisplayRole) return columns[section].caption;
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(TEditableListView::selectAlignment(columns[section].alignment) | Qt::AlignVCenter);
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  }

  // Rows are added or removed at the end only: a reset would drop the current cell, the
  // selection and the scroll position with every passing.
  void setCount(int newCount) {
    newCount = std::max(newCount, 0);
    if (newCount > count) {
      beginInsertRows(QModelIndex(), count, newCount - 1);
      count = newCount;
      endInsertRows();
    } else if (newCount < count) {
      beginRemoveRows(QModelIndex(), newCount, count - 1);
      count = newCount;
      endRemoveRows();
    }
  }

  void setColumns(std::vector<TListColumn> newColumns) {
    const int oldSize = static_cast<int>(columns.size());
    const int newSize = static_cast<int>(newColumns.size());
    if (newSize < oldSize) {
      beginRemoveColumns(QModelIndex(), newSize, oldSize - 1);
      columns.resize(newColumns.size());
      endRemoveColumns();
    }
    if (newSize > oldSize) {
      beginInsertColumns(QModelIndex(), oldSize, newSize - 1);
      columns = std::move(newColumns);
      endInsertColumns();
    } else {
      columns = std::move(newColumns);
    }
    if (newSize > 0) emit headerDataChanged(Qt::Horizontal, 0, newSize - 1);
  }

  int count = 0;
  std::vector<TListColumn> columns;

 private:
  TEditableListView& list_;
};

TEditableListView::TEditableListView(QWidget* parent)
    : QTableView(parent),
      EditControl(new QLineEdit(viewport())),
      EditCombo(new QComboBox(viewport())),
      ownerData(new TOwnerDataModel(*this)) {
  setModel(ownerData);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setTabKeyNavigation(true);
  setAutoScroll(true);
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  rowHeight_ = fontMetrics().height() + 4;
  verticalHeader()->setDefaultSectionSize(rowHeight_);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setSectionsClickable(true);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (OnColumnClick) OnColumnClick(column);
  });
  // A press on the header is a press into the list: it ends an open edit, written to its
  // own row before a column click can re-sort the rows under it.
  horizontalHeader()->viewport()->installEventFilter(this);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
    if (column >= 0 && column < static_cast<int>(ownerData->columns.size())) ownerData->columns[column].width = width;
  });

  // OnMouseMove hears the pointer with no button pressed too.
  setMouseTracking(true);
  // Every list may take a drop; OnDragOver decides whether it does.
  viewport()->setAcceptDrops(true);
  EditControl->setObjectName(QStringLiteral("EditControl"));
  EditControl->hide();
  EditControl->installEventFilter(this);
  EditCombo->setObjectName(QStringLiteral("EditCombo"));
  EditCombo->setEditable(false);
  EditCombo->hide();
  EditCombo->installEventFilter(this);
  connect(EditCombo, &QComboBox::activated, this, [this](int index) { dropDownSelect(index); });
}

TEditableListView::~TEditableListView() {
  // The editors die with the viewport; no exit handling on the way.
  EditControl->removeEventFilter(this);
  EditCombo->removeEventFilter(this);
}

void TEditableListView::setColumns(const std::vector<TListColumn>& columns) {
  // An edit whose column goes or changes its kind has no cell left to write.
  if (isEditing() && (editCol >= static_cast<int>(columns.size()) ||
                      columns[static_cast<std::size_t>(editCol)].Tag != columnTag(editCol)))
    closeEditor(0);
  ownerData->setColumns(columns);
  for (int c = 0; c < static_cast<int>(columns.size()); ++c) horizontalHeader()->resizeSection(c, columns[c].width);
  if (QWidget* editor = openEditor()) {
    const QRect cell = cellBounds(editRow, editCol);
    if (!cell.isNull()) editor->setGeometry(cell.left(), cell.top(), editor->width(), cell.height());
  }
}

void TEditableListView::addColumn(const TListColumn& column) {
  std::vector<TListColumn> columns = ownerData->columns;
  columns.push_back(column);
  setColumns(columns);
}

std::vector<TListColumn> TEditableListView::Columns() const { return ownerData->columns; }

int TEditableListView::columnTag(int column) const {
  if (column < 0 || column >= static_cast<int>(ownerData->columns.size())) return 0;
  return ownerData->columns[column].Tag;
}

void TEditableListView::setItemCount(int count) {
  const int before = ownerData->count;
  ownerData->setCount(count);
  // The scroll range follows at once, not at the next turn of the event loop: the owner
  // brings the new last row into view right after adding it.
  executeDelayedItemsLayout();
  if (!isEditing() || ownerData->count == before) return;
  // The owner changed its rows under the open editor. With row keys the edit finds its
  // object again; without them only rows added at the end leave every row where it was.
  if (editKeyed)
    followEditedRow();
  else if (ownerData->count < before)
    closeEditor(0);
}

int TEditableListView::itemCount() const { return ownerData->count; }

void TEditableListView::setItemHeight(int height) {
  rowHeight_ = std::max(height, 1);
  verticalHeader()->setDefaultSectionSize(rowHeight_);
}

int TEditableListView::itemHeight() const { return rowHeight_; }

void TEditableListView::setSmallImages(std::vector<QPixmap> images) {
  smallImages_ = std::move(images);
  viewport()->update();
}

TListItem TEditableListView::itemData(int row) const {
  TListItem item;
  item.Index = row;
  if (row < 0 || row >= ownerData->count) return item;
  if (OnData) OnData(item);
  if (OnGetImageIndex) OnGetImageIndex(item);
  return item;
}

QRect TEditableListView::itemBounds(int row) const {
  if (row < 0 || row >= ownerData->count) return {};
  return QRect(-horizontalOffset(), rowViewportPosition(row), horizontalHeader()->length(), rowHeight(row));
}

QRect TEditableListView::cellBounds(int row, int column) const {
  if (row < 0 || row >= ownerData->count || column < 0 || column >= static_cast<int>(ownerData->columns.size()))
    return {};
  return QRect(columnViewportPosition(column), rowViewportPosition(row), columnWidth(column), rowHeight(row));
}

Qt::Alignment TEditableListView::selectAlignment(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify:
      return Qt::AlignRight;
    case taCenter:
      return Qt::AlignHCenter;
    case taLeftJustify:
      break;
  }
  return Qt::AlignLeft;
}

int TEditableListView::countSelected() const {
  // Ranges of a row selection may overlap (a row added twice by Ctrl and Shift clicks), so
  // the rows are counted over the merged intervals, never row by row.
  std::vector<std::pair<int, int>> rows;
  for (const QItemSelectionRange& range : selectionModel()->selection()) rows.emplace_back(range.top(), range.bottom());
  std::sort(rows.begin(), rows.end());
  int count = 0;
  int coveredTo = -1;
  for (const auto& [top, bottom] : rows) {
    const int from = std::max(top, coveredTo + 1);
    if (bottom >= from) count += bottom - from + 1;
    coveredTo = std::max(coveredTo, bottom);
  }
  return count;
}

int TEditableListView::firstSelectedRow() const {
  int first = -1;
  for (const QItemSelectionRange& range : selectionModel()->selection())
    if (first < 0 || range.top() < first) first = range.top();
  return first;
}

std::vector<int> TEditableListView::selectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

int TEditableListView::commandItem() const {
  if (!menuRows.open || !OnGetItemKey) return curRow;
  return menuRows.itemKey.isValid() ? rowShowing(menuRows.itemKey, menuRows.item) : -1;
}

std::vector<int> TEditableListView::commandRows() const {
  if (!menuRows.open || !OnGetItemKey) return selectedRows();
  std::vector<int> rows;
  for (std::size_t i = 0; i < menuRows.keys.size(); ++i) {
    const int row = menuRows.keys[i].isValid() ? rowShowing(menuRows.keys[i], menuRows.rows[i]) : -1;
    if (row >= 0) rows.push_back(row);
  }
  return rows;
}

std::optional<QString> TEditableListView::lostCommandItem() const {
  if (!menuRows.open || !OnGetItemKey || !menuRows.itemKey.isValid()) return std::nullopt;
  if (rowShowing(menuRows.itemKey, menuRows.item) >= 0) return std::nullopt;
  return menuRows.itemName;
}

std::optional<QString> TEditableListView::lostFirstCommandRow() const {
  if (!menuRows.open || !OnGetItemKey || menuRows.keys.empty() || !menuRows.keys.front().isValid()) {
    return std::nullopt;
  }
  if (rowShowing(menuRows.keys.front(), menuRows.rows.front()) >= 0) return std::nullopt;
  return menuRows.names.value(0);
}

QStringList TEditableListView::lostCommandRows() const {
  QStringList lost;
  if (!menuRows.open || !OnGetItemKey) return lost;
  for (std::size_t i = 0; i < menuRows.keys.size(); ++i) {
    // A row that showed no object when the menu opened has lost nothing.
    if (!menuRows.keys[i].isValid() || rowShowing(menuRows.keys[i], menuRows.rows[i]) >= 0) continue;
    lost << menuRows.names.value(static_cast<qsizetype>(i));
  }
  return lost;
}

bool TEditableListView::isRowSelected(int row) const { return selectionModel()->isRowSelected(row, QModelIndex()); }

void TEditableListView::SelectItem(int itemIndex, int subItemIndex) {
  selectionModel()->clearSelection();
  curRow = itemIndex;
  curSub = subItemIndex;
  if (itemIndex >= 0 && itemIndex < ownerData->count) {
    const QModelIndex index = ownerData->index(itemIndex, std::max(subItemIndex, 0));
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else {
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
}

// ---- Editing ---------------------------------------------------------------------------

void TEditableListView::placeEditor(QWidget* editor, const QRect& cell) {
  editor->setGeometry(cell.left(), cell.top(), editorWidth, cell.height());
}

void TEditableListView::startEditCell() {
  const int tag = columnTag(curSub);
  if (tag == 0 || countSelected() > 1 || curRow < 0 || curSub < 0) return;
  // An editor still open on another cell keeps its text: it closes as if left.
  if (editorState == TEditorState::Text) {
    keepFocus = 0;
    closeText();
  } else if (editorState == TEditorState::DropDown) {
    keepFocus = 0;
    closeDropDown(false);
  }
  keepFocus = 1;
  const QRect cell = cellBounds(curRow, curSub);
  if (cell.isNull()) return;
  editorWidth = cell.width();  // sub-item 0 is column 0 wide too, never the whole row
  const TListItem item = itemData(curRow);
  const QString text = curSub == 0 ? item.Caption : item.SubItems.value(curSub - 1);
  if (tag == 1) {
    if (OnBeforeEdit) OnBeforeEdit(curRow, curSub);
    placeEditor(EditControl, cell);
    EditControl->setText(text);
    editorState = TEditorState::Text;
    EditControl->show();
    EditControl->setFocus(Qt::OtherFocusReason);
  } else if (tag == 2) {
    QStringList items;
    if (OnGetDropDownListItems) OnGetDropDownListItems(curRow, curSub, items);
    EditCombo->clear();
    EditCombo->addItems(items);
    placeEditor(EditCombo, cell);
    EditCombo->setCurrentIndex(static_cast<int>(items.indexOf(text)));
    comboText = text;
    editorState = TEditorState::DropDown;
    EditCombo->show();
    EditCombo->setFocus(Qt::OtherFocusReason);
    EditCombo->showPopup();
  } else {
    viewport()->update();
    return;
  }
  editRow = curRow;
  editCol = curSub;
  editKeyed = static_cast<bool>(OnGetItemKey);
  editKey = editKeyed ? OnGetItemKey(editRow) : QVariant();
  commit = 1;
  viewport()->update();
}

QWidget* TEditableListView::openEditor() const {
  switch (editorState) {
    case TEditorState::Text:
      return EditControl;
    case TEditorState::DropDown:
      return EditCombo;
    case TEditorState::Closed:
      break;
  }
  return nullptr;
}

int TEditableListView::boundEditRow() const {
  if (editRow < 0) return -1;
  if (!editKeyed) return editRow < ownerData->count ? editRow : -1;
  return rowShowing(editKey, editRow);
}

int TEditableListView::rowShowing(const QVariant& key, int lastRow) const {
  if (!OnGetItemKey) return -1;
  const int count = ownerData->count;
  const auto shows = [&](int row) { return row >= 0 && row < count && OnGetItemKey(row) == key; };
  if (shows(lastRow)) return lastRow;
  for (int step = 1; lastRow - step >= 0 || lastRow + step < count; ++step) {
    if (shows(lastRow + step)) return lastRow + step;
    if (shows(lastRow - step)) return lastRow - step;
  }
  return -1;
}

void TEditableListView::followEditedRow() {
  followQueued = false;
  QWidget* editor = openEditor();
  if (!editor) return;
  const int row = boundEditRow();
  if (row < 0) {
    closeEditor(0);
    return;
  }
  editRow = row;
  const QRect cell = cellBounds(editRow, editCol);
  if (!cell.isNull()) placeEditor(editor, cell);
}

void TEditableListView::closeEditor(int commitFlag) {
  commit = commitFlag;
  keepFocus = 0;
  if (editorState == TEditorState::Text)
    closeText();
  else if (editorState == TEditorState::DropDown)
    closeDropDown(false);
}

// The list takes the focus before the editor hides: hiding a focused child would walk the
// focus chain, and the list reads that walk as a Tab that moves its cursor.
void TEditableListView::closeText() {
  editorState = TEditorState::Closed;
  if (EditControl->hasFocus()) setFocus(Qt::OtherFocusReason);
  EditControl->hide();
  const int row = commit == 1 ? boundEditRow() : -1;
  if (row >= 0) {
    if (OnDataChanged) OnDataChanged(row, editCol, EditControl->text(), 0);
    viewport()->update();
  }
}

void TEditableListView::closeDropDown(bool writeWithoutChoice) {
  editorState = TEditorState::Closed;
  EditCombo->hidePopup();
  if (EditCombo->hasFocus()) setFocus(Qt::OtherFocusReason);
  EditCombo->hide();
  const int index = EditCombo->currentIndex();
  const int row = commit == 1 && (index >= 0 || writeWithoutChoice) ? boundEditRow() : -1;
  if (row >= 0) {
    const QString text = index >= 0 ? EditCombo->itemText(index) : comboText;
    if (OnDataChanged) OnDataChanged(row, editCol, text, index);
    viewport()->update();
  }
}

void TEditableListView::takeFocusBack(QWidget* editor) {
  // Later, once the focus change that is under way has finished.
  QPointer<QWidget> guard(editor);
  QTimer::singleShot(0, this, [this, guard] {
    if (guard && guard->isVisible() && keepFocus == 1 && editorState != TEditorState::Closed)
      guard->setFocus(Qt::OtherFocusReason);
  });
}

void TEditableListView::editExit() {
  if (editorState != TEditorState::Text) return;
  if (keepFocus == 1) {
    takeFocusBack(EditControl);
    return;
  }
  closeText();
}

void TEditableListView::dropDownExit() {
  if (editorState != TEditorState::DropDown) return;
  if (keepFocus == 1) {
    takeFocusBack(EditCombo);
    return;
  }
  closeDropDown(false);
}

bool TEditableListView::editKeyPress(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
    commit = key == Qt::Key_Escape ? 0 : 1;
    keepFocus = 0;
    editExit();
    setFocus(Qt::OtherFocusReason);
    viewport()->update();
    return true;
  }
  return false;
}

bool TEditableListView::dropDownKeyPress(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
    commit = key == Qt::Key_Escape ? 0 : 1;
    keepFocus = 0;
    dropDownExit();
    setFocus(Qt::OtherFocusReason);
    viewport()->update();
    return true;
  }
  return false;
}

void TEditableListView::dropDownSelect(int index) {
  (void)index;
  if (editorState != TEditorState::DropDown) return;
  // Moving through the open list is no choice yet.
  if (EditCombo->view() && EditCombo->view()->isVisible()) return;
  commit = 1;
  keepFocus = 0;
  dropDownExit();
  setFocus(Qt::OtherFocusReason);
  viewport()->update();
}

void TEditableListView::endEdit(int commitFlag) {
  commit = commitFlag;
  keepFocus = 0;
  editExit();
  setFocus(Qt::OtherFocusReason);
}

void TEditableListView::endEditCombo(int commitFlag) {
  commit = commitFlag;
  keepFocus = 0;
  if (editorState == TEditorState::DropDown) closeDropDown(true);
  setFocus(Qt::OtherFocusReason);
}

bool TEditableListView::focusLossIsExit(QFocusEvent* event) {
  // Focus lost to another window (a message box raised by a passing) or to the drop-down's
  // own pop-up is no exit: the editor would fight the modal box for the focus.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return false;
  QWidget* now = QApplication::focusWidget();
  if (!now || now->window() != window()) return false;
  // Qt moves the focus before the press reaches the list, so a click into the list shows
  // here first: it ends the editing like the press would.
  if (event->reason() == Qt::MouseFocusReason && (now == this || now == viewport())) keepFocus = 0;
  return true;
}

bool TEditableListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress && isEditing()) {
    closeEditor(1);
    setFocus(Qt::MouseFocusReason);
  }
  if (watched == EditControl || watched == EditCombo) {
    const bool text = watched == EditControl;
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (text ? editKeyPress(key) : dropDownKeyPress(key)) return true;
    } else if (event->type() == QEvent::FocusOut) {
      if (focusLossIsExit(static_cast<QFocusEvent*>(event))) {
        if (text)
          editExit();
        else
          dropDownExit();
      }
    }
  }
  return QTableView::eventFilter(watched, event);
}

void TEditableListView::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  // The editor stays on the cell it will write, wherever the cell cursor went meanwhile.
  QWidget* editor = openEditor();
  if (!editor) return;
  const QRect cell = cellBounds(editRow, editCol);
  if (!cell.isNull()) placeEditor(editor, cell);
}

bool TEditableListView::focusNextPrevChild(bool next) {
  // Tab and Shift+Tab in an open editor go nowhere: the editor keeps the focus and the
  // cell cursor stays on the cell being edited.
  if (isEditing()) return true;
  return QTableView::focusNextPrevChild(next);
}

// ---- Keys and mouse ----------------------------------------------------------------------

void TEditableListView::keyPressEvent(QKeyEvent* event) {
  // A key the open editor leaves unused (the arrows, the page keys) ends here: neither the
  // cell cursor, the selection nor the owner hears of it while a cell is being edited.
  if (isEditing()) {
    event->accept();
    return;
  }
  int key = event->key();
  const Qt::KeyboardModifiers shift = event->modifiers() & ~Qt::KeypadModifier;
  // F2 opens the editor before anything else sees the key, the owner's handler included.
  if (key == Qt::Key_F2) {
    startEditCell();
    if (OnKeyDown) OnKeyDown(key, shift);
    event->accept();
    return;
  }
  if (OnKeyDown) {
    OnKeyDown(key, shift);
    if (key == 0) {
      event->accept();
      return;
    }
  }
  const int lastRow = ownerData->count - 1;
  const int lastColumn = static_cast<int>(ownerData->columns.size()) - 1;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (shift == Qt::NoModifier) {
        startEditCell();
        event->accept();
        return;
      }
      break;
    case Qt::Key_Down:
    case Qt::Key_Up:
      // From the selected row, as the platform moves its selection; an empty list has no
      // row to go to.
      if (lastRow >= 0) {
        const int selected = firstSelectedRow();
        curRow = key == Qt::Key_Down ? std::min(selected + 1, lastRow) : std::max(selected - 1, 0);
        if (curRow >= 0 && curSub == -1) curSub = 0;
      }
      viewport()->update();
      break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Right:
    case Qt::Key_Left: {
      const bool back =
          key == Qt::Key_Left || key == Qt::Key_Backtab || (key == Qt::Key_Tab && (shift & Qt::ShiftModifier));
      if (curRow >= 0) {
        if (!back && curSub < lastColumn) ++curSub;
        if (back && curSub - 1 >= 0) --curSub;
      }
      viewport()->update();
      // Tab moves nothing else: the platform would walk on to the next row.
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        event->accept();
        return;
      }
      break;
    }
    default:
      break;
  }
  QTableView::keyPressEvent(event);
}

void TEditableListView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  lastMousePos = pos;
  if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
    keepFocus = 0;
    const QModelIndex hit = indexAt(pos);
    curRow = hit.isValid() ? hit.row() : -1;
    curSub = hit.isValid() ? hit.column() : -1;
    viewport()->update();
  }
  QTableView::mousePressEvent(event);
  if (OnMouseDown) OnMouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
}

void TEditableListView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  lastMousePos = pos;
  QTableView::mouseMoveEvent(event);
  if (OnMouseMove) OnMouseMove(event->buttons(), event->modifiers(), pos.x(), pos.y());
}

void TEditableListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  startEditCell();
  if (OnDblClick) OnDblClick();
  event->accept();
}

void TEditableListView::contextMenuEvent(QContextMenuEvent* event) {
  if (!PopupMenu) return;
  // The owner's rows may move while the menu is open (a re-sort under a batch of passings):
  // its commands act on what the click chose, found again by row key when they run.
  TMenuRows chosen;
  chosen.open = true;
  chosen.item = curRow;
  chosen.rows = selectedRows();
  if (OnGetItemKey) {
    if (curRow >= 0 && curRow < ownerData->count) chosen.itemKey = OnGetItemKey(curRow);
    for (const int row : chosen.rows) chosen.keys.push_back(OnGetItemKey(row));
    // Named now: a command that no longer finds the object cannot ask it for its name.
    if (OnGetItemName) {
      if (chosen.itemKey.isValid()) chosen.itemName = OnGetItemName(curRow);
      for (const int row : chosen.rows) chosen.names << OnGetItemName(row);
    }
  }
  const TMenuRows outer = std::exchange(menuRows, std::move(chosen));
  kqt::listViewSeams().execMenu(*PopupMenu, event->globalPos());
  menuRows = outer;
  event->accept();
}

void TEditableListView::keyboardSearch(const QString&) {
  // Type-to-find would ask the owner for every row's text.
}

void TEditableListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QTableView::selectionChanged(selected, deselected);
  // The current cell's fill depends on how many rows are selected, anywhere in the list.
  viewport()->update();
  if (!OnSelectItem) return;
  const auto report = [this](const QItemSelection& ranges, bool isSelected) {
    for (const QItemSelectionRange& range : ranges) OnSelectItem(range.height() == 1 ? range.top() : -1, isSelected);
  };
  report(deselected, false);
  report(selected, true);
}

// ---- Drag and drop -------------------------------------------------------------------

bool TEditableListView::CreateDragItem(QPoint cursorPos, QPixmap& image, QPoint& hotSpot) const {
  const int row = firstSelectedRow();
  if (row < 0) return false;
  const QRect rect = (dragCellMode != 0 ? cellBounds(curRow, curSub) : itemBounds(row)) & viewport()->rect();
  if (rect.isEmpty()) return false;
  image = viewport()->grab(rect);
  image.setMask(image.createMaskFromColor(QColor(Qt::blue), Qt::MaskInColor));
  hotSpot = cursorPos - rect.topLeft();
  return true;
}

void TEditableListView::startDrag(Qt::DropActions supportedActions) {
  QPixmap image;
  QPoint hotSpot;
  if (!CreateDragItem(lastMousePos, image, hotSpot)) return;
  QPointer<QDrag> drag = new QDrag(this);
  auto* mime = new QMimeData;
  if (OnStartDrag) OnStartDrag(*mime);
  drag->setMimeData(mime);
  drag->setPixmap(image);
  drag->setHotSpot(hotSpot);
  const Qt::DropAction action = kqt::listViewSeams().execDrag(*drag, supportedActions);
  if (drag) drag->deleteLater();
  if (OnEndDrag) OnEndDrag(action);
}

void TEditableListView::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void TEditableListView::dragMoveEvent(QDragMoveEvent* event) {
  bool accept = false;
  const QPoint pos = event->position().toPoint();
  if (OnDragOver) OnDragOver(event->source(), event->mimeData(), pos.x(), pos.y(), accept);
  // Qt's own drag-move handler, which this one replaces, scrolls the list while the pointer
  // rests near its top or bottom edge; without it nothing could be dragged past the rows
  // in view.
  if (accept && hasAutoScroll()) {
    const QRect area = viewport()->rect();
    const int margin = autoScrollMargin();
    if (pos.y() - area.top() < margin || area.bottom() - pos.y() < margin) startAutoScroll();
  }
  if (accept)
    event->acceptProposedAction();
  else
    event->ignore();
}

void TEditableListView::dropEvent(QDropEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (OnDragDrop) OnDragDrop(event->source(), event->mimeData(), pos.x(), pos.y());
  event->acceptProposedAction();
}

// ---- Drawing -------------------------------------------------------------------------

void TEditableListView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), Qt::white);
  if (ownerData->count == 0 || ownerData->columns.empty()) return;
  const int first = rowAt(event->rect().top());
  if (first < 0) return;
  int last = rowAt(event->rect().bottom());
  if (last < 0) last = ownerData->count - 1;
  // Counted once per paint: the selection's ranges, not its rows.
  const int selectedCount = countSelected();
  for (int row = first; row <= last; ++row) {
    const TListItem item = itemData(row);
    painter.save();
    DrawItem(painter, item, itemBounds(row), isRowSelected(row), selectedCount);
    painter.restore();
  }
  if (showGrid()) drawGrid(painter, first, last);
  // The owner may have re-sorted its rows without a count change: an open editor moves on
  // to its object's row once this paint is over.
  if (isEditing() && editKeyed && !followQueued && (editRow >= ownerData->count || OnGetItemKey(editRow) != editKey)) {
    followQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { followEditedRow(); }, Qt::QueuedConnection);
  }
}

// A line along the bottom of each row and the right edge of each column, in the last pixel
// of the row and the cell, as the table view draws its grid.
void TEditableListView::drawGrid(QPainter& painter, int firstRow, int lastRow) const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const auto colour = static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this));
  painter.setPen(QPen(QColor::fromRgba(colour), 0, gridStyle()));
  const int left = -horizontalOffset();
  const int right = left + horizontalHeader()->length() - 1;
  const int top = rowViewportPosition(firstRow);
  const int bottom = rowViewportPosition(lastRow) + rowHeight(lastRow) - 1;
  for (int row = firstRow; row <= lastRow; ++row) {
    const int y = rowViewportPosition(row) + rowHeight(row) - 1;
    painter.drawLine(left, y, right, y);
  }
  for (int column = 0; column < static_cast<int>(ownerData->columns.size()); ++column) {
    const int x = columnViewportPosition(column) + columnWidth(column) - 1;
    painter.drawLine(x, top, x, bottom);
  }
}

void TEditableListView::fillCurrentCell(QPainter& painter, int row, int selectedCount, const QColor& colour) const {
  if (row != curRow || selectedCount != 1) return;
  const QRect cell = cellBounds(curRow, curSub);
  if (!cell.isNull()) painter.fillRect(cell, colour);
}

void TEditableListView::drawCell(QPainter& painter, const QRect& cell, int row, int subItem, int column,
                                 const QString& text) const {
  const QRect inset = cell.adjusted(2, 2, -2, -2);
  if (subItem >= 0 && OnGetSubItemImageIndex) {
    int indx = -1;
    OnGetSubItemImageIndex(row, subItem, indx);
    if (indx >= 0 && indx < static_cast<int>(smallImages_.size()))
      painter.drawPixmap(inset.topLeft(), smallImages_[indx]);
  }
  // The alignment alone: no vertical centring, no ellipsis; what does not fit is clipped.
  const int flags = selectAlignment(ownerData->columns[column].alignment).toInt() | Qt::AlignTop | Qt::TextSingleLine;
  painter.drawText(inset, flags, text);
}

void TEditableListView::DrawItem(QPainter& painter, const TListItem& item, const QRect& rowRect, bool selected,
                                 int selectedCount) {
  const int row = item.Index;
  QFont font = this->font();
  QColor fontColor(Qt::black);
  if (OnGetFontForItem) OnGetFontForItem(row, font, fontColor);
  std::int32_t line = kNoLineColour;
  if (OnGetLineColor) OnGetLineColor(row, line);
  const auto lineColour = static_cast<std::uint32_t>(line);

  if (selected) {
    const QColor fill =
        kqt::toQColor(line == kNoLineColour ? kqt::kSelectedRowColour : kqt::halvedLineColour(lineColour));
    painter.fillRect(rowRect, fill);
    fillCurrentCell(painter, row, selectedCount,
                    kqt::toQColor(line == kNoLineColour ? kqt::kCurrentCellColour : kqt::halvedLineColour(lineColour)));
  } else {
    painter.fillRect(rowRect, kqt::toQColor(line == kNoLineColour ? kqt::kWhite : lineColour));
  }

  painter.setFont(font);
  painter.setPen(fontColor);
  const QRect first = cellBounds(row, 0);
  if (!smallImages_.empty() && item.ImageIndex >= 0 && item.ImageIndex < static_cast<int>(smallImages_.size())) {
    const int x = first.left() + 2 + painter.fontMetrics().horizontalAdvance(QStringLiteral("000"));
    painter.drawPixmap(x, rowRect.top() + 1, smallImages_[item.ImageIndex]);
  }
  drawCell(painter, first, row, -1, 0, item.Caption);
  const int width = viewport()->width();
  for (int column = 1; column < static_cast<int>(ownerData->columns.size()); ++column) {
    const QRect cell = cellBounds(row, column);
    if (cell.right() < 0 || cell.left() >= width) continue;
    drawCell(painter, cell, row, column - 1, column, item.SubItems.value(column - 1));
  }
}

QVariant TEditableListView::objectKey(const void* object, std::initializer_list<qint64> ids) {
  if (object == nullptr) return {};
  QVariantList key{QVariant::fromValue(reinterpret_cast<quintptr>(object))};
  for (qint64 id : ids) key.append(id);
  return key;
}
