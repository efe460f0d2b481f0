/*
 * Turns the settings into record lines and back. Writing builds the whole text in memory in a
 * fixed order and hands it to an atomic save. Reading walks the lines once and ties each geometry
 * or state value to the last WINDOW record above it, so the order of the lines carries meaning. A
 * setting that does not occur stays an empty optional, which lets the caller tell a missing record
 * from a zero or an empty text.
 */
#include "app/TConfigFile.h"

#include <algorithm>
#include <climits>

#include "platform/FileSystem.h"
#include "platform/RecordFile.h"
#include "platform/TextFormat.h"

namespace {

// "KEY:%d" as the C library reads it, except that a number past the range of int reads as
// the nearest int instead of wrapping round to an unrelated value.
bool scanInt(std::string_view line, const char* wideFormat, int& value) {
  long long wide = 0;
  // Read into 64 bits first and clamped afterwards: LEFT:3000000000 gives 2147483647. When the
  // line does not match, value keeps what it held.
  if (platform::scanText(line, wideFormat, &wide) != 1) return false;
  value = static_cast<int>(std::clamp<long long>(wide, INT_MIN, INT_MAX));
  return true;
}

void writeGeometry(platform::TRecordWriter& out, const TConfigWindow& window) {
  // The 0 handed to %c becomes the zero byte that closes the value in the record.
  out.print("LEFT:%d%c\n", window.left, 0);
  out.print("TOP:%d%c\n", window.top, 0);
  out.print("WIDTH:%d%c\n", window.width, 0);
  out.print("HEIGHT:%d%c\n", window.height, 0);
}

}  // namespace

std::string TConfigFile::bytes(const TConfigSettings& settings) {
  platform::TRecordWriter out(platform::TLineEnd::CrLf);
  out.print("VERSION:%d%c\n", kVersion, 0);
  out.textLine("EVENTPATH:", settings.eventPath);
  out.textLine("WINDOW:", settings.mainWindow.name);
  out.print("STATE:%d%c\n", settings.state, 0);
  // Centred on the screen; written for the old readers, never read.
  out.print("POSITION:%d%c\n", 4, 0);
  writeGeometry(out, settings.mainWindow);
  for (const TConfigWindow& control : settings.controls) {
    // The name must come before the geometry, because parse() gives the numbers to the name it
    // read last.
    out.textLine("WINDOW:", control.name);
    writeGeometry(out, control);
  }
  out.print("SHOWSECTORSCB:%d%c\n", settings.showSectors ? 1 : 0, 0);
  out.textLine("RMONITORSERIALPORT:", settings.portName);
  out.textLine("RMONITORBAUDRATE:", settings.baudRate);
  return out.take();
}

bool TConfigFile::save(const std::filesystem::path& file, const TConfigSettings& settings) {
  return platform::saveFileAtomically(file, bytes(settings));
}

TConfigContents TConfigFile::parse(std::string_view bytes) {
  TConfigContents contents;
  platform::TRecordReader reader{std::string(bytes)};
  bool versionSeen = false;
  std::optional<std::string> selected;
  std::string_view line;
  while (reader.next(line)) {
    int value = 0;
    // Two tests a line, as the records were always read: the first picks the version, the
    // folder, the selected window or its geometry; the second the state and the settings.
    if (scanInt(line, "VERSION:%lld", value)) {
      versionSeen = true;
      // One old VERSION record is enough to ask for migration; a newer one further down does not
      // take it back.
      if (value < kVersion) contents.migrate = true;
    } else if (platform::hasKey(line, "EVENTPATH:")) {
      contents.eventPath = std::string(platform::textValue(line, "EVENTPATH:"));
    } else if (platform::hasKey(line, "WINDOW:")) {
      selected = std::string(platform::textValue(line, "WINDOW:"));
    } else if (selected) {
      static constexpr struct {
        const char* format;
        TConfigContents::TField field;
      } kGeometry[] = {{"LEFT:%lld", TConfigContents::TField::Left},
                       {"TOP:%lld", TConfigContents::TField::Top},
                       {"WIDTH:%lld", TConfigContents::TField::Width},
                       {"HEIGHT:%lld", TConfigContents::TField::Height}};
      for (const auto& geometry : kGeometry) {
        if (scanInt(line, geometry.format, value)) {
          // Appended, not merged: a key that occurs twice under one window leaves two entries in
          // the file's order.
          contents.windowValues.push_back({*selected, geometry.field, value});
          break;
        }
      }
    }

    if (scanInt(line, "STATE:%lld", value)) {
      // The state is kept under the selected window's name, like the geometry, so a STATE line
      // further down belongs to whichever WINDOW came last.
      if (selected) contents.windowValues.push_back({*selected, TConfigContents::TField::State, value});
    } else if (scanInt(line, "SHOWSECTORSCB:%lld", value)) {
      contents.showSectors = value != 0;
    } else if (platform::hasKey(line, "RMONITORSERIALPORT:")) {
      contents.portName = std::string(platform::textValue(line, "RMONITORSERIALPORT:"));
    } else if (platform::hasKey(line, "RMONITORBAUDRATE:")) {
      contents.baudRate = std::string(platform::textValue(line, "RMONITORBAUDRATE:"));
    }
  }
  // Empty input ends here too: no line, so no version, so migration is asked for.
  if (!versionSeen) contents.migrate = true;
  return contents;
}

std::optional<TConfigContents> TConfigFile::read(const std::filesystem::path& file) {
  std::string bytes;
  if (!platform::readFile(file, bytes)) return std::nullopt;
  return parse(bytes);
}
