// The starting grid's working model: moves, empty places, variants and the fill from the
// results of finished runs, on real runs of an event (no widgets).

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

#include "core/RunFlags.h"
#include "tests/core/RunFixture.h"
#include "timing/TGridModel.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Checks TGridModel on real runs without widgets: the grid is a list of competitor pointers in
// which null is an empty place. A test usually builds a run with rosterOf, lays its competitors
// out from a text with layOut, applies an operation and reads the outcome through places() and
// positions(). For fills, sourceRun adds finished runs that the fixture owns and the model sees
// through raw pointers, so the two lists have to be kept in step. Two tests apply seeded random
// operations and check rules that must hold after each, and a last fixture fills a grid from timed
// heats.
class GridModel : public RunTest {
 protected:
  // A run with registered competitors named by the letters, in that order, positions 1..n.
  void rosterOf(const std::string& letters) {
    // This sets up the run but not model.run or model.grid, so layOut or load has to follow before
    // the model is used.
    newRun();
    for (const char letter : letters) {
      // Ids go on counting through the whole test, so a second roster in the same test gets fresh
      // registrations and fresh transponders (1000 + id).
      const std::int32_t id = nextId++;
      registerCompetitor(event, id, id, std::string(1, letter), 1000 + id);
      run->addCompetitor(id, std::string(1, letter));
    }
  }
  TRunCompetitor* named(const std::string& name) const {
    for (TRunCompetitor* c : run->competitors) {
      if (c->getName() == name) return c;
    }
    // layOut uses the result without a check, so each letter of a layout must belong to the
    // roster.
    return nullptr;
  }
  // The grid as text: letters for competitors, '_' for empty places.
  std::string places() const {
    std::string text;
    for (const TRunCompetitor* c : model.grid) text += c == nullptr ? std::string("_") : c->getName();
    return text;
  }
  // A grid laid out as text, with the competitors numbered 1..n in place order.
  void layOut(const std::string& layout) {
    model.run = run.get();
    model.grid.clear();
    std::int32_t position = 0;
    for (const char ch : layout) {
      if (ch == '_') {
        model.grid.push_back(nullptr);
      } else {
        TRunCompetitor* c = named(std::string(1, ch));
        // The number counts competitors and skips empty places: "A_BC" gives A 1, B 2 and C 3. A
        // roster entry missing from the layout stays in the run but off the grid.
        c->setGridPosition(++position);
        model.grid.push_back(c);
      }
    }
  }
  std::vector<std::int32_t> positions() const {
    std::vector<std::int32_t> result;
    for (const TRunCompetitor* c : model.grid) {
      // Empty places are left out, so the result has one number per competitor on the grid, in
      // place order.
      if (c != nullptr) result.push_back(c->getGridPosition());
    }
    return result;
  }
  // A finished source run whose competitors have the given names and points.
  TRun* sourceRun(std::int32_t mode, const std::vector<std::pair<std::string, float>>& entries) {
    auto source = std::make_unique<TRun>(100 + static_cast<std::int32_t>(sources.size()), "src",
                                         dir.path().string(), &event, nullptr);
    source->hitCount();
    source->setRunMode(mode);
    source->setRunState(RUN_FINISHED);
    std::int32_t place = 0;
    for (const auto& [name, points] : entries) {
      std::int32_t id = 0;
      // A name used in several source runs maps to one registration, which is how tests put the
      // same competitor into two runs. Names from rosterOf are not in this map, so a source entry
      // with the same letter gets a registration of its own.
      if (auto it = idsByName.find(name); it != idsByName.end()) {
        id = it->second;
      } else {
        id = nextId++;
        idsByName[name] = id;
        registerCompetitor(event, id, id, name, 1000 + id);
      }
      TRunCompetitor* c = source->addCompetitor(id, name);
      c->setPoints(points);
      // List places follow the order of the entries, not their points; tests that need another
      // order set listPlace afterwards.
      c->listPlace = ++place;
    }
    sources.push_back(std::move(source));
    // The raw pointer stays valid when sources grows, because the vector moves the owning pointers
    // and not the runs. Clearing sources calls for clearing or replacing model.sourceRuns too.
    model.sourceRuns.push_back(sources.back().get());
    return sources.back().get();
  }

  TGridModel model;
  std::vector<std::unique_ptr<TRun>> sources;
  std::map<std::string, std::int32_t> idsByName;
  std::int32_t nextId = 1;
};

TEST_F(GridModel, ComparatorsOrderByPositionAndByPoints) {
  TRunCompetitor a(1), b(2);
  // Position -1 gets no special treatment and sorts as a plain number, ahead of 3.
  a.setGridPosition(-1);
  b.setGridPosition(3);
  EXPECT_TRUE(compareByGridPosition(&a, &b));
  EXPECT_FALSE(compareByGridPosition(&b, &a));
  a.setPoints(10);
  b.setPoints(8);
  EXPECT_TRUE(compareByPoints(&a, &b));
  EXPECT_FALSE(compareByPoints(&b, &a));
  // With equal points the lower list place comes first, here 2 before 5.
  a.setPoints(0);
  b.setPoints(0);
  a.listPlace = 5;
  b.listPlace = 2;
  EXPECT_TRUE(compareByPoints(&b, &a));
  EXPECT_FALSE(compareByPoints(&a, &b));
  b.setPoints(1);
  EXPECT_TRUE(compareByPoints(&b, &a));
}

TEST_F(GridModel, LoadingTakesTheRunsListThenItsStoredGridAndWithoutARunEmptiesTheGrid) {
  rosterOf("ABC");
  model.load(run.get());
  EXPECT_EQ(places(), "ABC");
  EXPECT_THAT(positions(), ElementsAre(1, 2, 3));
  // The empty place goes in before row 1, so "ABC" becomes "A_BC".
  model.insertEmpty(1);
  model.store();
  // Loading no run empties the model in between, so the "A_BC" read back below can only come from
  // what store() saved with the run.
  model.load(nullptr);
  EXPECT_TRUE(model.grid.empty());
  EXPECT_TRUE(model.sourceRuns.empty());
  model.load(run.get());
  EXPECT_EQ(places(), "A_BC");
}

TEST_F(GridModel, VariantsKeepEmptyPlacesAtTheirPlaceNumbers) {
  struct Case {
    const char* layout;
    std::int32_t variant;
    const char* n;
    const char* expected;
  };
  // Competitors are reordered among the places they occupy: in "A_BC_D" they stand at indexes 0,
  // 2, 3 and 5, and writing D, C, B, A into those gives "D_CB_A". N counts competitors and not
  // places, so N 2 on "_AB_C" swaps A and B. An N of 8 is held to the three present, and text that
  // is no number, zero or a negative N changes nothing.
  const Case cases[] = {
      {"A_BC_D", GRID_REVERSED, "", "D_CB_A"},
      {"ABC", GRID_REVERSE_FIRST_N, "2", "BAC"},
      {"ABC", GRID_REVERSE_FIRST_N, "8", "CBA"},
      {"ABC", GRID_REVERSE_FIRST_N, "x", "ABC"},
      {"ABC", GRID_REVERSE_FIRST_N, "", "ABC"},
      {"ABC", GRID_REVERSE_FIRST_N, "0", "ABC"},
      {"ABC", GRID_REVERSE_FIRST_N, "-3", "ABC"},
      {"_AB_C", GRID_REVERSE_FIRST_N, "2", "_BA_C"},
      {"ABC", GRID_DIRECT, "", "ABC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " variant " + std::to_string(c.variant) + " N " + c.n);
    rosterOf("ABCD");
    layOut(c.layout);
    model.applyGridVariant(c.variant, c.n);
    EXPECT_EQ(places(), c.expected);
    // Numbers are expected for the competitors on the grid alone: the layouts without D leave D in
    // the run but off the grid.
    std::vector<std::int32_t> expected(positions().size());
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(positions(), expected);
  }
  rosterOf("ABCD");
  layOut("A_BC_D");
  model.applyGridVariant(GRID_REVERSED, "");
  // A variant reorders the run's own competitor list too, not just the grid.
  EXPECT_THAT(run->competitors, ElementsAre(named("D"), named("C"), named("B"), named("A")));
  model.applyGridVariant(GRID_DIRECT, "");
  // The direct variant keeps the order it finds; it does not undo the earlier reversal.
  EXPECT_EQ(places(), "D_CB_A");
}

TEST_F(GridModel, MovesBesideEmptyPlacesNumberTheCompetitorsInPlaceOrder) {
  rosterOf("AB");
  layOut("A__B");
  // The result is the competitor's new row. B goes from row 3 to 2 to 1 past the two empty places,
  // and its number stays 2 because it passes nobody; the next move swaps it with A and the numbers
  // change.
  EXPECT_EQ(model.moveUp(3), 2);
  EXPECT_EQ(model.moveUp(2), 1);
  EXPECT_EQ(places(), "AB__");
  EXPECT_EQ(named("A")->getGridPosition(), 1);
  EXPECT_EQ(named("B")->getGridPosition(), 2);
  EXPECT_THAT(run->competitors, ElementsAre(named("A"), named("B")));
  EXPECT_EQ(model.moveUp(1), 0);
  EXPECT_EQ(places(), "BA__");
  EXPECT_THAT(run->competitors, ElementsAre(named("B"), named("A")));
}

TEST_F(GridModel, MovesAtTheEdgesAndEmptyPlaceEditsOnTheWrongRowChangeNothing) {
  rosterOf("ABC");
  layOut("ABC");
  EXPECT_EQ(model.moveUp(0), std::nullopt);
  EXPECT_EQ(model.moveUp(-1), std::nullopt);
  EXPECT_EQ(model.moveDown(2), std::nullopt);
  EXPECT_EQ(model.moveDown(-1), std::nullopt);
  EXPECT_EQ(model.moveUp(7), std::nullopt);
  // Row 1 holds a competitor and row 9 does not exist; both are refused.
  EXPECT_FALSE(model.removeEmpty(1));
  EXPECT_FALSE(model.removeEmpty(9));
  EXPECT_EQ(places(), "ABC");
  // Row -1, meaning no row chosen, appends the empty place at the end; the insert at row 1 then
  // gives "A_BC_".
  model.insertEmpty(-1);
  model.insertEmpty(1);
  EXPECT_EQ(places(), "A_BC_");
  EXPECT_TRUE(model.removeEmpty(4));
  EXPECT_EQ(places(), "A_BC");
  // Without a run, moves and variants leave the grid alone even though it still has entries.
  model.run = nullptr;
  EXPECT_EQ(model.moveDown(0), std::nullopt);
  model.applyGridVariant(GRID_REVERSED, "");
  EXPECT_EQ(places(), "A_BC");
}

TEST_F(GridModel, ResetNamesUnlinksEveryFreeCompetitorOnTheGrid) {
  rosterOf("ABC");
  layOut("A_BC");
  // Any value other than -1 will do as a link; resetNames has to bring it back to -1.
  for (TRunCompetitor* c : run->competitors) c->freeCompetitorId = 7;
  model.resetNames();
  for (TRunCompetitor* c : run->competitors) {
    EXPECT_EQ(c->getName(), "");
    EXPECT_EQ(c->freeCompetitorId, -1);
  }
  // Three competitors and the empty place: a reset clears names and links but removes no places.
  EXPECT_EQ(model.grid.size(), 4u);
}

// Random grids and operations: every competitor stays on the grid exactly once, positions
// stay 1..n in place order, and the inverse operations undo each other.
TEST_F(GridModel, RandomOperationsKeepEveryCompetitorOnceAndPositionsInPlaceOrder) {
  // The fixed seed makes every execution take the same path, so a failing round can be repeated.
  std::mt19937 random(2907);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const std::string letters = std::string("ABCDEFGHIJ").substr(0, 1 + random() % 10);
    rosterOf(letters);
    std::string layout;
    for (const char letter : letters) {
      while (random() % 3 == 0) layout += '_';
      layout += letter;
    }
    layOut(layout);
    for (int step = 0; step < 30; ++step) {
      const auto size = static_cast<std::int32_t>(model.grid.size());
      // Gives -1 up to the last row: with 3 places the remainder is 0 to 3 and the row -1 to 2.
      // That includes the no-row value as well as both edges.
      const std::int32_t row = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(size + 1)) - 1;
      const std::string before = places();
      switch (random() % 6) {
        case 0:
          // A successful move up puts the competitor on row - 1, so moving down from there must
          // restore the grid. The move is then made once more, so that the step leaves a change
          // behind for the checks below.
          if (model.moveUp(row)) {
            model.moveDown(row - 1);
            EXPECT_EQ(places(), before);
          }
          model.moveUp(row);
          break;
        case 1:
          model.moveDown(row);
          break;
        case 2:
          model.applyGridVariant(GRID_REVERSED, "");
          // Two reversals cancel out; the third, after the check, leaves the grid reversed for the
          // next step.
          model.applyGridVariant(GRID_REVERSED, "");
          EXPECT_EQ(places(), before);
          model.applyGridVariant(GRID_REVERSED, "");
          break;
        case 3: {
          // Reverses to learn the expected text and reverses back, so the grid is unchanged when
          // the variant with N is applied.
          const std::string reversed = [&] {
            model.applyGridVariant(GRID_REVERSED, "");
            std::string text = places();
            model.applyGridVariant(GRID_REVERSED, "");
            return text;
          }();
          // N is the number of competitors or up to 2 more, so reversing the first N has to equal
          // a full reversal.
          model.applyGridVariant(GRID_REVERSE_FIRST_N, std::to_string(letters.size() + random() % 3));
          EXPECT_EQ(places(), reversed);
          break;
        }
        case 4:
          model.applyGridVariant(GRID_REVERSE_FIRST_N, std::to_string(random() % 12));
          break;
        case 5:
          if (random() % 2 == 0) {
            model.insertEmpty(row);
          } else {
            model.removeEmpty(row);
          }
          break;
      }
      std::string seen = places();
      seen.erase(std::remove(seen.begin(), seen.end(), '_'), seen.end());
      // The letters were handed out in alphabetical order, so the sorted grid equals them only if
      // nobody was lost or doubled.
      std::string sorted = seen;
      std::sort(sorted.begin(), sorted.end());
      ASSERT_EQ(sorted, letters);
      std::vector<std::int32_t> expected(letters.size());
      std::iota(expected.begin(), expected.end(), 1);
      ASSERT_EQ(positions(), expected);
    }
  }
}

// ---- The fill from results ----

TEST_F(GridModel, AnEmptyRunFilledFromARaceTakesPointsThenPlacesKeepingEmptyPlaces) {
  newRun();
  model.run = run.get();
  model.grid = {nullptr, nullptr};
  sourceRun(RUN_MODE_RACE, {{"P", 0}, {"X", 10}, {"Q", 0}, {"Y", 8}});
  sources.back()->competitors[0]->listPlace = 5;
  sources.back()->competitors[2]->listPlace = 2;
  // X (10) and Y (8) lead by points; Q and P both have 0 and follow by list place, 2 before 5. The
  // two empty places keep indexes 0 and 1 and the four are added behind them. No question function
  // is needed, as the grid has no competitors to seat.
  ASSERT_EQ(model.useResults({true}, nullptr, GRID_DIRECT, ""), TGridModel::FillOutcome::Filled);
  EXPECT_EQ(places(), "__XYQP");
  EXPECT_EQ(run->competitorCount(), 4);
  EXPECT_THAT(positions(), ElementsAre(1, 2, 3, 4));
}

TEST_F(GridModel, TheLowestSelectedRowDecidesTheOrderAndUnselectedRunsAreLeftOut) {
  newRun();
  model.run = run.get();
  sourceRun(RUN_MODE_PRACTICE, {{"A", 1}, {"B", 5}});
  sourceRun(RUN_MODE_PRACTICE, {{"Z", 20}});
  sourceRun(RUN_MODE_RACE, {{"C", 3}});
  // Rows 0 and 2 are selected and row 2, a race, sets the order for both: B 5, C 3, A 1. Z would
  // lead with 20 points, but its run is not selected.
  model.useResults({true, false, true}, nullptr, GRID_DIRECT, "");
  EXPECT_EQ(places(), "BCA");
}

TEST_F(GridModel, ACompetitorOfTwoSelectedRunsTakesOnePlace) {
  newRun();
  model.run = run.get();
  // Transponder 0: adding the same registration twice would replace the entry on the grid.
  registerCompetitor(event, 50, 50, "K", 0);
  // Entering the id here makes sourceRun use this registration instead of creating one with its
  // own transponder.
  idsByName["K"] = 50;
  sourceRun(RUN_MODE_RACE, {{"K", 9}, {"L", 3}});
  sourceRun(RUN_MODE_RACE, {{"M", 5}, {"K", 1}});
  // Before the reversal the order is K 9, M 5, L 3, with K's second result adding no place;
  // reversed it reads L, M, K.
  model.useResults({true, true}, nullptr, GRID_REVERSED, "");
  EXPECT_EQ(places(), "LMK");
  EXPECT_EQ(run->competitorCount(), 3);
  for (const TRunCompetitor* c : model.grid) {
    // Looks for the pointer itself in the run's list, so a grid entry that the run had replaced
    // would count 0.
    EXPECT_EQ(std::count(run->competitors.begin(), run->competitors.end(), c), 1);
  }
}

TEST_F(GridModel, ARegistrationSeatedWithTwoDriversEntersAnEmptyRunOnce) {
  newRun();
  model.run = run.get();
  // Transponder 0: a second add of the registration would destroy the entry on the grid.
  registerCompetitor(event, 50, 50, "K", 0);
  idsByName["K"] = 50;
  sourceRun(RUN_MODE_RACE, {{"K", 9}, {"L", 3}});
  sourceRun(RUN_MODE_RACE, {{"K", 5}});
  // The same registration has a different driver in each source run. The two results therefore
  // look like two drivers, but an empty run can hold the registration just once.
  sources[0]->competitors[0]->freeCompetitorId = 1;
  sources[1]->competitors[0]->freeCompetitorId = 2;
  ASSERT_EQ(model.useResults({true, true}, nullptr, GRID_DIRECT, ""), TGridModel::FillOutcome::Filled);
  EXPECT_EQ(run->competitorCount(), 2);
  ASSERT_EQ(model.grid.size(), 2u);
  for (const TRunCompetitor* c : model.grid) {
    EXPECT_EQ(std::count(run->competitors.begin(), run->competitors.end(), c), 1);
  }
  EXPECT_EQ(places(), "KL");
}

// Random grids of every fill kind filled from random sources sharing registrations (some
// with transponder 0): the grid never holds an entry twice or one the run no longer owns
// (the sanitizers catch a freed one), and empty places stay at their place numbers.
TEST_F(GridModel, RandomFillsKeepEveryEntryOnceAndEmptyPlacesWhereTheyWere) {
  std::mt19937 random(3114);
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE(round);
    newRun();
    // The model is replaced before sources is cleared, so it does not keep pointers to source runs
    // that are about to be destroyed.
    model = TGridModel{};
    model.run = run.get();
    sources.clear();
    idsByName.clear();
    std::vector<std::string> pool;
    for (int i = 0; i < 8; ++i) {
      const std::string name = "P" + std::to_string(i);
      const std::int32_t id = nextId++;
      // About a third of the registrations get transponder 0, the case in which adding the same
      // registration again replaces its entry.
      registerCompetitor(event, id, id, name, random() % 3 == 0 ? 0 : 1000 + id);
      idsByName[name] = id;
      pool.push_back(name);
    }
    std::shuffle(pool.begin(), pool.end(), random);
    // 0: only empty places (the run may hold entries off the grid), 1: unseated, 2: seated.
    const auto kind = static_cast<int>(random() % 3);
    const auto onRun = static_cast<std::size_t>(random() % 5);
    for (std::size_t i = 0; i < onRun; ++i) {
      TRunCompetitor* c = run->addCompetitor(idsByName[pool[i]], pool[i]);
      // Drivers come from six ids that the source runs use as well, so some seats find their
      // driver in the results and some do not. Two seats may also share a driver.
      if (kind == 2) c->freeCompetitorId = 200 + static_cast<std::int32_t>(random() % 6);
      if (kind != 0) model.grid.push_back(c);
    }
    for (std::uint32_t e = random() % 4; e > 0; --e)
      model.grid.insert(model.grid.begin() + static_cast<std::ptrdiff_t>(random() % (model.grid.size() + 1)), nullptr);
    std::vector<bool> selected;
    for (std::uint32_t r = 1 + random() % 3; r > 0; --r) {
      std::vector<std::pair<std::string, float>> entries;
      for (const std::string& name : pool)
        if (random() % 2 == 0) entries.push_back({name, static_cast<float>(random() % 4)});
      sourceRun(random() % 2 == 0 ? RUN_MODE_RACE : RUN_MODE_PRACTICE, entries);
      for (TRunCompetitor* c : sources.back()->competitors)
        c->freeCompetitorId = random() % 2 == 0 ? -1 : 200 + static_cast<std::int32_t>(random() % 6);
      // Roughly one run in four is left unselected, so a round may have no selected run at all;
      // the fill must still report Filled.
      selected.push_back(random() % 4 != 0);
    }
    // Taken just before the fill. Entries that a fill adds go behind the existing places, so these
    // indexes must come out unchanged.
    std::vector<std::size_t> empties;
    for (std::size_t i = 0; i < model.grid.size(); ++i)
      if (model.grid[i] == nullptr) empties.push_back(i);
    const char* answers[] = {"1", "3", "0", "x"};
    const std::string answer = answers[random() % 4];
    const std::int32_t variant = static_cast<std::int32_t>(random() % 3);
    // The grids built here are either wholly seated or wholly unseated and the question always
    // gets an answer, so Mixed, Cancelled and NoRun cannot occur.
    ASSERT_EQ(model.useResults(selected, [&] { return std::optional<std::string>(answer); }, variant, "2"),
              TGridModel::FillOutcome::Filled);
    std::vector<std::size_t> emptiesAfter;
    for (std::size_t i = 0; i < model.grid.size(); ++i) {
      const TRunCompetitor* c = model.grid[i];
      if (c == nullptr) {
        emptiesAfter.push_back(i);
        continue;
      }
      EXPECT_FALSE(c->getName().empty());
      EXPECT_EQ(std::count(model.grid.begin(), model.grid.end(), c), 1);
      EXPECT_EQ(std::count(run->competitors.begin(), run->competitors.end(), c), 1);
    }
    EXPECT_EQ(emptiesAfter, empties);
  }
}

TEST_F(GridModel, UnseatedSeatsTakeDriversFromTheGivenStartPosition) {
  struct Case {
    std::optional<std::string> answer;
    std::int32_t firstDriver;  // result place of seat 1's driver, 0 for none
    std::int32_t seated;
  };
  // Twelve seats and twenty results: starting at 11 leaves drivers 11 to 20 for the first ten
  // seats, while starting at 1 fills all twelve. Text that is no number counts as 1. A start of 0,
  // below 0 or past the last result seats nobody, yet the fill still counts as done.
  const Case cases[] = {
      {std::string("11"), 11, 10}, {std::string("1"), 1, 12}, {std::string("x"), 1, 12},
      {std::string("0"), 0, 0},    {std::string("21"), 0, 0}, {std::string("-5"), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.value_or("cancel"));
    rosterOf("abcdefghijkl");
    sources.clear();
    model.sourceRuns.clear();
    layOut("abcdefghijkl");
    // A number that no seat should end with, so the check for 1 to 12 proves renumbering even in
    // the cases where nobody is seated.
    for (TRunCompetitor* seat : run->competitors) seat->setGridPosition(99);
    std::vector<std::pair<std::string, float>> results;
    // Points fall from 99 to 80, so driver D1 to D20 carries its result place in its name.
    for (int i = 1; i <= 20; ++i) results.push_back({"D" + std::to_string(i), static_cast<float>(100 - i)});
    sourceRun(RUN_MODE_RACE, results);
    for (std::size_t i = 0; i < 20; ++i) sources.back()->competitors[i]->freeCompetitorId = 500 + static_cast<std::int32_t>(i);
    int asked = 0;
    ASSERT_EQ(model.useResults({true}, [&] { ++asked; return c.answer; }, GRID_DIRECT, ""),
              TGridModel::FillOutcome::Filled);
    EXPECT_EQ(asked, 1);
    for (std::int32_t i = 0; i < 12; ++i) {
      const TRunCompetitor* seat = model.grid[static_cast<std::size_t>(i)];
      EXPECT_EQ(seat->getGridPosition(), i + 1);
      if (i < c.seated) {
        EXPECT_EQ(seat->getName(), "D" + std::to_string(c.firstDriver + i));
        // Driver ids start at 500 for the first result: with a start of 11, seat index 0 gets D11
        // and id 510.
        EXPECT_EQ(seat->freeCompetitorId, 500 + c.firstDriver - 1 + i);
      } else {
        EXPECT_EQ(seat->getName(), std::string(1, static_cast<char>('a' + i)));
        EXPECT_EQ(seat->freeCompetitorId, -1);
      }
    }
  }
}

TEST_F(GridModel, CancellingTheStartPositionChangesNothing) {
  rosterOf("ab");
  layOut("a_b");
  sourceRun(RUN_MODE_RACE, {{"X", 3}, {"Y", 2}});
  // Position 7 does not match the seat's place, so any renumbering before the cancel would show.
  named("a")->setGridPosition(7);
  // An empty optional from the question means cancel. The reversed variant is passed as well, so
  // applying it in spite of the cancel would change the places.
  EXPECT_EQ(model.useResults({true}, [] { return std::optional<std::string>(); }, GRID_REVERSED, ""),
            TGridModel::FillOutcome::Cancelled);
  EXPECT_EQ(places(), "a_b");
  EXPECT_EQ(named("a")->getGridPosition(), 7);
  EXPECT_EQ(named("a")->freeCompetitorId, -1);
}

TEST_F(GridModel, SeatedGridFollowsItsDriversResultsAndAMixedGridIsRefused) {
  rosterOf("abcd");
  layOut("ab_cd");
  named("a")->freeCompetitorId = 3;  // no result
  named("b")->freeCompetitorId = 2;
  named("c")->freeCompetitorId = 1;
  named("d")->freeCompetitorId = 4;  // no result
  sourceRun(RUN_MODE_RACE, {{"X", 3}, {"Y", 2}});
  sources.back()->competitors[0]->freeCompetitorId = 1;
  sources.back()->competitors[1]->freeCompetitorId = 2;
  ASSERT_EQ(model.useResults({true}, nullptr, GRID_DIRECT, ""), TGridModel::FillOutcome::Filled);
  // total 2: a at index 0 gets 2 + 0, d at index 3 gets 2 + 3.
  EXPECT_EQ(places(), "ca_bd");
  // The drivers of c and b have results and take 1 and 2. The others get the number of results
  // plus their index among the competitors: a gets 2, d gets 5. At the tie on 2, a stays ahead of
  // b, as it was on the grid, and the numbers are not closed up to 1 to 4.
  EXPECT_THAT(positions(), ElementsAre(1, 2, 2, 5));

  // One seat without a driver among seated ones makes the grid mixed, and the fill refuses it
  // before changing anything.
  named("d")->freeCompetitorId = -1;
  const std::string before = places();
  EXPECT_EQ(model.useResults({true}, nullptr, GRID_DIRECT, ""), TGridModel::FillOutcome::Mixed);
  EXPECT_EQ(places(), before);
  model.run = nullptr;
  // The grid is still mixed here, so a missing run is reported ahead of that.
  EXPECT_EQ(model.useResults({true}, nullptr, GRID_DIRECT, ""), TGridModel::FillOutcome::NoRun);
}

TEST_F(GridModel, ParsesWholeNumbersOnly) {
  EXPECT_EQ(TGridModel::parseWholeNumber("8"), 8);
  EXPECT_EQ(TGridModel::parseWholeNumber("-2"), -2);
  EXPECT_EQ(TGridModel::parseWholeNumber("+3"), 3);
  EXPECT_EQ(TGridModel::parseWholeNumber(""), std::nullopt);
  EXPECT_EQ(TGridModel::parseWholeNumber("x"), std::nullopt);
  EXPECT_EQ(TGridModel::parseWholeNumber("3.5"), std::nullopt);
  // Too large for a 32-bit number: it gives no value instead of a wrapped one.
  EXPECT_EQ(TGridModel::parseWholeNumber("99999999999"), std::nullopt);
}

}  // namespace

namespace {

// Needs just the base fixture: results here come from recorded passings, not from points set by
// hand.
class GridFromHeats : public RunTest {};

// Two qualification heats combined by best lap; a competitor without a lap comes last.
TEST_F(GridFromHeats, HeatsCombineByBestLap) {
  ClockGuard clock;
  const char* names[] = {"A1", "A2", "B1", "B2"};
  for (std::int32_t i = 0; i < 4; ++i) registerCompetitor(event, i + 1, i + 1, names[i], 101 + i);
  std::vector<std::unique_ptr<TRun>> heats;
  // Both cars pass 10 seconds after green, which opens their laps, and a second passing closes
  // each lap after the given milliseconds. A negative time for the second car leaves it without a
  // lap. Transponders are 100 + id, matching the registrations above.
  auto heat = [&](std::int32_t first, std::uint64_t lapOfFirst, std::int64_t lapOfSecond) {
    newRun().setRunMode(RUN_MODE_QUALIFICATION);
    run->addCompetitor(first, names[first - 1]);
    run->addCompetitor(first + 1, names[first]);
    flag(kT0, HIT_GREEN);
    pass(kT0 + 10000, 100 + static_cast<std::uint32_t>(first));
    pass(kT0 + 10000, 101 + static_cast<std::uint32_t>(first));
    pass(kT0 + 10000 + lapOfFirst, 100 + static_cast<std::uint32_t>(first));
    if (lapOfSecond > 0) pass(kT0 + 10000 + static_cast<std::uint64_t>(lapOfSecond), 101 + static_cast<std::uint32_t>(first));
    run->setRunState(RUN_FINISHED);
    // The finished heat moves out of the fixture's run, so newRun has to be called before run is
    // used again; the next heat does so, as does the code after the last one.
    heats.push_back(std::move(run));
  };
  heat(1, 60100, 61000);
  heat(3, 60500, -1);
  newRun();
  TGridModel model;
  model.run = run.get();
  model.sourceRuns = {heats[0].get(), heats[1].get()};
  ASSERT_EQ(model.useResults({true, true}, nullptr, GRID_DIRECT, ""), TGridModel::FillOutcome::Filled);
  std::string order;
  for (const TRunCompetitor* c : model.grid) order += c->getName() + " ";
  // Best laps in order are A1 60.100 s, B1 60.500 s and A2 61.000 s, so the heats interleave; B2
  // has no lap.
  EXPECT_EQ(order, "A1 B1 A2 B2 ");
  model.applyGridVariant(GRID_REVERSED, "");
  EXPECT_EQ(model.grid.back()->getName(), "A1");
}

}  // namespace
