/*
 * Builds a race as timestamped text commands and stores it with a matching event and settings. The
 * script starts from each driver's finish-line times, which pit stops then shift; sector and pit
 * passings are placed between them, and the lines, gathered driver by driver, are sorted by time
 * last. The writer fills an event in memory, saves it, then writes the settings and the script,
 * stopping at the first failure. Both halves number drivers by their position in the entrant
 * table, and that position ties a transponder in the script to a competitor in the event.
 */
#include "app/demo/DemoRace.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

#include "app/TConfigFile.h"
#include "app/TDataFolders.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "event/TClassInfo.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/TextFormat.h"

namespace demo {

namespace {

// classIndex is a position in kClasses, not a stored class id; writeDemo translates it through
// classIds.
struct Entrant {
  const char* name;
  const char* model;
  int classIndex;
};

// In grid order; the pace of each follows it roughly, so the race has a few overtakes.
constexpr Entrant kEntrants[kCompetitors] = {
    {"Иванов Алексей", "Tony Kart", 1},    {"Петров Борис", "CRG", 0},          {"Сидоров Виктор", "Birel", 2},
    {"Кузнецов Глеб", "Tony Kart", 1},     {"Смирнов Денис", "Kosmic", 0},      {"Попов Евгений", "CRG", 2},
    {"Волков Жан", "Birel", 1},            {"Соколов Захар", "Tony Kart", 0},   {"Лебедев Игорь", "Kosmic", 2},
    {"Козлов Кирилл", "CRG", 1},           {"Новиков Лев", "Birel", 0},         {"Морозов Максим", "Tony Kart", 2},
    {"Егоров Никита", "Kosmic", 1},        {"Орлов Олег", "CRG", 0},            {"Павлов Роман", "Birel", 2},
    {"Семёнов Степан", "Tony Kart", 1},    {"Тарасов Тимур", "Kosmic", 0},      {"Фёдоров Фёдор", "CRG", 2},
    {"Хабибуллин Ринат", "Birel", 1},      {"Яковлев Ярослав", "Tony Kart", 0},
};

struct ClassName {
  const char* name;
  const char* shortName;
};
constexpr ClassName kClasses[] = {{"Юниоры", "ЮН"}, {"Взрослые", "ВЗ"}, {"Ветераны", "ВТ"}};

// Milliseconds from the start of the script, like every time in raceScript.
constexpr std::int64_t kStartSignal = 5000;
// Loop numbers as the script writes them; 0 stands for the finish line and is left out of the
// text.
constexpr int kSectorLoop1 = 1;
constexpr int kSectorLoop2 = 2;
constexpr int kPitInLoop = 4;
constexpr int kPitOutLoop = 5;

// The same numbers on every machine: the standard distributions differ between libraries.
class Dice {
 public:
  // Both ends are included, and high must not be below low. The multiplication wraps at 64 bits by
  // design, and the shift drops the low bits, which are the least random in this kind of
  // generator. For between(-6, 6) the span is 13, so the remainder 0 to 12 gives -6 to 6.
  std::int64_t between(std::int64_t low, std::int64_t high) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return low + static_cast<std::int64_t>((state_ >> 33) % static_cast<std::uint64_t>(high - low + 1));
  }

 private:
  // Every call of raceScript starts from this seed. Adding, removing or reordering a draw changes
  // all the values drawn after it.
  std::uint64_t state_ = 20260601;
};

// at is the moment of delivery and the sort key, which for a late passing is not the moment of
// crossing.
struct Line {
  std::int64_t at;
  std::string text;
};

// at is when the transponder crossed. With late 2000, a crossing at 150000 is filed at 152000 and
// its text ends in "late 2000", so the true time can still be worked out.
void addPassing(std::vector<Line>& lines, std::int64_t at, std::int32_t transponder, int loop, int battery,
                std::int64_t late = 0) {
  std::string text = platform::formatText("pass %d", transponder);
  if (loop != 0) text += platform::formatText(" loop %d", loop);
  text += platform::formatText(" battery %d", battery);
  if (late != 0) text += platform::formatText(" late %lld", static_cast<long long>(late));
  lines.push_back({at + late, std::move(text)});
}

std::string utf8ToAnsi(const char* text) { return platform::ansi(text); }

// The whole part of a TDateTime is the day, so floor leaves local midnight.
platform::TDateTime today() {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return std::floor(platform::localDateTimeFromUnixMs(now));
}

}  // namespace

std::string raceScript() {
  Dice dice;
  std::vector<Line> lines;
  lines.push_back({0, "connect"});
  lines.push_back({100, "display 1"});
  lines.push_back({kStartSignal, "signal 1                      # the start box: green"});

  // Every competitor's line crossings: the first opens lap 1 just after the start.
  struct Driver {
    std::int32_t transponder;
    int battery;
    std::vector<std::int64_t> crossings;
  };
  std::vector<Driver> drivers;
  for (int k = 0; k < kCompetitors; ++k) {
    Driver driver{kFirstTransponder + k, static_cast<int>(dice.between(3700, 4200)), {}};
    // Position 0 gets a pace of 24000 to 24900 ms and position 19 one of 25330 to 26230 ms;
    // neighbours overlap, which allows the overtakes.
    const std::int64_t pace = 24000 + k * 70 + dice.between(0, 900);
    // The 350 ms step exceeds the 150 ms spread, so the first crossings keep grid order at least
    // 200 ms apart.
    std::int64_t line = kStartSignal + 2500 + k * 350 + dice.between(0, 150);
    driver.crossings.push_back(line);
    // crossings[0] opens lap 1 and crossings[n] closes lap n, so the indexes below are lap
    // numbers.
    for (int lap = 1; lap <= kRaceLaps + 2; ++lap) {
      line += pace + dice.between(-500, 500);
      driver.crossings.push_back(line);
    }
    drivers.push_back(std::move(driver));
  }
  // Two pit stops: a slow pit lane to the line, then the box; the next lap starts at the line.
  struct PitStop {
    int driver;
    int lap;
  };
  // driver is a grid position counted from 0 and lap the one that ends through the pit lane: {6,
  // 4} is transponder 107 at the end of lap 4.
  constexpr PitStop kPitStops[] = {{6, 4}, {11, 6}};
  constexpr std::int64_t kPitLane = 4000;
  constexpr std::int64_t kInTheBox = 15000;
  for (const PitStop& stop : kPitStops) {
    std::vector<std::int64_t>& crossings = drivers[static_cast<std::size_t>(stop.driver)].crossings;
    const auto lap = static_cast<std::size_t>(stop.lap);
    // The line comes before the box, so the lap of the stop grows by the pit lane only and the
    // time in the box falls into the next one. For {6, 4}, crossing 4 moves by 4000 ms and
    // crossings 5 onwards by 19000.
    crossings[lap] += kPitLane;
    for (std::size_t i = lap + 1; i < crossings.size(); ++i) crossings[i] += kPitLane + kInTheBox;
  }
  // The leader's last lap ends at crossing kRaceLaps; everyone finishes the lap they are on.
  std::int64_t leaderFinish = drivers.front().crossings[kRaceLaps];
  // Taken after the pit shifts, so a stop counts in deciding who finishes first.
  for (const Driver& driver : drivers) leaderFinish = std::min(leaderFinish, driver.crossings[kRaceLaps]);

  for (std::size_t k = 0; k < drivers.size(); ++k) {
    const Driver& driver = drivers[k];
    for (std::size_t lap = 1; lap < driver.crossings.size(); ++lap) {
      const std::int64_t from = driver.crossings[lap - 1];
      const std::int64_t to = driver.crossings[lap];
      // Each lap writes only its closing crossing; the opening one is added for lap 1 alone, or
      // the others would appear twice.
      if (lap == 1) addPassing(lines, from, driver.transponder, 0, driver.battery);
      bool outOfThePits = false;
      for (const PitStop& stop : kPitStops) {
        if (static_cast<std::size_t>(stop.driver) == k && static_cast<std::size_t>(stop.lap) + 1 == lap) {
          outOfThePits = true;
        }
      }
      // Out of the box the lap runs on from the pit exit.
      const std::int64_t lapStart = outOfThePits ? from + kInTheBox : from;
      if (outOfThePits) addPassing(lines, lapStart, driver.transponder, kPitOutLoop, driver.battery);
      bool intoThePits = false;
      for (const PitStop& stop : kPitStops) {
        if (static_cast<std::size_t>(stop.driver) == k && static_cast<std::size_t>(stop.lap) == lap) intoThePits = true;
      }
      // Time at racing speed, without box or pit lane, so that the loops keep their places on the
      // track. For a lap of 28000 ms into the pits this is 24000: loop 1 at 8640, loop 2 at 17040,
      // pit entry at 21600, the line at 28000.
      const std::int64_t running = (intoThePits ? to - kPitLane : to) - lapStart;
      addPassing(lines, lapStart + running * 36 / 100, driver.transponder, kSectorLoop1, driver.battery);
      addPassing(lines, lapStart + running * 71 / 100, driver.transponder, kSectorLoop2, driver.battery);
      if (intoThePits) addPassing(lines, lapStart + running * 90 / 100, driver.transponder, kPitInLoop, driver.battery);
      // One crossing reaches the program two seconds after it happened, behind later ones.
      const std::int64_t late = k == 2 && lap == 6 ? 2000 : 0;
      addPassing(lines, to, driver.transponder, 0, driver.battery, late);
      // Tested after the crossing is added, so the finishing one is in the script. leaderFinish is
      // the smallest crossings[kRaceLaps], so nobody goes beyond that lap, and a lapped driver
      // stops earlier.
      if (to >= leaderFinish) break;
    }
  }

  // Two repeaters report every five seconds until everyone is in.
  std::int64_t lastLine = 0;
  // Measured before repeater lines are added, and on delivery times, so a late passing is covered
  // too.
  for (const Line& line : lines) lastLine = std::max(lastLine, line.at);
  for (std::int64_t t = 1000; t <= lastLine + 10000; t += 5000) {
    for (int repeater = 1; repeater <= 2; ++repeater) {
      // About one report in ten is 7 to 9, the rest -6 to 6.
      const std::int64_t status = dice.between(0, 9) == 0 ? dice.between(7, 9) : dice.between(-6, 6);
      lines.push_back({t + repeater * 10, platform::formatText("repeater %d %lld", repeater, static_cast<long long>(status))});
    }
  }

  // Stable, so lines with equal times keep the order they were added in and the text does not
  // depend on the library's sort.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.at < b.at; });
  std::string script =
      "# The demo race, played by the timing-controller simulator in real time (KESTROVA_SIM_SCRIPT).\n"
      "# Written by kestrova_demo_event. Transponders 101 to 120; loops 1 and 2 are sector loops,\n"
      "# 4 the pit entry and 5 the pit exit; \"late\" stamps a passing before it is delivered.\n";
  for (const Line& line : lines) script += platform::formatText("%lld ", static_cast<long long>(line.at)) + line.text + "\n";
  return script;
}

// A second call on the same root is refused, because the first leaves default.evt there.
bool writeDemo(const std::filesystem::path& root, std::string& error) {
  namespace fs = std::filesystem;
  const fs::path folder = dataFolders::defaultEventFolder(root);
  // Passed so that the file tests return false on an error instead of throwing.
  std::error_code ignored;
  // Never over someone's races: the demo wants a root of its own.
  if (fs::exists(folder / "default.evt", ignored) || fs::exists(folder / "default.reg", ignored)) {
    error = "the data root already holds an event: " + folder.string();
    return false;
  }
  if (!dataFolders::create(root)) {
    error = "cannot create the folder " + folder.string();
    return false;
  }
  const fs::path data = dataFolders::dataFolder(root);
  auto event = std::make_unique<TSportEvent>(std::string(), data, nullptr, folder.string());
  const platform::TDateTime day = today();
  event->setEventName(utf8ToAnsi("Демо: гонка на симуляторе"));
  event->setEventPlace(utf8ToAnsi("Картодром «Демо»"));
  event->setDates(day, day);

  std::int32_t classIds[std::size(kClasses)];
  for (std::size_t i = 0; i < std::size(kClasses); ++i) {
    classIds[i] = event->addClass(utf8ToAnsi(kClasses[i].name));
    event->findClassById(classIds[i])->setShortName(platform::utf8ToUtf16(kClasses[i].shortName), 1);
  }
  for (int i = 0; i < kCompetitors; ++i) {
    auto* info = new TCompetitorInfo(i + 1);
    info->setNumber(i + 1);
    info->setName(platform::utf8ToUtf16(kEntrants[i].name));
    info->setModel(platform::utf8ToUtf16(kEntrants[i].model));
    info->setClassId(classIds[kEntrants[i].classIndex]);
    // The same formula as in raceScript; the two must agree for passings to match competitors.
    info->setTransponder(kFirstTransponder + i);
    event->appendCompetitor(info);
  }

  Vantor::TGroup* group = event->addGroup(utf8ToAnsi("Картинг"));
  struct RunSetting {
    const char* name;
    std::int32_t mode;
    std::int32_t sortMode;
    std::int32_t finishMode;
    int hour, minute;
  };
  // Needs a row with RUN_MODE_RACE: race is set from it and used after the loop without a null
  // test.
  constexpr RunSetting kRuns[] = {{"Тренировка", RUN_MODE_PRACTICE, SORT_BEST_LAP, 2, 10, 0},
                                  {"Квалификация", RUN_MODE_QUALIFICATION, SORT_BEST_LAP, 2, 10, 30},
                                  {kRaceNameUtf8, RUN_MODE_RACE, SORT_LAPS_TIME, 1, 11, 30}};
  TRun* race = nullptr;
  for (const RunSetting& setting : kRuns) {
    TRun* run = event->addRun(group, utf8ToAnsi(setting.name));
    run->setRunMode(setting.mode);
    run->setSortMode(setting.sortMode);
    run->setFinishMode(setting.finishMode);
    run->setStartMode(0);
    // Below 23500 ms, the shortest lap raceScript can produce (24000 less 500).
    run->setMinLapTime(15000);
    run->setTotalTime(setting.mode == RUN_MODE_PRACTICE ? 10 * 60000 : 8 * 60000);
    run->setTotalLaps(kRaceLaps);
    run->setStartDate(day);
    // Dereferenced without a test, so hour and minute in kRuns must form a valid time.
    run->setStartTime(*platform::encodeTime(setting.hour, setting.minute, 0, 0));
    for (int i = 0; i < kCompetitors; ++i) {
      const TCompetitorInfo* info = event->getCompetitor(i);
      run->addCompetitor(info->getId(), platform::utf16ToCp1251(info->getName()));
    }
    run->sortCompetitors();
    if (setting.mode == RUN_MODE_RACE) race = run;
  }
  // Stored as the run being timed: the program reopens it that way, as after a restart.
  race->setRunState(RUN_ACTIVE);
  // The state and the active run are set before save so that the stored event carries them.
  event->setActiveRun(race);
  event->rebuildSchedule();
  event->save(std::string(), 0);
  event.reset();
  // The file's presence is the test of success: it was absent at the check above, so it comes from
  // this save.
  if (!fs::is_regular_file(folder / "default.evt", ignored)) {
    error = "cannot write the event in " + folder.string();
    return false;
  }

  TConfigSettings settings;
  settings.eventPath = folder.string();
  settings.state = 2;
  settings.mainWindow = {"mainForm", 0, 0, 1280, 800};
  settings.showSectors = true;
  settings.portName = "/dev/ttyS0";
  settings.baudRate = "9600";
  if (!TConfigFile::save(data / "config.ini", settings)) {
    error = "cannot write " + (data / "config.ini").string();
    return false;
  }
  if (!platform::saveFileAtomically(root / "race.script", raceScript())) {
    error = "cannot write " + (root / "race.script").string();
    return false;
  }
  return true;
}

}  // namespace demo
