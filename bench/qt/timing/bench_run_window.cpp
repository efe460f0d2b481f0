// One batch of passings through the run window, offscreen and not painted: the message, the
// pull, TRun::addHit, the classification, RMonitor's tables and commit, refreshResults with
// one results client of 12 keys connected, and the list counts. 40 and 200 competitors, 1 and
// 10 passings a batch; each batch is timed on its own and the median, mean and largest batch
// are reported (microseconds) beside the benchmark's own mean per batch.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <ctime>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "controls/ProgramFont.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "outputs/ResultsSender.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "timing/TrunForm.h"
#include "bench/QtBenchMain.h"

namespace {

// Passings are queued in QueueController, and one onControllerEvent call makes the form pull them
// through the controller's function table; only that call is timed, by wall clock and by the
// thread's CPU clock. ResultsClient holds a loopback connection, and its own thread drains what
// the form sends. Passing times are simulated: they advance by a fixed step, and the manual clock
// follows them batch by batch.
constexpr std::uint64_t kT0 = 1709294400000ULL;

// A timing controller whose queue the benchmark fills.
struct QueueController {
  struct TObject {
    // Must stay the first member: self casts the ExchangeController pointer back to TObject, which
    // relies on both having the same address.
    ExchangeController base;
    QueueController* owner;
  };
  ExchangeControllerTable table{};
  // Both pointers lead back into this same object, so a copied or moved controller would still
  // refer to the original.
  TObject object{{&table}, this};
  std::deque<ControllerPassing> queue;

  static QueueController& self(ExchangeController* c) { return *reinterpret_cast<TObject*>(c)->owner; }
  QueueController() {
    table.version = EXCHANGE_CONTROLLER_VERSION;
    table.size = sizeof table;
    // A lambda without captures converts to a plain function pointer, so the queue has to be
    // reached through the controller argument.
    table.pendingCount = [](ExchangeController* c) { return static_cast<std::int32_t>(self(c).queue.size()); };
    // Passings leave in the order they were queued. The queue must not be empty here, so
    // pendingCount has to be asked first.
    table.takePassing = [](ExchangeController* c, ControllerPassing* p) {
      *p = self(c).queue.front();
      self(c).queue.pop_front();
    };
    // These slots do nothing, but filling them keeps a call from going through a null pointer.
    table.command = [](ExchangeController*, std::int32_t, std::uint64_t) {};
    table.setScoreboardCallback = [](ExchangeController*, TabrixExchangeCallback, TabrixController*) {};
    table.stop = [](ExchangeController*, std::int32_t) {};
    table.runClosed = [](ExchangeController*) {};
  }
};

// A results client that sends its keys and reads whatever comes, on its own thread.
class ResultsClient {
 public:
  explicit ResultsClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure no reader thread is started, which is why the destructor tests joinable.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    const std::string keys =
        R"(["pos","num","short_class_name","name","pos_change","best_lap_time","competitor_state","laps_count","diff","gap","combined_best_lap_time","pos"])";
    (void)!::send(fd_, keys.data(), keys.size(), 0);
    reader_ = std::thread([this] {
      char buffer[65536];
      // The data is thrown away; reading it keeps the socket's buffer from filling. The loop ends
      // when recv returns 0 or an error.
      while (::recv(fd_, buffer, sizeof buffer, 0) > 0) {
      }
    });
  }
  // The order matters: shutdown wakes a blocked recv, join waits for the reader to leave, and only
  // then is the descriptor closed, so the thread never reads from a closed or reused one.
  ~ResultsClient() {
    ::shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    ::close(fd_);
  }

 private:
  int fd_ = -1;
  std::thread reader_;
};

// Counts the calling thread only, so the client's reader is left out. A clock at 1 s and 500,000
// ns gives 1,000,500.
double threadMicros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

void BM_RunWindowBatch(benchmark::State& state) {
  const int competitors = static_cast<int>(state.range(0));
  const int batch = static_cast<int>(state.range(1));
  platform::TManualClock clock;
  clock.setSystemMs(kT0);
  platform::setClock(&clock);
  // The process id keeps benchmarks running at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("kestrova-bench-" + std::to_string(::getpid()));
  {
    TSportEvent event("bench", std::filesystem::path(), nullptr, folder.string());
    Vantor::TGroup* group = event.addGroup("group");
    TRun* run = event.addRun(group, "race");
    run->setRunMode(1);
    for (int i = 0; i < competitors; ++i) {
      auto* info = new TCompetitorInfo(1 + i);
      info->setNumber(1 + i);
      info->setName(platform::utf8ToUtf16("Пилот " + std::to_string(i + 1)));
      // The same numbering as p.transponder below, so every queued passing belongs to a registered
      // competitor.
      info->setTransponder(1000 + i);
      event.appendCompetitor(info);
      run->addCompetitor(1 + i, platform::ansi("Пилот ") + std::to_string(i + 1));
    }
    run->sortCompetitors();
    TrunForm form(nullptr, TrunForm::TPorts{0, 0}, folder / "no-libraries");
    form.resize(1280, 800);
    QueueController controller;
    form.logic().setDevices(&controller.object.base, nullptr, nullptr);
    form.setEvent(&event);
    form.showRun(run);
    form.sbGreenFlagClick();
    while (form.resultsSender->port() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ResultsClient client(form.resultsSender->port());
    // Gives the client's keys time to arrive, then lets the event loop handle what set-up left
    // pending before the first timed batch.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QApplication::processEvents();

    std::vector<double> micros;
    std::vector<double> cpuMicros;  // the thread's own time: what a loaded machine does not add
    std::uint64_t t = kT0 + 1000;
    int next = 0;
    for (auto _ : state) {
      for (int i = 0; i < batch; ++i) {
        // Keeps a lap near one minute for either field: 40 competitors give steps of 1,507 ms and
        // a lap of 60,280 ms, 200 give 307 ms and 61,400 ms.
        t += 60000 / static_cast<std::uint64_t>(competitors) + 7;
        ControllerPassing p{};
        p.transponder = 1000 + next;
        p.time = static_cast<std::int64_t>(t);
        // Depends on the competitor's index, not on a running count, so the same ones (0, 3, 6 and
        // so on) get 0x10 in each round.
        p.kind = next % 3 == 0 ? 0x10 : 0;
        p.battery = 4000;
        controller.queue.push_back(p);
        next = (next + 1) % competitors;
      }
      // Set to the batch's last passing, so none of the queued passings lies in the clock's
      // future.
      clock.setSystemMs(t);
      // The CPU readings enclose the wall readings, so the wall time does not include reading the
      // CPU clock.
      const double cpuStart = threadMicros();
      const auto start = std::chrono::steady_clock::now();
      form.onControllerEvent(CONTROLLER_PASSINGS, 0);
      const auto end = std::chrono::steady_clock::now();
      cpuMicros.push_back(threadMicros() - cpuStart);
      micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
      // Expects seconds, unlike micros. With UseManualTime this is the reported time, so filling
      // the queue is not counted.
      state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    std::sort(micros.begin(), micros.end());
    // With 2,000 batches this is element 1,000 of the sorted times, the upper of the two middle
    // ones; the sort also puts the largest at the back.
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["mean_us"] = std::accumulate(micros.begin(), micros.end(), 0.0) / static_cast<double>(micros.size());
    state.counters["max_us"] = micros.back();
    std::sort(cpuMicros.begin(), cpuMicros.end());
    state.counters["cpu_median_us"] = cpuMicros[cpuMicros.size() / 2];
    state.counters["cpu_max_us"] = cpuMicros.back();
    // All batches feed one run, so later ones meet a longer log: 2,000 passings are queued at
    // batch size 1 and 20,000 at size 10.
    state.counters["log"] = static_cast<double>(run->runLog().size());
  }
  // The manual clock is a local, so it is withdrawn before the function returns, but only after
  // the form and event above are destroyed.
  platform::setClock(nullptr);
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_RunWindowBatch)
    ->ArgsProduct({{40, 200}, {1, 10}})
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runQtBenchmarks(argc, argv); }
