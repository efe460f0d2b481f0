/*
 * Runs one thread that takes queued actions and hands out scheduled events in batches of equal
 * time, against a clock moved by hand and, if asked, by real time too. One mutex guards queue,
 * schedule and clock, and is released around the callbacks. start() must come before a waiting
 * run() or advance(), and finish() ends the thread for good.
 */
#include "sim/SimWorker.h"

#include <utility>

namespace sim {

namespace {

// Nothing may leave the thread's entry point: a device that cannot queue a passing (out of
// memory) drops it, as a driver would, and goes on.
template <typename Work>
void runGuarded(Work work) {
  try {
    work();
  } catch (...) {
  }
}

}  // namespace

SimWorker::SimWorker(BatchHandler onBatch) : onBatch_(std::move(onBatch)) {}

SimWorker::~SimWorker() { finish(); }

void SimWorker::start() {
  thread_ = std::thread([this] { loop(); });
}

void SimWorker::play(std::vector<SimEvent> events, bool realTime) {
  std::lock_guard lock(mutex_);
  schedule_ = std::move(events);
  next_ = 0;
  realTime_ = realTime;
  playStart_ = std::chrono::steady_clock::now();
  manualMs_ = 0;
  wake_.notify_all();
}

void SimWorker::stopPlay() {
  std::lock_guard lock(mutex_);
  schedule_.clear();
  next_ = 0;
}

bool SimWorker::run(std::function<void()> action, bool wait) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    return false;
  }
  actions_.push_back(std::move(action));
  wake_.notify_all();
  return !wait || settleLocked(lock);
}

bool SimWorker::advance(std::int64_t ms) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    return false;
  }
  manualMs_ += ms;
  wake_.notify_all();
  return settleLocked(lock);
}

// Waits until the worker has gone idle after this request; false means it stopped first.
bool SimWorker::settleLocked(std::unique_lock<std::mutex>& lock) {
  const std::uint64_t serial = ++asked_;
  settled_.wait(lock, [&] { return handled_ >= serial || finished_; });
  return handled_ >= serial;
}

void SimWorker::finish() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
  }
  // Joined without the lock, which the loop needs in order to see stopping_ and leave.
  if (thread_.joinable()) {
    thread_.join();
  }
  std::lock_guard lock(mutex_);
  finished_ = true;
  actions_.clear();
  settled_.notify_all();
}

std::int64_t SimWorker::elapsedLocked() const {
  std::int64_t elapsed = manualMs_;
  if (realTime_) {
    elapsed +=
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - playStart_).count();
  }
  return elapsed;
}

void SimWorker::loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Actions come before due events, and stopping_ is checked between steps, so a stop drops what
    // is still queued.
    if (!actions_.empty()) {
      std::function<void()> action = std::move(actions_.front());
      actions_.pop_front();
      lock.unlock();
      runGuarded([&] { action(); });
      lock.lock();
      continue;
    }
    if (next_ < schedule_.size() && schedule_[next_].at <= elapsedLocked()) {
      const std::int64_t at = schedule_[next_].at;
      std::vector<SimEvent> batch;
      while (next_ < schedule_.size() && schedule_[next_].at == at) {
        batch.push_back(schedule_[next_++]);
      }
      lock.unlock();
      runGuarded([&] { onBatch_(batch); });
      lock.lock();
      continue;
    }
    // Reached only with no action queued and no event due, so every request made so far is
    // settled.
    handled_ = asked_;
    settled_.notify_all();
    if (realTime_ && next_ < schedule_.size()) {
      // Manual steps bring the deadline nearer: after advancing by 2000, an event at 5000 is due
      // 3000 ms after playStart_.
      const std::int64_t due = schedule_[next_].at - manualMs_;
      wake_.wait_until(lock, playStart_ + std::chrono::milliseconds(due));
    } else {
      wake_.wait(lock);
    }
  }
}

}  // namespace sim
