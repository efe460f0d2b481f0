#pragma once
// The drag objects that carry competitors into runs. Each writes its fields into a private
// MIME format named after the class, so a drop target recognises the kind by format alone and
// a drag built anywhere in the program (a list, a test, the run window) reads alike. The data
// names the process that wrote it: a drag from another copy of the program, which holds
// another event, reads as nothing. QDrag owns and frees the object when the drag ends.
//
//   auto* data = new TCompetitorDragObject(ids, names);   // registered competitors
//   drag->setMimeData(data);
//   ...
//   if (auto dropped = TCompetitorDragObject::fromMime(event->mimeData())) use(dropped->ids);

#include <QMimeData>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

class TEditableListView;

// Registered competitors: registration ids and the name each gets in the run, same order.
class TCompetitorDragObject : public QMimeData {
  Q_OBJECT
 public:
  struct Content {
    std::vector<std::int32_t> ids;
    QStringList names;
  };
  static QString mimeFormat();

  TCompetitorDragObject(const std::vector<std::int32_t>& ids, const QStringList& names);

  // The ids and names carried by data, or nothing when data is not this kind or was written
  // by another process.
  static std::optional<Content> fromMime(const QMimeData* data);

  std::vector<std::int32_t> competitorIds;
  QStringList competitorNames;
};

// Free competitors: their ids (-1 for a run entry holding none) and names, same order.
// sourceList is the event editor's run list when the drag started there, else null; only
// whether it was set travels in the MIME data.
class TFreeCompetitorDragObject : public QMimeData {
  Q_OBJECT
 public:
  struct Content {
    bool fromRunList = false;
    std::vector<std::int32_t> ids;
    QStringList names;
  };
  static QString mimeFormat();

  TFreeCompetitorDragObject(TEditableListView* sourceList, const std::vector<std::int32_t>& ids,
                            const QStringList& names);

  static std::optional<Content> fromMime(const QMimeData* data);

  TEditableListView* sourceList = nullptr;  // not owned
  std::vector<std::int32_t> freeCompetitorIds;
  QStringList competitorNames;
};
