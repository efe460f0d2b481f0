#pragma once
// A run fed a generated race as its hits file gives it back, for the report benchmarks. The
// last heldBack entries of the feed are kept aside (rest), in delivery order, for a benchmark
// that goes on timing the race.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "bench/RaceScenario.h"
#include "core/TRun.h"
#include "event/TSportEvent.h"

namespace bench {

// Seats the race's field in the run and feeds it the race but its last heldBack entries, in
// time order as its hits file gives them back; those entries go to rest, in delivery order.
inline void feedAllButTheLast(const TRaceShape& shape, TSportEvent& event, TRun& run, std::size_t heldBack,
                              std::vector<TFeedItem>& rest) {
  run.setSortMode(SORT_LAPS_TIME);
  run.hitCount();
  seatCompetitors(shape, event, run);
  std::vector<TFeedItem> feed = makeFeed(shape);
  heldBack = std::min(heldBack, feed.size());
  rest.assign(feed.end() - static_cast<std::ptrdiff_t>(heldBack), feed.end());
  feed.resize(feed.size() - heldBack);
  std::stable_sort(feed.begin(), feed.end(), [](const TFeedItem& a, const TFeedItem& b) { return a.time < b.time; });
  for (const TFeedItem& f : feed) {
    run.addHit(static_cast<std::int64_t>(f.time), f.transponder, f.flags, "", 0, 0, f.kind, 1);
  }
  run.sortCompetitors();
}

struct TReportRace {
  explicit TReportRace(const TRaceShape& shape, std::size_t heldBack = 0) {
    run = std::make_unique<TRun>(1, shape.name, folder.str(), &event, nullptr);
    feedAllButTheLast(shape, event, *run, heldBack, rest);
    run->setReportTemplate("default.xml");
    for (const TRunCompetitor* c : run->competitors) laps += c->getLaps();
  }
  ~TReportRace() { run.reset(); }  // before the event the run refers to
  TReportRace(const TReportRace&) = delete;
  TReportRace& operator=(const TReportRace&) = delete;

  TBenchFolder folder;
  TSportEvent event;
  std::unique_ptr<TRun> run;
  std::int64_t laps = 0;
  std::vector<TFeedItem> rest;
};

}  // namespace bench
