#pragma once
// How competitors get into a run and how seats are drawn, without widgets: the event editor's
// drop handlers, its run list's drag start, delete and name reset call these and only show
// the outcome. Names are the model's Windows-1251 bytes. UI thread only.
//
//   std::mt19937 random{seedFromClock()};   // once per form: reseeding per drop repeats draws
//   switch (TSeatDrawing::freeDrop(*run, ids, names, currentRow, shuffled, random)) { ... }

#include <cstdint>
#include <random>
#include <string>
#include <vector>

class TRun;
class TRunCompetitor;
class TSportEvent;

class TSeatDrawing {
 public:
  enum class TRegisteredDrop { Added, SharedTransponder };
  enum class TFreeDrop { Nothing, Placed, NotEnoughSeats };

  // What a drag from the run list carries: free competitors (ids, -1 for entries holding
  // none) when any selected entry holds one, else the registered entries alone.
  struct TDragContent {
    bool free = false;
    std::vector<std::int32_t> ids;
    std::vector<std::string> names;
  };

  // True when two of the dropped registrations share a transponder other than 0. An id that
  // names no registration takes part in no pair.
  static bool sharesTransponder(const TSportEvent& event, const std::vector<std::int32_t>& ids);

  // The shared transponder test first: a refused drop leaves the run and its stored grid as
  // they were. Otherwise empties the grid, seats each competitor in order (one already in
  // the run is renamed), recalculates without rewriting the hits file and sorts. Saving and
  // refreshing the windows are the caller's.
  static TRegisteredDrop registeredDrop(const TSportEvent& event, TRun& run, const std::vector<std::int32_t>& ids,
                                        const std::vector<std::string>& names);

  // The seats of the run: its entries with the empty name, in list order.
  static std::vector<TRunCompetitor*> seats(const TRun& run);

  // Free competitors take seats. One alone takes the entry at targetIndex (whatever its
  // name; nothing when there is none). Several take the seats in order, or both lists are
  // shuffled with random first; leftovers give NotEnoughSeats. The grid is emptied when a
  // seat is taken, and only then; nothing is recalculated or saved.
  static TFreeDrop freeDrop(TRun& run, const std::vector<std::int32_t>& ids, const std::vector<std::string>& names,
                            std::int32_t targetIndex, bool shuffle, std::mt19937& random);

  // The drag of the selected entries (in row order) of the run list.
  static TDragContent dragContent(const TSportEvent& event, const std::vector<TRunCompetitor*>& selected);

  // Deletes exactly these entries where they have not started and no passing names them;
  // the grid is emptied even when nothing goes. Returns how many went.
  static std::int32_t deleteEntries(TRun& run, const std::vector<TRunCompetitor*>& selected);

  // Every entry becomes a seat: empty name, no free competitor. Files are the caller's.
  static void resetNames(TRun& run);
};
