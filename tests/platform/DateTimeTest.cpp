/*
 * Tests dates held as a floating-point day count, with the time of day in the fraction, and the
 * replaceable clock. Encoding and decoding answer impossible input with an empty optional and the
 * format functions with an empty text, so a caller has to check before it dereferences.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Clock.h"
#include "platform/DateTime.h"

using namespace platform;

TEST(DateTime, EncodeKnownDays) {
  // Day 0 is 30 December 1899 and earlier days are negative; 1 January 1900 lies two days later,
  // hence 2.0.
  EXPECT_EQ(encodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(encodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(encodeDate(2000, 1, 1), 36526.0);
  EXPECT_EQ(encodeDate(2026, 12, 12), 46368.0);
  EXPECT_EQ(encodeDate(1899, 12, 29), -1.0);
}

TEST(DateTime, ImpossibleDatesAreErrorValues) {
  struct Case {
    int y, m, d;
  };
  for (Case c : {Case{2020, 2, 31}, Case{2021, 2, 29}, Case{2020, 13, 1}, Case{2020, 0, 1}, Case{0, 1, 1},
                 Case{10000, 1, 1}, Case{2020, 4, 31}, Case{2020, 1, 0}}) {
    EXPECT_FALSE(encodeDate(c.y, c.m, c.d).has_value()) << c.y << "-" << c.m << "-" << c.d;
  }
  EXPECT_TRUE(encodeDate(2020, 2, 29).has_value());
  EXPECT_FALSE(encodeTime(24, 0, 0, 0).has_value());
  EXPECT_FALSE(encodeTime(10, 60, 0, 0).has_value());
  EXPECT_FALSE(decodeDateTime(NAN).has_value());
  EXPECT_FALSE(decodeDateTime(1e12).has_value());
  // These lie beyond a 64-bit integer, and C++ leaves such a conversion undefined, so the range
  // must be checked before the value becomes an integer.
  for (double huge : {1e300, -1e300, 1e19, -1e19, static_cast<double>(INFINITY)})
    EXPECT_FALSE(decodeDateTime(huge).has_value()) << huge;
  EXPECT_EQ(formatTimeHN(-1e300), "");
  EXPECT_EQ(formatDate(1e12), "");
}

TEST(DateTime, RoundTripAndTexts) {
  TDateParts p;
  p.year = 2024, p.month = 2, p.day = 29, p.hour = 9, p.minute = 5, p.second = 7, p.millisecond = 123;
  const TDateTime value = *encodeDateTime(p);
  const TDateParts back = *decodeDateTime(value);
  EXPECT_EQ(back.year, 2024);
  EXPECT_EQ(back.month, 2);
  EXPECT_EQ(back.day, 29);
  EXPECT_EQ(back.hour, 9);
  EXPECT_EQ(back.minute, 5);
  EXPECT_EQ(back.second, 7);
  EXPECT_EQ(back.millisecond, 123);
  EXPECT_EQ(formatDate(value), "29.02.2024");
  EXPECT_EQ(formatTimeHN(value), "09:05");
}

TEST(DateTime, NegativeDaysKeepTheirTimeOfDay) {
  // The fraction counts forward from midnight even below zero: -1.25 is day -1, 29 December, plus
  // a quarter day, 06:00. Rounding down would give day -2 and 18:00.
  const TDateParts p = *decodeDateTime(-1.25);
  EXPECT_EQ(p.year, 1899);
  EXPECT_EQ(p.month, 12);
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.hour, 6);
  TDateParts q = p;
  EXPECT_DOUBLE_EQ(*encodeDateTime(q), -1.25);
}

TEST(Clock, ManualClockAndWholeSeconds) {
  TManualClock manual;
  manual.setSystemMs(1700000000789ULL);
  setClock(&manual);
  EXPECT_EQ(nowWholeSecondMs(), 1700000000000ULL);
  manual.advance(500);
  EXPECT_EQ(currentClock().systemMs(), 1700000001289ULL);
  EXPECT_EQ(currentClock().monotonicMs(), 500u);
  // The shared clock points at a local object, so it has to be put back before the test returns.
  setClock(nullptr);
  EXPECT_GT(currentClock().systemMs(), 1700000000000ULL);
}
