/*
 * Turns text into template file bytes and back in two separate steps: hexadecimal coding of
 * values, and scrambling of whole lines. What encodeText returns holds only printable ASCII, so
 * writeScrambledLine accepts it.
 */
#include "printconstructor/TemplateFile.h"

#include "controls/QtText.h"

namespace templatefile {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool writeScrambledLine(std::string& out, std::string_view line) {
  for (char c : line) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and refused. The
    // whole line is checked before anything is appended.
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  for (char c : line) out.push_back(static_cast<char>(scramble(static_cast<std::uint8_t>(c))));
  out.push_back('\n');
  return true;
}

std::string unscrambleLine(std::string_view scrambled) {
  std::string line;
  line.reserve(scrambled.size());
  for (char c : scrambled) {
    const std::uint8_t b = unscramble(static_cast<std::uint8_t>(c));
    // The raw byte 0x08 unscrambles to 0 and ends the line. The closing line feed must be cut off
    // beforehand, or it would come out as 0x06.
    if (b == 0) break;
    line.push_back(static_cast<char>(b));
  }
  return line;
}

std::string encodeText(const QString& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (unsigned char b : kqt::toAnsi(text)) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::optional<QString> decodeText(std::string_view value) {
  if (value.substr(0, 2) != "0x") return kqt::fromAnsi(value);
  std::string bytes;
  for (std::size_t i = 2; i < value.size(); i += 2) {
    const int high = hexDigit(value[i]);
    if (high < 0) return std::nullopt;
    // "0x41F" gives the bytes 0x41 and 0x0F.
    if (i + 1 == value.size()) {
      bytes.push_back(static_cast<char>(high));  // a lone last digit is read alone
      break;
    }
    const int low = hexDigit(value[i + 1]);
    if (low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return kqt::fromAnsi(bytes);
}

}  // namespace templatefile
