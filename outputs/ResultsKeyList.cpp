/*
 * Cuts a byte stream into top-level JSON values and collects the elements of those that are
 * arrays. feed appends the new bytes to pending_ and runs a TScanner over it from the start; the
 * scanner's result tells it to take a value, wait for more bytes or skip ahead. What was dealt
 * with is erased at the end, so pending_ is left empty or beginning with an unfinished value. The
 * scanner keeps nothing between calls, so that value is later scanned again from its first byte.
 */
#include "outputs/ResultsKeyList.h"

#include <algorithm>

#include "platform/Cp1251.h"

namespace {

// Incomplete means nothing wrong was met before the text ran out; Malformed means more bytes
// cannot help.
enum class Scan { Complete, Incomplete, Malformed };

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Runs after decoding, so escaped quotes go as well: "a\"b" ends as ab.
std::u16string withoutQuotes(std::u16string text) {
  std::erase(text, u'"');
  return text;
}

// A recursive scanner over the pending text. Every scan starts at pos and, when it
// completes, leaves pos just past what it read. Running out of text is Incomplete, so the
// caller can wait for more.
class TScanner {
 public:
  explicit TScanner(std::string_view text) : text_(text) {}

  std::size_t pos = 0;

  bool atEnd() const { return pos >= text_.size(); }
  // Has no bounds check; callers must test atEnd() first.
  char peek() const { return text_[pos]; }
  void skipBlanks() {
    while (!atEnd() && isBlank(peek())) ++pos;
  }

  // The top-level value has depth 1 and each level inside adds one, which bounds the recursion.
  // Past the limit even a plain number is Malformed, though array() reads its string elements
  // without coming here.
  Scan value(int depth) {
    if (depth > TResultsKeyListReader::kMaxDepth) return Scan::Malformed;
    if (atEnd()) return Scan::Incomplete;
    const char c = peek();
    if (c == '"') return string(nullptr);
    if (c == '[') return array(depth, nullptr);
    if (c == '{') return object(depth);
    if (c == '-' || isDigit(c)) return number();
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    return Scan::Malformed;
  }

  // An array; with elements given, each element's text goes there.
  Scan array(int depth, std::vector<std::u16string>* elements) {
    ++pos;  // '['
    skipBlanks();
    if (atEnd()) return Scan::Incomplete;
    if (peek() == ']') {
      ++pos;
      return Scan::Complete;
    }
    // Each pass needs an element, so after a comma a closing bracket is Malformed, as in [1,].
    for (;;) {
      const std::size_t start = pos;
      std::u16string decoded;
      // Strings are read directly because value() would discard their characters. Other elements
      // keep their source text, inner blanks included: {"a": 1} is stored as {a: 1}.
      const bool isString = !atEnd() && peek() == '"';
      const Scan s = isString ? string(&decoded) : value(depth + 1);
      if (s != Scan::Complete) return s;
      if (elements) {
        elements->push_back(isString ? withoutQuotes(std::move(decoded))
                                     : withoutQuotes(platform::utf8ToUtf16(text_.substr(start, pos - start))));
      }
      skipBlanks();
      if (atEnd()) return Scan::Incomplete;
      if (peek() == ']') {
        ++pos;
        return Scan::Complete;
      }
      if (peek() != ',') return Scan::Malformed;
      ++pos;
      skipBlanks();
    }
  }

  // With decoded null this only finds the end of the string. Runs are cut only at quotes and
  // backslashes, bytes that never occur inside a multi-byte UTF-8 character, so the converter gets
  // no character split in two.
  Scan string(std::u16string* decoded) {
    ++pos;  // opening quote
    std::size_t runFrom = pos;
    auto flushRun = [&] {
      if (decoded) *decoded += platform::utf8ToUtf16(text_.substr(runFrom, pos - runFrom));
    };
    for (;;) {
      if (atEnd()) return Scan::Incomplete;
      const char c = peek();
      if (c == '"') {
        flushRun();
        ++pos;
        return Scan::Complete;
      }
      if (c != '\\') {
        ++pos;
        continue;
      }
      // Must come before escape() moves pos, or the escape's own text would be copied as part of
      // the run.
      flushRun();
      char16_t unit = 0;
      if (Scan s = escape(unit); s != Scan::Complete) return s;
      if (decoded) *decoded += unit;
      runFrom = pos;
    }
  }

 private:
  // At a backslash; on completion pos is past the escape and unit holds its code unit.
  Scan escape(char16_t& unit) {
    ++pos;
    if (atEnd()) return Scan::Incomplete;
    const char kind = peek();
    ++pos;
    switch (kind) {
      case '"': unit = u'"'; return Scan::Complete;
      case '\\': unit = u'\\'; return Scan::Complete;
      case '/': unit = u'/'; return Scan::Complete;
      case 'b': unit = u'\b'; return Scan::Complete;
      case 'f': unit = u'\f'; return Scan::Complete;
      case 'n': unit = u'\n'; return Scan::Complete;
      case 'r': unit = u'\r'; return Scan::Complete;
      case 't': unit = u'\t'; return Scan::Complete;
      case 'u': break;
      default: return Scan::Malformed;
    }
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      if (atEnd()) return Scan::Incomplete;
      const int h = hexValue(peek());
      if (h < 0) return Scan::Malformed;
      unit = static_cast<char16_t>(unit * 16 + h);
      ++pos;
    }
    return Scan::Complete;
  }

  Scan object(int depth) {
    ++pos;  // '{'
    skipBlanks();
    if (atEnd()) return Scan::Incomplete;
    if (peek() == '}') {
      ++pos;
      return Scan::Complete;
    }
    for (;;) {
      if (atEnd()) return Scan::Incomplete;
      if (peek() != '"') return Scan::Malformed;
      if (Scan s = string(nullptr); s != Scan::Complete) return s;
      skipBlanks();
      if (atEnd()) return Scan::Incomplete;
      if (peek() != ':') return Scan::Malformed;
      ++pos;
      skipBlanks();
      if (Scan s = value(depth + 1); s != Scan::Complete) return s;
      skipBlanks();
      if (atEnd()) return Scan::Incomplete;
      if (peek() == '}') {
        ++pos;
        return Scan::Complete;
      }
      if (peek() != ',') return Scan::Malformed;
      ++pos;
      skipBlanks();
    }
  }

  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?; the text ending inside or
  // right after a number is incomplete, since more digits may follow.
  Scan number() {
    if (peek() == '-') ++pos;
    if (atEnd()) return Scan::Incomplete;
    // Nothing is read after a leading zero but a fraction or exponent: 01 completes as 0, and
    // inside an array the 1 is then Malformed where a comma is expected.
    if (peek() == '0') {
      ++pos;
    } else if (!digits()) {
      return Scan::Malformed;
    }
    if (atEnd()) return Scan::Incomplete;
    if (peek() == '.') {
      ++pos;
      if (atEnd()) return Scan::Incomplete;
      if (!digits()) return Scan::Malformed;
    }
    if (atEnd()) return Scan::Incomplete;
    if (peek() == 'e' || peek() == 'E') {
      ++pos;
      if (!atEnd() && (peek() == '+' || peek() == '-')) ++pos;
      if (atEnd()) return Scan::Incomplete;
      if (!digits()) return Scan::Malformed;
    }
    return atEnd() ? Scan::Incomplete : Scan::Complete;
  }

  bool digits() {
    const std::size_t start = pos;
    while (!atEnd() && isDigit(peek())) ++pos;
    return pos > start;
  }

  // With the text ending at tr the word is Incomplete; tx is Malformed. What follows the word is
  // left to the caller.
  Scan literal(std::string_view word) {
    for (char expected : word) {
      if (atEnd()) return Scan::Incomplete;
      if (peek() != expected) return Scan::Malformed;
      ++pos;
    }
    return Scan::Complete;
  }

  // A view of the caller's string, which must not change while scanning; feed erases from pending_
  // only after its last scan.
  std::string_view text_;
};

}  // namespace

std::vector<TResultsKeyListReader::TKeyList> TResultsKeyListReader::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::vector<TKeyList> lists;
  // An unfinished array or object cannot end without its closing bracket, so a long list
  // arriving in small pieces is not scanned again for each piece.
  if (closingNeeded_ != 0 && bytes.find(closingNeeded_) == std::string_view::npos) {
    // The early return skips the check at the end of feed, so the limit has to be applied here
    // too.
    if (pending_.size() > kPendingLimit) clear();
    return lists;
  }
  // The bracket that arrived may close an inner value or stand in a string, so it only makes a new
  // scan worthwhile; the field is set again below if the value is still unfinished.
  closingNeeded_ = 0;
  TScanner scanner(pending_);
  for (;;) {
    scanner.skipBlanks();
    if (scanner.atEnd()) break;
    const std::size_t start = scanner.pos;
    TKeyList keys;
    const bool isArray = scanner.peek() == '[';
    const Scan s = isArray ? scanner.array(1, &keys) : scanner.value(1);
    if (s == Scan::Incomplete) {
      // Back to the value's first byte, so that the erase below keeps all of it.
      scanner.pos = start;
      if (isArray) closingNeeded_ = ']';
      if (pending_[start] == '{') closingNeeded_ = '}';
      break;
    }
    if (s == Scan::Complete) {
      if (isArray) lists.push_back(std::move(keys));
      continue;
    }
    // Malformed: nothing up to the next '[' can start a key list.
    const std::size_t next = pending_.find('[', start + 1);
    // The search began after start, so a malformed array is not found again and the loop moves on.
    // In [1,][2] the first array is skipped and [2] is taken; in [x,[5]] the inner [5] becomes a
    // list.
    scanner.pos = next == std::string::npos ? pending_.size() : next;
  }
  pending_.erase(0, scanner.pos);
  // Drops only the unfinished rest; lists completed in this call are still returned.
  if (pending_.size() > kPendingLimit) clear();
  return lists;
}
