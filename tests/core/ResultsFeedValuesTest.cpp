// The values a live-results client gets for each key of a competitor, on competitors timed
// through a real run with three sectors a lap (two sector loops and the lap line), driven
// in the normal and in the inverted direction.

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/TRunCompetitor.h"
#include "event/TClassInfo.h"
#include "tests/core/RunFixture.h"

namespace {

using platform::ansi;

constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }
constexpr std::uint16_t kLoop1 = 0x10;
constexpr std::uint16_t kLoop2 = 0x20;
constexpr std::uint16_t kLine = 0;

// A readable form of a value list for failure messages.
std::string describe(const Tresults& values) {
  std::string out = "[";
  for (const TResultValue& v : values) {
    if (out.size() > 1) out += ", ";
    if (auto* i = std::get_if<std::int32_t>(&v)) out += "int " + std::to_string(*i);
    if (auto* u = std::get_if<std::uint32_t>(&v)) out += "unsigned " + std::to_string(*u);
    if (auto* a = std::get_if<std::string>(&v)) out += "ansi \"" + platform::cp1251ToUtf8(*a) + "\"";
    if (auto* w = std::get_if<std::u16string>(&v)) out += "utf16 \"" + platform::utf16ToUtf8(*w) + "\"";
  }
  return out + "]";
}

struct FeedCase {
  char who;  // which competitor of the fixture
  std::string key;
  Tresults expected;
  std::int32_t sortMode = SORT_LAPS_TIME;
};

class ResultsFeedValues : public RunTest {
 protected:
  // Passings of (second, transponder, loop kind), fed in time order.
  void feed(std::vector<std::tuple<std::uint64_t, std::uint32_t, std::uint16_t>> passings) {
    std::sort(passings.begin(), passings.end());
    flag(s(0), HIT_GREEN);
    for (const auto& [second, transponder, kind] : passings) pass(s(second), transponder, kind);
  }

  void check(const std::vector<FeedCase>& cases, const std::map<char, const TRunCompetitor*>& competitors,
             const TClassInfo* classOfA) {
    for (const FeedCase& c : cases) {
      const TRunCompetitor* competitor = competitors.at(c.who);
      const Tresults got = competitor->resultsFeedValues(ansi(c.key), c.sortMode, run->bestSectorTimes,
                                                         run->bestLapList.empty() ? nullptr : run->bestLapList.front(),
                                                         c.who == 'A' ? classOfA : nullptr);
      EXPECT_EQ(got, c.expected) << c.who << " \"" << c.key << "\": got " << describe(got) << ", expected "
                                 << describe(c.expected);
    }
  }
};

// Normal direction: loop 1, loop 2, lap line. A leads and holds the run's best lap; B has
// penalties; D has sector times but no counted lap yet.
//   A: lap 1 20+25+15 = 60 s, lap 2 18+26+14 = 58 s, then loop 1 of lap 3 after 19 s.
//   B: lap 1 21+24+16 = 61 s, lap 2 21+25+17 = 63 s, ends at the lap line.
//   D: opening crossing, loop 1 after 25 s, loop 2 after 26 s.
TEST_F(ResultsFeedValues, EveryKeyOverThreeSectors) {
  registerCompetitor(event, 1, 7, "Иванов Пётр", 11);
  registerCompetitor(event, 2, 12, "Ким", 22);
  registerCompetitor(event, 3, 3, "Дронов", 44);
  newRun();
  feed({{10, 11, kLine},
        {30, 11, kLoop1},
        {55, 11, kLoop2},
        {70, 11, kLine},
        {88, 11, kLoop1},
        {114, 11, kLoop2},
        {128, 11, kLine},
        {147, 11, kLoop1},
        {12, 22, kLine},
        {33, 22, kLoop1},
        {57, 22, kLoop2},
        {73, 22, kLine},
        {94, 22, kLoop1},
        {119, 22, kLoop2},
        {136, 22, kLine},
        {20, 44, kLine},
        {45, 44, kLoop1},
        {71, 44, kLoop2}});
  TRunCompetitor* a = byTransponder(11);
  TRunCompetitor* b = byTransponder(22);
  TRunCompetitor* d = byTransponder(44);
  ASSERT_TRUE(a && b && d);
  ASSERT_EQ(a->invertedDirection, 0);
  ASSERT_EQ(a->sectorCount, 3);
  ASSERT_EQ(a->getLaps(), 2);
  ASSERT_EQ(a->getBestLapTime(), 58000);
  ASSERT_EQ(b->getBestLapTime(), 61000);

  // What the classification would leave: places, gap leader, best-lap order, run's best sectors.
  a->setPosition(1);
  b->setPosition(2);
  d->setPosition(3);
  b->positionChange = -1;
  a->setGapLeader(a);
  b->setGapLeader(a);
  b->setBestLapPenalty(2000);
  b->setLapsPenalty(-1);
  b->setFeedGap(2500);
  run->bestLapList = {a, b, d};
  const std::array<std::int32_t, 3> runBest = {18000, 24000, 14000};
  std::copy(runBest.begin(), runBest.end(), run->bestSectorTimes);
  TClassInfo juniors(u"Юниоры Кубка", 4);

  const std::string total = "totalBest";
  const std::string personal = "personalBest";
  const std::vector<FeedCase> cases = {
      {'A', "pos", {std::int32_t{1}}},
      {'A', "num", {std::int32_t{7}}},
      {'A', "short_class_name", {std::u16string(u"ЮК")}},
      {'B', "short_class_name", {std::string()}},
      {'A', "name", {ansi("Иванов Пётр")}},
      {'B', "pos_change", {std::int32_t{-1}}},
      {'A', "best_lap_time", {std::uint32_t{58000}, total}},
      {'B', "best_lap_time", {std::uint32_t{63000}, personal}},
      {'D', "best_lap_time", {std::uint32_t{0}, personal}},
      {'A', "competitor_state", {std::int32_t{2}}},
      {'D', "competitor_state", {std::int32_t{2}}},
      // The lap being driven: A has passed loop 1 only.
      {'A', "last_sector_1", {std::int32_t{19000}}},
      {'A', "last_sector_2", {}},
      {'B', "last_sector_1", {std::int32_t{21000}, personal}},
      {'B', "last_sector_2", {std::int32_t{25000}}},
      {'B', "last_sector_3", {std::int32_t{17000}}},
      {'B', "last_sector_4", {}},
      {'B', "last_sector_0", {}},
      {'B', "last_sector_-1", {}},
      // The number as formatted input reads it.
      {'B', "last_sector_ 3", {std::int32_t{17000}}},
      {'B', "last_sector_\t+3", {std::int32_t{17000}}},
      {'B', "last_sector_003", {std::int32_t{17000}}},
      {'B', "last_sector_02x", {std::int32_t{25000}}},
      {'B', "last_sector_2.9", {std::int32_t{25000}}},
      {'B', "last_sector_", {}},
      {'B', "last_sector_x2", {}},
      {'B', "last_sector", {}},
      {'B', "last_sector_99999999999", {}},
      {'D', "last_sector_2", {std::int32_t{26000}, personal}},
      {'A', "last_lap_time_1", {std::int32_t{58000}, total}},
      {'A', "last_lap_time_2", {std::int32_t{60000}, std::string()}},
      {'B', "last_lap_time_1", {std::int32_t{63000}, std::string()}},
      {'B', "last_lap_time_2", {std::int32_t{61000}, personal}},
      {'B', "last_lap_time_ +02", {std::int32_t{61000}, personal}},
      {'B', "last_lap_time_2nd", {std::int32_t{61000}, personal}},
      {'B', "last_lap_time_0", {}},
      {'B', "last_lap_time_-1", {}},
      {'B', "last_lap_time_4", {}},
      {'B', "last_lap_time_-2147483648", {}},
      {'A', "laps_count", {std::int32_t{2}}},
      {'B', "laps_count", {std::int32_t{1}}},
      {'A', "diff", {std::int32_t{0}}},
      {'B', "diff", {std::int32_t{-1}}},  // a lap behind with the penalty
      {'B', "diff", {std::int32_t{5000}}, SORT_BEST_LAP},
      {'A', "gap", {std::int32_t{0}}},
      {'B', "gap", {std::int32_t{2500}}},
      {'A', "best_sector_1", {std::int32_t{18000}, total}},
      {'A', "best_sector_2", {std::int32_t{25000}, personal}},
      {'A', "best_sector_3", {std::int32_t{14000}, total}},
      {'A', "best_sector_03", {std::int32_t{14000}, total}},
      {'A', "best_sector_4", {}},
      {'A', "best_sector_0", {}},
      {'A', "best_sector_-2", {}},
      {'B', "best_sector_2", {std::int32_t{24000}, total}},
      {'D', "best_sector_2", {std::int32_t{26000}, personal}},
      {'D', "best_sector_3", {}},
      {'A', "combined_best_lap_time", {std::int32_t{57000}}},
      {'B', "combined_best_lap_time", {std::int32_t{61000}}},
      {'D', "combined_best_lap_time", {}},  // sector times, but no counted lap
      // Keys are matched byte for byte.
      {'A', "POS", {}},
      {'A', "Pos", {}},
      {'A', "pos ", {}},
      {'A', " pos", {}},
      {'A', "Name", {}},
      {'A', "LAST_SECTOR_1", {}},
      {'A', "best_sector1", {}},
      {'A', "nosuchkey", {}},
      {'A', "", {}},
  };
  check(cases, {{'A', a}, {'B', b}, {'D', d}}, &juniors);
}

// Inverted direction: loop 2, loop 1, lap line. Sector 1 of the lap is the time to loop 2,
// kept in slot 1; sector 2 in slot 0; the final sector in slot 2.
//   A: lap 1 20+25+15 = 60 s, lap 2 18+26+14 = 58 s.
TEST_F(ResultsFeedValues, InvertedDirectionMirrorsTheSectorsBeforeTheLine) {
  registerCompetitor(event, 1, 7, "Иванов Пётр", 11);
  newRun();
  feed({{10, 11, kLine},
        {30, 11, kLoop2},
        {55, 11, kLoop1},
        {70, 11, kLine},
        {88, 11, kLoop2},
        {114, 11, kLoop1},
        {128, 11, kLine}});
  TRunCompetitor* a = byTransponder(11);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->invertedDirection, 1);
  ASSERT_EQ(a->sectorCount, 3);
  ASSERT_EQ(a->bestSectorCount, 3);
  run->bestLapList = {a};
  const std::array<std::int32_t, 3> runBest = {25000, 17000, 14000};  // slots, as the run keeps them
  std::copy(runBest.begin(), runBest.end(), run->bestSectorTimes);

  const std::string total = "totalBest";
  const std::string personal = "personalBest";
  const std::vector<FeedCase> cases = {
      {'A', "best_sector_1", {std::int32_t{18000}, personal}}, {'A', "best_sector_2", {std::int32_t{25000}, total}},
      {'A', "best_sector_3", {std::int32_t{14000}, total}},    {'A', "best_sector_4", {}},
      {'A', "last_sector_1", {std::int32_t{18000}, personal}}, {'A', "last_sector_2", {std::int32_t{26000}}},
      {'A', "last_sector_3", {std::int32_t{14000}, total}},    {'A', "last_lap_time_1", {std::int32_t{58000}, total}},
      {'A', "combined_best_lap_time", {std::int32_t{57000}}},
  };
  check(cases, {{'A', a}}, nullptr);
}

TEST(ResultsFeedSectorSlots, InvertedFourSectorsAndSlotsOutOfRange) {
  TRunCompetitor c(1);
  c.invertedDirection = 1;
  c.sectorCount = 4;
  c.bestSectorCount = 4;
  for (int i = 0; i < 16; ++i) c.bestSectorTimes[i] = 1000 * (i + 1);
  const std::int32_t runBest[16] = {};
  auto first = [&](const char* key) {
    const Tresults values = c.resultsFeedValues(key, 0, runBest, nullptr, nullptr);
    return values.empty() ? -1 : std::get<std::int32_t>(values.front());
  };
  EXPECT_EQ(first("best_sector_1"), 3000);  // slot 2
  EXPECT_EQ(first("best_sector_2"), 2000);  // slot 1
  EXPECT_EQ(first("best_sector_3"), 1000);  // slot 0
  EXPECT_EQ(first("best_sector_4"), 4000);  // slot 3: the final sector keeps its place
  // A best-sector count past the 16 slots reads none beyond them.
  c.bestSectorCount = 40;
  c.invertedDirection = 0;
  EXPECT_EQ(first("best_sector_16"), 16000);
  EXPECT_EQ(first("best_sector_17"), -1);
  EXPECT_EQ(first("best_sector_2147483647"), -1);
}

// The sector keys follow the latest passing that still counts: a deleted one is passed over.
TEST_F(ResultsFeedValues, ADeletedPassingGivesNoSectorTimes) {
  registerCompetitor(event, 1, 7, "Иванов Пётр", 11);
  newRun();
  feed({{10, 11, kLine}, {30, 11, kLoop1}, {55, 11, kLoop2}, {70, 11, kLine}, {91, 11, kLoop1}});
  TRunCompetitor* a = byTransponder(11);
  const std::int32_t runBest[16] = {};
  auto lastSector = [&](const char* key) { return a->resultsFeedValues(key, 1, runBest, nullptr, nullptr); };
  EXPECT_EQ(lastSector("last_sector_1"), Tresults{std::int32_t{21000}});
  EXPECT_EQ(lastSector("last_sector_2"), Tresults{});

  const auto& rows = run->displayList();
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const TRunHit* h) { return h->time == s(91); });
  ASSERT_NE(row, rows.end());
  run->deleteHitAt(static_cast<std::uint32_t>(row - rows.begin()));
  ASSERT_TRUE(a->states().back().entry->flags & HIT_DELETED);
  // Back to the lap just completed: 20 + 25 + 15 s.
  EXPECT_EQ(lastSector("last_sector_1"), (Tresults{std::int32_t{20000}, std::string("personalBest")}));
  EXPECT_EQ(lastSector("last_sector_3"), (Tresults{std::int32_t{15000}, std::string("personalBest")}));
}

}  // namespace
