// The run window's lists on long races, offscreen: showing a run as the displayed run with one
// screen of run-log rows (40 rows of texts, colours and images), and a column click on the
// results list with its screen of rows. K24 (tens of thousands of log entries), C24 (200
// competitors) and the sprint.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>

#include "bench/RaceScenario.h"
#include "controls/ProgramFont.h"
#include "controls/TRunListView.h"
#include "core/TRun.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/Clock.h"
#include "timing/TrunForm.h"
#include "bench/QtBenchMain.h"

namespace {

// Each benchmark builds its loaded race and its form outside the timed loop, then calls the form's
// list handlers directly for one screen of rows, so no painting is counted. The race is declared
// before the form and so outlives it. Reading stops at kScreenRows rows however long the list is,
// so what can grow with the race is the work of showing the run or answering the click.
constexpr int kScreenRows = 40;

struct TLoadedRace {
  explicit TLoadedRace(const bench::TRaceShape& shape)
      : event("bench", std::filesystem::path(), nullptr, (folder.path() / "event").string()) {
    Vantor::TGroup* group = event.addGroup("group");
    run = event.addRun(group, "race");
    run->setRunMode(1);
    bench::seatCompetitors(shape, event, *run);
    for (const bench::TFeedItem& f : bench::makeFeed(shape)) bench::addEntry(*run, f, 0);
    run->sortCompetitors();
  }
  // Declared before event because members are initialised in order and event's constructor takes a
  // path inside this folder; on destruction event goes first.
  bench::TBenchFolder folder;
  TSportEvent event;
  TRun* run = nullptr;
};

void BM_ShowRunWithAScreenOfLogRows(benchmark::State& state) {
  const bench::TRaceShape& shape = bench::shapeAt(state.range(0));
  TLoadedRace race(shape);
  TrunForm form(nullptr, TrunForm::TPorts{0, 0}, race.folder.path() / "no-libraries");
  form.setEvent(&race.event);
  form.setShowSectorsChecked(true);
  TRunListView* list = form.lvRun();
  const int columns = static_cast<int>(list->Columns().size());
  for (auto _ : state) {
    // Dropping the displayed run makes the next call a real change of run; otherwise later
    // iterations would show the run already on display.
    form.showRun(nullptr);
    form.showRun(race.run);
    const int count = list->itemCount();
    // The last screen of the log: 1,000 rows give top 960, while with 25 rows the max holds top at
    // 0 and all 25 are read.
    const int top = std::max(0, count - kScreenRows);
    for (int row = top; row < count; ++row) {
      TListItem item;
      item.Index = row;
      form.lvRunData(item);
      std::uint32_t type = 0;
      form.lvRunGetItemType(row, type);
      for (int c = 1; c < columns; ++c) {
        std::uint32_t bk = kNoCellColour;
        std::uint32_t text = kNoCellColour;
        form.lvRunGetSubItemColor(row, c, bk, text);
        int image = -1;
        // Images are asked for by c - 1, so index 0 is column 1, whereas the colour call takes the
        // column itself.
        form.lvRunGetSubItemImageIndex(row, c - 1, image);
        benchmark::DoNotOptimize(image);
      }
      benchmark::DoNotOptimize(item);
    }
  }
  state.SetLabel(std::string(shape.name) + ", " + std::to_string(race.run->hitCount()) + " rows");
}
BENCHMARK(BM_ShowRunWithAScreenOfLogRows)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ResultsColumnClickWithAScreen(benchmark::State& state) {
  const bench::TRaceShape& shape = bench::shapeAt(state.range(0));
  TLoadedRace race(shape);
  TrunForm form(nullptr, TrunForm::TPorts{0, 0}, race.folder.path() / "no-libraries");
  form.setEvent(&race.event);
  form.showRun(race.run);
  int column = 0;
  for (auto _ : state) {
    form.lvResultsColumnClick(column);
    // Clicks alternate between columns 0 and 3, so no click repeats the column before it.
    column = column == 0 ? 3 : 0;
    for (int row = 0; row < kScreenRows && row < race.run->competitorCount(); ++row) {
      TListItem item;
      item.Index = row;
      form.lvResultsData(item);
      form.lvResultsGetImageIndex(item);
      benchmark::DoNotOptimize(item);
    }
  }
  state.SetLabel(std::string(shape.name) + ", " + std::to_string(race.run->competitorCount()) + " competitors");
}
BENCHMARK(BM_ResultsColumnClickWithAScreen)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runQtBenchmarks(argc, argv); }
