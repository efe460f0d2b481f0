/*
 * Supplies the time through one replaceable clock: currentClock() returns what setClock()
 * installed, or the built-in system clock when that is null.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>

namespace platform {
namespace {

TClock& systemClock() {
  static TClock instance;
  return instance;
}

std::atomic<TClock*> installed{nullptr};

}  // namespace

std::uint64_t TClock::systemMs() const {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

TDateTime TClock::localNow() const { return localDateTimeFromUnixMs(static_cast<std::int64_t>(systemMs())); }

// Use it for differences only: setting the system time does not move it.
std::uint64_t TClock::monotonicMs() const {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TClock& currentClock() {
  TClock* c = installed.load(std::memory_order_acquire);
  return c ? *c : systemClock();
}

// Not owned: the replacement must outlive its use. Release pairs with currentClock()'s acquire, so
// readers see it fully built.
void setClock(TClock* replacement) { installed.store(replacement, std::memory_order_release); }

}  // namespace platform
