// Standings of the run log: which passing opened a new leading lap, the leader's lap at every
// entry, and at every entry the standings, the newest passing of each transponder, ranked; a
// passing's position is its rank at the moment it happened.
//
// Each entry's values follow from the entry before it and the entry itself, so after a change
// only the entries from the first changed one on are computed again: for a live passing that is
// the passing and the entries after it, never the whole log. Only some entries' standings are
// kept (see TRun.h); those of the entry before a change come from the nearest kept ones.

#include <algorithm>

#include "core/TRun.h"
#include "core/TRunComparators.h"

namespace {

// Deleted and too-short passings count nothing: ranked, they would push their competitor to the
// back. Sector passings do not rank either.
bool isRanked(const TRunHit* e) {
  return (e->flags & (HIT_PASSING | HIT_SECTOR | HIT_DELETED | HIT_TOO_SHORT)) == HIT_PASSING;
}

bool opensLeadingLap(const TRunHit* e, std::int32_t leaderLap) {
  return (e->flags & (HIT_PASSING | HIT_SECTOR | HIT_PIT_IN | HIT_PIT_OUT)) == HIT_PASSING && e->lap > leaderLap;
}

bool restartsStandings(const TRunHit* e) {
  return (e->flags & (HIT_EVENT_START | HIT_REPEATED_START)) == HIT_EVENT_START;
}

// Puts a ranked passing into the standings in place of its transponder's older passing there
// and returns its rank from 1. The standings must be in compareStandings order.
std::int32_t rankInto(std::vector<TRunHit*>& standings, TRunHit* e) {
  auto same = std::find_if(standings.begin(), standings.end(),
                           [e](const TRunHit* s) { return s->transponder == e->transponder; });
  if (same != standings.end()) standings.erase(same);
  // After the entries it ties with: those ranked earlier keep their places.
  const auto at = standings.insert(std::upper_bound(standings.begin(), standings.end(), e, compareStandings), e);
  return static_cast<std::int32_t>(at - standings.begin()) + 1;
}

// The standings after entry i of the log from those after the entry before it.
void rankEntry(std::vector<TRunHit*>& standings, TRunHit* e, std::size_t i) {
  if (restartsStandings(e) || i == 0) standings.clear();
  if (isRanked(e)) rankInto(standings, e);
}

}  // namespace

bool TRun::restoreStandings(std::size_t index, std::vector<TRunHit*>& standings) const {
  if (index >= runLog_.size()) return false;
  const TRecentStandings& recent = recentStandings_[index % kRecentStandings];
  if (recent.after != nullptr && recent.index == index && runLog_[index] == recent.after) {
    standings = recent.standings;
    return true;
  }
  const std::size_t slot = index / kStandingsStride;
  if (slot >= keptStandings_.size()) return false;
  standings = keptStandings_[slot];
  for (std::size_t i = slot * kStandingsStride + 1; i <= index; ++i) rankEntry(standings, runLog_[i], i);
  return true;
}

std::vector<TRunHit*> TRun::standingsAt(std::size_t index) const {
  std::vector<TRunHit*> standings;
  if (index >= runLog_.size() || restoreStandings(index, standings)) return standings;
  for (std::size_t i = 0; i <= index; ++i) rankEntry(standings, runLog_[i], i);
  return standings;
}

void TRun::updateStandings(std::int32_t fromIndex, std::int32_t lap) {
  (void)lap;
  const std::size_t count = runLog_.size();
  std::size_t from =
      fromIndex > 0 && static_cast<std::size_t>(fromIndex) < count ? static_cast<std::size_t>(fromIndex) : 0;
  std::vector<TRunHit*> standings;
  // The kept standings of the entries before `from` stay; the rest are made again below.
  const std::size_t slotsBefore = (from + kStandingsStride - 1) / kStandingsStride;
  if (from > 0 && (keptStandings_.size() < slotsBefore || !restoreStandings(from - 1, standings))) from = 0;
  keptStandings_.resize(from > 0 ? slotsBefore : 0);
  // Those of the newest entries are kept as they are made.
  for (TRecentStandings& recent : recentStandings_) {
    if (recent.index >= from) recent.after = nullptr;
  }
  const auto keepRecent = [&](std::size_t i) {
    if (i + kRecentStandings < count) return;
    TRecentStandings& recent = recentStandings_[i % kRecentStandings];
    if (recent.after == runLog_[i] && recent.index == i) return;
    recent.after = runLog_[i];
    recent.index = i;
    recent.standings = standings;
  };
  if (from > 0) keepRecent(from - 1);
  std::int32_t leaderLap = from > 0 ? runLog_[from - 1]->leaderLap : 0;
  for (std::size_t i = from; i < count; ++i) {
    TRunHit* e = runLog_[i];
    e->logIndex = static_cast<std::int32_t>(i);
    e->flags &= ~HIT_LEAD_LAP;
    if (opensLeadingLap(e, leaderLap)) {
      e->flags |= HIT_LEAD_LAP;
      leaderLap = e->lap;
    }
    if (restartsStandings(e)) leaderLap = 0;
    if (restartsStandings(e) || i == 0) standings.clear();
    e->leaderLap = leaderLap;
    if (e->isPassing() && !e->isSector()) {
      e->position = 0;
      if (isRanked(e)) e->position = rankInto(standings, e);
    }
    // Copied, so at exactly their size.
    if (i % kStandingsStride == 0) keptStandings_.emplace_back(standings);
    keepRecent(i);
  }
  followTimeOver();
}

void TRun::followTimeOver() {
  // The state is the log's: a run read back after a kill (its event file still from before the
  // time ran out) has it as the live run had it, and a crossing from before the time ran out
  // that comes in after the time-over entry counts in the laps to finish on both roads. The
  // first time-over entry decides: the live run never adds a second one.
  const auto expired = std::find_if(flagEntries_.begin(), flagEntries_.end(),
                                    [](const TRunHit* e) { return (e->flags & HIT_TIME_EXPIRED) != 0; });
  if (expired == flagEntries_.end()) return;
  runState_ |= RUN_TIME_EXPIRED;
  // The lap under way when the time ran out is driven to its end, then the extra laps.
  if (finishMode_ == 2 && extraLaps_ > 0) totalLaps_ = (*expired)->leaderLap + extraLaps_ + 1;
}
