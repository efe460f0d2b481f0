#pragma once
// The points window's decisions without widgets: which class rows a command acts on and
// whether it asks first, which class or competitor a row names while passings keep re-sorting
// the run, and how a typed points value or places count is read. Rows are read afresh from
// the run at every call, so a row past the run's current lists names nothing. User-interface
// thread only.

#include <QString>
#include <optional>
#include <vector>

class TClassInfo;
class TRun;
class TRunCompetitor;
class TSportEvent;

namespace pointsRules {

// The most places a schema may have: a larger count would make a points.sc that every
// event loads, or ask for gigabytes at once.
inline constexpr int kMaxPlaces = 1000;

// The class rows a command acts on, in row order, and whether the user is asked first.
struct TClassCommand {
  std::vector<int> rows;
  bool ask = false;
  friend bool operator==(const TClassCommand&, const TClassCommand&) = default;
};

// "Начислить": the selected rows without a question; with none selected every row, asking
// first when there are two rows or more.
TClassCommand awardCommand(int classRows, std::vector<int> selectedRows);
// "Обнулить": always asks; the selected rows, or every row when none is selected.
TClassCommand clearCommand(int classRows, std::vector<int> selectedRows);
// "Сбросить": the selected rows, no question; nothing when none is selected.
TClassCommand resetCommand(std::vector<int> selectedRows);

// The class id of a class row; nullopt for a row outside the run's class results (where the
// run's -1 would name "Без класса").
std::optional<int> classIdOfRow(const TRun& run, int row);
// The event's class of a class row; null for a row outside the list or a missing class.
TClassInfo* classOfRow(const TSportEvent& event, const TRun& run, int row);
// The run's competitor at a row; null outside the list.
TRunCompetitor* competitorOfRow(const TRun& run, int row);

// A typed points value: every "," becomes ".", then one "%f" read in the C locale. Only a
// finite value counts ("nan", "inf" and "1e39", which overflows a float, do not).
std::optional<float> readPoints(const QString& text);
// A typed places count: a whole number (surrounding blanks allowed) up to kMaxPlaces; zero or
// less gives 0. nullopt for anything else, larger counts included: the command is dropped.
std::optional<int> readPlaces(const QString& text);

}  // namespace pointsRules
