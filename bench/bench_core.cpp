// Costs of the timing core on a long generated race: one passing through the intake and the
// replay (TRun::addHit, appending to the hits file as the run window does) over the first and
// the last tenth of the run, the same passing followed by the classification the run window
// asks for after it, the run recalculated from its log, and the hits file written and read whole.
//
//   ./scripts/bench.sh --benchmark_filter=Core

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/TRun.h"
#include "event/TSportEvent.h"

namespace {

struct TFeedItem {
  std::uint64_t time;
  std::uint32_t transponder;
  std::uint32_t flags;
  std::uint16_t kind;
};

constexpr std::uint64_t kStart = 1709294400000ULL;

// A karting endurance race: 40 karts, laps of about 57 s, the line and two sector loops, a
// pit stop every 40 laps or so, 1% of the passings late by up to 2 s, a few flag entries.
std::vector<TFeedItem> karting(std::size_t entries) {
  std::mt19937 rng(2024);
  std::vector<TFeedItem> feed;
  feed.push_back({kStart, 0, HIT_WARMUP, 0});
  feed.push_back({kStart + 300000, 0, HIT_GREEN, 0});
  const int karts = 40;
  const std::size_t perKart = entries / karts;
  for (int k = 0; k < karts; ++k) {
    std::uint64_t t = kStart + 300000 + static_cast<std::uint64_t>(rng() % 20000);
    for (std::size_t n = 0; n < perKart;) {
      const std::uint64_t lap = 55000 + rng() % 4000;
      const auto transponder = static_cast<std::uint32_t>(1000 + k);
      feed.push_back({t, transponder, HIT_PASSING, 0});
      feed.push_back({t + lap * 35 / 100, transponder, HIT_PASSING, 0x10});
      feed.push_back({t + lap * 70 / 100, transponder, HIT_PASSING, 0x20});
      n += 3;
      if (rng() % 40 == 0) {
        feed.push_back({t + lap * 85 / 100, transponder, HIT_PASSING, 0x40});
        t += 30000;
        feed.push_back({t + lap * 90 / 100, transponder, HIT_PASSING, 0x50});
        n += 2;
      }
      t += lap;
    }
  }
  const std::uint64_t end =
      std::max_element(feed.begin(), feed.end(), [](auto& a, auto& b) { return a.time < b.time; })->time;
  for (int y = 1; y <= 4; ++y)
    feed.push_back({kStart + 300000 + (end - kStart) * static_cast<std::uint64_t>(y) / 5, 0, HIT_YELLOW, 0});
  feed.push_back({end - 60000, 0, HIT_FINISH, 0});
  std::sort(feed.begin(), feed.end(), [](const TFeedItem& a, const TFeedItem& b) { return a.time < b.time; });
  // Late arrivals: the decoder delivers 1% of the passings up to 2 s late.
  for (std::size_t i = 0; i + 8 < feed.size(); ++i) {
    if (feed[i].flags == HIT_PASSING && rng() % 100 == 0) std::swap(feed[i], feed[i + 1 + rng() % 4]);
  }
  return feed;
}

class TBenchFolder {
 public:
  TBenchFolder()
      : path_(std::filesystem::temp_directory_path() / ("kestrova-bench-" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(path_);
  }
  ~TBenchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

void feedRange(TRun& run, const std::vector<TFeedItem>& feed, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    const TFeedItem& f = feed[i];
    run.addHit(static_cast<std::int64_t>(f.time), f.transponder, f.flags, "", 1, 0, f.kind, 0);
  }
}

// Per passing over one tenth of the run: range(0) entries in all, range(1) the tenth (0 first,
// 9 last). The run is built up to that tenth outside the timing. Besides the mean of the whole
// tenth (flag entries included: a finish rewrites the hits file), the median, mean and worst
// cost of the passings alone are reported.
void BM_CoreAddHit(benchmark::State& state) {
  const auto feed = karting(static_cast<std::size_t>(state.range(0)));
  const std::size_t tenth = feed.size() / 10;
  const std::size_t from = tenth * static_cast<std::size_t>(state.range(1));
  std::vector<double> passingUs;
  for (auto _ : state) {
    state.PauseTiming();
    TBenchFolder folder;
    auto run = std::make_unique<TRun>(1, "run", folder.str(), nullptr, nullptr);
    run->hitCount();
    feedRange(*run, feed, 0, from);
    state.ResumeTiming();
    for (std::size_t i = from; i < from + tenth; ++i) {
      const auto begin = std::chrono::steady_clock::now();
      feedRange(*run, feed, i, i + 1);
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
      if (feed[i].flags == HIT_PASSING) passingUs.push_back(us);
    }
    state.PauseTiming();
    run.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(tenth));
  std::sort(passingUs.begin(), passingUs.end());
  double sum = 0;
  for (double us : passingUs) sum += us;
  state.counters["passing_median_us"] = passingUs[passingUs.size() / 2];
  state.counters["passing_mean_us"] = sum / static_cast<double>(passingUs.size());
  state.counters["passing_max_us"] = passingUs.back();
}
BENCHMARK(BM_CoreAddHit)
    ->Args({19000, 0})
    ->Args({19000, 9})
    ->Args({190000, 0})
    ->Args({190000, 9})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Per passing over the last tenth of a run of range(0) entries, each followed by the
// classification of the run (TRun::sortCompetitors) as the run window does after a batch; the 40
// karts are registered with the event, so the class results look each one up. The cost must not
// grow with the length of the run.
void BM_CorePassingClassified(benchmark::State& state) {
  const auto feed = karting(static_cast<std::size_t>(state.range(0)));
  const std::size_t tenth = feed.size() / 10;
  const std::size_t from = tenth * 9;
  TSportEvent event;
  for (std::int32_t k = 0; k < 40; ++k) {
    auto* info = new TCompetitorInfo(k + 1);
    info->setNumber(k + 1);
    info->setTransponder(1000 + k);
    info->setClassId(k % 3);
    event.appendCompetitor(info);
  }
  std::vector<double> passingUs;
  for (auto _ : state) {
    state.PauseTiming();
    TBenchFolder folder;
    auto run = std::make_unique<TRun>(1, "run", folder.str(), &event, nullptr);
    run->setSortMode(SORT_LAPS_TIME);
    run->hitCount();
    feedRange(*run, feed, 0, from);
    run->sortCompetitors();
    state.ResumeTiming();
    for (std::size_t i = from; i < from + tenth; ++i) {
      const auto begin = std::chrono::steady_clock::now();
      feedRange(*run, feed, i, i + 1);
      run->sortCompetitors();
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
      if (feed[i].flags == HIT_PASSING) passingUs.push_back(us);
    }
    state.PauseTiming();
    run.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(tenth));
  std::sort(passingUs.begin(), passingUs.end());
  double sum = 0;
  for (double us : passingUs) sum += us;
  state.counters["passing_median_us"] = passingUs[passingUs.size() / 2];
  state.counters["passing_mean_us"] = sum / static_cast<double>(passingUs.size());
  state.counters["passing_max_us"] = passingUs.back();
}
BENCHMARK(BM_CorePassingClassified)->Arg(19000)->Arg(190000)->Iterations(3)->Unit(benchmark::kMillisecond);

// A whole run recalculated from its log (one pass in log order): per entry, at two lengths.
void BM_CoreRecalculate(benchmark::State& state) {
  const auto feed = karting(static_cast<std::size_t>(state.range(0)));
  TBenchFolder folder;
  TRun run(1, "run", folder.str(), nullptr, nullptr);
  run.hitCount();
  for (const TFeedItem& f : feed)
    run.addHit(static_cast<std::int64_t>(f.time), f.transponder, f.flags, "", 0, 0, f.kind, 0);
  for (auto _ : state) run.recalculate(0);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(run.runLog().size()));
}
BENCHMARK(BM_CoreRecalculate)->Arg(19000)->Arg(190000)->Unit(benchmark::kMillisecond);

// The hits file of a whole run: rewritten, and read back (parsing and replay).
void BM_CoreHitsFile(benchmark::State& state) {
  const auto feed = karting(static_cast<std::size_t>(state.range(0)));
  TBenchFolder folder;
  {
    TRun run(1, "run", folder.str(), nullptr, nullptr);
    run.hitCount();
    for (const TFeedItem& f : feed)
      run.addHit(static_cast<std::int64_t>(f.time), f.transponder, f.flags, "", 0, 0, f.kind, 0);
    run.saveHits();
  }
  const bool write = state.range(1) != 0;
  TRun run(1, "run", folder.str(), nullptr, nullptr);
  run.hitCount();
  for (auto _ : state) {
    if (write) {
      run.saveHits();
    } else {
      run.loadHits();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(run.runLog().size()));
}
BENCHMARK(BM_CoreHitsFile)->Args({190000, 1})->Args({190000, 0})->Unit(benchmark::kMillisecond);

}  // namespace
