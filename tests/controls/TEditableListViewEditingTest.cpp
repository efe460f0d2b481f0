// An open cell editor against everything that can move the rows or the cursor under it: keys
// it does not use, scrolling, the owner's deletes and sorts, a header click; and the grid. The
// pop-up menu's commands against the owner's rows moving while it is open.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTest>
#include <algorithm>
#include <functional>

#include "ListViewFixture.h"
#include "QtRender.h"
#include "controls/TListViewSeams.h"

namespace {

using Window = ListWindow<>;

// Typed key by key, as the keyboard sends the characters (Cyrillic too).
void typeKeys(QWidget* widget, const QString& text) {
  for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

QPoint headerPoint(const QHeaderView* header, int column) {
  return {header->sectionViewportPosition(column) + 5, header->height() / 2};
}

// A list whose rows show objects with ids: the owner deletes, inserts and re-sorts them, and
// keys its rows by id.
struct NamesWindow : Window {
  struct Name {
    int id;
    QString text;
  };
  std::vector<Name> names;

  explicit NamesWindow(std::initializer_list<const char*> texts) : Window(0, threeColumns()) {
    int id = 100;
    for (const char* text : texts) names.push_back({id++, QString::fromUtf8(text)});
    list->OnData = [this](TListItem& item) {
      const Name& name = names.at(static_cast<std::size_t>(item.Index));
      item.Caption = QString::number(name.id);
      item.SubItems << name.text << QString();
    };
    list->OnGetItemKey = [this](int row) {
      return row >= 0 && row < static_cast<int>(names.size()) ? QVariant(names[static_cast<std::size_t>(row)].id)
                                                              : QVariant();
    };
    list->OnDataChanged = [this](int row, int subItem, const QString& text, int dataIndex) {
      changes.push_back({row, subItem, text, dataIndex});
      names.at(static_cast<std::size_t>(row)).text = text;
    };
    list->setItemCount(static_cast<int>(names.size()));
  }

  QStringList texts() const {
    QStringList all;
    for (const Name& name : names) all << name.text;
    return all;
  }
};

}  // namespace

TEST(TEditableListViewEditing, KeysTheEditorLeavesUnusedMoveNeitherTheListNorItsOwner) {
  struct Case {
    const char* name;
    int column;  // 1: the text editor, 2: the drop-down
    Qt::Key key;
    Qt::KeyboardModifiers mods;
  };
  const Case cases[] = {
      {"down", 1, Qt::Key_Down, {}},
      {"up", 1, Qt::Key_Up, {}},
      {"page down", 1, Qt::Key_PageDown, {}},
      {"page up", 1, Qt::Key_PageUp, {}},
      {"tab", 1, Qt::Key_Tab, {}},
      {"shift tab", 1, Qt::Key_Backtab, Qt::ShiftModifier},
      {"tab in the drop-down", 2, Qt::Key_Tab, {}},
      {"shift tab in the drop-down", 2, Qt::Key_Backtab, Qt::ShiftModifier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(60, threeColumns());
    w.list->OnGetDropDownListItems = [](int, int, QStringList& items) {
      items << QStringLiteral("A") << QStringLiteral("r5c2") << QStringLiteral("C");
    };
    std::vector<int> ownerKeys;
    w.list->OnKeyDown = [&](int& key, Qt::KeyboardModifiers) { ownerKeys.push_back(key); };
    w.clickCell(5, c.column);
    QTest::keyClick(w.list, Qt::Key_F2);
    ownerKeys.clear();
    QWidget* editor = c.column == 1 ? static_cast<QWidget*>(w.list->EditControl) : w.list->EditCombo;
    if (c.column == 2) {
      w.list->EditCombo->hidePopup();
      w.activate();
    }
    ASSERT_EQ(QApplication::focusWidget(), editor);
    if (c.column == 1) typeKeys(editor, QStringLiteral("x"));

    QTest::keyClick(QApplication::focusWidget(), c.key, c.mods);
    QApplication::processEvents();
    EXPECT_EQ(w.list->getSelectedItem(), 5);
    EXPECT_EQ(w.list->getSelectedSubItem(), c.column);
    EXPECT_EQ(w.list->countSelected(), 1);
    EXPECT_TRUE(w.list->selectionModel()->isRowSelected(5, QModelIndex()));
    EXPECT_EQ(w.list->selectionModel()->currentIndex().row(), 5);
    EXPECT_TRUE(ownerKeys.empty());
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(editor->geometry().topLeft(), w.list->cellBounds(5, c.column).topLeft());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    const DataChange written =
        c.column == 1 ? DataChange{5, 1, QStringLiteral("r5c1x"), 0} : DataChange{5, 2, QStringLiteral("r5c2"), 1};
    EXPECT_EQ(w.changes, std::vector<DataChange>{written});
  }
}

TEST(TEditableListViewEditing, AScrollKeepsTheEditorOnTheCellItWrites) {
  Window w(300, threeColumns());
  w.clickCell(3, 1);
  QTest::keyClick(w.list, Qt::Key_F2);
  // The owner moves the cell cursor while the cell is being edited.
  w.list->SelectItem(8, 2);
  w.list->verticalScrollBar()->setValue(w.list->verticalScrollBar()->value() + 2);
  QApplication::processEvents();
  EXPECT_EQ(w.list->EditControl->geometry(), w.list->cellBounds(3, 1));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(w.changes, (std::vector<DataChange>{{3, 1, QStringLiteral("r3c1"), 0}}));
}

// The edit opens on "Сидоров" (row 0) and the owner changes its rows before Enter.
TEST(TEditableListViewEditing, AnEditWithRowKeysGoesToItsObjectOrNowhere) {
  using Names = std::vector<NamesWindow::Name>;
  struct Case {
    const char* name;
    std::function<void(Names&)> change;
    bool countChanges;                // the owner sets the new count; otherwise it only repaints
    int editorRow;                    // where the editor sits afterwards; -1 closed
    std::vector<const char*> result;  // the names after Enter
  };
  const auto removeAt = [](int row) { return [row](Names& n) { n.erase(n.begin() + row); }; };
  const Case cases[] = {
      {"a row above it deleted", removeAt(1), true, 1, {"Антонов", "Сидоров-Корр", "Васин"}},
      {"its own row deleted", removeAt(2), true, -1, {"Антонов", "Белов", "Васин"}},
      {"a row added above it",
       [](Names& n) {
         n.insert(n.begin(), {200, QStringLiteral("Новый")});
       },
       true,
       3,
       {"Новый", "Антонов", "Белов", "Сидоров-Корр", "Васин"}},
      {"re-sorted, the count kept",
       [](Names& n) { std::reverse(n.begin(), n.end()); },
       false,
       1,
       {"Васин", "Сидоров-Корр", "Белов", "Антонов"}},
      {"all rows gone", [](Names& n) { n.clear(); }, true, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NamesWindow w{"Антонов", "Белов", "Сидоров", "Васин"};
    w.clickCell(2, 1);
    QTest::keyClick(w.list, Qt::Key_F2);
    typeKeys(w.list->EditControl, QStringLiteral("-Корр"));
    c.change(w.names);
    if (c.countChanges)
      w.list->setItemCount(static_cast<int>(w.names.size()));
    else
      w.list->viewport()->repaint();
    QApplication::processEvents();
    EXPECT_EQ(w.list->isEditing(), c.editorRow >= 0);
    if (c.editorRow >= 0) {
      EXPECT_EQ(w.list->EditControl->geometry(), w.list->cellBounds(c.editorRow, 1));
    }
    if (w.list->isEditing()) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QStringList result;
    for (const char* name : c.result) result << QString::fromUtf8(name);
    EXPECT_EQ(w.texts(), result);
  }
}

TEST(TEditableListViewEditing, WithoutRowKeysAShrinkingListDropsTheEdit) {
  Window w(10, threeColumns());
  w.clickCell(4, 1);
  QTest::keyClick(w.list, Qt::Key_F2);
  // Rows added at the end leave the edited row where it is.
  w.list->setItemCount(12);
  ASSERT_TRUE(w.list->isEditing());
  w.list->setItemCount(11);
  EXPECT_FALSE(w.list->isEditing());
  EXPECT_FALSE(w.list->EditControl->isVisible());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(w.changes.empty());
}

// Owners key their rows by the object's address and its ids: a new object made at the address
// of the one being edited (a competitor created by a passing where a deleted one stood) is
// another object, and the edit is dropped instead of following it.
TEST(TEditableListViewEditing, AnObjectMadeWhereTheEditedOneStoodIsNotTakenForIt) {
  NamesWindow w{"Сидоров", "Антонов"};
  w.list->OnGetItemKey = [&w](int row) {
    if (row < 0 || row >= static_cast<int>(w.names.size())) return QVariant();
    const NamesWindow::Name& name = w.names[static_cast<std::size_t>(row)];
    return TEditableListView::objectKey(&name, {name.id});
  };
  w.clickCell(1, 1);
  QTest::keyClick(w.list, Qt::Key_F2);
  typeKeys(w.list->EditControl, QStringLiteral("-Корр"));
  // Антонов is deleted and a new entry takes his storage, with the same row count.
  w.names[1] = {200, QStringLiteral("Новиков")};
  w.list->viewport()->repaint();
  QApplication::processEvents();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(w.changes.empty());
  EXPECT_EQ(w.texts(), (QStringList{QStringLiteral("Сидоров"), QStringLiteral("Новиков")}));
}

TEST(TEditableListViewEditing, AHeaderClickWritesTheEditBeforeTheColumnClickSorts) {
  struct Case {
    int column;
    bool fromAnotherWindow;  // the focus does not move with the click
  };
  for (const auto [column, fromAnotherWindow] : {Case{1, false}, Case{1, true}, Case{2, false}, Case{2, true}}) {
    SCOPED_TRACE(column);
    SCOPED_TRACE(fromAnotherWindow);
    NamesWindow w{"Сидоров", "Антонов", "Белов", "Васин"};
    w.list->OnGetDropDownListItems = [](int, int, QStringList& items) { items << QStringLiteral("Ю"); };
    std::vector<DataChange> writtenBeforeSort;
    w.list->OnColumnClick = [&](int) {
      writtenBeforeSort = w.changes;
      std::sort(w.names.begin(), w.names.end(), [](const auto& a, const auto& b) { return a.text < b.text; });
      w.list->viewport()->update();
    };
    w.clickCell(0, column);
    QTest::keyClick(w.list, Qt::Key_F2);
    if (column == 1) {
      typeKeys(w.list->EditControl, QStringLiteral("-Корр"));
    } else {
      w.list->EditCombo->hidePopup();
      w.activate();
      w.list->EditCombo->setCurrentIndex(0);
    }
    QWidget elsewhere;
    if (fromAnotherWindow) {
      elsewhere.show();
      elsewhere.activateWindow();
      QApplication::setActiveWindow(&elsewhere);
      QApplication::processEvents();
    }
    QHeaderView* header = w.list->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, headerPoint(header, 1));
    w.activate();
    if (w.list->isEditing()) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(w.list->isEditing());
    const DataChange expected =
        column == 1 ? DataChange{0, 1, QStringLiteral("Сидоров-Корр"), 0} : DataChange{0, 2, QStringLiteral("Ю"), 0};
    EXPECT_EQ(writtenBeforeSort, std::vector<DataChange>{expected});
    EXPECT_EQ(w.changes, std::vector<DataChange>{expected});
  }
}

TEST(TEditableListViewEditing, GridLinesRunAlongRowAndColumnBordersOnlyWhenAsked) {
  Window w(10, threeColumns());
  QStyleOptionViewItem option;
  option.initFrom(w.list);
  const QColor grid =
      QColor::fromRgba(static_cast<QRgb>(w.list->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, w.list)));
  ASSERT_NE(grid, QColor(Qt::white));
  const QRect cell = w.list->cellBounds(3, 1);
  const QPoint rowBorder(cell.center().x(), cell.bottom());
  const QPoint columnBorder(cell.right(), cell.center().y());
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    w.list->setShowGrid(shown);
    w.list->viewport()->repaint();
    const QImage image = w.list->viewport()->grab().toImage();
    if (shown) renderToPng(w.window, QStringLiteral("editable_list_grid"));
    const QColor line = shown ? grid : QColor(Qt::white);
    EXPECT_EQ(image.pixelColor(rowBorder), line);
    EXPECT_EQ(image.pixelColor(columnBorder), line);
    EXPECT_EQ(image.pixelColor(rowBorder - QPoint(0, 1)), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(columnBorder - QPoint(1, 0)), QColor(Qt::white));
  }
}

namespace {

// The pop-up menu as a hand uses it: while it is open the owner changes its rows, then an
// item is picked; the item's command reports the rows it would act on.
class MenuWhileRowsMove : public kqt::TListViewSeams {
 public:
  MenuWhileRowsMove() { kqt::setListViewSeams(this); }
  ~MenuWhileRowsMove() override { kqt::setListViewSeams(nullptr); }
  Qt::DropAction execDrag(QDrag&, Qt::DropActions) override { return Qt::IgnoreAction; }
  void execMenu(QMenu& menu, const QPoint&) override {
    if (meanwhile) meanwhile();
    menu.actions().front()->trigger();
  }
  std::function<void()> meanwhile;
};

}  // namespace

// Rows 1 and 3 selected, a right click on row 3; while the menu is open the owner reverses its
// rows or drops one. The command acts on the objects the menu was opened on, where they stand.
TEST(TEditableListViewEditing, PopUpCommandsActOnTheObjectsTheMenuWasOpenedOn) {
  struct Case {
    const char* name;
    bool keyed;
    std::function<void(std::vector<NamesWindow::Name>&)> meanwhile;
    int item;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {"nothing moves", true, [](auto&) {}, 3, {1, 3}},
      {"the rows are reversed", true, [](auto& names) { std::reverse(names.begin(), names.end()); }, 1, {3, 1}},
      {"a row above is inserted",
       true,
       [](auto& names) {
         names.insert(names.begin(), {900, QStringLiteral("Юрьев")});
       },
       4,
       {2, 4}},
      {"the clicked one is gone", true, [](auto& names) { names.erase(names.begin() + 3); }, -1, {1}},
      {"rows without keys", false, [](auto& names) { std::reverse(names.begin(), names.end()); }, 3, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NamesWindow w{"Антонов", "Белов", "Васин", "Гусев", "Дьяков"};
    if (!c.keyed) w.list->OnGetItemKey = nullptr;
    QMenu menu;
    w.list->setPopupMenu(&menu);
    int item = -2;
    std::vector<int> rows;
    QObject::connect(menu.addAction(QStringLiteral("Удалить")), &QAction::triggered, [&] {
      item = w.list->commandItem();
      rows = w.list->commandRows();
    });
    MenuWhileRowsMove seams;
    seams.meanwhile = [&] {
      c.meanwhile(w.names);
      w.list->setItemCount(static_cast<int>(w.names.size()));
    };
    w.clickCell(1, 1);
    w.clickCell(3, 1, Qt::ControlModifier);
    const QPoint at = w.list->cellBounds(3, 1).center();
    w.click(w.list, w.list->viewport(), at, Qt::RightButton);
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, w.list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(w.list->viewport(), &context);
    EXPECT_EQ(item, c.item);
    EXPECT_EQ(rows, c.rows);
    // Without the menu, a command takes the cursor row and the selected rows as they stand.
    EXPECT_EQ(w.list->commandItem(), 3);
    EXPECT_EQ(w.list->commandRows(), (std::vector<int>{1, 3}));
  }
}
