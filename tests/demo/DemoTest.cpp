// The demo as scripts/demo.sh starts it: the writer's event read back by the program's own
// loader, and the race script read by the simulator's reader.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "TempDir.h"
#include "app/TConfigFile.h"
#include "app/demo/DemoRace.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "event/TClassInfo.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "sim/SimScript.h"

namespace {

std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int runWriter(const std::filesystem::path& root) {
  const std::string command = std::string(KESTROVA_DEMO_WRITER) + " '" + root.string() + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Demo, TheWrittenEventOpensWithItsRaceBeingTimed) {
  TempDir temp;
  const std::filesystem::path root = temp.path() / "demo";
  ASSERT_EQ(runWriter(root), 0);
  const std::filesystem::path folder = root / "Data" / "Events" / "Default";

  TSportEvent event(std::string(), root / "Data", nullptr, folder.string());
  ASSERT_EQ(event.competitorCount(), demo::kCompetitors);
  std::set<std::int32_t> classIds;
  for (int i = 0; i < event.classCount(); ++i) {
    if (event.getClass(i)->getId() != -1) classIds.insert(event.getClass(i)->getId());
  }
  EXPECT_EQ(classIds.size(), 3u);
  std::set<std::int32_t> transponders;
  for (int i = 0; i < event.competitorCount(); ++i) {
    const TCompetitorInfo* info = event.getCompetitor(i);
    transponders.insert(info->getTransponder());
    EXPECT_TRUE(classIds.contains(info->getClassId())) << i;
    EXPECT_FALSE(info->getName().empty()) << i;
  }
  ASSERT_EQ(transponders.size(), static_cast<std::size_t>(demo::kCompetitors));
  EXPECT_EQ(*transponders.begin(), demo::kFirstTransponder);

  ASSERT_EQ(event.groupCount(), 1);
  const std::vector<TRun*>& runs = event.getGroup(0)->runs();
  ASSERT_EQ(runs.size(), 3u);
  std::vector<std::int32_t> modes;
  for (const TRun* run : runs) {
    modes.push_back(run->getRunMode());
    EXPECT_EQ(run->competitorCount(), demo::kCompetitors) << run->getRunName();
  }
  EXPECT_EQ(modes, (std::vector<std::int32_t>{RUN_MODE_PRACTICE, RUN_MODE_QUALIFICATION, RUN_MODE_RACE}));
  TRun* race = event.getActiveRun();
  ASSERT_EQ(race, runs[2]);
  EXPECT_EQ(race->getRunName(), platform::ansi(demo::kRaceNameUtf8));
  EXPECT_EQ(race->getFinishMode(), 1);
  EXPECT_EQ(race->getTotalLaps(), demo::kRaceLaps);
  EXPECT_EQ(race->getSortMode(), SORT_LAPS_TIME);
  EXPECT_EQ(race->getStartMode(), 0);  // the start box's signal gives the green flag
  EXPECT_EQ(race->hitCount(), 0);
  event.rebuildSchedule();  // as the main window does on opening
  EXPECT_EQ(event.scheduleCount(), 3);

  const std::optional<TConfigContents> config = TConfigFile::read(root / "Data" / "config.ini");
  ASSERT_TRUE(config.has_value());
  EXPECT_FALSE(config->migrate);
  EXPECT_EQ(config->eventPath, folder.string());
  EXPECT_EQ(config->showSectors, true);
}

TEST(Demo, TheWriterLeavesAnExistingEventAlone) {
  TempDir temp;
  const std::filesystem::path root = temp.path() / "demo";
  ASSERT_EQ(runWriter(root), 0);
  const std::filesystem::path file = root / "Data" / "Events" / "Default" / "default.evt";
  std::ofstream(file, std::ios::app) << "mine";
  const std::string before = readAll(file);
  EXPECT_EQ(runWriter(root), 1);
  EXPECT_EQ(readAll(file), before);
}

TEST(Demo, TheRaceScriptPlaysTheWholeRace) {
  TempDir temp;
  const std::filesystem::path root = temp.path() / "demo";
  ASSERT_EQ(runWriter(root), 0);
  const std::string text = readAll(root / "race.script");
  EXPECT_EQ(text, demo::raceScript());
  std::vector<sim::SimEvent> events;
  std::string error;
  ASSERT_TRUE(sim::parseScript(text, events, error)) << error;
  ASSERT_EQ(error, "");

  int connects = 0, repeaters = 0, startSignals = 0, otherSignals = 0;
  std::int64_t firstLapLine = -1;
  std::map<std::int32_t, int> lapLines;
  std::map<int, int> loops;
  std::vector<const sim::SimEvent*> late;
  for (const sim::SimEvent& e : events) {
    if (e.kind == sim::SimEvent::Kind::Connect) ++connects;
    if (e.kind == sim::SimEvent::Kind::Repeater) ++repeaters;
    if (e.kind != sim::SimEvent::Kind::Passing) continue;
    if (e.passing.transponder == TRANSPONDER_SIGNAL) {
      (e.passing.kind == 1 ? startSignals : otherSignals)++;
      EXPECT_LT(e.at, 10000);
      continue;
    }
    const int loop = loopKind(e.passing.kind);
    ++loops[loop];
    if (loop == 0) {
      ++lapLines[e.passing.transponder];
      if (firstLapLine < 0) firstLapLine = e.at;
    }
    if (e.late > 0) late.push_back(&e);
  }
  EXPECT_EQ(connects, 1);
  EXPECT_GT(repeaters, 0);
  EXPECT_EQ(startSignals, 1);
  EXPECT_EQ(otherSignals, 0);  // the race finishes by laps, not by a signal
  // Within a minute of the window opening.
  ASSERT_GE(firstLapLine, 0);
  EXPECT_LT(firstLapLine, 60000);
  // Every competitor's crossings; the first opens lap 1, so the leader crosses once more than
  // the race has laps, and nobody is more than a lap down.
  ASSERT_EQ(lapLines.size(), static_cast<std::size_t>(demo::kCompetitors));
  int most = 0;
  for (const auto& [transponder, count] : lapLines) {
    EXPECT_GE(transponder, demo::kFirstTransponder);
    EXPECT_LT(transponder, demo::kFirstTransponder + demo::kCompetitors);
    EXPECT_GE(count, demo::kRaceLaps) << transponder;
    most = std::max(most, count);
  }
  EXPECT_EQ(most, demo::kRaceLaps + 1);
  EXPECT_GT(loops[1], 0);
  EXPECT_GT(loops[2], 0);
  EXPECT_EQ(loops[4], 2);  // pit entries
  EXPECT_EQ(loops[5], 2);  // pit exits
  // The late passing really comes after a later one.
  ASSERT_EQ(late.size(), 1u);
  const std::int64_t happened = late[0]->at - late[0]->late;
  int overtaken = 0;
  for (const sim::SimEvent& e : events) {
    if (&e != late[0] && e.kind == sim::SimEvent::Kind::Passing && e.at > happened && e.at <= late[0]->at) ++overtaken;
  }
  EXPECT_GT(overtaken, 0);
}
