/*
 * Holds record files in memory: the reader loads the whole file and hands out views into its
 * buffer line by line, while the writer gathers translated bytes in a string. next() moves pos_
 * past a line and keeps its start in lineStart_, where unread() goes back to. A view from next()
 * points into the reader's buffer, so it must not outlive the reader or a later open().
 */
#include "platform/RecordFile.h"

#include <cstdarg>

#include "platform/FileSystem.h"
#include "platform/TextFormat.h"

namespace platform {

bool TRecordReader::open(const std::filesystem::path& path, TReadResult* result) {
  pos_ = 0;
  lineStart_ = 0;
  const TReadResult read = readFileResult(path, data_);
  if (result != nullptr) *result = read;
  if (read != TReadResult::Read) {
    data_.clear();
    return false;
  }
  return true;
}

bool TRecordReader::next(std::string_view& line, bool* terminated) {
  if (pos_ >= data_.size()) return false;
  lineStart_ = pos_;
  std::string_view rest(data_.data() + pos_, data_.size() - pos_);
  std::size_t lf = rest.find('\n');
  bool ended = lf != std::string_view::npos;
  std::size_t len = ended ? lf : rest.size();
  line = rest.substr(0, len);
  if (ended && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  // For "A\r\nB" the first call gives "A" and moves pos_ to 3; the second gives "B", with ended
  // false, and moves it to the end.
  pos_ += ended ? len + 1 : len;
  if (terminated) *terminated = ended;
  return true;
}

void TRecordWriter::appendTranslated(std::string_view text) {
  if (lineEnd_ == TLineEnd::Lf) {
    data_.append(text);
    return;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      data_.append(text.substr(start));
      return;
    }
    // A CR already before the line feed is kept, so "a\r\n" comes out as "a\r\r\n".
    data_.append(text.substr(start, lf - start));
    data_.append("\r\n");
    start = lf + 1;
  }
}

void TRecordWriter::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string formatted = formatTextV(format, args);
  va_end(args);
  appendTranslated(formatted);
}

void TRecordWriter::write(std::string_view text) { appendTranslated(text); }

void TRecordWriter::textLine(std::string_view key, std::string_view text) {
  appendTranslated(key);
  appendTranslated(text);
  data_.push_back('\0');
  data_.append(lineEnd_ == TLineEnd::CrLf ? "\r\n" : "\n");
}

std::string_view textValue(std::string_view line, std::string_view key) {
  // The key's characters are not compared, so hasKey has to be asked first.
  if (line.size() < key.size()) return {};
  std::string_view value = line.substr(key.size());
  std::size_t zero = value.find('\0');
  return zero == std::string_view::npos ? value : value.substr(0, zero);
}

bool readWholeFile(const std::filesystem::path& path, std::string& bytes) {
  return readFile(path, bytes);
}

}  // namespace platform
