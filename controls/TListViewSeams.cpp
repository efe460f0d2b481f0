#include "controls/TListViewSeams.h"

#include <QDrag>
#include <QMenu>
#include <QPoint>

namespace kqt {

namespace {
TListViewSeams realLoops;
TListViewSeams* installed = nullptr;
}  // namespace

Qt::DropAction TListViewSeams::execDrag(QDrag& drag, Qt::DropActions actions) { return drag.exec(actions); }

void TListViewSeams::execMenu(QMenu& menu, const QPoint& globalPos) { menu.exec(globalPos); }

TListViewSeams& listViewSeams() { return installed ? *installed : realLoops; }

void setListViewSeams(TListViewSeams* seams) { installed = seams; }

}  // namespace kqt
