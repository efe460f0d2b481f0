// The whole-road benchmark inside the real program: a Qt generic plugin (key "kestrovabench"),
// loaded by Qt's own "-plugin kestrovabench" with QT_PLUGIN_PATH, so the program gains no hook.
// It finds the forms by their objectName, shows the race from the schedule, warms it up and
// starts it with the run window's flag buttons, connects an RMonitor and a results-feed client,
// then replays C24's passings (bench/RaceScenario.h) through the timing-controller simulator,
// one passing a batch, the next as soon as the window has handled the last. The decoder's
// times are C24's, moved to start at the green: they run far ahead of the wall clock, and the
// race finishes by laps when the leader completes the last one.
//
// Measured in this process: the user-interface thread's time for each batch, from the
// delivery of the posted controller message to its handler's return (an application event
// filter delivers it itself between two clock readings); resident memory and heap every 5,000
// entries and through an idle time after the feed. The table goes to the standard output and,
// when KESTROVA_BENCH_REPORT names a file, there too; then the main window is closed.
//
// Its own variables: KESTROVA_BENCH_IDLE (seconds without passings after the feed, default
// 120), KESTROVA_BENCH_LIMIT (feed only this many entries, for a try), KESTROVA_BENCH_REPORT.
// It reads KESTROVA_CONTROLLER_DIR, as the program does, to find the simulator it loaded.
//
// To see what a slow batch does: KESTROVA_BENCH_PERF_CTL names the control fifo of a
// "perf record --control=fifo:... -D -1" wrapped around the program; the plugin enables the
// recording once a batch has run KESTROVA_BENCH_PERF_AFTER milliseconds (default 30) and
// disables it when that batch returns, so the profile holds only the slow batches' tails.
// KESTROVA_BENCH_SAMPLES names a file for the plugin's own sampler instead (SlowBatchSampler.h):
// the stacks of the batches past KESTROVA_BENCH_SAMPLE_AFTER milliseconds (default 50).

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QGenericPlugin>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <pthread.h>
#include <unistd.h>

#include "bench/RaceScenario.h"
#include "bench/whole/SlowBatchSampler.h"
#include "sim/SimControl.h"
#include "timing/ControllerInterface.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::uint16_t kRMonitorPort = 50000;
constexpr std::uint16_t kResultsPort = 10309;
constexpr std::size_t kMemoryEvery = 5000;

// The program's posted message: a QEvent followed by msg, wParam and lParam. The same
// members in the same order after the same base give the same layout.
struct TMessageEventView : QEvent {
  std::uint32_t msg;
  std::uintptr_t wParam;
  std::intptr_t lParam;
};

// The thread's page faults and its user and system time (ms, counted by the scheduler's ticks).
struct TThreadUsage {
  long faults = 0;
  double userMs = 0;
  double systemMs = 0;
};

TThreadUsage threadUsage() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return {usage.ru_minflt + usage.ru_majflt, ms(usage.ru_utime), ms(usage.ru_stime)};
}

// Time the hypervisor ran something else on this machine's processors, all of them together, ms.
double stolenMs() {
  std::ifstream stat("/proc/stat");
  std::string cpu;
  unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
  stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
  return static_cast<double>(steal) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The time this thread has waited on a run queue for a processor, ms (the scheduler's own count).
double queuedMs() {
  std::ifstream schedstat("/proc/thread-self/schedstat");
  unsigned long long ran = 0;
  unsigned long long waited = 0;
  schedstat >> ran >> waited;
  return static_cast<double>(waited) / 1e6;
}

double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long long size = 0;
  long long resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double heapMb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

long long envNumber(const char* name, long long fallback) {
  const QByteArray value = qgetenv(name);
  bool ok = false;
  const long long number = value.toLongLong(&ok);
  return ok && number >= 0 ? number : fallback;
}

// A live-feed client on its own thread: connects over loopback, sends its request, and
// hands every chunk it reads to the consumer until the server or stop() ends it.
class TFeedReader {
 public:
  ~TFeedReader() { stop(); }

  bool start(std::uint16_t port, const std::string& request, std::function<void(const char*, std::size_t)> consumer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    if (!request.empty() && ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) < 0) return false;
    thread_ = std::thread([this, consumer = std::move(consumer)] {
      std::vector<char> buffer(1 << 16);
      for (;;) {
        const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (got <= 0) break;
        bytes_ += static_cast<std::size_t>(got);
        consumer(buffer.data(), static_cast<std::size_t>(got));
      }
    });
    return true;
  }

  void stop() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  std::size_t bytes() const { return bytes_.load(); }

 private:
  int fd_ = -1;
  std::atomic<std::size_t> bytes_{0};
  std::thread thread_;
};

// What the RMonitor client saw: its lines are counted by record, the last heartbeat's flag kept.
struct TRMonitorSeen {
  std::mutex mutex;
  std::string partial;
  std::string firstB;
  std::string lastFlag;
  std::size_t passings = 0;  // "$J"
  std::size_t extended = 0;  // "$JX"
  std::size_t heartbeats = 0;

  void take(const char* data, std::size_t size) {
    std::lock_guard lock(mutex);
    partial.append(data, size);
    std::size_t from = 0;
    for (std::size_t end; (end = partial.find("\r\n", from)) != std::string::npos; from = end + 2) {
      const std::string_view line(partial.data() + from, end - from);
      if (line.starts_with("$JX,")) {
        ++extended;
      } else if (line.starts_with("$J,")) {
        ++passings;
      } else if (line.starts_with("$F,")) {
        ++heartbeats;
        const std::size_t open = line.rfind(",\"");
        if (open != std::string_view::npos) lastFlag = std::string(line.substr(open + 2, line.size() - open - 3));
      } else if (line.starts_with("$B,") && firstB.empty()) {
        firstB = std::string(line);
      }
    }
    partial.erase(0, from);
  }
};

// What the results client saw: the frames by kind.
struct TResultsSeen {
  std::mutex mutex;
  std::string tail;  // the last bytes of the previous chunk, for a header cut in two
  std::size_t refreshes = 0;
  std::size_t updates = 0;

  void take(const char* data, std::size_t size) {
    std::lock_guard lock(mutex);
    std::string text = tail + std::string(data, size);
    std::size_t consumed = 0;
    for (std::size_t at = text.find("STARTJSON:"); at != std::string::npos; at = text.find("STARTJSON:", at + 1)) {
      const std::size_t end = text.find("\r\n", at);
      if (end == std::string::npos) break;
      const std::string_view header(text.data() + at, end - at);
      if (header.ends_with(":UPDATE")) ++updates;
      if (header.ends_with(":REFRESH")) ++refreshes;
      consumed = end + 2;
    }
    // A header is under 48 bytes: an unfinished one lies within the last 48, and a counted
    // one is never kept.
    tail = text.substr(std::max(consumed, text.size() > 48 ? text.size() - 48 : std::size_t{0}));
  }
};

struct TBatch {
  double ms;        // delivery to the handler's return, wall clock
  double cpuMs;     // the same on the thread's own clock
  long faults;      // page faults the thread took meanwhile (minor and major)
  double userMs;    // the thread's own time split by the scheduler's ticks: in the program
  double systemMs;  // and in the kernel
  double stolenMs;  // taken by the hypervisor from all processors meanwhile, as the guest is told
  double heldMs;    // of cpuMs, the time the thread did not run: its processor held by the machine
  double queuedMs;  // of the rest, the time it was ready to run and waited for a processor
  // What is left is the program's own: the time the thread ran, and the time it slept (on a
  // lock, the disk, another thread), which no machine's load explains.
  double ownMs() const { return std::max(0.0, ms - heldMs - queuedMs); }
  double asleepMs() const { return std::max(0.0, ms - cpuMs - queuedMs); }
};

// The part of cpuMs a thread did not run, from the kernel ticks it ran through meanwhile: each
// stands for tickMs of running, give or take, and two more are allowed for (one may fall just
// outside, and a thread that runs in slices takes its ticks by chance). A processor the host
// holds takes no tick, yet the guest charges the gap to the task that was current, and splits
// it into user and system time by that task's share so far. 0 without a tick count.
double heldMs(double cpuMs, long ticks, double tickMs) {
  if (tickMs <= 0) return 0;
  return std::max(0.0, cpuMs - static_cast<double>(ticks + 2) * tickMs);
}

struct TMemorySample {
  std::size_t entries;
  double seconds;  // since the feed began
  double rssMb;
  double heapMb;
};

struct TSpread {
  double median = 0;
  double p99 = 0;
  double max = 0;
  double cpuMedian = 0;
  std::size_t count = 0;
};

TSpread spread(const std::vector<TBatch>& batches, std::size_t from, std::size_t to) {
  TSpread s;
  if (to <= from) return s;
  std::vector<double> ms;
  std::vector<double> cpu;
  for (std::size_t i = from; i < to; ++i) {
    ms.push_back(batches[i].ms);
    cpu.push_back(batches[i].cpuMs);
  }
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  const auto at = [](const std::vector<double>& v, double q) {
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
  };
  s.median = at(ms, 0.5);
  s.p99 = at(ms, 0.99);
  s.max = ms.back();
  s.cpuMedian = at(cpu, 0.5);
  s.count = ms.size();
  return s;
}

// Least-squares slope of the resident memory over the entries, in bytes per entry.
double bytesPerEntry(const std::vector<TMemorySample>& samples, double TMemorySample::*field) {
  if (samples.size() < 2) return 0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const TMemorySample& s : samples) {
    const auto x = static_cast<double>(s.entries);
    const double y = s.*field * 1024.0 * 1024.0;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const auto n = static_cast<double>(samples.size());
  const double d = n * sxx - sx * sx;
  return d != 0 ? (n * sxy - sx * sy) / d : 0;
}

class TWholeRoad : public QObject {
 public:
  TWholeRoad() {
    idleSeconds_ = static_cast<int>(envNumber("KESTROVA_BENCH_IDLE", 120));
    limit_ = static_cast<std::size_t>(envNumber("KESTROVA_BENCH_LIMIT", 0));
    reportPath_ = QString::fromLocal8Bit(qgetenv("KESTROVA_BENCH_REPORT"));
    qApp->installEventFilter(this);
    poll_ = new QTimer(this);
    poll_->setInterval(100);
    QObject::connect(poll_, &QTimer::timeout, this, [this] { step(); });
    poll_->start();
    started_ = SteadyClock::now();
    pthread_getcpuclockid(pthread_self(), &uiClock_);
    uiTid_ = static_cast<pid_t>(::gettid());
    startProfilerWatch();
    startSleepWatch();
    samplesPath_ = qgetenv("KESTROVA_BENCH_SAMPLES").toStdString();
    // The ticks are always counted, to tell the machine's holds from the program's time; the
    // stacks are kept on request.
    if (!sampler_.start(static_cast<double>(envNumber("KESTROVA_BENCH_SAMPLE_AFTER", 50)), !samplesPath_.empty())) {
      samplesPath_.clear();
    }
  }

  ~TWholeRoad() override {
    stopFeeder_ = true;
    handledSignal_.notify_all();
    if (feeder_.joinable()) feeder_.join();
    if (watch_.joinable()) watch_.join();
    stopSleepWatch_ = true;
    if (sleepWatch_.joinable()) sleepWatch_.join();
    if (perfControl_ >= 0) ::close(perfControl_);
    rmonitor_.stop();
    results_.stop();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() < QEvent::User || !feeding_.load(std::memory_order_relaxed)) return false;
    if (std::strcmp(watched->metaObject()->className(), "kqt::TPostedMessageReceiver") != 0) return false;
    const auto* message = static_cast<const TMessageEventView*>(event);
    if (message->msg != WM_CONTROLLER_EVENT || message->wParam != CONTROLLER_PASSINGS) return false;
    const double stolen0 = stolenMs();
    const double queued0 = queuedMs();
    const TThreadUsage usage0 = threadUsage();
    const double cpu0 = bench::threadCpuMs();
    const auto t0 = SteadyClock::now();
    if (perfControl_ >= 0) batchBegin_.store(t0.time_since_epoch().count());
    if (!sleepsPath_.empty()) {
      sleepBatch_.store(batches_.size());
      sleepBatchBegin_.store(t0.time_since_epoch().count());
    }
    sampler_.batchBegin();
    watched->event(event);
    const auto t1 = SteadyClock::now();
    sleepBatchBegin_.store(0);
    const double cpu1 = bench::threadCpuMs();
    const long ticks =
        sampler_.batchEnd(batches_.size(), std::chrono::duration<double, std::milli>(t1 - t0).count(), cpu1 - cpu0);
    const TThreadUsage usage1 = threadUsage();
    const double queued1 = queuedMs();
    const double stolen1 = stolenMs();
    if (perfControl_ >= 0) batchEnded();
    // The simulators log every call; their logs are emptied here, outside the timed span, on the
    // thread that wrote the lines: freed from another thread, thousands of blocks a second would
    // go back to the allocator's shared lists and slow every later allocation of this thread.
    if ((batches_.size() + 1) % 100 == 0) {
      for (SimClearLogFn clear : clearLogs_) clear();
    }
    {
      std::lock_guard lock(mutex_);
      batches_.push_back({std::chrono::duration<double, std::milli>(t1 - t0).count(), cpu1 - cpu0,
                          usage1.faults - usage0.faults, usage1.userMs - usage0.userMs,
                          usage1.systemMs - usage0.systemMs, stolen1 - stolen0,
                          heldMs(cpu1 - cpu0, ticks, sampler_.tickMs()), queued1 - queued0});
    }
    handledSignal_.notify_all();
    return true;
  }

 private:
  enum class TStage { FindSchedule, Warmup, Green, Clients, Feed, Report, Done };

  static QWidget* findWidget(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == QLatin1String(name)) return top;
      if (auto* found = top->findChild<QWidget*>(QLatin1String(name))) return found;
    }
    return nullptr;
  }

  void fail(const std::string& why) {
    std::fprintf(stderr, "whole-road benchmark: %s\n", why.c_str());
    error_ = why;
    stage_ = TStage::Report;
  }

  // The profiler's switch: a watching thread turns the recording on in a batch that runs long.
  void startProfilerWatch() {
    const QByteArray fifo = qgetenv("KESTROVA_BENCH_PERF_CTL");
    if (fifo.isEmpty()) return;
    perfControl_ = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
    if (perfControl_ < 0) {
      std::fprintf(stderr, "whole-road benchmark: cannot open the profiler's fifo %s\n", fifo.constData());
      return;
    }
    const auto after = std::chrono::milliseconds(envNumber("KESTROVA_BENCH_PERF_AFTER", 30));
    watch_ = std::thread([this, after] {
      while (!stopFeeder_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard lock(perfMutex_);
        const auto begin = batchBegin_.load();
        if (begin == 0 || perfOn_) continue;
        if (SteadyClock::now().time_since_epoch() - SteadyClock::duration(begin) < after) continue;
        perfOn_ = ::write(perfControl_, "enable\n", 7) == 7;
        ++profiledBatches_;
      }
    });
  }

  void batchEnded() {
    std::lock_guard lock(perfMutex_);
    batchBegin_.store(0);
    if (perfOn_) perfOn_ = ::write(perfControl_, "disable\n", 8) != 8;
  }

  // The sleep watch: a thread that looks at the user-interface thread every 2 ms and, in a
  // batch past KESTROVA_BENCH_SLEEP_AFTER ms (default 10) that finds it asleep, notes where:
  // its state, the system call and its first arguments (with the file the first one names),
  // the kernel's wait channel and stack. So a batch's "asleep" part can be told: a lock, the
  // disk, a socket. Written to KESTROVA_BENCH_SLEEPS at the end, one block a look.
  void startSleepWatch() {
    sleepsPath_ = qgetenv("KESTROVA_BENCH_SLEEPS").toStdString();
    if (sleepsPath_.empty()) return;
    const auto after = std::chrono::milliseconds(envNumber("KESTROVA_BENCH_SLEEP_AFTER", 10));
    sleepWatch_ = std::thread([this, after] {
      const std::string task = "/proc/self/task/" + std::to_string(uiTid_) + "/";
      const auto slurp = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
      };
      std::size_t lastBatch = static_cast<std::size_t>(-1);
      int looks = 0;
      while (!stopSleepWatch_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto begin = sleepBatchBegin_.load();
        if (begin == 0) continue;
        const auto since = SteadyClock::now().time_since_epoch() - SteadyClock::duration(begin);
        if (since < after) continue;
        const std::size_t batch = sleepBatch_.load();
        if (batch != lastBatch) {
          lastBatch = batch;
          looks = 0;
        }
        if (looks >= 3) continue;
        const std::string stat = slurp(task + "stat");
        const std::size_t paren = stat.rfind(')');
        const char state = paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
        if (state != 'S' && state != 'D') continue;
        ++looks;
        std::string syscall = slurp(task + "syscall");
        while (!syscall.empty() && syscall.back() == '\n') syscall.pop_back();
        std::string file;
        std::istringstream fields(syscall);
        std::string number;
        std::string firstArgument;
        fields >> number >> firstArgument;
        if (!firstArgument.empty()) {
          const long fd = std::strtol(firstArgument.c_str(), nullptr, 16);
          std::error_code error;
          if (fd >= 0 && fd < 65536) file = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
        }
        char head[160];
        std::snprintf(head, sizeof head, "# batch %zu at %.1f ms: state %c, wchan %s\n", batch,
                      std::chrono::duration<double, std::milli>(since).count(), state, slurp(task + "wchan").c_str());
        std::string look = head;
        look += "syscall " + syscall + (file.empty() ? "" : " (fd " + file + ")") + "\n" + slurp(task + "stack");
        sleeps_.push_back(std::move(look));
      }
    });
  }

  // The number of looks written, or -1 without the watch.
  long writeSleeps() {
    if (sleepsPath_.empty()) return -1;
    stopSleepWatch_ = true;
    if (sleepWatch_.joinable()) sleepWatch_.join();
    std::ofstream out(sleepsPath_);
    for (const std::string& look : sleeps_) out << look << "\n";
    return static_cast<long>(sleeps_.size());
  }

  double sinceStart() const { return std::chrono::duration<double>(SteadyClock::now() - started_).count(); }

  void step() {
    const auto now = SteadyClock::now();
    if (now < waitUntil_) return;
    switch (stage_) {
      case TStage::FindSchedule: {
        auto* schedule = qobject_cast<QTableView*>(findWidget("lvSchedule"));
        QWidget* main = findWidget("mainForm");
        if (schedule == nullptr || main == nullptr || schedule->model() == nullptr ||
            schedule->model()->rowCount() == 0) {
          if (sinceStart() > 60) fail("no schedule with the race after a minute");
          return;
        }
        // An operator's screen, not the offscreen platform's 800 x 600.
        main->resize(1280, 800);
        // A double click on the race's row, as the operator gives it.
        QWidget* viewport = schedule->viewport();
        const QPointF at = QRectF(schedule->visualRect(schedule->model()->index(0, 1))).center();
        const QPointF global = QPointF(viewport->mapToGlobal(at.toPoint()));
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
          const bool down = type != QEvent::MouseButtonRelease;
          QMouseEvent mouse(type, at, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
          QCoreApplication::sendEvent(viewport, &mouse);
        }
        stage_ = TStage::Warmup;
        waitUntil_ = now + std::chrono::milliseconds(500);
        return;
      }
      case TStage::Warmup: {
        auto* warmup = qobject_cast<QAbstractButton*>(findWidget("sbWarmup"));
        if (warmup == nullptr || !warmup->isEnabled()) return fail("the run window's warm-up button is not there");
        warmup->click();
        stage_ = TStage::Green;
        waitUntil_ = now + std::chrono::milliseconds(1100);
        return;
      }
      case TStage::Green: {
        auto* green = qobject_cast<QAbstractButton*>(findWidget("sbGreenFlag"));
        if (green == nullptr || !green->isEnabled()) return fail("the run window's start button is not there");
        green->click();
        // The start entry takes the whole second before now; the feed's green goes a second
        // after it, its first passings two seconds later.
        greenWallMs_ = QDateTime::currentMSecsSinceEpoch() + 1000;
        stage_ = TStage::Clients;
        waitUntil_ = now + std::chrono::milliseconds(300);
        return;
      }
      case TStage::Clients: {
        if (!rmonitor_.start(kRMonitorPort, std::string(),
                             [this](const char* d, std::size_t n) { rmonitorSeen_.take(d, n); })) {
          return fail("cannot connect to RMonitor on port 50000");
        }
        const std::string keys =
            R"(["pos","num","short_class_name","name","pos_change","best_lap_time","competitor_state","laps_count","diff","gap","combined_best_lap_time","pos"])";
        if (!results_.start(kResultsPort, keys, [this](const char* d, std::size_t n) { resultsSeen_.take(d, n); })) {
          return fail("cannot connect to the results feed on port 10309");
        }
        stage_ = TStage::Feed;
        waitUntil_ = now + std::chrono::milliseconds(1000);
        return;
      }
      case TStage::Feed: {
        if (!feeder_.joinable()) {
          {
            std::lock_guard lock(rmonitorSeen_.mutex);
            // Ports are fixed: another instance of the program would answer in ours' place.
            if (rmonitorSeen_.firstB.find("C24") == std::string::npos) {
              return fail("the RMonitor feed on port 50000 does not announce this run (\"" + rmonitorSeen_.firstB +
                          "\"): is another instance running?");
            }
          }
          if (!startFeeder()) return;
        }
        if (!feederDone_) return;
        feeder_.join();
        stage_ = TStage::Report;
        return;
      }
      case TStage::Report:
        report();
        stage_ = TStage::Done;
        poll_->stop();
        if (QWidget* main = findWidget("mainForm")) {
          main->close();
        } else {
          QCoreApplication::quit();
        }
        return;
      case TStage::Done:
        return;
    }
  }

  bool startFeeder() {
    const QByteArray folder = qgetenv("KESTROVA_CONTROLLER_DIR");
    const std::filesystem::path library =
        std::filesystem::absolute(std::filesystem::path(folder.toStdString()) / "vantorsexchange.so");
    void* module = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr) {
      fail("the program has not loaded " + library.string() + " (KESTROVA_CONTROLLER_DIR)");
      return false;
    }
    queue_ = reinterpret_cast<SimQueuePassingFn>(::dlsym(module, "simctl_queuePassing"));
    post_ = reinterpret_cast<SimPostFn>(::dlsym(module, "simctl_post"));
    clearLogs_.push_back(reinterpret_cast<SimClearLogFn>(::dlsym(module, "simctl_clearLog")));
    ::dlclose(module);  // the program keeps its own reference
    // The simulators keep a log of every call for the tests (the scoreboard one line per
    // result row and batch): the benchmark empties them as it goes, since a real library
    // keeps no such thing.
    for (const char* name : {"tabrixcontroller.so", "ostavcontroller.so"}) {
      const std::filesystem::path other = library.parent_path() / name;
      if (void* loaded = ::dlopen(other.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        clearLogs_.push_back(reinterpret_cast<SimClearLogFn>(::dlsym(loaded, "simctl_clearLog")));
        ::dlclose(loaded);
      }
    }
    std::erase(clearLogs_, nullptr);
    if (queue_ == nullptr || post_ == nullptr) {
      fail("the simulator has no simctl_queuePassing / simctl_post");
      return false;
    }
    for (const bench::TFeedItem& item : bench::makeFeed(bench::c24())) {
      // Flags come from the operator; the decoder only sees passings.
      if (item.flags == HIT_PASSING) feed_.push_back(item);
    }
    if (limit_ > 0 && limit_ < feed_.size()) feed_.resize(limit_);
    const std::uint64_t feedGreen = bench::kRaceStart + 300000;
    offset_ = static_cast<std::int64_t>(greenWallMs_) - static_cast<std::int64_t>(feedGreen);
    feeding_ = true;
    feeder_ = std::thread([this] { feed(); });
    return true;
  }

  // On the feeder's thread.
  double uiCpuSeconds() const {
    timespec now{};
    clock_gettime(uiClock_, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  }

  void feed() {
    const double uiCpuBegin = uiCpuSeconds();
    const auto begin = SteadyClock::now();
    auto seconds = [&] { return std::chrono::duration<double>(SteadyClock::now() - begin).count(); };
    sampleMemory(0, 0);
    for (std::size_t i = 0; i < feed_.size() && !stopFeeder_; ++i) {
      const bench::TFeedItem& item = feed_[i];
      ControllerPassing passing{};
      passing.transponder = static_cast<std::int32_t>(item.transponder);
      passing.time = static_cast<std::int64_t>(item.time) + offset_;
      passing.battery = 4000;
      passing.kind = item.kind;
      if (queue_(&passing) != 0 || post_(CONTROLLER_PASSINGS, 0) != 0) {
        feedError_ = "the simulator refused entry " + std::to_string(i);
        break;
      }
      if (!waitUntilHandled(i)) break;
      if ((i + 1) % kMemoryEvery == 0 || i + 1 == feed_.size()) sampleMemory(i + 1, seconds());
    }
    feedSeconds_ = seconds();
    feedUiCpuSeconds_ = uiCpuSeconds() - uiCpuBegin;
    feeding_ = false;
    // Idle: the window keeps ticking, the servers keep their clients, no passing comes.
    const auto idleBegin = SteadyClock::now();
    const auto idleEnd = idleBegin + std::chrono::seconds(idleSeconds_);
    const auto every = std::chrono::milliseconds(std::max(1000, idleSeconds_ * 1000 / 24));
    for (auto next = idleBegin + every; !stopFeeder_ && next <= idleEnd; next += every) {
      std::unique_lock lock(mutex_);
      handledSignal_.wait_until(lock, next, [&] { return stopFeeder_.load(); });
      lock.unlock();
      const double at = std::chrono::duration<double>(SteadyClock::now() - idleBegin).count();
      std::lock_guard guard(mutex_);
      idle_.push_back({0, at, residentMb(), heapMb()});
    }
    feederDone_ = true;
  }

  // On the feeder's thread: waits until entry i is handled, for a minute of the time the machine
  // ran the program. A pause of the whole machine (this wait oversleeps) or a hold of the
  // user-interface thread's processor (its clock charged without ticks) does not count: the
  // guest sees either as time gone by, and a minute of it is no hang of the program. False,
  // with the error given, when the minute runs out.
  bool waitUntilHandled(std::size_t i) {
    constexpr double kStepMs = 1000;
    constexpr double kPatienceMs = 60000;
    const double tickMs = sampler_.tickMs();
    double counted = 0;
    double held = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      const auto t0 = SteadyClock::now();
      const double uiCpu0 = uiCpuSeconds() * 1e3;
      const long ticks0 = bench::TSlowBatchSampler::ticks();
      if (handledSignal_.wait_for(lock, std::chrono::duration<double, std::milli>(kStepMs),
                                  [&] { return batches_.size() > i || stopFeeder_.load(); })) {
        return true;
      }
      const double wall = std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
      const double overslept = std::max(0.0, wall - 2 * kStepMs);
      const double uiHeld = heldMs(uiCpuSeconds() * 1e3 - uiCpu0, bench::TSlowBatchSampler::ticks() - ticks0, tickMs);
      const double stepHeld = std::min(wall, std::max(overslept, uiHeld));
      held += stepHeld;
      counted += wall - stepHeld;
      if (counted >= kPatienceMs) break;
    }
    feedError_ = "entry " + std::to_string(i) + " was not handled within a minute";
    if (held >= 1000) feedError_ += " (the machine held it " + std::to_string(std::lround(held / 1000)) + " s besides)";
    return false;
  }

  void sampleMemory(std::size_t entries, double seconds) {
    const TMemorySample sample{entries, seconds, residentMb(), heapMb()};
    std::lock_guard lock(mutex_);
    memory_.push_back(sample);
  }

  void report() {
    std::ostringstream out;
    char line[512];
    auto print = [&](const char* format, auto... values) {
      std::snprintf(line, sizeof line, format, values...);
      out << line;
    };
    std::lock_guard lock(mutex_);
    std::string error = !error_.empty() ? error_ : feedError_;
    const std::size_t n = batches_.size();
    print("Whole road: C24 (200 cars, 160 laps, three sector loops) through the simulator into the program\n");
    print("entries fed %zu of %zu, batches timed %zu, feed %.1f s (%.0f entries/s)\n", n, feed_.size(), n,
          feedSeconds_, feedSeconds_ > 0 ? static_cast<double>(n) / feedSeconds_ : 0.0);
    {
      std::lock_guard seen(rmonitorSeen_.mutex);
      print("RMonitor client: %zu bytes, %zu $J, %zu $JX, %zu $F, last flag \"%s\"\n", rmonitor_.bytes(),
            rmonitorSeen_.passings, rmonitorSeen_.extended, rmonitorSeen_.heartbeats, rmonitorSeen_.lastFlag.c_str());
    }
    {
      std::lock_guard seen(resultsSeen_.mutex);
      print("results client: %zu bytes, %zu REFRESH, %zu UPDATE\n", results_.bytes(), resultsSeen_.refreshes,
            resultsSeen_.updates);
    }
    bool met = error.empty() && n > 0 && n == feed_.size();
    if (limit_ == 0) {
      std::lock_guard seen(rmonitorSeen_.mutex);
      const bool finished = rmonitorSeen_.lastFlag.starts_with("Finish");
      print("race finished by laps (RMonitor's last flag): %s\n", finished ? "yes" : "NO");
      met = met && finished;
    }
    if (n >= 10) {
      const std::size_t tenth = n / 10;
      const TSpread first = spread(batches_, 0, tenth);
      const TSpread last = spread(batches_, n - tenth, n);
      const TSpread all = spread(batches_, 0, n);
      print("\nUI thread per batch, ms     median     p99      max   (cpu median)\n");
      for (const auto& [name, s] : {std::pair{"first tenth", first}, std::pair{"last tenth", last}, std::pair{"all", all}}) {
        print("  %-22s %8.3f %8.3f %8.2f   (%.3f)\n", name, s.median, s.p99, s.max, s.cpuMedian);
      }
      const double ratio = first.median > 0 ? last.median / first.median : 0;
      const double ratioP99 = first.p99 > 0 ? last.p99 / first.p99 : 0;
      print("  last / first tenth: median %.2f, p99 %.2f\n", ratio, ratioP99);
      auto target = [&](const char* what, bool ok) {
        print("  %-34s %s\n", what, ok ? "met" : "MISSED");
        met = met && ok;
      };
      std::vector<std::size_t> order(n);
      for (std::size_t i = 0; i < n; ++i) order[i] = i;
      const std::size_t worst = std::min<std::size_t>(5, n);
      std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(worst), order.end(),
                        [&](std::size_t a, std::size_t b) { return batches_[a].ms > batches_[b].ms; });
      print("  slowest batches (entry: ms = ran + asleep + waited for a processor + held by the machine; cpu user +"
            " system; page faults; ms stolen from all processors):");
      for (std::size_t k = 0; k < worst; ++k) {
        const TBatch& b = batches_[order[k]];
        print("\n    %zu: %.1f = %.1f + %.1f + %.1f + %.1f; %.0f + %.0f; %ld; %.0f", order[k], b.ms, b.cpuMs - b.heldMs,
              b.asleepMs(), b.queuedMs, b.heldMs, b.userMs, b.systemMs, b.faults, b.stolenMs);
      }
      std::size_t over50 = 0;
      std::size_t over100 = 0;
      std::size_t over50Unheld = 0;
      std::size_t over100Unheld = 0;
      double heldTotal = 0;
      double longestUnheld = 0;
      double longestRan = 0;
      double longestAsleep = 0;
      std::size_t over50Own = 0;
      double longestOwn = 0;
      std::size_t longestOwnEntry = 0;
      std::vector<long> faults;
      for (const TBatch& b : batches_) {
        over50 += b.ms > 50 ? 1 : 0;
        over100 += b.ms > 100 ? 1 : 0;
        const double unheld = b.ms - b.heldMs;
        over50Unheld += unheld > 50 ? 1 : 0;
        over100Unheld += unheld > 100 ? 1 : 0;
        longestUnheld = std::max(longestUnheld, unheld);
        longestRan = std::max(longestRan, b.cpuMs - b.heldMs);
        heldTotal += b.heldMs;
        longestAsleep = std::max(longestAsleep, b.asleepMs());
        over50Own += b.ownMs() > 50 ? 1 : 0;
        if (b.ownMs() > longestOwn) {
          longestOwn = b.ownMs();
          longestOwnEntry = static_cast<std::size_t>(&b - batches_.data());
        }
        faults.push_back(b.faults);
      }
      std::sort(faults.begin(), faults.end());
      print("\n  batches over 50 ms: %zu, over 100 ms: %zu; page faults a batch: median %ld, max %ld", over50, over100,
            faults[faults.size() / 2], faults.back());
      if (sampler_.tickMs() > 0) {
        print("\n  without the machine's holds (a tick %.2f ms of the thread's time; %.1f s held in all): over 50 ms"
              " %zu, over 100 ms %zu, longest %.1f ms; the thread ran %.1f ms at most",
              sampler_.tickMs(), heldTotal / 1000, over50Unheld, over100Unheld, longestUnheld, longestRan);
        print("\n  the program's own part (ran + asleep, without the waits for a processor and the holds): over 50 ms"
              " %zu, longest %.1f ms (entry %zu); asleep %.1f ms at most",
              over50Own, longestOwn, longestOwnEntry, longestAsleep);
      }
      if (perfControl_ >= 0) print(" (profiled: %zu)", profiledBatches_.load());
      if (!samplesPath_.empty()) {
        sampler_.stop();
        const long stacks = sampler_.write(samplesPath_);
        print("\n  sampled: %zu batches, %ld stacks in %s", sampler_.keptBatches(), stacks, samplesPath_.c_str());
      }
      if (const long looks = writeSleeps(); looks >= 0) {
        print("\n  sleep watch: %ld looks in %s", looks, sleepsPath_.c_str());
      }
      double handled = 0;
      double handledCpu = 0;
      for (const TBatch& b : batches_) {
        handled += b.ms;
        handledCpu += b.cpuMs;
      }
      print("\n  UI thread busy %.0f%% of the feed's %.1f s; per batch %.2f ms in the handler, %.2f ms of its own time"
            " besides (painting, timers)\n",
            feedSeconds_ > 0 ? 100.0 * feedUiCpuSeconds_ / feedSeconds_ : 0.0, feedSeconds_,
            handled / static_cast<double>(n), (feedUiCpuSeconds_ * 1000.0 - handledCpu) / static_cast<double>(n));
      target("median <= 5 ms", all.median <= 5);
      target("p99 <= 16 ms", all.p99 <= 16);
      target("max <= 100 ms", all.max <= 100);
      if (sampler_.tickMs() > 0) target("the program's own part <= 50 ms", longestOwn <= 50);
      target("last tenth <= 1.3 x first (median)", ratio <= 1.3);
    }
    print("\nmemory while fed      entries   seconds   resident MB   heap MB\n");
    for (const TMemorySample& s : memory_) {
      print("  %24zu %9.1f %13.1f %9.1f\n", s.entries, s.seconds, s.rssMb, s.heapMb);
    }
    std::vector<TMemorySample> fed;
    for (const TMemorySample& s : memory_) {
      if (s.entries > 0) fed.push_back(s);
    }
    const double rssSlope = bytesPerEntry(fed, &TMemorySample::rssMb);
    const double heapSlope = bytesPerEntry(fed, &TMemorySample::heapMb);
    print("  growth per entry: resident %.0f bytes, heap %.0f bytes (least squares from %zu entries on)\n", rssSlope,
          heapSlope, fed.empty() ? std::size_t{0} : fed.front().entries);
    double peak = 0;
    for (const TMemorySample& s : memory_) peak = std::max(peak, s.rssMb);
    print("\nidle, %d s without passings   seconds   resident MB   heap MB\n", idleSeconds_);
    for (const TMemorySample& s : idle_) print("  %34.1f %13.1f %9.1f\n", s.seconds, s.rssMb, s.heapMb);
    if (!idle_.empty()) {
      double low = idle_.front().rssMb;
      double high = low;
      for (const TMemorySample& s : idle_) {
        low = std::min(low, s.rssMb);
        high = std::max(high, s.rssMb);
        peak = std::max(peak, s.rssMb);
      }
      print("  idle: first %.1f MB, last %.1f MB, spread %.1f MB; heap %.1f -> %.1f MB\n", idle_.front().rssMb,
            idle_.back().rssMb, high - low, idle_.front().heapMb, idle_.back().heapMb);
      const bool flat = high - low <= 4.0;
      print("  %-34s %s\n", "flat while idle (spread <= 4 MB)", flat ? "met" : "MISSED");
      met = met && flat;
    }
    print("  %-34s %s (peak %.1f MB)\n", "resident < 400 MB", peak < 400 ? "met" : "MISSED", peak);
    met = met && peak < 400;
    if (!error.empty()) print("\nERROR: %s\n", error.c_str());
    print("\n%s\n", met ? "all targets met" : "targets missed or the run incomplete");
    const std::string text = out.str();
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    if (!reportPath_.isEmpty()) {
      std::ofstream file(reportPath_.toLocal8Bit().toStdString(), std::ios::binary);
      file << text;
    }
  }

  QTimer* poll_ = nullptr;
  TStage stage_ = TStage::FindSchedule;
  SteadyClock::time_point started_;
  SteadyClock::time_point waitUntil_{};
  int idleSeconds_ = 120;
  std::size_t limit_ = 0;
  QString reportPath_;
  std::string error_;
  qint64 greenWallMs_ = 0;

  TFeedReader rmonitor_;
  TFeedReader results_;
  TRMonitorSeen rmonitorSeen_;
  TResultsSeen resultsSeen_;

  SimQueuePassingFn queue_ = nullptr;
  SimPostFn post_ = nullptr;
  std::vector<SimClearLogFn> clearLogs_;
  std::vector<bench::TFeedItem> feed_;
  std::int64_t offset_ = 0;
  std::thread feeder_;
  std::atomic<bool> feeding_{false};
  std::atomic<bool> feederDone_{false};
  std::atomic<bool> stopFeeder_{false};

  std::mutex mutex_;  // guards what follows, shared by the feeder and the user-interface thread
  std::condition_variable handledSignal_;
  std::vector<TBatch> batches_;
  std::vector<TMemorySample> memory_;
  std::vector<TMemorySample> idle_;
  std::string feedError_;
  double feedSeconds_ = 0;
  double feedUiCpuSeconds_ = 0;  // the user-interface thread's own time during the feed
  clockid_t uiClock_{};

  int perfControl_ = -1;
  std::thread watch_;
  std::mutex perfMutex_;  // the recording's state between the watcher and the batch's end
  std::atomic<SteadyClock::rep> batchBegin_{0};
  bool perfOn_ = false;
  std::atomic<std::size_t> profiledBatches_{0};

  bench::TSlowBatchSampler sampler_;
  std::string samplesPath_;

  // The sleep watch (KESTROVA_BENCH_SLEEPS): what the user-interface thread slept in.
  pid_t uiTid_ = 0;
  std::thread sleepWatch_;
  std::atomic<bool> stopSleepWatch_{false};
  std::atomic<SteadyClock::rep> sleepBatchBegin_{0};
  std::atomic<std::size_t> sleepBatch_{0};
  std::string sleepsPath_;
  std::vector<std::string> sleeps_;  // the sleep watch's own, read after it ended
};

}  // namespace

class TWholeRoadPlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "kestrovabench.json")

 public:
  QObject* create(const QString& name, const QString& /*parameters*/) override {
    if (name.compare(QLatin1String("kestrovabench"), Qt::CaseInsensitive) != 0) return nullptr;
    return new TWholeRoad;
  }
};

#include "WholeRoadPlugin.moc"
