/*
 * Sends key and mouse events straight to the widgets with sendEvent, so no real input device or
 * window system event is involved. The constructor wires the callbacks before it sets the row
 * count and shows the window, so the requests of the first fill are already answered and recorded.
 * Each input helper drains the event loop before it returns, which lets a test read changes and
 * rowsAsked right after the call.
 */
#pragma once
// A window holding a list and one other control, shown and active, with an owner that
// answers OnData from a text table and records what the list reports.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <vector>

#include "controls/TEditableListView.h"

// One report from OnDataChanged. The defaulted comparison lets a test compare the whole recorded
// vector with an expected one.
struct DataChange {
  int row, subItem;
  QString text;
  int dataIndex;
  friend bool operator==(const DataChange&, const DataChange&) = default;
};

// Lets GoogleTest print a report as readable text when a comparison fails.
inline void PrintTo(const DataChange& c, std::ostream* os) {
  *os << "(" << c.row << ", " << c.subItem << ", \"" << c.text.toStdString() << "\", " << c.dataIndex << ")";
}

// A test can put a class derived from the list in its place. It needs a constructor that takes the
// parent widget.
template <class List = TEditableListView>
struct ListWindow {
  QWidget window;
  // The list and the edit are children of the window, which deletes them.
  List* list;
  QLineEdit* other;
  std::vector<DataChange> changes;
  // Row indexes in the order OnData was called for them, repeats included.
  std::vector<int> rowsAsked;

  explicit ListWindow(int rows, std::vector<TListColumn> columns, QSize size = QSize(420, 260)) {
    auto* layout = new QVBoxLayout(&window);
    list = new List(&window);
    list->setObjectName(QStringLiteral("lvTest"));
    other = new QLineEdit(&window);
    other->setObjectName(QStringLiteral("edOther"));
    layout->addWidget(list);
    layout->addWidget(other);
    list->setColumns(columns);
    // The callbacks capture this, which stays valid because the QWidget member makes the fixture
    // impossible to copy or move. Captions count from 1 and cell texts from row 0, so row 0 reads
    // "1", "r0c1", "r0c2". The caption fills column 0, hence the loop from 1. The column count is
    // read at each call, so columns changed later are followed.
    list->OnData = [this](TListItem& item) {
      rowsAsked.push_back(item.Index);
      item.Caption = QString::number(item.Index + 1);
      for (int c = 1; c < static_cast<int>(list->Columns().size()); ++c)
        item.SubItems << QStringLiteral("r%1c%2").arg(item.Index).arg(c);
    };
    list->OnDataChanged = [this](int row, int subItem, const QString& text, int dataIndex) {
      changes.push_back({row, subItem, text, dataIndex});
    };
    list->setItemCount(rows);
    window.resize(size);
    window.show();
    activate();
  }

  void activate() {
    // activateWindow only asks the window system. setActiveWindow makes the window active inside
    // the application without waiting for an answer, which keyboard focus depends on.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
  }

  // sendEvent delivers at once and does not take ownership, so the events can live on the stack.
  void key(QWidget* target, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
  }
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { key(list, k, mods); }

  // Each character travels as the event's text with key code 0, so letters of any alphabet can be
  // typed without a key mapping. All of them go to the same target, even if one of them moves the
  // focus.
  void type(QWidget* target, const QString& text) {
    for (const QChar ch : text) key(target, 0, Qt::NoModifier, QString(ch));
  }

  // A press as the platform delivers it: the focus moves first (to the widget that takes
  // focus on a click), then the press and release reach the widget under the pointer.
  void click(QWidget* focusTaker, QWidget* target, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // A null focusTaker leaves the focus where it is.
    if (focusTaker) focusTaker->setFocus(Qt::MouseFocusReason);
    QMouseEvent press(QEvent::MouseButtonPress, pos, target->mapToGlobal(pos), button, button, mods);
    QApplication::sendEvent(target, &press);
    // The release reports NoButton as the buttons still held, while the press includes its own
    // button in that state.
    QMouseEvent release(QEvent::MouseButtonRelease, pos, target->mapToGlobal(pos), button, Qt::NoButton, mods);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
  }
  // The mouse events go to the viewport, where the cell's rectangle is measured, but the focus
  // goes to the list itself.
  void clickCell(int row, int column, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    click(list, list->viewport(), list->cellBounds(row, column).center(), Qt::LeftButton, mods);
  }
  void doubleClickCell(int row, int column) {
    // Taken before the first click, so the double click lands on the same point even if that click
    // scrolls the list. The sequence is press, release, double click, with no second release.
    const QPoint pos = list->cellBounds(row, column).center();
    clickCell(row, column);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, pos, list->viewport()->mapToGlobal(pos), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &dbl);
    QApplication::processEvents();
  }
};

inline std::vector<TListColumn> threeColumns() {
  return {{QStringLiteral("№"), 60, taLeftJustify, 1},
          {QStringLiteral("Фамилия"), 150, taLeftJustify, 1},
          {QStringLiteral("Класс"), 120, taLeftJustify, 2}};
}
