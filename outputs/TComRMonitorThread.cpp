#include "outputs/TComRMonitorThread.h"

#include <chrono>

#include "outputs/ComPort.h"
#include "platform/Cp1251.h"

namespace {

constexpr std::int32_t kMirrorSlot = 0;
constexpr auto kPassInterval = std::chrono::milliseconds(20);

}  // namespace

TComRMonitorThread::TComRMonitorThread() : thread_([this] { execute(); }) {}

TComRMonitorThread::~TComRMonitorThread() {
  terminate();
  waitFor();
}

void TComRMonitorThread::queueComRecord(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queuedBytes_ + line.size() > kQueueCapBytes) return;
  queue_.push_back(line);
  queuedBytes_ += line.size();
}

void TComRMonitorThread::setPortSettings(const std::u16string& portName, const std::u16string& baudRate) {
  std::lock_guard<std::mutex> lock(mutex_);
  pendingPortName_ = portName;
  pendingBaudRate_ = baudRate;
  if (!portName.empty()) abandonWrites_.store(true);
}

void TComRMonitorThread::terminate() {
  std::lock_guard<std::mutex> lock(mutex_);
  terminated_.store(true);
  abandonWrites_.store(true);
}

void TComRMonitorThread::waitFor() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TComRMonitorThread::execute() {
  try {
    runLoop();
  } catch (...) {
    // Out of memory at worst; the mirror just stops.
  }
  closeComPort(kMirrorSlot);
}

void TComRMonitorThread::runLoop() {
  std::vector<std::string> outbox;
  while (!terminated_.load()) {
    std::string portName, baudRate;
    bool reopen = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      outbox.swap(queue_);
      queuedBytes_ = 0;
      if (!pendingPortName_.empty()) {
        portName = platform::utf16ToCp1251(pendingPortName_);
        baudRate = platform::utf16ToCp1251(pendingBaudRate_);
        pendingPortName_.clear();
        reopen = true;
      }
      abandonWrites_.store(terminated_.load());
    }
    // Opening may take a while on a real device; it runs outside the mutex so the RMonitor
    // worker never waits for it. A failed open is not retried until new settings come. The
    // lines taken in this pass go to the port just opened.
    if (reopen) {
      closeComPort(kMirrorSlot);
      openComPort(portName, baudRate, "N", "1", kMirrorSlot);
    }
    for (const std::string& line : outbox) {
      if (abandonWrites_.load()) break;
      writeComPort(line.data(), static_cast<std::int32_t>(line.size()), kMirrorSlot, &abandonWrites_);
    }
    outbox.clear();
    if (terminated_.load()) break;
    std::this_thread::sleep_for(kPassInterval);
  }
}
