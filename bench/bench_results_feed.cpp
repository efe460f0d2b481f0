// Costs of the results feed: the rows the user-interface thread builds from the run for
// each client (under the server's mutex), the UPDATE text the worker builds for each client
// after every batch of passings, and reading a client's key list.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/TRun.h"
#include "event/TSportEvent.h"
#include "outputs/ResultsJson.h"
#include "outputs/ResultsKeyList.h"
#include "outputs/TRunFeedSource.h"
#include "platform/Cp1251.h"

namespace {

std::vector<TResultsItem> rows(std::int64_t count) {
  std::vector<TResultsItem> result;
  for (std::int64_t i = 0; i < count; ++i) {
    TResultsItem row;
    const auto n = static_cast<std::int32_t>(i);
    row.values[u"pos"] = {n + 1};
    row.values[u"num"] = {100 + n};
    row.values[u"name"] = {platform::ansi("Иванов Иван Иванович")};
    row.values[u"short_class_name"] = {std::u16string(u"СКР")};
    row.values[u"best_lap_time"] = {std::uint32_t(61234 + n), std::u16string(u"personalBest")};
    row.values[u"last_lap_time_1"] = {std::int32_t(62000 + n), std::u16string()};
    row.values[u"gap"] = {std::int32_t(1234)};
    result.push_back(row);
  }
  return result;
}

void BM_UpdateFrame(benchmark::State& state) {
  const auto field = rows(state.range(0));
  const TBestLap best{61234, u"100 - Иванов"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(resultsfeed::frame("UPDATE", resultsfeed::updateBody(best, field)));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateFrame)->Arg(30)->Arg(300)->Arg(3000);

void BM_KeyListInSmallReceives(benchmark::State& state) {
  std::string text = "[";
  for (int i = 0; i < state.range(0); ++i)
    text += (i ? ",\"last_sector_" : "\"last_sector_") + std::to_string(i) + "\"";
  text += "]";
  for (auto _ : state) {
    TResultsKeyListReader reader;
    std::size_t lists = 0;
    for (std::size_t at = 0; at < text.size(); at += 100)
      lists += reader.feed(std::string_view(text).substr(at, 100)).size();
    benchmark::DoNotOptimize(lists);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KeyListInSmallReceives)->Arg(10)->Arg(100)->Arg(1000);

// One client's rows from a timed run of range(0) registered competitors, each ten laps into
// the race over the line and two sector loops, with a typical key list of twelve keys: the
// feed gap and every key's values, per competitor. setResults costs this once per client.
void BM_RowsFromRun(benchmark::State& state) {
  const auto competitors = static_cast<std::int32_t>(state.range(0));
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kestrova-bench-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  {
    TSportEvent event;
    for (std::int32_t c = 0; c < competitors; ++c) {
      auto* info = new TCompetitorInfo(c);
      info->setNumber(c + 1);
      info->setName(u"Иванов Иван Иванович");
      info->setTransponder(1000 + c);
      info->setClassId(c % 3);
      event.appendCompetitor(info);
    }
    for (std::int32_t k = 0; k < 3; ++k) event.appendClass(new TClassInfo(u"Класс спортсменов", k));
    auto run = std::make_unique<TRun>(1, "run", folder.string(), &event, nullptr);
    run->hitCount();
    const std::uint64_t start = 1709294400000ULL;
    run->addHit(static_cast<std::int64_t>(start), 0, HIT_GREEN, "", 0, 0, 0, 0);
    for (std::uint64_t lap = 0; lap <= 10; ++lap) {
      for (std::int32_t c = 0; c < competitors; ++c) {
        const std::uint64_t t = start + lap * 60000 + static_cast<std::uint64_t>(c) * 100;
        const auto transponder = static_cast<std::uint32_t>(1000 + c);
        run->addHit(static_cast<std::int64_t>(t), transponder, HIT_PASSING, "", 0, 0, 0, 0);
        if (lap < 10) {
          run->addHit(static_cast<std::int64_t>(t + 20000), transponder, HIT_PASSING, "", 0, 0, 0x10, 0);
          run->addHit(static_cast<std::int64_t>(t + 40000), transponder, HIT_PASSING, "", 0, 0, 0x20, 0);
        }
      }
    }
    run->bestLapList = run->competitors;
    const std::vector<std::string> keys = {
        "pos",           "num",           "name",          "short_class_name", "best_lap_time", "last_lap_time_1",
        "last_sector_1", "last_sector_2", "last_sector_3", "best_sector_1",    "gap",           "diff"};
    for (auto _ : state) {
      TRunFeedSource source(*run);
      for (std::size_t i = 0; i < source.competitorCount(); ++i) {
        source.setFeedGap(i, i == 0 ? 0 : source.gapToPrevious(i));
        for (const std::string& key : keys) benchmark::DoNotOptimize(source.values(i, key));
      }
    }
    state.SetItemsProcessed(state.iterations() * competitors);
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_RowsFromRun)->Arg(30)->Arg(300);

}  // namespace
