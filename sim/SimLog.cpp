/*
 * Stores call lines in a bounded queue and passes each one on to an optional journal, with one
 * mutex guarding both across threads. Callers first turn UTF-16 text and raw bytes into log text
 * with utf8 and hex, then hand the finished line to add; copyTo later joins what is kept.
 */
#include "sim/SimLog.h"

#include <algorithm>
#include <cstring>

namespace sim {

void SimLog::add(const std::string& line) {
  SimJournal journal = nullptr;
  void* context = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (lines_.size() >= kKeptCalls) lines_.pop_front();
    lines_.push_back(line);
    journal = journal_;
    context = journalContext_;
  }
  // Called after the lock is released, so a journal may itself read or clear the log without
  // deadlocking.
  if (journal != nullptr) {
    journal(context, (moduleName_ + ": " + line).c_str());
  }
}

void SimLog::setJournal(SimJournal journal, void* context) {
  std::lock_guard lock(mutex_);
  journal_ = journal;
  journalContext_ = context;
}

std::int32_t SimLog::copyTo(char* buffer, std::int32_t size) {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    for (const std::string& line : lines_) {
      if (!text.empty()) {
        text += '\n';
      }
      text += line;
    }
  }
  // The return value is the full length, so a null buffer asks for the size. For "create" and
  // "destroy" it is 14; size 8 copies 7 bytes and the NUL.
  if (buffer != nullptr && size > 0) {
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
  }
  return static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

void SimLog::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

std::string utf8(const char16_t* text) {
  std::string out;
  if (text == nullptr) {
    return out;
  }
  for (std::size_t i = 0; text[i] != 0; ++i) {
    std::uint32_t c = text[i];
    // Looking one unit ahead stays inside the text, as the terminator fails the range test. D83D
    // DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// With a count of 0, bytes is not read and may be null.
std::string hex(const std::uint8_t* bytes, std::size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace sim
