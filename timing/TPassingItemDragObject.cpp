/*
 * Stores the process id as decimal text under a private format and compares it when read, so a
 * drag from a second running copy of the program is not accepted.
 */
#include "timing/TPassingItemDragObject.h"

#include <QCoreApplication>
#include <QMimeData>

namespace {

QByteArray processMark() { return QByteArray::number(QCoreApplication::applicationPid()); }

}  // namespace

QString TPassingItemDragObject::mimeFormat() { return QStringLiteral("application/x-kestrova-TPassingItemDragObject"); }

void TPassingItemDragObject::mark(QMimeData& data) { data.setData(mimeFormat(), processMark()); }

bool TPassingItemDragObject::isIn(const QMimeData* data) {
  return data != nullptr && data->hasFormat(mimeFormat()) && data->data(mimeFormat()) == processMark();
}
