#include "reports/TPrintJob.h"

#include <QMetaObject>
#include <mutex>
#include <utility>
#include <vector>

#include "reports/QtMetrics.h"

namespace reports {

namespace {

// Threads whose writer handed its print over and is ending: the thread still runs its own
// end (its fonts and caches go), so a join could wait for it.
class TEndedWriters {
 public:
  // Joins at the very end only what is left; by then every thread has long ended.
  ~TEndedWriters() { joinAll(); }

  void add(std::thread thread) {
    const std::lock_guard<std::mutex> hold(mutex_);
    threads_.push_back(std::move(thread));
  }
  void joinAll() {
    std::vector<std::thread> ending;
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      ending.swap(threads_);
    }
    for (std::thread& thread : ending) thread.join();
  }

 private:
  std::mutex mutex_;  // held only to hand threads over, never while joining
  std::vector<std::thread> threads_;
};

TEndedWriters& endedWriters() {
  static TEndedWriters ended;
  return ended;
}

}  // namespace

TPrintJob::TPrintJob(std::shared_ptr<const platform::TPrintDocument> document, TWriter writer, QObject* parent)
    : QObject(parent),
      document_(std::move(document)),
      writer_(std::move(writer)),
      pageCount_(document_ ? document_->pageCount() : 0) {}

TPrintJob::~TPrintJob() {
  cancel();
  wait();
  // A finished call still queued for this job goes with it (QObject drops posted events).
}

void TPrintJob::start() {
  if (running_ || !document_) return;
  running_ = true;
  if (cancelled_.load()) {
    document_.reset();
    QMetaObject::invokeMethod(
        this, [this] { deliver(TPrintOutcome::Cancelled); }, Qt::QueuedConnection);
    return;
  }
  // The thread gets the only other reference: when the preview has moved on to other pages,
  // the document is freed there, not on the window's thread.
  thread_ = std::thread(&TPrintJob::write, this, std::move(document_), std::move(writer_));
}

void TPrintJob::cancel() { cancelled_.store(true); }

void TPrintJob::wait() {
  if (thread_.joinable()) thread_.join();
}

void TPrintJob::joinEndedWriters() { endedWriters().joinAll(); }

void TPrintJob::write(std::shared_ptr<const platform::TPrintDocument> document, const TWriter& writer) {
  // The writer before this one has ended or is about to: it is joined here, off the window.
  endedWriters().joinAll();
  bool written = false;
  try {
    // The window's metrics keep fonts and caches of the window's thread: this thread has its
    // own, which measure alike.
    const QtMetrics metrics;
    written = writer(*document, metrics, [this](int pages) {
      pagesWritten_.store(pages);
      return !cancelled_.load();
    });
  } catch (...) {
    // Nothing leaves a thread's entry point: a writer that threw failed.
    written = false;
  }
  document.reset();
  const TPrintOutcome outcome =
      cancelled_.load() ? TPrintOutcome::Cancelled : (written ? TPrintOutcome::Printed : TPrintOutcome::Failed);
  QMetaObject::invokeMethod(
      this, [this, outcome] { deliver(outcome); }, Qt::QueuedConnection);
}

void TPrintJob::deliver(TPrintOutcome outcome) {
  // The writer's last act for this print was to queue this call; its thread may still be
  // ending, and is joined elsewhere.
  if (thread_.joinable()) endedWriters().add(std::move(thread_));
  emit finished(outcome);
}

}  // namespace reports
