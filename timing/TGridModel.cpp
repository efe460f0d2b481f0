/*
 * Edits a run's starting grid as a list of competitor pointers in which null is an empty place.
 * load comes first and copies the list. Moves, fills and variants then write grid positions
 * straight into the shared competitors and re-sort the run's own list, while the order of places
 * and the empties reach the run only through store. The position comparator dereferences both
 * sides, so the sorts of the grid itself run between takeOutEmpties and putBackEmpties.
 */
#include "timing/TGridModel.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <utility>

#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunComparators.h"
#include "core/TRunCompetitor.h"
#include "event/TGroup.h"

bool compareByGridPosition(const TRunCompetitor* a, const TRunCompetitor* b) {
  return a->getGridPosition() < b->getGridPosition();
}

bool compareByPoints(const TRunCompetitor* a, const TRunCompetitor* b) {
  if (a->getPoints() == 0.0f && b->getPoints() == 0.0f) return a->listPlace < b->listPlace;
  return a->getPoints() > b->getPoints();
}

// from_chars takes a minus but no plus, so a leading plus is stepped over first: "+5" gives 5.
// Text left over after the digits ("12a"), a lone sign and a value past 32 bits all give nullopt.
std::optional<std::int32_t> TGridModel::parseWholeNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (*first == '+') ++first;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

void TGridModel::load(TRun* editedRun) {
  run = editedRun;
  sourceRuns.clear();
  grid.clear();
  if (run == nullptr) return;
  grid = run->startingGrid.empty() ? run->competitors : run->startingGrid;
  if (run->group != nullptr) {
    for (std::int32_t i = 0; i < run->group->runCount(); ++i) {
      TRun* candidate = run->group->runAt(i);
      // The state is tested as a bit, so a finished run still counts when other state bits are set
      // beside it.
      if ((candidate->getRunState() & RUN_FINISHED) != 0) sourceRuns.push_back(candidate);
    }
  }
}

void TGridModel::store() const {
  if (run != nullptr) run->startingGrid = grid;
}

// Empty places use up no number: a grid of A, null, B numbers A as 1 and B as 2.
void TGridModel::numberInPlaceOrder() {
  std::int32_t position = 0;
  for (TRunCompetitor* c : grid) {
    if (c != nullptr) c->setGridPosition(++position);
  }
}

// Needs a run, and a grid without nulls. Both lists are sorted by the same key so that they agree
// on the order.
void TGridModel::sortRunAndGrid() {
  std::stable_sort(run->competitors.begin(), run->competitors.end(), compareByGridPosition);
  std::stable_sort(grid.begin(), grid.end(), compareByGridPosition);
}

std::optional<std::int32_t> TGridModel::moveUp(std::int32_t row) {
  if (run == nullptr || row <= 0 || row >= static_cast<std::int32_t>(grid.size())) return std::nullopt;
  std::swap(grid.at(row - 1), grid.at(row));
  numberInPlaceOrder();
  // Only the run's list needs sorting: the swap has already put the grid in order, and it may
  // still hold nulls that the comparator cannot take.
  std::stable_sort(run->competitors.begin(), run->competitors.end(), compareByGridPosition);
  return row - 1;
}

std::optional<std::int32_t> TGridModel::moveDown(std::int32_t row) {
  // The size is made signed before 1 is taken off, so an empty grid gives -1 and refuses row 0
  // instead of wrapping to a huge limit.
  if (run == nullptr || row < 0 || row >= static_cast<std::int32_t>(grid.size()) - 1) return std::nullopt;
  std::swap(grid.at(row), grid.at(row + 1));
  numberInPlaceOrder();
  std::stable_sort(run->competitors.begin(), run->competitors.end(), compareByGridPosition);
  return row + 1;
}

void TGridModel::insertEmpty(std::int32_t row) {
  if (row < 0 || row >= static_cast<std::int32_t>(grid.size())) {
    grid.push_back(nullptr);
  } else {
    grid.insert(grid.begin() + row, nullptr);
  }
}

bool TGridModel::removeEmpty(std::int32_t row) {
  if (row < 0 || row >= static_cast<std::int32_t>(grid.size()) || grid.at(row) != nullptr) return false;
  grid.erase(grid.begin() + row);
  return true;
}

void TGridModel::resetNames() {
  for (TRunCompetitor* c : grid) {
    if (c == nullptr) continue;
    // A negative id is what fillKind reads as unseated, so the next fill from results asks for a
    // start position.
    c->freeCompetitorId = -1;
    c->setName("");
  }
}

// Returns the places of the nulls in ascending order and leaves the grid without them: A, null, B,
// null gives indexes 1 and 3 and the grid A, B.
std::vector<std::int32_t> TGridModel::takeOutEmpties() {
  std::vector<std::int32_t> indexes;
  std::vector<TRunCompetitor*> competitors;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (grid[i] == nullptr) {
      indexes.push_back(static_cast<std::int32_t>(i));
    } else {
      competitors.push_back(grid[i]);
    }
  }
  grid = std::move(competitors);
  return indexes;
}

// The indexes must come in ascending order, because each insertion shifts the later places back to
// where they were: A, B with 1 and 3 becomes A, null, B and then A, null, B, null. An index past
// the end is added at the end.
void TGridModel::putBackEmpties(const std::vector<std::int32_t>& indexes) {
  for (const std::int32_t index : indexes) {
    const auto at = std::min(static_cast<std::size_t>(index), grid.size());
    grid.insert(grid.begin() + static_cast<std::ptrdiff_t>(at), nullptr);
  }
}

void TGridModel::applyGridVariant(std::int32_t variant, const std::string& reverseN) {
  if (run == nullptr || (variant != GRID_REVERSED && variant != GRID_REVERSE_FIRST_N)) return;
  const std::vector<std::int32_t> empties = takeOutEmpties();
  const auto n = static_cast<std::int32_t>(grid.size());
  if (variant == GRID_REVERSED) {
    // With four competitors the places get 4, 3, 2, 1, and the sort below turns that into the
    // reversed order.
    for (std::int32_t j = 0; j < n; ++j) grid[j]->setGridPosition(n - j);
  } else {
    const std::optional<std::int32_t> count = parseWholeNumber(reverseN);
    if (!count) {
      // The empties are already out here, so leaving without this would lose them from the grid.
      putBackEmpties(empties);
      return;
    }
    // N is capped at the number of competitors so the loop cannot index past the grid; zero or
    // less renumbers nobody.
    const std::int32_t c = std::min(*count, n);
    // With N = 3 the first three get 3, 2, 1. The others keep the positions they already had.
    for (std::int32_t j = 0; j < c; ++j) grid[j]->setGridPosition(c - j);
  }
  sortRunAndGrid();
  putBackEmpties(empties);
}

// Empty places are skipped, so a grid without any competitor gives None. The first competitor sets
// the kind, and one that differs from it makes the grid Mixed.
TGridModel::FillKind TGridModel::fillKind() const {
  FillKind kind = FillKind::None;
  for (const TRunCompetitor* c : grid) {
    if (c == nullptr) continue;
    const FillKind own = c->freeCompetitorId < 0 ? FillKind::Unseated : FillKind::Seated;
    if (kind == FillKind::None) {
      kind = own;
    } else if (kind != own) {
      return FillKind::Mixed;
    }
  }
  return kind;
}

std::vector<TRunCompetitor*> TGridModel::resultList(const std::vector<bool>& selected, std::int32_t* total) const {
  std::vector<TRunCompetitor*> results;
  std::int32_t mode = -1;
  std::int32_t count = 0;
  // Stops at the shorter of the two lists, so a selection longer or shorter than sourceRuns is
  // harmless to the indexing. The mode of the last selected run decides the order of the whole
  // list.
  for (std::size_t i = 0; i < sourceRuns.size() && i < selected.size(); ++i) {
    if (!selected[i]) continue;
    mode = sourceRuns[i]->getRunMode();
    count += sourceRuns[i]->competitorCount();
    results.insert(results.end(), sourceRuns[i]->competitors.begin(), sourceRuns[i]->competitors.end());
  }
  if (mode == RUN_MODE_RACE) {
    std::stable_sort(results.begin(), results.end(), compareByPoints);
  } else {
    std::stable_sort(results.begin(), results.end(), compareBestLapPenalized);
  }
  // A competitor of several selected runs takes one place: two places would put the same
  // entry on the grid twice.
  std::set<std::pair<bool, std::int32_t>> seen;
  std::vector<TRunCompetitor*> unique;
  for (TRunCompetitor* c : results) {
    const bool seated = c->freeCompetitorId >= 0;
    // The flag in the key keeps a free competitor's id 5 apart from a registration's id 5. As the
    // list is already sorted, the first one inserted is the best placed.
    if (seen.insert({seated, seated ? c->freeCompetitorId : c->getId()}).second) unique.push_back(c);
  }
  // Counts before duplicates are dropped, so the total can be larger than the returned list.
  if (total != nullptr) *total = count;
  return unique;
}

// Results and fill kind are worked out before the grid is touched, which lets a mixed grid or a
// cancelled question return with nothing changed. After that the empties come out, the fill sets
// the positions, both lists are sorted and the empties go back.
TGridModel::FillOutcome TGridModel::useResults(const std::vector<bool>& selected,
                                               const std::function<std::optional<std::string>()>& askStart,
                                               std::int32_t variant, const std::string& reverseN) {
  if (run == nullptr) return FillOutcome::NoRun;
  std::int32_t total = 0;
  const std::vector<TRunCompetitor*> results = resultList(selected, &total);
  const FillKind kind = fillKind();
  if (kind == FillKind::Mixed) return FillOutcome::Mixed;
  std::int64_t start = 0;
  if (kind == FillKind::Unseated) {
    // Asked before anything changes, so a cancel leaves every seat as it was.
    const std::optional<std::string> answer = askStart ? askStart() : std::nullopt;
    if (!answer) return FillOutcome::Cancelled;
    // The answer counts from 1 and the index from 0: "3" gives 2. Text that is no whole number
    // counts as 1.
    start = static_cast<std::int64_t>(parseWholeNumber(*answer).value_or(1)) - 1;
  }
  const std::vector<std::int32_t> empties = takeOutEmpties();
  switch (kind) {
    case FillKind::None: {
      // Seats of one registration holding different drivers are distinct results, but the
      // registration enters the run once: a second add would replace (with transponder 0,
      // destroy) the entry already on the grid.
      std::set<std::int32_t> addedIds;
      for (const TRunCompetitor* entry : results) {
        if (!addedIds.insert(entry->getId()).second) continue;
        TRunCompetitor* added = run->addCompetitor(entry->getId(), entry->getName());
        // The pointer is looked for first, so an entry that is on the grid already does not get a
        // second place.
        if (added != nullptr && std::find(grid.begin(), grid.end(), added) == grid.end()) grid.push_back(added);
      }
      break;
    }
    case FillKind::Seated:
      for (std::size_t i = 0; i < grid.size(); ++i) {
        TRunCompetitor* g = grid[i];
        // A fallback for those without a result, keeping them in their present order: with a total
        // of 12, index 2 gets 14. A match found below replaces it with the rank in the results, so
        // index 4 there gives position 5.
        g->setGridPosition(total + static_cast<std::int32_t>(i));
        const auto found = std::find_if(results.begin(), results.end(), [&](const TRunCompetitor* r) {
          return r->freeCompetitorId == g->freeCompetitorId;
        });
        if (found != results.end()) g->setGridPosition(static_cast<std::int32_t>(found - results.begin()) + 1);
      }
      break;
    case FillKind::Unseated: {
      bool seating = true;
      const auto size = static_cast<std::int64_t>(results.size());
      for (std::size_t i = 0; i < grid.size(); ++i) {
        const std::int64_t from = static_cast<std::int64_t>(i) + start;
        // Once a seat falls outside the results, seating stays off for the rest. With five results
        // and start 2, seats 0 to 2 take results 2 to 4 and seat 3 ends it; a start of -1 seats
        // nobody. Later seats keep their names but are still numbered.
        if (seating && (from < 0 || from >= size)) seating = false;
        if (seating) {
          grid[i]->freeCompetitorId = results[static_cast<std::size_t>(from)]->freeCompetitorId;
          grid[i]->setName(results[static_cast<std::size_t>(from)]->getName());
        }
        grid[i]->setGridPosition(static_cast<std::int32_t>(i) + 1);
      }
      break;
    }
    // Already returned above; the case only completes the switch.
    case FillKind::Mixed:
      break;
  }
  sortRunAndGrid();
  putBackEmpties(empties);
  // Runs last because a variant reverses the order the fill has just produced. It takes the
  // empties out and puts them back by itself, and returns at once for the direct variant.
  applyGridVariant(variant, reverseN);
  return FillOutcome::Filled;
}
