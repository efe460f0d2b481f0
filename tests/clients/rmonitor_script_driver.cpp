// Plays a scripted run through the RMonitor server's producers, paced like the run window
// (one batch and one heartbeat a second), for a client under test to follow over loopback.
//
// Talk on stdin/stdout:
//   prints  "PORT <n>"         the server listens on n (any free port)
//   reads   "GO"               the client is connected; the run starts
//   ...     the run: warm-up, then one batch a second; then a run named "END"
//   prints  "HALF"             after the sixth batch: a second client may connect now
//   reads   "LATE"             it has; the run goes on
//   prints  "EXPECT <json>"    what was fed: run, names, classification, best laps, every
//                              passing record and heartbeat in order (texts in UTF-8)
//   reads   "QUIT" (or end)    the server stops and closes its connections
//
// Usage: rmonitor_script_driver [seed]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "outputs/TRMonitorThread.h"
#include "platform/Cp1251.h"
#include "platform/TextFormat.h"

namespace {

using platform::ansi;

struct Rider {
  std::int32_t number;
  std::int32_t transponder;
  std::string last, first;  // Windows-1251
  bool announced;           // false: first seen in a passing
  std::int32_t baseLap;     // ms
  // Timing state.
  bool entered = false;
  std::int32_t laps = 0;
  std::int32_t total = 0;
  std::int32_t lapStart = 0;
  std::int32_t bestLap = 0;
  std::int32_t bestLapNumber = 0;
  std::int32_t sectorAt = 0;    // the mid-lap sector of the lap under way
  std::int32_t nextSector = 0;  // INT32_MAX once passed
  std::int32_t nextLine = 0;
  bool inPit = false;
  std::string name() const { return last + " " + first; }
};

struct Event {
  std::int32_t time;
  std::size_t rider;
  bool line;  // else the mid-lap sector
};

std::string jsonText(const std::string& cp1251) {
  std::string out = "\"";
  for (char c : platform::cp1251ToUtf8(cp1251)) {
    if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else if (static_cast<unsigned char>(c) < 0x20)
      out += platform::formatText("\\u%04x", static_cast<unsigned>(c));
    else
      out += c;
  }
  return out + "\"";
}

class Script {
 public:
  Script(TRMonitorThread& server, unsigned seed) : server_(server), random_(seed) {
    riders_ = {
        {7, 1007, ansi("Иванов"), ansi("Иван"), true, 61000},
        {12, 1012, ansi("Петров"), ansi("Пётр"), true, 62000},
        {23, 1023, ansi("O\"Neil"), ansi("Шон"), true, 63000},
        {31, 1031, ansi("Сидоров"), ansi("Константин"), true, 61500},
        {44, 1044, "Kowalski", "Jan", true, 64000},
        {55, 1055, ansi("Новиков"), ansi("Олег"), false, 60500},
    };
  }

  void run() {
    server_.newRun(7, runName_);
    for (Rider& r : riders_) {
      if (!r.announced) continue;
      server_.announceCompetitor(r.number, r.name(), r.transponder, 0, 0);
      r.entered = true;
      passing("$J", r, 0, 0, "");
    }
    setPositions();
    heartbeat(-1, kRaceSeconds, 0, 4);  // warm-up
    server_.commitRecords();
    for (Rider& r : riders_) plan(r, 0);

    for (int tick = 1; tick <= kTicks; ++tick) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const std::int32_t until = tick * kTickMs;
      for (;;) {
        auto next = nextEvent();
        if (next.time > until) break;
        play(next, tick);
      }
      if (tick == 5) {
        server_.sendCompetitor(1044, u"Kowalski Janusz");
        riders_[4].first = "Janusz";
      }
      setPositions();
      const int raceSeconds = until / 1000;
      heartbeat(-1, std::max(0, kRaceSeconds - raceSeconds), raceSeconds, tick == kTicks ? 3 : tick == 4 ? 1 : 0);
      server_.commitRecords();
      if (tick == kLateTick) {
        // A client joins in the middle of the run; the run goes on once it is there.
        std::cout << "HALF" << std::endl;
        std::string command;
        std::getline(std::cin, command);
      }
    }
    server_.newRun(8, "END");
    server_.commitRecords();
  }

  std::string expectation() const {
    std::string j = "{\"run\":{\"number\":7,\"description\":" + jsonText(runName_) + "},\"competitors\":{";
    bool first = true;
    for (const Rider& r : riders_) {
      j += std::string(first ? "" : ",") + "\"" + std::to_string(r.number) + "\":{\"first\":" + jsonText(r.first) +
           ",\"last\":" + jsonText(r.last) + "}";
      first = false;
    }
    j += "},\"classification\":[";
    first = true;
    for (std::size_t i : classification()) {
      const Rider& r = riders_[i];
      j += platform::formatText("%s{\"registration\":\"%d\",\"laps\":%d,\"total_ms\":%d}", first ? "" : ",", r.number,
                                r.laps, r.total);
      first = false;
    }
    j += "],\"best_laps\":[";
    first = true;
    for (std::size_t i : bestLaps()) {
      const Rider& r = riders_[i];
      j += platform::formatText("%s{\"registration\":\"%d\",\"lap\":%d,\"ms\":%d}", first ? "" : ",", r.number,
                                r.bestLapNumber, r.bestLap);
      first = false;
    }
    j += "],\"passings\":[" + passings_ + "],\"heartbeats\":[" + heartbeats_ + "]}";
    return j;
  }

 private:
  static constexpr int kTicks = 8;
  static constexpr int kLateTick = 6;
  static constexpr std::int32_t kTickMs = 30000;  // race time per wall-clock second
  static constexpr int kRaceSeconds = 600;

  void plan(Rider& r, std::int32_t lapStart) {
    const std::int32_t lap = r.baseLap + static_cast<std::int32_t>(random_() % 3001) - 1500;
    r.lapStart = lapStart;
    r.sectorAt = lapStart + lap * 45 / 100;
    r.nextSector = r.sectorAt;
    r.nextLine = lapStart + lap;
  }

  Event nextEvent() const {
    Event best{INT32_MAX, 0, false};
    for (std::size_t i = 0; i < riders_.size(); ++i) {
      const Rider& r = riders_[i];
      if (r.nextSector < best.time) best = {r.nextSector, i, false};
      if (r.nextLine < best.time) best = {r.nextLine, i, true};
    }
    return best;
  }

  void play(const Event& e, int tick) {
    Rider& r = riders_[e.rider];
    if (!e.line) {
      // Leaving the pit shows as PITOUT in place of the sector.
      const bool pitOut = r.inPit;
      r.inPit = false;
      const std::string text = pitOut ? "PITOUT" : "S1";
      const std::int32_t sectorTime = pitOut ? 0 : e.time - r.lapStart;
      server_.addPassingEx(r.number, r.name(), r.transponder, sectorTime, e.time, text);
      r.entered = true;
      passing("$JX", r, sectorTime, e.time, text);
      r.nextSector = INT32_MAX;
      return;
    }
    const std::int32_t lapTime = e.time - r.lapStart;
    const std::int32_t lastSector = e.time - r.sectorAt;
    server_.addPassingEx(r.number, r.name(), r.transponder, lastSector, e.time, "S2");
    passing("$JX", r, lastSector, e.time, "S2");
    r.laps += 1;
    r.total = e.time;
    if (r.bestLap == 0 || lapTime < r.bestLap) {
      r.bestLap = lapTime;
      r.bestLapNumber = r.laps;
    }
    server_.addPassing(r.number, r.name(), r.transponder, lapTime, r.total);
    passing("$J", r, lapTime, r.total, "");
    if (r.number == 12 && tick == 3) {
      server_.addPassingEx(r.number, r.name(), r.transponder, 0, e.time, "PITIN");
      passing("$JX", r, 0, e.time, "PITIN");
      r.inPit = true;
    }
    plan(r, e.time);
  }

  // Classification: laps down, then total time up; riders not in the tables yet are left out.
  std::vector<std::size_t> classification() const {
    std::vector<std::size_t> order = entered();
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const Rider& x = riders_[a];
      const Rider& y = riders_[b];
      if (x.laps != y.laps) return x.laps > y.laps;
      return x.total < y.total;
    });
    return order;
  }

  // Best laps up; riders without a lap after them, in roster order.
  std::vector<std::size_t> bestLaps() const {
    std::vector<std::size_t> order = entered();
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const Rider& x = riders_[a];
      const Rider& y = riders_[b];
      if ((x.bestLap == 0) != (y.bestLap == 0)) return y.bestLap == 0;
      return x.bestLap < y.bestLap;
    });
    return order;
  }

  std::vector<std::size_t> entered() const {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < riders_.size(); ++i)
      if (riders_[i].entered) order.push_back(i);
    return order;
  }

  void setPositions() {
    std::int32_t index = 0;
    for (std::size_t i : bestLaps())
      server_.setPracticePosition(index++, riders_[i].transponder, riders_[i].bestLapNumber, riders_[i].bestLap);
    index = 0;
    for (std::size_t i : classification())
      server_.setRacePosition(index++, riders_[i].transponder, riders_[i].laps, riders_[i].total);
  }

  void heartbeat(int lapsToGo, int timeToGo, int raceTime, int flag) {
    server_.setHeartbeat(lapsToGo, timeToGo, raceTime, flag);
    heartbeats_ += platform::formatText("%s{\"laps_to_go\":%d,\"time_to_go\":%d,\"race_time\":%d,\"flag\":%d}",
                                        heartbeats_.empty() ? "" : ",", lapsToGo, timeToGo, raceTime, flag);
  }

  void passing(const char* record, const Rider& r, std::int32_t lapMs, std::int32_t totalMs, const std::string& text) {
    passings_ += platform::formatText("%s{\"record\":\"%s\",\"registration\":\"%d\",\"lap_ms\":%d,\"total_ms\":%d,",
                                      passings_.empty() ? "" : ",", record, r.number, lapMs, totalMs);
    passings_ += "\"text\":" + jsonText(text) + "}";
  }

  TRMonitorThread& server_;
  std::mt19937 random_;
  std::vector<Rider> riders_;
  const std::string runName_ = ansi("Финал \"А\"");
  std::string passings_;
  std::string heartbeats_;
};

}  // namespace

int main(int argc, char** argv) {
  const unsigned seed = argc > 1 ? static_cast<unsigned>(std::stoul(argv[1])) : 20240305u;
  TRMonitorThread server(0);
  while (server.listeningPort() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::cout << "PORT " << server.listeningPort() << std::endl;
  std::string command;
  if (!std::getline(std::cin, command) || command != "GO") return 2;
  Script script(server, seed);
  script.run();
  std::cout << "EXPECT " << script.expectation() << std::endl;
  std::getline(std::cin, command);
  server.terminate();
  server.waitFor();
  return 0;
}
