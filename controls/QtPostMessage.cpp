#include "controls/QtPostMessage.h"

#include <QCoreApplication>
#include <QEvent>
#include <mutex>

namespace kqt {
namespace {

class TPostedMessageEvent : public QEvent {
 public:
  TPostedMessageEvent(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)
      : QEvent(static_cast<QEvent::Type>(TPostedMessageReceiver::messageEventType())),
        msg_(msg),
        wParam_(wParam),
        lParam_(lParam) {}

  std::uint32_t msg_;
  std::uintptr_t wParam_;
  std::intptr_t lParam_;
};

}  // namespace

struct TPostedMessageReceiver::THandle {
  std::mutex lock;  // guards target
  QObject* target = nullptr;
};

TPostedMessageReceiver::TPostedMessageReceiver(THandler handler, QObject* parent)
    : QObject(parent), handle_(std::make_shared<THandle>()), handler_(std::move(handler)) {
  handle_->target = this;
}

TPostedMessageReceiver::~TPostedMessageReceiver() {
  // After this no poster reaches the object; the events already queued for it are removed
  // by QObject's destructor.
  std::lock_guard<std::mutex> guard(handle_->lock);
  handle_->target = nullptr;
}

platform::TPostMessage TPostedMessageReceiver::poster() const {
  return [handle = handle_](std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    // Posting under the lock keeps the receiver from dying between the test and the post;
    // postEvent only queues, so the lock is held briefly and never while a handler runs.
    std::lock_guard<std::mutex> guard(handle->lock);
    if (handle->target == nullptr) return;
    QCoreApplication::postEvent(handle->target, new TPostedMessageEvent(msg, wParam, lParam));
  };
}

bool TPostedMessageReceiver::event(QEvent* event) {
  if (event->type() != messageEventType()) return QObject::event(event);
  const auto* message = static_cast<TPostedMessageEvent*>(event);
  if (handler_) handler_(message->msg_, message->wParam_, message->lParam_);
  return true;
}

int TPostedMessageReceiver::messageEventType() {
  static const int type = QEvent::registerEventType();
  return type;
}

}  // namespace kqt
