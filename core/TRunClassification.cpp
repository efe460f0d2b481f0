// The run's classification: the result list in its sort mode with penalties, the views built
// from it (classification, best-lap list, class results), positions and position penalties,
// class gaps and class points, and the recalculation of a whole run from its log.

#include <algorithm>
#include <limits>

#include "core/TRun.h"
#include "core/TRunComparators.h"
#include "event/TClassInfo.h"
#include "event/TPointsSchemas.h"
#include "event/TSportEvent.h"
#include "platform/Clock.h"

namespace {

using TCompare = bool (*)(const TRunCompetitor*, const TRunCompetitor*);

struct TSortModeOrder {
  TCompare plain = nullptr;
  TCompare penalized = nullptr;
};

TSortModeOrder sortModeOrder(std::int32_t sortMode) {
  switch (sortMode) {
    case SORT_BEST_LAP:
      return {compareBestLap, compareBestLapPenalized};
    case SORT_LAPS_TIME:
      return {compareLapsTime, compareLapsTimePenalized};
    case SORT_SUM_OF_LAPS:
      return {compareSumOfLaps, compareSumOfLapsPenalized};
    case SORT_POINTS_DESC:
      return {comparePointsDesc, comparePointsDesc};
    case SORT_POINTS_ASC:
      return {comparePointsAsc, comparePointsAsc};
    default:
      return {};
  }
}

// Competitors that the sort mode holds equal still get one order, and it must not depend on
// the list's previous order: the result list is stored in its final order, position penalties
// included, so a stored or repeated classification that started from it would move a penalized
// competitor past those it ties with again and again. Registered competitors go by registration
// id, those of unknown transponders (negative ids, -1, -2, ... as they appeared) after them.
bool rosterOrder(const TRunCompetitor* a, const TRunCompetitor* b) {
  const bool unknownA = a->getId() < 0;
  const bool unknownB = b->getId() < 0;
  if (unknownA != unknownB) return unknownB;
  if (a->getId() != b->getId()) return unknownA ? a->getId() > b->getId() : a->getId() < b->getId();
  return a->getTransponder() < b->getTransponder();
}

// a before b by the first comparator that decides.
bool firstDecides(TCompare compare, const TRunCompetitor* a, const TRunCompetitor* b, bool& aFirst) {
  if (compare(a, b)) {
    aFirst = true;
    return true;
  }
  if (compare(b, a)) {
    aFirst = false;
    return true;
  }
  return false;
}

// Laps plus laps penalty differ: the lap difference, as laps behind only (a competitor ahead
// of its reference has no gap). Times: ms behind only, never a negative time that would read as
// laps.
std::int32_t lapsBehind(std::int64_t difference) { return difference < 0 ? static_cast<std::int32_t>(difference) : 0; }
std::int32_t timeBehind(std::int64_t difference) {
  if (difference <= 0) return 0;
  return static_cast<std::int32_t>(std::min<std::int64_t>(difference, std::numeric_limits<std::int32_t>::max()));
}

// Sorts a list that is usually in order already or nearly so: between two classifications
// one passing moves one competitor a few places. Insertion sort does that in about one
// comparison per competitor; when the list turns out to be far from its order (a new sort
// mode or column), the full sort takes over. The orders used here are total, so the result
// is the one any sort gives.
template <typename Less>
void sortNearlySorted(std::vector<TRunCompetitor*>& list, Less less) {
  const std::size_t n = list.size();
  std::size_t movesLeft = 4 * n + 64;
  for (std::size_t i = 1; i < n; ++i) {
    TRunCompetitor* moving = list[i];
    std::size_t j = i;
    while (j > 0 && less(moving, list[j - 1])) {
      list[j] = list[j - 1];
      --j;
      if (--movesLeft == 0) {
        list[j] = moving;
        std::sort(list.begin(), list.end(), less);
        return;
      }
    }
    list[j] = moving;
  }
}

}  // namespace

void TRun::sortResultList() {
  const TSortModeOrder order = sortModeOrder(sortMode_);
  if (order.plain == nullptr) return;
  // One sort: by the mode with penalties, competitors it holds equal in the order the mode
  // without penalties gives them, then the roster order.
  sortNearlySorted(competitors, [&order](const TRunCompetitor* a, const TRunCompetitor* b) {
    bool aFirst = false;
    if (firstDecides(order.penalized, a, b, aFirst)) return aFirst;
    if (order.plain != order.penalized && firstDecides(order.plain, a, b, aFirst)) return aFirst;
    return rosterOrder(a, b);
  });
}

void TRun::placeWithPenalties(std::vector<TRunCompetitor*>& list) {
  std::vector<TRunCompetitor*> penalized;
  TRunCompetitor* first = list.empty() ? nullptr : list.front();
  for (std::size_t i = 0; i < list.size(); ++i) {
    TRunCompetitor* c = list[i];
    c->setGapLeader(first);
    c->setPosition(static_cast<std::int32_t>(i) + 1);
    if (c->getPositionPenalty() == 0) {
      c->setPenaltyOrder(0);
    } else {
      penalized.push_back(c);
    }
  }
  // Equal stamps in list order.
  std::sort(penalized.begin(), penalized.end(), [](const TRunCompetitor* a, const TRunCompetitor* b) {
    if (comparePenaltyOrder(a, b) || comparePenaltyOrder(b, a)) return comparePenaltyOrder(a, b);
    return a->getPosition() < b->getPosition();
  });
  const auto last = static_cast<std::int64_t>(list.size()) - 1;
  for (TRunCompetitor* c : penalized) {
    const auto it = std::find(list.begin(), list.end(), c);
    const std::int64_t from = it - list.begin();
    // A penalty that reaches past either end of the list moves the competitor to that end.
    const std::int64_t to = std::clamp(from + c->getPositionPenalty(), std::int64_t{0}, last);
    if (to > from) {
      std::rotate(it, it + 1, list.begin() + to + 1);
    } else if (to < from) {
      std::rotate(list.begin() + to, it, it + 1);
    }
  }
}

void TRun::fillClassResults() {
  classResults.clear();
  for (TRunCompetitor* c : competitors) {
    const TCompetitorInfo* info = event_ != nullptr ? event_->findCompetitorById(c->getId()) : nullptr;
    const std::int32_t classId = info != nullptr ? info->getClassId() : -1;
    auto results = std::find_if(classResults.begin(), classResults.end(),
                                [classId](const TClassResults& r) { return r.classId == classId; });
    if (results == classResults.end()) {
      classResults.push_back(TClassResults{classId, {}});
      results = classResults.end() - 1;
    }
    results->competitors.push_back(c);
  }
}

void TRun::sortCompetitors() {
  sortResultList();
  for (std::size_t i = 0; i < competitors.size(); ++i) competitors[i]->resultIndex_ = static_cast<std::int32_t>(i);
  // The views: competitors their comparator holds equal keep their result-list order.
  const auto inResultOrder = [](TCompare compare) {
    return [compare](const TRunCompetitor* a, const TRunCompetitor* b) {
      bool aFirst = false;
      if (firstDecides(compare, a, b, aFirst)) return aFirst;
      return a->resultIndex_ < b->resultIndex_;
    };
  };
  // Each view starts from its own previous order when it holds the same competitors, which
  // it nearly always does, so sorting it again costs little.
  std::vector<char> seen;
  const auto sameCompetitors = [this, &seen](const std::vector<TRunCompetitor*>& view) {
    if (view.size() != competitors.size()) return false;
    seen.assign(view.size(), 0);
    for (const TRunCompetitor* c : view) {
      const auto at = static_cast<std::size_t>(c->resultIndex_);
      if (at >= competitors.size() || competitors[at] != c || seen[at] != 0) return false;
      seen[at] = 1;
    }
    return true;
  };
  const auto refresh = [&](std::vector<TRunCompetitor*>& view, const auto& less) {
    if (!sameCompetitors(view)) view.assign(competitors.begin(), competitors.end());
    sortNearlySorted(view, less);
  };
  refresh(classification, inResultOrder(compareLapsTimePenalized));
  refresh(bestLapList, inResultOrder(compareBestLapPenalized));

  std::fill(std::begin(bestSectorTimes), std::end(bestSectorTimes), 0);
  for (const TRunCompetitor* c : competitors) {
    for (std::int32_t k = 0; k < c->bestSectorCount && k < 16; ++k) {
      const std::int32_t t = c->bestSectorTimes[k];
      if (t != 0 && (bestSectorTimes[k] == 0 || bestSectorTimes[k] >= t)) bestSectorTimes[k] = t;
    }
  }

  if (splitClasses_ == 0) {
    placeWithPenalties(competitors);
    // Built from the final order, so class points follow the position penalties too.
    fillClassResults();
  } else {
    fillClassResults();
    for (TClassResults& results : classResults) placeWithPenalties(results.competitors);
  }
  for (std::size_t i = 0; i < competitors.size(); ++i) competitors[i]->listPlace = static_cast<std::int32_t>(i) + 1;
  const std::uint64_t now = platform::currentClock().monotonicMs();
  for (TRunCompetitor* c : competitors) c->updatePositionChange(now);
}

std::int32_t TRun::recalculate(std::int32_t save) {
  // A stored log that was not read yet is the run's log all the same.
  ensureHitsLoaded();
  runState_ &= ~RUN_FINISHED;
  if (runLog_.empty()) return 0;
  const auto earlier = [](const TRunHit* a, const TRunHit* b) { return a->time < b->time; };
  if (!std::is_sorted(runLog_.begin(), runLog_.end(), earlier)) {
    std::stable_sort(runLog_.begin(), runLog_.end(), earlier);
    renumberFrom(0);
    flagEntries_.clear();
    for (TRunHit* e : runLog_) {
      if (!e->isPassing()) flagEntries_.push_back(e);
    }
  }
  // One pass in log order into fresh states: each entry is replayed once, and a warm-up entry
  // starts every competitor afresh as it did live. Points and penalties stay.
  for (TRunCompetitor* c : competitors) {
    c->setQualificationLaps(qualLapsMode_, qualLapsCount_, qualLapsList_);
    c->clearTimingState();
  }
  // Copied: applying an entry of an unknown transponder adds a competitor, never an entry.
  const std::vector<TRunHit*> entries = runLog_;
  for (TRunHit* hit : entries) applyHit(hit, zeroLap_);
  // As the intake keeps it: the newest of the start, warm-up and finish entries decides, so a
  // run restarted after a finish is not finished.
  updateFinishedState();
  // Also TOTALLAPS of a timed run with extra laps, from its time-over entry.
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

// ---- Class results ----

std::int32_t TRun::getClassId(std::int32_t index) const {
  return index >= 0 && static_cast<std::size_t>(index) < classResults.size()
             ? classResults[static_cast<std::size_t>(index)].classId
             : -1;
}

void TRun::clearClassPoints(std::int32_t classId) {
  for (TClassResults& results : classResults) {
    if (results.classId != classId) continue;
    for (TRunCompetitor* c : results.competitors) c->setPoints(0);
    return;
  }
}

void TRun::assignClassPoints(std::int32_t classId) {
  const auto results = std::find_if(classResults.begin(), classResults.end(),
                                    [classId](const TClassResults& r) { return r.classId == classId; });
  if (results == classResults.end()) return;
  for (TRunCompetitor* c : results->competitors) c->setPoints(0);
  const TClassInfo* info = event_ != nullptr ? event_->findClassById(classId) : nullptr;
  if (info == nullptr || event_->pointsSchemas == nullptr) return;
  for (std::size_t k = 0; k < results->competitors.size(); ++k) {
    results->competitors[k]->setPoints(
        event_->pointsSchemas->pointsForPlace(info->getPointsSchemaId(), static_cast<std::int32_t>(k)));
  }
}

void TRun::classGaps() {
  for (const TClassResults& results : classResults) classGapsForList(results.competitors);
}

void TRun::classGapsForList(std::vector<TRunCompetitor*> list) {
  if (list.empty()) return;
  const TRunCompetitor* l = list.front();
  for (TRunCompetitor* c : list) {
    std::int32_t gap = 0;
    if (sortMode_ == SORT_BEST_LAP) {
      if (c->getBestLapTime() != 0) {
        gap = timeBehind((std::int64_t{c->getBestLapTime()} + c->getBestLapPenalty()) -
                         (std::int64_t{l->getBestLapTime()} + l->getBestLapPenalty()));
      }
    } else if (sortMode_ == SORT_SUM_OF_LAPS) {
      if (c->sumLapTimes() != 0) {
        gap = timeBehind((c->sumLapTimes() + c->getTimePenalty()) - (l->sumLapTimes() + l->getTimePenalty()));
      }
    } else {
      const std::int64_t laps = std::int64_t{c->getLaps()} + c->getLapsPenalty();
      const std::int64_t leaderLaps = std::int64_t{l->getLaps()} + l->getLapsPenalty();
      if (laps != leaderLaps) {
        gap = lapsBehind(laps - leaderLaps);
      } else if (c->getTotalTime() != 0) {
        gap = timeBehind((std::int64_t{c->getTotalTime()} + c->getTimePenalty()) -
                         (std::int64_t{l->getTotalTime()} + l->getTimePenalty()));
      }
    }
    c->classGap = gap;
  }
}

void TRun::clearClassGaps() {
  for (TRunCompetitor* c : competitors) c->classGap = 0;
}

void TRun::applyQualificationLaps() {
  for (TRunCompetitor* c : competitors) c->setQualificationLaps(qualLapsMode_, qualLapsCount_, qualLapsList_);
}
