// The records the producers make, checked as the bytes a TCP client receives.

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "outputs/TRMonitorThread.h"
#include "platform/Cp1251.h"
#include "tests/outputs/RMonitorTestSupport.h"

using platform::ansi;
using Lines = std::vector<std::string>;

namespace {

// Members are built in the order they are declared and each needs the ones before it: the clock is
// in place before the server starts, and the server before the client connects. Destruction runs
// the other way, so the server is gone before the clock it reads.
class RMonitorRecords : public ::testing::Test {
 protected:
  // 5 March 2024, 07:08:09. This is why the "$I" and "$F" records expected in this fixture carry
  // that time.
  rmtest::TFixedClock clock{{2024, 3, 5, 7, 8, 9, 0}};
  rmtest::TClockGuard clockGuard{&clock};
  std::unique_ptr<TRMonitorThread> server = rmtest::startServer();
  // The client has read its greeting before a test begins, so the first batch of a test doesn't
  // contain it.
  std::unique_ptr<rmtest::TLineClient> client = rmtest::connectGreeted(*server);

  // Gives the lines this client has received since the last call, or an empty list when nothing
  // was sent. It marks the end of a batch with heartbeats, which other connected clients receive
  // as well.
  Lines batch() { return rmtest::collect(*server, *client); }

  // A run with three competitors, committed, and its records read.
  void warmUp() {
    server->newRun(12, ansi("Заезд 1"));
    server->announceCompetitor(7, ansi("Иванов Иван"), 1007, 0, 0);
    server->announceCompetitor(8, ansi("Петров Пётр"), 1008, 0, 0);
    server->announceCompetitor(9, ansi("Сидоров Сидор"), 1009, 0, 0);
    // Positions count from 0 in the calls and from 1 in the records, so position 0 is sent as
    // "$H,1".
    for (int i = 0; i < 3; ++i) server->setPracticePosition(i, 1007 + i, 0, 0);
    for (int i = 0; i < 3; ++i) server->setRacePosition(i, 1007 + i, 0, 0);
    server->commitRecords();
    // "$I" and "$B", then "$A" and "$J" for each of three competitors, then three "$G" and three
    // "$H": 2 + 6 + 3 + 3 = 14. Reading them here leaves the stream empty for the test.
    ASSERT_EQ(batch().size(), 14u);
  }
};

}  // namespace

TEST_F(RMonitorRecords, WarmUpOfThreeCompetitorsSendsTheRunThenCompetitorsThenPositions) {
  server->newRun(12, ansi("Заезд 1"));
  server->announceCompetitor(7, ansi("Иванов Иван"), 1007, 0, 0);
  // 61500 ms is one minute and 1.5 seconds. The times given with an announcement appear in its
  // "$J" record, while the "$G" record shows the zero total set by setRacePosition.
  server->announceCompetitor(8, ansi("Петров Пётр"), 1008, 61500, 61500);
  server->announceCompetitor(9, ansi("Сидоров Сидор"), 1009, 0, 0);
  for (int i = 0; i < 3; ++i) server->setPracticePosition(i, 1007 + i, 0, 0);
  for (int i = 0; i < 3; ++i) server->setRacePosition(i, 1007 + i, 0, 0);
  // Nothing goes out before the commit.
  EXPECT_EQ(batch(), Lines{});
  server->commitRecords();
  // Run and competitor records keep the order of the calls. The position tables come after them,
  // race before practice, although the practice positions were set first.
  const Lines expected = {
      "$I,\"07:08:09\",\"05 Mar 2024\"",
      ansi("$B,12,\"Заезд 1\""),
      ansi("$A,\"7\",\"7\",1007,\"Иван\",\"Иванов\",\" \",0"),
      "$J,\"7\",\"00:00:00.000\",\"00:00:00.000\"",
      ansi("$A,\"8\",\"8\",1008,\"Пётр\",\"Петров\",\" \",0"),
      "$J,\"8\",\"00:01:01.500\",\"00:01:01.500\"",
      ansi("$A,\"9\",\"9\",1009,\"Сидор\",\"Сидоров\",\" \",0"),
      "$J,\"9\",\"00:00:00.000\",\"00:00:00.000\"",
      "$G,1,\"7\",0,\"00:00:00.000\"",
      "$G,2,\"8\",0,\"00:00:00.000\"",
      "$G,3,\"9\",0,\"00:00:00.000\"",
      "$H,1,\"7\",0,\"00:00:00.000\"",
      "$H,2,\"8\",0,\"00:00:00.000\"",
      "$H,3,\"9\",0,\"00:00:00.000\"",
  };
  EXPECT_EQ(batch(), expected);
}

// A client that connects in the middle of a run gets, after "$I" and "$B", what the others
// have been told so far: every competitor, both position tables whole and the last heartbeat.
// Nobody else gets anything for it.
TEST_F(RMonitorRecords, ALateClientIsGreetedWithTheRunsStateAlone) {
  warmUp();
  // The name may be empty because the competitor is already known by its transponder.
  server->addPassing(8, "", 1008, 61000, 61000);
  server->setRacePosition(0, 1008, 1, 61000);
  server->setRacePosition(1, 1007, 0, 0);
  server->setPracticePosition(0, 1008, 1, 61000);
  server->setPracticePosition(1, 1007, 0, 0);
  server->commitRecords();
  // Reads away the records of this commit so that the wait below starts from a clean stream.
  batch();
  // -1 laps goes out as the unsigned 4294967295, 300 seconds as 00:05:00 and 75 as 00:01:15, and
  // flag 1 is "Yellow".
  server->setHeartbeat(-1, 300, 75, 1);
  // Once this client has the heartbeat, the server has sent it. The late client then connects
  // after it and can have it only from its greeting.
  client->readUntil("$F,4294967295,");

  rmtest::TLineClient late(server->listeningPort());
  // No "$J" is among these: passings are not repeated to a late client, but the total of 61000 ms
  // still shows in the position records.
  const Lines expected = {
      "$I,\"07:08:09\",\"05 Mar 2024\"",
      ansi("$B,12,\"Заезд 1\""),
      // In race order.
      ansi("$A,\"8\",\"8\",1008,\"Пётр\",\"Петров\",\" \",0"),
      ansi("$A,\"7\",\"7\",1007,\"Иван\",\"Иванов\",\" \",0"),
      ansi("$A,\"9\",\"9\",1009,\"Сидор\",\"Сидоров\",\" \",0"),
      "$G,1,\"8\",1,\"00:01:01.000\"",
      "$G,2,\"7\",0,\"00:00:00.000\"",
      "$G,3,\"9\",0,\"00:00:00.000\"",
      "$H,1,\"8\",1,\"00:01:01.000\"",
      "$H,2,\"7\",0,\"00:00:00.000\"",
      "$H,3,\"9\",0,\"00:00:00.000\"",
      "$F,4294967295,\"00:05:00\",\"07:08:09\",\"00:01:15\",\"Yellow\"",
  };
  Lines greeting;
  // Reads exactly as many lines as are expected. A missing line becomes a visible placeholder, so
  // a short greeting fails the comparison with the gap in view.
  for (std::size_t i = 0; i < expected.size(); ++i) greeting.push_back(late.readLine().value_or("(nothing)"));
  EXPECT_EQ(greeting, expected);
  // From here on both get the same records, and the first one nothing of the greeting.
  server->addPassing(9, "", 1009, 62000, 62000);
  server->commitRecords();
  const std::string next = "$J,\"9\",\"00:01:02.000\",\"00:01:02.000\"";
  // A passing of a known competitor doesn't touch the tables, so no "$G" or "$H" follows it.
  EXPECT_EQ(batch(), Lines{next});
  std::string line;
  do {
    line = late.readLine().value_or("(nothing)");
  } while (line.rfind("$F,", 0) == 0);  // the markers of the batch just read
  EXPECT_EQ(line, next);
}

TEST_F(RMonitorRecords, AnnouncingAKnownCompetitorGivesNothing) {
  warmUp();
  // The new name and times are dropped because transponder 1007 is already in the tables. The
  // transponder decides this and not the number: NameSplit announces all its names under number 1
  // and gets a record for each.
  server->announceCompetitor(7, ansi("Другой Гонщик"), 1007, 1000, 1000);
  server->commitRecords();
  EXPECT_EQ(batch(), Lines{});
}

TEST_F(RMonitorRecords, ACompetitorFirstSeenInAPassingGetsItsCompetitorRecordFirst) {
  warmUp();
  server->addPassing(21, ansi("Новиков Олег"), 2021, 65000, 65000);
  // The second passing of the same transponder gives no further "$A". Its total is 65000 + 64000 =
  // 129000 ms, sent as 00:02:09.
  server->addPassing(21, ansi("Новиков Олег"), 2021, 64000, 129000);
  server->addPassingEx(22, ansi("Орлов Ян"), 2022, 30000, 31000, "S1");
  server->addPassingEx(22, ansi("Орлов Ян"), 2022, 0, 40000, "");
  server->commitRecords();
  // The tables keep the total of the passing that made the entry: 65000 ms for 21 and 31000 ms for
  // 22, not the later 129000 and 40000. The practice entries start at zero, and laps are 0 in both
  // until a position is set.
  const Lines expected = {
      ansi("$A,\"21\",\"21\",2021,\"Олег\",\"Новиков\",\" \",0"),
      "$J,\"21\",\"00:01:05.000\",\"00:01:05.000\"",
      "$J,\"21\",\"00:01:04.000\",\"00:02:09.000\"",
      ansi("$A,\"22\",\"22\",2022,\"Ян\",\"Орлов\",\" \",0"),
      "$JX,\"22\",\"00:00:30.000\",\"00:00:31.000\",\"S1\"",
      "$JX,\"22\",\"00:00:00.000\",\"00:00:40.000\",\"\"",
      // New entries are flagged, so they show at the end of both tables.
      "$G,4,\"21\",0,\"00:01:05.000\"",
      "$G,5,\"22\",0,\"00:00:31.000\"",
      "$H,4,\"21\",0,\"00:00:00.000\"",
      "$H,5,\"22\",0,\"00:00:00.000\"",
  };
  EXPECT_EQ(batch(), expected);
}

TEST_F(RMonitorRecords, OnlyChangedPositionsAreSent) {
  warmUp();
  struct Case {
    const char* what;
    std::vector<int> raceOrder;  // transponders by position
    std::vector<int> laps;
    Lines expected;
  };
  // The cases build on each other: each starts from the order and laps the one before it left, so
  // they can't be reordered or run alone.
  const std::vector<Case> cases = {
      {"positions 2 and 3 swap",
       {1007, 1009, 1008},
       {0, 0, 0},
       {"$G,2,\"9\",0,\"00:00:00.000\"", "$G,3,\"8\",0,\"00:00:00.000\""}},
      {"nothing changed", {1007, 1009, 1008}, {0, 0, 0}, {}},
      {"the leader completes a lap", {1007, 1009, 1008}, {1, 0, 0}, {"$G,1,\"7\",1,\"00:00:00.000\""}},
      {"the last moves to the front",
       {1008, 1007, 1009},
       {1, 1, 0},
       {"$G,1,\"8\",1,\"00:00:00.000\"", "$G,2,\"7\",1,\"00:00:00.000\"", "$G,3,\"9\",0,\"00:00:00.000\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All three positions are set every time, changed or not, and the commit has to find the
    // differences by itself. In the last case 1007 keeps its lap count but is sent because it
    // moved from first to second.
    for (int i = 0; i < 3; ++i) server->setRacePosition(i, c.raceOrder[i], c.laps[i], 0);
    server->commitRecords();
    EXPECT_EQ(batch(), c.expected);
  }
  // The practice table keeps its own order.
  server->setPracticePosition(0, 1009, 2, 59000);
  server->commitRecords();
  EXPECT_EQ(batch(), (Lines{"$H,1,\"9\",2,\"00:00:59.000\"", "$H,3,\"7\",0,\"00:00:00.000\""}));
}

TEST_F(RMonitorRecords, SetterCallsOutsideTheTableChangeNothing) {
  warmUp();
  // Three competitors make 0 to 2 the valid positions, so 3 is the first one outside.
  server->setRacePosition(3, 1007, 5, 5000);
  server->setRacePosition(-1, 1007, 5, 5000);
  server->setPracticePosition(3, 1008, 5, 5000);
  server->setPracticePosition(1000, 1008, 5, 5000);
  // A transponder that never reached the tables.
  server->setRacePosition(0, 4444, 5, 5000);
  server->setPracticePosition(0, 4444, 5, 5000);
  server->commitRecords();
  EXPECT_EQ(batch(), Lines{});
  // The table is still in its old order.
  server->setRacePosition(1, 1008, 1, 0);
  server->commitRecords();
  EXPECT_EQ(batch(), Lines{"$G,2,\"8\",1,\"00:00:00.000\""});
}

TEST_F(RMonitorRecords, HeartbeatFields) {
  struct Case {
    int lapsToGo, timeToGo, raceTime, flag;
    std::string expected;
  };
  // -1 seconds to go has a text of its own, 99:99:99, while -2 is taken as unsigned: 4294967294 s
  // is 1193046 h, 28 min and 14 s. Hours may grow past two digits, as 360000 s shows. Flags 0 to 3
  // give texts padded to six characters, others an empty one.
  const std::vector<Case> cases = {
      {-1, -1, 75, 0, "$F,4294967295,\"99:99:99\",\"07:08:09\",\"00:01:15\",\"Green \""},
      {3, 600, 3600, 1, "$F,3,\"00:10:00\",\"07:08:09\",\"01:00:00\",\"Yellow\""},
      {0, 0, 0, 2, "$F,0,\"00:00:00\",\"07:08:09\",\"00:00:00\",\"Red   \""},
      {5, 359999, 360000, 3, "$F,5,\"99:59:59\",\"07:08:09\",\"100:00:00\",\"Finish\""},
      {-1, -1, 10, 4, "$F,4294967295,\"99:99:99\",\"07:08:09\",\"00:00:10\",\"\""},
      {-2, -2, 0, 7, "$F,4294967294,\"1193046:28:14\",\"07:08:09\",\"00:00:00\",\"\""},
  };
  for (const Case& c : cases) {
    // Heartbeats need no commit. Each is read before the next is set, because values set in quick
    // succession may be merged into one record.
    server->setHeartbeat(c.lapsToGo, c.timeToGo, c.raceTime, c.flag);
    auto line = client->readLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, c.expected);
  }
}

TEST_F(RMonitorRecords, TimesInPassings) {
  warmUp();
  struct Case {
    int ms;
    const char* text;
  };
  // 3723004 ms is 1 h, 2 min, 3 s and 4 ms. -1 gives the 99:99:99 text with zero milliseconds, and
  // 360000000 ms is 100 hours, shown with three digits.
  const std::vector<Case> cases = {
      {0, "00:00:00.000"},     {-1, "99:99:99.000"},         {3723004, "01:02:03.004"},
      {59999, "00:00:59.999"}, {360000000, "100:00:00.000"}, {999, "00:00:00.999"},
  };
  // Passings are queued one by one, so six calls give six records, unlike heartbeats, where the
  // last values win.
  for (const Case& c : cases) server->addPassing(7, "", 1007, c.ms, c.ms);
  server->commitRecords();
  Lines expected;
  for (const Case& c : cases) expected.push_back(std::string("$J,\"7\",\"") + c.text + "\",\"" + c.text + "\"");
  EXPECT_EQ(batch(), expected);
}

TEST_F(RMonitorRecords, NameSplit) {
  server->newRun(1, "");
  // The run is still uncommitted. Its "$I" and "$B" go out with the competitors below and make up
  // the first two lines of that batch.
  ASSERT_EQ(batch(), Lines{});
  struct Case {
    std::string name;
    std::string first, last;
  };
  const std::string word40 = ansi("Константинопольский-Длинноимённый-Гонщик");
  // The ANSI text has one byte for each character. The length is checked so that the cut at 31
  // bytes in the cases below is really put to use.
  ASSERT_EQ(word40.size(), 40u);
  // The first word is the last name and the second the first name; a lone word counts as the first
  // name, and further words are dropped. Each part is cut to 31 bytes. A leading quote joins words
  // up to the closing quote, or to the end if there is none, and a zero byte ends the name.
  const std::vector<Case> cases = {
      {ansi("Иванов Иван"), ansi("Иван"), ansi("Иванов")},
      {ansi("Петров"), ansi("Петров"), ""},
      {ansi("Сидоров Сидор Сидорович"), ansi("Сидор"), ansi("Сидоров")},
      {word40, word40.substr(0, 31), ""},
      {"Kim " + word40, word40.substr(0, 31), "Kim"},
      {"", "", ""},
      {" \t ", "", ""},
      {"  Lee\t\r\n  Ann  ", "Ann", "Lee"},
      {ansi("\"Ван Дамм\" Жан"), ansi("Жан"), ansi("Ван Дамм")},
      {"\"O\"\"Neil\" Shaun", "Shaun", "O'Neil"},  // a doubled quote is one quote, sent as '
      {"O\"Neil Shaun", "Shaun", "O'Neil"},        // a quote inside a word stays in it, sent as '
      {"\"Open quote runs on", "Open quote runs on", ""},
      {std::string("Zero\0Hidden Tail", 16), "Zero", ""},
  };
  int transponder = 5000;
  // Each name gets a transponder of its own, from 5001 up, since a repeated one would give no
  // record.
  for (const Case& c : cases) server->announceCompetitor(1, c.name, ++transponder, 0, 0);
  server->commitRecords();
  Lines got = batch();
  // "$I" and "$B", then "$A" and "$J" each, then "$G" and "$H" each.
  ASSERT_EQ(got.size(), 2 + cases.size() * 4);
  // Starts over so that the loop below counts through the same transponders as the announcements
  // did.
  transponder = 5000;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // The "$A" and "$J" records alternate after the two run records, so the "$A" of case i is at 2
    // + 2 * i: 2, 4, 6 and so on.
    EXPECT_EQ(got[2 + 2 * i], "$A,\"1\",\"1\"," + std::to_string(++transponder) + ",\"" + cases[i].first + "\",\"" +
                                  cases[i].last + "\",\" \",0");
  }
}

TEST_F(RMonitorRecords, RunDescriptions) {
  struct Case {
    std::string description, expected;
  };
  const std::string fifty = ansi("Финал А — гонка чемпионата области, второй этап, 2");
  ASSERT_EQ(fifty.size(), 50u);
  // The text is cut to 40 bytes and ends at a zero byte. A double quote becomes a single one, and
  // CR and LF become a space each, so no description can break the quoted field or the line.
  const std::vector<Case> cases = {
      {fifty, fifty.substr(0, 40)},
      {ansi("Финал \"А\""), ansi("Финал 'А'")},
      {"Line\r\nbreak", "Line  break"},
      {std::string("Cut\0here", 8), "Cut"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // The run number stays 3 throughout: a run is sent anew even when its number is the one
    // already running.
    server->newRun(3, c.description);
    server->commitRecords();
    EXPECT_EQ(batch(), (Lines{"$I,\"07:08:09\",\"05 Mar 2024\"", "$B,3,\"" + c.expected + "\""}));
    // A client connecting now is greeted with the same record.
    auto late = std::make_unique<rmtest::TLineClient>(server->listeningPort());
    EXPECT_EQ(late->readLine(), std::optional<std::string>("$I,\"07:08:09\",\"05 Mar 2024\""));
    EXPECT_EQ(late->readLine(), std::optional<std::string>("$B,3,\"" + c.expected + "\""));
  }
}

TEST_F(RMonitorRecords, ExtendedPassingTextIsQuotedSafely) {
  warmUp();
  // The free text follows the same rules as a description: the quote turns into ' and CR LF into
  // two spaces.
  server->addPassingEx(7, "", 1007, 0, 1000, "PIT\"IN\r\n");
  server->addPassingEx(7, "", 1007, 0, 2000, "PITOUT");
  server->commitRecords();
  EXPECT_EQ(batch(), (Lines{"$JX,\"7\",\"00:00:00.000\",\"00:00:01.000\",\"PIT'IN  \"",
                            "$JX,\"7\",\"00:00:00.000\",\"00:00:02.000\",\"PITOUT\""}));
}

TEST_F(RMonitorRecords, AnEditedNameWaitsForTheCommitAndAnUnknownTransponderGivesNothing) {
  warmUp();
  // The name comes in as UTF-16 and goes out as ANSI bytes. The competitor is found by its
  // transponder, 1008, and gets a new "$A" without the "$J" that an announcement adds.
  server->sendCompetitor(1008, u"Смирнов Алексей");
  server->sendCompetitor(4444, u"Никто Никто");
  EXPECT_EQ(batch(), Lines{});
  server->commitRecords();
  EXPECT_EQ(batch(), Lines{ansi("$A,\"8\",\"8\",1008,\"Алексей\",\"Смирнов\",\" \",0")});
}

TEST_F(RMonitorRecords, RecordsQueuedBeforeANewRunGoOutFirstAndTheTablesStartEmpty) {
  warmUp();
  // Left uncommitted on purpose: it belongs to run 12, and the single commit below must send it
  // ahead of the records of run 13.
  server->addPassing(7, "", 1007, 60000, 60000);
  server->newRun(13, "Next");
  server->setRacePosition(0, 1007, 1, 60000);  // not in the new run's tables
  // The new run has forgotten 1007, so the name is needed again and another "$A" goes out. The
  // total of 1000 ms in the "$G" record also shows that nothing of the earlier 60000 remains.
  server->addPassing(7, ansi("Иванов Иван"), 1007, 1000, 1000);
  server->commitRecords();
  const Lines expected = {
      "$J,\"7\",\"00:01:00.000\",\"00:01:00.000\"",
      "$I,\"07:08:09\",\"05 Mar 2024\"",
      "$B,13,\"Next\"",
      ansi("$A,\"7\",\"7\",1007,\"Иван\",\"Иванов\",\" \",0"),
      "$J,\"7\",\"00:00:01.000\",\"00:00:01.000\"",
      "$G,1,\"7\",0,\"00:00:01.000\"",
      "$H,1,\"7\",0,\"00:00:00.000\"",
  };
  EXPECT_EQ(batch(), expected);
}

TEST_F(RMonitorRecords, TheInitRecordUsesEnglishMonthsUnderARussianLocale) {
  // The locale holds for the whole process, the server's thread included. Without the check a
  // missing locale would leave the old one active and the test would pass without proving
  // anything.
  const char* set = std::setlocale(LC_ALL, "ru_RU.UTF-8");
  ASSERT_NE(set, nullptr) << "the ru_RU.UTF-8 locale is not installed (scripts/deps.sh generates it)";
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int month = 1; month <= 12; ++month) {
    rmtest::TFixedClock monthClock{{2025, month, 1, 23, 59, 58, 0}};
    platform::setClock(&monthClock);
    server->newRun(month, "");
    server->commitRecords();
    Lines got = batch();
    // Put back only after the batch has been read, as the server reads the clock while it makes
    // the records, and before monthClock goes out of scope at the end of the pass.
    platform::setClock(&clock);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::string("$I,\"23:59:58\",\"01 ") + months[month - 1] + " 2025\"");
  }
  // Later tests in the same process would otherwise run under the Russian locale.
  std::setlocale(LC_ALL, "C");
}

// The greeting is the one record pair a single client gets.
TEST_F(RMonitorRecords, TheGreetingGoesToTheNewClientOnly) {
  server->newRun(4, "Practice");
  server->commitRecords();
  ASSERT_EQ(batch().size(), 2u);
  auto second = rmtest::TLineClient(server->listeningPort());
  EXPECT_EQ(second.readLine(), std::optional<std::string>("$I,\"07:08:09\",\"05 Mar 2024\""));
  EXPECT_EQ(second.readLine(), std::optional<std::string>("$B,4,\"Practice\""));
  // The first client got nothing from that.
  EXPECT_EQ(batch(), Lines{});
}

// Without the fixture no fixed clock is set, so only the start of the "$I" record can be compared.
TEST(RMonitorGreeting, BeforeTheFirstRunTheGreetingHasRunZeroAndNoDescription) {
  auto server = rmtest::startServer();
  rmtest::TLineClient client(server->listeningPort());
  auto init = client.readLine();
  ASSERT_TRUE(init);
  EXPECT_EQ(init->rfind("$I,\"", 0), 0u);
  EXPECT_EQ(client.readLine(), std::optional<std::string>("$B,0,\"\""));
}

namespace {

// A clock that holds the first caller after arming until released: it stops the worker
// between taking the heartbeat values and sending them.
class TGateClock : public platform::TClock {
 public:
  // Disarms itself before it waits, so one caller is held and later ones pass straight through.
  // The wait gives up the mutex, which lets waitHeld() and release() in, and its condition guards
  // against waking by chance.
  platform::TDateTime localNow() const override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (armed_) {
      armed_ = false;
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !held_; });
    }
    // The fraction .5 is half a day, which gives the 12:00:00 in the records expected below.
    return 45000.5;
  }
  void arm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
  }
  // Returns at once if a caller is already held, so it doesn't matter which thread gets there
  // first.
  void waitHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return held_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }

 private:
  // Mutable because localNow() is const and still has to lock and change the state.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable bool armed_ = false;
  mutable bool held_ = false;
};

}  // namespace

TEST(RMonitorHeartbeat, CallsWithinOnePassGiveOneRecordWithTheLastValues) {
  TGateClock gate;
  rmtest::TClockGuard guard(&gate);
  auto server = rmtest::startServer();
  auto client = rmtest::connectGreeted(*server);
  // Armed only after the greeting, which reads the clock for its "$I" record and would otherwise
  // be the call that is held.
  gate.arm();
  server->setHeartbeat(1, 1, 1, 0);
  gate.waitHeld();  // the worker has taken (1, 1, 1) and waits to send it
  // These 49 calls all fall while the worker is held. Each overwrites the one before, so (50, 50,
  // 50) with flag 1 is all that is left to send.
  for (int i = 2; i <= 50; ++i) server->setHeartbeat(i, i, i, 1);
  gate.release();
  // The held record still has the values taken before the wait, with flag 0, although newer ones
  // were set in the meantime.
  EXPECT_EQ(client->readLine(), std::optional<std::string>("$F,1,\"00:00:01\",\"12:00:00\",\"00:00:01\",\"Green \""));
  EXPECT_EQ(client->readLine(), std::optional<std::string>("$F,50,\"00:00:50\",\"12:00:00\",\"00:00:50\",\"Yellow\""));
  // The server has to stop first: reading to the end needs the connection closed.
  server->terminate();
  server->waitFor();
  EXPECT_TRUE(client->readsToEnd());
}
