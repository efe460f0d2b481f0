// Costs of the results feed: the UPDATE text the worker builds for each client after every
// batch of passings, and reading a client's key list.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "outputs/ResultsJson.h"
#include "outputs/ResultsKeyList.h"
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
  for (int i = 0; i < state.range(0); ++i) text += (i ? ",\"last_sector_" : "\"last_sector_") + std::to_string(i) + "\"";
  text += "]";
  for (auto _ : state) {
    TResultsKeyListReader reader;
    std::size_t lists = 0;
    for (std::size_t at = 0; at < text.size(); at += 100) lists += reader.feed(std::string_view(text).substr(at, 100)).size();
    benchmark::DoNotOptimize(lists);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KeyListInSmallReceives)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
