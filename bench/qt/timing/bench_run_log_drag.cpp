// Dragging a hand-entered passing in the run log of a 24-hour race (K24, about 183,000
// entries): one drag-over step at several depths of the log, and a whole drag near the top
// (a step and the drop's replay), beside a full TRun::recalculate of the same run. A step must
// stay well under a millisecond wherever it is, a drop near the top about one recalculation.

#include <benchmark/benchmark.h>

#include <QMimeData>
#include <filesystem>
#include <memory>

#include "bench/QtBenchMain.h"
#include "bench/RaceScenario.h"
#include "core/TRun.h"
#include "core/TRunHit.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "controls/TRunListView.h"
#include "timing/TPassingItemDragObject.h"
#include "timing/TRunLogRetimer.h"
#include "timing/TrunForm.h"

namespace {

// The K24 log with one hand-entered passing at each tenth of it.
struct TDragRace {
  TDragRace() : event("bench", std::filesystem::path(), nullptr, (folder.path() / "event").string()) {
    const bench::TRaceShape shape = bench::k24();
    Vantor::TGroup* group = event.addGroup("group");
    run = event.addRun(group, "race");
    run->setRunMode(1);
    bench::seatCompetitors(shape, event, *run);
    for (const bench::TFeedItem& f : bench::makeFeed(shape)) bench::addEntry(*run, f, 0);
    const std::vector<TRunHit*>& log = run->runLog();
    const std::uint64_t first = log.front()->time;
    const std::uint64_t span = log.back()->time - first;
    for (int tenth = 0; tenth <= 10; ++tenth) {
      const std::uint64_t at = first + span * static_cast<std::uint64_t>(tenth) / 10 + (tenth == 0 ? 310000 : 0);
      hands.push_back(run->addHit(static_cast<std::int64_t>(at), bench::kFirstTransponder + 3, HIT_MANUAL_PASSING,
                                  "", 0, 0, 0, 0));
    }
    run->recalculate(0);
  }
  std::int32_t rowOf(const TRunHit* hit) const { return TRunLogRetimer::shownRowOf(run, hit); }

  bench::TBenchFolder folder;
  TSportEvent event;
  TRun* run = nullptr;
  std::vector<TRunHit*> hands;
};

std::unique_ptr<TDragRace> gRace;

TDragRace& race() {
  if (!gRace) gRace = std::make_unique<TDragRace>();
  return *gRace;
}

// One step of the pointer over the log: the entry crosses `state.range(1)` rows, up and down
// in turn, at the tenth `state.range(0)` of the log.
void BM_DragOverStep(benchmark::State& state) {
  TDragRace& r = race();
  TRunHit* hand = r.hands[static_cast<std::size_t>(state.range(0))];
  const auto crossed = static_cast<std::int32_t>(state.range(1));
  TRunLogRetimer retimer;
  if (!retimer.begin(r.run, hand)) {
    state.SkipWithError("the passing cannot be dragged");
    return;
  }
  bool up = true;
  for (auto _ : state) {
    const std::int32_t row = r.rowOf(hand);
    retimer.over(up ? std::max(row - crossed, 0) : row + crossed);
    up = !up;
  }
  retimer.cancel();
  state.SetLabel("K24, " + std::to_string(r.run->displayList().size()) + " rows, row " + std::to_string(r.rowOf(hand)));
}
BENCHMARK(BM_DragOverStep)
    ->ArgNames({"tenth", "rows"})
    ->Args({0, 1})
    ->Args({0, 40})
    ->Args({5, 1})
    ->Args({5, 40})
    ->Args({10, 1})
    ->Args({10, 40})
    ->Unit(benchmark::kMicrosecond);

// A whole drag near the top of the log: the start, one step over five rows and the drop with
// its replay from the earliest change; up and down in turn.
void BM_DropNearTheTop(benchmark::State& state) {
  TDragRace& r = race();
  TRunHit* hand = r.hands[0];
  bool up = true;
  for (auto _ : state) {
    TRunLogRetimer retimer;
    retimer.begin(r.run, hand);
    const std::int32_t row = r.rowOf(hand);
    retimer.over(up ? row - 5 : row + 5);
    retimer.drop();
    up = !up;
  }
  state.SetLabel("K24, row " + std::to_string(r.rowOf(hand)) + " of " + std::to_string(r.run->displayList().size()));
}
BENCHMARK(BM_DropNearTheTop)->Unit(benchmark::kMillisecond);

// The same step through the run window: the list's row under the pointer, the step, the
// repaint request; the entry in the middle of the log, the pointer a row above and below it.
void BM_RunWindowDragOverStep(benchmark::State& state) {
  TDragRace& r = race();
  TrunForm form(nullptr, TrunForm::TPorts{0, 0}, r.folder.path() / "no-libraries");
  form.resize(1200, 640);
  form.setEvent(&r.event);
  form.showRun(r.run);
  form.show();
  QApplication::processEvents();
  TRunHit* hand = r.hands[5];
  TRunListView* list = form.lvRun();
  list->SelectItem(r.rowOf(hand), 0);
  list->scrollTo(list->model()->index(r.rowOf(hand), 0), QAbstractItemView::PositionAtCenter);
  QMimeData data;
  form.lvRunStartDrag(data);
  const std::uint64_t startTime = hand->time;
  bool up = true;
  bool moved = false;
  for (auto _ : state) {
    const QRect row = list->itemBounds(r.rowOf(hand) + (up ? -1 : 1));
    bool accept = false;
    form.lvRunDragOver(list, &data, row.center().x(), row.center().y(), accept);
    moved = moved || hand->time != startTime;
    up = !up;
  }
  form.lvRunEndDrag(Qt::IgnoreAction);
  if (!moved || hand->time != startTime) state.SkipWithError("the step did not move the entry, or the end kept it");
  state.SetLabel("K24, row " + std::to_string(r.rowOf(hand)));
}
BENCHMARK(BM_RunWindowDragOverStep)->Unit(benchmark::kMicrosecond);

void BM_Recalculate(benchmark::State& state) {
  TDragRace& r = race();
  for (auto _ : state) r.run->recalculate(0);
  state.SetLabel("K24, " + std::to_string(r.run->runLog().size()) + " entries");
}
BENCHMARK(BM_Recalculate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runQtBenchmarks(argc, argv, {}, [] { gRace.reset(); });
}
