#pragma once
// Races generated from a seed for the benchmarks: who passes which loop when, and in which
// order the decoder delivers it. The same shape and seed always give the same feed.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/RunFlags.h"
#include "core/TRun.h"
#include "event/TCompetitorInfo.h"
#include "event/TSportEvent.h"

namespace bench {

struct TRaceShape {
  const char* name;
  int competitors;
  int laps;
  std::uint32_t lapMs;     // typical lap
  std::uint32_t jitterMs;  // each lap varies by up to this much either way
  int sectorLoops;         // loops besides the line (kinds 0x10, 0x20, 0x30)
  int pitEvery;            // a pit-in / pit-out pair about every this many laps; 0 none
  int latePerMille;        // passings the decoder delivers up to 2 s late
  int yellows;
  std::uint32_t seed;
};

// 24-hour karting endurance: 40 karts, 1,500 laps of about 57 s, two sector loops, a pit stop
// every 40 laps or so, 1% of the passings late: about 183,000 log entries.
inline TRaceShape k24() { return {"K24", 40, 1500, 57000, 1500, 2, 40, 10, 4, 24}; }
// 24-hour car race: 200 cars, 160 laps of about 9 minutes, three sector loops: about 128,000.
inline TRaceShape c24() { return {"C24", 200, 160, 535000, 15000, 3, 0, 0, 4, 124}; }
// A sprint: 30 competitors, 20 laps, the line only.
inline TRaceShape sprint() { return {"Sprint", 30, 20, 62000, 1000, 0, 0, 0, 1, 30}; }

inline const TRaceShape& shapeAt(std::int64_t index) {
  static const TRaceShape shapes[] = {k24(), c24(), sprint()};
  return shapes[index];
}

struct TFeedItem {
  std::uint64_t time;  // ms since 1970
  std::uint32_t transponder;
  std::uint32_t flags;
  std::uint16_t kind;
};

constexpr std::uint64_t kRaceStart = 1709294400000ULL;  // warm-up entry; the green 5 min later
constexpr std::uint32_t kFirstTransponder = 1000;

// The log entries in the order the run window receives them.
inline std::vector<TFeedItem> makeFeed(const TRaceShape& shape) {
  std::mt19937 rng(shape.seed);
  auto jitter = [&](std::uint32_t range) {
    return static_cast<std::int64_t>(rng() % (2 * range + 1)) - static_cast<std::int64_t>(range);
  };
  std::vector<TFeedItem> feed;
  const std::uint64_t green = kRaceStart + 300000;
  std::uint64_t firstFinisher = UINT64_MAX;
  for (int k = 0; k < shape.competitors; ++k) {
    const auto transponder = kFirstTransponder + static_cast<std::uint32_t>(k);
    // The grid crosses the line one after another just after the green.
    std::uint64_t t = green + 2000 + static_cast<std::uint64_t>(k) * 250;
    int nextPit = shape.pitEvery > 0 ? shape.pitEvery + static_cast<int>(jitter(5)) : 0;
    for (int lap = 0; lap <= shape.laps; ++lap) {
      feed.push_back({t, transponder, HIT_PASSING, 0});
      if (lap == shape.laps) {
        firstFinisher = std::min(firstFinisher, t);
        break;
      }
      std::uint64_t lapMs = static_cast<std::uint64_t>(static_cast<std::int64_t>(shape.lapMs) + jitter(shape.jitterMs));
      for (int s = 1; s <= shape.sectorLoops; ++s) {
        const std::uint64_t at =
            t + lapMs * static_cast<std::uint64_t>(s) / static_cast<std::uint64_t>(shape.sectorLoops + 1);
        feed.push_back({at, transponder, HIT_PASSING, static_cast<std::uint16_t>(s << 4)});
      }
      if (nextPit > 0 && lap + 1 == nextPit) {
        feed.push_back({t + lapMs * 90 / 100, transponder, HIT_PASSING, 0x40});
        feed.push_back({t + lapMs * 90 / 100 + 30000, transponder, HIT_PASSING, 0x50});
        lapMs += 30000;
        nextPit += shape.pitEvery + static_cast<int>(jitter(5));
      }
      t += lapMs;
    }
  }
  // Flag entries: the warm-up, the green, yellows spread over the race, the finish just
  // before the leader's last crossing.
  feed.push_back({kRaceStart, 0, HIT_WARMUP, 0});
  feed.push_back({green, 0, HIT_GREEN, 0});
  for (int y = 1; y <= shape.yellows; ++y) {
    const std::uint64_t at =
        green + (firstFinisher - green) * static_cast<std::uint64_t>(y) / static_cast<std::uint64_t>(shape.yellows + 1);
    feed.push_back({at, 0, HIT_YELLOW, 0});
    feed.push_back({at + 90000, 0, HIT_GREEN, 0});  // the green again: a repeated start
  }
  feed.push_back({firstFinisher - 1000, 0, HIT_FINISH, 0});

  // Delivery: a few passings reach the program up to 2 s after later ones.
  struct TArrival {
    std::uint64_t at;
    std::size_t order;
  };
  std::sort(feed.begin(), feed.end(), [](const TFeedItem& a, const TFeedItem& b) { return a.time < b.time; });
  std::vector<TArrival> arrivals(feed.size());
  for (std::size_t i = 0; i < feed.size(); ++i) {
    const bool late = feed[i].flags == HIT_PASSING && static_cast<int>(rng() % 1000) < shape.latePerMille;
    arrivals[i] = {feed[i].time + (late ? 1 + rng() % 2000 : 0), i};
  }
  std::stable_sort(arrivals.begin(), arrivals.end(), [](const TArrival& a, const TArrival& b) { return a.at < b.at; });
  std::vector<TFeedItem> delivered;
  delivered.reserve(feed.size());
  for (const TArrival& a : arrivals) delivered.push_back(feed[a.order]);
  return delivered;
}

// Registers the shape's competitors in the event: ids from 0, start numbers from 1, three
// classes.
inline void registerCompetitors(const TRaceShape& shape, TSportEvent& event) {
  for (int k = 0; k < shape.competitors; ++k) {
    auto* info = new TCompetitorInfo(k);
    info->setNumber(k + 1);
    info->setName(u"Pilot " + std::u16string(1, static_cast<char16_t>(u'A' + k % 26)));
    info->setClassId(k % 3);
    info->setTransponder(static_cast<std::int32_t>(kFirstTransponder) + k);
    event.appendCompetitor(info);
  }
}

// Seats the competitors that registerCompetitors registered in the run.
inline void seatRegistered(const TRaceShape& shape, TRun& run) {
  for (int k = 0; k < shape.competitors; ++k) run.addCompetitor(k, "");
}

inline void seatCompetitors(const TRaceShape& shape, TSportEvent& event, TRun& run) {
  registerCompetitors(shape, event);
  seatRegistered(shape, run);
}

inline void addEntry(TRun& run, const TFeedItem& f, std::int32_t save) {
  run.addHit(static_cast<std::int64_t>(f.time), f.transponder, f.flags, "", save, 0, f.kind, 0);
}

// A fresh folder under the temporary folder, removed with everything in it.
class TBenchFolder {
 public:
  TBenchFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("kestrova-bench-" + std::to_string(std::random_device{}()) + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(path_);
  }
  ~TBenchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TBenchFolder(const TBenchFolder&) = delete;
  TBenchFolder& operator=(const TBenchFolder&) = delete;
  std::string str() const { return path_.string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace bench
