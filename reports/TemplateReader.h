#pragma once
// Reading a report template: the XML file that says how a printed report looks. Every
// painting reads its template afresh. No Qt here: the report engines that use it are model
// code.
//
// A template is 8-bit text in Windows-1251, as templates have always been written; a file
// whose non-ASCII bytes all form valid UTF-8 is read as UTF-8 instead (editors here write
// UTF-8, and Russian Windows-1251 text is practically never valid UTF-8). A file that begins
// with a UTF-8 mark must be UTF-8 throughout; one that is not is refused as damaged.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TCanvas.h"
#include "platform/TPrintDocument.h"

class TiXmlDocument;
class TiXmlElement;

namespace reports {

// Why a template could not be used.
enum class TTemplateFault {
  NotChosen,   // no template name is stored (path: the reports folder)
  NotFound,    // no such file
  Unreadable,  // the file exists but cannot be read
  NotXml,      // not well-formed XML as read here; detail and line say where
  NoReport,    // well-formed, without a `report` element
};

// The template could not be used. Nothing is drawn; path is the file looked for (UTF-8).
class TTemplateMissing : public std::runtime_error {
 public:
  explicit TTemplateMissing(std::string path, TTemplateFault fault = TTemplateFault::NotFound, std::string detail = {},
                            int line = 0);
  const std::string& path() const { return path_; }
  TTemplateFault fault() const { return fault_; }
  // NotXml: what is wrong, in Russian (UTF-8), and the line it is on, from 1 (0: unknown).
  const std::string& detail() const { return detail_; }
  int line() const { return line_; }

 private:
  std::string path_;
  TTemplateFault fault_;
  std::string detail_;
  int line_;
};

// Elements nested deeper than this are refused before the XML library reads them (it
// descends recursively). Templates nest four levels deep.
inline constexpr int maxTemplateNesting = 200;

// A number the template must give is missing or not a number. The painting ends; the
// message (Windows-1251) names the file, element, attribute and the text found.
class TTemplateError : public std::runtime_error {
 public:
  TTemplateError(std::string path, std::string element, std::string attribute, std::optional<std::u16string> found);
  const std::string& path() const { return path_; }
  const std::string& element() const { return element_; }
  const std::string& attribute() const { return attribute_; }
  const std::optional<std::u16string>& found() const { return found_; }  // none: missing
  // The text of the error box, Windows-1251.
  std::string message() const;

 private:
  std::string path_;
  std::string element_;
  std::string attribute_;
  std::optional<std::u16string> found_;
};

// Positions and sizes read from a template are held within this many page units either
// way, so that engines can add page sizes, margins and line heights to them without
// overflow, whatever a template holds.
inline constexpr int coordinateLimit = 0x1FFFFFFF;
int heldCoordinate(std::int64_t value);

// Where the first byte from 0x80 up that is no part of a well-formed UTF-8 sequence stands;
// npos when there is none.
std::size_t firstNonUtf8(std::string_view bytes);

// A whole number as templates write it: decimal, optionally signed, within 32 bits.
std::optional<std::int32_t> parseTemplateNumber(std::string_view text);

// Page setup of the `report` element.
struct TPageSetup {
  static constexpr int defaultMargin = 1500;
  platform::TOrientation orientation = platform::TOrientation::Portrait;
  int leftMargin = defaultMargin;
  int rightMargin = defaultMargin;
  int topMargin = defaultMargin;
  int bottomMargin = defaultMargin;
};

// The `data` element's attributes; unset optionals keep the engine's default.
struct TDataSettings {
  std::optional<int> font;
  bool boldCaptions = false;
  std::optional<int> linesPerPage;
  bool centred = false;
  std::optional<int> xpos;
};

// One table column; a multicolumn gives one per run.
struct TColumn {
  std::u16string caption;
  platform::TTextFormat align;
  int width = 1500;
  std::string key;  // Windows-1251
  bool perRun = false;  // one of a multicolumn's columns
};

class TTemplate {
 public:
  // Parses bytes read from path (the path is only named in messages). Throws
  // TTemplateMissing (NotXml or NoReport) when the bytes hold no usable `report` element:
  // not well-formed, nested deeper than maxTemplateNesting, or marked as UTF-8 and not.
  TTemplate(std::string bytes, std::string path);
  ~TTemplate();
  TTemplate(TTemplate&&) noexcept;
  TTemplate& operator=(TTemplate&&) noexcept;

  // Reads the file; a missing, unreadable, damaged or `report`-less one throws
  // TTemplateMissing saying which.
  static TTemplate load(const std::filesystem::path& path);

  const TiXmlElement& report() const { return *report_; }
  const std::string& path() const { return path_; }
  bool isUtf8() const { return utf8_; }

  // The first child element of parent with exactly this name, or null.
  static const TiXmlElement* child(const TiXmlElement& parent, const char* name);
  // Whether the element's name is this word, ignoring case.
  static bool isNamed(const TiXmlElement& element, std::string_view name);

  // An attribute's text; absent reads as empty.
  std::u16string text(const TiXmlElement& element, const char* attribute) const;
  // The same as Windows-1251 bytes, as keys and words are handled.
  std::string ansiText(const TiXmlElement& element, const char* attribute) const;

  // A number that must be given: throws TTemplateError when missing or not a number.
  int requiredNumber(const TiXmlElement& element, const char* attribute) const;
  // None when absent or empty; throws TTemplateError when given but not a number.
  std::optional<int> numberIfGiven(const TiXmlElement& element, const char* attribute) const;
  // The fallback when absent or not a number.
  int numberOr(const TiXmlElement& element, const char* attribute, int fallback) const;

  // Orientation and margins of the `report` element.
  TPageSetup pageSetup() const;
  TDataSettings dataSettings(const TiXmlElement& data) const;
  // The columns of a `data` element, left to right; a multicolumn gives one column per
  // entry of runNames.
  std::vector<TColumn> columns(const TiXmlElement& data, const std::vector<std::u16string>& runNames) const;

 private:
  [[noreturn]] void fail(const TiXmlElement& element, const char* attribute, const char* raw) const;

  std::unique_ptr<TiXmlDocument> document_;
  const TiXmlElement* report_ = nullptr;
  std::string path_;
  bool utf8_ = false;
};

// The sum of the widths, held within the page coordinates.
int tableWidth(const std::vector<TColumn>& columns);

// The caption of multicolumn sub-column i: "ref" at the start is cut off with the character
// after it; "runname" then gives the run's name.
std::u16string multicolumnCaption(std::u16string_view header, const std::u16string& runName);

// Field keys, matched as both report engines match them.
// A key without a number: the whole key, ignoring case.
bool keyIs(std::string_view key, std::string_view name);
// A key written with a number after its prefix. Not matched: the prefix differs (ignoring
// case). Matched without a number: the prefix matches but the key does not read as the
// lower-case prefix and a decimal number; the key then yields the empty text and no later
// entry is tried.
struct TNumberedKey {
  bool matched = false;
  std::optional<int> number;
};
TNumberedKey matchNumberedKey(std::string_view key, std::string_view prefix);
// race_marshall_name_N and race_marshall_caption_N: only the exact lower-case prefix and a
// decimal number.
std::optional<int> matchExactNumberedKey(std::string_view key, std::string_view prefix);

}  // namespace reports
