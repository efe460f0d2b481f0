/*
 * Checks the race list built from a folder of events: scan makes one item for each event folder
 * and sort puts the items in order. Dated events have negative sort keys and undated ones positive
 * keys, so a single descending order shows the undated first and then the newest dates. The date
 * parser and the packing of file times are also tested by themselves.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/TRaceList.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "tests/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR LF as given, and streaming a std::string writes its zero bytes too.
void writeEvent(const fs::path& folder, const std::string& lines) {
  fs::create_directories(folder);
  std::ofstream(folder / "default.evt", std::ios::binary) << lines;
}

std::string rec(const std::string& key, const std::string& text) { return key + text + std::string(1, '\0') + "\r\n"; }

// Days become seconds and are cut to 32 bits; values from 2^31 on turn negative, for instance
// 3000000000 into -1294967296. The order among dates is kept.
std::int32_t keyOf(int year, int month, int day) {
  const auto seconds = static_cast<std::int64_t>(*platform::encodeDate(year, month, day) * 86400.0);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds));
}

}  // namespace

TEST(RaceList, DatedEventsListNewestFirstAndUndatedOnesBeforeThem) {
  TempDir temp;
  const fs::path events = temp.path();
  // The name has to be the first EVENT text that is not empty: neither the blank line, nor the
  // second line, nor the "late" one after the date.
  const std::string multiLine = rec("EVENT:", "") + rec("EVENT:", platform::utf8ToCp1251("Кубок")) +
                                rec("EVENT:", platform::utf8ToCp1251("второй строкой"));
  writeEvent(events / "a", multiLine + rec("STARTDATE:", "01.03.2017") + rec("EVENT:", "late"));
  writeEvent(events / "b", rec("EVENT:", "B") + rec("STARTDATE:", "15.05.2018"));
  writeEvent(events / "c", rec("EVENT:", "C") + rec("STARTDATE:", "02.02.2016"));
  writeEvent(events / "short year", rec("EVENT:", "S") + rec("STARTDATE:", "01.03.17"));
  writeEvent(events / "no date", rec("EVENT:", "N"));
  writeEvent(events / "impossible", rec("EVENT:", "I") + rec("STARTDATE:", "31.02.2017"));
  writeEvent(events / "garbage", rec("EVENT:", "G") + rec("STARTDATE:", "garbage"));
  // A folder without an event file is still listed, with an empty name, while the hidden folder
  // and the stray file are not: seven written events and this one make 8.
  fs::create_directories(events / "empty");
  fs::create_directories(events / ".hidden");
  std::ofstream(events / "stray.txt") << "x";

  std::vector<TRaceItem> races = raceList::scan(events);
  raceList::sort(races);
  std::vector<std::string> order;
  for (const TRaceItem& race : races) order.push_back(fs::path(race.folder).filename().string());
  ASSERT_EQ(order.size(), 8u);
  // Undated folders carry their folder time (positive) and come first, in folder order.
  const std::vector<std::string> undated(order.begin(), order.begin() + 4);
  EXPECT_EQ(undated, (std::vector<std::string>{"empty", "garbage", "impossible", "no date"}));
  EXPECT_EQ(order[4], "b");
  // Both dates mean 1 March 2017, so the keys are equal and either order is right.
  EXPECT_TRUE((order[5] == "a" && order[6] == "short year") || (order[5] == "short year" && order[6] == "a"));
  EXPECT_EQ(order[7], "c");

  for (const TRaceItem& race : races) {
    const std::string entry = fs::path(race.folder).filename().string();
    EXPECT_EQ(race.folder, (events / entry).string());
    if (entry == "a") {
      EXPECT_EQ(race.name, platform::utf8ToCp1251("Кубок"));
      EXPECT_EQ(race.sortKey, keyOf(2017, 3, 1));
      EXPECT_LT(race.sortKey, 0);
    }
    if (entry == "short year") {
      EXPECT_EQ(race.sortKey, keyOf(2017, 3, 1));
    }
    if (entry == "empty") {
      EXPECT_EQ(race.name, "");
    }
    if (entry == "empty" || entry == "garbage" || entry == "impossible" || entry == "no date") {
      EXPECT_GT(race.sortKey, 0) << entry;
    }
  }
}

TEST(RaceList, StartDates) {
  struct Case {
    const char* text;
    std::optional<double> date;
  };
  // Two-digit years are completed to 2017 and 1990. Impossible days, a three-digit year, other
  // separators and trailing text give no date.
  const Case cases[] = {{"01.03.2017", platform::encodeDate(2017, 3, 1)},
                        {"1.3.2017", platform::encodeDate(2017, 3, 1)},
                        {"29.02.2016", platform::encodeDate(2016, 2, 29)},
                        {"01.03.17", platform::encodeDate(2017, 3, 1)},
                        {"01.03.90", platform::encodeDate(1990, 3, 1)},
                        {"29.02.2017", std::nullopt},
                        {"31.02.2017", std::nullopt},
                        {"01.13.2017", std::nullopt},
                        {"01.03.201", std::nullopt},
                        {"01-03-2017", std::nullopt},
                        {"", std::nullopt},
                        {"garbage", std::nullopt},
                        {"01.03.2017 12:00", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(raceList::parseStartDate(c.text), c.date) << c.text;
}

TEST(RaceList, PackedFileTimes) {
  std::tm local{};
  local.tm_year = 2018 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 15;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 31;
  // Minus one lets mktime decide about daylight saving, so the hour stays 13 in any time zone.
  local.tm_isdst = -1;
  const std::time_t time = std::mktime(&local);
  // The high word holds years since 1980, month and day; the low word holds hour, minute and
  // seconds halved, so 31 becomes 15.
  EXPECT_EQ(raceList::packedFileTime(time), ((38 << 9 | 5 << 5 | 15) << 16) | (13 << 11 | 45 << 5 | 15));
}
