// A sampling profiler of the user-interface thread's slow batches, inside the program.
//
// A timer on the thread's own CPU clock interrupts it as its time passes (at each kernel tick
// the thread runs through); the signal handler takes the call stack while a batch is in progress. A batch that ends
// past the threshold keeps its stacks, a faster one drops them. So the stacks count the time
// the thread itself ran in the slow batches, whatever else the machine did, and need no outside
// profiler (perf's samples stood in no fixed relation to that time on a virtual machine).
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

class TSlowBatchSampler {
 public:
  TSlowBatchSampler() = default;
  TSlowBatchSampler(const TSlowBatchSampler&) = delete;
  TSlowBatchSampler& operator=(const TSlowBatchSampler&) = delete;
  ~TSlowBatchSampler() { stop(); }

  // Samples the calling thread from now on; false (and a message) when the timer cannot be set.
  bool start(double keepAfterMs);
  void batchBegin();
  void batchEnd(std::size_t entry, double ms, double cpuMs);
  // Writes the kept stacks; the number of samples written, or -1 when the file cannot be written.
  long write(const std::string& path) const;
  // Stops the timer; the handler lives in this plugin, which may be unloaded before the process ends.
  void stop();
  std::size_t keptBatches() const { return keptBatches_; }

 private:
  double keepAfterMs_ = 50;
  bool running_ = false;
  timer_t timer_{};
  std::size_t keptBatches_ = 0;
};

}  // namespace bench
