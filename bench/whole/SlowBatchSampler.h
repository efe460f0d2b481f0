// A sampling profiler of the user-interface thread's slow batches, inside the program, and the
// count of the kernel ticks the thread runs through.
//
// A timer on the thread's own CPU clock interrupts it as its time passes: the kernel looks at
// the timer at each of its ticks, so the thread gets one signal a tick it runs through. The
// ticks tell the time the thread really ran from the time its CPU clock was charged: on a
// virtual machine whose host holds a processor (or pauses the whole machine), the guest charges
// the gap to the task that was current, as if it had run, and splits it into user and system
// time by that task's share so far; no tick comes in the gap. The signal handler counts the
// ticks and, when stacks are kept, takes the call stack while a batch is in progress. A batch
// that ends past the threshold keeps its stacks, a faster one drops them. So the stacks count
// the time the thread itself ran in the slow batches, whatever else the machine did, and need no
// outside profiler (perf's samples stood in no fixed relation to that time on a virtual machine).
//
// At the end the stacks go to a file, one line a sample: the batch's entry, its wall and CPU
// milliseconds, then the frames from the innermost, each "module+0xoffset symbol" (the symbol
// the dynamic linker knows, or "?"); bench/whole/slow_batches.py names the rest with addr2line and
// sums them up.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

namespace bench {

// The calling thread's CPU clock, ms.
double threadCpuMs();

class TSlowBatchSampler {
 public:
  TSlowBatchSampler() = default;
  TSlowBatchSampler(const TSlowBatchSampler&) = delete;
  TSlowBatchSampler& operator=(const TSlowBatchSampler&) = delete;
  ~TSlowBatchSampler() { stop(); }

  // Counts the calling thread's ticks from now on and measures their length (half a second of
  // the thread's time); with keepStacks, samples its stacks too. False (and a message) when
  // the timer cannot be set.
  bool start(double keepAfterMs, bool keepStacks);
  void batchBegin();
  // The ticks of the batch.
  long batchEnd(std::size_t entry, double ms, double cpuMs);
  // The ticks the thread has run through since start (any thread may ask), and the thread's
  // CPU time a tick stands for, in ms (0 when the timer is not running).
  static long ticks();
  double tickMs() const { return tickMs_; }
  // Writes the kept stacks; the number of samples written, or -1 when the file cannot be written.
  long write(const std::string& path) const;
  // Stops the timer; the handler lives in this plugin, which may be unloaded before the process ends.
  void stop();
  std::size_t keptBatches() const { return keptBatches_; }

 private:
  double keepAfterMs_ = 50;
  double tickMs_ = 0;
  bool running_ = false;
  timer_t timer_{};
  std::size_t keptBatches_ = 0;
};

}  // namespace bench
