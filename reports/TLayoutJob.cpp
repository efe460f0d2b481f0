#include "reports/TLayoutJob.h"

#include <QMetaObject>
#include <utility>

#include "reports/QtMetrics.h"

namespace reports {

namespace {
// Thrown at a page boundary to end a layout that was cancelled.
struct TLayoutStopped {};
}  // namespace

TLayoutJob::TLayoutJob(std::unique_ptr<platform::TPrintDocument> paper, TLayout layout, QObject* parent)
    : QObject(parent), paper_(std::move(paper)), layout_(std::move(layout)) {}

TLayoutJob::~TLayoutJob() {
  cancel();
  if (thread_.joinable()) thread_.join();
  // A finished call still queued for this job goes with it (QObject drops posted events).
}

void TLayoutJob::start() {
  if (started_) return;
  started_ = true;
  thread_ = std::thread(&TLayoutJob::layOut, this);
}

void TLayoutJob::layOut() {
  try {
    // The window's metrics keep fonts and caches of the window's thread: this thread has its
    // own, which measure alike. The document drawn here goes before them.
    const QtMetrics metrics;
    const std::unique_ptr<platform::TPrintDocument> drawn = paper_->makeStaging(metrics);
    drawn->setPageAdded([this](int) {
      if (cancelled_.load()) throw TLayoutStopped{};
    });
    layout_(*drawn);
    // The pages go into the paper, which measures with the window's metrics; the document
    // drawn here keeps the paper's empty ones.
    painted_ = !cancelled_.load() && paper_->adopt(*drawn);
  } catch (const TLayoutStopped&) {
    painted_ = false;
  } catch (...) {
    // Nothing leaves a thread's entry point: what the layout threw goes to the window.
    painted_ = false;
    if (!cancelled_.load()) error_ = std::current_exception();
  }
  // The copy of the model the layout holds is freed here, not on the window's thread.
  layout_ = nullptr;
  QMetaObject::invokeMethod(this, &TLayoutJob::deliver, Qt::QueuedConnection);
}

void TLayoutJob::deliver() {
  // The layout's last act was to queue this call: the join does not wait on work.
  if (thread_.joinable()) thread_.join();
  emit finished();
}

std::unique_ptr<platform::TPrintDocument> TLayoutJob::takePages() {
  if (!painted_ || thread_.joinable()) return nullptr;
  painted_ = false;
  return std::move(paper_);
}

TDocumentBin::~TDocumentBin() {
  for (TDrop& drop : drops_) drop.thread.join();
}

void TDocumentBin::drop(std::shared_ptr<const platform::TPrintDocument> document) {
  // Threads that are done are joined as new ones come.
  std::erase_if(drops_, [](TDrop& drop) {
    if (!drop.done->load()) return false;
    drop.thread.join();
    return true;
  });
  if (!document || document->pageCount() == 0) return;
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([document = std::move(document), done]() mutable {
    document.reset();
    done->store(true);
  });
  drops_.push_back(TDrop{std::move(thread), std::move(done)});
}

}  // namespace reports
