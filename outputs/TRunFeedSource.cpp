/*
 * Answers the results server's questions about one run straight from the live run, without copying
 * its rows. Per-competitor calls go through competitor(), which turns a bad index into an
 * exception. In values() the pieces meet: the current sort mode and sector times, the best-lap
 * holder taken at construction, and the class that classOf() looks up once.
 */
#include "outputs/TRunFeedSource.h"

#include <stdexcept>

#include "core/TRun.h"
#include "event/TSportEvent.h"

// The holder and the number of class slots are fixed here; a competitor added later has no slot,
// so classOf() throws for it.
TRunFeedSource::TRunFeedSource(TRun& run)
    : run_(run),
      bestLapHolder_(run.bestLapList.empty() ? nullptr : run.bestLapList.front()),
      classes_(run.competitors.size()) {}

TRunInfo TRunFeedSource::runInfo(const TRun& run) {
  TRunInfo info;
  info.runName = TRunInfo::makeRunName(run.getGroupName(), run.getRunName());
  info.flagState = run.flagState();
  info.sortType = run.getSortMode();
  info.elapsedTime = run.elapsedTime();
  info.timeToGo = run.timeToGo();
  info.lapsToGo = run.lapsToGo();
  info.totalLaps = run.getTotalLaps();
  info.currentLap = run.leaderLaps();
  info.finishType = run.getFinishMode();
  return info;
}

TBestLap TRunFeedSource::bestLapOf(const TRun& run) {
  if (run.bestLapList.empty()) return TBestLap{};
  const TRunCompetitor* holder = run.bestLapList.front();
  return TBestLap::ofHolder(holder->getBestLapTime(), holder->numberText(), holder->getName());
}

TBestLap TRunFeedSource::bestLap() const { return bestLapOf(run_); }

std::size_t TRunFeedSource::competitorCount() const { return run_.competitors.size(); }

TRunCompetitor& TRunFeedSource::competitor(std::size_t index) const {
  TRunCompetitor* c = index < run_.competitors.size() ? run_.getCompetitor(static_cast<std::uint32_t>(index)) : nullptr;
  if (c == nullptr) throw std::out_of_range("TRunFeedSource: competitor index");
  return *c;
}

bool TRunFeedSource::isRegistered(std::size_t index) const { return competitor(index).getId() >= 0; }

// Index 0 throws: index - 1 wraps round to the largest size_t, which competitor() rejects.
std::int32_t TRunFeedSource::gapToPrevious(std::size_t index) const {
  return competitor(index).competitorGap(run_.getSortMode(), &competitor(index - 1));
}

void TRunFeedSource::setFeedGap(std::size_t index, std::int32_t gap) { competitor(index).setFeedGap(gap); }

const TClassInfo* TRunFeedSource::classOf(std::size_t index) const {
  // An empty slot means not looked up yet; a stored null means no class was found, so a miss is
  // not searched again.
  std::optional<const TClassInfo*>& cached = classes_.at(index);
  if (!cached) {
    const TSportEvent* event = run_.getEvent();
    const TCompetitorInfo* registration = event ? event->findCompetitorById(competitor(index).getId()) : nullptr;
    cached = registration ? event->findClassById(registration->getClassId()) : nullptr;
  }
  return *cached;
}

Tresults TRunFeedSource::values(std::size_t index, const std::string& key) const {
  return competitor(index).resultsFeedValues(key, run_.getSortMode(), run_.bestSectorTimes, bestLapHolder_,
                                             classOf(index));
}
