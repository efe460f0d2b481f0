/*
 * Parses a line in one pass from left to right: the numbers before the first zero byte, the text,
 * then the numbers after the second. A scanner holds the position and moves on with each read, so
 * the calls must follow the field order. A number after the lap field marks the older version and
 * decides where the kind is taken from.
 */
#include "core/THitLine.h"

#include <cstddef>

#include "platform/RecordFile.h"

namespace {

// Reads numbers as the C library's formatted input does for "%d" and "%u": blanks first, an
// optional sign, at least one digit. A literal must match exactly.
class TLineScanner {
 public:
  explicit TLineScanner(std::string_view text) : text_(text) {}

  // Skips no blanks itself: "5, 6" is read, but "5 ,6" fails at the comma.
  bool literal(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Signed or unsigned alike: the value wraps to 64 bits as the digits come, a minus negates.
  bool number(std::uint64_t& value) {
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
    bool negative = false;
    if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) negative = text_[pos_++] == '-';
    const std::size_t start = pos_;
    std::uint64_t v = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
      v = v * 10 + static_cast<unsigned>(text_[pos_++] - '0');
    // A lone sign or no digit at all fails and leaves value untouched.
    if (pos_ == start) return false;
    // Two's complement negation: "-1" becomes 2^64 - 1, which int32 cuts back to -1.
    value = negative ? ~v + 1 : v;
    return true;
  }
  bool int32(std::int32_t& value) {
    std::uint64_t v;
    if (!number(v)) return false;
    // Keeps the low 32 bits, so 4294967295 reads as -1.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return true;
  }

 private:
  static bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

bool parseHitLine(std::string_view line, THitLine& out) {
  if (!platform::hasKey(line, "HIT:")) return false;
  const std::size_t zero = line.find('\0');
  const std::string_view head = line.substr(4, zero == std::string_view::npos ? std::string_view::npos : zero - 4);
  TLineScanner scan(head);
  std::int32_t reserved, number, id, lap;
  std::uint64_t transponder, lapTime;
  // Stops at the first field that fails, so a false return can leave flags and time already
  // overwritten. The fields read into locals must be present even where their values are dropped.
  if (!(scan.int32(out.flags) && scan.literal(',') && scan.number(out.time) && scan.literal(',') &&
        scan.int32(reserved) && scan.literal(',') && scan.int32(number) && scan.literal(',') && scan.int32(id) &&
        scan.literal(',') && scan.number(transponder) && scan.literal(',') && scan.number(lapTime) &&
        scan.literal(',') && scan.int32(lap))) {
    return false;
  }
  out.transponder = static_cast<std::uint32_t>(transponder);
  out.older = scan.literal(',') && scan.int32(out.kind);
  if (!out.older) out.kind = 0;
  std::string_view tail;
  if (zero != std::string_view::npos) {
    const std::string_view rest = line.substr(zero + 1);
    const std::size_t end = rest.find('\0');
    out.text = rest.substr(0, end);
    if (end != std::string_view::npos) tail = rest.substr(end + 1);
  }
  TLineScanner after(tail);
  out.value = 0;
  // These fields are optional: without them value stays 0, and so does kind unless the head gave
  // it.
  if (after.literal(',') && after.int32(out.value) && !out.older) {
    if (!(after.literal(',') && after.int32(out.kind))) out.kind = 0;
  }
  return true;
}
