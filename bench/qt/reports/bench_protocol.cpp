// A combined protocol with every lap at race scale: one K24 run (about 60,000 laps) and two
// C24 runs, measured with the Qt metrics. Collecting and sorting the rows, laying the pages
// out, how many pages, and the heap the recorded pages hold. The protocols page lays the
// protocol out away from the window's thread: what it copies there first (the runs' laps, the
// event's registry) is timed on its own, and so is the layout from that copy. The starting
// grid of the K24 and C24 fields, laid out on the window's thread, beside them.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>

#include "bench/RaceScenario.h"
#include "core/TRun.h"
#include "event/TComplexProtocol.h"
#include "event/TSportEvent.h"
#include "platform/DataRoot.h"
#include "platform/TPrintDocument.h"
#include "reports/QtMetrics.h"
#include "reports/TProtocolLayout.h"
#include "reports/TemplateFolder.h"

namespace {

using namespace bench;

double heapInUseMb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// An event whose group holds the race runs, fed and loaded, and a protocol over them with
// the program's own template and every lap listed.
struct TProtocolRace {
  TProtocolRace(const TRaceShape& shape, int runs) {
    platform::setDataRoot(data.str());
    reports::installShippedTemplates();
    event = std::make_unique<TSportEvent>("Bench", data.path(), nullptr, (data.path() / "event").string());
    Vantor::TGroup* group = event->addGroup("G");
    const std::vector<TFeedItem> feed = makeFeed(shape);
    for (int r = 0; r < runs; ++r) {
      TRun* run = event->addRun(group, std::string(shape.name) + " " + std::to_string(r + 1));
      run->setSortMode(SORT_LAPS_TIME);
      run->hitCount();
      if (r == 0) {
        seatCompetitors(shape, *event, *run);
      } else {
        for (int k = 0; k < shape.competitors; ++k) run->addCompetitor(k, "");
      }
      for (const TFeedItem& f : feed) addEntry(*run, f, 0);
      run->saveHits();
    }
    protocol = event->addProtocol("P");
    protocol->setTemplate("protocol.xml");
    for (int r = 0; r < group->runCount(); ++r) protocol->addSourceRun(group->runAt(r));
    protocol->setSortMode(1);
    protocol->setPrintAllLaps(1);
  }
  ~TProtocolRace() { event.reset(); }

  TBenchFolder data;
  std::unique_ptr<TSportEvent> event;
  TComplexProtocol* protocol = nullptr;
};

// 0: K24; 1: two C24 runs; 2 and 3: K24 cut to a quarter and a half of its laps, to show
// how the costs grow with the laps.
TProtocolRace& race(std::int64_t which) {
  static std::unique_ptr<TProtocolRace> races[4];
  if (!races[which]) {
    TRaceShape shape = which == 1 ? c24() : k24();
    if (which == 2) shape.laps /= 4;
    if (which == 3) shape.laps /= 2;
    races[which] = std::make_unique<TProtocolRace>(shape, which == 1 ? 2 : 1);
  }
  return *races[which];
}

std::int64_t lapCount(const TComplexProtocol& protocol) {
  std::int64_t laps = 0;
  for (const TPC* row : protocol.rows()) laps += static_cast<std::int64_t>(row->laps.size());
  return laps;
}

// The rows built anew from the runs, merged, sorted and gapped.
void BM_ProtocolCollect(benchmark::State& state) {
  TProtocolRace& r = race(state.range(0));
  // The heap the rows hold: the first collection starts from none.
  static double rowsMb[4] = {-1, -1, -1, -1};
  if (rowsMb[state.range(0)] < 0) {
    const double before = heapInUseMb();
    r.protocol->collectResults();
    rowsMb[state.range(0)] = heapInUseMb() - before;
  }
  for (auto _ : state) r.protocol->collectResults();
  state.counters["rows_mb"] = rowsMb[state.range(0)];
  state.counters["laps"] = static_cast<double>(lapCount(*r.protocol));
  state.SetItemsProcessed(state.iterations() * lapCount(*r.protocol));
}
BENCHMARK(BM_ProtocolCollect)->ArgName("race")->Arg(2)->Arg(3)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Lays the pages out into a fresh document at each step, timed, and frees them untimed; the
// heap of the first document goes to documentMb when asked. The pages of the last.
int timedLayouts(benchmark::State& state, const reports::TLayout& layout, double* documentMb = nullptr) {
  reports::QtMetrics metrics;
  int pages = 0;
  for (auto _ : state) {
    const double before = heapInUseMb();
    platform::TPrintDocument document(metrics);
    layout(document);
    if (documentMb != nullptr && *documentMb < 0) *documentMb = heapInUseMb() - before;
    pages = document.pageCount();
    state.PauseTiming();
    {
      platform::TPrintDocument discard(metrics);
      discard.adopt(document);
    }
    state.ResumeTiming();
  }
  return pages;
}

// The pages laid out into a fresh document; the document's heap is measured once.
void BM_ProtocolLayout(benchmark::State& state) {
  TProtocolRace& r = race(state.range(0));
  r.protocol->collectResults();
  double documentMb = -1;
  state.counters["pages"] =
      timedLayouts(state, [&r](platform::TPrintDocument& document) { r.protocol->printProtocol(document); }, &documentMb);
  state.counters["laps"] = static_cast<double>(lapCount(*r.protocol));
  state.counters["document_mb"] = documentMb;
  state.SetItemsProcessed(state.iterations() * lapCount(*r.protocol));
}
BENCHMARK(BM_ProtocolLayout)->ArgName("race")->Arg(2)->Arg(3)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What the protocols page does on the window's thread before the layout goes to a thread of
// its own: the protocol's settings, its runs' laps and the event's registry copied.
void BM_ProtocolCopy(benchmark::State& state) {
  TProtocolRace& r = race(state.range(0));
  double copyMb = -1;
  for (auto _ : state) {
    const double before = heapInUseMb();
    reports::TLayout layout = reports::takeProtocolLayout(*r.protocol);
    if (copyMb < 0) copyMb = heapInUseMb() - before;
    state.PauseTiming();
    layout = nullptr;
    state.ResumeTiming();
  }
  state.counters["copy_mb"] = copyMb;
}
BENCHMARK(BM_ProtocolCopy)->ArgName("race")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The rest, on the layout's thread: the rows built from the copy, then the pages.
void BM_ProtocolLayoutFromCopy(benchmark::State& state) {
  TProtocolRace& r = race(state.range(0));
  state.counters["pages"] = timedLayouts(state, reports::takeProtocolLayout(*r.protocol));
}
BENCHMARK(BM_ProtocolLayoutFromCopy)->ArgName("race")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The starting grid of the race's field (40 karts, 200 cars), as its preview paints it.
void BM_StartingGridLayout(benchmark::State& state) {
  TProtocolRace& r = race(state.range(0));
  TRun* run = r.event->findRunById(r.protocol->sourceRuns().front()->runId);
  run->setReportTemplate("default.xml");
  // Every competitor on the grid, in the run's order.
  run->startingGrid.assign(run->competitors.begin(), run->competitors.end());
  reports::QtMetrics metrics;
  int pages = 0;
  std::int64_t competitors = 0;
  for (auto _ : state) {
    platform::TPrintDocument document(metrics);
    run->printGrid(document);
    pages = document.pageCount();
    competitors = static_cast<std::int64_t>(run->startingGrid.size());
  }
  run->startingGrid.clear();
  state.counters["pages"] = pages;
  state.counters["competitors"] = static_cast<double>(competitors);
}
BENCHMARK(BM_StartingGridLayout)->ArgName("race")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
