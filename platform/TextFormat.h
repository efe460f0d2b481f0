#pragma once
// printf / sscanf for the data files and wire records, independent of the process
// locale: the program runs under a Russian locale (decimal comma), but "12.50" in a file
// must stay "12.50". The conversions are those of the C run time, always in the "C"
// locale of the calling thread only, so other threads are not disturbed.

#include <locale.h>

#include <charconv>
#include <cstdarg>
#include <string>
#include <string_view>

namespace platform {

// For its lifetime the calling thread writes and reads numbers as the "C" locale does
// ("12.50"), whatever locale the process took from the environment; its other locale
// categories and every other thread are left as they were. For libraries that format
// numbers with the C run time on our behalf, such as the xlsx writer.
class TCNumbersScope {
 public:
  TCNumbersScope();
  ~TCNumbersScope();
  TCNumbersScope(const TCNumbersScope&) = delete;
  TCNumbersScope& operator=(const TCNumbersScope&) = delete;

 private:
  locale_t numbers_ = nullptr;   // the thread's locale with "C" numbers; null when none could be made
  locale_t previous_ = nullptr;  // the thread's locale before
};

// A "%c" of 0 writes a real zero byte into the result.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatTextV(const char* format, va_list args);
void appendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendFormatV(std::string& out, const char* format, va_list args);

// sscanf over a view: the text is read up to its end or its first zero byte, as the C
// reader of a line would see it. Returns what sscanf returns.
int scanText(std::string_view text, const char* format, ...) __attribute__((format(scanf, 2, 3)));
int scanTextV(std::string_view text, const char* format, va_list args);

// Appends an integer in decimal, as "%d" / "%u" / "%lld" would, without the cost of a format.
template <typename Int>
void appendDecimal(std::string& out, Int value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace platform
