// The designer's template file: saveToFile and loadFromFile.

#include <QFile>
#include <cctype>
#include <climits>

#include "controls/QtText.h"
#include "platform/FileSystem.h"
#include "platform/RecordFile.h"
#include "platform/TextFormat.h"
#include "printconstructor/PrintElementKinds.h"
#include "printconstructor/TPrintConstructor.h"
#include "printconstructor/TPrintHeader.h"
#include "printconstructor/TPrintImage.h"
#include "printconstructor/TPrintRunResults.h"
#include "printconstructor/TPrintText.h"
#include "printconstructor/TPrintTopResults.h"
#include "printconstructor/TemplateFile.h"

using templatefile::decodeText;
using templatefile::encodeText;

namespace {

// Uses Qt's file name encoding, the same one in which the ImagePath line stores its path.
std::filesystem::path nativePath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The value after key when line begins with it.
std::optional<std::string_view> valueOf(std::string_view line, std::string_view key) {
  // On a line shorter than the key, substr gives the shorter text, which cannot match. Past this
  // test the line is at least as long as the key, so the second substr cannot throw.
  if (line.substr(0, key.size()) != key) return std::nullopt;
  return line.substr(key.size());
}

// The word a "%s" reads: blanks skipped, up to the next blank; nothing when empty.
std::optional<std::string_view> wordOf(std::string_view value) {
  // For "  printText x" start stops at 2 and end at 11, which gives "printText". The text keys use
  // this only to ask whether a value holds more than blanks.
  std::size_t start = 0;
  while (start < value.size() && std::isspace(static_cast<unsigned char>(value[start]))) ++start;
  std::size_t end = start;
  while (end < value.size() && !std::isspace(static_cast<unsigned char>(value[end]))) ++end;
  if (end == start) return std::nullopt;
  return value.substr(start, end - start);
}

// Numbers are scanned as long long and tested here, so 3000000000 is refused instead of wrapping
// to a negative int.
bool isInt(long long v) { return v >= INT_MIN && v <= INT_MAX; }

// One or two numbers after a key, each within int.
bool readNumber(std::string_view line, const char* format, int& value) {
  // The caller's value is written only on success, so a line that does not convert leaves it
  // alone.
  long long v = 0;
  if (platform::scanText(line, format, &v) != 1 || !isInt(v)) return false;
  value = int(v);
  return true;
}

bool readPair(std::string_view line, const char* format, int& a, int& b) {
  long long x = 0;
  long long y = 0;
  // Both numbers or neither: "Position:5" leaves x as well as y unchanged.
  if (platform::scanText(line, format, &x, &y) != 2 || !isInt(x) || !isInt(y)) return false;
  a = int(x);
  b = int(y);
  return true;
}

// A cast checked by the kind string; a null element or another kind gives null, so callers need
// only test the result.
template <typename T>
T* as(TPrintElement* element, const char16_t* kind) {
  return element && element->kind == QString::fromUtf16(kind) ? static_cast<T*>(element) : nullptr;
}

}  // namespace

// Builds the whole template in memory and writes it in one go, so a failure cannot leave half a
// file. The order of lines matters to readTemplateLine: UpdatedFromDB must stand before the header
// texts it governs, and a PrintElement line before the settings of that element.
void TPrintConstructor::saveToFile(const QString& path) {
  std::string bytes;
  bool ok = true;
  // The write stands left of the && so that it runs for every line; once one line fails, ok stays
  // false.
  auto line = [&](const std::string& text) { ok = templatefile::writeScrambledLine(bytes, text) && ok; };
  line(platform::formatText("UpdatedFromDB:%d", UpdatedFromDB));
  line(platform::formatText("PrintOrientation:%d", PrintOrientation));
  for (TPrintElement* e : elements) {
    line("PrintElement:" + kqt::toAnsi(e->kind));
    line(platform::formatText("Position:%d,%d", e->x, e->y));
    line(platform::formatText("Size:%d,%d", e->width, e->height));
    if (auto* image = as<TPrintImage>(e, u"printImage")) {
      // The quotes mark both ends of the path, so blanks at its start or end belong to it.
      line("ImagePath:\"" + QFile::encodeName(image->ImagePath).toStdString() + "\"");
    } else if (auto* text = as<TPrintText>(e, u"printText")) {
      line("Value:" + encodeText(text->Value));
      line(platform::formatText("FontSize:%d", text->FontSize));
    } else if (auto* header = as<TPrintHeader>(e, u"printHeader")) {
      line("LeftText:" + encodeText(header->LeftText));
      line("RightText:" + encodeText(header->RightText));
      line("CenterText:" + encodeText(header->CenterText));
    } else if (auto* top = as<TPrintTopResults>(e, u"printTopResults")) {
      line(platform::formatText("TopCount:%d", top->TopCount));
    } else if (auto* run = as<TPrintRunResults>(e, u"printRunResults")) {
      line(platform::formatText("ColCount:%d", run->ColCount));
      line(platform::formatText("LapsPerPage:%d", run->LapsPerPage));
    } else if (auto* list = as<TPrintRaceCompetitors>(e, u"printRaceCompetitors")) {
      line(platform::formatText("RaceCompetitorsPerPage:%d", list->RaceCompetitorsPerPage));
    } else if (auto* table = as<TPrintRaceResults>(e, u"printRaceResults")) {
      line(platform::formatText("RaceResultsPerPage:%d", table->RaceResultsPerPage));
    }
  }
  // A path with a control byte would break its line: the save fails like a full disk,
  // leaving the old file and modified as they were.
  if (!ok || !platform::saveFileAtomically(nativePath(path), bytes)) return;
  // Reached only after the file has been written, so modified still tells of unsaved changes after
  // a failed save.
  modified = 0;
}

void TPrintConstructor::loadFromFile(const QString& path) {
  platform::TRecordReader reader;
  // Opened before anything is deleted, so a file that cannot be opened costs nothing of the
  // present sheet.
  if (!reader.open(nativePath(path))) return;

  for (TPrintElement* element : elements) delete element;
  elements.clear();
  // These pointers, like topResults and runResults below, refer to the elements just deleted and
  // must go before anything draws or handles the mouse.
  selection.clear();
  dragging = 0;
  setHandle(TSheetCursor::crDefault);
  topResults = nullptr;
  runResults = nullptr;
  // Reset so that a template without this line is not read under the previous template's value.
  UpdatedFromDB = 0;
  // The element that the following setting lines belong to. readTemplateLine takes it by reference
  // and changes it at each PrintElement line; the designer owns the object.
  TPrintElement* current = nullptr;

  std::string_view raw;
  while (reader.next(raw)) readTemplateLine(templatefile::unscrambleLine(raw), current);
  modified = 0;
}

// One line of a template: the first key it begins with decides; a value that does not
// convert, or that belongs to no current element of its kind, changes nothing.
void TPrintConstructor::readTemplateLine(const std::string& line, TPrintElement*& current) {
  // The valueOf tests only choose the branch; the number readers scan the whole line again with
  // the key in their format.
  int a = 0;
  int b = 0;
  if (valueOf(line, "UpdatedFromDB:")) {
    if (readNumber(line, "UpdatedFromDB:%lld", a)) UpdatedFromDB = a;
  } else if (valueOf(line, "PrintOrientation:")) {
    // Goes through setOrientation so that the page size changes along with the orientation.
    if (readNumber(line, "PrintOrientation:%lld", a)) setOrientation(a);
  } else if (auto kindValue = valueOf(line, "PrintElement:")) {
    const auto word = wordOf(*kindValue);
    // A word that is no kind starts nothing: the lines after it belong to no element.
    current = word ? createPrintElement(QString::fromLatin1(word->data(), qsizetype(word->size()))).release() : nullptr;
    // Added with its default settings at once; the lines that follow overwrite them through
    // current, so a setting absent from the file keeps its default.
    if (current) appendElement(current);
  } else if (valueOf(line, "Position:")) {
    if (current && readPair(line, "Position:%lld,%lld", a, b)) {
      current->x = a;
      current->y = b;
    }
  } else if (valueOf(line, "Size:")) {
    if (current && readPair(line, "Size:%lld,%lld", a, b)) {
      current->width = a;
      current->height = b;
    }
  } else if (auto pathValue = valueOf(line, "ImagePath:")) {
    // Only a path between double quotes.
    auto* image = as<TPrintImage>(current, u"printImage");
    // The length test matters for a lone quote, which is both front and back: size - 2 would wrap
    // around. Two quotes with nothing between them set an empty path.
    if (image && pathValue->size() >= 2 && pathValue->front() == '"' && pathValue->back() == '"') {
      const std::string_view bytes = pathValue->substr(1, pathValue->size() - 2);
      image->setImagePath(QFile::decodeName(QByteArray(bytes.data(), qsizetype(bytes.size()))));
    }
  } else if (auto textValue = valueOf(line, "Value:")) {
    auto* text = as<TPrintText>(current, u"printText");
    // wordOf only rejects a blank value; the whole value is decoded, not just its first word.
    const auto decoded = wordOf(*textValue) ? decodeText(*textValue) : std::nullopt;
    if (text && decoded) text->Value = *decoded;
  } else if (valueOf(line, "FontSize:")) {
    auto* text = as<TPrintText>(current, u"printText");
    if (text && readNumber(line, "FontSize:%lld", a)) text->FontSize = a;
  } else if (auto leftValue = valueOf(line, "LeftText:")) {
    auto* header = as<TPrintHeader>(current, u"printHeader");
    const auto decoded = wordOf(*leftValue) ? decodeText(*leftValue) : std::nullopt;
    if (header && decoded) {
      // The saved text is used only when UpdatedFromDB is not 0, and then becomes the designer's
      // clubName too. Otherwise the header gets the clubName already held: with UpdatedFromDB 0, a
      // saved "Old" and clubName "ClubName", it shows "ClubName".
      if (UpdatedFromDB != 0) clubName = *decoded;
      header->LeftText = clubName;
    }
  } else if (auto rightValue = valueOf(line, "RightText:")) {
    auto* header = as<TPrintHeader>(current, u"printHeader");
    const auto decoded = wordOf(*rightValue) ? decodeText(*rightValue) : std::nullopt;
    if (header && decoded) {
      // The same rule as for LeftText, with phoneNumber in place of clubName.
      if (UpdatedFromDB != 0) phoneNumber = *decoded;
      header->RightText = phoneNumber;
    }
  } else if (auto centerValue = valueOf(line, "CenterText:")) {
    auto* header = as<TPrintHeader>(current, u"printHeader");
    const auto decoded = wordOf(*centerValue) ? decodeText(*centerValue) : std::nullopt;
    if (header && decoded) header->CenterText = *decoded;
  } else if (valueOf(line, "TopCount:") || valueOf(line, "ColCount:")) {
    // The two keys share one branch: each sets the count of whichever table is current.
    const char* format = valueOf(line, "TopCount:") ? "TopCount:%lld" : "ColCount:%lld";
    if (!readNumber(line, format, a)) return;
    // An element has one kind, so at most one of these two casts succeeds; under a run-results
    // element "TopCount:5" sets ColCount to 5.
    if (auto* top = as<TPrintTopResults>(current, u"printTopResults")) top->TopCount = a;
    if (auto* run = as<TPrintRunResults>(current, u"printRunResults")) run->ColCount = a;
  } else if (valueOf(line, "LapsPerPage:")) {
    auto* run = as<TPrintRunResults>(current, u"printRunResults");
    if (run && readNumber(line, "LapsPerPage:%lld", a)) run->LapsPerPage = a;
  } else if (valueOf(line, "RaceCompetitorsPerPage:") || valueOf(line, "RaceResultsPerPage:")) {
    // These two keys are interchangeable as well: the format follows the key, but the kind of the
    // current element decides which count is set.
    const char* format =
        valueOf(line, "RaceCompetitorsPerPage:") ? "RaceCompetitorsPerPage:%lld" : "RaceResultsPerPage:%lld";
    if (!readNumber(line, format, a)) return;
    if (auto* list = as<TPrintRaceCompetitors>(current, u"printRaceCompetitors")) list->RaceCompetitorsPerPage = a;
    if (auto* table = as<TPrintRaceResults>(current, u"printRaceResults")) table->RaceResultsPerPage = a;
  }
}
