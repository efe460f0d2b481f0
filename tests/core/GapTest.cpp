// Gap values between two competitors and their texts.

#include <gtest/gtest.h>

#include "core/TRunCompetitor.h"
#include "platform/Cp1251.h"
#include "tests/core/RunFixture.h"

TEST(GapText, Table) {
  struct Case {
    std::int32_t gap;
    const char* utf8;
  } cases[] = {
      {0, ""},
      {1, "+0.001"},
      {1500, "+1.500"},
      {59999, "+59.999"},
      {60000, "+1:00.000"},
      {75250, "+1:15.250"},
      {3600000, "+60:00.000"},
      {-1, "+1 кр."},
      {-2, "+2 кр."},
      {-99999, "+99999 кр."},
      {-100000, "+1 сек."},
      {-300000, "+3 сек."},
      {-399999, "+3 сек."},
      {INT32_MIN, "+21474 сек."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::cp1251ToUtf8(TRunCompetitor::gapText(c.gap)), c.utf8) << c.gap;
  }
}

class Gaps : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    registerCompetitor(event, 1, 11, "A", 101);
    registerCompetitor(event, 2, 22, "B", 102);
    newRun();
    a = run->addCompetitor(1, "");
    b = run->addCompetitor(2, "");
  }
  ClockGuard clock;
  TRunCompetitor* a = nullptr;
  TRunCompetitor* b = nullptr;
};

TEST_F(Gaps, LapsTimeAndBestLap) {
  flag(kT0, HIT_GREEN);
  pass(kT0 + 10000, 101);
  pass(kT0 + 11000, 102);
  pass(kT0 + 70000, 101);  // a: lap 1 in 60.000
  pass(kT0 + 72500, 102);  // b: lap 1 in 61.500, 2.500 behind a at the line
  EXPECT_EQ(b->competitorGap(1, a), 2500);
  EXPECT_EQ(b->competitorGap(0, a), 1500);
  b->setBestLapPenalty(1000);
  EXPECT_EQ(b->competitorGap(0, a), 2500);
  // Ahead of its reference: no gap, never a positive value read as milliseconds.
  pass(kT0 + 130000, 101);  // a: lap 2
  EXPECT_EQ(b->competitorGap(1, a), -1);
  EXPECT_EQ(a->competitorGap(1, b), 0);
  b->setLapsPenalty(-1);
  EXPECT_EQ(b->competitorGap(1, a), -2);
  EXPECT_EQ(a->competitorGap(1, nullptr), 0);
  // A class gap replaces every gap.
  b->classGap = 4321;
  EXPECT_EQ(b->competitorGap(1, a), 4321);
  EXPECT_EQ(b->gapToAhead(1), 4321);
  EXPECT_EQ(platform::cp1251ToUtf8(b->formatGap(1, 1)), "+4.321");
}

TEST_F(Gaps, GapToAheadIsNeverNegativeTime) {
  flag(kT0, HIT_GREEN);
  pass(kT0 + 10000, 101);
  pass(kT0 + 11000, 102);
  b->setGapLeader(a);
  a->setGapLeader(a);
  EXPECT_EQ(b->gapToAhead(1), 1000);
  EXPECT_EQ(a->gapToAhead(1), 0);
  b->setGapLeader(nullptr);
  EXPECT_EQ(b->gapToAhead(1), 0);
}

TEST_F(Gaps, AheadInTimeIsNoGapEither) {
  // A negative time would read as laps ("+1500 кр."): ahead of its reference, a competitor has
  // no gap in any sort mode.
  flag(kT0, HIT_GREEN);
  pass(kT0 + 10000, 101);
  pass(kT0 + 11000, 102);
  pass(kT0 + 70000, 101);  // a: 60.000
  pass(kT0 + 72500, 102);  // b: 61.500
  const struct {
    std::int32_t mode;
    std::int32_t behind;
  } cases[] = {{0, 1500}, {1, 2500}, {2, 1500}, {3, 2500}};
  for (const auto& k : cases) {
    EXPECT_EQ(b->competitorGap(k.mode, a), k.behind) << "mode " << k.mode;
    EXPECT_EQ(a->competitorGap(k.mode, b), 0) << "mode " << k.mode;
    EXPECT_EQ(platform::cp1251ToUtf8(a->formatGap(k.mode, 0)), "") << "mode " << k.mode;
  }
  // The scoreboard's gap to the leader compares bare best laps: a leader by penalized best lap
  // may be slower.
  b->setGapLeader(a);
  a->setGapLeader(b);
  EXPECT_EQ(b->gapToAhead(0), 1500);
  EXPECT_EQ(a->gapToAhead(0), 0);
}
