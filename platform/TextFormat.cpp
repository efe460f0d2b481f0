/*
 * Runs the C library's formatting and scanning with the calling thread switched to the "C" locale.
 * The other format functions end in appendFormatV and scanText ends in scanTextV; those two hold a
 * scope object whose destructor puts the thread's locale back on every return path. TCNumbersScope
 * does the same for a caller's own block, but replaces the number category alone when it can.
 */
#include "platform/TextFormat.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <vector>

namespace platform {
namespace {

locale_t cLocale() {
  // Made once and never freed, since a thread may have it installed at any time.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Switches the calling thread to the "C" locale for its lifetime.
class TCLocaleScope {
 public:
  TCLocaleScope() : previous_(uselocale(cLocale())) {}
  ~TCLocaleScope() { uselocale(previous_); }
  TCLocaleScope(const TCLocaleScope&) = delete;
  TCLocaleScope& operator=(const TCLocaleScope&) = delete;

 private:
  locale_t previous_;
};

}  // namespace

TCNumbersScope::TCNumbersScope() {
  const locale_t none = static_cast<locale_t>(nullptr);
  // uselocale with a null argument only reports the current locale. It is duplicated because
  // newlocale may modify or free its base, and the thread's own locale must survive.
  if (locale_t base = duplocale(uselocale(none)); base != none) {
    numbers_ = newlocale(LC_NUMERIC_MASK, "C", base);
    if (numbers_ == none) freelocale(base);  // newlocale leaves its base alone when it fails
  }
  // Without a copy of its own the thread takes the plain "C" locale: numbers are right
  // either way.
  previous_ = uselocale(numbers_ != none ? numbers_ : cLocale());
}

TCNumbersScope::~TCNumbersScope() {
  // The order matters: numbers_ may still be installed, and freeing a locale in use is undefined.
  uselocale(previous_);
  if (numbers_ != static_cast<locale_t>(nullptr)) freelocale(numbers_);
}

void appendFormatV(std::string& out, const char* format, va_list args) {
  TCLocaleScope scope;
  char stackBuffer[256];
  va_list copy;
  // The first vsnprintf uses up its list, and a long result needs a second pass over args.
  va_copy(copy, args);
  int n = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, copy);
  va_end(copy);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof stackBuffer) {
    out.append(stackBuffer, static_cast<std::size_t>(n));
    return;
  }
  std::size_t start = out.size();
  // The extra byte holds vsnprintf's terminator and is cut off again below.
  out.resize(start + static_cast<std::size_t>(n) + 1);
  std::vsnprintf(out.data() + start, static_cast<std::size_t>(n) + 1, format, args);
  out.resize(start + static_cast<std::size_t>(n));
}

void appendFormat(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  appendFormatV(out, format, args);
  va_end(args);
}

std::string formatTextV(const char* format, va_list args) {
  std::string out;
  appendFormatV(out, format, args);
  return out;
}

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = formatTextV(format, args);
  va_end(args);
  return out;
}

int scanTextV(std::string_view text, const char* format, va_list args) {
  std::size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  TCLocaleScope scope;
  char stackBuffer[512];
  // vsscanf needs a terminator, which a view does not promise, so the text is copied: up to 511
  // characters on the stack, longer ones on the heap.
  if (text.size() < sizeof stackBuffer) {
    // An empty view may have no data pointer at all.
    if (!text.empty()) std::memcpy(stackBuffer, text.data(), text.size());
    stackBuffer[text.size()] = '\0';
    return std::vsscanf(stackBuffer, format, args);
  }
  std::string copy(text);
  return std::vsscanf(copy.c_str(), format, args);
}

int scanText(std::string_view text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = scanTextV(text, format, args);
  va_end(args);
  return n;
}

}  // namespace platform
