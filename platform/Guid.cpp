/*
 * Makes random GUID texts and checks texts for the same form. Sixteen random bytes get their
 * version and variant bits fixed and are then written out as hexadecimal digits in order.
 */
#include "platform/Guid.h"

#include <array>
#include <cstdint>
#include <random>

namespace platform {

std::string newGuidText() {
  // random_device reads the kernel's random source: two folders made in the same
  // millisecond, or by two programs, never share a name.
  std::random_device source;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const std::uint32_t word = source();
    for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
  }
  // The high digit of byte 6 becomes 4 (the version) and that of byte 8 becomes 8, 9, A or B (the
  // variant).
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "{";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  text += '}';
  return text;
}

bool isGuidText(std::string_view text) {
  // Testing the size first keeps front() and back() off an empty text and the loop's indexes in
  // range.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const char c = text[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace platform
