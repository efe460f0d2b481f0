// Runs a results server on a free port and feeds it a scripted run, the way the run window
// does: the summary at start, rows whenever the server reports a client change, and on
// the commands read from standard input ("rows N": a field of N competitors; "quit", or
// the end of input, stops it).
// Prints "PORT <n>" once the server listens. Used by results_feed_client.py.
//
// The scripted field (the client checks it by the same rule), competitor i from 0:
//   registered unless i % 10 == 4 (such competitors get no row);
//   "pos" i + 1, "num" 100 + i, "diff" -i (signed integers);
//   "name" Windows-1251 "Пилот <i> из команды «Северный Вектор»", and for i == 1 followed by " \"Ас\" \\ / <tab><0x01>";
//   "short_class_name" UTF-16 "Юниоры 🏁" when i % 3 == 0, else "Взрослые";
//   "best_lap_time" unsigned 60000 + 37 * i, then "totalBest" for i == 0, else "personalBest";
//   "gap" the feed gap: 0 for i == 0, else 250 * i (the gap to the place before);
//   any other key: no values.
// Best lap: 60000, "100 - " and the name of competitor 0.

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "outputs/ResultsSender.h"
#include "platform/Cp1251.h"

namespace {

std::string competitorName(std::size_t i) {
  std::string name = platform::ansi("Пилот " + std::to_string(i) + " из команды «Северный Вектор»");
  if (i == 1) name += platform::ansi(" \"Ас\" \\ / \t\x01");
  return name;
}

class TScriptedField : public TResultsFeedSource {
 public:
  explicit TScriptedField(std::size_t count) : feedGaps_(count, 0), count_(count) {}

  TBestLap bestLap() const override { return TBestLap::ofHolder(60000, "100", competitorName(0)); }
  std::size_t competitorCount() const override { return count_; }
  bool isRegistered(std::size_t index) const override { return index % 10 != 4; }
  std::int32_t gapToPrevious(std::size_t index) const override { return static_cast<std::int32_t>(250 * index); }
  void setFeedGap(std::size_t index, std::int32_t gap) override { feedGaps_.at(index) = gap; }
  Tresults values(std::size_t index, const std::string& key) const override {
    const auto i = static_cast<std::int32_t>(index);
    if (key == "pos") return {i + 1};
    if (key == "num") return {100 + i};
    if (key == "diff") return {-i};
    if (key == "name") return {competitorName(index)};
    if (key == "short_class_name") return {std::u16string(index % 3 == 0 ? u"Юниоры 🏁" : u"Взрослые")};
    if (key == "best_lap_time") {
      return {static_cast<std::uint32_t>(60000 + 37 * i), std::u16string(i == 0 ? u"totalBest" : u"personalBest")};
    }
    if (key == "gap") return {feedGaps_.at(index)};
    return {};
  }

 private:
  std::vector<std::int32_t> feedGaps_;
  std::size_t count_;
};

// The driver's stand-in for the user-interface thread's message queue.
class TEventQueue {
 public:
  void push(std::string event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    ready_.notify_one();
  }
  std::string pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !events_.empty(); });
    std::string event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

 private:
  std::mutex mutex_;  // guards events_
  std::condition_variable ready_;
  std::deque<std::string> events_;
};

}  // namespace

int main() {
  TEventQueue queue;
  ResultsSender server(
      [&queue](std::uint32_t msg, std::uintptr_t, std::intptr_t) {
        if (msg == WM_RESULTS_CLIENTS_CHANGED) queue.push("clients");
      },
      0);
  while (server.port() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  TRunInfo info;
  info.runName = TRunInfo::makeRunName(platform::ansi("Группа «Б»"), platform::ansi("Финал / заезд 2"));
  info.flagState = 1;
  info.sortType = 1;
  info.elapsedTime = 123456;
  info.timeToGo = 654321;
  info.lapsToGo = 5;
  info.totalLaps = 20;
  info.currentLap = 15;
  info.finishType = 1;
  TScriptedField field(12);
  server.setRunSummary(info, field.bestLap());

  std::printf("PORT %u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);

  std::thread input([&queue] {
    std::string line;
    while (std::getline(std::cin, line)) queue.push(line);
    queue.push("quit");
  });

  for (;;) {
    const std::string event = queue.pop();
    if (event == "quit") break;
    if (event.rfind("rows ", 0) == 0) field = TScriptedField(std::stoul(event.substr(5)));
    server.setRows(field);
  }
  server.terminate();
  server.waitFor();
  // The reader ends when standard input is closed.
  input.join();
  return 0;
}
