#include "controls/TListViewSeams.h"

#include <QDrag>
#include <QMenu>
#include <QPoint>

#include "controls/TDialogs.h"

namespace kqt {

namespace {
TListViewSeams realLoops;
TListViewSeams* installed = nullptr;
}  // namespace

// Through the program's dialogs seam, so a test's scripted dialogs see the lists' loops too.
Qt::DropAction TListViewSeams::execDrag(QDrag& drag, Qt::DropActions actions) {
  return dialogs().execDrag(drag, actions, Qt::IgnoreAction);
}

void TListViewSeams::execMenu(QMenu& menu, const QPoint& globalPos) { dialogs().execMenu(menu, globalPos); }

TListViewSeams& listViewSeams() { return installed ? *installed : realLoops; }

void setListViewSeams(TListViewSeams* seams) { installed = seams; }

}  // namespace kqt
