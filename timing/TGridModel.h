#pragma once
// The starting-grid editor's working grid without widgets: the places of one run (null is an
// empty place), the finished runs of its group offered as sources, the moves, empty places,
// variants and the fill from results. The editor form reads its controls, calls these and
// refreshes its lists. User-interface thread only. Texts are Windows-1251 bytes.
//
// Every sort here is stable, so competitors with equal keys keep their order and the same
// grid comes out of the same input every time.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TRun;
class TRunCompetitor;

// a before b exactly when a's grid position is smaller.
bool compareByGridPosition(const TRunCompetitor* a, const TRunCompetitor* b);
// Both with exactly 0 points: by place in their own run's result list; otherwise more points
// first.
bool compareByPoints(const TRunCompetitor* a, const TRunCompetitor* b);

// Grid variants, as the items of "Вариант сетки".
constexpr std::int32_t GRID_DIRECT = 0;
constexpr std::int32_t GRID_REVERSED = 1;
constexpr std::int32_t GRID_REVERSE_FIRST_N = 2;

class TGridModel {
 public:
  enum class FillKind { None, Unseated, Seated, Mixed };
  enum class FillOutcome { Filled, NoRun, Mixed, Cancelled };

  // A whole number as the editor reads one from text (optional sign, digits, 32 bits).
  static std::optional<std::int32_t> parseWholeNumber(const std::string& text);

  // Loads the grid of `editedRun` (its stored grid, else its competitor list in order) and
  // its group's finished runs. Without a run the grid is emptied: its places may belong to a
  // run deleted since the last showing.
  void load(TRun* editedRun);
  // Stores the working grid as the run's starting grid (nothing without a run).
  void store() const;

  // Moves place r up or down; the new current row, or nullopt when nothing moved. The grid's
  // competitors are numbered 1..n in place order afterwards, so neighbouring empty places or
  // repeated moves cannot leave duplicate or inverted positions.
  std::optional<std::int32_t> moveUp(std::int32_t row);
  std::optional<std::int32_t> moveDown(std::int32_t row);
  // Inserts an empty place before `row`, or at the end when row is outside the grid.
  void insertEmpty(std::int32_t row);
  // Removes place `row` when it is empty; true when it was.
  bool removeEmpty(std::int32_t row);
  // Unlinks every free competitor on the grid and empties every name.
  void resetNames();
  // Applies a grid variant to the working grid in its current order; reverseN is the text of
  // the N field. Nothing without a run.
  void applyGridVariant(std::int32_t variant, const std::string& reverseN);

  FillKind fillKind() const;
  // The results of the selected source runs (selected[i] for sourceRuns[i]), ordered as the
  // fill takes them, one entry per registration or seated free competitor (its first, best).
  std::vector<TRunCompetitor*> resultList(const std::vector<bool>& selected, std::int32_t* total = nullptr) const;
  // Fills the grid from the selected source runs, then applies the variant. askStart is asked
  // for the start position of an unseated grid (nullopt: cancelled, nothing changes).
  FillOutcome useResults(const std::vector<bool>& selected,
                         const std::function<std::optional<std::string>()>& askStart,
                         std::int32_t variant, const std::string& reverseN);

  TRun* run = nullptr;
  std::vector<TRun*> sourceRuns;
  std::vector<TRunCompetitor*> grid;

 private:
  void sortRunAndGrid();
  std::vector<std::int32_t> takeOutEmpties();
  void putBackEmpties(const std::vector<std::int32_t>& indexes);
  void numberInPlaceOrder();
};
