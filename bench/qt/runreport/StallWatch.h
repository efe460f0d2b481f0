#pragma once
// Watches the user-interface thread from a thread of its own while a benchmark runs. The
// window's thread calls tick() from a 1 ms timer; once no tick came for 100 ms, the watch asks
// the kernel what the thread does meanwhile (running "R", or asleep "S"/"D" and in which
// kernel function) and takes its call stack through a signal, which interrupts a wait as
// well as work. Every such stall is kept with its first look (the first 32), for the
// benchmark's report: a stall asleep in a lock names the lock's taker, one in work the work.
// Linux only; one watch at a time.

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class TStallWatch {
 public:
  static constexpr std::int64_t lookAfterNs = 100'000'000;

  struct TLook {
    std::int64_t stallNs = 0;  // the whole stall, once it ended
    char state = '?';          // the thread's state at the look: R running, S or D asleep
    std::string wchan;         // the kernel function it sleeps in
    std::string stack;         // innermost first, "module+0xoffset symbol" a frame
  };

  TStallWatch() {
    uiThread_ = static_cast<pid_t>(::syscall(SYS_gettid));
    void* warm[4];
    backtrace(warm, 4);  // the unwinder loads now, not inside the handler
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR2, &action, &previous_);
    lastTick_.store(nowNs());
    watcher_ = std::thread([this] { watch(); });
  }
  ~TStallWatch() {
    done_.store(true);
    watcher_.join();
    sigaction(SIGUSR2, &previous_, nullptr);
  }
  TStallWatch(const TStallWatch&) = delete;
  TStallWatch& operator=(const TStallWatch&) = delete;

  // From the watched thread.
  void tick() { lastTick_.store(nowNs()); }

  // The stalls seen, each with the look taken at its 100th millisecond, in their order.
  std::vector<TLook> stalls() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stalls_;
  }

 private:
  static constexpr int depth = 40;
  static inline std::atomic<int> frames_{0};
  static inline void* stack_[depth];
  static inline std::atomic<bool> taken_{false};

  static void onSignal(int) {
    const int saved = errno;
    frames_.store(backtrace(stack_, depth));
    taken_.store(true);
    errno = saved;
  }

  static std::int64_t nowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  }

  std::string taskFile(const char* name) const {
    std::ifstream in("/proc/self/task/" + std::to_string(uiThread_) + "/" + name);
    std::string text;
    std::getline(in, text);
    return text;
  }

  TLook look() {
    TLook seen;
    const std::string stat = taskFile("stat");
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size()) seen.state = stat[close + 2];
    seen.wchan = taskFile("wchan");
    taken_.store(false);
    if (::syscall(SYS_tgkill, ::getpid(), uiThread_, SIGUSR2) != 0) return seen;
    for (int i = 0; i < 8000 && !taken_.load(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(250));
    if (!taken_.load()) return seen;
    std::ostringstream out;
    // The first two frames are the handler and the signal's return.
    for (int f = 2; f < frames_.load(); ++f) {
      Dl_info info{};
      if (dladdr(stack_[f], &info) != 0 && info.dli_fname != nullptr) {
        const auto offset =
            reinterpret_cast<std::uintptr_t>(stack_[f]) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        std::string module = info.dli_fname;
        module = module.substr(module.rfind('/') + 1);
        out << "\n    " << module << "+0x" << std::hex << offset << std::dec << " "
            << (info.dli_sname != nullptr ? info.dli_sname : "?");
      } else {
        out << "\n    ?";
      }
    }
    seen.stack = out.str();
    return seen;
  }

  void watch() {
    std::int64_t stallFrom = 0;  // the tick the stall began after; 0: none now
    TLook first;
    while (!done_.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const std::int64_t last = lastTick_.load();
      const std::int64_t now = nowNs();
      if (stallFrom != 0 && last != stallFrom) {
        // The stall ended with this tick.
        first.stallNs = last - stallFrom;
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stalls_.size() < 32) stalls_.push_back(first);
        stallFrom = 0;
      }
      if (stallFrom == 0 && now - last > lookAfterNs) {
        stallFrom = last;
        first = look();
      }
    }
  }

  pid_t uiThread_ = 0;
  struct sigaction previous_ {};
  std::atomic<std::int64_t> lastTick_{0};
  std::atomic<bool> done_{false};
  mutable std::mutex mutex_;
  std::vector<TLook> stalls_;
  std::thread watcher_;
};

}  // namespace bench
