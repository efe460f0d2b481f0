#pragma once
// The designer's template file: key-colon-value lines of Windows-1251 bytes, each line
// scrambled byte by byte and ended by an unscrambled line feed. The scrambling is part of
// the file format and never changes: no byte from 0x20 up becomes a zero byte, a line
// feed, a carriage return or 0x1A, so a line of text never breaks.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace templatefile {

constexpr std::uint8_t kMask = 0x6B;
constexpr std::uint8_t kAddend = 0x9D;

inline std::uint8_t scramble(std::uint8_t b) { return std::uint8_t((b ^ kMask) + kAddend); }
inline std::uint8_t unscramble(std::uint8_t c) { return std::uint8_t(std::uint8_t(c - kAddend) ^ kMask); }

// Appends the line scrambled and a line feed. False, with nothing appended, for a line
// holding a byte below 0x20: it could break the line in the file.
bool writeScrambledLine(std::string& out, std::string_view line);
// The line as written: unscrambled up to the first byte that unscrambles to 0.
std::string unscrambleLine(std::string_view scrambled);

// "0x" and two upper-case hexadecimal digits per Windows-1251 byte; "0x" for an empty text.
std::string encodeText(const QString& text);
// A value beginning with "0x" read two digits at a time (a lone last digit alone); any
// other value as Windows-1251 text. Nothing for a pair that is not hexadecimal.
std::optional<QString> decodeText(std::string_view value);

}  // namespace templatefile
