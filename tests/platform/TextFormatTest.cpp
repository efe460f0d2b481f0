#include <gtest/gtest.h>
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/TextFormat.h"

using namespace platform;

namespace {

// Runs the body under the Russian locale, whose decimal mark is a comma.
class RussianLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* set = std::setlocale(LC_ALL, "ru_RU.UTF-8");
    ASSERT_NE(set, nullptr) << "the ru_RU.UTF-8 locale is not installed (scripts/deps.sh generates it)";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", 12.5);
    ASSERT_STREQ(buffer, "12,50") << "the locale does not use a decimal comma";
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

}  // namespace

TEST_F(RussianLocale, NumbersAreWrittenWithADot) {
  EXPECT_EQ(formatText("%.2f", 12.5), "12.50");
  EXPECT_EQ(formatText("%f", -0.25), "-0.250000");
  EXPECT_EQ(formatText("%d %u %x %08x", -7, 4294967295u, 255u, 0xABCu), "-7 4294967295 ff 00000abc");
}

TEST_F(RussianLocale, NumbersAreReadWithADot) {
  double value = 0;
  ASSERT_EQ(scanText("12.50", "%lf", &value), 1);
  EXPECT_DOUBLE_EQ(value, 12.5);
  float f = 0;
  ASSERT_EQ(scanText("POINTS:3.75", "POINTS:%f", &f), 1);
  EXPECT_FLOAT_EQ(f, 3.75f);
}

std::string printed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// A library printing numbers itself writes them with a dot inside the scope; the thread keeps
// its other categories, other threads and the thread after the scope keep the comma.
TEST_F(RussianLocale, TheNumbersScopeTurnsOnlyThisThreadsNumbersToC) {
  {
    const TCNumbersScope numbers;
    EXPECT_EQ(printed(12.5), "12.50");
    EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
    std::string elsewhere;
    std::thread other([&elsewhere] { elsewhere = printed(12.5); });
    other.join();
    EXPECT_EQ(elsewhere, "12,50");
  }
  EXPECT_EQ(printed(12.5), "12,50");
}

TEST(TextFormat, ZeroByteFromPercentC) {
  const std::string line = formatText("RUNNAME:%s%c\n", "A", 0);
  EXPECT_EQ(line, std::string("RUNNAME:A\0\n", 11));
}

TEST(TextFormat, LongOutput) {
  const std::string big(5000, 'x');
  EXPECT_EQ(formatText("K:%s!", big.c_str()), "K:" + big + "!");
}

TEST(TextFormat, ScanStopsAtZeroByteAndEndOfView) {
  int a = 0, b = 0;
  // The view ends before "99": the scanner must not read past it.
  const std::string text = "1,2999";
  EXPECT_EQ(scanText(std::string_view(text).substr(0, 3), "%d,%d", &a, &b), 2);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(scanText(std::string_view("5\0,6", 4), "%d,%d", &a, &b), 1);
  EXPECT_EQ(scanText("", "%d", &a), -1);
  EXPECT_EQ(scanText("GROUPID:abc", "GROUPID:%d", &a), 0);
  unsigned long long big = 0;
  EXPECT_EQ(scanText("HIT:1,1700000000123", "HIT:%d,%llu", &a, &big), 2);
  EXPECT_EQ(big, 1700000000123ULL);
}

TEST(TextFormat, ScanOfAnEmptyViewWithoutData) {
  int value = 7;
  EXPECT_EQ(platform::scanText(std::string_view(), ",%d", &value), -1);
  EXPECT_EQ(value, 7);
}
