// Costs of the results feed: the rows the user-interface thread builds from the run for
// each client (under the server's mutex), alone and with 64 clients connected, the UPDATE
// text the worker builds after every batch of passings, and reading a client's key list.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/TRun.h"
#include "event/TSportEvent.h"
#include "outputs/ResultsJson.h"
#include "outputs/ResultsKeyList.h"
#include "outputs/ResultsSender.h"
#include "outputs/TRunFeedSource.h"
#include "platform/Cp1251.h"

namespace {

std::vector<TResultsItem> rows(std::int64_t count) {
  std::vector<TResultsItem> result;
  for (std::int64_t i = 0; i < count; ++i) {
    TResultsItem row;
    const auto n = static_cast<std::int32_t>(i);
    row.values[u"pos"] = {n + 1};
    row.values[u"num"] = {100 + n};
    row.values[u"name"] = {platform::ansi("Иванов Иван Иванович")};
    row.values[u"short_class_name"] = {std::u16string(u"СКР")};
    row.values[u"best_lap_time"] = {std::uint32_t(61234 + n), std::u16string(u"personalBest")};
    row.values[u"last_lap_time_1"] = {std::int32_t(62000 + n), std::u16string()};
    row.values[u"gap"] = {std::int32_t(1234)};
    result.push_back(row);
  }
  return result;
}

void BM_UpdateFrame(benchmark::State& state) {
  const auto field = rows(state.range(0));
  const TBestLap best{61234, u"100 - Иванов"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(resultsfeed::frame("UPDATE", resultsfeed::updateBody(best, field)));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateFrame)->Arg(30)->Arg(300)->Arg(3000);

void BM_KeyListInSmallReceives(benchmark::State& state) {
  std::string text = "[";
  for (int i = 0; i < state.range(0); ++i)
    text += (i ? ",\"last_sector_" : "\"last_sector_") + std::to_string(i) + "\"";
  text += "]";
  for (auto _ : state) {
    TResultsKeyListReader reader;
    std::size_t lists = 0;
    for (std::size_t at = 0; at < text.size(); at += 100)
      lists += reader.feed(std::string_view(text).substr(at, 100)).size();
    benchmark::DoNotOptimize(lists);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KeyListInSmallReceives)->Arg(10)->Arg(100)->Arg(1000);

// A timed run of `competitors` registered competitors in a folder of its own, each ten laps
// into the race over the line and two sector loops. The folder goes with the object.
class TTimedField {
 public:
  explicit TTimedField(std::int32_t competitors)
      : folder_(std::filesystem::temp_directory_path() / ("kestrova-bench-" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(folder_);
    event_ = std::make_unique<TSportEvent>();
    for (std::int32_t c = 0; c < competitors; ++c) {
      auto* info = new TCompetitorInfo(c);
      info->setNumber(c + 1);
      info->setName(u"Иванов Иван Иванович");
      info->setTransponder(1000 + c);
      info->setClassId(c % 3);
      event_->appendCompetitor(info);
    }
    for (std::int32_t k = 0; k < 3; ++k) event_->appendClass(new TClassInfo(u"Класс спортсменов", k));
    run_ = std::make_unique<TRun>(1, "run", folder_.string(), event_.get(), nullptr);
    run_->hitCount();
    const std::uint64_t start = 1709294400000ULL;
    run_->addHit(static_cast<std::int64_t>(start), 0, HIT_GREEN, "", 0, 0, 0, 0);
    for (std::uint64_t lap = 0; lap <= 10; ++lap) {
      for (std::int32_t c = 0; c < competitors; ++c) {
        const std::uint64_t t = start + lap * 60000 + static_cast<std::uint64_t>(c) * 100;
        const auto transponder = static_cast<std::uint32_t>(1000 + c);
        run_->addHit(static_cast<std::int64_t>(t), transponder, HIT_PASSING, "", 0, 0, 0, 0);
        if (lap < 10) {
          run_->addHit(static_cast<std::int64_t>(t + 20000), transponder, HIT_PASSING, "", 0, 0, 0x10, 0);
          run_->addHit(static_cast<std::int64_t>(t + 40000), transponder, HIT_PASSING, "", 0, 0, 0x20, 0);
        }
      }
    }
    run_->bestLapList = run_->competitors;
  }
  ~TTimedField() {
    run_.reset();
    event_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TRun& run() { return *run_; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<TSportEvent> event_;
  std::unique_ptr<TRun> run_;
};

// A typical key list of a results table: twelve keys.
const std::vector<std::string> kTableKeys = {
    "pos",           "num",           "name",          "short_class_name", "best_lap_time", "last_lap_time_1",
    "last_sector_1", "last_sector_2", "last_sector_3", "best_sector_1",    "gap",           "diff"};

// One client's rows from a timed run of range(0) competitors with the typical key list: the
// feed gap and every key's values, per competitor.
void BM_RowsFromRun(benchmark::State& state) {
  TTimedField field(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    TRunFeedSource source(field.run());
    for (std::size_t i = 0; i < source.competitorCount(); ++i) {
      source.setFeedGap(i, i == 0 ? 0 : source.gapToPrevious(i));
      for (const std::string& key : kTableKeys) benchmark::DoNotOptimize(source.values(i, key));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RowsFromRun)->Arg(30)->Arg(300);

// Loopback clients of a results server that have sent their key lists and read whatever
// comes, so that none falls behind while the benchmark runs.
class TReadingClients {
 public:
  TReadingClients(std::uint16_t port, std::size_t count, const std::string& keyList) {
    for (std::size_t i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(port);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        ::send(fd, keyList.data(), keyList.size(), MSG_NOSIGNAL);
      }
      fds_.push_back(fd);
    }
    reader_ = std::thread([this] {
      std::vector<pollfd> polls;
      for (int fd : fds_) polls.push_back({fd, POLLIN, 0});
      std::vector<char> sink(1 << 16);
      while (!stop_.load()) {
        if (::poll(polls.data(), polls.size(), 20) <= 0) continue;
        for (pollfd& p : polls) {
          if ((p.revents & POLLIN) != 0) ::recv(p.fd, sink.data(), sink.size(), MSG_DONTWAIT);
        }
      }
    });
  }
  ~TReadingClients() {
    stop_ = true;
    reader_.join();
    for (int fd : fds_) ::close(fd);
  }

 private:
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// What the user-interface thread pays after each batch of passings with 64 results clients
// connected, all asking for the same twelve keys: setResults rebuilds every client's rows
// from a run of range(0) competitors under the server's mutex.
void BM_ResultsRows64Clients(benchmark::State& state) {
  TTimedField field(static_cast<std::int32_t>(state.range(0)));
  std::atomic<int> posts{0};
  ResultsSender server([&posts](std::uint32_t, std::uintptr_t, std::intptr_t) { ++posts; }, 0);
  while (server.port() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::string keyList = "[";
  for (const std::string& key : kTableKeys) keyList += (keyList.size() > 1 ? ",\"" : "\"") + key + "\"";
  keyList += "]";
  constexpr std::size_t kClients = ResultsSender::kClientSlots;
  TReadingClients clients(server.port(), kClients, keyList);
  // One post for each connection and one for each key list.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (posts.load() < static_cast<int>(2 * kClients) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (server.clientCount() != kClients) state.SkipWithError("the clients did not all connect");
  for (auto _ : state) {
    server.setResults(field.run());
    state.PauseTiming();
    // Let the worker send, as between two batches.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ResultsRows64Clients)->Arg(30)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
