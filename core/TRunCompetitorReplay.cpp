// The competitor replay: one TRHC per log entry, each computed from the one before it.
//
// Every field that the replay writes into a log entry is derived afresh each time the entry is
// replayed, so replaying again (after an edit, a late passing, a moved start) gives exactly
// what a fresh load of the same log gives.

#include <algorithm>
#include <cstring>

#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "core/TRunHit.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"

namespace {

// Bits of a passing that only the replay sets; a replay clears them before deriving them again.
constexpr std::uint32_t kDerivedPassingBits =
    HIT_SECTOR | HIT_PIT_IN | HIT_PIT_OUT | HIT_SEQUENCE_LOOP | HIT_AFTER_FINISH;

bool filedBefore(const TRHC& s, std::uint64_t t) { return s.filedTime < t; }
bool filedAfter(std::uint64_t t, const TRHC& s) { return t < s.filedTime; }

// A fresh state for the entry (the initial state of the table).
TRHC initialState(TRunHit* entry, std::uint64_t filedTime) {
  TRHC s;
  s.entry = entry;
  s.filedTime = filedTime;
  return s;
}

void setFlagState(TRunHit* e, std::uint32_t stateBit) { e->flags = (e->flags & ~HIT_STATE_BITS) | stateBit; }

// A flag entry without entry bits is a start that a later warm-up demoted; unless it was a
// repeated start it had begun its session from nothing.
bool demotedFreshStart(const TRunHit* e) {
  return !(e->flags & (HIT_PASSING | HIT_DELETED | HIT_ENTRY_BITS | HIT_REPEATED_START));
}

// Records a sector time in record r (sector number s) and keeps the best of that sector.
void recordSector(TRHC& s, const TRunHit* e, std::int32_t r, std::int32_t number) {
  s.sectorsInUse = std::max(s.sectorsInUse, number);
  if (s.sectors[r].passingTime == 0) {
    s.sectors[r].passingTime = e->time;
    s.sectors[r].time = static_cast<std::int32_t>(e->lapTime);
    s.sectors[r].number = static_cast<std::int16_t>(number);
    s.sectors[r].filled = 1;
  }
  if (!(e->flags & (HIT_AFTER_FINISH | HIT_EXCLUDED))) {
    s.bestSectorCount = std::max(s.bestSectorCount, number);
    const std::int32_t t = static_cast<std::int32_t>(e->lapTime);
    if (s.bestSectorTimes[r] == 0 || s.bestSectorTimes[r] > t) s.bestSectorTimes[r] = t;
  }
}

void copySectorTimes(const TRHC& s, TRunHit* e) {
  e->sectorCount = s.sectorsInUse;
  for (std::int32_t j = 0; j < s.sectorsInUse && j < TRHC::kSectorRecords; ++j) {
    e->sectorTimes[j] = static_cast<std::uint32_t>(s.sectors[j].time);
  }
}

}  // namespace

std::size_t TRunCompetitor::findState(const TRunHit* hit, std::uint64_t t) const {
  auto it = std::lower_bound(states_.begin(), states_.end(), t, filedBefore);
  for (; it != states_.end() && it->filedTime == t; ++it) {
    if (it->entry == hit) return static_cast<std::size_t>(it - states_.begin());
  }
  return npos;
}

std::size_t TRunCompetitor::locateState(const TRunHit* hit) const {
  std::size_t i = findState(hit, hit->time);
  if (i == npos && hit->filedTime != TRunHit::kNotFiled && hit->filedTime != hit->time) {
    i = findState(hit, hit->filedTime);
  }
  return i;
}

std::size_t TRunCompetitor::placeState(TRunHit* hit) {
  if ((hit->kind & 0xF0) == 0x70) hit->flags |= HIT_TOO_SHORT;
  // The live case: a new entry later than every state goes to the end without a search.
  if (hit->filedTime == TRunHit::kNotFiled && (states_.empty() || states_.back().filedTime < hit->time)) {
    states_.push_back(initialState(hit, hit->time));
    return states_.size() - 1;
  }
  const std::size_t here = findState(hit, hit->time);
  if (here != npos) return here;
  // A re-timed entry is still filed under its old time: take it out, it is filed anew below.
  std::size_t moved = npos;
  if (hit->filedTime != TRunHit::kNotFiled && hit->filedTime != hit->time) {
    moved = findState(hit, hit->filedTime);
    if (moved != npos) states_.erase(states_.begin() + static_cast<std::ptrdiff_t>(moved));
  }
  // Equal times keep their arrival order, as in the run log.
  auto at = std::upper_bound(states_.begin(), states_.end(), hit->time, filedAfter);
  const std::size_t index = static_cast<std::size_t>(at - states_.begin());
  states_.insert(at, initialState(hit, hit->time));
  if (moved != npos && lastResetState_ > static_cast<std::ptrdiff_t>(moved)) --lastResetState_;
  if (lastResetState_ >= static_cast<std::ptrdiff_t>(index)) ++lastResetState_;
  return std::min(index, moved);
}

void TRunCompetitor::processHit(TRunHit* hit, std::int32_t minLapTime, std::int32_t zeroLap) {
  (void)minLapTime;
  if (hit == nullptr) return;
  replayFrom(placeState(hit), zeroLap);
}

void TRunCompetitor::replayFrom(std::size_t from, std::int32_t zeroLap) {
  // What the states before `from` left behind: the latest sector mark of the current lap, and
  // the laps completed so far (a lap number n sits at index n - 1).
  if (from > 0 && from <= states_.size()) {
    const TRHC& before = states_[from - 1];
    if (before.latestSectorHit != nullptr) before.latestSectorHit->flags |= HIT_LATEST_SECTOR;
  }
  if (lastResetState_ >= static_cast<std::ptrdiff_t>(from)) {
    // The last replay started afresh at or after `from` and cleared the laps of the states
    // before; that start may be gone now (deleted, or turned into a warm-up entry).
    restoreLapsBefore(from);
  } else {
    // Otherwise every later lap has a higher number than the laps before `from`.
    const std::int32_t crossingsBefore = from > 0 && from <= states_.size() ? states_[from - 1].crossings : 0;
    truncateLaps(static_cast<std::size_t>(std::max(crossingsBefore - 1, 0)));
  }
  for (std::size_t i = from; i < states_.size(); ++i) replayState(i, zeroLap);
  copyResults();
}

namespace {

// Whether replaying this entry started the competitor afresh.
bool startsAfresh(const TRunHit* e) {
  if (e->flags & (HIT_PASSING | HIT_DELETED)) return false;
  if (e->flags & HIT_EVENT_WARMUP) return true;
  if (demotedFreshStart(e)) return true;
  return (e->flags & HIT_EVENT_START) && !(e->flags & HIT_REPEATED_START);
}

}  // namespace

void TRunCompetitor::restoreLapsBefore(std::size_t index) {
  index = std::min(index, states_.size());
  std::size_t first = index;
  while (first > 0 && !startsAfresh(states_[first - 1].entry)) --first;
  lastResetState_ = first > 0 ? static_cast<std::ptrdiff_t>(first - 1) : -1;
  clearLaps();
  // The laps that the crossings after that fresh start stored, as the replay stores them.
  for (std::size_t i = first; i < index; ++i) {
    TRunHit* e = states_[i].entry;
    if ((e->flags & (HIT_PASSING | HIT_SECTOR | HIT_PIT_IN | HIT_PIT_OUT | HIT_DELETED | HIT_TOO_SHORT)) !=
        HIT_PASSING) {
      continue;
    }
    truncateLaps(static_cast<std::size_t>(std::max(e->lap - 1, 0)));
    const bool opened = i > 0 && states_[i - 1].lapStart != 0;
    if (opened && e->lap != 0 && !(e->flags & (HIT_STATE_WARMUP | HIT_AFTER_FINISH))) {
      storeLap(static_cast<std::size_t>(e->lap - 1), e);
    }
  }
}

void TRunCompetitor::replayState(std::size_t index, std::int32_t zeroLap) {
  TRHC& s = states_[index];
  TRunHit* e = s.entry;
  const std::uint64_t filedTime = s.filedTime;
  if (index > 0) {
    const TRHC& previous = states_[index - 1];
    s = previous;
    s.entry = e;
    s.filedTime = filedTime;
    e->flags = (e->flags & ~HIT_STATE_BITS) | (previous.entry->flags & HIT_STATE_BITS);
  } else {
    // Before the competitor's first entry no flag was shown (every flag entry of the run has a
    // state, so none lies before it). Keeping the bits this entry happened to carry would make
    // them depend on which competitor replayed it last.
    s = initialState(e, filedTime);
    e->flags &= ~HIT_STATE_BITS;
  }
  e->flags &= ~(HIT_LATEST_SECTOR | HIT_RESERVED_2000);
  if (e->flags & HIT_PASSING) {
    replayPassing(s, e);
  } else {
    replayFlagEntry(s, e, zeroLap);
  }
}

void TRunCompetitor::replayFlagEntry(TRHC& s, TRunHit* e, std::int32_t zeroLap) {
  e->competitor = nullptr;
  if (e->flags & HIT_DELETED) return;
  if (e->flags & HIT_EVENT_WARMUP) {
    // A warm-up starts the competitor from nothing (the intake clears it at a warm-up), so
    // what happened before it never reaches the states after it.
    lastResetState_ = &s - states_.data();
    s = initialState(e, s.filedTime);
    setFlagState(e, HIT_STATE_WARMUP);
    clearLaps();
  } else if (e->flags & HIT_EVENT_START) {
    setFlagState(e, HIT_STATE_GREEN);
    if (s.startTime == 0) {
      lastResetState_ = &s - states_.data();
      // Survive the reset: the largest sector count of any lap, and the pit loop last met.
      const std::int32_t mostSectors = s.mostSectorsInUse;
      const std::int8_t lastPit = s.lastPit;
      s = initialState(e, s.filedTime);
      s.mostSectorsInUse = mostSectors;
      s.lastPit = lastPit;
      clearLaps();
      e->leaderLap = 0;
      s.startTime = e->time;
      if (zeroLap != 0) {
        s.lastPassingTime = s.lapStart = s.lastCountingTime = s.lastTimingTime = e->time;
      }
      e->flags &= ~HIT_REPEATED_START;
    } else {
      e->flags |= HIT_REPEATED_START;
    }
    s.finishCountdown = -1;
  } else if (e->flags & HIT_EVENT_YELLOW) {
    setFlagState(e, HIT_STATE_YELLOW);
  } else if (e->flags & HIT_EVENT_RED) {
    setFlagState(e, HIT_STATE_RED);
  } else if (e->flags & HIT_EVENT_FINISH) {
    e->flags |= HIT_STATE_FINISH;
    s.finishCountdown = 1;
  } else if (!(e->flags & HIT_ENTRY_BITS)) {
    // A start that a later warm-up demoted (it lost its start bit): the session it began is
    // warm-up now. Derived from the entry itself, so it holds wherever the entry is replayed.
    // Where it started the competitor afresh it still does, as a warm-up entry does, so the rows
    // of that finished session keep the lap numbers they had.
    if (demotedFreshStart(e)) {
      lastResetState_ = &s - states_.data();
      s = initialState(e, s.filedTime);
      clearLaps();
    }
    setFlagState(e, HIT_STATE_WARMUP);
  }
}

void TRunCompetitor::nameEntry(TRunHit* e) const {
  if (e->text.empty()) e->text = name_;
  // A passing still named after its unknown transponder takes the registered name once the
  // transponder is registered.
  if (!isUnknownName(e->text, e->transponder)) return;
  if (!isUnknownName(name_, transponder_)) {
    e->text = name_;
    return;
  }
  TSportEvent* event = run_ != nullptr ? run_->getEvent() : nullptr;
  if (event == nullptr) return;
  if (const TCompetitorInfo* info = event->findCompetitorByTransponder(static_cast<std::int32_t>(e->transponder))) {
    e->text = platform::utf16ToCp1251(info->getName());
  }
}

void TRunCompetitor::replayPassing(TRHC& s, TRunHit* e) {
  e->competitor = this;
  e->competitorId = id_;
  e->competitorNumber = number_;
  nameEntry(e);

  e->flags &= ~kDerivedPassingBits;
  e->lap = 0;
  e->lapTime = 0;
  e->sectorCount = 0;
  std::memset(e->sectorTimes, 0, sizeof e->sectorTimes);
  e->sectorIndex = 0;
  e->sectorLap = 0;

  const std::int32_t k = loopKind(e->kind);
  if (e->kind & 0x80) e->flags |= HIT_SEQUENCE_LOOP;
  if (k == 1 || k == 2 || k == 3 || k == 6) {
    e->flags |= HIT_SECTOR;
  } else if (k == 4) {
    e->flags |= HIT_PIT_IN;
  } else if (k == 5) {
    e->flags |= HIT_PIT_OUT;
  }
  if (e->flags & (HIT_TOO_SHORT | HIT_DELETED)) {
    // A crossing that does not count (deleted, or too soon after another one, which may itself
    // be misplaced): where the lap began is in doubt, and its sector records may mix two laps.
    if (!(e->flags & (HIT_SECTOR | HIT_PIT_IN | HIT_PIT_OUT))) s.lapFromLine = 0;
    return;
  }

  // Differences of times are kept in 32 bits.
  if (s.lastPassingTime != 0) e->lapTime = static_cast<std::uint32_t>(e->time - s.lastPassingTime);
  if ((e->flags & HIT_SECTOR) && s.lastTimingTime != 0)
    e->lapTime = static_cast<std::uint32_t>(e->time - s.lastTimingTime);
  if (!(e->flags & (HIT_PIT_IN | HIT_PIT_OUT))) s.lastTimingTime = e->time;
  if (s.finishCountdown == 0) e->flags |= HIT_AFTER_FINISH;
  if (!(e->flags & (HIT_AFTER_FINISH | HIT_PIT_IN | HIT_PIT_OUT))) s.lastCountingTime = e->time;
  s.lastPassingTime = e->time;

  if ((e->flags & HIT_PIT_IN) && (e->flags & HIT_SEQUENCE_LOOP)) {
    // One loop for both ways: after a pit in it is the way out. With no pit passing before it,
    // a competitor that has not crossed the line yet is leaving the pits.
    if (s.lastPit == TRHC::kPitIn || (s.lastPit == TRHC::kNoPit && s.lapStart == 0)) {
      e->flags = (e->flags & ~HIT_PIT_IN) | HIT_PIT_OUT;
    }
  }
  if (e->flags & HIT_PIT_IN) {
    s.pitInTime = e->time;
    s.lastPit = TRHC::kPitIn;
    return;
  }
  if (e->flags & HIT_PIT_OUT) {
    if (s.pitInTime == 0) e->lapTime = 0;
    s.lastPit = TRHC::kPitOut;
    return;
  }
  if (e->flags & HIT_SECTOR) {
    replaySector(s, e);
  } else {
    replayLapLine(s, e);
  }
}

void TRunCompetitor::replaySector(TRHC& s, TRunHit* e) {
  std::int32_t number = (e->flags & HIT_SEQUENCE_LOOP) ? 0 : loopKind(e->kind);
  std::int32_t r;
  std::int32_t raiseTo;
  if (s.sectorsInUse < TRHC::kSectorRecords || s.sectorsPassed == 0) {
    if (s.sectorsPassed == 0) {
      std::fill(std::begin(s.sectors), std::end(s.sectors), TRHCSector{});
      s.sectorsInUse = 0;
    }
    if (e->flags & HIT_SEQUENCE_LOOP) number = s.sectorsInUse + 1;
    if (number > TRHC::kSectorRecords) {
      r = 0;
    } else {
      r = number - 1;
      recordSector(s, e, r, number);
    }
    raiseTo = r + 2;
  } else {
    // Three sectors already recorded in this lap: nothing more is recorded.
    raiseTo = 1;
    r = s.sectorsInUse - 1;
  }
  sectorCount = std::max(sectorCount, raiseTo);
  copySectorTimes(s, e);

  // Direction: loops met in falling order within a lap mean the sectors are numbered backwards.
  // Only two recorded passings are compared; an empty record (a missed loop) tells nothing. The
  // direction is shared by the whole run and read by every state replayed after it, so only a
  // lap that began at the line may teach it: in any other the records can fill out of order.
  for (std::int32_t j = 0; s.lapFromLine != 0 && j + 1 < s.sectorsInUse && j + 1 < TRHC::kSectorRecords; ++j) {
    const std::uint64_t a = s.sectors[j].passingTime;
    const std::uint64_t b = s.sectors[j + 1].passingTime;
    if (a == 0 || b == 0) continue;
    if (a > b) {
      invertedDirection = 1;
    } else if (a < b) {
      invertedDirection = 0;
    }
  }

  e->sectorIndex = r;
  e->sectorLap = s.crossings;
  s.sectorsPassed = r + 1;
  if (s.latestSectorHit != nullptr) s.latestSectorHit->flags &= ~HIT_LATEST_SECTOR;
  e->flags |= HIT_LATEST_SECTOR;
  s.latestSectorHit = e;
  if (s.state == 0) s.state = 2;
  if (!(e->flags & (HIT_AFTER_FINISH | HIT_EXCLUDED)) && s.startTime != 0) {
    s.totalTime = static_cast<std::int32_t>(e->time - s.startTime);
  }
  if (!(e->flags & (HIT_AFTER_FINISH | HIT_DELETED))) {
    s.sectorPosition = invertedDirection != 0 ? sectorCount - s.sectorsPassed : s.sectorsPassed;
  }
  s.mostSectorsInUse = std::max(s.mostSectorsInUse, s.sectorsInUse);
}

void TRunCompetitor::replayLapLine(TRHC& s, TRunHit* e) {
  if (s.startTime != 0 && !(e->flags & (HIT_AFTER_FINISH | HIT_EXCLUDED))) {
    s.totalTime = static_cast<std::int32_t>(e->time - s.startTime);
  }
  // The final sector: from the last sector passing to the line.
  if (e->lapTime != 0 && s.sectorsPassed > 0) {
    if (s.sectorsInUse < TRHC::kSectorRecords) {
      std::int32_t f = sectorCount;
      if ((sectorCount == 0 && s.sectorsInUse > 0) || sectorCount < 0) f = s.sectorsInUse + 1;
      if (f >= 1 && f <= TRHC::kSectorRecords) recordSector(s, e, f - 1, f);
    }
    copySectorTimes(s, e);
  }
  s.mostSectorsInUse = std::max(s.mostSectorsInUse, s.sectorsInUse);

  e->lap = s.crossings;
  ++s.crossings;
  // Laps stored by an earlier replay beyond this one no longer exist.
  truncateLaps(static_cast<std::size_t>(std::max(e->lap - 1, 0)));
  if (s.lapStart == 0) {
    e->lapTime = 0;  // this crossing only opens the first lap
  } else {
    // The lap time first: the lap lists order a stored lap by it.
    e->lapTime = static_cast<std::uint32_t>(e->time - s.lapStart);
    if (!(e->flags & (HIT_STATE_WARMUP | HIT_AFTER_FINISH))) {
      ++s.countedLaps;
      if (e->lap != 0) storeLap(static_cast<std::size_t>(e->lap - 1), e);
    }
    const std::int32_t lapTime = static_cast<std::int32_t>(e->lapTime);
    if (!(e->flags & (HIT_EXCLUDED | HIT_AFTER_FINISH | HIT_STATE_WARMUP)) && (s.bestLap == 0 || lapTime < s.bestLap) &&
        admitsLap(e->lap)) {
      s.bestLap = lapTime;
      s.bestLapNumber = e->lap;
    }
    if (s.finishCountdown > 0) --s.finishCountdown;
  }
  s.lapStart = e->time;
  s.lapFromLine = 1;
  s.sectorsPassed = 0;
  s.sectorPosition = 0;
  if (s.latestSectorHit != nullptr) s.latestSectorHit->flags &= ~HIT_LATEST_SECTOR;
  e->flags &= ~HIT_LATEST_SECTOR;
  s.latestSectorHit = nullptr;
  if (s.state == 0) s.state = 2;
  if (e->flags & HIT_STATE_FINISH) s.state = 1;
}

void TRunCompetitor::copyResults() {
  const TRHC last = states_.empty() ? TRHC{} : states_.back();
  mostSectorsRecorded = last.mostSectorsInUse;
  state_ = last.state;
  crossings_ = last.crossings;
  bestLap_ = last.bestLap;
  bestLapNumber_ = last.bestLapNumber;
  laps_ = last.countedLaps;
  totalTime_ = last.totalTime;
  bestSectorCount = last.bestSectorCount;
  std::fill(std::begin(bestSectorTimes), std::end(bestSectorTimes), 0);
  for (std::int32_t j = 0; j < last.bestSectorCount && j < TRHC::kSectorRecords; ++j) {
    bestSectorTimes[j] = last.bestSectorTimes[j];
  }
  sectorCount = std::max(sectorCount, bestSectorCount);
  // Laps that no longer exist after the replay.
  truncateLaps(static_cast<std::size_t>(std::max(crossings_ - 1, 0)));
}

void TRunCompetitor::dropHitState(TRunHit* hit) {
  if (hit == nullptr) return;
  const std::size_t i = locateState(hit);
  if (i != npos) {
    states_.erase(states_.begin() + static_cast<std::ptrdiff_t>(i));
    if (lastResetState_ == static_cast<std::ptrdiff_t>(i)) {
      restoreLapsBefore(i);
    } else if (lastResetState_ > static_cast<std::ptrdiff_t>(i)) {
      --lastResetState_;
    }
    for (std::size_t j = i; j < states_.size(); ++j) {
      if (states_[j].latestSectorHit == hit) states_[j].latestSectorHit = nullptr;
    }
  }
  forgetLap(hit);
}
