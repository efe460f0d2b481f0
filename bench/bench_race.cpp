// Costs of the timing core at the sizes real events reach (a 24-hour karting race, a 24-hour
// car race, a sprint; see RaceScenario.h):
//  - the road of one passing as the run window drives it: TRun::addHit (intake, replay,
//    standings, the line appended to the hits file), then the classification of the batch;
//    over the first and over the last tenth of the run, with median, mean and worst passing;
//  - TRun::recalculate of the whole run;
//  - the hits file written whole, parsed alone, and the whole load of a stored run (parse, replay,
//    classification, standings) with the memory the loaded run takes;
//  - the run window's Delete and Restore of one passing in a log of some 200,000 entries, each
//    with the rewrite of the hits file it makes;
//  - four stored C24 runs of one event loaded as a combined protocol loads the runs it covers,
//    with the memory the four hold together;
//  - saving and loading an event of 200 registered competitors and 10 groups of 8 runs.
//
//   ./scripts/bench.sh --benchmark_filter=Core

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "bench/RaceScenario.h"
#include "core/THitLine.h"
#include "core/TRun.h"
#include "core/TRunHit.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/RecordFile.h"

namespace {

using namespace bench;

// Heap in use, MB: what the allocator has handed out and not had back (the resident set would
// hide a run that fits into memory freed before it).
double heapInUseMb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void reportSpread(benchmark::State& state, std::vector<double> us, const std::string& prefix) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters[prefix + "_median_us"] = us[us.size() / 2];
  state.counters[prefix + "_mean_us"] = std::accumulate(us.begin(), us.end(), 0.0) / static_cast<double>(us.size());
  state.counters[prefix + "_max_us"] = us.back();
}

// A run with its event and folder, fed the whole race.
struct TRace {
  explicit TRace(const TRaceShape& shape) : feed(makeFeed(shape)) {
    run = std::make_unique<TRun>(1, shape.name, folder.str(), &event, nullptr);
    run->setSortMode(SORT_LAPS_TIME);
    run->hitCount();
    seatCompetitors(shape, event, *run);
  }
  ~TRace() { run.reset(); }  // before the event the run refers to

  TBenchFolder folder;
  TSportEvent event;
  std::vector<TFeedItem> feed;
  std::unique_ptr<TRun> run;
};

// The whole race of a shape, built once and kept for the benchmarks that only read it.
TRace& finishedRace(std::int64_t shapeIndex) {
  static std::map<std::int64_t, std::unique_ptr<TRace>> races;
  auto& race = races[shapeIndex];
  if (!race) {
    race = std::make_unique<TRace>(shapeAt(shapeIndex));
    for (const TFeedItem& f : race->feed) addEntry(*race->run, f, 0);
    race->run->sortCompetitors();
    race->run->saveHits();
  }
  return *race;
}

// range(0) the shape, range(1) the tenth of the run (0 first, 9 last). The run is fed up to
// that tenth outside the timing; then every entry of the tenth goes in with saving on and is
// followed by the classification, as one batch each. The passings delivered after a later
// entry (K24 has them) are also reported on their own.
void BM_CoreRoadOfOnePassing(benchmark::State& state) {
  const TRaceShape& shape = shapeAt(state.range(0));
  std::vector<double> passingUs;
  std::vector<double> lateUs;
  std::size_t tenth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto race = std::make_unique<TRace>(shape);
    tenth = race->feed.size() / 10;
    const std::size_t from = tenth * static_cast<std::size_t>(state.range(1));
    std::uint64_t newest = 0;
    for (std::size_t i = 0; i < from; ++i) {
      addEntry(*race->run, race->feed[i], 0);
      newest = std::max(newest, race->feed[i].time);
    }
    race->run->sortCompetitors();
    race->run->saveHits();
    state.ResumeTiming();
    for (std::size_t i = from; i < from + tenth; ++i) {
      const TFeedItem& f = race->feed[i];
      const auto begin = std::chrono::steady_clock::now();
      addEntry(*race->run, f, 1);
      race->run->sortCompetitors();
      const auto end = std::chrono::steady_clock::now();
      const double us = std::chrono::duration<double, std::micro>(end - begin).count();
      if (f.flags == HIT_PASSING) passingUs.push_back(us);
      if (f.flags == HIT_PASSING && f.time < newest) lateUs.push_back(us);
      newest = std::max(newest, f.time);
    }
    state.PauseTiming();
    race.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tenth));
  reportSpread(state, std::move(passingUs), "passing");
  reportSpread(state, std::move(lateUs), "late");
}
BENCHMARK(BM_CoreRoadOfOnePassing)
    ->ArgNames({"race", "tenth"})
    ->Args({0, 0})
    ->Args({0, 9})
    ->Args({1, 0})
    ->Args({1, 9})
    ->Args({2, 0})
    ->Args({2, 9})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_CoreRecalculate(benchmark::State& state) {
  TRace& race = finishedRace(state.range(0));
  for (auto _ : state) race.run->recalculate(0);
  state.counters["entries"] = static_cast<double>(race.run->runLog().size());
}
BENCHMARK(BM_CoreRecalculate)->ArgName("race")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_CoreHitsFileWrite(benchmark::State& state) {
  TRace& race = finishedRace(state.range(0));
  for (auto _ : state) race.run->saveHits();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(race.run->runLog().size()));
}
BENCHMARK(BM_CoreHitsFileWrite)->ArgName("race")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The run window's Delete and then Restore of one controller passing halfway through a 24-hour
// karting race of 44 karts (some 200,000 log entries), each with the replay, standings,
// classification and the rewrite of the hits file it makes on the user-interface thread; the
// rewrite is also timed alone.
void BM_CoreDeleteAndRestoreRewrite(benchmark::State& state) {
  static const std::unique_ptr<TRace> race = [] {
    TRaceShape shape = k24();
    shape.name = "K24x44";
    shape.competitors = 44;
    auto built = std::make_unique<TRace>(shape);
    for (const TFeedItem& f : built->feed) addEntry(*built->run, f, 0);
    built->run->sortCompetitors();
    built->run->saveHits();
    return built;
  }();
  TRun& run = *race->run;
  std::uint32_t row = static_cast<std::uint32_t>(run.displayList().size() / 2);
  while ((run.getHit(row)->flags & (HIT_PASSING | HIT_MANUAL)) != HIT_PASSING) ++row;
  std::vector<double> deleteMs;
  std::vector<double> restoreMs;
  std::vector<double> rewriteMs;
  const auto msSince = [](std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
  };
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    run.deleteHit(row);
    deleteMs.push_back(msSince(begin));
    begin = std::chrono::steady_clock::now();
    run.undeleteHit(row);
    restoreMs.push_back(msSince(begin));
    begin = std::chrono::steady_clock::now();
    run.saveHits();
    rewriteMs.push_back(msSince(begin));
  }
  state.counters["entries"] = static_cast<double>(run.runLog().size());
  for (auto* spread : {&deleteMs, &restoreMs, &rewriteMs}) std::sort(spread->begin(), spread->end());
  state.counters["delete_median_ms"] = deleteMs[deleteMs.size() / 2];
  state.counters["restore_median_ms"] = restoreMs[restoreMs.size() / 2];
  state.counters["rewrite_median_ms"] = rewriteMs[rewriteMs.size() / 2];
  state.counters["rewrite_max_ms"] = rewriteMs.back();
}
BENCHMARK(BM_CoreDeleteAndRestoreRewrite)->Iterations(20)->Unit(benchmark::kMillisecond);

// The hits file read and parsed alone: the bytes read whole, every line split and parsed.
void BM_CoreHitsFileParse(benchmark::State& state) {
  TRace& race = finishedRace(state.range(0));
  std::size_t parsed = 0;
  for (auto _ : state) {
    platform::TRecordReader reader;
    reader.open(race.run->hitsFilePath());
    std::string_view line;
    THitLine hit;
    parsed = 0;
    while (reader.next(line)) parsed += parseHitLine(line, hit) ? 1 : 0;
    benchmark::DoNotOptimize(hit);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(parsed));
}
BENCHMARK(BM_CoreHitsFileParse)->ArgName("race")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole load of a stored run, as opening its list does: the roster from the run block
// (here: seated again), then the hits file parsed, replayed, classified and ranked. Also the
// memory the loaded run holds (heap in use before and after, first load).
void BM_CoreHitsFileLoad(benchmark::State& state) {
  const TRaceShape& shape = shapeAt(state.range(0));
  TRace& race = finishedRace(state.range(0));
  double loadedMb = -1;
  for (auto _ : state) {
    const double before = heapInUseMb();
    TSportEvent event;
    auto run = std::make_unique<TRun>(1, shape.name, race.folder.str(), &event, nullptr);
    run->setSortMode(SORT_LAPS_TIME);
    seatCompetitors(shape, event, *run);
    run->hitCount();
    if (loadedMb < 0) loadedMb = heapInUseMb() - before;
    state.PauseTiming();
    run.reset();  // rewrites the same file
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(race.run->runLog().size()));
  state.counters["loaded_run_mb"] = loadedMb;
}
BENCHMARK(BM_CoreHitsFileLoad)->ArgName("race")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A combined protocol over four 24-hour car races: it asks each run its TRun::hitCount, which
// reads the hits file, replays and classifies the run, and the runs stay loaded. The time of
// the four loads and the heap the four loaded runs hold (first load).
void BM_CoreCombinedProtocolLoad(benchmark::State& state) {
  constexpr std::int32_t kRuns = 4;
  const TRaceShape& shape = shapeAt(1);
  TRace& race = finishedRace(1);
  TBenchFolder folder;
  {
    TSportEvent event;
    for (std::int32_t id = 1; id <= kRuns; ++id) {
      const TRun run(id, shape.name, folder.str(), &event, nullptr);
      std::filesystem::copy_file(race.run->hitsFilePath(), run.hitsFilePath());
    }
  }
  double totalMb = -1;
  for (auto _ : state) {
    const double before = heapInUseMb();
    TSportEvent event;
    registerCompetitors(shape, event);
    std::vector<std::unique_ptr<TRun>> runs;
    for (std::int32_t id = 1; id <= kRuns; ++id) {
      runs.push_back(std::make_unique<TRun>(id, shape.name, folder.str(), &event, nullptr));
      runs.back()->setSortMode(SORT_LAPS_TIME);
      seatRegistered(shape, *runs.back());
      runs.back()->hitCount();
    }
    if (totalMb < 0) totalMb = heapInUseMb() - before;
    state.PauseTiming();
    runs.clear();  // each rewrites its own file, the same bytes
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRuns * static_cast<std::int64_t>(race.run->runLog().size()));
  state.counters["total_heap_mb"] = totalMb;
}
BENCHMARK(BM_CoreCombinedProtocolLoad)->Unit(benchmark::kMillisecond);

// An event of 200 registered competitors and 10 groups of 8 runs, 20 competitors seated in
// each run: range(0) 0 saves it, 1 loads it (the registry, every group and run block).
void BM_CoreEventFiles(benchmark::State& state) {
  TBenchFolder data;
  const std::string folder = (data.path() / "{00000000-0000-0000-0000-000000000001}").string();
  {
    TSportEvent event("Bench", data.path(), nullptr, folder);
    for (int k = 0; k < 200; ++k) {
      auto* info = new TCompetitorInfo(k);
      info->setNumber(k + 1);
      info->setName(u"Pilot");
      info->setModel(u"Kart");
      info->setTransponder(1000 + k);
      event.appendCompetitor(info);
    }
    for (int g = 0; g < 10; ++g) {
      Vantor::TGroup* group = event.addGroup("Group " + std::to_string(g));
      for (int r = 0; r < 8; ++r) {
        TRun* run = event.addRun(group, "Run " + std::to_string(r));
        for (int k = 0; k < 20; ++k) run->addCompetitor((g * 8 + r + k * 7) % 200, "");
      }
    }
    event.save(std::string(), 0);
  }
  if (state.range(0) == 0) {
    TSportEvent event("Bench", data.path(), nullptr, folder);
    for (auto _ : state) event.save(std::string(), 0);
  } else {
    for (auto _ : state) {
      auto event = std::make_unique<TSportEvent>("Bench", data.path(), nullptr, folder);
      state.PauseTiming();
      event.reset();  // deleting an event saves it
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_CoreEventFiles)->ArgName("load")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
