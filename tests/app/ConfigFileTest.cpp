/*
 * Pins down the settings file record by record, from settings to bytes and from bytes back to
 * values, with no window involved. The first test compares the bytes with a hand-written text and
 * with what lands on disk, and the second sends settings through bytes and parse. The other two
 * feed parse with text of their own: old, absent or unreadable versions, records out of place and
 * numbers too big for an int. No state is shared, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>

#include "app/TConfigFile.h"
#include "platform/FileSystem.h"
#include "tests/TempDir.h"

namespace {
// The zero byte is added as a counted string: inside a plain literal it would end the text there
// and the line end would be lost.
std::string z(const std::string& line) { return line + std::string(1, '\0') + "\r\n"; }
}  // namespace

TEST(ConfigFile, TheBytesOfASmallTree) {
  TConfigSettings settings;
  settings.eventPath = "/home/op/Documents/Kestrova/Data/Events/{0F}";
  settings.state = 2;
  settings.mainWindow = {"mainForm", 10, 20, 1008, 677};
  settings.controls = {{"regPanel", 0, 0, 489, 600}, {"lvSchedule", 4, 18, 249, 560}};
  settings.showSectors = true;
  settings.portName = "/dev/ttyUSB0";
  settings.baudRate = "115200";
  // The order counts, as the whole text is compared. State and position are written for the main
  // window only; the other controls have just their four geometry records.
  const std::string expected = z("VERSION:2") + z("EVENTPATH:/home/op/Documents/Kestrova/Data/Events/{0F}") +
                               z("WINDOW:mainForm") + z("STATE:2") + z("POSITION:4") + z("LEFT:10") + z("TOP:20") +
                               z("WIDTH:1008") + z("HEIGHT:677") + z("WINDOW:regPanel") + z("LEFT:0") + z("TOP:0") +
                               z("WIDTH:489") + z("HEIGHT:600") + z("WINDOW:lvSchedule") + z("LEFT:4") + z("TOP:18") +
                               z("WIDTH:249") + z("HEIGHT:560") + z("SHOWSECTORSCB:1") +
                               z("RMONITORSERIALPORT:/dev/ttyUSB0") + z("RMONITORBAUDRATE:115200");
  EXPECT_EQ(TConfigFile::bytes(settings), expected);

  TempDir temp;
  // Reading the file back raw shows that saving changes neither the zero bytes nor the line ends.
  ASSERT_TRUE(TConfigFile::save(temp.path() / "config.ini", settings));
  std::string stored;
  ASSERT_TRUE(platform::readFile(temp.path() / "config.ini", stored));
  EXPECT_EQ(stored, expected);
}

TEST(ConfigFile, WhatIsWrittenReadsBack) {
  TConfigSettings settings;
  settings.eventPath = "/data/Events/Default";
  settings.mainWindow = {"mainForm", -4, 7, 800, 600};
  settings.controls = {{"schedulePanel", 0, 0, 300, 500}};
  settings.portName = "COM3";
  settings.baudRate = "9600";
  const TConfigContents read = TConfigFile::parse(TConfigFile::bytes(settings));
  EXPECT_FALSE(read.migrate);
  EXPECT_EQ(read.eventPath, std::optional<std::string>("/data/Events/Default"));
  using F = TConfigContents::TField;
  // Parsing gives one flat list in file order, each value with the window it belongs to: five for
  // mainForm and four for schedulePanel. The state was never set and comes back as 0, and the
  // position record yields no value.
  const std::vector<std::tuple<std::string, F, int>> expected = {
      {"mainForm", F::State, 0},    {"mainForm", F::Left, -4},        {"mainForm", F::Top, 7},
      {"mainForm", F::Width, 800},  {"mainForm", F::Height, 600},     {"schedulePanel", F::Left, 0},
      {"schedulePanel", F::Top, 0}, {"schedulePanel", F::Width, 300}, {"schedulePanel", F::Height, 500}};
  ASSERT_EQ(read.windowValues.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(read.windowValues[i].window, std::get<0>(expected[i])) << i;
    EXPECT_EQ(read.windowValues[i].field, std::get<1>(expected[i])) << i;
    EXPECT_EQ(read.windowValues[i].value, std::get<2>(expected[i])) << i;
  }
  // A flag that was left false reads back as a value that is present, not as a missing one.
  EXPECT_EQ(read.showSectors, std::optional<bool>(false));
  EXPECT_EQ(read.portName, std::optional<std::string>("COM3"));
  EXPECT_EQ(read.baudRate, std::optional<std::string>("9600"));
}

TEST(ConfigFile, VersionsAndStrayRecords) {
  struct Case {
    const char* name;
    std::string bytes;
    bool migrate;
    std::size_t windowValues;
  };
  // Only a file whose version reads as 2 escapes migration here; a later VERSION:1 undoes an
  // earlier VERSION:2. Geometry with no WINDOW record before it belongs to nobody and is dropped,
  // so three such records leave 0 values.
  const Case cases[] = {
      {"empty file", "", true, 0},
      {"version 2", z("VERSION:2"), false, 0},
      {"version 1", z("VERSION:1"), true, 0},
      {"version 1 after 2", z("VERSION:2") + z("VERSION:1"), true, 0},
      {"no version", z("EVENTPATH:/x"), true, 0},
      {"unreadable version", z("VERSION:two"), true, 0},
      {"geometry before any window", z("VERSION:2") + z("LEFT:5") + z("STATE:2") + z("WIDTH:7"), false, 0},
      {"no zero byte, LF only", "VERSION:2\nWINDOW:mainForm\nWIDTH:7\n", false, 1},
  };
  for (const Case& c : cases) {
    const TConfigContents read = TConfigFile::parse(c.bytes);
    EXPECT_EQ(read.migrate, c.migrate) << c.name;
    EXPECT_EQ(read.windowValues.size(), c.windowValues) << c.name;
  }
  EXPECT_EQ(TConfigFile::parse("EVENTPATH:/a b\r\n").eventPath, std::optional<std::string>("/a b"));
  // A missing file gives no contents at all, unlike an empty one, which parses and asks for
  // migration.
  EXPECT_FALSE(TConfigFile::read("/nonexistent/config.ini").has_value());
}

// The C library's "%d" wraps a number past the range of int round to an unrelated value
// (TOP:99999999999 became 1215752191, WIDTH:4294967296 became 0); here it is the nearest int.
TEST(ConfigFile, NumbersPastTheRangeOfIntReadAsTheNearestInt) {
  // The figures are chosen so that wrapping would show: STATE:-4294967294 would become 2, a
  // believable state, and the sectors flag 4294967296 would become 0, that is false. " -17x" reads
  // as -17: the leading space is skipped and reading stops at the letter. The second LEFT is kept
  // beside the first, not merged with it.
  const TConfigContents read =
      TConfigFile::parse(z("VERSION:99999999999") + z("WINDOW:mainForm") + z("TOP:99999999999") +
                         z("LEFT:-99999999999") + z("WIDTH:4294967296") + z("HEIGHT:99999999999999999999999") +
                         z("STATE:-4294967294") + z("LEFT: -17x") + z("SHOWSECTORSCB:4294967296"));
  EXPECT_FALSE(read.migrate);
  using F = TConfigContents::TField;
  const std::vector<std::pair<F, int>> expected = {{F::Top, INT_MAX},    {F::Left, INT_MIN},  {F::Width, INT_MAX},
                                                   {F::Height, INT_MAX}, {F::State, INT_MIN}, {F::Left, -17}};
  ASSERT_EQ(read.windowValues.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(read.windowValues[i].field, expected[i].first) << i;
    EXPECT_EQ(read.windowValues[i].value, expected[i].second) << i;
  }
  EXPECT_EQ(read.showSectors, std::optional<bool>(true));
}
