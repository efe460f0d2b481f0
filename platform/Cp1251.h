#pragma once
// Conversion between the Windows-1251 bytes that the data files, RMonitor records and
// the older model classes hold and the UTF-16 / UTF-8 text used elsewhere. Every
// conversion in the program goes through here, so there is one table only.

#include <string>
#include <string_view>

namespace platform {

// Each byte becomes one UTF-16 code unit. 0x98, which has no character in the code page,
// becomes U+0098, so every byte survives a round trip.
std::u16string cp1251ToUtf16(std::string_view bytes);

// A code unit outside the code page (and a lone surrogate) becomes "?".
// A surrogate pair becomes a single "?".
std::string utf16ToCp1251(std::u16string_view text);

std::string utf16ToUtf8(std::u16string_view text);
// Malformed UTF-8 sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);

std::string cp1251ToUtf8(std::string_view bytes);
std::string utf8ToCp1251(std::string_view text);

// Model literals are written in UTF-8 source; this turns one into the stored bytes.
inline std::string ansi(std::string_view utf8) { return utf8ToCp1251(utf8); }

}  // namespace platform
