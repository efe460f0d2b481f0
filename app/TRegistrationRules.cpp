/*
 * Turns the event's classes, registrations and free competitors into plain values a page can show
 * or act on: row counts, captions, questions, indexes and drag contents. The class functions first
 * sort the event's own class list and then read it by index, so the positions they return hold
 * only until that list changes. The drag functions take the selected rows by value, sort their own
 * copy and read the event through a const reference.
 */
#include "app/TRegistrationRules.h"

#include <Qt>
#include <algorithm>

#include "controls/QtText.h"
#include "event/TSportEvent.h"

namespace registration {

namespace {

QString fromUtf16(const std::u16string& text) { return QString::fromStdU16String(text); }

}  // namespace

int classRowCount(TSportEvent& event) {
  const std::int32_t rows = event.sortClasses();
  const std::int32_t count = event.classCount();
  // Without the class -1 the last class in sorted order would be a real one: show it too.
  if (count > 0 && event.getClass(count - 1)->getId() != -1) return count;
  // Reached when the class -1 is last or there are no classes; the floor turns a negative sort
  // result into an empty list.
  return std::max(rows, 0);
}

std::vector<TClassMenuItem> classMenuItems(TSportEvent& event) {
  std::vector<TClassMenuItem> items;
  // This call must come before the loop, because it also sorts the classes that getClass(i) then
  // reads by position.
  const int rows = classRowCount(event);
  for (int i = 0; i < rows; ++i) {
    const TClassInfo* info = event.getClass(i);
    items.push_back({fromUtf16(info->getName()), info->getId()});
  }
  items.push_back({QStringLiteral("Сбросить"), -1});
  return items;
}

QStringList classChoices(TSportEvent& event) {
  event.sortClasses();
  QStringList choices;
  for (std::int32_t i = 0; i < event.classCount(); ++i) {
    const TClassInfo* info = event.getClass(i);
    choices << fromUtf16(info->getId() == -1 ? info->getName() : info->getShortName());
  }
  return choices;
}

QString classDeleteQuestion(const QString& className) {
  return QStringLiteral("Удалить класс '") + className + QStringLiteral("'?");
}

// The name is used for a count of exactly 1; any other count, 0 included, gets the plural
// question.
QString competitorDeleteQuestion(int selectedCount, const QString& name) {
  if (selectedCount == 1) {
    return QStringLiteral("Удалить данные участника\r\n  '") + name +
           QStringLiteral("'?\nВсе результаты будут утеряны!");
  }
  return QStringLiteral("Удалить данные участников?\nВсе результаты будут утеряны!");
}

// Each removal shifts the later rows up by one, hence the subtraction. Selected rows 5, 2, 2, 3
// become 2, 3, 5 and then 2, 2, 3. Duplicates must go first, or one row selected twice would
// remove a neighbour as well.
std::vector<int> removalIndexes(std::vector<int> selectedRows) {
  std::sort(selectedRows.begin(), selectedRows.end());
  selectedRows.erase(std::unique(selectedRows.begin(), selectedRows.end()), selectedRows.end());
  for (std::size_t i = 0; i < selectedRows.size(); ++i) selectedRows[i] -= static_cast<int>(i);
  return selectedRows;
}

int cursorRowAfterSort(const TSportEvent& event, std::int32_t competitorId, int rowBefore) {
  // Id 0 counts as a real competitor here; only negative ids skip the search.
  if (competitorId >= 0) {
    const std::int32_t row = event.competitorIndexById(competitorId);
    if (row >= 0) return row;
  }
  return rowBefore;
}

std::vector<TDragRow> competitorDragRows(const TSportEvent& event, std::vector<int> selectedRows) {
  std::sort(selectedRows.begin(), selectedRows.end());
  std::vector<TDragRow> rows;
  for (int row : selectedRows) {
    if (const TCompetitorInfo* info = event.getCompetitor(row))
      rows.push_back({info->getId(), fromUtf16(info->getName())});
  }
  return rows;
}

std::vector<TDragRow> freeCompetitorDragRows(const TSportEvent& event, std::vector<int> selectedRows) {
  std::sort(selectedRows.begin(), selectedRows.end());
  std::vector<TDragRow> rows;
  for (int row : selectedRows) {
    // freeCompetitor returns a reference, so there is no null to test as with registrations; the
    // row has to be checked against the count beforehand.
    if (row < 0 || row >= event.freeCompetitorCount()) continue;
    const TFreeCompetitor& competitor = event.freeCompetitor(row);
    rows.push_back({competitor.id, kqt::fromAnsi(competitor.name)});
  }
  return rows;
}

bool isAddKey(int key, bool ctrl) { return ctrl && (key == Qt::Key_Return || key == Qt::Key_Enter); }

bool isDeleteKey(int key) { return key == Qt::Key_Delete; }

}  // namespace registration
