// The scoreboard's refresh after a batch of passings, against a board that records nothing:
// board 99 in a practice run sends one line per counting passing of the whole log (the K24
// feed as a practice run), a generic board in a race two lines per started competitor (200).

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/RaceScenario.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "event/TSportEvent.h"
#include "timing/TScoreboardDriver.h"

namespace {

// A board that takes every call and keeps nothing.
struct SilentBoard {
  TabrixControllerTable table{};
  TabrixController object{&table};
  static std::int32_t boardType;

  SilentBoard() {
    table.version = TABRIX_CONTROLLER_VERSION;
    table.size = sizeof table;
    table.setLine = [](TabrixController*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t, std::int32_t, std::int32_t) {};
    table.clear = [](TabrixController*, std::int32_t) {};
    table.setMode = [](TabrixController*, std::int32_t, std::int32_t) {};
    table.showLaps = [](TabrixController*, std::int32_t, std::int32_t) {};
    table.boardType = [](TabrixController*) { return boardType; };
    table.setResultLine = [](TabrixController*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                             std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char16_t*) {};
  }
};
std::int32_t SilentBoard::boardType = 0;

struct TRaceRun {
  TRaceRun(const bench::TRaceShape& shape, std::int32_t mode) {
    run = std::make_unique<TRun>(1, shape.name, folder.str(), &event, nullptr);
    run->setRunMode(mode);
    run->hitCount();
    bench::seatCompetitors(shape, event, *run);
    for (const bench::TFeedItem& f : bench::makeFeed(shape)) bench::addEntry(*run, f, 0);
    run->sortCompetitors();
  }
  ~TRaceRun() { run.reset(); }
  bench::TBenchFolder folder;
  TSportEvent event;
  std::unique_ptr<TRun> run;
};

// range(0): 0 the K24 feed as a practice run on board 99, 1 the C24 race of 200 on a generic board.
void BM_RefreshScoreboard(benchmark::State& state) {
  const bool practice = state.range(0) == 0;
  TRaceRun race(practice ? bench::k24() : bench::c24(), practice ? 0 : 2);
  SilentBoard board;
  SilentBoard::boardType = practice ? 99 : 0;
  state.counters["entries"] = static_cast<double>(race.run->hitCount());
  for (auto _ : state) TScoreboardDriver(&board.object).refresh(race.run.get());
}
BENCHMARK(BM_RefreshScoreboard)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
