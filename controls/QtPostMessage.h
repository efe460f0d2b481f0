#pragma once
// Window messages for the Qt program: a receiver on the user-interface thread hands out a
// platform::TPostMessage that any thread may call. Each call posts one event and returns at
// once; the receiver's handler gets the messages on the user-interface thread in the order
// each thread posted them (inside modal loops too). Once the receiver is destroyed, messages
// still queued and those posted later are dropped: the poster only holds a shared handle
// that the receiver clears under a lock, never the receiver itself.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/PostMessage.h"

namespace kqt {

class TPostedMessageReceiver : public QObject {
  Q_OBJECT

 public:
  using THandler = std::function<void(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)>;

  // Create and destroy on the user-interface thread.
  explicit TPostedMessageReceiver(THandler handler, QObject* parent = nullptr);
  ~TPostedMessageReceiver() override;

  // The callback to give to worker threads and plug-in libraries; it outlives the receiver
  // safely.
  platform::TPostMessage poster() const;

  bool event(QEvent* event) override;

  // The event type that carries the messages.
  static int messageEventType();

 private:
  struct THandle;
  std::shared_ptr<THandle> handle_;
  THandler handler_;
};

}  // namespace kqt
