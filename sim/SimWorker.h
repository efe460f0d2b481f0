#pragma once
// The thread of one simulated device object. Everything the device posts comes from this
// thread, as a hardware driver's messages do. It plays a schedule of events against its own
// clock: a test advances the clock by hand and waits until all that is due has been posted;
// a demo lets it run in real time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/SimScript.h"

namespace sim {

class SimWorker {
 public:
  // Called on the worker thread with the events of one time, in their order.
  using BatchHandler = std::function<void(const std::vector<SimEvent>& batch)>;

  explicit SimWorker(BatchHandler onBatch);
  ~SimWorker();  // finish()
  SimWorker(const SimWorker&) = delete;
  SimWorker& operator=(const SimWorker&) = delete;

  // Starts the thread; throws std::system_error when the system refuses.
  void start();

  // Replaces the schedule; its clock starts again at 0, running in real time or by advance().
  void play(std::vector<SimEvent> events, bool realTime);
  // Drops what is left of the schedule.
  void stopPlay();

  // Runs action on the worker thread after everything before it; with wait, returns once it
  // ran. False when the worker has finished, and the action never runs.
  bool run(std::function<void()> action, bool wait);

  // Moves the clock on by ms and returns once everything due and every action asked for
  // has been handled. False when the worker has finished.
  bool advance(std::int64_t ms);

  // Ends the thread and waits for it; nothing runs or posts afterwards.
  void finish();

 private:
  void loop();
  std::int64_t elapsedLocked() const;
  bool settleLocked(std::unique_lock<std::mutex>& lock);

  BatchHandler onBatch_;
  std::thread thread_;
  std::mutex mutex_;                 // guards everything below
  std::condition_variable wake_;     // the worker waits on it
  std::condition_variable settled_;  // callers of advance() and run() wait on it
  std::vector<SimEvent> schedule_;
  std::size_t next_ = 0;
  std::deque<std::function<void()>> actions_;
  bool realTime_ = false;
  std::chrono::steady_clock::time_point playStart_ = std::chrono::steady_clock::now();
  std::int64_t manualMs_ = 0;
  std::uint64_t asked_ = 0;    // serial of the latest advance() or run()
  std::uint64_t handled_ = 0;  // the worker had nothing left to do at this serial
  bool stopping_ = false;
  bool finished_ = false;
};

}  // namespace sim
