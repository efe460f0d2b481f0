#pragma once
// The call log of one simulator library, kept for the whole process so that it outlives
// the objects, and helpers that render calls as log text. The log keeps the newest kKeptCalls
// calls only: a demo or a benchmark makes calls for hours.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "sim/SimControl.h"

namespace sim {

class SimLog {
 public:
  static constexpr std::size_t kKeptCalls = 10000;

  explicit SimLog(std::string moduleName) : moduleName_(std::move(moduleName)) {}

  void add(const std::string& line);
  void setJournal(SimJournal journal, void* context);
  std::int32_t copyTo(char* buffer, std::int32_t size);
  void clear();
  const std::string& moduleName() const { return moduleName_; }

 private:
  const std::string moduleName_;
  std::mutex mutex_;  // guards lines_ and the journal
  std::deque<std::string> lines_;
  SimJournal journal_ = nullptr;
  void* journalContext_ = nullptr;
};

// UTF-8 of a NUL-terminated UTF-16 text; a lone surrogate becomes U+FFFD.
std::string utf8(const char16_t* text);

// Lower-case hexadecimal of bytes.
std::string hex(const std::uint8_t* bytes, std::size_t count);

}  // namespace sim
