#pragma once
// Whole-file reading, atomic saving and append-only logs, all through the TSysOps seam.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Reads the whole file; false (bytes empty) when it cannot be opened or read.
bool readFile(const std::filesystem::path& path, std::string& bytes);

// What reading a whole file found. Missing: there is no such file, so whoever writes it
// loses nothing. Failed: the file may well exist but could not be opened or read (EIO,
// EACCES...), so writing over it could destroy what it holds.
enum class TReadResult { Read, Missing, Failed };

// Like readFile, and tells a missing file from one that could not be read (bytes empty for
// both).
TReadResult readFileResult(const std::filesystem::path& path, std::string& bytes);

// Writes bytes to a temporary file beside target, fsyncs it, renames it over target and
// syncs the folder. On any failure the old target is untouched, the temporary file is
// removed and false is returned with errno-style text in error (when given).
// Temporary names begin with "." and end in ".part", so they never look like one of the
// program's own files (no "*.run", no "default.tmp").
bool saveFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* error = nullptr);

// True for a name that saveFileAtomically uses for its temporary files.
bool isAtomicSaveTemporary(const std::filesystem::path& path);
// The name of the file that such a temporary file was to replace; empty for any other name.
std::optional<std::string> atomicSaveTarget(const std::filesystem::path& path);

// A file opened for appending: each append() is written whole before it returns (short
// writes and EINTR are retried); sync() makes it durable.
class TAppendFile {
 public:
  TAppendFile() = default;
  ~TAppendFile();
  TAppendFile(const TAppendFile&) = delete;
  TAppendFile& operator=(const TAppendFile&) = delete;

  // Opens (creating when missing) for appending; false on failure.
  bool open(const std::filesystem::path& path);
  bool isOpen() const { return fd_ >= 0; }
  bool append(std::string_view bytes);
  bool sync();
  // Makes what was appended so far durable soon, without waiting for the disk (see
  // BackgroundSync.h); syncs at once when that cannot be arranged. False only when that sync
  // failed.
  bool syncSoon();
  void close();

 private:
  int fd_ = -1;
  std::shared_ptr<std::atomic<bool>> syncPending_ = std::make_shared<std::atomic<bool>>(false);
};

// Writes all bytes to fd, retrying short writes and EINTR; false on a real error.
bool writeAll(int fd, std::string_view bytes);

}  // namespace platform
