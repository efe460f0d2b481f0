#include "timing/TRunLogRetimer.h"

#include <algorithm>

#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunHit.h"

namespace {

// The first display row, the entry `skip` aside, whose entry is not earlier than `time`. The
// list is in time order but for `skip`, whose time a drag changes before the list is re-sorted.
std::int32_t firstDisplayRowAt(const TRun* run, std::uint64_t time, const TRunHit* skip) {
  const std::vector<TRunHit*>& rows = run->displayList();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] != skip && rows[i]->time >= time) return static_cast<std::int32_t>(i);
  }
  return static_cast<std::int32_t>(rows.size());
}

}  // namespace

bool TRunLogRetimer::canRetime(const TRunHit* hit) {
  if (hit == nullptr) return false;
  if ((hit->flags & HIT_MANUAL) != 0) return true;
  return (hit->flags & (HIT_PASSING | HIT_TIME_EXPIRED)) == 0;
}

std::int32_t TRunLogRetimer::displayRowOf(const TRun* run, const TRunHit* hit) {
  const std::vector<TRunHit*>& rows = run->displayList();
  const auto it = std::find(rows.begin(), rows.end(), hit);
  return it == rows.end() ? -1 : static_cast<std::int32_t>(it - rows.begin());
}

std::int32_t TRunLogRetimer::shownRowOf(TRun* run, const TRunHit* hit) {
  const std::int32_t count = run->hitCount();
  for (std::int32_t row = 0; row < count; ++row) {
    if (run->getHit(static_cast<std::uint32_t>(row)) == hit) return row;
  }
  return -1;
}

bool TRunLogRetimer::begin(TRun* run, TRunHit* hit) {
  end();
  if (run == nullptr || !canRetime(hit) || displayRowOf(run, hit) < 0) return false;
  run_ = run;
  hit_ = hit;
  startTime_ = hit->time;
  return true;
}

void TRunLogRetimer::resortAround(std::uint64_t earliest, std::uint64_t latest) {
  // The rows between the entry's old and new time, found by time and pointer now, so rows
  // inserted since the last step do not shift the range off the entry.
  std::int32_t first = firstDisplayRowAt(run_, earliest, hit_);
  std::int32_t last = std::max(firstDisplayRowAt(run_, latest + 1, hit_) - 1, first);
  const std::int32_t at = displayRowOf(run_, hit_);
  if (at >= 0) {
    first = std::min(first, at);
    last = std::max(last, at);
  }
  run_->resortHits(first, last);
}

void TRunLogRetimer::over(std::int32_t row) {
  if (hit_ == nullptr || row < 0) return;
  TRunHit* target = run_->getHit(static_cast<std::uint32_t>(row));
  if (target == nullptr) return;
  wasOver_ = true;
  if (target == hit_) return;
  const std::int32_t from = shownRowOf(run_, hit_);
  if (from < 0) return;
  const std::uint64_t before = hit_->time;
  if (row < from) {
    const TRunHit* above = row > 0 ? run_->getHit(static_cast<std::uint32_t>(row - 1)) : nullptr;
    hit_->time = above != nullptr ? above->time + 1 : target->time - 1;
  } else {
    hit_->time = target->time + 1;
  }
  resortAround(std::min(before, hit_->time), std::max(before, hit_->time));
}

bool TRunLogRetimer::drop() {
  if (hit_ == nullptr) return false;
  const bool moved = wasOver_;
  if (moved) {
    const std::uint64_t earliest = std::min(startTime_, hit_->time);
    const auto size = static_cast<std::int32_t>(run_->displayList().size());
    const std::int32_t row = std::min(firstDisplayRowAt(run_, earliest, hit_), size - 1);
    run_->replayHit(hit_);
    run_->replayHitsFrom(row, earliest);
    run_->sortCompetitors();
  }
  end();
  return moved;
}

void TRunLogRetimer::cancel() {
  if (hit_ == nullptr) return;
  const std::uint64_t now = hit_->time;
  hit_->time = startTime_;
  if (now != startTime_) resortAround(std::min(now, startTime_), std::max(now, startTime_));
  end();
}

void TRunLogRetimer::end() {
  run_ = nullptr;
  hit_ = nullptr;
  startTime_ = 0;
  wasOver_ = false;
}
