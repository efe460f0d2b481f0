#pragma once
// The list of every list in the forms: an owner-data report list. The owner sets the row
// count and answers OnData for the rows being painted; the list stores no texts. On top it
// keeps a cell cursor (row, sub-item; sub-item 0 is the caption column), edits one cell in
// place (column Tag 1: EditControl, a line editor; Tag 2: EditCombo, a fixed drop-down), draws
// its rows itself and makes the drag image from the dragged row. UI thread only.
//
//   TEditableListView* lv = ui->lvRegistration;
//   lv->setColumns({{QStringLiteral("№"), 40, taRightJustify, 0},
//                   {QStringLiteral("Фамилия"), 160, taLeftJustify, 1},
//                   {QStringLiteral("Класс"), 100, taLeftJustify, 2}});
//   lv->OnData = [this](TListItem& item) { item.Caption = ...; item.SubItems << ... << ...; };
//   lv->OnDataChanged = [this](int row, int subItem, const QString& text, int dataIndex) {...};
//   lv->OnGetDropDownListItems = [this](int row, int subItem, QStringList& items) {...};
//   lv->setItemCount(int(competitors.size()));   // rows added or removed at the end
//   lv->SelectItem(row, 1); lv->startEditCell();    // the user types the new name at once
//
// Events are plain std::function members, named as the forms bind them; an empty one is not
// called. Coordinates handed to events are the list's client (viewport) coordinates. Nested
// loops (the drag, the pop-up menu) go through kqt::listViewSeams().

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QMenu;
class QMimeData;
class QPainter;
class TOwnerDataModel;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

struct TListColumn {
  QString caption;
  int width = 50;  // pixels
  TAlignment alignment = taLeftJustify;
  // 1: edited in EditControl, 2: in EditCombo, 0: not editable; other values mark columns
  // for the owner (the run log's lap-time column is 10004).
  int Tag = 0;
};

// One row as the owner fills it in OnData.
struct TListItem {
  int Index = -1;
  QString Caption;       // column 0
  QStringList SubItems;  // columns 1, 2, ...
  int ImageIndex = -1;   // into the small images; below 0 none
};

// An owner colour word left unset: the list's own colours apply.
inline constexpr std::int32_t kNoLineColour = -1;

class TEditableListView : public QTableView {
  Q_OBJECT

 public:
  explicit TEditableListView(QWidget* parent = nullptr);
  ~TEditableListView() override;

  // Columns, left to right. Widths follow the user's resizing.
  void setColumns(const std::vector<TListColumn>& columns);
  void addColumn(const TListColumn& column);
  std::vector<TListColumn> Columns() const;
  int columnTag(int column) const;

  // The row count. A larger count adds rows at the end, a smaller one removes them there;
  // the selection of the remaining rows, the cell cursor and the scroll position stay.
  void setItemCount(int count);
  int itemCount() const;
  // Every row has this height in pixels.
  void setItemHeight(int height);
  int itemHeight() const;

  // Small images for the row image and the cell images; empty for none.
  void setSmallImages(std::vector<QPixmap> images);
  const std::vector<QPixmap>& smallImages() const { return smallImages_; }
  // Shown on a right click (through the seams); not owned, may be null.
  void setPopupMenu(QMenu* menu) { PopupMenu = menu; }
  QMenu* PopupMenu = nullptr;

  // Stored for the forms, not acted on.
  bool DisableColumnResize = false;

  // Opens the editor of the cursor cell as its column's Tag says: nothing for Tag 0, with
  // more than one row selected or without a cursor cell.
  void startEditCell();
  // Makes (row, sub-item) the cursor cell; the row becomes the only selected row and the
  // current one. Row -1 clears the selection and the cursor row.
  void SelectItem(int itemIndex, int subItemIndex);
  int getSelectedItem() const { return curRow; }
  int getSelectedSubItem() const { return curSub; }
  // Selected rows, counted from the selection's row ranges.
  int countSelected() const;
  // The rows a command acts on. While the pop-up menu is open (its commands run inside it):
  // the rows that now show the objects (OnGetItemKey) that were under the click and selected
  // when it opened, wherever the rows have moved since; an object no row shows any more is
  // none (-1, left out). Otherwise, and without row keys, the cursor row and the selected
  // rows as they stand. The selected rows come in their order when the menu opened
  // (ascending otherwise).
  int commandItem() const;
  std::vector<int> commandRows() const;
  // While the pop-up menu is open, what its commands will not find: the object under the
  // click, or the selected objects, that no row shows any more, named as OnGetItemName named
  // them when the menu opened (empty names without it). Nothing otherwise: outside the menu,
  // without row keys, or when the menu opened on no row.
  std::optional<QString> lostCommandItem() const;
  QStringList lostCommandRows() const;
  // The first of the selected objects (a single-object command's) when no row shows it now:
  // commandRows() would begin with the next one.
  std::optional<QString> lostFirstCommandRow() const;
  // Close the text editor or the drop-down as if it lost the focus: commit 1 writes back,
  // 0 drops the edit. endEditCombo writes back even without a chosen item (index -1 and the
  // text the cell had). Then the list takes the focus.
  void endEdit(int commit);
  void endEditCombo(int commit);
  // An editor is open.
  bool isEditing() const { return editorState != TEditorState::Closed; }

  static Qt::Alignment selectAlignment(TAlignment alignment);

  // The drag image: the first selected row, or the cursor cell when the drag-cell mode is
  // not 0, copied from the screen with blue made transparent; the hot spot is `cursorPos`
  // (client coordinates) relative to the image. False when no row is selected or the cell
  // has no bounds.
  bool CreateDragItem(QPoint cursorPos, QPixmap& image, QPoint& hotSpot) const;
  void setShiftState(int mode) { dragCellMode = mode; }
  int getShiftState() const { return dragCellMode; }

  // The row as the owner gives it (OnData, then OnGetImageIndex).
  TListItem itemData(int row) const;
  // Client rectangles of a row (all columns) and of one cell; a null rectangle for a row or
  // column that does not exist.
  QRect itemBounds(int row) const;
  QRect cellBounds(int row, int column) const;

  QLineEdit* const EditControl;
  QComboBox* const EditCombo;

  // The editors' own handlers, public so the forms' tests can drive them. The key handlers
  // return true when they consumed the key.
  void editExit();
  bool editKeyPress(int key);
  void dropDownExit();
  void dropDownSelect(int index);
  bool dropDownKeyPress(int key);

  // Events.
  std::function<void(TListItem& item)> OnData;
  std::function<void(TListItem& item)> OnGetImageIndex;
  // A committed edit: row, sub-item, the new text and the drop-down position (0 after a
  // text edit, -1 from endEditCombo without a choice).
  std::function<void(int itemIndex, int subItemIndex, const QString& data, int dataIndex)> OnDataChanged;
  std::function<void(int itemIndex, int subItemIndex, QStringList& items)> OnGetDropDownListItems;
  // The font and text colour a row is drawn with, preset to the list's.
  std::function<void(int itemIndex, QFont& fnt, QColor& fontColor)> OnGetFontForItem;
  // A row's background as a TColor (0x00BBGGRR), preset to kNoLineColour.
  std::function<void(int itemIndex, std::int32_t& c)> OnGetLineColor;
  std::function<void(int itemIndex, int subItemIndex)> OnBeforeEdit;
  // The identity of the object a row shows (unique among the rows). With it an open edit
  // belongs to the object of the row it opened on: when the rows move (a count change, or
  // any repaint that finds another object there) the editor moves onto that object's row,
  // the edit is written to that row, and when no row shows it any more the editor closes
  // and writes nothing. Without it an edit belongs to its row index, and a shrinking row
  // count closes the editor without writing.
  std::function<QVariant(int itemIndex)> OnGetItemKey;
  // A key for OnGetItemKey naming an object by its address and by the ids it carries: an
  // object made later at the address of a deleted one (a competitor a passing creates while
  // an edit waits on a hidden page) is then not taken for it.
  static QVariant objectKey(const void* object, std::initializer_list<qint64> ids);
  // The name of the object a row shows, as the operator knows it: asked for the rows a pop-up
  // menu opens on, so that a command can say which object it no longer finds.
  std::function<QString(int itemIndex)> OnGetItemName;
  // subItemIndex is 0-based (sub-item s stands in column s + 1); indx preset to -1.
  std::function<void(int itemIndex, int subItemIndex, int& indx)> OnGetSubItemImageIndex;
  // A row's selection changed; a change over several rows at once reports row -1.
  std::function<void(int itemIndex, bool selected)> OnSelectItem;
  std::function<void(int column)> OnColumnClick;
  // Runs before the list's own key handling; setting key to 0 consumes it. Keys are Qt::Key.
  std::function<void(int& key, Qt::KeyboardModifiers shift)> OnKeyDown;
  std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)> OnMouseDown;
  std::function<void(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y)> OnMouseMove;
  std::function<void()> OnDblClick;
  // A drag from this list starts (setDragEnabled(true)): fill what it carries.
  std::function<void(QMimeData& data)> OnStartDrag;
  // A drag is over this list; `source` is the list or widget it came from. Set accept to
  // take the drop; without this event the list takes none.
  std::function<void(QObject* source, const QMimeData* data, int x, int y, bool& accept)> OnDragOver;
  std::function<void(QObject* source, const QMimeData* data, int x, int y)> OnDragDrop;
  // A drag this list started has ended; Qt::IgnoreAction when no list took the drop.
  std::function<void(Qt::DropAction action)> OnEndDrag;

 protected:
  // Draws one row; `selectedCount` is countSelected() of this paint.
  virtual void DrawItem(QPainter& painter, const TListItem& item, const QRect& rowRect, bool selected,
                        int selectedCount);
  // Fills the cursor cell of a selected row when it is the only selected row.
  void fillCurrentCell(QPainter& painter, int row, int selectedCount, const QColor& colour) const;
  // Draws a cell image and text inside `cell` inset by 2 pixels.
  void drawCell(QPainter& painter, const QRect& cell, int row, int subItem, int column, const QString& text) const;
  bool isRowSelected(int row) const;
  int firstSelectedRow() const;

  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 public:
  void keyboardSearch(const QString& search) override;

 private:
  enum class TEditorState { Closed, Text, DropDown };

  void closeText();
  void closeDropDown(bool writeWithoutChoice);
  // Closes the open editor as a click into the list does: commit 1 writes back, 0 drops.
  void closeEditor(int commitFlag);
  QWidget* openEditor() const;
  // The row the open edit belongs to now (see OnGetItemKey); -1 when it has none.
  int boundEditRow() const;
  // The row that shows the object of `key` now, looked for from `lastRow` (where it was)
  // outwards: rows mostly move by a few places. -1 when no row shows it.
  int rowShowing(const QVariant& key, int lastRow) const;
  std::vector<int> selectedRows() const;
  // Moves the open editor onto its row, or closes it without writing when the row is gone.
  void followEditedRow();
  void drawGrid(QPainter& painter, int firstRow, int lastRow) const;
  // Whether losing the focus this way is an exit (a widget of the same window took it).
  bool focusLossIsExit(QFocusEvent* event);
  void takeFocusBack(QWidget* editor);
  void placeEditor(QWidget* editor, const QRect& cell);

  TOwnerDataModel* const ownerData;
  std::vector<QPixmap> smallImages_;
  int rowHeight_ = 17;
  int dragCellMode = 0;
  int editRow = -1;
  int editCol = -1;
  QVariant editKey;  // OnGetItemKey of the edited row when its editor opened
  bool editKeyed = false;
  bool followQueued = false;
  int keepFocus = 0;
  int commit = 0;
  int curRow = -1;
  int curSub = -1;
  TEditorState editorState = TEditorState::Closed;
  int editorWidth = 0;
  QString comboText;  // the cell's text when the drop-down opened
  // What the pop-up menu was opened on, while it is open: the cursor row and the selected
  // rows then, with their row keys (empty without OnGetItemKey).
  struct TMenuRows {
    bool open = false;
    int item = -1;
    QVariant itemKey;
    QString itemName;
    std::vector<int> rows;
    std::vector<QVariant> keys;
    QStringList names;
  };
  TMenuRows menuRows;
  QPoint lastMousePos;
};
