// The run dialog's decisions without its widgets: encodings, the laps text, visibility,
// the whole-number failure rules and the start offered to the next run.

#include <gtest/gtest.h>

#include <random>

#include "PromptRecorder.h"
#include "app/TRunSettingsValues.h"
#include "core/TRun.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"

using namespace runsettings;

namespace {

// Each split is checked as one number, a * 100 + b, so 1 minute 35 seconds reads as 135 and 1 hour
// 30 minutes as 130.
TEST(RunSettingsValues, TimeEncodings) {
  EXPECT_EQ(minSecToMs(1, 30), 90000);
  int a = 0, b = 0;
  msToMinSec(95000, a, b);
  EXPECT_EQ(a * 100 + b, 135);
  // 95500 ms is 1 minute 35.5 seconds; the half second is cut, not rounded, so the split still
  // gives 135.
  msToMinSec(95500, a, b);
  EXPECT_EQ(a * 100 + b, 135);
  EXPECT_EQ(hourMinToMs(1, 30), 5400000);
  EXPECT_EQ(minSecToMs(10, 0), 600000);
  msToHourMin(5400000, a, b);
  EXPECT_EQ(a * 100 + b, 130);
  // A 24-hour race by time.
  EXPECT_EQ(hourMinToMs(24, 0), 86400000);
  // Hours run on past a day instead of wrapping: 24 hours and 5 minutes split into 24 and 5, read
  // as 2405.
  msToHourMin(86400000 + 5 * 60000, a, b);
  EXPECT_EQ(a * 100 + b, 2405);
}

TEST(RunSettingsValues, DurationText) {
  struct Case {
    const char* text;
    std::int32_t ms;  // -1: no duration
  };
  // Only two digits, a colon and two digits make a duration, with minutes up to 59. "00:00" is a
  // real duration of zero and must stay distinct from no duration, which is why the table marks
  // the latter with -1.
  const Case cases[] = {
      {"00:10", 600000}, {"01:30", 5400000}, {"99:59", 359940000}, {"00:00", 0},  {"24:00", 86400000},
      {"25:", -1},       {"25:__", -1},      {"1:5", -1},          {"13:0", -1},  {"10:60", -1},
      {"", -1},          {"0130", -1},       {"01:3x", -1},        {"-1:30", -1}, {"100:00", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::int32_t> ms = parseDuration(c.text);
    EXPECT_EQ(ms.value_or(-1), c.ms);
  }
}

// Parsing stops at the first bad item and keeps the laps read before it, so "2,x,6" gives {2} with
// ok false. Blank text is a valid empty list, while a comma with no number after it is a failure.
// Spaces separate numbers as commas do.
TEST(RunSettingsValues, LapsListParser) {
  struct Case {
    const char* text;
    std::vector<std::int32_t> laps;
    bool ok;
  };
  const Case cases[] = {
      {"2,4, 6", {2, 4, 6}, true}, {"2,x,6", {2}, false},   {"2,,4", {2}, false}, {"2,4,", {2, 4}, false},
      {"2 4", {2, 4}, true},       {"", {}, true},          {"  ", {}, true},     {",", {}, false},
      {"-1,0", {-1, 0}, true},     {" 7 ,8", {7, 8}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TLapsList list = parseLapsList(c.text);
    EXPECT_EQ(list.laps, c.laps);
    EXPECT_EQ(list.ok, c.ok);
  }
  // The fixed seed makes a failing list repeatable. Lists hold 0 to 5 laps from -100 to 1899, so
  // the empty list and negative numbers go through the round trip too.
  std::mt19937 random(24);
  for (int i = 0; i < 200; ++i) {
    std::vector<std::int32_t> laps(random() % 6);
    for (auto& lap : laps) lap = static_cast<std::int32_t>(random() % 2000) - 100;
    const TLapsList back = parseLapsList(formatLapsList(laps));
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.laps, laps);
  }
  EXPECT_EQ(formatLapsList({2, 4, 6}), "2,4,6");
}

TEST(RunSettingsValues, Visibility) {
  for (int mode = -1; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    const auto f = finishFields(mode);
    // Modes outside 0 to 2 give no answer at all instead of a set of hidden fields; -1 is the
    // index a combo box has with nothing chosen.
    if (mode < 0 || mode > 2) {
      EXPECT_FALSE(f);
      continue;
    }
    ASSERT_TRUE(f);
    EXPECT_EQ(f->totalLaps, mode == 1);
    EXPECT_EQ(f->duration, mode == 2);
    EXPECT_EQ(f->extraLaps, mode == 2);
    EXPECT_EQ(f->closeImmediately, mode == 2);
  }
  for (int req = -1; req <= 6; ++req) {
    SCOPED_TRACE(req);
    const auto f = qualReqFields(req);
    // Of the valid requirements 0 to 5, numbers 0 and 5 show neither field, and none shows both.
    if (req < 0 || req > 5) {
      EXPECT_FALSE(f);
      continue;
    }
    EXPECT_EQ(f->number, req == 1 || req == 3 || req == 4);
    EXPECT_EQ(f->time, req == 2);
  }
  for (int mode = -1; mode <= 3; ++mode) EXPECT_EQ(qualLapsTextShown(mode), mode > 0);
  // Run modes 0 and 1 lead to sort mode 0, and 2 leads to 1. An unset run mode gives no value,
  // which is different from sort mode 0.
  EXPECT_EQ(sortForRunMode(0), 0);
  EXPECT_EQ(sortForRunMode(1), 0);
  EXPECT_EQ(sortForRunMode(2), 1);
  EXPECT_FALSE(sortForRunMode(-1));
}

// Template names match without regard to case, Cyrillic letters in the ANSI code page included.
// Schema names are case sensitive, and of equal names the last wins: "A" stands at 1 and 3 and
// gives 3.
TEST(RunSettingsValues, TemplateAndSchemaSelection) {
  const std::vector<std::string> templates{"default.xml", platform::ansi("Гонка.XML"), "race.xml"};
  EXPECT_EQ(templateIndex(templates, "DEFAULT.xml"), 0);
  EXPECT_EQ(templateIndex(templates, platform::ansi("гонка.xml")), 1);
  EXPECT_EQ(templateIndex(templates, "missing.xml"), -1);
  const std::vector<std::string> schemas{"", "A", "a", "A"};
  EXPECT_EQ(schemaIndex(schemas, "A"), 3);
  EXPECT_EQ(schemaIndex(schemas, "a"), 2);
  EXPECT_EQ(schemaIndex(schemas, "B"), -1);
}

// Every stored value of a run, with values the controls could not show exactly.
void randomise(TRun& run, std::mt19937& random) {
  // Both ends are included: pick(-1, 4) has six possible results, -1 to 4.
  auto pick = [&](int low, int high) {
    return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
  };
  run.setRunName("run " + std::to_string(pick(0, 99)));
  run.setStartDate(pick(40000, 50000));
  // A time of day in whole milliseconds as a fraction of a day, so it mostly has seconds that
  // asShown cuts off.
  run.setStartTime(pick(0, 86399999) / 86400000.0);
  // The mode ranges here reach past both ends of their lists, so that indexes with no entry also
  // have to survive an OK.
  run.setRunMode(pick(-1, 4));
  run.setStartMode(pick(-1, 3));
  run.setZeroLap(pick(0, 1));
  run.setMinLapTime(pick(0, 3000000));
  run.setFinishMode(pick(-1, 3));
  run.setTotalLaps(pick(-5, 500));
  // Goes up to about 111 hours, beyond the 99:59 the duration field can show.
  run.setTotalTime(pick(0, 400000000));
  run.setExtraLaps(pick(0, 5));
  run.closeImmediately = pick(0, 1);
  run.setQualLapsMode(pick(0, 3));
  run.clearQualLapsList();
  // The list is filled in mode 3 alone and may stay empty; the other modes set the count instead.
  if (run.getQualLapsMode() == 3)
    for (int i = pick(0, 4); i > 0; --i) run.addQualLapsListItem(pick(1, 50));
  else
    run.setQualLapsCount(pick(1, 9));
  run.pointsSchemaName = pick(0, 1) ? "schema" : "";
  run.setQualReq(pick(-1, 7));
  run.setQualNum(pick(0, 99));
  run.setQualTime(pick(0, 3000000));
  run.setSortMode(pick(-1, 3));
  run.setPrintHeader(pick(0, 1) ? "line 1\r\nline 2" : "");
  run.setReportTemplate(pick(0, 1) ? "default.xml" : "Missing.XML");
  run.setSplitClasses(pick(0, 1));
  run.setPrintDetailedLaps(pick(0, 1));
}

// What the widgets could show of a value: whole minutes and seconds up to 23:59, a duration
// up to 99:59 in whole minutes, an index the list has.
TRunSettingsValues asShown(TRunSettingsValues v) {
  // Anything past 23 minutes becomes 23:59 as a whole, so 50:00 is shown as 23:59, which is
  // 1439000 ms.
  auto clampMinSec = [](std::int32_t ms) {
    int m = 0, s = 0;
    msToMinSec(ms, m, s);
    return m > 23 ? minSecToMs(23, 59) : minSecToMs(m, s);
  };
  auto index = [](std::int32_t value, int count) { return value >= 0 && value < count ? value : -1; };
  // A day has 1440 minutes; the fraction is cut to a whole minute.
  v.startTime = std::trunc(v.startTime * 1440) / 1440;
  v.minLapMs = clampMinSec(v.minLapMs);
  v.qualTimeMs = clampMinSec(v.qualTimeMs);
  int h = 0, m = 0;
  msToHourMin(v.durationMs, h, m);
  // Hours alone are capped and the minutes stay: 111:06 keeps its 6 minutes.
  v.durationMs = hourMinToMs(std::min(h, kMaxDurationHours), m);
  v.runMode = index(v.runMode, 3);
  v.startMode = index(v.startMode, 3);
  v.finishMode = index(v.finishMode, 3);
  v.qualReq = index(v.qualReq, 6);
  v.sortMode = index(v.sortMode, 3);
  return v;
}

// With nothing changed, the shown values are passed as the current ones too. keepUntouched must
// then return the stored value for each field, even where the control showed something rounded,
// capped or empty.
TEST(RunSettingsValues, PlainOkOfAStoredRunChangesNothing) {
  PromptRecorder prompts;
  std::mt19937 random(2024);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    TRun run(1, "run", "", nullptr, nullptr);
    randomise(run, random);
    const TRunSettingsValues stored = TRunSettingsValues::fromRun(run);
    const TRunSettingsValues shown = asShown(stored);
    // The values go into a second run under another name, so a field that storeInto skipped would
    // not match by having been there already.
    TRun back(1, "other", "", nullptr, nullptr);
    // Storing leaves the count alone in modes 0 and 3, so the second run is given the same count
    // beforehand.
    back.setQualLapsCount(run.getQualLapsCount());
    TRunSettingsValues::keepUntouched(stored, shown, shown).storeInto(back, false);
    EXPECT_EQ(TRunSettingsValues::fromRun(back), stored);
    EXPECT_EQ(back.qualLapsList(), run.qualLapsList());
  }
  EXPECT_TRUE(prompts.shown.empty());
}

// The stored 95500 shows as 95000. Once the control is moved to 1:30 it no longer equals what was
// shown, so 90000 is stored; left alone, the run would keep 95500.
TEST(RunSettingsValues, AChangedControlStoresWhatItShows) {
  TRun run(1, "run", "", nullptr, nullptr);
  run.setMinLapTime(95500);
  const TRunSettingsValues stored = TRunSettingsValues::fromRun(run);
  const TRunSettingsValues shown = asShown(stored);
  EXPECT_EQ(shown.minLapMs, 95000);
  TRunSettingsValues now = shown;
  now.minLapMs = minSecToMs(1, 30);
  TRunSettingsValues::keepUntouched(stored, shown, now).storeInto(run, false);
  EXPECT_EQ(run.getMinLapTime(), 90000);
}

// The stored name "Gone" shows as the empty entry, so comparing shown with current cannot tell a
// deliberate choice of that entry from no action. pointsSchemaPicked decides: without it "Gone"
// stays, with it the name is cleared.
TEST(RunSettingsValues, APickedSchemaEntryIsStoredEvenWhenItLooksUnchanged) {
  TRunSettingsValues stored;
  stored.pointsSchemaName = "Gone";
  TRunSettingsValues shown;  // the list shows its empty entry
  EXPECT_EQ(TRunSettingsValues::keepUntouched(stored, shown, shown).pointsSchemaName, "Gone");
  TRunSettingsValues picked = shown;
  picked.pointsSchemaPicked = true;
  EXPECT_EQ(TRunSettingsValues::keepUntouched(stored, shown, picked).pointsSchemaName, "");
}

TEST(RunSettingsValues, FailureTable) {
  struct Case {
    bool isAdd;
    const char* totalLaps;
    const char* qualNumber;
    const char* extraLaps;
    std::int32_t wantTotalLaps, wantQualNum, wantExtraLaps;
  };
  // Text that is no whole number ends as 0 in an added run and leaves an edited run's 7, 8 or 9 in
  // place. A leading space or plus sign is accepted, but "1x" is refused, not read as 1.
  const Case cases[] = {
      {true, "x", "", "y", 0, 0, 0},
      {false, "x", "", "y", 7, 8, 9},
      {true, "-3", "0", "2", -3, 0, 2},
      {false, " 12", "+4", "1x", 12, 4, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.totalLaps);
    TRun run(1, "run", "", nullptr, nullptr);
    if (!c.isAdd) {
      run.setTotalLaps(7);
      run.setQualNum(8);
      run.setExtraLaps(9);
    }
    TRunSettingsValues v;
    v.totalLapsText = c.totalLaps;
    v.qualNumberText = c.qualNumber;
    v.extraLapsText = c.extraLaps;
    v.runName = "typed";
    v.storeInto(run, c.isAdd);
    EXPECT_EQ(run.getTotalLaps(), c.wantTotalLaps);
    EXPECT_EQ(run.getQualNum(), c.wantQualNum);
    EXPECT_EQ(run.getExtraLaps(), c.wantExtraLaps);
    // The typed name is stored on an edit but not on an add, where the run keeps the name it was
    // made with.
    EXPECT_EQ(run.getRunName(), c.isAdd ? "run" : "typed");
  }
}

TEST(RunSettingsValues, QualificationLapsFailures) {
  struct Case {
    std::int32_t mode;
    const char* text;
    std::int32_t wantCount;
    std::vector<std::int32_t> wantList;
    const char* message;  // UTF-8, empty for none
  };
  // Mode 0 ignores the text and leaves count and list alone. Modes 1 and 2 read a count and empty
  // the list; unreadable text sets the count to 1 with a message. Mode 3 replaces the list, keeps
  // the laps before a bad item and reports it, and takes empty text as an empty list without a
  // message.
  const Case cases[] = {
      {0, "x", 5, {9}, ""}, {1, "", 1, {}, "Ошибка при вводе количества зачетных кругов!"},
      {2, "4", 4, {}, ""},  {3, "2,x,6", 5, {2}, "Ошибка при вводе перечня зачетных кругов!"},
      {3, "", 5, {}, ""},   {3, "2,4, 6", 5, {2, 4, 6}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh recorder for each case, so the size checked below counts this case's messages alone.
    PromptRecorder prompts;
    TRun run(1, "run", "", nullptr, nullptr);
    run.setQualLapsCount(5);
    run.addQualLapsListItem(9);
    TRunSettingsValues v;
    v.qualLapsMode = c.mode;
    v.qualLapsText = c.text;
    v.storeInto(run, false);
    // The mode is stored even when its text fails.
    EXPECT_EQ(run.getQualLapsMode(), c.mode);
    EXPECT_EQ(run.getQualLapsCount(), c.wantCount);
    EXPECT_EQ(run.qualLapsList(), c.wantList);
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(prompts.shown.empty());
    } else {
      ASSERT_EQ(prompts.shown.size(), 1u);
      EXPECT_EQ(prompts.shown[0].text, platform::ansi(c.message));
      EXPECT_EQ(prompts.shown[0].caption, platform::ansi("Ошибка"));
      EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Error);
    }
  }
}

TEST(RunSettingsValues, NextRunStart) {
  platform::TManualClock clock;
  clock.setSystemMs(1700000000000ULL);
  platform::setClock(&clock);
  // Zero means no start has been offered yet, so the first call takes the current time.
  nextRunStart = 0;
  const platform::TDateTime now = clock.localNow();
  EXPECT_DOUBLE_EQ(offeredRunStart(), now);
  clock.advance(3600000);
  EXPECT_DOUBLE_EQ(offeredRunStart(), now) << "offered once, kept until the next add";
  // The whole part of a date value is the day and the fraction the time of day; the proposal takes
  // them separately.
  const double day = std::trunc(now);
  const double time = now - day;
  // With 0 as the third argument the 25 minutes are ignored and the next start is ten minutes
  // later; with 2 it follows after the full 25 minutes.
  proposeNextRunStart(day, time, 0, 25 * 60000);
  EXPECT_NEAR(offeredRunStart(), now + 10.0 / 1440, 1e-9);
  proposeNextRunStart(day, time, 2, 25 * 60000);
  EXPECT_NEAR(offeredRunStart(), now + 25.0 / 1440, 1e-9);
  // The clock is local to this test, so the global pointer to it must be dropped before it goes
  // out of scope, and the offered start must not reach later tests.
  platform::setClock(nullptr);
  nextRunStart = 0;
}

}  // namespace
