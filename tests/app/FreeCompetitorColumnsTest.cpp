// The free competitors' result columns without widgets: which runs become columns and in
// which order, what a cell shows, how pasted text becomes names.

#include <gtest/gtest.h>

#include "app/TFreeCompetitorColumns.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"

namespace {

// In milliseconds: a crossing at second 10 is recorded as kStart + 10000.
constexpr std::uint64_t kStart = 1709294400000ULL;

// Gives each test its own event, filled in the constructor with eight registrations and three
// named free competitors. Tests add runs to it with makeRun and tie a free competitor to a
// registration's entry with seat.
class FreeCompetitorColumns : public ::testing::Test {
 protected:
  FreeCompetitorColumns() {
    for (int i = 0; i < 8; ++i) {
      // Field 5 gets 101 for registration 0, 102 for the next, up to 108. The passings in the cell
      // test carry 101 and so count for registration 0.
      event.addCompetitor();
      event.setCompetitorField(std::to_string(101 + i), i, 5, -1);
    }
    for (int i = 0; i < 3; ++i) event.addNamedFreeCompetitor("F" + std::to_string(i + 1));  // ids 1..3
  }

  // A run starting on day `day` of June 2026 at hour:minute.
  TRun* makeRun(Vantor::TGroup* group, const char* utf8Name, int day, int hour, int minute = 0, int mode = 0) {
    TRun* run = event.addRun(group, platform::ansi(utf8Name));
    run->setRunMode(mode);
    // The encoded date and time are dereferenced unchecked, so day, hour and minute must form a
    // real date and time.
    run->setStartDate(*platform::encodeDate(2026, 6, day));
    run->setStartTime(*platform::encodeTime(hour, minute, 0, 0));
    return run;
  }

  // Seats free competitor freeId on registration `competitor`'s entry.
  TRunCompetitor* seat(TRun* run, int competitor, int freeId) {
    TRunCompetitor* entry = run->addCompetitor(competitor, "");
    // freeId is an id, counted from 1, while event.freeCompetitor() takes an index from 0: id 1 is
    // freeCompetitor(0). With -1 the entry stands for no free competitor.
    entry->freeCompetitorId = freeId;
    return entry;
  }

  static std::vector<std::string> captions(const std::vector<TRun*>& runs) {
    std::vector<std::string> words;
    for (const TRun* run : runs) words.push_back(platform::utf16ToUtf8(runFirstWord(*run)));
    return words;
  }

  TSportEvent event;
};

// Both groups hold a "Квалификация" and a "Финал" run, and in each pair the one in g2 starts
// earlier. The column still goes to the g1 run, because the first found wins; start time only
// orders the columns afterwards.
TEST_F(FreeCompetitorColumns, RebuildKeepsTheFirstFoundRunOfEachFirstWordInStartOrder) {
  Vantor::TGroup* g1 = event.addGroup("g1");
  Vantor::TGroup* g2 = event.addGroup("g2");
  TRun* qualA = makeRun(g1, "Квалификация A", 2, 10);
  TRun* finalA = makeRun(g1, "Финал A", 2, 15, 0, 2);
  TRun* numbered = makeRun(g1, "№5 заезд", 2, 12);  // equal start with "Ялта": UTF-16 orders them
  TRun* empty = makeRun(g1, "Пустой заезд", 1, 8);  // no free competitor: no column
  TRun* qualB = makeRun(g2, "Квалификация B", 2, 9);
  TRun* finalB = makeRun(g2, "Финал B", 2, 14, 0, 2);
  TRun* heat = makeRun(g2, "Заезд", 2, 8);     // no blank: the whole name
  TRun* race = makeRun(g2, "Гонка 1", 1, 23);  // a day earlier, later in the day
  TRun* yalta = makeRun(g2, "Ялта 1", 2, 12);
  seat(qualA, 0, 1);
  seat(finalA, 1, 2);
  seat(numbered, 2, 3);
  seat(empty, 3, -1);
  seat(qualB, 4, 1);
  seat(qualB, 5, 2);
  seat(finalB, 6, 1);
  seat(heat, 0, 1);
  seat(heat, 1, 2);  // one run seating two
  seat(race, 2, 3);
  seat(yalta, 3, 3);

  // Besides returning the column runs, the call fills the run list of every free competitor, which
  // the checks below read.
  const std::vector<TRun*> runs = rebuildResultRuns(event);
  EXPECT_EQ(captions(runs), (std::vector<std::string>{"Гонка", "Заезд", "Квалификация", "Ялта", "№5", "Финал"}));
  // race is on day 1 at 23:00, the rest on day 2: heat 8:00, qualA 10:00, the tied pair 12:00,
  // finalA 15:00. In the tie "Я" (U+042F) sorts before "№" (U+2116), although numbered was found
  // first.
  EXPECT_EQ(runs, (std::vector<TRun*>{race, heat, qualA, yalta, numbered, finalA}));
  // These lists keep the order in which runs are found, group by group, so heat comes last despite
  // its 8:00 start. They also hold runs that got no column, here qualB and finalB.
  EXPECT_EQ(event.freeCompetitor(0).runs, (std::vector<TRun*>{qualA, qualB, finalB, heat}));
  EXPECT_EQ(event.freeCompetitor(1).runs, (std::vector<TRun*>{finalA, qualB, heat}));
  EXPECT_EQ(event.freeCompetitor(2).runs, (std::vector<TRun*>{numbered, race, yalta}));

  // Runs about to go are passed over as if gone; the next of their word takes the column.
  const std::vector<TRun*> without = rebuildResultRuns(event, {qualA, race});
  // qualB now stands for "Квалификация" and sorts by its own 9:00 start. The "Гонка" column
  // disappears, as race was its one run.
  EXPECT_EQ(without, (std::vector<TRun*>{heat, qualB, yalta, numbered, finalA}));
  // The list is built anew by the second call, not appended to: qualA is gone and nothing appears
  // twice.
  EXPECT_EQ(event.freeCompetitor(0).runs, (std::vector<TRun*>{qualB, finalB, heat}));
}

TEST_F(FreeCompetitorColumns, CellShowsWhatTheColumnsRunKindAsksOfTheSeat) {
  Vantor::TGroup* group = event.addGroup("g");
  struct Case {
    const char* what;
    int columnMode;
    int seatMode;
    std::initializer_list<int> crossings;  // seconds after the start
    int bestLapPenalty;
    float points;
    int listPlace;
    const char* cell;
  };
  // Laps lie between crossings: 10, 70, 130 make two laps of 60 s, and the 5000 ms penalty turns
  // the best into 1:05.000. Crossings 10 and 72 give 1:02.000. The last two rows mix the modes to
  // show that the column's mode picks the kind of value, while the value comes from the seat.
  const Case cases[] = {
      {"practice: best lap plus penalty", 0, 0, {10, 70, 130}, 5000, 0, 1, "1:05.000"},
      {"practice without laps: empty", 0, 0, {}, 0, 0, 1, ""},
      {"qualification", 1, 1, {10, 72}, 0, 0, 1, "1:02.000"},
      {"race with points", 2, 2, {10, 70}, 0, 12.5f, 3, "12.5"},
      {"race with points, no laps: points still", 2, 2, {}, 0, 7, 3, "7"},
      {"race without points: the place", 2, 2, {10, 70}, 0, 0, 3, "3"},
      {"race without points, no laps: empty", 2, 2, {}, 0, 0, 3, ""},
      {"practice column, race seat: a lap time", 0, 2, {10, 70}, 0, 9, 2, "1:00.000"},
      {"race column, practice seat: the place", 2, 0, {10, 70}, 0, 0, 4, "4"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both names begin with the same word, such as "S1", which links the seat's run to the column.
    // The number changes with each case because the runs of earlier cases stay in the event.
    TRun* column = event.addRun(group, "S" + std::to_string(++n) + " column");
    TRun* sat = event.addRun(group, "S" + std::to_string(n) + " seat");
    column->setRunMode(c.columnMode);
    sat->setRunMode(c.seatMode);
    for (TRun* run : {column, sat}) {
      run->hitCount();
      run->addHit(static_cast<std::int64_t>(kStart), 0, HIT_GREEN, "", 1, 0, 0, 0);
    }
    TRunCompetitor* entry = seat(sat, 0, 1);
    for (int s : c.crossings)
      sat->addHit(static_cast<std::int64_t>(kStart) + s * 1000LL, 101, HIT_PASSING, "", 1, 0, 0, 0);
    entry->setBestLapPenalty(c.bestLapPenalty);
    entry->setPoints(c.points);
    entry->listPlace = c.listPlace;
    // The column's run has points when the seat run has: the kind is asked of the column.
    TRunCompetitor* other = seat(column, 1, -1);
    other->setPoints(c.points);
    // A copy, so replacing its runs leaves the event's own competitor as it was. Index 0 is id 1,
    // the one seated in sat.
    TFreeCompetitor competitor = event.freeCompetitor(0);
    competitor.runs = {sat};
    EXPECT_EQ(freeCompetitorCellText(competitor, *column), c.cell);
    competitor.runs = {};
    EXPECT_EQ(freeCompetitorCellText(competitor, *column), "");
  }
}

// The two-line minimum counts lines before blank ones are dropped: "A\r\n" is one line and gives
// nothing, while "A\r\n\r\n" is two and gives "A". A line of spaces is not blank and stays a name,
// a lone "\r" also breaks lines, and a tab remains inside the name.
TEST(FreeCompetitorPaste, NamesComeFromTwoLinesOrMore) {
  struct Case {
    QString text;
    QStringList names;
  };
  const Case cases[] = {
      {QStringLiteral("A"), {}},
      {QStringLiteral("A\r\n"), {}},
      {QStringLiteral("A\r\n\r\nB\r\n"), {QStringLiteral("A"), QStringLiteral("B")}},
      {QStringLiteral("A\nB"), {QStringLiteral("A"), QStringLiteral("B")}},
      {QStringLiteral("A\rB"), {QStringLiteral("A"), QStringLiteral("B")}},
      {QStringLiteral("A\r\n\r\n"), {QStringLiteral("A")}},
      {QStringLiteral("   \r\nB"), {QStringLiteral("   "), QStringLiteral("B")}},
      {QStringLiteral("Иванов\tИван\nПётр"), {QStringLiteral("Иванов\tИван"), QStringLiteral("Пётр")}},
      {QString(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(pastedNames(c.text), c.names);
  }
}

TEST(FreeCompetitorCopy, EveryCaptionAndEveryLineEnds) {
  const QString text = freeCompetitorsCopyText({QStringLiteral("#"), QStringLiteral("ФИО"), QStringLiteral("Квал")},
                                               {{QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("1:00.000")},
                                                {QStringLiteral("2"), QStringLiteral("B"), QString()}});
  // The caption line has a tab after its last caption too, whereas in the rows tabs only separate
  // cells. The tab closing the second row stands before its empty third cell.
  EXPECT_EQ(text, QStringLiteral("#\tФИО\tКвал\t\r\n1\tA\t1:00.000\r\n2\tB\t\r\n"));
}

}  // namespace
