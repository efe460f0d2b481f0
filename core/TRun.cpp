// The run record: construction, settings and the roster.

#include "core/TRun.h"

#include <algorithm>
#include <cmath>

#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"

TRun::TRun(std::int32_t runId, const std::string& runName, const std::string& eventFolder, TSportEvent* event,
           Vantor::TGroup* owner)
    : group(owner), runId_(runId), eventFolder_(eventFolder), runName_(runName), event_(event) {}

TRun::~TRun() {
  if (hitsLoaded_ != 0) saveHits();
  hitsAppend_.close();
  classification.clear();
  bestLapList.clear();
  classResults.clear();
  startingGrid.clear();
  displayList_.clear();
  filteredList_.clear();
  flagEntries_.clear();
  for (TRunCompetitor* c : competitors) delete c;
  competitors.clear();
  for (TRunHit* hit : runLog_) delete hit;
  runLog_.clear();
}

platform::TDateTime TRun::startDateTime() const {
  return std::trunc(startDate_) + (startTime_ - std::trunc(startTime_));
}

std::string TRun::getGroupName() const { return group != nullptr ? group->groupName() : std::string(); }

std::int32_t TRun::getQualLapsListItem(std::uint32_t index) const {
  return index < qualLapsList_.size() ? qualLapsList_[index] : 0;
}

void TRun::saveEvent() {
  if (event_ != nullptr) event_->save(std::string(), 0);
}

void TRun::adopt(TRunCompetitor* competitor) { competitor->run_ = this; }

void TRun::forgetCompetitor(TRunCompetitor* competitor) {
  std::erase(classification, competitor);
  std::erase(bestLapList, competitor);
  for (TClassResults& results : classResults) std::erase(results.competitors, competitor);
  // The grid keeps its places: the competitor's place becomes empty.
  std::replace(startingGrid.begin(), startingGrid.end(), competitor, static_cast<TRunCompetitor*>(nullptr));
  for (TRunCompetitor* other : competitors) {
    if (other->getGapLeader() == competitor) other->setGapLeader(nullptr);
  }
  for (TRunHit* hit : runLog_) {
    if (hit->competitor == competitor) hit->competitor = nullptr;
  }
}

TRunCompetitor* TRun::addCompetitor(std::int32_t competitorId, const std::string& name) {
  const TCompetitorInfo* info = event_ != nullptr ? event_->findCompetitorById(competitorId) : nullptr;
  // Without a registration nobody would own the new competitor: the run stays as it is.
  if (info == nullptr) return nullptr;
  const std::uint32_t transponder = static_cast<std::uint32_t>(info->getTransponder());
  std::int32_t gridPosition = 0;

  auto existing = std::find_if(competitors.begin(), competitors.end(),
                               [&](const TRunCompetitor* c) { return c->getId() == competitorId; });
  if (existing != competitors.end()) {
    TRunCompetitor* c = *existing;
    c->setName(name);
    c->setNumber(info->getNumber());
    replayCompetitor(c);
    if (transponder != 0 && transponder == c->getTransponder()) return c;
    // Another transponder: a fresh competitor takes its place.
    gridPosition = c->getGridPosition();
    forgetCompetitor(c);
    std::erase(competitors, c);
    delete c;
  }

  auto* fresh = new TRunCompetitor(competitorId);
  adopt(fresh);
  fresh->setQualificationLaps(qualLapsMode_, qualLapsCount_, qualLapsList_);
  fresh->setModel(platform::utf16ToCp1251(info->getModel()));
  fresh->setNumber(info->getNumber());
  fresh->setName(name);
  fresh->setTransponder(transponder);
  fresh->invertedDirection = invertDirection;
  fresh->sectorCount = std::max(fresh->sectorCount, sectorCount);

  if (transponder != 0) {
    // A competitor the intake made for this transponder before it was registered.
    auto unknown = std::find_if(competitors.begin(), competitors.end(),
                                [&](const TRunCompetitor* c) { return c->getTransponder() == transponder; });
    if (unknown != competitors.end()) {
      TRunCompetitor* old = *unknown;
      *unknown = fresh;
      forgetCompetitor(old);
      delete old;
      replayCompetitor(fresh);
      return fresh;
    }
  }
  competitors.push_back(fresh);
  if (gridPosition == 0) gridPosition = static_cast<std::int32_t>(competitors.size());
  fresh->setGridPosition(gridPosition);
  // It lives through the run's flag entries like everybody else, and takes the passings of
  // its transponder that the log holds already (left by a competitor that was replaced).
  replayFlagEntriesInto(fresh, zeroLap_);
  replayOwnPassingsInto(fresh, zeroLap_, nullptr);
  return fresh;
}

void TRun::deleteCompetitor(std::int32_t competitorId) {
  ensureHitsLoaded();
  std::vector<TRunCompetitor*> matching;
  for (TRunCompetitor* c : competitors)
    if (c->getId() == competitorId) matching.push_back(c);
  for (TRunCompetitor* c : matching) deleteCompetitorEntry(c);
}

bool TRun::deleteCompetitorEntry(TRunCompetitor* c) {
  ensureHitsLoaded();
  const auto at = std::find(competitors.begin(), competitors.end(), c);
  // State 0 alone does not prove there are no passings (all of them may be deleted).
  if (at == competitors.end() || c->getState() != 0 ||
      std::any_of(runLog_.begin(), runLog_.end(),
                  [&](const TRunHit* hit) { return hit->competitor == c && (hit->flags & HIT_PASSING); }))
    return false;
  forgetCompetitor(c);
  c->clearHits();
  competitors.erase(at);
  delete c;
  return true;
}

void TRun::clearRun() {
  comments.clear();
  for (TRunCompetitor* c : competitors) c->clearHits();
  displayList_.clear();
  filteredList_.clear();
  flagEntries_.clear();
  for (TRunHit* hit : runLog_) delete hit;
  runLog_.clear();
  // Lets go of the kept standings, which point into the log that went.
  updateStandings(0, 0);
  runState_ = 0;
  autoFinishGiven.reset();
  writeHitsFile();
}

TRunCompetitor* TRun::getCompetitor(std::uint32_t index) const {
  return index < competitors.size() ? competitors[index] : nullptr;
}

TRunCompetitor* TRun::findCompetitor(std::int32_t competitorId) const {
  for (TRunCompetitor* c : competitors) {
    if (c->getId() == competitorId) return c;
  }
  return nullptr;
}
