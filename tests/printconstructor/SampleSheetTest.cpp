// The sample sheet of a new designer and the two setters that fill its tables.

#include <gtest/gtest.h>

#include <QDateTime>
#include <climits>

#include "SheetTestSupport.h"
#include "platform/Clock.h"
#include "printconstructor/TPrintConstructor.h"
#include "printconstructor/TPrintHeader.h"
#include "printconstructor/TPrintImage.h"
#include "printconstructor/TPrintRunResults.h"
#include "printconstructor/TPrintTopResults.h"

namespace {

// The pairs read model first, but a value stores its time first. The record goes in front with the
// odd place "r", and the other places stay empty, so any number seen later was written by
// setTopValues.
std::vector<TTopValue> rows(std::initializer_list<std::pair<const char16_t*, const char16_t*>> modelTime) {
  std::vector<TTopValue> list = {{QStringLiteral("REC"), QString(), QString(), QStringLiteral("r")}};
  for (const auto& [model, time] : modelTime) {
    list.push_back({QString::fromUtf16(time), QString(), QString::fromUtf16(model), QString()});
  }
  return list;
}

// "model time place" of every entry after the record.
std::vector<QString> shown(const TPrintTopResults& top) {
  // Starts at 1 to skip the record, which is neither sorted nor numbered.
  std::vector<QString> out;
  for (std::size_t i = 1; i < top.values.size(); ++i) {
    out.push_back(top.values[i].model + u' ' + top.values[i].time + u' ' + top.values[i].place);
  }
  return out;
}

std::vector<QString> texts(std::initializer_list<const char16_t*> list) {
  std::vector<QString> out;
  for (const char16_t* t : list) out.push_back(QString::fromUtf16(t));
  return out;
}

}  // namespace

// A clock with a fixed time is installed while the designer is built, because the start text of
// the sample run comes from the current time.
TEST(SampleSheet, ANewDesignerShowsFourPlaceholderElements) {
  platform::TManualClock clock;
  const std::int64_t ms = 1715508123000;  // 2024-05-12 10:02:03 UTC
  clock.setSystemMs(ms);
  platform::setClock(&clock);
  TPrintConstructor designer;
  // Taken out again before the first assertion: a failing ASSERT leaves the test at once, and the
  // global pointer would then outlive the local clock.
  platform::setClock(nullptr);

  ASSERT_EQ(designer.elements.size(), 4u);
  const std::vector<QString> kinds = {QStringLiteral("printImage"), QStringLiteral("printTopResults"),
                                      QStringLiteral("printRunResults"), QStringLiteral("printHeader")};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(designer.elements[i]->kind, kinds[i]);
  EXPECT_EQ(designer.elements[0]->x, 23700);
  EXPECT_EQ(designer.elements[0]->y, 2300);
  // The two shortcut pointers must refer to the very elements in the list, not to separate ones.
  EXPECT_EQ(designer.topResults, designer.elements[1]);
  EXPECT_EQ(designer.runResults, designer.elements[2]);
  // Building the sample sheet does not count as a change by the user, and leaves nothing selected.
  EXPECT_EQ(designer.modified, 0);
  EXPECT_TRUE(designer.selection.empty());
  EXPECT_EQ(designer.PrintOrientation, 1);

  const TPrintTopResults& top = *designer.topResults;
  EXPECT_EQ((std::vector<int>{top.x, top.y}), (std::vector<int>{23700, 5000}));
  // The record and 14 entries, with times written as plain milliseconds: entry 1 is 60031 and
  // entry 14 is 60434.
  ASSERT_EQ(top.values.size(), 15u);
  EXPECT_EQ(top.values[0].time, QStringLiteral("60000"));
  for (std::size_t i = 1; i < 15; ++i) {
    EXPECT_EQ(top.values[i].place, QString::number(i));
    EXPECT_EQ(top.values[i].time, QString::number(60000 + 31 * int(i)));
    EXPECT_EQ(top.values[i].name, QStringLiteral("Имя и Фамилия Участника"));
  }

  const TPrintRunResults& run = *designer.runResults;
  EXPECT_EQ((std::vector<int>{run.x, run.y}), (std::vector<int>{1500, 5000}));
  // The expected text is built with the same local time conversion, so the test holds in any time
  // zone.
  EXPECT_EQ(run.startText, QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("dd.MM.yyyy hh:mm")));
  EXPECT_EQ(run.runNumber, 1);
  ASSERT_EQ(run.competitors.size(), 8u);
  // Laps and gaps are checked by range, not by value. The best lap must still be the minimum of
  // the laps beside it.
  for (const TPrintConstructorRunCompetitor& c : run.competitors) {
    ASSERT_EQ(c.laps.size(), 15u);
    EXPECT_EQ(c.bestLap, *std::min_element(c.laps.begin(), c.laps.end()));
    EXPECT_GE(c.bestLap, 30000);
    EXPECT_LE(c.bestLap, 89999);
    EXPECT_GE(c.gap, -9);
    EXPECT_LE(c.gap, 90);
    EXPECT_EQ(c.number, QStringLiteral("Номер Х"));
  }

  const auto* header = static_cast<const TPrintHeader*>(designer.elements[3]);
  EXPECT_EQ((std::vector<int>{header->x, header->y}), (std::vector<int>{1500, 1500}));
  EXPECT_EQ(header->LeftText, QStringLiteral("ClubName"));
  EXPECT_EQ(header->RightText, QStringLiteral("PhoneNum"));
  EXPECT_EQ(designer.clubName, QStringLiteral("ClubName"));

  ASSERT_EQ(designer.raceResults.size(), 20u);
  EXPECT_EQ(designer.raceResults[19].cells.size(), 5u);
  ASSERT_EQ(designer.raceCompetitors.size(), 10u);
  EXPECT_EQ(designer.raceCompetitors[9].name, QStringLiteral("Имя и фамилия"));
  EXPECT_EQ(designer.raceCompetitors[9].value1, 0);
}

// Entries are grouped by model and sorted by time within a group. While there are more than
// TopCount, the slowest entry of the largest group goes, so a model with many entries loses some
// before a model with one disappears. Places are given after the cut and run from 1 without holes.
TEST(TopValues, SortedGroupedCutAndNumbered) {
  struct Case {
    int topCount;
    std::vector<QString> expected;
  };
  const Case cases[] = {
      {30, texts({u"A 1 1", u"A 4 2", u"B 2 1", u"B 3 2", u"C 5 1"})},
      // The first cut takes A 4 (first of the two largest groups), the second B 3.
      {3, texts({u"A 1 1", u"B 2 1", u"C 5 1"})},
      // Then A 1 from the first of three groups of one, then B 2.
      {1, texts({u"C 5 1"})},
      {0, {}},
      {-1, {}},
      {INT_MIN, {}},
  };
  for (const Case& c : cases) {
    TPrintTopResults top;
    top.TopCount = c.topCount;
    // The input is neither grouped nor sorted, so the expected order has to come from
    // setTopValues.
    top.setTopValues(rows({{u"B", u"2"}, {u"A", u"1"}, {u"B", u"3"}, {u"A", u"4"}, {u"C", u"5"}}));
    ASSERT_FALSE(top.values.empty());
    EXPECT_EQ(top.values[0].time, QStringLiteral("REC"));
    EXPECT_EQ(top.values[0].place, QStringLiteral("r"));  // the record keeps its place
    EXPECT_EQ(shown(top), c.expected) << c.topCount;
  }
  TPrintTopResults empty;
  // An empty list has no record to keep in front, and must stay empty.
  empty.setTopValues({});
  EXPECT_TRUE(empty.values.empty());
}

// Compared as text, 10.2 would come before 9.5. The spellings 1:00.5, 1:00.50 and 60500 all mean
// 60500 ms, and such ties are settled by the text. What does not read as a time, here the empty
// text and DNF, follows after all durations, again in text order.
TEST(TopValues, TimesCompareAsDurationsWhereTheyReadAsOne) {
  TPrintTopResults top;
  top.setTopValues(rows({{u"M", u"1:00.000"},
                         {u"M", u"DNF"},
                         {u"M", u"10.2"},
                         {u"M", u"59.999"},
                         {u"M", u"9.5"},
                         {u"M", u"60500"},
                         {u"M", u"1:00.5"},
                         {u"M", u"1:00.50"},
                         {u"M", u""}}));
  EXPECT_EQ(shown(top), texts({u"M 9.5 1", u"M 10.2 2", u"M 59.999 3", u"M 1:00.000 4", u"M 1:00.5 5", u"M 1:00.50 6",
                               u"M 60500 7", u"M  8", u"M DNF 9"}));
  // The cut drops the slowest, not the greatest text.
  TPrintTopResults cut;
  // By text, 59.999 is the greatest and would be dropped; by duration it is 1:00.000.
  cut.TopCount = 2;
  cut.setTopValues(rows({{u"M", u"1:00.000"}, {u"M", u"59.999"}, {u"M", u"58.1"}}));
  EXPECT_EQ(shown(cut), texts({u"M 58.1 1", u"M 59.999 2"}));
}

// Standard sorting requires this of a comparison, and breaking it is undefined behaviour. The
// values mix what could upset it: several spellings of one duration (9.5, 09.500, 9500),
// unreadable texts, a huge number and a negative one. Two models with 12 times each make 24
// values, and all triples of them are tried.
TEST(TopValues, TheOrderingIsAStrictWeakOrder) {
  std::vector<TTopValue> values;
  for (const char16_t* model : {u"A", u"B"}) {
    for (const char16_t* time : {u"9.5", u"09.500", u"9500", u"10.2", u"1:00.000", u"59.999", u"DNF", u"", u"1:0x",
                                 u"99999999999999.1", u"0:59.999", u"-1.0"}) {
      values.push_back({QString::fromUtf16(time), QString(), QString::fromUtf16(model), QString()});
    }
  }
  auto less = compareTopValues;
  for (const TTopValue& a : values) {
    // Nothing comes before itself, and no two values each come before the other.
    EXPECT_FALSE(less(a, a));
    for (const TTopValue& b : values) {
      EXPECT_FALSE(less(a, b) && less(b, a));
      for (const TTopValue& c : values) {
        // Order must carry over: if a is before b and b before c, then a is before c.
        EXPECT_FALSE(less(a, b) && less(b, c) && !less(a, c));
        // Being equal, meaning neither is before the other, must carry over in the same way. This
        // is what fails when some pairs are compared as times and others as text.
        const bool abEqual = !less(a, b) && !less(b, a);
        const bool bcEqual = !less(b, c) && !less(c, b);
        EXPECT_FALSE(abEqual && bcEqual && (less(a, c) || less(c, a)));
      }
    }
  }
}

TEST(RunCompetitors, BestLapIsTheSmallestLapOrTheLargestIntWithoutLaps) {
  TPrintRunResults run;
  TPrintConstructorRunCompetitor with;
  with.laps = {62000, 61000, 63000};
  TPrintConstructorRunCompetitor without;
  // A leftover value, there to show that setCompetitors works the best lap out anew even when
  // there are no laps to take it from.
  without.bestLap = 5;
  run.setCompetitors({with, without});
  ASSERT_EQ(run.competitors.size(), 2u);
  EXPECT_EQ(run.competitors[0].bestLap, 61000);
  EXPECT_EQ(run.competitors[1].bestLap, INT_MAX);
}
