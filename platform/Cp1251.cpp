/*
 * Converts text between Windows-1251, UTF-16 and UTF-8. Decoding from Windows-1251 is a lookup in
 * kHigh for bytes from 0x80 up, while the other directions split the text into code points and
 * hand each to an encoder that appends to the output. The two forEach walkers replace malformed
 * input with U+FFFD, so the encoders receive only valid code points and no conversion reports an
 * error.
 */
#include "platform/Cp1251.h"

#include <array>

namespace platform {
namespace {

// Code points of the bytes 0x80..0xFF; the bytes below 0x80 are ASCII.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // 0xF8
};

// Goes from the cheapest test to the dearest: ASCII, the unbroken run U+0410..U+044F, then a
// search of the table. The search covers only the first 0x40 entries because the other half of
// kHigh is that same run. U+0451 is found at index 0x38 and gives byte 0xB8; U+FFFD is not in the
// table and gives "?".
char toCp1251(char32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<char>(0xC0 + (cp - 0x0410));
  for (std::size_t i = 0; i < 0x40; ++i) {
    if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// Picks the shortest form by range, then puts six bits into each following byte. U+2116 takes
// three bytes: E2, 84, 96. The value is not checked here, so callers must pass no surrogate and
// nothing above U+10FFFF.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // Taking off 0x10000 leaves 20 bits, ten for each half. U+1F600 becomes 0xF600, which splits
    // into D83D and DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Walks UTF-16 text by code point; a lone surrogate comes out as U+FFFD.
template <typename F>
void forEachUtf16CodePoint(std::u16string_view text, F&& f) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      f(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      // The low half is already used; without this step it would come out again as a lone
      // surrogate.
      ++i;
    } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
      f(0xFFFD);
    } else {
      f(c);
    }
  }
}

// Walks UTF-8 text by code point. A bad sequence yields one U+FFFD for the bytes it used up, and
// each pass moves on by at least one byte, so the loop ends on any input.
template <typename F>
void forEachUtf8CodePoint(std::string_view text, F&& f) {
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    int len = 0;
    char32_t cp = 0;
    // Smallest code point that needs this length; a lower result means an overlong form, such as
    // C0 80 for zero.
    char32_t min = 0;
    if (b < 0x80) {
      f(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, cp = b & 0x07, min = 0x10000;
    } else {
      f(0xFFFD);
      ++i;
      continue;
    }
    // Counts the lead byte too. The loop stops at the first byte that is no continuation, so that
    // byte is decoded afresh: E2 84 41 gives U+FFFD and then "A".
    int got = 1;
    while (got < len && i + got < text.size() &&
           (static_cast<unsigned char>(text[i + got]) & 0xC0) == 0x80) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + got]) & 0x3F);
      ++got;
    }
    if (got < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      f(0xFFFD);
      i += got;
      continue;
    }
    f(cp);
    i += len;
  }
}

}  // namespace

std::u16string cp1251ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    // char may be signed; without the cast a byte from 0x80 up could turn negative and index
    // outside the table.
    auto b = static_cast<unsigned char>(ch);
    out += b < 0x80 ? static_cast<char16_t>(b) : kHigh[b - 0x80];
  }
  return out;
}

std::string utf16ToCp1251(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachUtf16CodePoint(text, [&](char32_t cp) { out += toCp1251(cp); });
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  forEachUtf16CodePoint(text, [&](char32_t cp) { appendUtf8(out, cp); });
  return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  forEachUtf8CodePoint(text, [&](char32_t cp) { appendUtf16(out, cp); });
  return out;
}

std::string cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    appendUtf8(out, b < 0x80 ? static_cast<char32_t>(b) : kHigh[b - 0x80]);
  }
  return out;
}

std::string utf8ToCp1251(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachUtf8CodePoint(text, [&](char32_t cp) { out += toCp1251(cp); });
  return out;
}

}  // namespace platform
