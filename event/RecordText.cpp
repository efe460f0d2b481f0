#include "event/RecordText.h"

#include <algorithm>
#include <limits>

namespace recordtext {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

// Reads an optional sign and digits from text[pos]; the value is held within the 32-bit
// range (digits past that do not change it any more). digits tells how many were read.
std::int64_t readSignedDigits(std::string_view text, std::size_t& pos, std::size_t& digits) {
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  std::int64_t value = 0;
  digits = 0;
  while (pos < text.size() && isDigit(text[pos])) {
    value = std::min<std::int64_t>(value * 10 + (text[pos] - '0'), kMax + 1);
    ++pos;
    ++digits;
  }
  return negative ? -value : value;
}

}  // namespace

std::string singleLine(std::string_view text) {
  std::string line(text.substr(0, text.find('\0')));
  std::replace(line.begin(), line.end(), '\r', ' ');
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(singleLine(text.substr(start)));
      break;
    }
    lines.push_back(singleLine(text.substr(start, end - start)));
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

void appendLine(std::string& text, std::string_view line) {
  // An empty last line is held as a break at the end of the text (splitLines drops only the
  // one break after the last line), so text ends in CR LF exactly when its last line read
  // was empty: that break already separates it from the line that comes now.
  if (!text.empty() && !text.ends_with("\r\n")) text += "\r\n";
  text += line;
  if (line.empty()) text += "\r\n";
}

std::vector<std::string_view> zeroFields(std::string_view line, std::string_view key) {
  std::vector<std::string_view> fields;
  if (line.size() < key.size()) return fields;
  std::string_view rest = line.substr(key.size());
  for (;;) {
    const std::size_t zero = rest.find('\0');
    fields.push_back(rest.substr(0, zero));
    if (zero == std::string_view::npos) break;
    rest = rest.substr(zero + 1);
  }
  return fields;
}

std::int32_t decimalField(std::string_view field) {
  std::size_t pos = 0;
  while (pos < field.size() && isSpace(field[pos])) ++pos;
  std::size_t digits = 0;
  const std::int64_t value = readSignedDigits(field, pos, digits);
  return static_cast<std::int32_t>(std::clamp(value, kMin, kMax));
}

bool parseInteger(std::string_view text, std::int32_t& value) {
  std::size_t pos = 0;
  while (pos < text.size() && isSpace(text[pos])) ++pos;
  std::size_t digits = 0;
  const std::int64_t read = readSignedDigits(text, pos, digits);
  if (digits == 0 || pos != text.size() || read < kMin || read > kMax) return false;
  value = static_cast<std::int32_t>(read);
  return true;
}

std::int32_t above(std::int32_t counter, std::int32_t id) {
  if (id < counter) return counter;
  return id == std::numeric_limits<std::int32_t>::max() ? id : id + 1;
}

}  // namespace recordtext
