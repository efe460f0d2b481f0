#include "controls/TCompetitorDragObject.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>

namespace {

// Qt hands drag data from one process to another, and the ids are small counters of one
// event: another copy of the program, holding another event, would name somebody here. The
// data is stamped with the process that wrote it and read only in that process.
qint64 processStamp() { return QCoreApplication::applicationPid(); }

// The stamp and the lengths are written first so a damaged or foreign payload is refused,
// not half read.
QByteArray pack(bool fromRunList, const std::vector<std::int32_t>& ids, const QStringList& names) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << processStamp() << fromRunList << static_cast<qint32>(ids.size());
  for (std::int32_t id : ids) out << static_cast<qint32>(id);
  out << names;
  return bytes;
}

bool unpack(const QByteArray& bytes, bool& fromRunList, std::vector<std::int32_t>& ids, QStringList& names) {
  QDataStream in(bytes);
  qint64 stamp = 0;
  qint32 count = 0;
  in >> stamp >> fromRunList >> count;
  if (in.status() != QDataStream::Ok || stamp != processStamp() || count < 0 || count > bytes.size()) return false;
  ids.reserve(static_cast<std::size_t>(count));
  for (qint32 i = 0; i < count; ++i) {
    qint32 id = 0;
    in >> id;
    ids.push_back(id);
  }
  in >> names;
  return in.status() == QDataStream::Ok && names.size() == count;
}

}  // namespace

QString TCompetitorDragObject::mimeFormat() {
  return QStringLiteral("application/x-kestrova-TCompetitorDragObject");
}

TCompetitorDragObject::TCompetitorDragObject(const std::vector<std::int32_t>& ids, const QStringList& names)
    : competitorIds(ids), competitorNames(names) {
  setData(mimeFormat(), pack(false, ids, names));
}

std::optional<TCompetitorDragObject::Content> TCompetitorDragObject::fromMime(const QMimeData* data) {
  if (data == nullptr || !data->hasFormat(mimeFormat())) return std::nullopt;
  Content content;
  bool fromRunList = false;
  if (!unpack(data->data(mimeFormat()), fromRunList, content.ids, content.names)) return std::nullopt;
  return content;
}

QString TFreeCompetitorDragObject::mimeFormat() {
  return QStringLiteral("application/x-kestrova-TFreeCompetitorDragObject");
}

TFreeCompetitorDragObject::TFreeCompetitorDragObject(TEditableListView* source, const std::vector<std::int32_t>& ids,
                                                     const QStringList& names)
    : sourceList(source), freeCompetitorIds(ids), competitorNames(names) {
  setData(mimeFormat(), pack(source != nullptr, ids, names));
}

std::optional<TFreeCompetitorDragObject::Content> TFreeCompetitorDragObject::fromMime(const QMimeData* data) {
  if (data == nullptr || !data->hasFormat(mimeFormat())) return std::nullopt;
  Content content;
  if (!unpack(data->data(mimeFormat()), content.fromRunList, content.ids, content.names)) return std::nullopt;
  return content;
}
