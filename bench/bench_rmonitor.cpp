// Costs of the RMonitor producers on the user-interface thread: what one passing and one
// refill of the position tables cost at several field sizes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "outputs/TRMonitorThread.h"

namespace {

// A server with n competitors in its tables (no client connected).
void announce(TRMonitorThread& server, int n) {
  server.newRun(1, "Bench");
  for (int i = 0; i < n; ++i) server.announceCompetitor(i + 1, "Last First", 1000 + i, 0, 0);
  server.commitRecords();
}

void BM_RMonitorAddPassing(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TRMonitorThread server(0);
  announce(server, n);
  int i = 0;
  for (auto _ : state) {
    server.addPassing(i % n + 1, "Last First", 1000 + i % n, 61234, 61234 * (i / n + 1));
    if (++i % 1000 == 0) server.commitRecords();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RMonitorAddPassing)->Arg(10)->Arg(50)->Arg(200)->Arg(1000);

// One batch's refill: every index of both tables, the order shuffled each time.
void BM_RMonitorRefillPositions(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TRMonitorThread server(0);
  announce(server, n);
  std::mt19937 random(1);
  std::vector<std::vector<int>> orders(16, std::vector<int>(static_cast<std::size_t>(n)));
  for (auto& order : orders) {
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = 1000 + i;
    std::shuffle(order.begin(), order.end(), random);
  }
  std::size_t k = 0;
  for (auto _ : state) {
    const std::vector<int>& order = orders[k++ % orders.size()];
    for (int i = 0; i < n; ++i) {
      server.setRacePosition(i, order[static_cast<std::size_t>(i)], i, 60000 + i);
      server.setPracticePosition(i, order[static_cast<std::size_t>(i)], 1, 60000 + i);
    }
    server.commitRecords();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RMonitorRefillPositions)->Arg(10)->Arg(50)->Arg(200)->Arg(1000);

}  // namespace

namespace {

// What the run window hands over after one batch of passings: every competitor announced,
// both position tables refilled, then the commit.
void BM_RMonitorBatch(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TRMonitorThread server(0);
  announce(server, n);
  std::mt19937 random(7);
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = 1000 + i;
  int batch = 0;
  for (auto _ : state) {
    std::shuffle(order.begin(), order.end(), random);
    ++batch;
    for (int i = 0; i < n; ++i) server.announceCompetitor(i + 1, "Last First", 1000 + i, 60000 + i, 60000 * batch);
    for (int i = 0; i < n; ++i) {
      server.setRacePosition(i, order[static_cast<std::size_t>(i)], batch, 60000 * batch + i);
      server.setPracticePosition(i, order[static_cast<std::size_t>(i)], 1, 60000 + i);
    }
    server.commitRecords();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RMonitorBatch)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
