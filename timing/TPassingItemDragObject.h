#pragma once
// The drag of a run-log entry: the entry, and its row and time when the drag started. The
// entry pointer never leaves the program: the run window keeps this object for the drag's
// length, and the drag's data carries only a private format naming this process, by which the
// two lists know the drag for one of the run log's.
//
//   passingDrag = TPassingItemDragObject{hit, row, static_cast<std::int64_t>(hit->time)};
//   TPassingItemDragObject::mark(data);                       // lvRun's drag starts
//   if (TPassingItemDragObject::isIn(event->mimeData())) ...  // over a list

#include <QString>
#include <cstdint>

class QMimeData;
class TRunHit;

struct TPassingItemDragObject {
  TRunHit* hit = nullptr;  // not owned
  std::int32_t startRow = -1;
  std::int64_t startTime = 0;

  static QString mimeFormat();
  // Marks data as carrying a run-log entry of this program.
  static void mark(QMimeData& data);
  // Whether data carries a run-log entry of this program; one from another process is not.
  static bool isIn(const QMimeData* data);
};
