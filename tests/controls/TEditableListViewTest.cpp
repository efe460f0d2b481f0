/*
 * Drives a TEditableListView with synthetic keys, mouse events and direct calls, and checks its
 * cell cursor, row selection, in-place editors, columns, painting, drag and drop and pop-up menu.
 * A typical test builds a Window, places the cursor with SelectItem or a click, opens an editor
 * with F2 or startEditCell, and compares what the owner's callbacks recorded, often w.changes,
 * with an expected list. The cell cursor and the selected rows are separate state and can point to
 * different rows. The drag and menu tests first install a recorder through kqt::setListViewSeams,
 * so that neither a real drag nor a real menu runs.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <tuple>

#include "ListViewFixture.h"
#include "QtRender.h"
#include "controls/ListColours.h"
#include "controls/QtText.h"
#include "controls/TListViewSeams.h"

namespace {

using Window = ListWindow<>;

// Selects exactly `row` (or nothing) without moving the cell cursor.
void selectOnly(TEditableListView& list, int row) {
  // clearSelection leaves the selection model's current index alone, where clear() would reset
  // that too.
  QItemSelectionModel* selection = list.selectionModel();
  selection->clearSelection();
  // With row -1 nothing is selected again. The Rows flag widens the index in column 0 to the whole
  // row.
  if (row >= 0)
    selection->select(list.model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace

// Each case sets cursor and selection independently, sends one key and reads the cursor back. Up
// and Down count from the selected row: with the cursor on row 2 and row 6 selected, Down ends on
// 7. They keep the sub-item, or raise it from -1 to 0, and without a selection they go to 0, 0
// unless the list is empty. Left, Right and the tab keys work on the cursor's sub-item and stop at
// the outer columns instead of wrapping to another row.
TEST(TEditableListView, KeysMoveTheCellCursorWithinTheList) {
  struct Case {
    const char* name;
    // The value -1 in row, subItem or selected means none; selected is the highlighted row, which
    // may differ from the cursor's row.
    int rows, columns, row, subItem, selected, key;
    Qt::KeyboardModifiers mods;
    int expectedRow, expectedSubItem;
  };
  const Case cases[] = {
      {"down", 10, 3, 4, 1, 4, Qt::Key_Down, {}, 5, 1},
      {"down on the last row", 10, 3, 9, 1, 9, Qt::Key_Down, {}, 9, 1},
      {"down starts from the selected row", 10, 3, 2, 1, 6, Qt::Key_Down, {}, 7, 1},
      {"down without a selection", 10, 3, -1, -1, -1, Qt::Key_Down, {}, 0, 0},
      {"down gives a sub-item", 10, 3, 3, -1, 3, Qt::Key_Down, {}, 4, 0},
      {"up", 10, 3, 5, 2, 5, Qt::Key_Up, {}, 4, 2},
      {"up on the first row", 10, 3, 0, 2, 0, Qt::Key_Up, {}, 0, 2},
      {"up starts from the selected row", 10, 3, 8, 0, 3, Qt::Key_Up, {}, 2, 0},
      {"up without a selection", 10, 3, -1, -1, -1, Qt::Key_Up, {}, 0, 0},
      {"down in an empty list", 0, 3, -1, -1, -1, Qt::Key_Down, {}, -1, -1},
      {"up in an empty list", 0, 3, -1, -1, -1, Qt::Key_Up, {}, -1, -1},
      {"right", 10, 3, 2, 0, 2, Qt::Key_Right, {}, 2, 1},
      {"right on the last column", 10, 3, 2, 2, 2, Qt::Key_Right, {}, 2, 2},
      {"right from no sub-item", 10, 3, 2, -1, 2, Qt::Key_Right, {}, 2, 0},
      {"right without a row", 10, 3, -1, -1, -1, Qt::Key_Right, {}, -1, -1},
      {"tab", 10, 3, 2, 1, 2, Qt::Key_Tab, {}, 2, 2},
      {"tab on the last column", 10, 3, 2, 2, 2, Qt::Key_Tab, {}, 2, 2},
      {"left", 10, 3, 2, 2, 2, Qt::Key_Left, {}, 2, 1},
      {"left on sub-item 0", 10, 3, 2, 0, 2, Qt::Key_Left, {}, 2, 0},
      {"left from no sub-item", 10, 3, 2, -1, 2, Qt::Key_Left, {}, 2, -1},
      {"shift tab", 10, 3, 2, 1, 2, Qt::Key_Backtab, Qt::ShiftModifier, 2, 0},
      {"shift tab on sub-item 0", 10, 3, 2, 0, 2, Qt::Key_Backtab, Qt::ShiftModifier, 2, 0},
      {"left without a row", 10, 3, -1, 1, -1, Qt::Key_Left, {}, -1, 1},
  };
  for (const Case& c : cases) {
    std::vector<TListColumn> columns(c.columns, TListColumn{QStringLiteral("c"), 60, taLeftJustify, 0});
    Window w(c.rows, columns);
    w.list->SelectItem(c.row, c.subItem);
    // SelectItem also selects its own row, so this has to come second; the other way round the
    // case's selected row would be lost.
    selectOnly(*w.list, c.selected);
    w.key(c.key, c.mods);
    EXPECT_EQ(w.list->getSelectedItem(), c.expectedRow) << c.name;
    EXPECT_EQ(w.list->getSelectedSubItem(), c.expectedSubItem) << c.name;
  }
}

// The handler receives the key by reference, and setting it to 0 stops the list from acting on it:
// Down leaves the cursor on row 3 and Return opens no editor. Up is passed on unchanged and moves
// the cursor to 2.
TEST(TEditableListView, TheOwnersKeyHandlerRunsFirstAndCanConsumeTheKey) {
  Window w(10, threeColumns());
  w.list->SelectItem(3, 1);
  std::vector<int> seen;
  w.list->OnKeyDown = [&](int& key, Qt::KeyboardModifiers) {
    seen.push_back(key);
    if (key == Qt::Key_Down || key == Qt::Key_Return) key = 0;
  };
  w.key(Qt::Key_Down);
  w.key(Qt::Key_Return);
  EXPECT_EQ(w.list->getSelectedItem(), 3);
  EXPECT_FALSE(w.list->EditControl->isVisible());
  w.key(Qt::Key_Up);
  EXPECT_EQ(w.list->getSelectedItem(), 2);
  // F2 opens the editor before the owner hears of it.
  w.list->OnKeyDown = [&](int& key, Qt::KeyboardModifiers) {
    EXPECT_TRUE(w.list->EditControl->isVisible());
    seen.push_back(key);
    // This comes too late to stop F2: the editor is already open, and it stays open.
    key = 0;
  };
  w.key(Qt::Key_F2);
  EXPECT_TRUE(w.list->EditControl->isVisible());
  EXPECT_EQ(seen, (std::vector<int>{Qt::Key_Down, Qt::Key_Return, Qt::Key_Up, Qt::Key_F2}));
}

TEST(TEditableListView, APressMovesTheCursorToTheCellUnderThePointer) {
  Window w(10, threeColumns());
  w.clickCell(4, 2);
  EXPECT_EQ(w.list->getSelectedItem(), 4);
  EXPECT_EQ(w.list->getSelectedSubItem(), 2);
  EXPECT_EQ(w.list->countSelected(), 1);
  // Below the last row: no cell.
  w.click(w.list, w.list->viewport(), QPoint(10, w.list->viewport()->height() - 2));
  // This relies on ten rows being shorter than the viewport; in a lower window the point two
  // pixels above the bottom edge would hit a row.
  EXPECT_EQ(w.list->getSelectedItem(), -1);
  EXPECT_EQ(w.list->getSelectedSubItem(), -1);
}

// Follows one text edit from start to end. F2 opens the editor with the cell's text and tells
// OnBeforeEdit the cell once; Return hides the editor, hands the focus back to the list and
// reports a single change. The last field of the change is 0 for the text editor, while the
// drop-down puts the index of the chosen item there.
TEST(TEditableListView, F2TypeEnterWritesBackOnceWithDataIndexZero) {
  Window w(10, threeColumns());
  std::vector<std::pair<int, int>> beforeEdit;
  w.list->OnBeforeEdit = [&](int row, int subItem) { beforeEdit.emplace_back(row, subItem); };
  w.list->SelectItem(2, 1);
  w.key(Qt::Key_F2);
  ASSERT_TRUE(w.list->EditControl->isVisible());
  EXPECT_TRUE(w.list->EditControl->hasFocus());
  EXPECT_EQ(w.list->EditControl->text(), QStringLiteral("r2c1"));
  EXPECT_EQ(beforeEdit, (std::vector<std::pair<int, int>>{{2, 1}}));
  // Typed text is added to what the editor holds, as r2c1 and a typed 7 give r2c17 in a later
  // test, so the old text is selected first to be replaced.
  w.list->EditControl->selectAll();
  w.type(w.list->EditControl, QStringLiteral("Иванов"));
  renderToPng(w.window, QStringLiteral("editable_list_text_editor"));
  w.key(w.list->EditControl, Qt::Key_Return);
  EXPECT_FALSE(w.list->EditControl->isVisible());
  EXPECT_TRUE(w.list->hasFocus());
  EXPECT_EQ(w.changes, (std::vector<DataChange>{{2, 1, QStringLiteral("Иванов"), 0}}));
}

TEST(TEditableListView, EnterAndDoubleClickOpenTheEditorTooButNotWithAModifier) {
  Window w(10, threeColumns());
  w.list->SelectItem(1, 0);
  w.key(Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_FALSE(w.list->EditControl->isVisible());
  w.key(Qt::Key_Return);
  EXPECT_TRUE(w.list->EditControl->isVisible());
  // Closes the first edit, so that the editor seen below can only come from the double click.
  w.key(w.list->EditControl, Qt::Key_Escape);

  int doubleClicks = 0;
  w.list->OnDblClick = [&] { ++doubleClicks; };
  w.doubleClickCell(5, 1);
  EXPECT_TRUE(w.list->EditControl->isVisible());
  EXPECT_EQ(w.list->EditControl->text(), QStringLiteral("r5c1"));
  // The owner's handler still runs, and just once, although the list used the double click itself.
  EXPECT_EQ(doubleClicks, 1);
}

// Runs the same check on both editors: column 1 opens the text editor, column 2 the drop-down. The
// list of changes is looked at once, at the end, and covers both.
TEST(TEditableListView, EscapeWritesNothing) {
  Window w(10, threeColumns());
  w.list->SelectItem(2, 1);
  w.key(Qt::Key_F2);
  w.type(w.list->EditControl, QStringLiteral("x"));
  w.key(w.list->EditControl, Qt::Key_Escape);
  EXPECT_FALSE(w.list->EditControl->isVisible());
  EXPECT_TRUE(w.list->hasFocus());

  w.list->SelectItem(2, 2);
  w.key(Qt::Key_F2);
  ASSERT_TRUE(w.list->EditCombo->isVisible());
  w.key(w.list->EditCombo, Qt::Key_Escape);
  EXPECT_FALSE(w.list->EditCombo->isVisible());
  EXPECT_TRUE(w.changes.empty());
}

TEST(TEditableListView, AClickIntoTheListCommitsTheEdit) {
  Window w(10, threeColumns());
  w.list->SelectItem(2, 1);
  w.key(Qt::Key_F2);
  w.type(w.list->EditControl, QStringLiteral("7"));
  w.clickCell(6, 0);
  EXPECT_FALSE(w.list->EditControl->isVisible());
  // Written to the edited cell, not to the one clicked.
  EXPECT_EQ(w.changes, (std::vector<DataChange>{{2, 1, QStringLiteral("r2c17"), 0}}));
  // The click that ends the edit also does its usual work and moves the cursor to the pressed row.
  EXPECT_EQ(w.list->getSelectedItem(), 6);
}

TEST(TEditableListView, AClickOnAnotherControlLeavesTheEditorOpenAndFocused) {
  Window w(10, threeColumns());
  w.list->SelectItem(2, 1);
  w.key(Qt::Key_F2);
  ASSERT_TRUE(w.list->EditControl->hasFocus());
  w.click(w.other, w.other, QPoint(5, 5));
  // Lets a queued focus change arrive before the checks; otherwise they could pass simply because
  // the focus had not moved yet.
  QApplication::processEvents();
  EXPECT_TRUE(w.list->EditControl->isVisible());
  EXPECT_TRUE(w.list->EditControl->hasFocus());
  EXPECT_TRUE(w.changes.empty());
  // Enter still ends it.
  w.key(w.list->EditControl, Qt::Key_Return);
  EXPECT_EQ(w.changes.size(), 1u);
}

// Losing the focus to another window neither writes nor cancels the edit, unlike a click into the
// list, which writes it. When the window becomes active again, the editor must have the focus back
// without any help from the test.
TEST(TEditableListView, FocusLostToAnotherWindowIsNoExit) {
  Window w(10, threeColumns());
  w.list->SelectItem(2, 1);
  w.key(Qt::Key_F2);
  ASSERT_TRUE(w.list->EditControl->hasFocus());
  {
    // A box raised while the operator types (a passing's message, say).
    QWidget box;
    // The box is the parent and deletes this line edit when it goes out of scope at the end of the
    // block, before the list's window is activated again.
    auto* button = new QLineEdit(&box);
    box.show();
    box.activateWindow();
    // activateWindow is only a request to the window system. This call makes Qt treat the box as
    // the active window at once, which the line edit needs to get the focus.
    QApplication::setActiveWindow(&box);
    button->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(button->hasFocus());
    EXPECT_TRUE(w.list->EditControl->isVisible());
  }
  w.activate();
  EXPECT_TRUE(w.list->EditControl->isVisible());
  EXPECT_TRUE(w.list->EditControl->hasFocus());
  EXPECT_TRUE(w.changes.empty());
}

// An editor needs exactly one selected row. The rule is tried on each way in that these tests use:
// Return, F2, a direct startEditCell and a double click.
TEST(TEditableListView, TwoSelectedRowsOpenNoEditor) {
  Window w(10, threeColumns());
  w.clickCell(2, 1);
  w.clickCell(3, 1, Qt::ControlModifier);
  ASSERT_EQ(w.list->countSelected(), 2);
  w.key(Qt::Key_Return);
  w.key(Qt::Key_F2);
  w.list->startEditCell();
  EXPECT_FALSE(w.list->EditControl->isVisible());
  // The event is sent without a press before it. A plain press would cut the selection down to one
  // row, and then the editor would be allowed to open.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, w.list->cellBounds(3, 1).center(), QPointF(), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.list->viewport(), &dbl);
  EXPECT_FALSE(w.list->EditControl->isVisible());
  EXPECT_FALSE(w.list->EditCombo->isVisible());
}

TEST(TEditableListView, NoEditorWithoutACellOrOnAPlainColumn) {
  std::vector<TListColumn> columns = threeColumns();
  // The column's Tag decides which editor a cell gets. With the fixture's own tags column 1 opens
  // the text editor and column 2 the drop-down; 0 and 10004 open neither.
  columns[1].Tag = 0;
  columns[2].Tag = 10004;
  Window w(10, columns);
  w.list->SelectItem(-1, -1);
  w.list->startEditCell();
  w.list->SelectItem(2, 1);
  w.list->startEditCell();
  w.list->SelectItem(2, 2);
  w.list->startEditCell();
  EXPECT_FALSE(w.list->EditControl->isVisible());
  EXPECT_FALSE(w.list->EditCombo->isVisible());
}

TEST(TEditableListView, TheCaptionEditorIsColumnZeroWideAndFollowsAScroll) {
  Window w(300, threeColumns());
  w.list->SelectItem(3, 0);
  w.key(Qt::Key_F2);
  ASSERT_TRUE(w.list->EditControl->isVisible());
  EXPECT_EQ(w.list->EditControl->geometry(), w.list->cellBounds(3, 0));
  // Checked apart from cellBounds, because a cellBounds that gave the whole row for column 0 would
  // still match the editor's geometry above.
  EXPECT_EQ(w.list->EditControl->width(), w.list->columnWidth(0));
  // In this fixture the caption of row 3 is 4; the pattern of the sub-item texts would have given
  // r3c0.
  EXPECT_EQ(w.list->EditControl->text(), QStringLiteral("4"));

  w.list->verticalScrollBar()->setValue(w.list->verticalScrollBar()->value() + 2);
  QApplication::processEvents();
  // cellBounds is measured in the viewport and shifts with the scroll position, so equal
  // rectangles mean that the editor moved along with its row.
  EXPECT_EQ(w.list->EditControl->geometry(), w.list->cellBounds(3, 0));
  // Scrolled out of view it stays open where its cell now is.
  w.list->verticalScrollBar()->setValue(200);
  QApplication::processEvents();
  EXPECT_TRUE(w.list->EditControl->isVisible());
  EXPECT_EQ(w.list->EditControl->geometry(), w.list->cellBounds(3, 0));
  // A bottom edge below zero puts the whole editor above the top of the viewport, while it still
  // counts as visible to Qt.
  EXPECT_LT(w.list->EditControl->geometry().bottom(), 0);
}

// The owner is asked for the items when the editor opens, once and with an empty list to fill. The
// cell's text is then looked up among them: r4c2 is the second item, so index 1 is current.
TEST(TEditableListView, TheDropDownOffersTheOwnersItemsWithTheCellTextChosen) {
  Window w(10, threeColumns());
  std::vector<std::pair<int, int>> asked;
  w.list->OnGetDropDownListItems = [&](int row, int subItem, QStringList& items) {
    asked.emplace_back(row, subItem);
    EXPECT_TRUE(items.isEmpty());
    items << QStringLiteral("A") << QStringLiteral("r4c2") << QStringLiteral("C");
  };
  w.list->SelectItem(4, 2);
  w.key(Qt::Key_F2);
  QComboBox* combo = w.list->EditCombo;
  ASSERT_TRUE(combo->isVisible());
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{4, 2}}));
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(combo->geometry(), w.list->cellBounds(4, 2));
  renderToPng(w.window, QStringLiteral("editable_list_drop_down"));

  // Moving through the open list chooses nothing yet.
  emit combo->activated(2);
  EXPECT_TRUE(combo->isVisible());
  EXPECT_TRUE(w.changes.empty());

  // Once the pop-up is closed, the same signal counts as a choice. Emitting activated by hand does
  // not change the combo's current index, so setCurrentIndex has to run first; the change then
  // carries the text C and its index 2.
  combo->hidePopup();
  combo->setCurrentIndex(2);
  emit combo->activated(2);
  EXPECT_FALSE(combo->isVisible());
  EXPECT_EQ(w.changes, (std::vector<DataChange>{{4, 2, QStringLiteral("C"), 2}}));
}

// The owner offers only A while the cell shows r4c2, so the combo starts at index -1. Return and a
// click into the list close it without a change, since nothing was chosen; a direct
// endEditCombo(1) does write.
TEST(TEditableListView, ADropDownWithoutAMatchOpensWithNothingChosenAndWritesNothing) {
  Window w(10, threeColumns());
  w.list->OnGetDropDownListItems = [](int, int, QStringList& items) { items << QStringLiteral("A"); };
  w.list->SelectItem(4, 2);
  w.list->startEditCell();
  ASSERT_TRUE(w.list->EditCombo->isVisible());
  EXPECT_EQ(w.list->EditCombo->currentIndex(), -1);
  w.key(w.list->EditCombo, Qt::Key_Return);
  EXPECT_FALSE(w.list->EditCombo->isVisible());
  EXPECT_TRUE(w.changes.empty());

  // Leaving by a click into the list does not write either (the first click outside the
  // open pop-up only closes it).
  w.list->SelectItem(5, 2);
  w.list->startEditCell();
  w.list->EditCombo->hidePopup();
  // Reactivates the window so that the drop-down itself holds the focus, which the next line
  // insists on before the click is tried.
  w.activate();
  ASSERT_TRUE(w.list->EditCombo->hasFocus());
  w.clickCell(1, 1);
  EXPECT_FALSE(w.list->EditCombo->isVisible());
  EXPECT_TRUE(w.changes.empty());

  // endEditCombo writes the text the cell had, with index -1.
  w.list->SelectItem(6, 2);
  w.list->startEditCell();
  // The argument 1 asks for the write even though no item was picked, so the owner must be ready
  // for an index of -1.
  w.list->endEditCombo(1);
  EXPECT_EQ(w.changes, (std::vector<DataChange>{{6, 2, QStringLiteral("r6c2"), -1}}));
}

// The argument of endEdit decides: 0 drops the text, 1 writes it. Both edits use the same cell,
// and the single recorded change shows that the first text left no trace.
TEST(TEditableListView, EndEditWritesBackOrDropsAsAsked) {
  Window w(10, threeColumns());
  w.list->SelectItem(1, 1);
  w.list->startEditCell();
  w.list->EditControl->setText(QStringLiteral("dropped"));
  w.list->endEdit(0);
  EXPECT_FALSE(w.list->EditControl->isVisible());
  // No new SelectItem is needed, because dropping the edit left the cursor on row 1, sub-item 1.
  w.list->startEditCell();
  w.list->EditControl->setText(QStringLiteral("kept"));
  w.list->endEdit(1);
  EXPECT_TRUE(w.list->hasFocus());
  EXPECT_EQ(w.changes, (std::vector<DataChange>{{1, 1, QStringLiteral("kept"), 0}}));
}

// A change of the row count has to add or remove rows at the end and not rebuild the model. The
// test grows the list from 1000 to 200000 rows and then cuts it to 600, with row 500 selected and
// inside the list throughout.
TEST(TEditableListView, GrowingTheRowCountKeepsSelectionCursorAndScrollPosition) {
  std::vector<TListColumn> columns(12, TListColumn{QStringLiteral("c"), 100, taLeftJustify, 0});
  Window w(1000, columns, QSize(1280, 800));
  bool reset = false;
  // A model reset makes a view drop its selection and current index, so the flag catches a count
  // change done that way even if the selection were restored afterwards.
  QObject::connect(w.list->model(), &QAbstractItemModel::modelReset, [&] { reset = true; });
  w.list->SelectItem(500, 3);
  w.list->scrollTo(w.list->model()->index(490, 0), QAbstractItemView::PositionAtTop);
  QApplication::processEvents();
  const int scroll = w.list->verticalScrollBar()->value();
  ASSERT_GT(scroll, 0);

  w.list->setItemCount(200000);
  QApplication::processEvents();
  EXPECT_FALSE(reset);
  EXPECT_EQ(w.list->itemCount(), 200000);
  EXPECT_EQ(w.list->model()->rowCount(), 200000);
  EXPECT_EQ(w.list->countSelected(), 1);
  EXPECT_TRUE(w.list->selectionModel()->isRowSelected(500, QModelIndex()));
  EXPECT_EQ(w.list->selectionModel()->currentIndex().row(), 500);
  EXPECT_EQ(w.list->getSelectedItem(), 500);
  EXPECT_EQ(w.list->getSelectedSubItem(), 3);
  EXPECT_EQ(w.list->verticalScrollBar()->value(), scroll);

  // Only the rows on screen are asked for.
  w.rowsAsked.clear();
  // repaint draws before it returns; update would only queue the paint and the list of requests
  // would still be empty below.
  w.list->viewport()->repaint();
  const int first = w.list->rowAt(0);
  // Pixel rows run from 0 to height - 1. The list has far more rows than fit, so this point is on
  // a row and rowAt does not return -1.
  const int last = w.list->rowAt(w.list->viewport()->height() - 1);
  ASSERT_FALSE(w.rowsAsked.empty());
  for (int row : w.rowsAsked) {
    EXPECT_GE(row, first);
    EXPECT_LE(row, last);
  }
  // Limits the number of requests as well as their range: with rows 490 to 519 on screen, at most
  // 519 - 490 + 1 = 30 may be recorded.
  EXPECT_LE(static_cast<int>(w.rowsAsked.size()), last - first + 1);

  // Shrinking keeps the rows before the cut as they were.
  w.list->setItemCount(600);
  EXPECT_FALSE(reset);
  EXPECT_TRUE(w.list->selectionModel()->isRowSelected(500, QModelIndex()));
  EXPECT_EQ(w.list->getSelectedItem(), 500);
}

TEST(TEditableListView, ANewLastRowCanBeBroughtIntoViewAtOnce) {
  Window w(100, threeColumns());
  // Starting at the bottom puts each added row just outside the view, so that it takes a scroll to
  // show it.
  w.list->scrollToBottom();
  QApplication::processEvents();
  for (int count = 101; count <= 110; ++count) {
    w.list->setItemCount(count);
    // No events are processed between the new count and this call, so the scroll range must
    // already include the new row. If the range were updated only later, the scroll would stop
    // short and the last row would stay cut off.
    w.list->scrollTo(w.list->model()->index(count - 1, 0));
    const QRect last = w.list->itemBounds(count - 1);
    EXPECT_TRUE(w.list->viewport()->rect().contains(last)) << count;
  }
}

TEST(TEditableListView, CountSelectedCountsOverlappingRangesOnce) {
  Window w(100, threeColumns());
  QItemSelectionModel* selection = w.list->selectionModel();
  const auto rows = [&](int top, int bottom) {
    return QItemSelection(w.list->model()->index(top, 0), w.list->model()->index(bottom, 2));
  };
  selection->select(rows(10, 19), QItemSelectionModel::Select);
  selection->select(rows(15, 29), QItemSelectionModel::Select);
  selection->select(rows(50, 50), QItemSelectionModel::Select);
  // Rows 10 to 19 and 15 to 29 together cover 20 rows, and row 50 makes 21. Adding up the lengths
  // of the ranges would give 10 + 15 + 1 = 26.
  EXPECT_EQ(w.list->countSelected(), 21);
  w.list->selectAll();
  EXPECT_EQ(w.list->countSelected(), 100);
}

// A colour from the owner is used as it is on an unselected row and halved on the selected one,
// where the current cell gets no colour of its own. Without an owner's colour, the current cell
// and the rest of the selected row are told apart by two fixed colours.
TEST(TEditableListView, SelectedRowsUseTheHalvedLineColourAndTheCurrentCellIsMarked) {
  Window w(10, threeColumns());
  w.list->OnGetLineColor = [](int row, std::int32_t& c) {
    // Rows for which the handler leaves c alone keep the normal background, which is why row 4 is
    // expected to be white.
    if (row == 2 || row == 5) c = 0x00FF00;
  };
  w.list->SelectItem(2, 1);
  QApplication::processEvents();
  const QImage image = w.list->viewport()->grab().toImage();
  renderToPng(w.window, QStringLiteral("editable_list_line_colours"));
  const auto colourAt = [&](int row, int column) {
    const QRect cell = w.list->cellBounds(row, column);
    // Samples one pixel inside the bottom right corner: the outermost pixels can hold a grid line,
    // and left-aligned text stays clear of this corner.
    return image.pixelColor(cell.right() - 1, cell.bottom() - 1);
  };
  EXPECT_EQ(colourAt(2, 1), kqt::toQColor(kqt::halvedLineColour(0x00FF00)));  // the current cell
  EXPECT_EQ(colourAt(2, 2), kqt::toQColor(kqt::halvedLineColour(0x00FF00)));
  EXPECT_EQ(colourAt(5, 1), kqt::toQColor(0x00FF00));
  EXPECT_EQ(colourAt(4, 1), QColor(Qt::white));

  w.list->OnGetLineColor = nullptr;
  w.list->viewport()->repaint();
  // A second picture is needed, as colourAt goes on reading the first one.
  const QImage plain = w.list->viewport()->grab().toImage();
  const QRect current = w.list->cellBounds(2, 1);
  EXPECT_EQ(plain.pixelColor(current.right() - 1, current.bottom() - 1), kqt::toQColor(kqt::kCurrentCellColour));
  const QRect other = w.list->cellBounds(2, 2);
  EXPECT_EQ(plain.pixelColor(other.right() - 1, other.bottom() - 1), kqt::toQColor(kqt::kSelectedRowColour));
}

namespace {

// Holds copies of what the drag contained during the call, because the QDrag is not the recorder's
// to keep once execDrag returns.
struct RecordedDrag {
  int calls = 0;
  QPixmap pixmap;
  QPoint hotSpot;
  QByteArray data;
};

// Takes the place of the real drag, which would wait for the user to let go. The constructor
// installs the object and the destructor sets the seam back to null, so a test may have only one
// such recorder alive at a time: the first to go would remove the other as well.
class DragRecorder : public kqt::TListViewSeams {
 public:
  DragRecorder() { kqt::setListViewSeams(this); }
  ~DragRecorder() override { kqt::setListViewSeams(nullptr); }
  Qt::DropAction execDrag(QDrag& drag, Qt::DropActions) override {
    ++recorded.calls;
    recorded.pixmap = drag.pixmap();
    recorded.hotSpot = drag.hotSpot();
    recorded.data = drag.mimeData()->data(QStringLiteral("application/x-kestrova-test"));
    // Reports a drag that no target accepted; the list passes this result on to OnEndDrag.
    return Qt::IgnoreAction;
  }
  void execMenu(QMenu&, const QPoint&) override { ADD_FAILURE() << "no menu expected"; }
  RecordedDrag recorded;
};

}  // namespace

// CreateDragItem draws the whole selected row while the shift state is 0 and only the current cell
// when it is 1. The hot spot is the grab point measured from the top left corner of whichever was
// drawn, so the pointer keeps its place on the image.
TEST(TEditableListView, TheDragImageIsTheSelectedRowOrTheCurrentCell) {
  Window w(10, threeColumns());
  // A blue cell image: blue turns transparent in the drag image.
  QPixmap blue(6, 6);
  blue.fill(Qt::blue);
  w.list->setSmallImages({blue});
  w.list->OnGetSubItemImageIndex = [](int row, int subItem, int& indx) {
    // The sub-items are counted from 0 here, so 0 means column 1, and the image is looked for in
    // cellBounds(3, 1) below. Other cells leave indx untouched and get no image.
    if (row == 3 && subItem == 0) indx = 0;
  };
  w.list->SelectItem(3, 1);
  QApplication::processEvents();
  const QRect row = w.list->itemBounds(3);
  const QPoint grab = row.topLeft() + QPoint(70, 5);

  QPixmap image;
  QPoint hotSpot;
  ASSERT_TRUE(w.list->CreateDragItem(grab, image, hotSpot));
  EXPECT_EQ(image.size(), row.size());
  EXPECT_EQ(hotSpot, QPoint(70, 5));
  const QImage pixels = image.toImage();
  const QRect cell = w.list->cellBounds(3, 1);
  // The picture has its own origin at the row's top left corner, so y is a small fixed number,
  // while x can be taken from cellBounds as long as the row starts at the viewport's left edge.
  EXPECT_EQ(pixels.pixelColor(cell.left() + 4, 4).alpha(), 0);  // inside the blue image
  EXPECT_EQ(pixels.pixelColor(cell.right() - 2, 4), kqt::toQColor(kqt::kCurrentCellColour));
  EXPECT_EQ(pixels.pixelColor(row.width() - 2, 4), kqt::toQColor(kqt::kSelectedRowColour));

  w.list->setShiftState(1);
  EXPECT_EQ(w.list->getShiftState(), 1);
  ASSERT_TRUE(w.list->CreateDragItem(cell.topLeft() + QPoint(3, 4), image, hotSpot));
  EXPECT_EQ(image.size(), cell.size());
  EXPECT_EQ(hotSpot, QPoint(3, 4));

  // The shift state is still 1 at this point, so a cell image needs a selected row just as the row
  // image does.
  w.list->selectionModel()->clearSelection();
  EXPECT_FALSE(w.list->CreateDragItem(grab, image, hotSpot));
}

TEST(TEditableListView, ADragFromTheListCarriesTheOwnersDataAndTheRowImage) {
  // Created before the window and so destroyed after it, which keeps the recorder installed for as
  // long as the list exists.
  DragRecorder seams;
  Window w(10, threeColumns());
  w.list->setDragEnabled(true);
  w.list->OnStartDrag = [](QMimeData& data) {
    data.setData(QStringLiteral("application/x-kestrova-test"), QByteArrayLiteral("competitor 7"));
  };
  std::vector<Qt::DropAction> ends;
  w.list->OnEndDrag = [&](Qt::DropAction action) { ends.push_back(action); };
  // Selects the row first, because without a selection there would be no drag image.
  w.clickCell(4, 1);
  const QPoint from = w.list->cellBounds(4, 1).center();
  QMouseEvent press(QEvent::MouseButtonPress, from, w.list->viewport()->mapToGlobal(from), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.list->viewport(), &press);
  // Qt takes a press for a drag only after the pointer has moved startDragDistance; five pixels
  // more leave no doubt.
  const QPoint to = from + QPoint(QApplication::startDragDistance() + 5, 0);
  // The first move arms the drag, the next one starts it.
  for (int i = 0; i < 2; ++i) {
    // A move event has no button of its own, so the first button argument is NoButton. The held
    // left button goes into the second, and without it the list would see a plain move.
    QMouseEvent move(QEvent::MouseMove, to, w.list->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w.list->viewport(), &move);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, to, w.list->viewport()->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w.list->viewport(), &release);

  ASSERT_EQ(seams.recorded.calls, 1);
  EXPECT_EQ(seams.recorded.data, QByteArrayLiteral("competitor 7"));
  EXPECT_EQ(seams.recorded.pixmap.size(), w.list->itemBounds(4).size());
  // Measured from the point where the drag began, not from the press, which lies some pixels
  // further left.
  EXPECT_EQ(seams.recorded.hotSpot, to - w.list->itemBounds(4).topLeft());
  // The owner hears how the drag ended: nobody took this one.
  EXPECT_EQ(ends, std::vector<Qt::DropAction>{Qt::IgnoreAction});
}

TEST(TEditableListView, SelectItemSetsCursorSelectionAndCurrentRow) {
  Window w(10, threeColumns());
  std::vector<std::pair<int, bool>> selections;
  w.list->OnSelectItem = [&](int row, bool selected) { selections.emplace_back(row, selected); };
  w.list->SelectItem(7, 2);
  EXPECT_EQ(w.list->getSelectedItem(), 7);
  EXPECT_EQ(w.list->getSelectedSubItem(), 2);
  EXPECT_EQ(w.list->countSelected(), 1);
  EXPECT_EQ(w.list->currentIndex().row(), 7);
  w.list->SelectItem(-1, -1);
  EXPECT_EQ(w.list->getSelectedItem(), -1);
  EXPECT_EQ(w.list->countSelected(), 0);
  // Clearing the selection is reported as row 7 being deselected; there is no call for row -1.
  EXPECT_EQ(selections, (std::vector<std::pair<int, bool>>{{7, true}, {7, false}}));
}

TEST(TEditableListView, ColumnsKeepCaptionWidthAlignmentAndTag) {
  Window w(3, threeColumns());
  w.list->addColumn({QStringLiteral("Очки"), 70, taRightJustify, 0});
  const std::vector<TListColumn> columns = w.list->Columns();
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_EQ(columns[3].caption, QStringLiteral("Очки"));
  EXPECT_EQ(w.list->columnWidth(3), 70);
  EXPECT_EQ(w.list->columnTag(2), 2);
  EXPECT_EQ(w.list->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Очки"));
  w.list->horizontalHeader()->resizeSection(1, 90);
  // Asks for the columns again, because the vector above is a copy made before the resize and
  // still holds the old width.
  EXPECT_EQ(w.list->Columns()[1].width, 90);
  EXPECT_EQ(TEditableListView::selectAlignment(taRightJustify), Qt::AlignRight);
  EXPECT_EQ(TEditableListView::selectAlignment(taCenter), Qt::AlignHCenter);
  EXPECT_EQ(TEditableListView::selectAlignment(taLeftJustify), Qt::AlignLeft);
  int clicked = -1;
  w.list->OnColumnClick = [&](int column) { clicked = column; };
  // Emits the header's own signal in place of a real click, so this checks only that the list
  // passes the column on to OnColumnClick.
  emit w.list->horizontalHeader()->sectionClicked(2);
  EXPECT_EQ(clicked, 2);
  EXPECT_EQ(w.list->rowHeight(0), w.list->itemHeight());
}

namespace {

// A real pop-up menu would wait for a choice and hang the test. This recorder notes the menu and
// its position and returns at once, without triggering an action; a drag counts as a failure here.
class MenuRecorder : public kqt::TListViewSeams {
 public:
  MenuRecorder() { kqt::setListViewSeams(this); }
  ~MenuRecorder() override { kqt::setListViewSeams(nullptr); }
  Qt::DropAction execDrag(QDrag&, Qt::DropActions) override {
    ADD_FAILURE() << "no drag expected";
    return Qt::IgnoreAction;
  }
  void execMenu(QMenu& menu, const QPoint& globalPos) override { shown.emplace_back(&menu, globalPos); }
  std::vector<std::pair<QMenu*, QPoint>> shown;
};

}  // namespace

TEST(TEditableListView, ARightClickMovesTheCursorAndShowsThePopUpMenu) {
  MenuRecorder seams;
  Window w(10, threeColumns());
  QMenu menu;
  w.list->setPopupMenu(&menu);
  std::vector<std::tuple<Qt::MouseButton, int, int>> presses;
  w.list->OnMouseDown = [&](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    presses.emplace_back(button, x, y);
  };
  const QPoint pos = w.list->cellBounds(6, 2).center();
  w.click(w.list, w.list->viewport(), pos, Qt::RightButton);
  // The synthetic press brings no context menu event with it, so the test sends one: the press
  // moves the cursor and reaches OnMouseDown, and this event opens the menu.
  QContextMenuEvent context(QContextMenuEvent::Mouse, pos, w.list->viewport()->mapToGlobal(pos));
  QApplication::sendEvent(w.list->viewport(), &context);
  EXPECT_EQ(w.list->getSelectedItem(), 6);
  EXPECT_EQ(w.list->getSelectedSubItem(), 2);
  ASSERT_EQ(seams.shown.size(), 1u);
  EXPECT_EQ(seams.shown[0].first, &menu);
  // The menu gets a screen position, whereas the mouse handlers receive coordinates within the
  // viewport.
  EXPECT_EQ(seams.shown[0].second, w.list->viewport()->mapToGlobal(pos));
  EXPECT_EQ(presses, (std::vector<std::tuple<Qt::MouseButton, int, int>>{{Qt::RightButton, pos.x(), pos.y()}}));

  std::vector<QPoint> moves;
  w.list->OnMouseMove = [&](Qt::MouseButtons buttons, Qt::KeyboardModifiers, int x, int y) {
    EXPECT_EQ(buttons, Qt::NoButton);
    moves.emplace_back(x, y);
  };
  QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), w.list->viewport()->mapToGlobal(QPointF(30, 40)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w.list->viewport(), &move);
  // OnMouseMove is also called when no button is held.
  EXPECT_EQ(moves, (std::vector<QPoint>{{30, 40}}));
}

TEST(TEditableListView, TheOwnerDecidesWhetherADropIsTakenAndWhere) {
  Window w(10, threeColumns());
  QMimeData data;
  data.setData(QStringLiteral("application/x-kestrova-test"), QByteArrayLiteral("7"));
  const QPoint pos = w.list->cellBounds(3, 1).center();
  std::vector<QPoint> over;
  bool take = false;
  w.list->OnDragOver = [&](QObject*, const QMimeData* d, int x, int y, bool& accept) {
    EXPECT_EQ(d, &data);
    // The answer starts as false, so an owner that does nothing refuses the drop.
    EXPECT_FALSE(accept);
    over.emplace_back(x, y);
    accept = take;
  };
  std::vector<QPoint> dropped;
  w.list->OnDragDrop = [&](QObject*, const QMimeData*, int x, int y) { dropped.emplace_back(x, y); };

  QDragEnterEvent refused(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.list->viewport(), &refused);
  EXPECT_FALSE(refused.isAccepted());
  take = true;
  QDragEnterEvent taken(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.list->viewport(), &taken);
  EXPECT_TRUE(taken.isAccepted());
  QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.list->viewport(), &drop);
  // One question for each of the two enter events; the drop itself went straight to OnDragDrop
  // without asking again.
  EXPECT_EQ(over, (std::vector<QPoint>{pos, pos}));
  EXPECT_EQ(dropped, (std::vector<QPoint>{pos}));
}

TEST(TEditableListView, RowsAreDrawnInTheOwnersFontColourWithTheirImages) {
  Window w(10, threeColumns());
  w.list->OnData = [](TListItem& item) {
    item.Caption = QString();
    // Full blocks fill their character cells, so a pixel inside them has the plain text colour and
    // not a blend from the edge of a letter.
    item.SubItems << QStringLiteral("███") << QString();
    // Only row 4 has an image; -1 stands for none.
    item.ImageIndex = item.Index == 4 ? 0 : -1;
  };
  w.list->OnGetFontForItem = [](int row, QFont& font, QColor& colour) {
    EXPECT_EQ(colour, QColor(Qt::black));
    if (row == 2) {
      font.setBold(true);
      colour = Qt::red;
    }
  };
  QPixmap green(6, 6);
  green.fill(Qt::green);
  w.list->setSmallImages({green});
  w.list->viewport()->repaint();
  const QImage image = w.list->viewport()->grab().toImage();
  const auto textAt = [&](int row) {
    const QRect cell = w.list->cellBounds(row, 1);
    // Five pixels in and just below the middle of the cell is well inside the first block
    // character.
    return image.pixelColor(cell.left() + 5, cell.top() + cell.height() / 2 + 1);
  };
  EXPECT_EQ(textAt(2), QColor(Qt::red));
  EXPECT_EQ(textAt(3), QColor(Qt::black));
  // The row image stands after room for three digits, one pixel below the row's top.
  const QRect row = w.list->itemBounds(4);
  // The image starts two pixels plus the width of 000 from the row's left edge. It is six pixels
  // square, so x + 1 and top + 2 fall inside it rather than on its border.
  const int x = row.left() + 2 + QFontMetrics(w.list->font()).horizontalAdvance(QStringLiteral("000"));
  EXPECT_EQ(image.pixelColor(x + 1, row.top() + 2), QColor(Qt::green));
  EXPECT_EQ(image.pixelColor(x + 1, w.list->itemBounds(3).top() + 2), QColor(Qt::white));
}

// Only one cell can be edited at a time, and opening another one counts as finishing the first:
// its text is written and the editor is then filled and placed for the new cell.
TEST(TEditableListView, OpeningAnotherCellKeepsWhatWasTypedInTheOpenEditor) {
  Window w(10, threeColumns());
  w.list->SelectItem(2, 1);
  w.list->startEditCell();
  w.list->EditControl->setText(QStringLiteral("Петров"));
  // A form adds a row and opens its name cell while the operator is still typing.
  w.list->SelectItem(9, 1);
  // The cursor already stands on row 9 when the first edit is written, so the target must be the
  // cell the edit was opened on, 2, 1, and not the cursor's cell.
  w.list->startEditCell();
  EXPECT_EQ(w.changes, (std::vector<DataChange>{{2, 1, QStringLiteral("Петров"), 0}}));
  EXPECT_TRUE(w.list->EditControl->isVisible());
  EXPECT_EQ(w.list->EditControl->text(), QStringLiteral("r9c1"));
  EXPECT_EQ(w.list->EditControl->geometry(), w.list->cellBounds(9, 1));
}
