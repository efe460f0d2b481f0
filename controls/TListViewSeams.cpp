#include "controls/TListViewSeams.h"

#include <QDrag>
#include <QMenu>
#include <QPoint>

#include "controls/TDialogs.h"

namespace kqt {

namespace {
TListViewSeams realLoops;
TListViewSeams* installed = nullptr;

// Hands every loop to the installed seams, counting it while it lasts (openDialogs).
class TCountedSeams final : public TListViewSeams {
 public:
  Qt::DropAction execDrag(QDrag& drag, Qt::DropActions actions) override {
    const TOpenLoop open;
    return (installed ? *installed : realLoops).execDrag(drag, actions);
  }
  void execMenu(QMenu& menu, const QPoint& globalPos) override {
    const TOpenLoop open;
    (installed ? *installed : realLoops).execMenu(menu, globalPos);
  }
};
TCountedSeams countedSeams;
}  // namespace

// Through the program's dialogs seam, so a test's scripted dialogs see the lists' loops too.
Qt::DropAction TListViewSeams::execDrag(QDrag& drag, Qt::DropActions actions) {
  return dialogs().execDrag(drag, actions, Qt::IgnoreAction);
}

void TListViewSeams::execMenu(QMenu& menu, const QPoint& globalPos) { dialogs().execMenu(menu, globalPos); }

TListViewSeams& listViewSeams() { return countedSeams; }

void setListViewSeams(TListViewSeams* seams) { installed = seams; }

}  // namespace kqt
