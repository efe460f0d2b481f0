// Applying log entries to the run's competitors.

#include <algorithm>

#include "core/TRun.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"

TRunCompetitor* TRun::firstWithTransponder(std::uint32_t transponder) const {
  for (TRunCompetitor* c : competitors) {
    if (c->getTransponder() == transponder) return c;
  }
  return nullptr;
}

std::int32_t TRun::freeUnknownId() const {
  // -(number of competitors + 1), or the next lower id that no competitor of the run has, so
  // two unknown competitors never share an id (their penalties are stored by id).
  std::int32_t id = -(static_cast<std::int32_t>(competitors.size()) + 1);
  while (
      std::any_of(competitors.begin(), competitors.end(), [&](const TRunCompetitor* c) { return c->getId() == id; })) {
    --id;
  }
  return id;
}

void TRun::replayFlagEntriesInto(TRunCompetitor* competitor, std::int32_t zeroLap) {
  if (flagEntries_.empty()) return;
  std::size_t from = competitor->states_.size();
  for (TRunHit* hit : flagEntries_) from = std::min(from, competitor->placeState(hit));
  competitor->replayFrom(from, zeroLap);
}

void TRun::replayOwnPassingsInto(TRunCompetitor* competitor, std::int32_t zeroLap, const TRunHit* before) {
  // A transponder's passings may be in the log before its competitor exists: its registration
  // moved to another transponder and the competitor was replaced, leaving them to nobody. A
  // reload gives them to the competitor made for the transponder, so the live run does too.
  const std::uint32_t transponder = competitor->getTransponder();
  if (firstWithTransponder(transponder) != competitor) return;
  std::size_t from = competitor->states_.size();
  bool any = false;
  for (TRunHit* hit : runLog_) {
    if (hit == before) break;
    if ((hit->flags & HIT_PASSING) && hit->transponder == transponder) {
      // In log order, so a later placement never moves an earlier one.
      from = std::min(from, competitor->placeState(hit));
      any = true;
    }
  }
  if (any) competitor->replayFrom(from, zeroLap);
}

TRunCompetitor* TRun::makeUnknownCompetitor(std::uint32_t transponder, std::int32_t zeroLap) {
  auto* c = new TRunCompetitor(-1);
  adopt(c);
  c->invertedDirection = invertDirection;
  c->sectorCount = std::max(c->sectorCount, sectorCount);
  c->setName(TRunCompetitor::unknownName(transponder));
  c->setTransponder(transponder);
  c->setQualificationLaps(qualLapsMode_, qualLapsCount_, qualLapsList_);
  const TCompetitorInfo* info =
      event_ != nullptr ? event_->findCompetitorByTransponder(static_cast<std::int32_t>(transponder)) : nullptr;
  if (info == nullptr) {
    c->setId(freeUnknownId());
  } else {
    c->setId(info->getId());
    c->setNumber(info->getNumber());
    c->setName(platform::utf16ToCp1251(info->getName()));
    c->setModel(platform::utf16ToCp1251(info->getModel()));
  }
  competitors.push_back(c);
  replayFlagEntriesInto(c, zeroLap);
  return c;
}

void TRun::shareSectorSettings(const TRunCompetitor* source) {
  // One competitor's sector order decides the direction for the whole run, and the largest
  // sector count seen is shared by all.
  if (source->sectorCount > sectorCount) sectorCount = source->sectorCount;
  invertDirection = source->invertedDirection;
  for (TRunCompetitor* c : competitors) {
    c->invertedDirection = invertDirection;
    if (c->sectorCount < sectorCount) c->sectorCount = sectorCount;
  }
}

void TRun::replayEveryCompetitor(TRunHit* hit) {
  for (TRunCompetitor* c : competitors) c->processHit(hit, minLapTime_, zeroLap_);
  hit->filedTime = hit->time;
}

void TRun::applyHit(TRunHit* hit, std::int32_t zeroLap) {
  if (hit == nullptr) return;
  if (!(hit->flags & HIT_PASSING)) {
    for (TRunCompetitor* c : competitors) c->processHit(hit, minLapTime_, zeroLap);
    hit->filedTime = hit->time;
    return;
  }
  TRunCompetitor* c = firstWithTransponder(hit->transponder);
  if (c == nullptr) {
    if (static_cast<std::int32_t>(hit->transponder) < 1) return;
    c = makeUnknownCompetitor(hit->transponder, zeroLap);
    // Only the passings before this one: a recalculation applies the later ones in turn (each
    // placed now would be replayed again at its turn), and live they are rare (an older
    // passing entered by hand for a transponder whose competitor was replaced).
    replayOwnPassingsInto(c, zeroLap, hit);
  }
  c->newPassing = 1;
  c->processHit(hit, minLapTime_, zeroLap);
  hit->filedTime = hit->time;
  shareSectorSettings(c);
}

void TRun::replayCompetitor(TRunCompetitor* competitor) {
  if (competitor == nullptr) return;
  ensureHitsLoaded();
  // The replay is a pure function of the log, so one pass over fresh states gives what
  // replaying every entry in turn gives.
  competitor->dropStates();
  for (TRunHit* hit : runLog_) {
    if (!(hit->flags & HIT_PASSING) || hit->transponder == competitor->getTransponder()) competitor->placeState(hit);
  }
  competitor->replayFrom(0, zeroLap_);
  sortCompetitors();
  if (hitsLoaded_ != 0) saveHits();
}

void TRun::replayHit(TRunHit* hit) {
  if (hit == nullptr) return;
  if (hit->flags & HIT_PASSING) {
    if (TRunCompetitor* c = firstWithTransponder(hit->transponder)) {
      c->processHit(hit, minLapTime_, zeroLap_);
      hit->filedTime = hit->time;
    }
    return;
  }
  replayEveryCompetitor(hit);
}
