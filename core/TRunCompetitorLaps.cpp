// A competitor's lap lists. The replay keeps laps by number; laps by time, the qualifying laps
// and the sum of lap times follow every change to it at once (a new lap is inserted where it
// belongs, a lap that goes is taken out), so a classification reads them as they are instead of
// sorting every competitor's laps again. A late passing or an edit changes the last few laps
// only, and costs that many insertions.
//
// An entry's lap time and lap number never change while it is listed: the replay takes an
// entry's lap out before it replays the entry and stores it again once its lap time is known.

#include <algorithm>
#include <utility>

#include "core/TRunCompetitor.h"
#include "core/TRunHit.h"

namespace {

// Laps by time: a lap time of 0 after every other, then the smaller lap time (signed), equal
// times in lap order.
bool fasterLap(const TRunHit* a, const TRunHit* b) {
  if ((a->lapTime == 0) != (b->lapTime == 0)) return b->lapTime == 0;
  const auto x = static_cast<std::int32_t>(a->lapTime);
  const auto y = static_cast<std::int32_t>(b->lapTime);
  if (x != y) return x < y;
  return a->lap < b->lap;
}

// Takes the entry out of the timed part of a list (the entries before its `empty` trailing
// empty entries); false when it is not there.
bool eraseTimed(std::vector<TRunHit*>& list, std::size_t empty, const TRunHit* hit) {
  const auto end = list.end() - static_cast<std::ptrdiff_t>(empty);
  auto it = std::lower_bound(list.begin(), end, hit, fasterLap);
  if (it == end || *it != hit) it = std::find(list.begin(), end, hit);
  if (it == end) return false;
  list.erase(it);
  return true;
}

void insertTimed(std::vector<TRunHit*>& list, std::size_t empty, TRunHit* hit) {
  const auto end = list.end() - static_cast<std::ptrdiff_t>(empty);
  list.insert(std::upper_bound(list.begin(), end, hit, fasterLap), hit);
}

}  // namespace

void TRunCompetitor::clearLaps() {
  lapsByNumber_.clear();
  lapsByTime_.clear();
  qualifyingLaps_.clear();
  emptyLaps_ = 0;
  lapTimeSum_ = 0;
}

void TRunCompetitor::insertTimedLap(TRunHit* hit) {
  insertTimed(lapsByTime_, emptyLaps_, hit);
  lapTimeSum_ += hit->lapTime;
  if (admitsLap(hit->lap)) insertTimed(qualifyingLaps_, keepsEmptyQualifyingLaps() ? emptyLaps_ : 0, hit);
}

void TRunCompetitor::eraseTimedLap(TRunHit* hit) {
  if (eraseTimed(lapsByTime_, emptyLaps_, hit)) lapTimeSum_ -= hit->lapTime;
  eraseTimed(qualifyingLaps_, keepsEmptyQualifyingLaps() ? emptyLaps_ : 0, hit);
}

void TRunCompetitor::addEmptyLap() {
  ++emptyLaps_;
  lapsByTime_.push_back(nullptr);
  if (keepsEmptyQualifyingLaps()) qualifyingLaps_.push_back(nullptr);
}

void TRunCompetitor::removeEmptyLap() {
  if (emptyLaps_ == 0) return;
  --emptyLaps_;
  lapsByTime_.pop_back();
  if (keepsEmptyQualifyingLaps() && !qualifyingLaps_.empty()) qualifyingLaps_.pop_back();
}

void TRunCompetitor::truncateLaps(std::size_t keep) {
  while (lapsByNumber_.size() > keep) {
    TRunHit* hit = lapsByNumber_.back();
    lapsByNumber_.pop_back();
    if (hit != nullptr) {
      eraseTimedLap(hit);
    } else {
      removeEmptyLap();
    }
  }
}

void TRunCompetitor::storeLap(std::size_t index, TRunHit* hit) {
  while (lapsByNumber_.size() <= index) {
    lapsByNumber_.push_back(nullptr);
    addEmptyLap();
  }
  TRunHit*& slot = lapsByNumber_[index];
  if (slot == hit) return;
  if (slot != nullptr) {
    eraseTimedLap(slot);
  } else {
    removeEmptyLap();
  }
  slot = hit;
  insertTimedLap(hit);
}

void TRunCompetitor::forgetLap(const TRunHit* hit) {
  for (TRunHit*& slot : lapsByNumber_) {
    if (slot != hit) continue;
    eraseTimedLap(slot);
    slot = nullptr;
    addEmptyLap();
  }
}

void TRunCompetitor::refilterQualifyingLaps() {
  qualifyingLaps_.clear();
  for (TRunHit* hit : lapsByTime_) {
    if (hit == nullptr ? keepsEmptyQualifyingLaps() : admitsLap(hit->lap)) qualifyingLaps_.push_back(hit);
  }
}

void TRunCompetitor::setQualificationLaps(std::int32_t mode, std::int32_t count, std::vector<std::int32_t> laps) {
  qualLapsMode_ = mode;
  qualLapsCount_ = count;
  qualLapsList_ = std::move(laps);
  refilterQualifyingLaps();
}

void TRunCompetitor::sortLapsByTime() {
  lapsByTime_ = lapsByNumber_;
  // Empty entries after the laps; the rest as fasterLap orders them.
  std::stable_sort(lapsByTime_.begin(), lapsByTime_.end(), [](const TRunHit* a, const TRunHit* b) {
    if (a == nullptr || b == nullptr) return a != nullptr;
    return fasterLap(a, b);
  });
  emptyLaps_ = static_cast<std::size_t>(std::count(lapsByTime_.begin(), lapsByTime_.end(), nullptr));
  lapTimeSum_ = 0;
  for (const TRunHit* hit : lapsByTime_) {
    if (hit != nullptr) lapTimeSum_ += hit->lapTime;
  }
  refilterQualifyingLaps();
}
