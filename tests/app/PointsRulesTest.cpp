// The points window's decisions without a window: which class rows a command takes and
// whether it asks, and how typed points and places counts are read under a Russian locale.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "app/TPointsRules.h"

using pointsRules::TClassCommand;

// Without a selection, award and clear take every row. Award asks only when that means more than
// one row: two rows and no selection ask, one row does not. Clear asks in each case, even with no
// rows. Selected rows come back sorted and without repeats, so {2, 0, 2} gives {0, 2}.
TEST(PointsRulesTest, ClassCommandsTakeTheSelectedRowsOrAllAndAskAsTheCommandSays) {
  struct Case {
    int classRows;
    std::vector<int> selected;
    TClassCommand award;
    TClassCommand clear;
  };
  const Case cases[] = {
      {0, {}, {{}, false}, {{}, true}},    {1, {}, {{0}, false}, {{0}, true}},
      {1, {0}, {{0}, false}, {{0}, true}}, {2, {}, {{0, 1}, true}, {{0, 1}, true}},
      {2, {1}, {{1}, false}, {{1}, true}}, {3, {2, 0, 2}, {{0, 2}, false}, {{0, 2}, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.classRows << " rows, " << c.selected.size() << " selected");
    EXPECT_EQ(pointsRules::awardCommand(c.classRows, c.selected), c.award);
    EXPECT_EQ(pointsRules::clearCommand(c.classRows, c.selected), c.clear);
  }
  // Reset differs: an empty selection stays empty, and it does not ask.
  EXPECT_EQ(pointsRules::resetCommand({}), (TClassCommand{{}, false}));
  EXPECT_EQ(pointsRules::resetCommand({1, 0}), (TClassCommand{{0, 1}, false}));
}

// The Russian locale has a decimal comma, which changes how C library functions read numbers. The
// locale is global to the process, so it is set back to "C" after each test.
class PointsValueTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "the ru_RU.UTF-8 locale is not installed";
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(PointsValueTest, OnlyAFiniteNumberIsAPointsValue) {
  struct Case {
    const char16_t* text;
    std::optional<float> value;
  };
  // Comma and point both work. 1e39 would fit a double but exceeds the largest float, about
  // 3.403e38, so it is no value, while 3.4e38 just fits.
  const Case cases[] = {
      {u"12,5", 12.5f}, {u"12.5", 12.5f}, {u" 7 ", 7.0f}, {u"-3", -3.0f},       {u"0", 0.0f},
      {u"abc", {}},     {u"nan", {}},     {u"NAN", {}},   {u"inf", {}},         {u"-infinity", {}},
      {u"1e39", {}},    {u"", {}},        {u"   ", {}},   {u"3.4e38", 3.4e38f},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(pointsRules::readPoints(text), c.value);
  }
}

TEST_F(PointsValueTest, APlacesCountIsAWholeNumberUpToAThousand) {
  struct Case {
    const char16_t* text;
    std::optional<int> places;
  };
  // Negative counts become 0, but counts above 1000 are refused rather than lowered. The long
  // numbers step past the limits: 2000000000 still fits a 32-bit int, 99999999999 does not, and
  // the last exceeds 64 bits.
  const Case cases[] = {
      {u"5", 5},
      {u" 12 ", 12},
      {u"1000", 1000},
      {u"0", 0},
      {u"-3", 0},
      {u"x", {}},
      {u"5.5", {}},
      {u"5,5", {}},
      {u"", {}},
      {u"1001", {}},
      {u"2000000000", {}},
      {u"99999999999", {}},
      {u"99999999999999999999999", {}},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(pointsRules::readPlaces(text), c.places);
  }
}
