#pragma once
// The run's results as an xlsx workbook: sheet "Результаты" with one row per competitor of
// the result list (position, start number, name, best lap as a time of day, laps) and an
// empty sheet "Покруговка". The workbook is built in a temporary file and stored atomically,
// so a failed export never leaves a broken file in place of an earlier one.

#include <filesystem>
#include <string>

class TRun;

namespace reports {

class TXlsxExport {
 public:
  // Writes the run's workbook to path (UTF-8 file names). False with the reason in error
  // (UTF-8) when the writer or the file system failed; path is then as it was.
  static bool exportRun(const TRun& run, const std::filesystem::path& path, std::string* error = nullptr);

  // The longest name the sheet keeps, in UTF-8 bytes; longer names are cut at a character.
  static constexpr std::size_t maxNameBytes = 1023;
  static std::string cutUtf8(const std::string& utf8, std::size_t maxBytes);
};

}  // namespace reports
