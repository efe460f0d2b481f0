// Gaps between competitors in the one signed encoding the lists, the scoreboard, the reports
// and the feeds share.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/TRunCompetitor.h"
#include "platform/Cp1251.h"
#include "platform/TextFormat.h"

namespace {

// Negative gaps share one number range: above -100000 they count laps, from there down they are
// sectors times this unit, so -3 is three laps and -200000 is two sectors.
constexpr std::int32_t kSectorUnit = 100000;

std::int32_t penalizedLaps(const TRunCompetitor& c, const TRHC& last) { return last.countedLaps + c.getLapsPenalty(); }

std::uint64_t penalizedTime(const TRunCompetitor& c, const TRHC& last) {
  // The penalty is widened with its sign first, so a negative one wraps in the unsigned sum and
  // takes time off.
  return last.lastCountingTime + static_cast<std::uint64_t>(static_cast<std::int64_t>(c.getTimePenalty()));
}

// Laps and sectors are only ever counted behind: a competitor ahead of its reference (it can
// happen with penalties or a reference that is not first) has no gap rather than a positive
// value that would read as milliseconds.
std::int32_t behindOnly(std::int64_t difference) { return difference < 0 ? static_cast<std::int32_t>(difference) : 0; }

// Likewise a time gap is ms behind only: a negative one would read as laps.
std::int32_t timeBehind(std::int64_t difference) {
  if (difference <= 0) return 0;
  // Capped, because a difference past 32 bits could wrap to a negative value and read as laps.
  return static_cast<std::int32_t>(std::min<std::int64_t>(difference, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// A non-zero classGap wins over everything, even a null reference. Otherwise modes 0 and 2 compare
// best laps and lap time sums, and other modes compare the last replay states by laps, then
// sectors, then time.
std::int32_t TRunCompetitor::competitorGap(std::int32_t sortMode, const TRunCompetitor* reference) const {
  if (classGap != 0) return classGap;
  if (reference == nullptr) return 0;
  if (sortMode == 0) {
    if (bestLap_ == 0) return 0;
    return timeBehind((std::int64_t{bestLap_} + bestLapPenalty_) -
                      (std::int64_t{reference->bestLap_} + reference->bestLapPenalty_));
  }
  if (sortMode == 2) {
    const std::int64_t sum = sumLapTimes();
    if (sum <= 0) return 0;
    const std::int32_t laps = laps_ + lapsPenalty_;
    const std::int32_t referenceLaps = reference->laps_ + reference->lapsPenalty_;
    if (laps == referenceLaps) {
      // Time counts only on equal penalized laps; otherwise the lap difference is the gap.
      return timeBehind((sum + timePenalty_) - (reference->sumLapTimes() + reference->timePenalty_));
    }
    return behindOnly(static_cast<std::int64_t>(laps) - referenceLaps);
  }
  const TRHC* a = lastState();
  const TRHC* b = reference->lastState();
  if (a == nullptr || b == nullptr) return 0;
  const std::int32_t laps = penalizedLaps(*this, *a);
  const std::int32_t referenceLaps = penalizedLaps(*reference, *b);
  if (laps != referenceLaps) return behindOnly(static_cast<std::int64_t>(laps) - referenceLaps);
  // The lap line resets sectorPosition to 0, so a reference that has opened its lap is measured by
  // its bestSectorCount instead: position 1 against 3 sectors gives -200000.
  if (a->lapStart == 0 && b->lapStart != 0) {
    return behindOnly((static_cast<std::int64_t>(a->sectorPosition) - b->bestSectorCount) * kSectorUnit);
  }
  if (a->sectorPosition != b->sectorPosition) {
    return behindOnly((static_cast<std::int64_t>(a->sectorPosition) - b->sectorPosition) * kSectorUnit);
  }
  const std::uint64_t t = penalizedTime(*this, *a);
  if (t == 0) return 0;
  // The unsigned difference wraps when this competitor is ahead; the signed cast makes it negative
  // again and timeBehind turns it into 0.
  return timeBehind(static_cast<std::int64_t>(t - penalizedTime(*reference, *b)));
}

std::int32_t TRunCompetitor::gapToAhead(std::int32_t sortMode) const {
  if (classGap != 0) return classGap;
  const TRunCompetitor* leader = gapLeader_;
  if (leader == nullptr) return 0;
  if (sortMode == 0) return bestLap_ == 0 ? 0 : timeBehind(std::int64_t{bestLap_} - leader->bestLap_);
  const TRHC* a = lastState();
  const TRHC* b = leader->lastState();
  if (a == nullptr || b == nullptr) return 0;
  const std::int32_t laps = penalizedLaps(*this, *a);
  const std::int32_t leaderLaps = penalizedLaps(*leader, *b);
  if (laps != leaderLaps) return behindOnly(static_cast<std::int64_t>(laps) - leaderLaps);
  // Unlike competitorGap, a differing sector position gives no gap here, not a sector count.
  if (a->sectorPosition != b->sectorPosition) return 0;
  const std::uint64_t t = penalizedTime(*this, *a);
  const std::uint64_t leaderTime = penalizedTime(*leader, *b);
  if (t == 0 || t <= leaderTime) return 0;
  return static_cast<std::int32_t>(t - leaderTime);
}

std::string TRunCompetitor::formatGap(std::int32_t sortMode, std::int32_t useClassGap) const {
  // A non-zero classGap is shown either way; when it is 0, the flag decides between empty text and
  // a computed gap.
  return gapText(useClassGap != 0 ? classGap : competitorGap(sortMode, gapLeader_));
}

std::string TRunCompetitor::gapText(std::int32_t gap) {
  if (gap == 0) return {};
  if (gap > 0) {
    if (gap < 60000) return platform::formatText("+%d.%03d", gap / 1000, gap % 1000);
    // Minutes are not carried into hours: 83456 gives "+1:23.456", and 3600000 gives "+60:00.000".
    return platform::formatText("+%d:%02d.%03d", gap / 60000, (gap % 60000) / 1000, gap % 1000);
  }
  // Widened before negating, since the smallest 32-bit value has no positive counterpart.
  const std::int64_t behind = -static_cast<std::int64_t>(gap);
  static const std::string laps = platform::ansi(" кр.");
  static const std::string sectors = platform::ansi(" сек.");
  if (behind < kSectorUnit) return platform::formatText("+%lld", static_cast<long long>(behind)) + laps;
  return platform::formatText("+%lld", static_cast<long long>(behind / kSectorUnit)) + sectors;
}
