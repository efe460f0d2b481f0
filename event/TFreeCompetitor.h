#pragma once
// A free competitor: a name without registration that the operator seats into runs. A seat
// (a run competitor) refers to it by id only (TRunCompetitor::freeCompetitorId), so ids are
// unique within an event. Kept by the event by value, in list order.

#include <cstdint>
#include <string>
#include <vector>

class TRun;

struct TFreeCompetitor {
  std::int32_t id = 0;
  std::string name;  // Windows-1251
  // The runs that seat this free competitor, in group and run order (not owned). Filled by
  // the registration page, never stored; the event drops a run from it before destroying it.
  std::vector<TRun*> runs;
};

// A free competitor's result for one result column. The column stands for every run whose
// name has the same first word (the text before the first space) as the column's run; the
// value comes from the first such run the competitor sits in, its kind from the column's run:
//  - a race (run mode 2) in which some competitor has points: the seat's points (byPoints);
//  - a race without points: the seat's place in the result list after position penalties;
//  - a practice or qualification run: the seat's best lap plus its best-lap penalty, ms.
// A seat without laps has value 0 (its points stay). hasSeat is false when the competitor
// sits in no such run; the result is then empty.
struct TFreeCompetitorResult {
  bool hasSeat = false;
  bool byPoints = false;
  float points = 0;
  std::int32_t value = 0;
};

// The one computation behind the result cells and the sort by result.
TFreeCompetitorResult freeCompetitorResult(const TFreeCompetitor& competitor, const TRun& column);

// Sort by result: by points, most first; otherwise by value ascending with 0 (no result)
// after every other value.
bool compareFreeCompetitorResults(const TFreeCompetitorResult& a, const TFreeCompetitorResult& b);

// Sort by name: the Windows-1251 bytes compared as unsigned values (a proper prefix first).
bool compareFreeCompetitorsByName(const TFreeCompetitor& a, const TFreeCompetitor& b);
