// The run's classification: result list, standings of the run log, recalculation.
//
// The classification work completes sortCompetitors, updateStandings and recalculate in place;
// until then they keep the order and values the replay leaves.

#include <algorithm>

#include "core/TRun.h"

void TRun::sortCompetitors() {
  // Completed by the classification work: sort modes, penalties, positions, class results and
  // best-lap list. Until then the competitor list keeps its order.
}

void TRun::updateStandings(std::int32_t fromIndex, std::int32_t lap) {
  // Completed by the classification work: leading laps, leader laps and the standings snapshot
  // of every entry from fromIndex on. (The log indexes are kept by the log operations.)
  (void)fromIndex;
  (void)lap;
}

std::int32_t TRun::recalculate(std::int32_t save) {
  // The timing part of a recalculation: one pass over the log in time order into fresh states
  // (points and penalties stay). The classification work completes the standings, the total
  // laps of a timed run with extra laps and the classification.
  runState_ &= ~RUN_FINISHED;
  if (runLog_.empty()) return 0;
  for (TRunCompetitor* c : competitors) {
    c->setQualificationLaps(qualLapsMode_, qualLapsCount_, qualLapsList_);
    c->dropStates();
  }
  // Copied: applying an entry of an unknown transponder adds a competitor, never an entry.
  const std::vector<TRunHit*> entries = runLog_;
  for (TRunHit* hit : entries) applyHit(hit, zeroLap_);
  if (std::any_of(flagEntries_.begin(), flagEntries_.end(),
                  [](const TRunHit* e) { return (e->flags & HIT_EVENT_FINISH) != 0; })) {
    runState_ |= RUN_FINISHED;
  }
  updateStandings(0, 0);
  sortCompetitors();
  updateDisplayList(nullptr);
  if (save != 0) saveHits();
  return 0;
}

std::int32_t TRun::maxSectorCount() const {
  std::int32_t most = 0;
  for (const TRunCompetitor* c : competitors) most = std::max(most, c->mostSectorsRecorded);
  return most;
}
