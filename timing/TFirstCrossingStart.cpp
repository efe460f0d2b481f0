#include "timing/TFirstCrossingStart.h"

#include <algorithm>
#include <vector>

#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunHit.h"

namespace {

// The start is put this much before the crossing that starts the run, so that crossing is in it.
constexpr std::uint64_t kStartBeforeCrossingMs = 100;

}  // namespace

TFirstCrossingStart::TFirstCrossingStart(TRun* run) : run_(run) {
  if (run == nullptr || run->getStartMode() != 1 || run->flagState() != 0) return;
  armed_ = true;
  const std::vector<TRunHit*>& log = run->runLog();
  if (!log.empty() && (log.back()->flags & HIT_EVENT_START) != 0) start_ = log.back();
  // A start entry still the newest has not moved yet: its time is the moment it was given.
  given_ = start_ != nullptr ? start_->time : run->startHitTime();
}

void TFirstCrossingStart::taken(const TRunHit* hit) {
  if (!armed_ || hit == nullptr || (hit->flags & HIT_PASSING) == 0) return;
  // Timed before the start was given, it was driven before the race (in the warm-up, or in the
  // session a restarted run closed): it must not pull the start back over that.
  if (hit->time < given_) return;
  earliest_ = earliest_ ? std::min(*earliest_, hit->time) : hit->time;
}

void TFirstCrossingStart::settle() {
  if (!armed_ || !earliest_) return;
  // A crossing just after the start was given keeps the start where it was given: before it,
  // the start would precede the close of a run restarted within the same second.
  const std::uint64_t at = std::max(*earliest_ - kStartBeforeCrossingMs, given_);
  armed_ = false;
  // Without a waiting start entry this only tells the run that its first competitor came.
  if (start_ != nullptr) {
    run_->retimeStart(start_, at);
  } else {
    run_->setStartHitTime(at);
  }
  start_ = nullptr;
  run_->sortCompetitors();
}
