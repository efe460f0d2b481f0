#pragma once
// The record-line files of the program: one record a line, "KEY:" then values, text values
// followed by a zero byte. Event and hits files end their lines in CR LF on disk,
// points.sc in LF. Lines are read whole, whatever their length and with any zero bytes
// inside.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace platform {

enum class TLineEnd { CrLf, Lf };

// Reads the lines of a file (or of bytes in memory). A line is returned without its line
// end; one CR before the LF is dropped, so CR LF and bare LF files read alike.
class TRecordReader {
 public:
  TRecordReader() = default;
  explicit TRecordReader(std::string bytes) : data_(std::move(bytes)) {}

  // Reads the whole file; false when it cannot be opened or read (the reader is empty).
  // result (when given) tells a missing file from one that could not be read.
  bool open(const std::filesystem::path& path, TReadResult* result = nullptr);

  // The next line; false at the end. terminated (when given) tells whether the line
  // ended with a line feed: only the last line of a file can end without one.
  bool next(std::string_view& line, bool* terminated = nullptr);
  // Steps back over the line that next() returned last, so that the next call returns it
  // again: a reader of one block leaves the line that begins another to its caller. Only
  // one line back; does nothing before the first line.
  void unread() { pos_ = lineStart_; }

  const std::string& bytes() const { return data_; }

 private:
  std::string data_;
  std::size_t pos_ = 0;
  std::size_t lineStart_ = 0;  // where the line that next() returned last begins
};

// Collects the lines of a file in memory; save() writes them atomically.
class TRecordWriter {
 public:
  explicit TRecordWriter(TLineEnd lineEnd = TLineEnd::CrLf) : lineEnd_(lineEnd) {}

  // Formats one or more lines: every "\n" in the result becomes the writer's line end, as a
  // stream opened in text mode does. "%c" with 0 writes the zero byte after a text value.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Appends text as it is, line feeds translated the same way.
  void write(std::string_view text);
  // Appends text, a zero byte and a line end: the shape of every text record.
  void textLine(std::string_view key, std::string_view text);

  const std::string& bytes() const { return data_; }
  std::string take() { return std::move(data_); }
  void clear() { data_.clear(); }

 private:
  void appendTranslated(std::string_view text);

  TLineEnd lineEnd_;
  std::string data_;
};

// True when line begins with key (the record's "KEY:" prefix).
inline bool hasKey(std::string_view line, std::string_view key) { return line.substr(0, key.size()) == key; }

// The text value after a key: from the end of the key to the first zero byte, or to the end
// of the line when the zero byte is missing.
std::string_view textValue(std::string_view line, std::string_view key);

// Reads a whole file into bytes; false when it cannot be opened or read.
bool readWholeFile(const std::filesystem::path& path, std::string& bytes);

}  // namespace platform
