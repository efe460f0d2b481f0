#include "reports/TXlsxExport.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/TRun.h"
#include "platform/Cp1251.h"
#include "platform/FileSystem.h"
#include "platform/TextFormat.h"

namespace reports {

namespace {

constexpr double msPerDay = 24.0 * 3600.0 * 1000.0;

// A temporary file name of our own, removed whatever happens.
class TTemporaryFile {
 public:
  TTemporaryFile() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "kestrova-xlsx-XXXXXX").string();
    if (error) pattern = "/tmp/kestrova-xlsx-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    ::close(fd);
    path_ = pattern;
  }
  ~TTemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The workbook of a run; every call of the writer checked, the first failure kept.
class TWorkbookWriter {
 public:
  explicit TWorkbookWriter(const std::string& file) : workbook_(workbook_new(file.c_str())) {
    if (!workbook_) fail("the workbook could not be created");
  }
  ~TWorkbookWriter() {
    // A workbook that failed midway is still closed, which frees it; its file is dropped.
    if (workbook_) workbook_close(workbook_);
  }
  TWorkbookWriter(const TWorkbookWriter&) = delete;
  TWorkbookWriter& operator=(const TWorkbookWriter&) = delete;

  lxw_worksheet* addSheet(const char* utf8Name) {
    if (!workbook_) return nullptr;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook_, utf8Name);
    if (!sheet) fail("a worksheet could not be added");
    return sheet;
  }
  lxw_format* addTimeFormat() {
    if (!workbook_) return nullptr;
    lxw_format* format = workbook_add_format(workbook_);
    if (!format) {
      fail("a cell format could not be added");
      return nullptr;
    }
    format_set_num_format(format, "mm:ss.000");
    return format;
  }
  void check(lxw_error result) {
    if (result != LXW_NO_ERROR) fail(lxw_strerror(result));
  }
  bool close() {
    if (!workbook_) return false;
    const lxw_error result = workbook_close(workbook_);
    workbook_ = nullptr;
    check(result);
    return ok();
  }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  void fail(const std::string& what) {
    if (error_.empty()) error_ = what;
  }

  lxw_workbook* workbook_;
  std::string error_;
};

void writeSheet(TWorkbookWriter& book, lxw_worksheet* sheet, lxw_format* time, const TRun& run) {
  const char* header[] = {"Поз.", "Номер", "Имя", "Лучший круг", "Кол-во кругов"};
  for (lxw_col_t col = 0; col < 5; ++col) book.check(worksheet_write_string(sheet, 0, col, header[col], nullptr));
  lxw_row_t row = 1;
  for (const TRunCompetitor* competitor : run.competitors) {
    if (!book.ok()) return;
    const std::string name = TXlsxExport::cutUtf8(platform::cp1251ToUtf8(competitor->getName()),
                                                  TXlsxExport::maxNameBytes);
    book.check(worksheet_write_number(sheet, row, 0, row, nullptr));
    book.check(worksheet_write_number(sheet, row, 1, competitor->getNumber(), nullptr));
    book.check(worksheet_write_string(sheet, row, 2, name.c_str(), nullptr));
    book.check(worksheet_write_number(sheet, row, 3, competitor->getBestLapTime() / msPerDay, time));
    book.check(worksheet_write_number(sheet, row, 4, competitor->getLaps(), nullptr));
    ++row;
  }
}

}  // namespace

std::string TXlsxExport::cutUtf8(const std::string& utf8, std::size_t maxBytes) {
  if (utf8.size() <= maxBytes) return utf8;
  std::size_t end = maxBytes;
  // Step back over continuation bytes to the start of the character that does not fit.
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  return utf8.substr(0, end);
}

bool TXlsxExport::exportRun(const TRun& run, const std::filesystem::path& path, std::string* error) {
  auto failed = [&](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  TTemporaryFile temporary;
  if (temporary.path().empty()) return failed(std::string("no temporary file: ") + std::strerror(errno));
  {
    // The writer prints every number (cell values, widths, margins) with the C run time, in
    // the locale the program took from the desktop: a Russian one would write "0,7", which
    // spreadsheet programs refuse or read as 0. The file's numbers are locale-free.
    const platform::TCNumbersScope numbers;
    TWorkbookWriter book(temporary.path());
    lxw_worksheet* results = book.addSheet("Результаты");
    book.addSheet("Покруговка");
    lxw_format* time = book.addTimeFormat();
    if (results && time) {
      writeSheet(book, results, time, run);
      if (book.ok()) book.check(worksheet_set_column(results, 2, 2, 23, nullptr));
      if (book.ok()) book.check(worksheet_set_column(results, 3, 4, 16, nullptr));
    }
    if (!book.ok()) return failed(book.error());
    if (!book.close()) return failed(book.error());
  }
  std::string bytes;
  if (!platform::readFile(temporary.path(), bytes)) return failed("the workbook could not be read back");
  std::string saveError;
  if (!platform::saveFileAtomically(path, bytes, &saveError)) return failed(saveError);
  if (error) error->clear();
  return true;
}

}  // namespace reports
