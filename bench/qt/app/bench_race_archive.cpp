// The stored-race operations that run on the user-interface thread: the race list over many
// event folders, packing and unpacking an event folder that holds a 24-hour race, and
// unpacking the largest archive the import accepts.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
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
    const raceArchive::TArchiveContents contents = raceArchive::inspect(scratch.path / "race.sr", events);
    benchmark::DoNotOptimize(raceArchive::extract(scratch.path / "race.sr", contents, events));
  }
}
BENCHMARK(BM_ImportRace)->Unit(benchmark::kMillisecond);

// A libzip source of `size` zero bytes, made as they are read: the archive is built without
// ever holding its contents.
zip_int64_t zeros(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* left = static_cast<zip_uint64_t*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      return 0;
    case ZIP_SOURCE_READ: {
      const zip_uint64_t n = std::min(length, *left);
      std::memset(data, 0, n);
      *left -= n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->size = *left;
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      return -1;
  }
}

long peakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The worst archive the import takes: one entry of zeros as large as it accepts, packed to
// about half a megabyte. Reported: the time on the user-interface thread and how far the peak
// resident size grew over the whole run.
void BM_ImportLargestAcceptedArchive(benchmark::State& state) {
  TScratch scratch;
  const fs::path archive = scratch.path / "zeros.sr";
  const std::string folder = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
  int code = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  zip_uint64_t left = raceArchive::kMostUnpackedBytes;
  zip_source_t* source = zip_source_function(zip, zeros, &left);
  zip_dir_add(zip, folder.c_str(), 0);
  const zip_int64_t index = zip_file_add(zip, (folder + "\\default.evt").c_str(), source, 0);
  zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  if (zip_close(zip) != 0) {
    state.SkipWithError("the archive could not be made");
    return;
  }
  const fs::path events = scratch.path / "events";
  fs::create_directories(events);
  const long peakBefore = peakResidentKb();
  for (auto _ : state) {
    const raceArchive::TArchiveContents contents = raceArchive::inspect(archive, events);
    if (!contents.ok) {
      state.SkipWithError(contents.error.c_str());
      return;
    }
    benchmark::DoNotOptimize(raceArchive::extract(archive, contents, events));
    state.PauseTiming();
    fs::remove_all(events / folder);
    state.ResumeTiming();
  }
  state.counters["archive_KiB"] = static_cast<double>(fs::file_size(archive)) / 1024;
  state.counters["peak_growth_MiB"] = static_cast<double>(peakResidentKb() - peakBefore) / 1024;
}
BENCHMARK(BM_ImportLargestAcceptedArchive)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

namespace {

// The other worst archive the import takes: as many small files as it accepts, each written,
// made durable and renamed on its own.
void BM_ImportMostFilesAccepted(benchmark::State& state) {
  TScratch scratch;
  const fs::path archive = scratch.path / "many.sr";
  const std::string folder = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
  int code = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  zip_dir_add(zip, folder.c_str(), 0);
  static const std::string bytes(100, 'h');
  for (std::size_t i = 0; i < raceArchive::kMostFiles; ++i) {
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    zip_file_add(zip, (folder + "\\" + platform::formatText("%08zx.run", i)).c_str(), source, 0);
  }
  if (zip_close(zip) != 0) {
    state.SkipWithError("the archive could not be made");
    return;
  }
  const fs::path events = scratch.path / "events";
  fs::create_directories(events);
  for (auto _ : state) {
    const raceArchive::TArchiveContents contents = raceArchive::inspect(archive, events);
    if (!contents.ok) {
      state.SkipWithError(contents.error.c_str());
      return;
    }
    benchmark::DoNotOptimize(raceArchive::extract(archive, contents, events));
    state.PauseTiming();
    fs::remove_all(events / folder);
    state.ResumeTiming();
  }
  state.counters["files"] = static_cast<double>(raceArchive::kMostFiles);
}
BENCHMARK(BM_ImportMostFilesAccepted)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
