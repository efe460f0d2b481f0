// Writes the whole-road benchmark's Default event below a data root: C24's 200 cars
// registered with the transponders its feed uses, and one group with the 24-hour race run by
// laps (160), so the feed's leader finishes it.
//
// Usage: kestrova_bench_event <data root>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "bench/RaceScenario.h"
#include "core/TRun.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrova_bench_event <data root>\n");
    return 2;
  }
  const bench::TRaceShape shape = bench::c24();
  const std::filesystem::path root = argv[1];
  const std::filesystem::path data = root / "Data";
  const std::filesystem::path folder = data / "Events" / "Default";
  std::filesystem::create_directories(folder);
  auto* event = new TSportEvent(platform::ansi("C24"), data, nullptr, folder.string());
  event->setEventName(platform::ansi("24 часа: C24"));
  for (int k = 0; k < shape.competitors; ++k) {
    auto* info = new TCompetitorInfo(k + 1);
    info->setNumber(k + 1);
    info->setName(platform::utf8ToUtf16("Пилот " + std::to_string(k + 1)));
    info->setModel(platform::utf8ToUtf16("GT"));
    info->setTransponder(static_cast<std::int32_t>(bench::kFirstTransponder) + k);
    event->appendCompetitor(info);
  }
  Vantor::TGroup* group = event->addGroup(platform::ansi("GT"));
  // The run's name carries "C24": the benchmark recognises its own RMonitor feed by it.
  TRun* race = event->addRun(group, platform::ansi("Гонка C24"));
  race->setRunMode(1);
  race->setFinishMode(1);
  race->setTotalLaps(shape.laps);
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  race->setStartDate(*platform::encodeDate(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday));
  race->setStartTime(*platform::encodeTime(12, 0, 0, 0));
  for (int k = 0; k < shape.competitors; ++k) {
    race->addCompetitor(k + 1, platform::ansi("Пилот ") + std::to_string(k + 1));
  }
  race->sortCompetitors();
  event->rebuildSchedule();
  event->save(std::string(), 0);
  delete event;
  std::printf("%s\n", folder.string().c_str());
  return 0;
}
