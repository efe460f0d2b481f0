// The run log: passing intake, the display and filtered lists, editing, flag state.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/TRun.h"
#include "platform/Clock.h"

namespace {

// Ordinary entries added with saving on since the last start, finish or close entry, over
// all runs of the program.
std::int32_t gSaveCounter = 0;

constexpr std::size_t npos = static_cast<std::size_t>(-1);

bool timeBefore(const TRunHit* hit, std::uint64_t t) { return hit->time < t; }
bool timeAfter(std::uint64_t t, const TRunHit* hit) { return t < hit->time; }

// Whether an earlier entry is the same source as a new one for the repeat window. Flag and
// run entries all carry transponder 0: only an entry of the same kind repeats them (a double
// press), so a finish right after a yellow is not lost. Passings repeat only on the same loop.
bool sameSource(const TRunHit* e, std::uint32_t transponder, std::uint32_t flags, std::uint32_t kind) {
  if (e->transponder != transponder) return false;
  if ((e->flags & HIT_PASSING) != (flags & HIT_PASSING)) return false;
  if (!(flags & HIT_PASSING)) return (e->flags & HIT_ENTRY_BITS) == (flags & HIT_ENTRY_BITS);
  return (e->kind & 0xF0) == (kind & 0xF0);
}

}  // namespace

std::int32_t TRun::saveCounter() { return gSaveCounter; }
void TRun::resetSaveCounter() { gSaveCounter = 0; }

// ---- Log upkeep ----

std::size_t TRun::logUpperBound(std::uint64_t time) const {
  // A live passing is nearly always the newest entry: no search through the log.
  if (runLog_.empty() || runLog_.back()->time <= time) return runLog_.size();
  return static_cast<std::size_t>(std::upper_bound(runLog_.begin(), runLog_.end(), time, timeAfter) - runLog_.begin());
}

std::size_t TRun::logLowerBound(std::uint64_t time) const {
  return static_cast<std::size_t>(std::lower_bound(runLog_.begin(), runLog_.end(), time, timeBefore) - runLog_.begin());
}

std::size_t TRun::indexInLog(const TRunHit* hit) const {
  const auto i = static_cast<std::size_t>(hit->logIndex);
  if (hit->logIndex >= 0 && i < runLog_.size() && runLog_[i] == hit) return i;
  auto it = std::find(runLog_.begin(), runLog_.end(), hit);
  return it == runLog_.end() ? npos : static_cast<std::size_t>(it - runLog_.begin());
}

void TRun::renumberFrom(std::size_t index) {
  for (; index < runLog_.size(); ++index) runLog_[index]->logIndex = static_cast<std::int32_t>(index);
}

void TRun::insertIntoLog(TRunHit* hit) {
  // After every entry of the same time: equal times keep their arrival order.
  const std::size_t at = logUpperBound(hit->time);
  runLog_.insert(runLog_.begin() + static_cast<std::ptrdiff_t>(at), hit);
  renumberFrom(at);
  if (!(hit->flags & HIT_PASSING)) {
    flagEntries_.insert(std::upper_bound(flagEntries_.begin(), flagEntries_.end(), hit->time, timeAfter), hit);
  }
}

void TRun::removeFromLog(TRunHit* hit) {
  const std::size_t i = indexInLog(hit);
  if (i != npos) {
    runLog_.erase(runLog_.begin() + static_cast<std::ptrdiff_t>(i));
    renumberFrom(i);
  }
  hit->logIndex = -1;
  std::erase(flagEntries_, hit);
}

void TRun::removeFromDisplayList(TRunHit* hit) {
  auto it = std::lower_bound(displayList_.begin(), displayList_.end(), hit->time, timeBefore);
  while (it != displayList_.end() && (*it)->time == hit->time && *it != hit) ++it;
  if (it == displayList_.end() || *it != hit) it = std::find(displayList_.begin(), displayList_.end(), hit);
  if (it != displayList_.end()) displayList_.erase(it);
}

void TRun::insertIntoDisplayList(TRunHit* hit, std::size_t searchFrom) {
  if (displayList_.empty() || displayList_.back()->time <= hit->time) {
    displayList_.push_back(hit);
    return;
  }
  auto from = displayList_.begin() + static_cast<std::ptrdiff_t>(std::min(searchFrom, displayList_.size()));
  displayList_.insert(std::upper_bound(from, displayList_.end(), hit->time, timeAfter), hit);
}

void TRun::retimeEntry(TRunHit* hit, std::uint64_t time) {
  // Out of every ordered list at its old time, back in at its new one: the log stays sorted and
  // the entry is listed once.
  const bool displayed = std::find(displayList_.begin(), displayList_.end(), hit) != displayList_.end();
  if (displayed) removeFromDisplayList(hit);
  removeFromLog(hit);
  hit->time = time;
  insertIntoLog(hit);
  if (displayed) insertIntoDisplayList(hit, 0);
}

void TRun::ensureHitsLoaded() {
  if (hitsLoaded_ == 0) loadHits();
}

std::size_t TRun::firstOlderIndex(std::uint64_t time) const {
  const std::size_t lb = logLowerBound(time);
  return lb > 0 ? lb - 1 : npos;
}

void TRun::updateFinishedState() {
  // RUN_FINISHED tells that the run is finished by its log: the newest of its start, warm-up and
  // finish entries is a finish. A log without any of them leaves the stored state as it is.
  for (auto it = flagEntries_.rbegin(); it != flagEntries_.rend(); ++it) {
    const std::uint32_t f = (*it)->flags;
    if (f & HIT_EVENT_FINISH) {
      runState_ |= RUN_FINISHED;
      return;
    }
    if (f & (HIT_EVENT_START | HIT_EVENT_WARMUP)) {
      runState_ &= ~RUN_FINISHED;
      return;
    }
  }
}

std::size_t TRun::demoteStartsBeforeWarmUps() {
  // Reading the log back demotes, at each warm-up entry, the entries before it up to the first
  // one in a warm-up session: a start among them loses its start bit. A start that lands there
  // live (a start signal timed before the warm-up, a green entry added or dragged above it, a
  // flag entry between them deleted) is demoted the same way, so a restart finds the run as it
  // was. Flag-state bits must be those of a replay. Only a walk that reaches a start is done:
  // between two flag entries every passing carries the state of the earlier one.
  std::size_t earliest = npos;
  for (std::size_t k = 0; k < flagEntries_.size(); ++k) {
    const TRunHit* warmUp = flagEntries_[k];
    if ((warmUp->flags & HIT_DELETED) || !(warmUp->flags & HIT_EVENT_WARMUP)) continue;
    bool reachesStart = false;
    for (std::size_t m = k; m-- > 0;) {
      const std::uint32_t f = flagEntries_[m]->flags;
      if (f & HIT_DELETED) continue;
      if (f & HIT_STATE_WARMUP) break;
      if (f & HIT_EVENT_START) {
        reachesStart = true;
        break;
      }
    }
    const std::size_t w = reachesStart ? indexInLog(warmUp) : npos;
    if (w == npos) continue;
    for (std::size_t j = w; j-- > 0;) {
      TRunHit* e = runLog_[j];
      if (e->flags & HIT_STATE_WARMUP) break;
      e->flags &= ~(HIT_EVENT_START | HIT_STATE_GREEN | HIT_STATE_YELLOW | HIT_STATE_RED | HIT_STATE_FINISH);
      e->flags |= HIT_STATE_WARMUP;
      earliest = std::min(earliest, j);
    }
  }
  return earliest;
}

void TRun::replayEveryCompetitorFrom(std::size_t index) {
  if (index >= runLog_.size()) return;
  const std::uint64_t t = runLog_[index]->time;
  for (TRunCompetitor* c : competitors) {
    auto it = std::lower_bound(c->states_.begin(), c->states_.end(), t,
                               [](const TRHC& s, std::uint64_t time) { return s.filedTime < time; });
    c->replayFrom(static_cast<std::size_t>(it - c->states_.begin()), zeroLap_);
  }
}

// ---- Intake ----

TRunHit* TRun::addHit(std::int64_t time, std::uint32_t transponder, std::uint32_t flags, const std::string& text,
                      std::int32_t save, std::int32_t value, std::uint16_t kind, std::int32_t import) {
  // Filters. A negative time other than "now" (-1, live only) is no time at all.
  if (time < (import != 0 ? 0 : -1)) return nullptr;
  if (time / 1000 >= (std::int64_t{1} << 32)) return nullptr;
  if (value == 4444 || value == 1111) return nullptr;
  if ((kind & 0x70) == 0x70) return nullptr;
  if (import == 0) {
    // A live entry goes into the stored log, never into an empty one that replaces it.
    ensureHitsLoaded();
    if (time == -1) time = static_cast<std::int64_t>(platform::nowWholeSecondMs());
  }
  const std::uint64_t t = static_cast<std::uint64_t>(time);

  if (transponder == TRANSPONDER_START_TIME) {
    // A start signal re-times the start entry instead of adding one.
    auto start = std::find_if(flagEntries_.begin(), flagEntries_.end(),
                              [](const TRunHit* e) { return (e->flags & HIT_EVENT_START) != 0; });
    if (start == flagEntries_.end()) return nullptr;
    TRunHit* hit = *start;
    retimeEntry(hit, t);
    if (startMode_ == 1) waitingForFirstCompetitor_ = 1;
    replayEveryCompetitor(hit);
    const std::size_t demoted = demoteStartsBeforeWarmUps();
    if (demoted != npos) replayEveryCompetitorFrom(demoted);
    // A moved start does not undo a finish that still follows it.
    updateFinishedState();
    // The replay may have moved latest-sector marks on either side of the start.
    if (import == 0) updateDisplayList(nullptr);
    if (import == 0) updateStandings(0, hit->lap);
    if (save != 0) {
      if (++gSaveCounter >= 1000) gSaveCounter = 0;
      // A moved entry cannot be appended: the file is rewritten with it at its new time.
      saveHits();
    }
    return hit;
  }

  std::size_t firstOlder = npos;
  if (import == 0) {
    // Repeats: the scan looks at the entries not older than the new one and the first older one.
    for (std::size_t i = runLog_.size(); i-- > 0;) {
      const TRunHit* e = runLog_[i];
      if (sameSource(e, transponder, flags, kind)) {
        if (e->time == t) return runLog_[i];
        if ((e->time > t ? e->time - t : t - e->time) < kRepeatWindowMs) return nullptr;
      }
      if (e->time < t) {
        firstOlder = i;
        break;
      }
    }
    // Minimum lap time, between lap-line passings of the same transponder only: a sector or
    // pit passing is never too short and never the start of a lap.
    if ((flags & HIT_PASSING) && isLapLineKind(kind) && minLapTime_ > 0 && firstOlder != npos) {
      const std::uint64_t minLap = static_cast<std::uint64_t>(minLapTime_);
      for (std::size_t j = firstOlder + 1; j-- > 0;) {
        const TRunHit* e = runLog_[j];
        if (t - e->time >= minLap) break;
        if (e->transponder == transponder && (e->flags & HIT_PASSING) && !(e->flags & (HIT_DELETED | HIT_TOO_SHORT)) &&
            isLapLineKind(e->kind)) {
          flags |= HIT_TOO_SHORT;
          break;
        }
      }
    }
  } else {
    // Reading restores every stored entry: the file holds what was accepted, and entries
    // re-timed by hand may legitimately lie closer than the repeat window.
    firstOlder = firstOlderIndex(t);
  }

  auto* hit = new TRunHit(t);
  hit->transponder = transponder;
  hit->flags = flags;
  hit->text = text;
  hit->value = value;
  hit->kind = kind;
  insertIntoLog(hit);

  std::size_t converted = npos;
  if (flags & HIT_PASSING) {
    applyHit(hit, zeroLap_);
  } else {
    converted = applyFlagEntry(hit, firstOlder, firstOlder != npos, import);
  }

  if (import == 0) {
    // Nothing before the first older entry changed, except the entries a warm-up converted.
    std::size_t standFrom = firstOlder != npos ? firstOlder : 0;
    if (converted != npos) standFrom = std::min(standFrom, converted);
    // The standings also set RUN_TIME_EXPIRED and the laps to finish from a time-over entry.
    updateStandings(static_cast<std::int32_t>(standFrom), hit->lap);
    updateDisplayList(converted != npos ? nullptr : hit);
  }

  if (save != 0) {
    if (flags & (HIT_EVENT_START | HIT_EVENT_FINISH | HIT_CLOSED)) {
      gSaveCounter = 0;
      saveHits();
    } else {
      // The counter still counts, but no entry waits for a periodic rewrite: each one is
      // appended to the file before we return.
      if (++gSaveCounter >= 1000) gSaveCounter = 0;
      appendHitLine(hit);
    }
  }
  return hit;
}

std::size_t TRun::applyFlagEntry(TRunHit* hit, std::size_t firstOlder, bool haveOlder, std::int32_t import) {
  if ((hit->flags & HIT_EVENT_START) && startMode_ == 1) waitingForFirstCompetitor_ = 1;
  std::size_t earliestConverted = npos;
  // The warm-up entry itself (its entry bit): flag-state bits read from a file are derived and
  // would take any flag entry of a warm-up for a new warm-up.
  if (hit->flags & HIT_EVENT_WARMUP) {
    if (import == 0) {
      // A new session: results of the last one go. Reading a log never loses the points and
      // penalties stored with the run.
      for (TRunCompetitor* c : competitors) {
        c->setPoints(0);
        c->setLapsPenalty(0);
        c->setTimePenalty(0);
        c->setPositionPenalty(0);
        c->setBestLapPenalty(0);
        c->setPosition(0);
        c->previousPosition = 0;
        c->positionChange = 0;
        c->positionChangeTime = 0;
        c->setGapLeader(nullptr);
      }
    }
    // The session before it becomes warm-up: its start no longer counts.
    if (haveOlder) {
      for (std::size_t j = firstOlder + 1; j-- > 0;) {
        TRunHit* e = runLog_[j];
        if (e->flags & HIT_STATE_WARMUP) break;
        e->flags &= ~(HIT_EVENT_START | HIT_STATE_GREEN | HIT_STATE_YELLOW | HIT_STATE_RED | HIT_STATE_FINISH);
        e->flags |= HIT_STATE_WARMUP;
        earliestConverted = j;
      }
    }
    hit->position = 0;
    hit->lap = 0;
  }
  // A start or warm-up clears RUN_FINISHED, a finish sets it; one entered out of order does
  // not undo a newer one.
  if (hit->flags & (HIT_EVENT_START | HIT_EVENT_WARMUP | HIT_EVENT_FINISH)) updateFinishedState();

  // Replay every competitor from this entry, or from the first entry whose flags the warm-up
  // changed, so those entries read as a fresh load of the log reads them.
  const std::uint64_t convertedTime = earliestConverted != npos ? runLog_[earliestConverted]->time : 0;
  for (TRunCompetitor* c : competitors) {
    std::size_t from = c->placeState(hit);
    if (earliestConverted != npos) {
      auto it = std::lower_bound(c->states_.begin(), c->states_.end(), convertedTime,
                                 [](const TRHC& s, std::uint64_t t) { return s.filedTime < t; });
      from = std::min(from, static_cast<std::size_t>(it - c->states_.begin()));
    }
    c->replayFrom(from, zeroLap_);
  }
  hit->filedTime = hit->time;
  if (import == 0 && (hit->flags & HIT_EVENT_START)) {
    const std::size_t demoted = demoteStartsBeforeWarmUps();
    if (demoted != npos) {
      replayEveryCompetitorFrom(demoted);
      updateFinishedState();
      earliestConverted = std::min(earliestConverted, demoted);
    }
  }
  // The entries the warm-up turned into warm-up entries may show other sector rows now.
  return earliestConverted;
}

// ---- Lists ----

std::int32_t TRun::hitCount() {
  if (hitsLoaded_ == 0) {
    loadHits();
    sortCompetitors();
  }
  return static_cast<std::int32_t>(rowList().size());
}

TRunHit* TRun::getHit(std::uint32_t row) const {
  const std::vector<TRunHit*>& rows = rowList();
  return row < rows.size() ? rows[row] : nullptr;
}

void TRun::rebuildFilteredList() {
  filteredList_.clear();
  for (TRunHit* hit : displayList_) {
    if (hit->transponder == logFilterTransponder_ || !(hit->flags & HIT_PASSING)) filteredList_.push_back(hit);
  }
}

void TRun::filterHits(std::int32_t transponder) {
  if (transponder == -1) {
    logFilterOn_ = 0;
    logFilterTransponder_ = 0;
    filteredList_.clear();
    return;
  }
  logFilterTransponder_ = static_cast<std::uint32_t>(transponder);
  logFilterOn_ = 1;
  rebuildFilteredList();
}

bool TRun::hasLaterPassing(const TRunHit* hit) const {
  const std::size_t at = indexInLog(hit);
  if (at == npos) return false;
  for (std::size_t j = runLog_.size(); j-- > at + 1;) {
    const TRunHit* e = runLog_[j];
    if ((e->flags & HIT_PASSING) && e->transponder == hit->transponder) return true;
  }
  return false;
}

void TRun::updateDisplayList(TRunHit* hit) {
  // A sector row is shown while it is its competitor's latest sector of the lap and nothing of
  // its transponder has passed since: any later passing (a crossing, a sector, a pit passing,
  // one too short or deleted) takes its place.
  if (hit == nullptr) {
    displayList_.clear();
    std::unordered_set<std::uint32_t> passedLater;
    for (std::size_t j = runLog_.size(); j-- > 0;) {
      TRunHit* e = runLog_[j];
      const bool shown =
          !(e->flags & HIT_SECTOR) || ((e->flags & HIT_LATEST_SECTOR) && !passedLater.contains(e->transponder));
      if (shown) displayList_.push_back(e);
      if (e->flags & HIT_PASSING) passedLater.insert(e->transponder);
    }
    std::reverse(displayList_.begin(), displayList_.end());
    return;
  }
  // The rows of this transponder are looked at from the newest back to the first one older than
  // the new passing that is a sector or a counted line crossing (the start of the lap), so the
  // cost stays within one lap of rows: an older sector row goes, a newer one goes when the
  // replay took its latest-sector mark. The list then shows exactly what a rebuild shows.
  if (hit->flags & HIT_PASSING) {
    for (std::size_t i = displayList_.size(); i-- > 0;) {
      TRunHit* e = displayList_[i];
      if (e == hit || e->transponder != hit->transponder || !(e->flags & HIT_PASSING)) continue;
      const bool older = e->logIndex < hit->logIndex;
      if (e->flags & HIT_SECTOR) {
        if (older || !(e->flags & HIT_LATEST_SECTOR)) {
          displayList_.erase(displayList_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (older) break;
      } else if (older && !(e->flags & (HIT_PIT_IN | HIT_PIT_OUT | HIT_DELETED | HIT_TOO_SHORT))) {
        break;
      }
    }
    if ((hit->flags & HIT_SECTOR) && (!(hit->flags & HIT_LATEST_SECTOR) || hasLaterPassing(hit))) return;
  }
  insertIntoDisplayList(hit, 0);
}

// ---- Editing ----

void TRun::finishEditing() {
  const std::size_t demoted = demoteStartsBeforeWarmUps();
  if (demoted != npos) replayEveryCompetitorFrom(demoted);
  updateFinishedState();
  updateStandings(0, 0);
  sortCompetitors();
}

void TRun::withdrawHit(TRunHit* hit) {
  if (hit == nullptr) return;
  hit->flags |= HIT_DELETED;
  // The entry leaves the log, so the states after it are replayed without it: replaying them
  // with the entry marked deleted is not the same (a deleted crossing still tells that a lap
  // began somewhere the log no longer shows).
  for (TRunCompetitor* c : competitors) {
    const std::size_t index = c->locateState(hit);
    if (index == TRunCompetitor::npos) continue;
    c->dropHitState(hit);
    c->replayFrom(index, zeroLap_);
  }
}

void TRun::deleteHit(std::uint32_t row) {
  TRunHit* hit = getHit(row);
  if (hit == nullptr) return;
  if ((hit->flags & (HIT_PASSING | HIT_MANUAL)) == HIT_PASSING) {
    // A passing from a timing controller is kept, marked deleted.
    hit->flags |= HIT_DELETED;
    replayHit(hit);
  } else {
    removeFromLog(hit);
    withdrawHit(hit);
    std::erase(displayList_, hit);
    std::erase(filteredList_, hit);
    if (logFilterOn_ != 0) updateDisplayList(nullptr);
    delete hit;
  }
  finishEditing();
  // In the file at once: a restart after a crash must not bring back a finish or a passing
  // the operator took out.
  saveHits();
}

void TRun::deleteHitAt(std::uint32_t displayRow) {
  if (displayRow >= displayList_.size()) return;
  TRunHit* hit = displayList_[displayRow];
  if ((hit->flags & (HIT_PASSING | HIT_MANUAL)) == HIT_PASSING) {
    // Kept in the log and in its competitor's states, so later replays keep its row as a fresh
    // load of the log shows it.
    hit->flags |= HIT_DELETED;
    replayHit(hit);
  } else {
    withdrawHit(hit);
    removeFromLog(hit);
    std::erase(displayList_, hit);
    std::erase(filteredList_, hit);
    delete hit;
  }
  finishEditing();
}

void TRun::undeleteHit(std::uint32_t row) {
  TRunHit* hit = getHit(row);
  if (hit == nullptr || !(hit->flags & (HIT_DELETED | HIT_TOO_SHORT))) return;
  hit->flags &= ~(HIT_DELETED | HIT_TOO_SHORT);
  applyHit(hit, zeroLap_);
  finishEditing();
  saveHits();
}

void TRun::setHitExcluded(std::uint32_t row, std::int32_t excluded) {
  TRunHit* hit = getHit(row);
  if (hit == nullptr) return;
  if (hit->flags & HIT_PASSING) {
    if (excluded & 1) {
      hit->flags |= HIT_EXCLUDED;
    } else {
      hit->flags &= ~HIT_EXCLUDED;
    }
    replayHit(hit);
  }
  sortCompetitors();
  saveHits();
}

void TRun::resortHits(std::int32_t firstRow, std::int32_t lastRow) {
  const auto size = static_cast<std::int32_t>(displayList_.size());
  if (size == 0 || firstRow < 0 || firstRow >= size) return;
  if (lastRow == -1) lastRow = size;
  lastRow += 1;
  if (lastRow >= size) lastRow = size - 1;
  if (lastRow < 0) return;
  std::int32_t hi = std::max(displayList_[static_cast<std::size_t>(lastRow)]->logIndex, 0);
  std::int32_t lo =
      std::max(displayList_[static_cast<std::size_t>(firstRow > 0 ? firstRow - 1 : firstRow)]->logIndex, 0);
  if (lo > hi) std::swap(lo, hi);
  if (static_cast<std::size_t>(hi) >= runLog_.size()) return;
  const auto first = static_cast<std::size_t>(lo);
  const auto last = static_cast<std::size_t>(hi) + 1;
  std::stable_sort(runLog_.begin() + lo, runLog_.begin() + hi + 1,
                   [](const TRunHit* a, const TRunHit* b) { return a->time < b->time; });
  // Only the stretch changed order; the entries around it keep their places, so every list is
  // mended over the stretch alone and a drag step costs the rows it crosses, not the log.
  for (std::size_t j = first; j < last; ++j) runLog_[j]->logIndex = static_cast<std::int32_t>(j);
  mendStretch(flagEntries_, first, last, [](const TRunHit* e) { return !(e->flags & HIT_PASSING); });
  // A sector row's visibility hangs on the passings after it; the stretch holds the same
  // entries as before, so rows outside it keep theirs.
  std::unordered_map<std::uint32_t, bool> passesAfterStretch;
  std::unordered_set<std::uint32_t> passedLater;
  std::vector<char> shown(last - first, 0);
  for (std::size_t j = last; j-- > first;) {
    const TRunHit* e = runLog_[j];
    bool visible = !(e->flags & HIT_SECTOR);
    if (!visible && (e->flags & HIT_LATEST_SECTOR) && !passedLater.contains(e->transponder)) {
      auto known = passesAfterStretch.find(e->transponder);
      if (known == passesAfterStretch.end()) {
        bool passes = false;
        for (std::size_t k = last; k < runLog_.size() && !passes; ++k) {
          passes = (runLog_[k]->flags & HIT_PASSING) && runLog_[k]->transponder == e->transponder;
        }
        known = passesAfterStretch.emplace(e->transponder, passes).first;
      }
      visible = !known->second;
    }
    shown[j - first] = visible ? 1 : 0;
    if (e->flags & HIT_PASSING) passedLater.insert(e->transponder);
  }
  const auto displayed = [&](const TRunHit* e) {
    const auto j = static_cast<std::size_t>(e->logIndex);
    return shown[j - first] != 0;
  };
  mendStretch(displayList_, first, last, displayed);
  if (logFilterOn_ != 0) {
    mendStretch(filteredList_, first, last, [&](const TRunHit* e) {
      return displayed(e) && (e->transponder == logFilterTransponder_ || !(e->flags & HIT_PASSING));
    });
  }
  updateFinishedState();
}

template <typename Keep>
void TRun::mendStretch(std::vector<TRunHit*>& list, std::size_t first, std::size_t last, Keep keep) {
  // The list is a part of the log in log order: its entries of the stretch are one run of it.
  const auto from = std::partition_point(list.begin(), list.end(), [first](const TRunHit* e) {
    return static_cast<std::size_t>(e->logIndex) < first;
  });
  const auto to = std::partition_point(from, list.end(), [last](const TRunHit* e) {
    return static_cast<std::size_t>(e->logIndex) < last;
  });
  std::vector<TRunHit*> stretch;
  for (std::size_t j = first; j < last; ++j) {
    if (keep(runLog_[j])) stretch.push_back(runLog_[j]);
  }
  if (static_cast<std::size_t>(to - from) == stretch.size()) {
    std::copy(stretch.begin(), stretch.end(), from);
  } else {
    const auto at = list.erase(from, to);
    list.insert(at, stretch.begin(), stretch.end());
  }
}

void TRun::replayHitsFrom(std::int32_t displayRow, std::uint64_t time) {
  if (displayRow < 0 || static_cast<std::size_t>(displayRow) >= displayList_.size()) return;
  const TRunHit* anchor = displayList_[static_cast<std::size_t>(displayRow > 0 ? displayRow - 1 : 0)];
  std::size_t from = indexInLog(anchor);
  if (from == npos) return;
  while (from > 0 && runLog_[from]->time >= time) --from;
  // Every entry from there on is replayed; since the replay is a pure function of the log, each
  // competitor is replayed once from its earliest entry in the range.
  std::vector<std::size_t> earliest(competitors.size(), TRunCompetitor::npos);
  for (std::size_t j = from; j < runLog_.size(); ++j) {
    TRunHit* e = runLog_[j];
    if (!(e->flags & HIT_PASSING)) {
      for (std::size_t k = 0; k < competitors.size(); ++k) {
        earliest[k] = std::min(earliest[k], competitors[k]->placeState(e));
      }
      continue;
    }
    // A passing goes to the first competitor with its transponder.
    for (std::size_t k = 0; k < competitors.size(); ++k) {
      if (competitors[k]->getTransponder() != e->transponder) continue;
      earliest[k] = std::min(earliest[k], competitors[k]->placeState(e));
      break;
    }
  }
  for (std::size_t k = 0; k < competitors.size(); ++k) {
    if (earliest[k] != TRunCompetitor::npos) competitors[k]->replayFrom(earliest[k], zeroLap_);
  }
  for (std::size_t j = from; j < runLog_.size(); ++j) runLog_[j]->filedTime = runLog_[j]->time;
  // A start dragged above a warm-up, or a warm-up dragged below a start.
  const std::size_t demoted = demoteStartsBeforeWarmUps();
  if (demoted != npos) {
    replayEveryCompetitorFrom(demoted);
    from = std::min(from, demoted);
    updateDisplayList(nullptr);
    if (logFilterOn_ != 0) rebuildFilteredList();
  }
  updateStandings(static_cast<std::int32_t>(from), runLog_.empty() ? 0 : runLog_[from]->lap);
}

// ---- Flag state and start ----

std::int32_t TRun::flagState() const {
  if (runLog_.empty()) return 0;
  const std::uint32_t f = runLog_.back()->flags;
  if (f & HIT_STATE_FINISH) return 3;
  if (f & HIT_STATE_YELLOW) return 1;
  if (f & HIT_STATE_RED) return 2;
  if (f & HIT_STATE_WARMUP) return 4;
  return 0;
}

// The flag and run entries decide the start and finish; passings never carry entry bits, and a
// warm-up after the start is itself a flag entry, so the short list of flag entries suffices.
std::uint64_t TRun::startHitTime() const {
  for (auto it = flagEntries_.rbegin(); it != flagEntries_.rend(); ++it) {
    if ((*it)->flags & HIT_STATE_WARMUP) return 0;
    if ((*it)->flags & HIT_EVENT_START) return (*it)->time;
  }
  return 0;
}

std::uint64_t TRun::finishHitTime() const {
  for (auto it = flagEntries_.rbegin(); it != flagEntries_.rend(); ++it) {
    if ((*it)->flags & HIT_EVENT_FINISH) return (*it)->time;
  }
  return 0;
}

std::int32_t TRun::isStarted() const {
  return std::any_of(flagEntries_.begin(), flagEntries_.end(),
                     [](const TRunHit* e) { return (e->flags & HIT_EVENT_START) != 0; })
             ? 1
             : 0;
}

std::int32_t TRun::isFinished() const {
  return std::any_of(flagEntries_.begin(), flagEntries_.end(),
                     [](const TRunHit* e) { return (e->flags & HIT_EVENT_FINISH) != 0; })
             ? 1
             : 0;
}

void TRun::setStartHitTime(std::uint64_t time) {
  waitingForFirstCompetitor_ = 0;
  if (runLog_.empty() || !(runLog_.back()->flags & HIT_EVENT_START)) return;
  retimeStart(runLog_.back(), time);
}

void TRun::restoreWaitingForFirstCompetitor() {
  // Reading adds each start entry as the intake does, which sets the flag; what cleared it live
  // is not in the file. Live, the first passing the intake took while the flag was green or none
  // cleared it, whether it is deleted, excluded or too short now, so such a passing after the
  // newest start clears it here. The flag at a passing is that of the newest flag entry before it.
  waitingForFirstCompetitor_ = 0;
  if (startMode_ != 1) return;
  auto start = std::find_if(flagEntries_.rbegin(), flagEntries_.rend(),
                            [](const TRunHit* e) { return (e->flags & (HIT_EVENT_START | HIT_STATE_WARMUP)) != 0; });
  if (start == flagEntries_.rend() || !((*start)->flags & HIT_EVENT_START)) return;
  bool green = true;
  for (std::size_t j = indexInLog(*start) + 1; j < runLog_.size(); ++j) {
    const std::uint32_t f = runLog_[j]->flags;
    if (f & HIT_PASSING) {
      if (green) return;
    } else if (f & (HIT_EVENT_YELLOW | HIT_EVENT_RED | HIT_EVENT_FINISH)) {
      green = false;
    }
  }
  waitingForFirstCompetitor_ = 1;
}

void TRun::retimeStart(TRunHit* start, std::uint64_t time) {
  waitingForFirstCompetitor_ = 0;
  if (start == nullptr || !(start->flags & HIT_EVENT_START)) return;
  const std::size_t was = indexInLog(start);
  if (was == npos || start->time == time) return;
  // Re-placed by its new time, so the log stays in time order.
  retimeEntry(start, time);
  replayEveryCompetitor(start);
  // Moved later, the entries it passed stand before it now: their standings change too.
  std::size_t from = std::min(was, static_cast<std::size_t>(start->logIndex));
  const std::size_t demoted = demoteStartsBeforeWarmUps();
  if (demoted != npos) {
    replayEveryCompetitorFrom(demoted);
    from = std::min(from, demoted);
  }
  // Passings that the start moved past are in the race now: their leader laps start afresh.
  updateStandings(static_cast<std::int32_t>(from), 0);
  updateDisplayList(nullptr);
  // The moved start cannot be appended; the stored log gets it at its new time.
  saveHits();
}
