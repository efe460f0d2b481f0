#pragma once
// The registration page's decisions without widgets: which classes the classes list shows,
// the class choices and submenu items, the delete questions, which indexes a removal takes,
// where the cell cursor goes after a sort and what a drag carries. Texts are UTF-16 (QString);
// the model's Windows-1251 bytes are converted by the callers. User-interface thread only.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class TSportEvent;

namespace registration {

// Sorts the event's classes (newest first) and returns how many rows the classes list
// shows: all but the last, "Без класса" (id -1), which every loaded event holds. An event
// without that class shows all its classes; never below 0.
int classRowCount(TSportEvent& event);

// One item of the class submenu: caption and the class id it sets (-1 for "Сбросить").
struct TClassMenuItem {
  QString caption;
  std::int32_t classId = -1;
  friend bool operator==(const TClassMenuItem&, const TClassMenuItem&) = default;
};
// The listed classes in list order, then "Сбросить".
std::vector<TClassMenuItem> classMenuItems(TSportEvent& event);

// The competitors' class drop-down: every class in sorted order, the class -1 by its full
// name and the others by their short names; position = index in the class list.
QStringList classChoices(TSportEvent& event);

QString classDeleteQuestion(const QString& className);
// The question before deleting `selectedCount` registrations (name: the single one's).
QString competitorDeleteQuestion(int selectedCount, const QString& name);

// The indexes to remove one after the other for the selected rows: rows from the top, each
// reduced by the number removed before it.
std::vector<int> removalIndexes(std::vector<int> selectedRows);

// Where the cell cursor goes after the registrations were sorted: the row now holding
// `competitorId`, or `rowBefore` when no competitor was remembered (-1) or it is gone.
int cursorRowAfterSort(const TSportEvent& event, std::int32_t competitorId, int rowBefore);

// One dragged row: a registration's or free competitor's id and name.
struct TDragRow {
  std::int32_t id = 0;
  QString name;
  friend bool operator==(const TDragRow&, const TDragRow&) = default;
};
// The selected registrations, rows in ascending order; rows without a competitor are left out.
std::vector<TDragRow> competitorDragRows(const TSportEvent& event, std::vector<int> selectedRows);
std::vector<TDragRow> freeCompetitorDragRows(const TSportEvent& event, std::vector<int> selectedRows);

// Ctrl+Enter: Return or keypad Enter with Ctrl held. Delete: the Delete key, any modifiers.
bool isAddKey(int key, bool ctrl);
bool isDeleteKey(int key);

}  // namespace registration
