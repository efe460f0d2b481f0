/*
 * Seats registered and free competitors in a run, and undoes that by deleting entries or blanking
 * names. An entry with an empty name is a free seat, and freeCompetitorId is -1 while no free
 * competitor sits there; both marks live in the run's entries, so the class keeps no state.
 * Methods that change who sits where empty the run's startingGrid. The ids and names lists are
 * parallel, matched by position.
 */
#include "app/TSeatDrawing.h"

#include <algorithm>

#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "event/TCompetitorInfo.h"
#include "event/TSportEvent.h"

bool TSeatDrawing::sharesTransponder(const TSportEvent& event, const std::vector<std::int32_t>& ids) {
  // Compares each id with those after it, so a pair is tested once. The same id listed twice
  // counts as a shared transponder unless that transponder is 0.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const TCompetitorInfo* first = event.findCompetitorById(ids[i]);
    if (first == nullptr || first->getTransponder() == 0) continue;
    for (std::size_t j = i + 1; j < ids.size(); ++j) {
      const TCompetitorInfo* second = event.findCompetitorById(ids[j]);
      if (second != nullptr && second->getTransponder() == first->getTransponder()) return true;
    }
  }
  return false;
}

TSeatDrawing::TRegisteredDrop TSeatDrawing::registeredDrop(const TSportEvent& event, TRun& run,
                                                           const std::vector<std::int32_t>& ids,
                                                           const std::vector<std::string>& names) {
  if (sharesTransponder(event, ids)) return TRegisteredDrop::SharedTransponder;
  run.startingGrid.clear();
  // A names list shorter than ids gives empty names instead of a read past its end.
  for (std::size_t i = 0; i < ids.size(); ++i)
    run.addCompetitor(ids[i], i < names.size() ? names[i] : std::string());
  run.recalculate(0);
  run.sortCompetitors();
  return TRegisteredDrop::Added;
}

std::vector<TRunCompetitor*> TSeatDrawing::seats(const TRun& run) {
  std::vector<TRunCompetitor*> result;
  for (TRunCompetitor* c : run.competitors)
    if (c->getName().empty()) result.push_back(c);
  return result;
}

TSeatDrawing::TFreeDrop TSeatDrawing::freeDrop(TRun& run, const std::vector<std::int32_t>& ids,
                                               const std::vector<std::string>& names, std::int32_t targetIndex,
                                               bool shuffle, std::mt19937& random) {
  if (ids.empty()) return TFreeDrop::Nothing;
  struct Dropped {
    std::int32_t id;
    std::string name;
  };
  std::vector<Dropped> dropped;
  for (std::size_t i = 0; i < ids.size(); ++i) dropped.push_back({ids[i], i < names.size() ? names[i] : std::string()});
  // The stored grid goes only when a seat is taken: a drop that seats nobody leaves the run
  // as it was.
  std::vector<TRunCompetitor*> free = seats(run);
  if (dropped.size() == 1) {
    if (targetIndex < 0 || targetIndex >= run.competitorCount()) return TFreeDrop::Nothing;
    run.startingGrid.clear();
    TRunCompetitor* target = run.competitors[static_cast<std::size_t>(targetIndex)];
    target->setName(dropped[0].name);
    target->freeCompetitorId = dropped[0].id;
    return TFreeDrop::Placed;
  }
  if (shuffle) {
    // Both lists are shuffled because their lengths may differ: with 2 competitors and 5 seats the
    // first two seats would otherwise be taken each time; with 5 competitors and 2 seats the first
    // two competitors would.
    std::shuffle(dropped.begin(), dropped.end(), random);
    std::shuffle(free.begin(), free.end(), random);
  }
  // With 5 dropped and 3 seats, 3 are placed and the result is NotEnoughSeats; with no seats the
  // grid stays and the result is the same.
  const std::size_t placed = std::min(dropped.size(), free.size());
  if (placed > 0) run.startingGrid.clear();
  for (std::size_t m = 0; m < placed; ++m) {
    free[m]->setName(dropped[m].name);
    free[m]->freeCompetitorId = dropped[m].id;
  }
  return placed < dropped.size() ? TFreeDrop::NotEnoughSeats : TFreeDrop::Placed;
}

TSeatDrawing::TDragContent TSeatDrawing::dragContent(const TSportEvent& event,
                                                     const std::vector<TRunCompetitor*>& selected) {
  TDragContent content;
  content.free = std::any_of(selected.begin(), selected.end(),
                             [](const TRunCompetitor* c) { return c->freeCompetitorId >= 0; });
  for (const TRunCompetitor* c : selected) {
    if (content.free) {
      // Free ids 7, none and 9 give 7, -1, 9, so ids stay in step with names.
      content.ids.push_back(c->freeCompetitorId >= 0 ? c->freeCompetitorId : -1);
    } else {
      const TCompetitorInfo* info = event.findCompetitorById(c->getId());
      // Skips the name as well, or later names would shift onto the wrong ids.
      if (info == nullptr) continue;
      content.ids.push_back(info->getId());
    }
    content.names.push_back(c->getName());
  }
  return content;
}

std::int32_t TSeatDrawing::deleteEntries(TRun& run, const std::vector<TRunCompetitor*>& selected) {
  run.startingGrid.clear();
  std::int32_t gone = 0;
  for (TRunCompetitor* c : selected)
    if (run.deleteCompetitorEntry(c)) ++gone;
  return gone;
}

void TSeatDrawing::resetNames(TRun& run) {
  for (TRunCompetitor* c : run.competitors) {
    c->setName(std::string());
    c->freeCompetitorId = -1;
  }
}
