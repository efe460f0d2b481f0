// The run log's list at race scale on the user-interface thread, offscreen: a 1280 x 800
// window, 12 columns, 1,000 to 200,000 entries. What a passing batch costs (one more row,
// the last row kept in view, the repaint), the row count change alone, and a repaint with
// every row selected.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <memory>

#include "controls/ProgramFont.h"
#include "controls/TRunListView.h"
#include "core/RunFlags.h"
#include "bench/QtBenchMain.h"

namespace {

// A run-log window as the run window fills it: texts made per row on demand, a type word
// that cycles through the looks of a race.
struct RunLogWindow {
  QWidget window;
  TRunListView* list = nullptr;
  int rowsPainted = 0;

  explicit RunLogWindow(int rows) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    list = new TRunListView(&window);
    layout->addWidget(list);
    std::vector<TListColumn> columns;
    const int tags[12] = {0,
                          COL_HIT_POSITION,
                          COL_HIT_NUMBER,
                          COL_HIT_TEXT,
                          COL_HIT_LAP_TIME,
                          COL_HIT_LAP,
                          COL_HIT_TIME,
                          COL_HIT_VALUE,
                          COL_HIT_TRANSPONDER,
                          -1,
                          -2,
                          -3};
    for (int tag : tags) columns.push_back({QStringLiteral("Колонка"), 100, taLeftJustify, tag});
    list->setColumns(columns);
    list->OnData = [this](TListItem& item) {
      ++rowsPainted;
      item.Caption = QString::number(item.Index + 1);
      item.SubItems << QString::number(item.Index % 40 + 1) << QString::number(100 + item.Index % 40)
                    << QStringLiteral("Иванов Пётр") << QStringLiteral("1:02.345") << QString::number(item.Index / 40)
                    << QStringLiteral("12:34:56.789") << QStringLiteral("17") << QStringLiteral("1234567")
                    << QStringLiteral("21.345") << QStringLiteral("20.999") << QStringLiteral("20.001");
    };
    static constexpr std::array<std::uint32_t, 6> kTypes = {HIT_PASSING | HIT_STATE_GREEN,
                                                            HIT_PASSING | HIT_STATE_GREEN | HIT_LEAD_LAP,
                                                            HIT_PASSING | HIT_STATE_YELLOW,
                                                            HIT_PASSING | HIT_STATE_GREEN | HIT_DELETED,
                                                            HIT_PASSING | HIT_STATE_GREEN | HIT_PIT_IN,
                                                            HIT_MANUAL_PASSING | HIT_STATE_GREEN};
    list->OnGetItemType = [](int row, std::uint32_t& type) {
      type = kTypes[static_cast<std::size_t>(row) % kTypes.size()];
    };
    list->setItemCount(rows);
    window.resize(1280, 800);
    window.show();
    QApplication::processEvents();
    list->scrollToBottom();
    list->viewport()->repaint();
  }
};

// Rows come back to the starting count every so many batches, outside the timing, so the
// list stays at its size.
constexpr int kBatchesPerRefill = 256;

void BM_RunListPassingBatch(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  RunLogWindow w(rows);
  int count = rows;
  w.rowsPainted = 0;
  for (auto _ : state) {
    w.list->setItemCount(++count);
    w.list->scrollTo(w.list->model()->index(count - 1, 0));
    // The event loop's turn after the batch: the pending layout and the one repaint.
    QApplication::processEvents();
    if (count - rows >= kBatchesPerRefill) {
      state.PauseTiming();
      count = rows;
      w.list->setItemCount(count);
      state.ResumeTiming();
    }
  }
  // The last row stayed in view.
  if (w.list->rowAt(w.list->viewport()->height() - 1) != -1 &&
      w.list->rowAt(w.list->viewport()->height() - 1) != count - 1)
    state.SkipWithError("the last row is not in view");
  state.counters["rows_painted"] =
      benchmark::Counter(static_cast<double>(w.rowsPainted), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RunListPassingBatch)->Arg(1000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMicrosecond);

void BM_RunListCountChange(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  RunLogWindow w(rows);
  int count = rows;
  for (auto _ : state) {
    w.list->setItemCount(++count);
    if (count - rows >= kBatchesPerRefill) {
      state.PauseTiming();
      count = rows;
      w.list->setItemCount(count);
      QApplication::processEvents();
      state.ResumeTiming();
    }
  }
  QApplication::processEvents();
}
BENCHMARK(BM_RunListCountChange)->Arg(1000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMicrosecond);

void BM_RunListRepaintEveryRowSelected(benchmark::State& state) {
  RunLogWindow w(static_cast<int>(state.range(0)));
  w.list->selectAll();
  QApplication::processEvents();
  for (auto _ : state) {
    w.list->viewport()->repaint();
  }
  state.counters["selected"] = w.list->countSelected();
}
BENCHMARK(BM_RunListRepaintEveryRowSelected)->Arg(1000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMicrosecond);

void BM_RunListRepaint(benchmark::State& state) {
  RunLogWindow w(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    w.list->viewport()->repaint();
  }
}
BENCHMARK(BM_RunListRepaint)->Arg(1000)->Arg(200000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runQtBenchmarks(argc, argv); }
