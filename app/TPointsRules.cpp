/*
 * Turns a selection, a row number or typed text into a checked answer. The command functions
 * return a sorted row list with the flag for asking first, and act on nothing themselves. The row
 * lookups check the bounds against the run before reading it, and the class lookup goes from row
 * to id to the event's class. Nothing is kept between calls.
 */
#include "app/TPointsRules.h"

#include <algorithm>
#include <cmath>

#include "controls/QtText.h"
#include "core/TRun.h"
#include "event/TSportEvent.h"
#include "platform/TextFormat.h"

namespace pointsRules {

namespace {

std::vector<int> everyRow(int classRows) {
  std::vector<int> rows;
  for (int row = 0; row < classRows; ++row) rows.push_back(row);
  return rows;
}

// std::unique drops only neighbouring repeats, so the sort must come first: {3, 1, 3} becomes {1,
// 3}.
std::vector<int> sortedUnique(std::vector<int> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

}  // namespace

TClassCommand awardCommand(int classRows, std::vector<int> selectedRows) {
  if (!selectedRows.empty()) return {sortedUnique(std::move(selectedRows)), false};
  // With nothing selected, three classes give {0, 1, 2} and a question, one gives {0} without, and
  // none gives an empty list without.
  return {everyRow(classRows), classRows >= 2};
}

TClassCommand clearCommand(int classRows, std::vector<int> selectedRows) {
  if (!selectedRows.empty()) return {sortedUnique(std::move(selectedRows)), true};
  return {everyRow(classRows), true};
}

TClassCommand resetCommand(std::vector<int> selectedRows) { return {sortedUnique(std::move(selectedRows)), false}; }

std::optional<int> classIdOfRow(const TRun& run, int row) {
  if (row < 0 || row >= run.classCount()) return std::nullopt;
  return run.getClassId(row);
}

TClassInfo* classOfRow(const TSportEvent& event, const TRun& run, int row) {
  const std::optional<int> classId = classIdOfRow(run, row);
  return classId ? event.findClassById(*classId) : nullptr;
}

TRunCompetitor* competitorOfRow(const TRun& run, int row) {
  if (row < 0 || row >= run.competitorCount()) return nullptr;
  return run.getCompetitor(static_cast<std::uint32_t>(row));
}

std::optional<float> readPoints(const QString& text) {
  QString typed = text;
  typed.replace(QLatin1Char(','), QLatin1Char('.'));
  float value = 0;
  if (platform::scanText(kqt::toAnsi(typed), "%f", &value) != 1) return std::nullopt;
  // A NaN would break the points order of the results, and the store's reader drops it.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> readPlaces(const QString& text) {
  bool whole = false;
  const qlonglong count = text.trimmed().toLongLong(&whole, 10);
  // The upper bound is checked before the cast to int, so the narrowing cannot overflow: 1001 is
  // refused, while -5 passes and becomes 0.
  if (!whole || count > kMaxPlaces) return std::nullopt;
  return count <= 0 ? 0 : static_cast<int>(count);
}

}  // namespace pointsRules
