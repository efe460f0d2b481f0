/*
 * Turns the bytes of an XML report template into page settings, table settings and a list of
 * columns. load reads the file and hands its bytes to the constructor, which settles the encoding,
 * bounds the nesting, parses the XML and finds the report element, throwing TTemplateMissing if a
 * step fails. The encoding settled there, kept in utf8_, later decides how text and ansiText
 * convert attribute values. Attribute numbers all go through parseTemplateNumber, and the callers
 * differ in whether a bad one throws TTemplateError or gives way to a default. The free functions
 * at the end work on column keys and captions and need no template.
 */
#include "reports/TemplateReader.h"

#include <tinyxml.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/FileSystem.h"
#include "reports/TemplateNesting.h"

namespace reports {

namespace {

// Folds A to Z only and ignores the locale, so bytes of Cyrillic letters pass unchanged and must
// match exactly.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// The line, from 1, of a byte: CR LF, LF and a lone CR each end a line.
int lineAt(std::string_view bytes, std::size_t offset) {
  int line = 1;
  for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
    // The CR of a CR LF pair is not counted, its LF is: for "a\r\nb" and offset 3 the result is 2.
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) ++line;
  }
  return line;
}

// TinyXML's error, as the operator reads it.
std::string xmlErrorText(int id) {
  switch (id) {
    case TiXmlBase::TIXML_ERROR_PARSING_ELEMENT:
      return "ошибка в элементе";
    case TiXmlBase::TIXML_ERROR_FAILED_TO_READ_ELEMENT_NAME:
      return "не читается имя элемента";
    case TiXmlBase::TIXML_ERROR_READING_ELEMENT_VALUE:
      return "ошибка в содержимом элемента";
    case TiXmlBase::TIXML_ERROR_READING_ATTRIBUTES:
      return "ошибка в атрибутах";
    case TiXmlBase::TIXML_ERROR_PARSING_EMPTY:
      return "после «/» в теге нет «>»";
    case TiXmlBase::TIXML_ERROR_READING_END_TAG:
      return "нет закрывающего тега или он не тот";
    case TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN:
      return "ошибка в разметке";
    case TiXmlBase::TIXML_ERROR_PARSING_COMMENT:
      return "ошибка в комментарии";
    case TiXmlBase::TIXML_ERROR_PARSING_DECLARATION:
      return "ошибка в объявлении <?xml?>";
    case TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY:
      return "в файле нет ни одного элемента";
    case TiXmlBase::TIXML_ERROR_PARSING_CDATA:
      return "ошибка в разделе CDATA";
    default:
      return "ошибка XML";
  }
}

// TinyXML reads a multi-byte UTF-8 character whole, whatever follows its first byte, and so
// can step over the terminating zero of damaged text. The bytes are checked before it sees
// them, and these zeros after the text keep any such step inside the buffer.
constexpr std::size_t kGuardZeros = 8;

std::string pathText(const std::filesystem::path& path) { return path.string(); }

}  // namespace

// The base class is initialised before the members, so the message is built from path before path
// is moved into path_.
TTemplateMissing::TTemplateMissing(std::string path, TTemplateFault fault, std::string detail, int line)
    : std::runtime_error("report template unusable: " + path),
      path_(std::move(path)),
      fault_(fault),
      detail_(std::move(detail)),
      line_(line) {}

TTemplateError::TTemplateError(std::string path, std::string element, std::string attribute,
                               std::optional<std::u16string> found)
    : std::runtime_error("report template number: " + path + " " + element + " " + attribute),
      path_(std::move(path)),
      element_(std::move(element)),
      attribute_(std::move(attribute)),
      found_(std::move(found)) {}

std::string TTemplateError::message() const {
  std::string text = "Ошибка в шаблоне отчёта " + path_ + "\n\nЭлемент <" + element_ + ">, атрибут " + attribute_;
  // found_ is empty only when the attribute is absent; an attribute that is present but blank has
  // an empty string here and is quoted as such.
  if (found_) {
    text += ": \"" + platform::utf16ToUtf8(*found_) + "\" не является целым числом.";
  } else {
    text += ": не задан, а нужно целое число.";
  }
  return platform::utf8ToCp1251(text);
}

// Accepts an optional sign and decimal digits over the whole text. Empty text, a lone sign,
// blanks, trailing characters and values outside 32 bits all give nullopt.
std::optional<std::int32_t> parseTemplateNumber(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Checking after each digit keeps the 64-bit value from overflowing however long the text is.
    // The limit is one above INT32_MAX so that "-2147483648" gets through; the same digits without
    // the minus are turned down by the range check after the loop.
    if (value > std::int64_t(INT32_MAX) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Clamps to coordinateLimit on either side. It takes 64 bits so that sums can be passed in before
// they are narrowed to int.
int heldCoordinate(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, -coordinateLimit, coordinateLimit));
}

// Returns the offset of the first byte of the first bad sequence, or npos if the whole text is
// valid UTF-8; empty text is valid.
std::size_t firstNonUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    int follow = 0;
    // The smallest code point that needs this many bytes. A smaller result is an overlong form: C0
    // 80 decodes to 0, below 0x80, and is refused.
    std::uint32_t minimum = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      follow = 1;
      minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      follow = 2;
      minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      follow = 3;
      minimum = 0x10000;
    } else {
      return i;
    }
    // The last byte of the sequence is at i + follow, so a character cut off by the end of the
    // text is reported at its first byte.
    if (i + follow >= bytes.size()) return i;
    // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for one, two or three
    // following bytes. D0 90 gives 0x10, then 0x10 << 6 | 0x10 = 0x410.
    std::uint32_t code = c & (0x3F >> follow);
    for (int k = 1; k <= follow; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return i;
      code = (code << 6) | (next & 0x3F);
    }
    // Surrogates and values past 0x10FFFF are not characters, even when their bytes are well
    // formed.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
    i += follow + 1;
  }
  return std::string_view::npos;
}

// The order of steps matters: the mark and the tail after a zero byte are cut first, so the
// checks, the line numbers and the parser all work on the same text. From here on path_ is used,
// since path has been moved from.
TTemplate::TTemplate(std::string bytes, std::string path) : path_(std::move(path)) {
  std::string_view view = bytes;
  const bool marked = view.substr(0, 3) == "\xEF\xBB\xBF";
  if (marked) view.remove_prefix(3);
  // Bytes after a zero byte are not text: TinyXML reads up to it.
  view = view.substr(0, view.find('\0'));
  const std::size_t nonUtf8 = firstNonUtf8(view);
  // The byte order mark promises UTF-8, so a bad byte is an error here. Without the mark the same
  // byte only means that the file is read as Windows-1251.
  if (marked && nonUtf8 != std::string_view::npos) {
    throw TTemplateMissing(path_, TTemplateFault::NotXml, "файл помечен как UTF-8, но байты в нём не UTF-8",
                           lineAt(view, nonUtf8));
  }
  const bool ascii = std::all_of(view.begin(), view.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Unmarked text counts as UTF-8 only if it is valid and has at least one non-ASCII byte. Once
  // this is true the bytes have passed firstNonUtf8, which the multi-byte stepping of TinyXML
  // relies on.
  utf8_ = marked || (nonUtf8 == std::string_view::npos && !ascii);
  // Also reached by a file that holds only the mark or begins with a zero byte.
  if (view.empty()) throw TTemplateMissing(path_, TTemplateFault::NotXml, "файл пуст");
  // Must come before Parse: TinyXML parses nested elements by recursion, so the depth has to be
  // bounded before it uses up the stack.
  const TNesting nesting = scanNesting(view, utf8_, maxTemplateNesting);
  if (nesting.tooDeepAt != std::string_view::npos) {
    throw TTemplateMissing(path_, TTemplateFault::NotXml,
                           "элементы вложены глубже " + std::to_string(maxTemplateNesting) + " уровней",
                           lineAt(view, nesting.tooDeepAt));
  }
  std::string text;
  text.reserve(view.size() + kGuardZeros);
  text.append(view);
  text.append(kGuardZeros, '\0');
  document_ = std::make_unique<TiXmlDocument>();
  document_->Parse(text.c_str(), nullptr, utf8_ ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY);
  // A damaged file keeps what TinyXML read before the damage; it is no template.
  if (document_->Error()) {
    throw TTemplateMissing(path_, TTemplateFault::NotXml, xmlErrorText(document_->ErrorId()),
                           std::max(0, document_->ErrorRow()));
  }
  // The name is matched with exact case, unlike isNamed, so <Report> ends in NoReport. report_
  // points into the tree owned by document_ and must not outlive it.
  report_ = document_->FirstChildElement("report");
  if (report_ == nullptr) throw TTemplateMissing(path_, TTemplateFault::NoReport);
}

// Destroying document_ needs the complete TiXmlDocument type, which is included here. A move hands
// over the tree without relocating it, so report_ stays valid in the new owner; the moved-from
// object must not be read.
TTemplate::~TTemplate() = default;
TTemplate::TTemplate(TTemplate&&) noexcept = default;
TTemplate& TTemplate::operator=(TTemplate&&) noexcept = default;

TTemplate TTemplate::load(const std::filesystem::path& path) {
  std::string bytes;
  std::error_code error;
  // The folder itself (an empty template name) is no template.
  if (!std::filesystem::is_regular_file(path, error)) throw TTemplateMissing(pathText(path));
  if (!platform::readFile(path, bytes)) throw TTemplateMissing(pathText(path), TTemplateFault::Unreadable);
  return TTemplate(std::move(bytes), pathText(path));
}

const TiXmlElement* TTemplate::child(const TiXmlElement& parent, const char* name) {
  return parent.FirstChildElement(name);
}

bool TTemplate::isNamed(const TiXmlElement& element, std::string_view name) {
  return equalsIgnoringCase(element.Value(), name);
}

// An absent attribute and an empty one both give an empty string; callers that must tell them
// apart look at the raw pointer.
std::u16string TTemplate::text(const TiXmlElement& element, const char* attribute) const {
  const char* raw = element.Attribute(attribute);
  if (raw == nullptr) return {};
  return utf8_ ? platform::utf8ToUtf16(raw) : platform::cp1251ToUtf16(raw);
}

std::string TTemplate::ansiText(const TiXmlElement& element, const char* attribute) const {
  const char* raw = element.Attribute(attribute);
  if (raw == nullptr) return {};
  return utf8_ ? platform::utf8ToCp1251(raw) : std::string(raw);
}

// Always throws, which is why requiredNumber may dereference its value after the call. A null raw
// is reported as an attribute not given, anything else with the text found.
void TTemplate::fail(const TiXmlElement& element, const char* attribute, const char* raw) const {
  std::optional<std::u16string> found;
  if (raw != nullptr) found = text(element, attribute);
  throw TTemplateError(path_, element.Value(), attribute, std::move(found));
}

int TTemplate::requiredNumber(const TiXmlElement& element, const char* attribute) const {
  const char* raw = element.Attribute(attribute);
  const std::optional<int> value = raw == nullptr ? std::nullopt : parseTemplateNumber(raw);
  if (!value) fail(element, attribute, raw);
  return *value;
}

// Absent or empty means not given and yields nullopt, but other text that is no number throws.
// requiredNumber, by contrast, also throws for an empty value.
std::optional<int> TTemplate::numberIfGiven(const TiXmlElement& element, const char* attribute) const {
  const char* raw = element.Attribute(attribute);
  if (raw == nullptr || *raw == '\0') return std::nullopt;
  const std::optional<int> value = parseTemplateNumber(raw);
  if (!value) fail(element, attribute, raw);
  return value;
}

// Never rejects the template: an absent, empty or malformed number gives the fallback.
int TTemplate::numberOr(const TiXmlElement& element, const char* attribute, int fallback) const {
  const char* raw = element.Attribute(attribute);
  if (raw == nullptr) return fallback;
  return parseTemplateNumber(raw).value_or(fallback);
}

// Margins go through numberOr, so a bad one falls back to the default and does not stop the
// report. Any orientation other than landscape leaves the value TPageSetup starts with.
TPageSetup TTemplate::pageSetup() const {
  TPageSetup setup;
  if (equalsIgnoringCase(ansiText(*report_, "orientation"), "landscape")) {
    setup.orientation = platform::TOrientation::Landscape;
  }
  setup.leftMargin = heldCoordinate(numberOr(*report_, "leftMargin", TPageSetup::defaultMargin));
  setup.rightMargin = heldCoordinate(numberOr(*report_, "rightMargin", TPageSetup::defaultMargin));
  setup.topMargin = heldCoordinate(numberOr(*report_, "topMargin", TPageSetup::defaultMargin));
  setup.bottomMargin = heldCoordinate(numberOr(*report_, "bottomMargin", TPageSetup::defaultMargin));
  return setup;
}

TDataSettings TTemplate::dataSettings(const TiXmlElement& data) const {
  TDataSettings settings;
  settings.font = numberIfGiven(data, "font");
  settings.boldCaptions = equalsIgnoringCase(ansiText(data, "headerstyle"), "bold");
  settings.linesPerPage = numberIfGiven(data, "lines_per_page");
  settings.centred = equalsIgnoringCase(ansiText(data, "align"), "center");
  if (const std::optional<int> xpos = numberIfGiven(data, "xpos")) settings.xpos = heldCoordinate(*xpos);
  return settings;
}

// Reads direct children in document order and skips elements of other names. A multicolumn becomes
// one column for each run name, and none at all if runNames is empty.
std::vector<TColumn> TTemplate::columns(const TiXmlElement& data, const std::vector<std::u16string>& runNames) const {
  std::vector<TColumn> result;
  for (const TiXmlElement* element = data.FirstChildElement(); element != nullptr;
       element = element->NextSiblingElement()) {
    const bool multi = isNamed(*element, "multicolumn");
    if (!multi && !isNamed(*element, "column")) continue;
    TColumn column;
    column.align = TSportEvent::alignmentFromText(ansiText(*element, "align"));
    column.width = heldCoordinate(numberIfGiven(*element, "width").value_or(1500));
    column.key = ansiText(*element, "ref");
    const std::u16string header = text(*element, "header");
    if (!multi) {
      column.caption = header;
      result.push_back(std::move(column));
      continue;
    }
    for (std::size_t i = 0; i < runNames.size(); ++i) {
      TColumn sub = column;
      sub.caption = multicolumnCaption(header, runNames[i]);
      // The run's index from 0 is added to the key: ref "res" with two runs gives "res:0" and
      // "res:1".
      sub.key = column.key + ":" + std::to_string(i);
      sub.perRun = true;
      result.push_back(std::move(sub));
    }
  }
  return result;
}

int tableWidth(const std::vector<TColumn>& columns) {
  // Summed in 64 bits, since widths that are each within the limit could together overflow an int.
  std::int64_t sum = 0;
  for (const TColumn& column : columns) sum += column.width;
  return heldCoordinate(sum);
}

std::u16string multicolumnCaption(std::u16string_view header, const std::u16string& runName) {
  std::u16string_view name = header;
  // Drops "ref" and the one character after it, whatever that is: "ref:runname" becomes "runname"
  // and is replaced by the run's name. With nothing after that character the caption is empty.
  if (name.substr(0, 3) == u"ref") name = name.size() > 4 ? name.substr(4) : std::u16string_view();
  return name == u"runname" ? runName : std::u16string(name);
}

bool keyIs(std::string_view key, std::string_view name) { return equalsIgnoringCase(key, name); }

namespace {

// "%d" after a fixed text: blanks, an optional sign and digits; whatever follows is ignored.
std::optional<int> readNumberAfter(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || (rest[i] >= '\t' && rest[i] <= '\r'))) ++i;
  std::size_t end = i;
  if (end < rest.size() && (rest[end] == '+' || rest[end] == '-')) ++end;
  const std::size_t digits = end;
  while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
  // A sign with no digit after it is no number.
  if (end == digits) return std::nullopt;
  // Only the sign and digits are passed on, so "12abc" gives 12, while digits beyond 32 bits give
  // nullopt.
  return parseTemplateNumber(rest.substr(i, end - i));
}

}  // namespace

// The prefix matches in any case, but the number is read only if its case is exact. With prefix
// "lap", "lap3" is matched with number 3, "LAP3" is matched without a number, and "la" is not
// matched.
TNumberedKey matchNumberedKey(std::string_view key, std::string_view prefix) {
  TNumberedKey result;
  if (key.size() < prefix.size() || !equalsIgnoringCase(key.substr(0, prefix.size()), prefix)) return result;
  result.matched = true;
  if (key.substr(0, prefix.size()) == prefix) result.number = readNumberAfter(key.substr(prefix.size()));
  return result;
}

std::optional<int> matchExactNumberedKey(std::string_view key, std::string_view prefix) {
  if (key.substr(0, prefix.size()) != prefix) return std::nullopt;
  // A matching prefix proves that key is at least that long, so this substr cannot throw. The
  // caller gets nullopt both for another prefix and for a missing number.
  return readNumberAfter(key.substr(prefix.size()));
}

}  // namespace reports
