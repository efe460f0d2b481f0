#include "bench/whole/SlowBatchSampler.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <vector>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace bench {
namespace {

constexpr int kDepth = 48;
constexpr int kBatchSamples = 8192;          // 8 s of the thread's time in one batch
constexpr std::size_t kKeptSamples = 200000;  // about 80 MB at most

struct TStack {
  int depth = 0;
  void* frames[kDepth];
};

// Written by the signal handler, which runs on the sampled thread only, and read by that thread
// between batches: the handler cannot run while the thread reads, so no lock is needed; the
// atomics keep the compiler from caching across the interruption.
TStack gCurrent[kBatchSamples];
std::atomic<int> gCount{0};
std::atomic<bool> gInBatch{false};
std::atomic<bool> gKeepStacks{false};
std::atomic<long> gTicks{0};
long gBatchTicks = 0;  // gTicks when the batch began

struct TKept {
  std::size_t entry;
  double ms;
  double cpuMs;
  TStack stack;
};
std::vector<TKept> gKept;

struct TBatchSeen {
  std::size_t entry;
  double startMs;  // CLOCK_MONOTONIC, to set beside other programs' clocks
  double ms;
  double cpuMs;
  int samples;
};
std::vector<TBatchSeen> gBatches;
double gStartMs = 0;

double monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void onTick(int /*signal*/) {
  gTicks.fetch_add(1, std::memory_order_relaxed);
  if (!gKeepStacks.load(std::memory_order_relaxed) || !gInBatch.load(std::memory_order_relaxed)) return;
  const int n = gCount.load(std::memory_order_relaxed);
  if (n >= kBatchSamples) return;
  const int saved = errno;
  gCurrent[n].depth = backtrace(gCurrent[n].frames, kDepth);
  errno = saved;
  gCount.store(n + 1, std::memory_order_relaxed);
}

}  // namespace

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

bool TSlowBatchSampler::start(double keepAfterMs, bool keepStacks) {
  keepAfterMs_ = keepAfterMs;
  gKeepStacks.store(keepStacks);
  if (keepStacks) gKept.reserve(16384);
  // The first call loads the unwinder; inside the handler it must not.
  void* warm[4];
  backtrace(warm, 4);

  struct sigaction action{};
  action.sa_handler = onTick;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGPROF, &action, nullptr) != 0) {
    std::perror("whole-road benchmark: sigaction");
    return false;
  }
  clockid_t clock{};
  if (pthread_getcpuclockid(pthread_self(), &clock) != 0) return false;
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGPROF;
  event.sigev_notify_thread_id = static_cast<pid_t>(::syscall(SYS_gettid));
  if (timer_create(clock, &event, &timer_) != 0) {
    std::perror("whole-road benchmark: timer_create on the thread's clock");
    return false;
  }
  itimerspec every{};
  every.it_interval.tv_nsec = 1000000;
  every.it_value.tv_nsec = 1000000;
  if (timer_settime(timer_, 0, &every, nullptr) != 0) {
    std::perror("whole-road benchmark: timer_settime");
    timer_delete(timer_);
    return false;
  }
  running_ = true;
  // The tick's length: the thread's time over the ticks it takes while it does nothing but run.
  // The median of five tries: a try the machine held took too few ticks, and on a busy machine,
  // where the thread runs in slices, one may take a few too many.
  std::vector<double> perMs;
  for (int i = 0; i < 5; ++i) {
    const long ticks0 = gTicks.load(std::memory_order_relaxed);
    const double cpu0 = threadCpuMs();
    double cpu = cpu0;
    while ((cpu = threadCpuMs()) - cpu0 < 100) {
    }
    perMs.push_back(static_cast<double>(gTicks.load(std::memory_order_relaxed) - ticks0) / (cpu - cpu0));
  }
  std::sort(perMs.begin(), perMs.end());
  tickMs_ = perMs[2] > 0 ? 1 / perMs[2] : 0;
  return true;
}

long TSlowBatchSampler::ticks() { return gTicks.load(std::memory_order_relaxed); }

void TSlowBatchSampler::stop() {
  if (!running_) return;
  running_ = false;
  gInBatch.store(false, std::memory_order_relaxed);
  timer_delete(timer_);
  std::signal(SIGPROF, SIG_IGN);
}

void TSlowBatchSampler::batchBegin() {
  if (!running_) return;
  gStartMs = monotonicMs();
  gBatchTicks = gTicks.load(std::memory_order_relaxed);
  gCount.store(0, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gInBatch.store(true, std::memory_order_relaxed);
}

long TSlowBatchSampler::batchEnd(std::size_t entry, double ms, double cpuMs) {
  if (!running_) return 0;
  gInBatch.store(false, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const long ticks = gTicks.load(std::memory_order_relaxed) - gBatchTicks;
  if (!gKeepStacks.load(std::memory_order_relaxed) || ms < keepAfterMs_) return ticks;
  ++keptBatches_;
  const int n = gCount.load(std::memory_order_relaxed);
  gBatches.push_back({entry, gStartMs, ms, cpuMs, n});
  for (int i = 0; i < n && gKept.size() < kKeptSamples; ++i) gKept.push_back({entry, ms, cpuMs, gCurrent[i]});
  return ticks;
}

long TSlowBatchSampler::write(const std::string& path) const {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return -1;
  for (const TBatchSeen& b : gBatches) {
    std::fprintf(out, "# batch %zu %.3f %.1f %.1f %d\n", b.entry, b.startMs, b.ms, b.cpuMs, b.samples);
  }
  for (const TKept& k : gKept) {
    std::fprintf(out, "%zu %.1f %.1f", k.entry, k.ms, k.cpuMs);
    // The first two frames are the handler and the signal's return trampoline.
    for (int f = 2; f < k.stack.depth; ++f) {
      void* at = k.stack.frames[f];
      Dl_info info{};
      if (dladdr(at, &info) != 0 && info.dli_fname != nullptr) {
        const auto offset = reinterpret_cast<std::uintptr_t>(at) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        std::fprintf(out, "\t%s+0x%zx %s", info.dli_fname, static_cast<std::size_t>(offset),
                     info.dli_sname != nullptr ? info.dli_sname : "?");
      } else {
        std::fprintf(out, "\t?+%p ?", at);
      }
    }
    std::fputc('\n', out);
  }
  const bool ok = std::fclose(out) == 0;
  return ok ? static_cast<long>(gKept.size()) : -1;
}

}  // namespace bench
