// The stored-race operations that run on the user-interface thread: the race list over many
// event folders, and packing and unpacking an event folder that holds a 24-hour race.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "app/TRaceArchive.h"
#include "app/TRaceList.h"
#include "core/TRun.h"
#include "event/TSportEvent.h"
#include "platform/FileSystem.h"
#include "platform/TextFormat.h"

namespace fs = std::filesystem;

namespace {

struct TScratch {
  TScratch() {
    std::random_device random;
    path = fs::temp_directory_path() / ("kestrova-bench-" + std::to_string(random()));
    fs::create_directories(path);
  }
  ~TScratch() {
    std::error_code error;
    fs::remove_all(path, error);
  }
  fs::path path;
};

std::string z(const std::string& text) { return text + std::string(1, '\0') + "\r\n"; }

// An event file with its header and, after STARTDATE, twenty groups of five runs each.
std::string eventFile(int index) {
  std::string bytes =
      z("EVENT:Race " + std::to_string(index)) + z("EVENTPLACE:Track") +
      z(platform::formatText("STARTDATE:%02d.%02d.%04d", 1 + index % 28, 1 + index % 12, 2010 + index % 15)) +
      z("ENDDATE:01.01.2020");
  for (int group = 0; group < 20; ++group) {
    bytes += "GROUPID:" + std::to_string(group) + "\r\n" + z("GROUPNAME:Group");
    for (int run = 0; run < 5; ++run) {
      bytes += "RUNID:" + std::to_string(group * 5 + run) + "\r\n" + z("RUNNAME:Run") +
               z("PRINTHEADER:" + std::string(200, 'h'));
    }
    bytes += z("ENDGROUP");
  }
  return bytes + z("ENDEVENT");
}

std::string hitsFile(int entries, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes;
  std::uint64_t time = 1700000000000ULL;
  for (int i = 0; i < entries; ++i) {
    time += 1000 + random() % 90000;
    bytes += platform::formatText("HIT:%u,%llu,0,%d,%d,%u,%u,%d", 0x1000u, static_cast<unsigned long long>(time), i, i,
                                  1000 + static_cast<unsigned>(random() % 40),
                                  static_cast<unsigned>(60000 + random() % 30000), i / 40);
    bytes += std::string(1, '\0') + std::string(1, '\0') + ",0,0\r\n";
  }
  return bytes;
}

void BM_RaceListOfEventFolders(benchmark::State& state) {
  TScratch scratch;
  for (int i = 0; i < state.range(0); ++i) {
    const fs::path folder = scratch.path / platform::formatText("{%08X-0000-0000-0000-000000000000}", i);
    fs::create_directories(folder);
    platform::saveFileAtomically(folder / "default.evt", eventFile(i));
  }
  for (auto _ : state) {
    std::vector<TRaceItem> races = raceList::scan(scratch.path);
    raceList::sort(races);
    benchmark::DoNotOptimize(races);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RaceListOfEventFolders)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// An event folder with a 24-hour race (60,000 log entries) and ten short runs.
fs::path raceFolder(const fs::path& root) {
  const fs::path folder = root / "{01234567-89AB-CDEF-0123-456789ABCDEF}";
  fs::create_directories(folder);
  platform::saveFileAtomically(folder / "default.evt", eventFile(1));
  platform::saveFileAtomically(folder / "default.reg", std::string(20000, 'r'));
  platform::saveFileAtomically(folder / "00000001.run", hitsFile(60000, 1));
  for (int run = 2; run <= 11; ++run) {
    platform::saveFileAtomically(folder / platform::formatText("%08x.run", run), hitsFile(600, run));
  }
  return folder;
}

void BM_ExportRace(benchmark::State& state) {
  TScratch scratch;
  const fs::path folder = raceFolder(scratch.path);
  std::string error;
  for (auto _ : state) benchmark::DoNotOptimize(raceArchive::exportFolder(folder, scratch.path / "race.sr", error));
}
BENCHMARK(BM_ExportRace)->Unit(benchmark::kMillisecond);

// "Экспорт данных гонки" with that race open and its log loaded: the event and every loaded
// log are written first, then the folder is packed.
void BM_ExportOpenRace(benchmark::State& state) {
  TScratch scratch;
  const fs::path folder = raceFolder(scratch.path);
  std::string error;
  TSportEvent event(std::string(), fs::path(), nullptr, folder.string());
  TRun* race = event.findRunById(1);
  if (race == nullptr || race->hitCount() == 0) {
    state.SkipWithError("the 24-hour race did not load");
    return;
  }
  for (auto _ : state) {
    event.save(std::string(), 0);
    for (int g = 0; g < event.groupCount(); ++g) {
      for (TRun* run : event.getGroup(g)->runs()) run->saveHits();
    }
    benchmark::DoNotOptimize(raceArchive::exportFolder(folder, scratch.path / "race.sr", error));
  }
}
BENCHMARK(BM_ExportOpenRace)->Unit(benchmark::kMillisecond);

void BM_ImportRace(benchmark::State& state) {
  TScratch scratch;
  const fs::path folder = raceFolder(scratch.path);
  std::string error;
  raceArchive::exportFolder(folder, scratch.path / "race.sr", error);
  const fs::path events = scratch.path / "events";
  fs::create_directories(events);
  for (auto _ : state) {
    const raceArchive::TArchiveContents contents = raceArchive::inspect(scratch.path / "race.sr");
    benchmark::DoNotOptimize(raceArchive::extract(scratch.path / "race.sr", contents, events));
  }
}
BENCHMARK(BM_ImportRace)->Unit(benchmark::kMillisecond);

}  // namespace
