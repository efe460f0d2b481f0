// Every ordering here is a lexicographic comparison of keys, each key itself a strict weak
// ordering, which is what keeps the whole a strict weak ordering: a rule may only decide when
// the two values differ, and "equal" must be an equivalence (so two competitors without a start
// number are alike, not incomparable to each other yet ordered against a third).

#include "core/TRunComparators.h"

#include <algorithm>
#include <cmath>

#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "core/TRunHit.h"

namespace {

std::int32_t gSortColumn = 0;

// Three-way result of one key: -1 a first, 1 b first, 0 the key does not decide.
template <typename T>
int firstSmaller(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}
template <typename T>
int firstLarger(T a, T b) {
  return firstSmaller(b, a);
}
// A value that counts as missing (0, an empty name) goes after any present one.
int presentFirst(bool aMissing, bool bMissing) { return firstSmaller(aMissing, bMissing); }

bool decided(int key, bool& aFirst) {
  if (key == 0) return false;
  aFirst = key < 0;
  return true;
}

bool bestLapOrder(const TRunCompetitor* a, const TRunCompetitor* b, bool penalized) {
  const std::int64_t x = std::int64_t{a->getBestLapTime()} + (penalized ? a->getBestLapPenalty() : 0);
  const std::int64_t y = std::int64_t{b->getBestLapTime()} + (penalized ? b->getBestLapPenalty() : 0);
  if (x == 0 && y == 0) return penalized ? compareLapsTimePenalized(a, b) : compareLapsTime(a, b);
  bool aFirst = false;
  if (decided(presentFirst(x == 0, y == 0), aFirst)) return aFirst;
  if (x == y) return a->getGridPosition() < b->getGridPosition();
  return x < y;
}

// The last counting time plus the time penalty, as one unsigned 64-bit sum (the gaps add it
// the same way).
std::uint64_t countingTime(const TRunCompetitor* c, const TRHC& last, bool penalized) {
  const std::int64_t penalty = penalized ? c->getTimePenalty() : 0;
  return last.lastCountingTime + static_cast<std::uint64_t>(penalty);
}

bool lapsTimeOrder(const TRunCompetitor* a, const TRunCompetitor* b, bool penalized) {
  const TRHC* x = a->lastState();
  const TRHC* y = b->lastState();
  if (x == nullptr || y == nullptr) {
    if (x != nullptr || y != nullptr) return x != nullptr;
    return compareTieBreak(a, b);
  }
  bool aFirst = false;
  const std::int64_t lapsA = std::int64_t{x->countedLaps} + (penalized ? a->getLapsPenalty() : 0);
  const std::int64_t lapsB = std::int64_t{y->countedLaps} + (penalized ? b->getLapsPenalty() : 0);
  if (decided(firstLarger(lapsA, lapsB), aFirst)) return aFirst;
  if (decided(presentFirst(x->lapStart == 0, y->lapStart == 0), aFirst)) return aFirst;
  if (decided(firstLarger(x->sectorPosition, y->sectorPosition), aFirst)) return aFirst;
  const std::uint64_t ta = countingTime(a, *x, penalized);
  const std::uint64_t tb = countingTime(b, *y, penalized);
  if (ta == tb) return compareTieBreak(a, b);
  if (decided(presentFirst(ta == 0, tb == 0), aFirst)) return aFirst;
  return ta < tb;
}

bool sumOfLapsOrder(const TRunCompetitor* a, const TRunCompetitor* b, bool penalized) {
  bool aFirst = false;
  const std::int64_t lapsA = std::int64_t{a->getLaps()} + (penalized ? a->getLapsPenalty() : 0);
  const std::int64_t lapsB = std::int64_t{b->getLaps()} + (penalized ? b->getLapsPenalty() : 0);
  if (decided(firstLarger(lapsA, lapsB), aFirst)) return aFirst;
  const std::int64_t sa = a->sumLapTimes() + (penalized ? a->getTimePenalty() : 0);
  const std::int64_t sb = b->sumLapTimes() + (penalized ? b->getTimePenalty() : 0);
  if (sa == sb) return compareTieBreak(a, b);
  if (decided(presentFirst(sa == 0, sb == 0), aFirst)) return aFirst;
  return sa < sb;
}

bool pointsOrder(const TRunCompetitor* a, const TRunCompetitor* b, bool higherFirst) {
  const float pa = a->getPoints();
  const float pb = b->getPoints();
  // A stored "nan" compares unequal to everything, itself included; left in, it would break the sort.
  const bool nanA = std::isnan(pa);
  const bool nanB = std::isnan(pb);
  bool aFirst = false;
  if (decided(presentFirst(nanA, nanB), aFirst)) return aFirst;
  if (nanA || pa == pb) return compareTieBreak(a, b);
  return higherFirst ? pa > pb : pa < pb;
}

}  // namespace

std::int32_t programSortColumn() { return gSortColumn; }

void TRun::setSortColumn(std::int32_t column) {
  gSortColumn = column;
  resultsSortColumn = column;
  sortCompetitors();
}

bool compareBestLap(const TRunCompetitor* a, const TRunCompetitor* b) { return bestLapOrder(a, b, false); }
bool compareBestLapPenalized(const TRunCompetitor* a, const TRunCompetitor* b) { return bestLapOrder(a, b, true); }
bool compareLapsTime(const TRunCompetitor* a, const TRunCompetitor* b) { return lapsTimeOrder(a, b, false); }
bool compareLapsTimePenalized(const TRunCompetitor* a, const TRunCompetitor* b) { return lapsTimeOrder(a, b, true); }
bool compareSumOfLaps(const TRunCompetitor* a, const TRunCompetitor* b) { return sumOfLapsOrder(a, b, false); }
bool compareSumOfLapsPenalized(const TRunCompetitor* a, const TRunCompetitor* b) { return sumOfLapsOrder(a, b, true); }
bool comparePointsDesc(const TRunCompetitor* a, const TRunCompetitor* b) { return pointsOrder(a, b, true); }
bool comparePointsAsc(const TRunCompetitor* a, const TRunCompetitor* b) { return pointsOrder(a, b, false); }

bool compareTieBreak(const TRunCompetitor* a, const TRunCompetitor* b) {
  bool aFirst = false;
  switch (gSortColumn) {
    case 0:
      if (decided(firstSmaller(a->getGridPosition(), b->getGridPosition()), aFirst)) return aFirst;
      return a->getNumber() < b->getNumber();
    case 1: {
      // Every number below 1 stands for "no number": they are all alike, so equal numbers and
      // missing numbers alike fall through to the grid position.
      const bool noneA = a->getNumber() < 1;
      const bool noneB = b->getNumber() < 1;
      if (decided(presentFirst(noneA, noneB), aFirst)) return aFirst;
      if (!noneA && decided(firstSmaller(a->getNumber(), b->getNumber()), aFirst)) return aFirst;
      return a->getGridPosition() < b->getGridPosition();
    }
    case 3: {
      const std::string& x = a->getName();
      const std::string& y = b->getName();
      if (decided(presentFirst(x.empty(), y.empty()), aFirst)) return aFirst;
      // std::char_traits<char> compares bytes as unsigned char.
      return x < y;
    }
    default:
      return false;
  }
}

bool comparePenaltyOrder(const TRunCompetitor* a, const TRunCompetitor* b) {
  return a->getPenaltyOrder() < b->getPenaltyOrder();
}

bool compareStandings(const TRunHit* a, const TRunHit* b) {
  bool aFirst = false;
  if (decided(firstLarger(std::max(a->lap, a->sectorLap), std::max(b->lap, b->sectorLap)), aFirst)) return aFirst;
  if (decided(firstLarger(a->sectorCount, b->sectorCount), aFirst)) return aFirst;
  return a->time < b->time;
}
