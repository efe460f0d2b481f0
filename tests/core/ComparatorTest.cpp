// The orderings of the classification: a small table per comparator, and a checker that runs
// every comparator, under every sort column, over random competitor sets (equal values, start
// numbers below 1, empty names, points that are not a number) and proves a strict weak ordering.

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <sstream>

#include "core/TRunComparators.h"
#include "tests/core/RunFixture.h"

namespace {

// Checks the functions that order competitors and log entries, first on chosen pairs and then on
// random sets. A table case fills two fresh TLone competitors; runTable calls the comparator in
// both directions and reduces the answers to -1, 0 or 1. TLone pushes log entries through
// processHit, so laps and times are derived by the competitor itself, while penalties, points,
// names and grid positions are set directly. The sort column is shared by the whole program, so
// SortColumn sets it before the comparisons and puts it to 0 on leaving scope. The last two tests
// hand random sets to strictWeakOrderingFault, which looks for a pair or triple that breaks the
// ordering rules.
constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

// A competitor outside any run, fed its own log entries: all the comparators read.
class TLone {
 public:
  // The transponder matches the 7 that feed() writes into passings. Both competitors of a case can
  // share it because each one is fed only its own entries.
  explicit TLone(std::int32_t id = 1) : c(std::make_unique<TRunCompetitor>(id)) { c->setTransponder(7); }
  TLone& start(std::uint64_t t = s(0)) { return feed(t, HIT_GREEN, 0); }
  TLone& line(std::uint64_t t) { return feed(t, HIT_PASSING, 0); }
  TLone& sector(std::uint64_t t, std::uint16_t kind = 0x10) { return feed(t, HIT_PASSING, kind); }
  // Start, then lap-line crossings after the given lap times (ms), from 10 s after the start.
  TLone& laps(std::initializer_list<std::uint32_t> times) {
    // The first crossing, at 10 s, only opens lap one, so n lap times make n + 1 crossings:
    // {60000, 60000} crosses at 10 s, 70 s and 130 s. An empty list leaves a competitor that has
    // crossed the line once and completed no lap.
    start();
    std::uint64_t t = s(10);
    line(t);
    for (std::uint32_t lap : times) line(t += lap);
    return *this;
  }
  // Lets a table write a->setNumber() for the competitor's own setters beside a.laps() for the
  // helpers here.
  TRunCompetitor* operator->() const { return c.get(); }
  TRunCompetitor* get() const { return c.get(); }

 private:
  // The entry's fields must be filled in before processHit, which works from them. Entries without
  // HIT_PASSING, such as the start, carry transponder 0.
  TLone& feed(std::uint64_t t, std::uint32_t flags, std::uint16_t kind) {
    auto hit = std::make_unique<TRunHit>(t);
    hit->flags = flags;
    hit->kind = kind;
    hit->transponder = (flags & HIT_PASSING) ? 7 : 0;
    c->processHit(hit.get(), 0, 0);
    // Moving the unique_ptr leaves the entry at the same address, so the pointer given to
    // processHit stays valid, also when the vector grows.
    hits.push_back(std::move(hit));
    return *this;
  }
  // Members are destroyed in reverse order of declaration, so this has to stay above c for the
  // entries to be freed after the competitor.
  std::vector<std::unique_ptr<TRunHit>> hits;  // outlive the competitor's states
  std::unique_ptr<TRunCompetitor> c;
};

// The program-wide sort column, restored for the next test.
class SortColumn {
 public:
  void set(std::int32_t column) { scratch.setSortColumn(column); }
  // Puts back column 0, not the value found before, so nested use would lose the outer column. The
  // body runs before scratch is destroyed, so the call still has a live run.
  ~SortColumn() { scratch.setSortColumn(0); }

 private:
  // Serves only to reach setSortColumn; no competitor is ever added to it.
  TRun scratch{1, "r", "", nullptr, nullptr};
};

using TCompare = bool (*)(const TRunCompetitor*, const TRunCompetitor*);

struct TCase {
  const char* what;
  std::function<void(TLone& a, TLone& b)> setup;
  int expected;  // -1 a first, 1 b first, 0 equal
  // Cases that leave this out run under column 0.
  std::int32_t column = 0;
};

void runTable(TCompare compare, const char* name, const std::vector<TCase>& cases) {
  for (const TCase& k : cases) {
    // Made anew for each case, so a column set by one row cannot leak into the next.
    SortColumn column;
    column.set(k.column);
    TLone a(1), b(2);
    k.setup(a, b);
    // The second call is made only if a does not come first; 0 therefore means that neither comes
    // before the other, which is how a comparator expresses a tie.
    const int got = compare(a.get(), b.get()) ? -1 : (compare(b.get(), a.get()) ? 1 : 0);
    EXPECT_EQ(got, k.expected) << name << ": " << k.what;
    // A sort needs an element never to come before itself; this is checked on a after the setup,
    // with its real values.
    EXPECT_FALSE(compare(a.get(), a.get())) << name << ": " << k.what << " (irreflexive)";
  }
}

TEST(Comparators, LapsTime) {
  const std::vector<TCase> cases = {
      {"a competitor with states before one without", [](TLone& a, TLone&) { a.start(); }, -1},
      {"both without states: grid position",
       [](TLone& a, TLone& b) {
         a->setGridPosition(2);
         b->setGridPosition(1);
       },
       1},
      {"more laps first",
       [](TLone& a, TLone& b) {
         a.laps({60000, 60000});
         b.laps({50000});
       },
       -1},
      {"crossed the line before only sector loops",
       [](TLone& a, TLone& b) {
         // b's loops at 5 s and 15 s are both earlier than a's crossing at 20 s, so going by time
         // alone would put b first.
         a.start().line(s(20));
         b.start().sector(s(5)).sector(s(15), 0x20);
       },
       -1},
      {"further round the lap",
       [](TLone& a, TLone& b) {
         // Both crossed at 10 s and have no full lap. a's last passing is the later one, 30 s
         // against 10 s, yet a leads because it has got further.
         a.laps({}).sector(s(30));
         b.laps({});
       },
       -1},
      {"equal laps: the earlier last passing",
       [](TLone& a, TLone& b) {
         // The last crossings are at 71 s and 70 s, so b comes first.
         a.laps({61000});
         b.laps({60000});
       },
       1},
      {"equal last passing: tie-break by grid",
       [](TLone& a, TLone& b) {
         a.laps({60000});
         b.laps({60000});
         a->setGridPosition(3);
         b->setGridPosition(2);
       },
       1},
      {"equal last passing, sort column 1: start number",
       [](TLone& a, TLone& b) {
         // The trailing values are the expected result and then the column. A plain comparison of
         // 7 and 0 would put b first; a start number below 1 goes last instead.
         a.laps({60000});
         b.laps({60000});
         a->setNumber(7);
         b->setNumber(0);
       },
       -1, 1},
      {"penalties count only when penalized",
       [](TLone& a, TLone& b) {
         // a crosses last at 60 s and b at 70 s. If the laps penalty counted, a would drop to 0
         // laps against 1 and the result would turn round.
         a.laps({50000});
         b.laps({60000});
         a->setLapsPenalty(-1);
         a->setTimePenalty(99);
       },
       -1},
  };
  runTable(compareLapsTime, "compareLapsTime", cases);
  const std::vector<TCase> penalized = {
      {"laps penalty",
       [](TLone& a, TLone& b) {
         // Penalties are added to the lap count: 2 - 2 = 0 laps for a against 1 for b.
         a.laps({50000, 50000});
         b.laps({60000});
         a->setLapsPenalty(-2);
       },
       1},
      {"laps penalty levels the laps: then the time",
       [](TLone& a, TLone& b) {
         // 2 - 1 leaves one lap each, and then the last crossings decide: 110 s for a, 70 s for b.
         a.laps({50000, 50000});
         b.laps({60000});
         a->setLapsPenalty(-1);
       },
       1},
      {"time penalty",
       [](TLone& a, TLone& b) {
         // The time penalty is in milliseconds: 69 s + 1.5 s = 70.5 s, just behind b's 70 s.
         a.laps({59000});
         b.laps({60000});
         a->setTimePenalty(1500);
       },
       1},
      {"time penalty to an exact tie: tie-break",
       [](TLone& a, TLone& b) {
         a.laps({59000});
         b.laps({60000});
         a->setTimePenalty(1000);
         a->setGridPosition(1);
         b->setGridPosition(2);
       },
       -1},
  };
  runTable(compareLapsTimePenalized, "compareLapsTimePenalized", penalized);
}

TEST(Comparators, BestLap) {
  const std::vector<TCase> cases = {
      {"the smaller best lap first",
       [](TLone& a, TLone& b) {
         a.laps({58000});
         b.laps({57000});
       },
       1},
      {"no best lap after one",
       [](TLone& a, TLone& b) {
         a.laps({});
         b.laps({70000});
       },
       1},
      {"both without: laps and time",
       [](TLone& a, TLone& b) {
         // One crossing each completes no lap, so there is no best lap to compare and the earlier
         // crossing, b's at 11 s, wins.
         a.start().line(s(12));
         b.start().line(s(11));
       },
       1},
      {"equal best laps: grid position alone",
       [](TLone& a, TLone& b) {
         // The start numbers favour b, which shows that the grid position is what decides here.
         a.laps({57000});
         b.laps({57000});
         a->setGridPosition(1);
         b->setGridPosition(2);
         a->setNumber(9);
         b->setNumber(1);
       },
       -1},
      {"equal best laps and grid positions: equal",
       [](TLone& a, TLone& b) {
         // Unlike compareTieBreak under column 0, this comparator does not go on to the start
         // number when the grid positions are equal, so 9 and 1 stay tied.
         a.laps({57000});
         b.laps({57000});
         a->setNumber(9);
         b->setNumber(1);
       },
       0},
      {"best-lap penalty only when penalized",
       [](TLone& a, TLone& b) {
         a.laps({57000});
         b.laps({58000});
         a->setBestLapPenalty(2000);
       },
       -1},
  };
  runTable(compareBestLap, "compareBestLap", cases);
  const std::vector<TCase> penalized = {
      {"best-lap penalty",
       [](TLone& a, TLone& b) {
         // 57000 + 2000 = 59000, which is now slower than b's 58000.
         a.laps({57000});
         b.laps({58000});
         a->setBestLapPenalty(2000);
       },
       1},
      {"a penalty without a best lap stands for one",
       [](TLone& a, TLone& b) {
         // With no best lap to add to, the penalty itself is compared: 1000 against 58000 puts a
         // first.
         a.laps({});
         b.laps({58000});
         a->setBestLapPenalty(1000);
       },
       -1},
  };
  runTable(compareBestLapPenalized, "compareBestLapPenalized", penalized);
}

TEST(Comparators, SumOfLaps) {
  const std::vector<TCase> cases = {
      {"more laps first",
       [](TLone& a, TLone& b) {
         a.laps({60000});
         b.laps({50000, 50000});
       },
       1},
      {"equal laps: the smaller sum",
       [](TLone& a, TLone& b) {
         // The sums are 110000 for a and 109000 for b; a's faster single lap of 50000 does not
         // matter.
         a.laps({60000, 50000});
         b.laps({55000, 54000});
       },
       1},
      {"equal sums: tie-break",
       [](TLone& a, TLone& b) {
         a.laps({60000});
         b.laps({60000});
         a->setGridPosition(4);
       },
       1},
  };
  runTable(compareSumOfLaps, "compareSumOfLaps", cases);
  const std::vector<TCase> penalized = {
      {"time penalty",
       [](TLone& a, TLone& b) {
         a.laps({59000});
         b.laps({60000});
         a->setTimePenalty(2000);
       },
       1},
      {"laps penalty",
       [](TLone& a, TLone& b) {
         // The penalty gives b 1 + 1 = 2 laps, which outranks a's smaller sum.
         a.laps({59000});
         b.laps({60000});
         b->setLapsPenalty(1);
       },
       1},
      {"equal laps: a sum of 0 after every sum",
       [](TLone& a, TLone& b) {
         // The penalty lifts a to one lap without any lap time, so the lap counts are level. A sum
         // of 0 must not win as the smallest.
         a.laps({});
         a->setLapsPenalty(1);
         b.laps({60000});
       },
       1},
  };
  runTable(compareSumOfLapsPenalized, "compareSumOfLapsPenalized", penalized);
}

TEST(Comparators, Points) {
  // Every < with NaN is false, so a bare comparison would tie it with all numbers, although those
  // numbers differ among themselves. The comparators therefore need a fixed place for it.
  const float nan = std::nanf("");
  const std::vector<TCase> desc = {
      {"higher first",
       [](TLone& a, TLone& b) {
         a->setPoints(10);
         b->setPoints(12.5f);
       },
       1},
      {"equal: tie-break",
       [](TLone& a, TLone& b) {
         // b's grid position of -1 is below the default that a keeps, so the tie-break puts b
         // first.
         a->setPoints(3);
         b->setPoints(3);
         b->setGridPosition(-1);
       },
       1},
      {"not a number after every number",
       [=](TLone& a, TLone& b) {
         a->setPoints(nan);
         b->setPoints(-5);
       },
       1},
      {"two that are no number: tie-break",
       [=](TLone& a, TLone& b) {
         a->setPoints(nan);
         b->setPoints(nan);
       },
       0},
  };
  runTable(comparePointsDesc, "comparePointsDesc", desc);
  const std::vector<TCase> asc = {
      {"lower first",
       [](TLone& a, TLone& b) {
         a->setPoints(10);
         b->setPoints(12.5f);
       },
       -1},
      {"not a number after every number",
       [=](TLone& a, TLone& b) {
         // NaN goes last here as well, so ascending order is not simply descending order with the
         // arguments swapped.
         a->setPoints(nan);
         b->setPoints(99);
       },
       1},
  };
  runTable(comparePointsAsc, "comparePointsAsc", asc);
}

TEST(Comparators, TieBreakAndPenaltyOrder) {
  // Builds a setup from a's number and grid position, then b's. The values are captured by copy
  // because the setup runs after this call has returned.
  const auto numbers = [](std::int32_t x, std::int32_t gx, std::int32_t y, std::int32_t gy) {
    return [=](TLone& a, TLone& b) {
      a->setNumber(x);
      a->setGridPosition(gx);
      b->setNumber(y);
      b->setGridPosition(gy);
    };
  };
  const auto names = [](const char* x, const char* y) {
    return [=](TLone& a, TLone& b) {
      a->setName(x);
      b->setName(y);
    };
  };
  // The last two values are the expected result and the column. In the byte case 'Z' is 90 and
  // 0xC0 is 192; read as a signed char, 0xC0 would be -64 and sort first.
  const std::vector<TCase> cases = {
      {"column 0: the smaller grid position", numbers(1, 2, 2, 1), 1, 0},
      {"column 0: equal grid positions, the smaller start number", numbers(-1, 1, 2, 1), -1, 0},
      {"column 1: the smaller start number", numbers(2, 1, 3, 0), -1, 1},
      {"column 1: a number below 1 after any other", numbers(0, 1, 9, 2), 1, 1},
      {"column 1: equal numbers by grid", numbers(4, 2, 4, 1), 1, 1},
      {"column 1: two numbers below 1 are alike, then the grid", numbers(0, 2, -1, 1), 1, 1},
      {"column 1: 0 and 0 by grid as well", numbers(0, 1, 0, 2), -1, 1},
      {"column 1: the same number and grid: equal", numbers(-3, 1, 0, 1), 0, 1},
      {"column 3: names by unsigned bytes", names("Z", "\xC0"), -1, 3},
      {"column 3: an empty name after any other", names("", "A"), 1, 3},
      {"column 3: two empty names are equal", names("", ""), 0, 3},
      {"column 2: no order", numbers(1, 1, 2, 2), 0, 2},
  };
  runTable(compareTieBreak, "compareTieBreak", cases);
  const std::vector<TCase> stamps = {
      {"the smaller stamp first",
       [](TLone& a, TLone& b) {
         // Stamps are compared as plain signed numbers, so -1 comes before 3 and gets no special
         // place.
         a->setPenaltyOrder(3);
         b->setPenaltyOrder(-1);
       },
       1},
      {"equal stamps",
       [](TLone& a, TLone& b) {
         a->setPenaltyOrder(2);
         b->setPenaltyOrder(2);
       },
       0},
  };
  runTable(comparePenaltyOrder, "comparePenaltyOrder", stamps);
}

TEST(Comparators, Standings) {
  // Holds a's four values, then b's. These cases need their own table because compareStandings
  // orders log entries, not competitors.
  struct Case {
    const char* what;
    std::int32_t lapA, sectorLapA, sectorsA;
    std::uint64_t timeA;
    std::int32_t lapB, sectorLapB, sectorsB;
    std::uint64_t timeB;
    int expected;
  };
  // In the last row the lap and sector lap are 2, 1 against 1, 2 and still tie, so it makes no
  // difference which of the two fields holds the larger value.
  const Case cases[] = {
      {"the larger lap first", 3, 0, 0, 9, 2, 0, 0, 1, -1},
      {"a sector lap counts as a lap", 2, 0, 0, 1, 0, 3, 0, 9, 1},
      {"equal laps: the larger sector count", 2, 0, 1, 1, 2, 0, 3, 9, 1},
      {"then the earlier time", 2, 0, 3, 5, 2, 0, 3, 4, 1},
      {"all equal", 2, 1, 3, 4, 1, 2, 3, 4, 0},
  };
  for (const Case& k : cases) {
    TRunHit a(k.timeA), b(k.timeB);
    a.lap = k.lapA, a.sectorLap = k.sectorLapA, a.sectorCount = k.sectorsA;
    b.lap = k.lapB, b.sectorLap = k.sectorLapB, b.sectorCount = k.sectorsB;
    const int got = compareStandings(&a, &b) ? -1 : (compareStandings(&b, &a) ? 1 : 0);
    EXPECT_EQ(got, k.expected) << k.what;
  }
}

// ---- Strict weak ordering over random sets ----

template <typename T, typename Compare>
std::string strictWeakOrderingFault(const std::vector<T*>& items, Compare compare) {
  // Equivalence as a sort sees it: neither element comes before the other.
  const auto equal = [&](T* x, T* y) { return !compare(x, y) && !compare(y, x); };
  const std::size_t n = items.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (compare(items[i], items[i])) return "not irreflexive at " + std::to_string(i);
    for (std::size_t j = 0; j < n; ++j) {
      if (compare(items[i], items[j]) && compare(items[j], items[i])) {
        return "not asymmetric at " + std::to_string(i) + ", " + std::to_string(j);
      }
      // The indexes may coincide. The work grows with the cube of the set size, 11 competitors
      // giving 1331 triples, which is why the callers keep their sets small.
      for (std::size_t k = 0; k < n; ++k) {
        T* a = items[i];
        T* b = items[j];
        T* c = items[k];
        if (compare(a, b) && compare(b, c) && !compare(a, c)) {
          return "not transitive at " + std::to_string(i) + ", " + std::to_string(j) + ", " + std::to_string(k);
        }
        // Ties must carry over too. If NaN tied with both 2.5 and -1, those two would have to tie
        // as well, and this is the check that would catch it.
        if (equal(a, b) && equal(b, c) && !equal(a, c)) {
          return "incomparability not transitive at " + std::to_string(i) + ", " + std::to_string(j) + ", " +
                 std::to_string(k);
        }
      }
    }
  }
  // An empty text means that no rule was broken; callers compare against it and print anything
  // else.
  return {};
}

// A random competitor from small sets of values, so that ties of every key are frequent.
std::unique_ptr<TLone> randomCompetitor(std::mt19937& rng, std::int32_t id) {
  // Both bounds are inclusive. The generator's sequence is fixed by the standard but the
  // distribution's is not, so another standard library may build different sets from the same
  // seed.
  const auto pick = [&](std::int32_t lo, std::int32_t hi) { return std::uniform_int_distribution<>(lo, hi)(rng); };
  auto c = std::make_unique<TLone>(id);
  // About one competitor in six gets no entries, to cover those without states.
  if (pick(0, 5) != 0) {
    c->start();
    // Crossings and sector passings at a few shared times: equal last passings are common.
    std::uint64_t t = s(0);
    const int passings = pick(0, 5);
    for (int i = 0; i < passings; ++i) {
      // Steps of 20, 40 or 60 s keep times rising within a competitor and on a shared 20 s grid.
      // The time penalty is also 20 s, so penalized times can tie as well.
      t += static_cast<std::uint64_t>(pick(1, 3)) * 20000;
      if (pick(0, 2) == 0) {
        c->sector(t, pick(0, 1) == 0 ? 0x10 : 0x20);
      } else {
        c->line(t);
      }
    }
  }
  // 2.5 is listed twice to make equal points more likely, as "A" is among the names below.
  const float points[] = {0.0f, 2.5f, 2.5f, -1.0f, std::nanf("")};
  (*c)->setPoints(points[pick(0, 4)]);
  (*c)->setGridPosition(pick(0, 2));
  (*c)->setNumber(pick(-2, 2));
  const char* names[] = {"", "A", "B", "\xC0", "A"};
  (*c)->setName(names[pick(0, 4)]);
  (*c)->setLapsPenalty(pick(-1, 1));
  (*c)->setTimePenalty(pick(-1, 1) * 20000);
  (*c)->setBestLapPenalty(pick(0, 1) * 20000);
  (*c)->setPenaltyOrder(pick(0, 2));
  return c;
}

TEST(Comparators, EveryComparatorIsAStrictWeakOrderingUnderEverySortColumn) {
  const std::pair<const char*, TCompare> comparators[] = {
      {"compareBestLap", compareBestLap},       {"compareBestLapPenalized", compareBestLapPenalized},
      {"compareLapsTime", compareLapsTime},     {"compareLapsTimePenalized", compareLapsTimePenalized},
      {"compareSumOfLaps", compareSumOfLaps},   {"compareSumOfLapsPenalized", compareSumOfLapsPenalized},
      {"comparePointsDesc", comparePointsDesc}, {"comparePointsAsc", comparePointsAsc},
      {"compareTieBreak", compareTieBreak},     {"comparePenaltyOrder", comparePenaltyOrder},
  };
  // The fixed seed repeats the same sets on each run, so the trial number in a failure message is
  // enough to find the set again.
  std::mt19937 rng(20240301);
  // Lives outside the loops so that its destructor resets the column even when ASSERT_EQ leaves
  // the test early.
  SortColumn column;
  for (int trial = 0; trial < 60; ++trial) {
    std::vector<std::unique_ptr<TLone>> owned;
    // Plain pointers into owned, which must live as long as they are used.
    std::vector<TRunCompetitor*> set;
    for (std::int32_t id = 0; id < 11; ++id) {
      owned.push_back(randomCompetitor(rng, id));
      set.push_back(owned.back()->get());
    }
    // Covers the columns from the tie-break table, including 2, which gives no order there, and 7,
    // which no table uses. The set is reused because only the shared column changes.
    for (std::int32_t sortColumn : {0, 1, 2, 3, 7}) {
      column.set(sortColumn);
      for (const auto& [name, compare] : comparators) {
        const std::string fault = strictWeakOrderingFault(set, compare);
        ASSERT_EQ(fault, "") << name << ", sort column " << sortColumn << ", trial " << trial;
      }
    }
  }
}

TEST(Comparators, StandingsIsAStrictWeakOrdering) {
  std::mt19937 rng(7);
  const auto pick = [&](std::int32_t lo, std::int32_t hi) { return std::uniform_int_distribution<>(lo, hi)(rng); };
  for (int trial = 0; trial < 40; ++trial) {
    std::vector<std::unique_ptr<TRunHit>> owned;
    std::vector<TRunHit*> set;
    for (int i = 0; i < 12; ++i) {
      // Four fields with three values each allow only 81 different entries, so partial and full
      // ties turn up often among twelve.
      owned.push_back(std::make_unique<TRunHit>(static_cast<std::uint64_t>(pick(0, 2))));
      owned.back()->lap = pick(0, 2);
      owned.back()->sectorLap = pick(0, 2);
      owned.back()->sectorCount = pick(0, 2);
      set.push_back(owned.back().get());
    }
    ASSERT_EQ(strictWeakOrderingFault(set, compareStandings), "") << "trial " << trial;
  }
}

}  // namespace
