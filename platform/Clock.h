#pragma once
// The program's one source of time. Run-log times, the local date-time and the monotonic
// clock for intervals all come from here, so tests can set the time.

#include <cstdint>

#include "platform/DateTime.h"

namespace platform {

class TClock {
 public:
  virtual ~TClock() = default;
  // Milliseconds since 1970-01-01 UTC.
  virtual std::uint64_t systemMs() const;
  // Local date-time as a day count.
  virtual TDateTime localNow() const;
  // Milliseconds of a clock that never jumps (for intervals only).
  virtual std::uint64_t monotonicMs() const;
};

// The clock in use; the system clock unless a test installed another.
TClock& currentClock();
// Installs a clock (not owned); nullptr restores the system clock.
void setClock(TClock* replacement);

// "now" of the run log: the current whole second of the system clock times 1000.
inline std::uint64_t nowWholeSecondMs() { return currentClock().systemMs() / 1000 * 1000; }

// A clock that stands still until told to move; for tests.
class TManualClock : public TClock {
 public:
  std::uint64_t systemMs() const override { return systemMs_; }
  TDateTime localNow() const override { return localDateTimeFromUnixMs(static_cast<std::int64_t>(systemMs_)); }
  std::uint64_t monotonicMs() const override { return monotonicMs_; }

  void setSystemMs(std::uint64_t ms) { systemMs_ = ms; }
  void advance(std::uint64_t ms) {
    systemMs_ += ms;
    monotonicMs_ += ms;
  }

 private:
  std::uint64_t systemMs_ = 0;
  std::uint64_t monotonicMs_ = 0;
};

}  // namespace platform
