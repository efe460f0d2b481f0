#include "platform/BackgroundSync.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Sys.h"

namespace platform {
namespace {

class TSyncWorker {
 public:
  ~TSyncWorker() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  bool queue(int fd, const TSyncPending& pending) {
    if (pending && pending->load()) return true;  // the waiting sync will cover this write too
    const int own = sysOps().dup(fd);
    if (own < 0) return false;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
      if (pending) pending->store(true);
      queue_.push_back({own, pending});
    }
    wake_.notify_all();
    return true;
  }

  void waitIdle() {
    std::unique_lock<std::mutex> hold(mutex_);
    idle_.wait(hold, [this] { return queue_.empty() && !busy_; });
  }

 private:
  struct TRequest {
    int fd;
    TSyncPending pending;
  };

  void run() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
      // Whatever is queued is synced before the worker ends: nothing handed over is lost.
      if (queue_.empty()) return;
      TRequest request = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      // From here on, a new write of the file needs a sync of its own.
      if (request.pending) request.pending->store(false);
      hold.unlock();
      sysOps().fsync(request.fd);
      sysOps().close(request.fd);
      hold.lock();
      busy_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  // Guards queue_, busy_, stopping_ and the start of thread_.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<TRequest> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

TSyncWorker& worker() {
  static TSyncWorker instance;
  return instance;
}

}  // namespace

bool syncInBackground(int fd, const TSyncPending& pending) { return fd >= 0 && worker().queue(fd, pending); }

void waitForBackgroundSyncs() { worker().waitIdle(); }

}  // namespace platform
