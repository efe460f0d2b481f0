#include "reports/TemplateNesting.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace reports {

namespace {

// Reads as TinyXML 2.6 reads: each rule below mirrors one of its parsing routines, with the
// same character classes (taken from the C library, as TinyXML takes them) and the same
// points where it gives up. A routine that returns false is a point where TinyXML stops
// reading the document.
class TNestingScan {
 public:
  TNestingScan(std::string_view text, bool utf8, int stopAbove) : s_(text), utf8_(utf8), stopAbove_(stopAbove) {}

  TNesting run();

 private:
  static constexpr std::size_t npos = std::string_view::npos;

  unsigned char at(std::size_t i) const { return i < s_.size() ? static_cast<unsigned char>(s_[i]) : 0; }
  bool startsWith(std::size_t i, std::string_view tag) const {
    return i < s_.size() && s_.substr(i, tag.size()) == tag;
  }
  bool startsWithIgnoringCase(std::size_t i, std::string_view tag) const;

  static bool isSpace(unsigned char c) { return std::isspace(c) != 0 || c == '\n' || c == '\r'; }
  // Every byte from 127 up is a letter to TinyXML.
  static bool isAlpha(unsigned char c) { return c < 127 ? std::isalpha(c) != 0 : true; }
  static bool isAlphaNum(unsigned char c) { return c < 127 ? std::isalnum(c) != 0 : true; }
  static bool startsName(unsigned char c) { return isAlpha(c) || c == '_'; }
  static bool inName(unsigned char c) { return isAlphaNum(c) || c == '_' || c == '-' || c == '.' || c == ':'; }

  // White space; as UTF-8 also the byte-order mark and the two non-characters U+FFFE, U+FFFF.
  std::size_t skipSpace(std::size_t i) const;
  // The end of a name starting at i, or npos when no name starts there.
  std::size_t nameEnd(std::size_t i) const;
  // Past a character reference or entity at i (an '&'); npos where TinyXML gives up.
  std::size_t pastEntity(std::size_t i) const;
  // Text up to and past endTag, characters and references read one at a time; npos when
  // the text ends first or a reference is broken.
  std::size_t pastText(std::size_t i, std::string_view endTag) const;
  // One attribute, name = value; npos where TinyXML gives up.
  std::size_t pastAttribute(std::size_t i) const;
  // "<?xml ... >"; npos where TinyXML gives up.
  std::size_t pastDeclaration(std::size_t i) const;
  // Past the next '>', or the end of the text.
  std::size_t pastClose(std::size_t i) const;
  std::size_t pastTerminator(std::size_t i, std::string_view terminator) const;

  std::string_view s_;
  bool utf8_;
  int stopAbove_;
};

bool TNestingScan::startsWithIgnoringCase(std::size_t i, std::string_view tag) const {
  if (i >= s_.size() || s_.size() - i < tag.size()) return false;
  for (std::size_t k = 0; k < tag.size(); ++k) {
    if (std::tolower(at(i + k)) != std::tolower(static_cast<unsigned char>(tag[k]))) return false;
  }
  return true;
}

std::size_t TNestingScan::skipSpace(std::size_t i) const {
  while (i < s_.size()) {
    if (utf8_ && at(i) == 0xEF &&
        ((at(i + 1) == 0xBB && at(i + 2) == 0xBF) || (at(i + 1) == 0xBF && (at(i + 2) == 0xBE || at(i + 2) == 0xBF)))) {
      i += 3;
      continue;
    }
    if (!isSpace(at(i))) break;
    ++i;
  }
  return i;
}

std::size_t TNestingScan::nameEnd(std::size_t i) const {
  if (!startsName(at(i))) return npos;
  while (i < s_.size() && inName(at(i))) ++i;
  return i;
}

std::size_t TNestingScan::pastEntity(std::size_t i) const {
  if (at(i + 1) == '#' && at(i + 2) != 0) {
    // A numeric reference runs to the next ';', wherever it is, and reads its digits
    // backwards from there to the last 'x' (hexadecimal) or '#' (decimal) before it: what
    // lies before that mark is skipped unread, markup included.
    const bool hex = at(i + 2) == 'x';
    if (hex && at(i + 3) == 0) return npos;
    const std::size_t semicolon = s_.find(';', i + (hex ? 3 : 2));
    if (semicolon == npos) return npos;
    for (std::size_t k = semicolon - 1;; --k) {
      const unsigned char c = at(k);
      if (c == (hex ? 'x' : '#')) break;
      if (!(hex ? std::isxdigit(c) : std::isdigit(c))) return npos;
    }
    return semicolon + 1;
  }
  for (std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
    if (startsWith(i, entity)) return i + entity.size();
  }
  return i + 1;
}

std::size_t TNestingScan::pastText(std::size_t i, std::string_view endTag) const {
  while (i < s_.size() && !startsWith(i, endTag)) {
    const unsigned char c = at(i);
    if (c == '&') {
      i = pastEntity(i);
      if (i == npos) return npos;
    } else if (utf8_ && c >= 0xC2 && c <= 0xF4) {
      // A whole UTF-8 sequence at once; the caller has checked the bytes are UTF-8.
      i += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    } else {
      ++i;
    }
  }
  if (i >= s_.size()) return npos;
  return i + endTag.size();
}

std::size_t TNestingScan::pastAttribute(std::size_t i) const {
  i = nameEnd(skipSpace(i));
  if (i == npos || i >= s_.size()) return npos;
  i = skipSpace(i);
  if (at(i) != '=') return npos;
  i = skipSpace(i + 1);
  if (i >= s_.size()) return npos;
  const unsigned char quote = at(i);
  if (quote == '"' || quote == '\'') {
    const char end[] = {static_cast<char>(quote), '\0'};
    return pastText(i + 1, std::string_view(end, 1));
  }
  // Without quotes the value runs to white space, '/' or '>'; a quote in it is an error.
  while (i < s_.size() && !isSpace(at(i)) && at(i) != '/' && at(i) != '>') {
    if (at(i) == '"' || at(i) == '\'') return npos;
    ++i;
  }
  return i < s_.size() ? i : npos;
}

std::size_t TNestingScan::pastDeclaration(std::size_t i) const {
  i += 5;  // "<?xml"
  while (i < s_.size()) {
    if (at(i) == '>') return i + 1;
    i = skipSpace(i);
    if (i >= s_.size()) break;
    if (startsWithIgnoringCase(i, "version") || startsWithIgnoringCase(i, "encoding") ||
        startsWithIgnoringCase(i, "standalone")) {
      i = pastAttribute(i);
      if (i == npos) return npos;
    } else {
      while (i < s_.size() && at(i) != '>' && !isSpace(at(i))) ++i;
    }
  }
  return npos;
}

std::size_t TNestingScan::pastClose(std::size_t i) const {
  const std::size_t close = s_.find('>', i);
  return close == npos ? s_.size() : close + 1;
}

std::size_t TNestingScan::pastTerminator(std::size_t i, std::string_view terminator) const {
  const std::size_t end = s_.find(terminator, i);
  return end == npos ? s_.size() : end + terminator.size();
}

TNesting TNestingScan::run() {
  TNesting result;
  std::vector<std::string_view> open;  // names of the elements whose content is being read
  std::size_t i = 0;
  while (true) {
    i = skipSpace(i);
    if (i >= s_.size()) return result;
    if (at(i) != '<') {
      // Text outside every element ends the document; inside one it runs to the next '<'.
      if (open.empty()) return result;
      i = pastText(i, "<");
      if (i == npos) return result;
      --i;
      continue;
    }
    if (!open.empty() && startsWith(i, "</")) {
      // The end tag of the innermost element; its name is matched as a prefix, then '>'.
      const std::string_view name = open.back();
      if (!startsWith(i + 2, name)) return result;
      i = skipSpace(i + 2 + name.size());
      if (at(i) != '>') return result;
      ++i;
      open.pop_back();
      continue;
    }
    if (startsWithIgnoringCase(i, "<?xml")) {
      i = pastDeclaration(i);
      if (i == npos) return result;
      continue;
    }
    if (startsWith(i, "<!--")) {
      i = pastTerminator(i + 4, "-->");
      continue;
    }
    if (startsWith(i, "<![CDATA[")) {
      i = pastTerminator(i + 9, "]]>");
      continue;
    }
    if (startsWith(i, "<!") || !startsName(at(i + 1))) {
      i = pastClose(i + 1);
      continue;
    }

    // An element: TinyXML descends into it before it reads its name.
    const int depth = static_cast<int>(open.size()) + 1;
    result.depth = std::max(result.depth, depth);
    if (depth > stopAbove_) {
      result.tooDeepAt = i;
      return result;
    }
    const std::size_t nameStart = skipSpace(i + 1);
    i = nameEnd(nameStart);
    if (i == npos || i >= s_.size()) return result;
    const std::string_view name = s_.substr(nameStart, i - nameStart);
    while (true) {
      i = skipSpace(i);
      if (i >= s_.size()) return result;
      if (at(i) == '/') {
        if (at(i + 1) != '>') return result;
        i += 2;
        break;
      }
      if (at(i) == '>') {
        ++i;
        open.push_back(name);
        break;
      }
      i = pastAttribute(i);
      if (i == npos) return result;
    }
  }
}

}  // namespace

TNesting scanNesting(std::string_view text, bool utf8, int stopAbove) {
  return TNestingScan(text, utf8, stopAbove).run();
}

}  // namespace reports
