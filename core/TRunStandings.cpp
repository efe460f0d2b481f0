// Standings of the run log: which passing opened a new leading lap, the leader's lap at every
// entry, and at every entry a snapshot of the newest passing of each transponder, ranked; a
// passing's position is its rank at the moment it happened.
//
// Each entry's values follow from the entry before it and the entry itself, so after a change
// only the entries from the first changed one on are computed again: for a live passing that is
// the passing and the entries after it, never the whole log.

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

// A snapshot kept at exactly its size: one is held by every entry of a long run.
void copySnapshot(std::vector<TRunHit*>& to, const std::vector<TRunHit*>& from) {
  if (to.capacity() == from.size()) {
    to.assign(from.begin(), from.end());
    return;
  }
  std::vector<TRunHit*> exact(from);
  to.swap(exact);
}

}  // namespace

void TRunHit::rankStandings() {
  auto same = std::find_if(standings.begin(), standings.end(),
                           [this](const TRunHit* s) { return s->transponder == transponder; });
  if (same != standings.end()) {
    standings.erase(same);
  } else if (standings.capacity() == standings.size()) {
    standings.reserve(standings.size() + 1);
  }
  // After the entries it ties with: those ranked earlier keep their places.
  const auto at = standings.insert(std::upper_bound(standings.begin(), standings.end(), this, compareStandings), this);
  position = static_cast<std::int32_t>(at - standings.begin()) + 1;
}

void TRun::updateStandings(std::int32_t fromIndex, std::int32_t lap) {
  (void)lap;
  const std::size_t count = runLog_.size();
  const std::size_t from =
      fromIndex > 0 && static_cast<std::size_t>(fromIndex) < count ? static_cast<std::size_t>(fromIndex) : 0;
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
    if (restartsStandings(e) || i == 0) {
      std::vector<TRunHit*>().swap(e->standings);
    } else {
      copySnapshot(e->standings, runLog_[i - 1]->standings);
    }
    e->leaderLap = leaderLap;
    if (!e->isPassing() || e->isSector()) continue;
    e->position = 0;
    if (isRanked(e)) e->rankStandings();
  }
}
