#pragma once
// The nested loops a list can enter: a drag (QDrag::exec) and its pop-up menu (QMenu::exec).
// The program uses the real loops; a test installs its own seams so that nothing it drives
// ever blocks in a loop of its own.
//
//   struct TNoLoops : TListViewSeams { ... };   // in a test
//   TNoLoops seams; kqt::setListViewSeams(&seams); ... kqt::setListViewSeams(nullptr);

#include <Qt>

class QDrag;
class QMenu;
class QPoint;

namespace kqt {

class TListViewSeams {
 public:
  virtual ~TListViewSeams() = default;
  // Runs the drag to its end and returns what the target did with it.
  virtual Qt::DropAction execDrag(QDrag& drag, Qt::DropActions actions);
  // Shows the menu at a screen point until the user picks or dismisses it.
  virtual void execMenu(QMenu& menu, const QPoint& globalPos);
};

// The installed seams (not owned), the real loops when none is installed; each loop counted
// in openDialogs while it lasts.
TListViewSeams& listViewSeams();
// Installs seams for the lists; nullptr goes back to the real loops.
void setListViewSeams(TListViewSeams* seams);

}  // namespace kqt
