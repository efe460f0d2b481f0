#include "platform/DebugOutput.h"

#include <signal.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/FileSystem.h"

namespace platform {
namespace {

constexpr int kStandardError = 2;

class TDebugWriter {
 public:
  void queue(std::string_view line) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (lines_.size() >= kDebugQueueLines) return;
      if (!started_) start();
      lines_.emplace_back(line);
      lines_.back() += '\n';
    }
    wake_.notify_one();
  }

  void waitIdle() {
    std::unique_lock<std::mutex> hold(mutex_);
    idle_.wait(hold, [this] { return lines_.empty() && !busy_; });
  }

 private:
  // Callers hold mutex_.
  void start() {
    // The writer may wait on standard error for good (a pipe nobody reads); the program must
    // not wait for it when it ends, so it is never joined.
    std::thread([this] { run(); }).detach();
    started_ = true;
  }

  void run() {
    // A reader of standard error that went away must not end the program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      wake_.wait(hold, [this] { return !lines_.empty(); });
      std::string line = std::move(lines_.front());
      lines_.pop_front();
      busy_ = true;
      hold.unlock();
      writeAll(kStandardError, line);
      hold.lock();
      busy_ = false;
      if (lines_.empty()) idle_.notify_all();
    }
  }

  // Guards lines_, busy_ and the start of the writer.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::string> lines_;
  bool busy_ = false;
  bool started_ = false;
};

TDebugWriter& writer() {
  // Never destroyed: the writer thread may still be waiting on standard error at exit.
  static TDebugWriter* instance = new TDebugWriter;
  return *instance;
}

}  // namespace

void debugOutput(std::string_view line) { writer().queue(line); }

void waitForDebugOutput() { writer().waitIdle(); }

}  // namespace platform
