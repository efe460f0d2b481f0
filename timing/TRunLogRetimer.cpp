#include "timing/TRunLogRetimer.h"

#include <algorithm>

#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunHit.h"

namespace {

const std::vector<TRunHit*>& shownList(const TRun* run) {
  return run->isLogFilterOn() ? run->filteredList() : run->displayList();
}

// The first display row whose entry is not earlier than `time`; the list is in time order.
std::int32_t firstDisplayRowAt(const TRun* run, std::uint64_t time) {
  const std::vector<TRunHit*>& rows = run->displayList();
  const auto it =
      std::partition_point(rows.begin(), rows.end(), [time](const TRunHit* e) { return e->time < time; });
  return static_cast<std::int32_t>(it - rows.begin());
}

// The row of `hit` in `rows`, a part of the run log in log order: found by its place in the
// log, so a step on a long log does not walk it.
std::int32_t rowIn(const std::vector<TRunHit*>& rows, const TRunHit* hit) {
  if (hit == nullptr) return -1;
  const std::int32_t at = hit->logIndex;
  auto it = std::partition_point(rows.begin(), rows.end(), [at](const TRunHit* e) { return e->logIndex < at; });
  if (it == rows.end() || *it != hit) it = std::find(rows.begin(), rows.end(), hit);
  return it == rows.end() ? -1 : static_cast<std::int32_t>(it - rows.begin());
}

}  // namespace

bool TRunLogRetimer::canRetime(const TRunHit* hit) {
  if (hit == nullptr) return false;
  if ((hit->flags & HIT_MANUAL) != 0) return true;
  return (hit->flags & (HIT_PASSING | HIT_TIME_EXPIRED)) == 0;
}

std::int32_t TRunLogRetimer::displayRowOf(const TRun* run, const TRunHit* hit) { return rowIn(run->displayList(), hit); }

std::int32_t TRunLogRetimer::shownRowOf(TRun* run, const TRunHit* hit) { return rowIn(shownList(run), hit); }

bool TRunLogRetimer::begin(TRun* run, TRunHit* hit) {
  end();
  if (run == nullptr || !canRetime(hit) || displayRowOf(run, hit) < 0) return false;
  run_ = run;
  hit_ = hit;
  startTime_ = hit->time;
  return true;
}

void TRunLogRetimer::moveTo(std::uint64_t time) {
  // The rows between the entry's present and new time, found by time and pointer now, while
  // the list is still in order, so rows inserted since the last step do not shift the range off
  // the entry.
  const std::uint64_t earliest = std::min(hit_->time, time);
  const std::uint64_t latest = std::max(hit_->time, time);
  std::int32_t first = firstDisplayRowAt(run_, earliest);
  std::int32_t last = std::max(firstDisplayRowAt(run_, latest + 1) - 1, first);
  const std::int32_t at = displayRowOf(run_, hit_);
  if (at >= 0) {
    first = std::min(first, at);
    last = std::max(last, at);
  }
  hit_->time = time;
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
  if (row < from) {
    const TRunHit* above = row > 0 ? run_->getHit(static_cast<std::uint32_t>(row - 1)) : nullptr;
    moveTo(above != nullptr ? above->time + 1 : target->time - 1);
  } else {
    moveTo(target->time + 1);
  }
}

bool TRunLogRetimer::drop() {
  if (hit_ == nullptr) return false;
  const bool moved = wasOver_;
  if (moved) {
    const std::uint64_t earliest = std::min(startTime_, hit_->time);
    const auto size = static_cast<std::int32_t>(run_->displayList().size());
    const std::int32_t row = std::min(firstDisplayRowAt(run_, earliest), size - 1);
    run_->replayHit(hit_);
    run_->replayHitsFrom(row, earliest);
    run_->sortCompetitors();
    // The steps only moved the entry in memory; the time it was dropped at goes into the hits
    // file now, so a crash does not put it back.
    run_->saveHits();
  }
  end();
  return moved;
}

void TRunLogRetimer::cancel() {
  if (hit_ == nullptr) return;
  if (hit_->time != startTime_) moveTo(startTime_);
  end();
}

void TRunLogRetimer::end() {
  run_ = nullptr;
  hit_ = nullptr;
  startTime_ = 0;
  wasOver_ = false;
}
