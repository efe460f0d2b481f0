/*
 * Writes JSON from left to right into one growing string, which the helpers receive by reference
 * and append to. refreshBody and updateBody each build one complete object, placing commas by
 * hand; text passes through appendJsonString, which escapes it and turns UTF-16 into UTF-8. frame
 * takes a finished body, since its header, written first, holds the body's length.
 */
#include "outputs/ResultsJson.h"

#include <type_traits>

#include "platform/Cp1251.h"
#include "platform/TextFormat.h"

namespace resultsfeed {
namespace {

// The name is not escaped, so it must hold no quote, backslash or control character; the callers
// here pass fixed literals.
void appendMember(std::string& out, std::string_view asciiName) {
  out += '"';
  out += asciiName;
  out += "\":";
}

// The comma goes first, so this can only follow another member. The number is left bare, as in
// ,"lapsToGo":5, unlike the quoted ones of appendValue.
template <typename Int>
void appendNumberMember(std::string& out, std::string_view asciiName, Int value) {
  out += ',';
  appendMember(out, asciiName);
  platform::appendDecimal(out, value);
}

// Every value goes out as a JSON string: numbers as their decimal digits.
void appendValue(std::string& out, const TResultValue& value) {
  std::visit(
      [&out](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) {
          // Byte strings are read as Windows-1251 and have to become UTF-16 before they can be
          // escaped.
          appendJsonString(out, platform::cp1251ToUtf16(v));
        } else if constexpr (std::is_same_v<V, std::u16string>) {
          appendJsonString(out, v);
        } else {
          out += '"';
          platform::appendDecimal(out, v);
          out += '"';
        }
      },
      value);
}

// A key's values become an object named by index, not an array: key POS with the values 3 and A
// gives {"POS":{"0":"3","1":"A"}}. A key without values gives an empty object.
void appendRow(std::string& out, const TResultsItem& row) {
  out += '{';
  bool firstKey = true;
  for (const auto& [key, values] : row.values) {
    if (!firstKey) out += ',';
    firstKey = false;
    appendJsonString(out, key);
    out += ":{";
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out += ',';
      out += '"';
      platform::appendDecimal(out, i);
      out += "\":";
      appendValue(out, values[i]);
    }
    out += '}';
  }
  out += '}';
}

}  // namespace

void appendJsonString(std::string& out, std::u16string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plainFrom = 0;
  bool plainIsAscii = true;
  // Characters that need no escape are copied in runs; only a run with non-ASCII
  // characters goes through the converter (in one piece, so surrogate pairs stay together).
  auto flushPlain = [&](std::size_t end) {
    // Does not move plainFrom; the caller does that after each escape. For a/b the flush at index
    // 1 writes a, the escape follows, plainFrom becomes 2, and the last flush writes b.
    const std::u16string_view run = text.substr(plainFrom, end - plainFrom);
    if (plainIsAscii) {
      for (char16_t c : run) out += static_cast<char>(c);
    } else {
      out += platform::utf16ToUtf8(run);
    }
    plainIsAscii = true;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0x80) {
      plainIsAscii = false;
      continue;
    }
    if (c >= 0x20 && c != u'"' && c != u'\\' && c != u'/') continue;
    flushPlain(i);
    plainFrom = i + 1;
    switch (c) {
      case u'"':
        out += "\\\"";
        break;
      case u'\\':
        out += "\\\\";
        break;
      case u'/':
        out += "\\/";
        break;
      case u'\b':
        out += "\\b";
        break;
      case u'\t':
        out += "\\t";
        break;
      case u'\n':
        out += "\\n";
        break;
      case u'\f':
        out += "\\f";
        break;
      case u'\r':
        out += "\\r";
        break;
      default:
        // Raw control characters would make the text invalid JSON.
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
        break;
    }
  }
  flushPlain(text.size());
  out += '"';
}

// Counts lead bytes without decoding or checking, so the text must be valid UTF-8. The two bytes
// C3 A9 count 1; the four bytes F0 9F 98 80 count 2.
std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (char ch : utf8) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b & 0xC0) == 0x80) continue;  // continuation byte
    units += b >= 0xF0 ? 2 : 1;        // four-byte sequences are surrogate pairs
  }
  return units;
}

std::string refreshBody(const TRunInfo& info) {
  std::string out = "{";
  appendMember(out, "eventName");
  appendJsonString(out, info.eventName);
  out += ',';
  appendMember(out, "runName");
  appendJsonString(out, info.runName);
  appendNumberMember(out, "flagState", info.flagState);
  appendNumberMember(out, "sortType", info.sortType);
  appendNumberMember(out, "elapsedTime", info.elapsedTime);
  appendNumberMember(out, "timeToGo", info.timeToGo);
  appendNumberMember(out, "lapsToGo", info.lapsToGo);
  appendNumberMember(out, "totalLaps", info.totalLaps);
  appendNumberMember(out, "currentLap", info.currentLap);
  appendNumberMember(out, "finishType", info.finishType);
  out += '}';
  return out;
}

std::string updateBody(const TBestLap& bestLap, const std::vector<TResultsItem>& rows) {
  std::string out = "{";
  appendMember(out, "bestLapTime");
  out += '"';
  // Quoted by hand, because appendNumberMember would write a bare number.
  platform::appendDecimal(out, bestLap.time);
  out += "\",";
  appendMember(out, "bestLapName");
  appendJsonString(out, bestLap.name);
  out += ',';
  appendMember(out, "results");
  out += '[';
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += ',';
    appendRow(out, rows[i]);
  }
  out += "]}";
  return out;
}

// The length covers the body alone, without the header or its line ends. The body {"a":"é"} is 10
// bytes but 9 UTF-16 units, so its header says 9.
std::string frame(std::string_view kind, std::string_view body) {
  std::string out = "\r\nSTARTJSON:";
  platform::appendDecimal(out, utf16Length(body));
  out += ':';
  out += kind;
  out += "\r\n";
  out += body;
  return out;
}

}  // namespace resultsfeed
