/*
 * Works out what a free competitor shows in one result column and orders competitors by that
 * result or by name. freeCompetitorResult takes the kind of value from the column's run but the
 * value itself from the run the competitor sits in. compareFreeCompetitorResults then expects two
 * results made for the same column.
 */
#include "event/TFreeCompetitor.h"

#include <string_view>

#include "core/TRun.h"

namespace {

// Without a space find gives npos and the whole name is the word. The view points into the name
// passed in.
std::string_view firstWord(std::string_view name) { return name.substr(0, name.find(' ')); }

}  // namespace

TFreeCompetitorResult freeCompetitorResult(const TFreeCompetitor& competitor, const TRun& column) {
  TFreeCompetitorResult result;
  const bool race = column.getRunMode() == 2;
  result.byPoints = race && column.hasPoints() != 0;

  const std::string_view word = firstWord(column.getRunName());
  const TRun* sat = nullptr;
  for (const TRun* run : competitor.runs) {
    if (run != nullptr && firstWord(run->getRunName()) == word) {
      sat = run;
      break;
    }
  }
  if (sat == nullptr) return result;
  const TRunCompetitor* seat = nullptr;
  for (const TRunCompetitor* c : sat->competitors) {
    // A negative id never matches, even when both are equal.
    if (c->freeCompetitorId >= 0 && c->freeCompetitorId == competitor.id) {
      seat = c;
      break;
    }
  }
  if (seat == nullptr) return result;

  result.hasSeat = true;
  if (result.byPoints) {
    result.points = seat->getPoints();
  } else if (race) {
    result.value = seat->listPlace;
  } else {
    result.value = seat->getBestLapTime() + seat->getBestLapPenalty();
  }
  // Comes after the value is chosen, since a penalty alone would otherwise pass for a time.
  if (seat->getLaps() == 0) result.value = 0;
  return result;
}

bool compareFreeCompetitorResults(const TFreeCompetitorResult& a, const TFreeCompetitorResult& b) {
  if (a.byPoints || b.byPoints) return a.points > b.points;
  // Tested before b, so two zeros are equal and the order stays strict, as sorting requires.
  if (a.value == 0) return false;
  if (b.value == 0) return true;
  return a.value < b.value;
}

bool compareFreeCompetitorsByName(const TFreeCompetitor& a, const TFreeCompetitor& b) { return a.name < b.name; }
