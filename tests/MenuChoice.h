#pragma once
// A list's pop-up menu as a hand uses it, installed for its lifetime: the right click on a
// cell, then the item picked by its caption. `meanwhile`, when set, runs while the menu is
// open, before the pick (the race goes on behind the menu).

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <functional>

#include "controls/TEditableListView.h"
#include "controls/TListViewSeams.h"

class MenuChoice : public kqt::TListViewSeams {
 public:
  MenuChoice() { kqt::setListViewSeams(this); }
  ~MenuChoice() override { kqt::setListViewSeams(nullptr); }
  MenuChoice(const MenuChoice&) = delete;
  MenuChoice& operator=(const MenuChoice&) = delete;

  Qt::DropAction execDrag(QDrag&, Qt::DropActions) override { return Qt::IgnoreAction; }
  void execMenu(QMenu& menu, const QPoint&) override {
    ++shown;
    if (meanwhile) meanwhile();
    for (QAction* action : menu.actions()) {
      if (action->text() == choice) action->trigger();
    }
  }

  QString choice;
  std::function<void()> meanwhile;
  int shown = 0;
};

// A right click at a point of the list's viewport: the press and release, then the context
// menu the platform sends after them.
inline void rightClickAt(TEditableListView& list, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::mouseClick(list.viewport(), Qt::RightButton, mods, at);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at), mods);
  QApplication::sendEvent(list.viewport(), &menu);
  QApplication::processEvents();
}
