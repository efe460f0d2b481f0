// The run results report at race scale. The print preview paints the whole report again at
// every change of an option, so its cost is what the operator waits for after each click:
//  - the K24 race (40 karts, about 1,500 laps each, two sector loops) with its lap grid, on
//    the program's font (QtMetrics) and on the fixed metrics; target under 1 s on Qt;
//  - the same race cut to a quarter and to half its laps: the cost grows with the laps;
//  - the table alone for the 200 cars of C24; target under 50 ms on Qt.
// Counters: pages, recorded operations, and the recorded document's memory in MB (target
// under 150 MB).
//
//   build-rel/bench/qt/runreport/bench_run_report

#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "bench/QtBenchMain.h"
#include "bench/RaceScenario.h"
#include "bench/qt/runreport/ReportRace.h"
#include "controls/ProgramFont.h"
#include "core/TRun.h"
#include "event/TSportEvent.h"
#include "platform/DataRoot.h"
#include "platform/TPrintDocument.h"
#include "reports/QtMetrics.h"
#include "reports/TemplateFolder.h"

namespace {

using namespace bench;

TReportRace& race(const TRaceShape& shape, int laps) {
  static std::map<std::pair<std::string, int>, std::unique_ptr<TReportRace>> races;
  auto& entry = races[{shape.name, laps}];
  if (!entry) {
    TRaceShape cut = shape;
    cut.laps = laps;
    entry = std::make_unique<TReportRace>(cut);
  }
  return *entry;
}

// What the pages hold: the operations and the strings that do not fit into them.
std::size_t documentBytes(const platform::TPrintDocument& document) {
  const auto heap = [](const auto& text) {
    using Char = typename std::decay_t<decltype(text)>::value_type;
    constexpr std::size_t inPlace = 15 / sizeof(Char);
    return text.capacity() > inPlace ? (text.capacity() + 1) * sizeof(Char) : 0;
  };
  std::size_t bytes = 0;
  for (const platform::TPrintPage& page : document.pages()) {
    bytes += sizeof(platform::TPrintPage) + page.ops.capacity() * sizeof(platform::TDrawOp);
    for (const platform::TDrawOp& op : page.ops) {
      if (const auto* text = std::get_if<platform::TTextOp>(&op)) {
        bytes += heap(text->line.text) + heap(text->font.name);
      } else if (const auto* picture = std::get_if<platform::TPictureOp>(&op)) {
        bytes += heap(picture->fileName);
      }
    }
  }
  return bytes;
}

// Made in main, while the application lives.
reports::QtMetrics* qtMetrics = nullptr;
const platform::TFixedMetrics fixedMetrics;

const platform::TTextMetrics& chosenMetrics(std::int64_t qt) {
  if (qt != 0) return *qtMetrics;
  return fixedMetrics;
}

void paint(benchmark::State& state, TRun& run, const platform::TTextMetrics& metrics, std::int64_t laps) {
  platform::TPrintDocument document(metrics);
  for (auto _ : state) {
    run.printResults(document);
    benchmark::DoNotOptimize(document.pageCount());
  }
  std::size_t ops = 0;
  for (const platform::TPrintPage& page : document.pages()) ops += page.ops.size();
  state.counters["pages"] = document.pageCount();
  state.counters["ops"] = static_cast<double>(ops);
  state.counters["MB"] = static_cast<double>(documentBytes(document)) / (1024.0 * 1024.0);
  state.counters["laps"] = static_cast<double>(laps);
}

// range(0): 1 Qt metrics, 0 fixed metrics; range(1): laps of each kart.
void BM_RunReportK24LapGrid(benchmark::State& state) {
  TReportRace& r = race(k24(), static_cast<int>(state.range(1)));
  r.run->setPrintDetailedLaps(1);
  r.run->printSelection = 0;
  const platform::TTextMetrics& metrics = chosenMetrics(state.range(0));
  paint(state, *r.run, metrics, r.laps);
}
BENCHMARK(BM_RunReportK24LapGrid)
    ->ArgsProduct({{1, 0}, {1500}})
    ->Args({1, 375})
    ->Args({1, 750})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// range(0): 1 Qt metrics, 0 fixed metrics.
void BM_RunReportTable200(benchmark::State& state) {
  TReportRace& r = race(c24(), 160);
  r.run->setPrintDetailedLaps(0);
  r.run->printSelection = 0;
  const platform::TTextMetrics& metrics = chosenMetrics(state.range(0));
  paint(state, *r.run, metrics, 0);
}
BENCHMARK(BM_RunReportTable200)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TBenchFolder root;
  std::optional<reports::QtMetrics> metrics;
  return runQtBenchmarks(
      argc, argv,
      [&] {
        platform::setDataRoot(root.str());
        reports::installShippedTemplates();
        qtMetrics = &metrics.emplace();
      },
      [&] {
        qtMetrics = nullptr;
        metrics.reset();  // its fonts go before the application
      });
}
