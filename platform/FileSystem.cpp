/*
 * Reads whole files, replaces files atomically and appends to logs, with the system calls going
 * through sysOps(). An atomic save writes a randomly named file beside the target, syncs it,
 * renames it over the target and then syncs the folder. atomicSaveTarget takes such a temporary
 * name apart again, so it must stay in step with temporaryName.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/BackgroundSync.h"
#include "platform/Sys.h"

namespace platform {
namespace {

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

constexpr std::size_t kSuffixDigits = 12;

std::string temporaryName(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* digits = "0123456789abcdef";
  std::string suffix;
  std::uint64_t r = rng();
  for (std::size_t i = 0; i < kSuffixDigits; ++i, r >>= 4) suffix += digits[r & 0xF];
  return "." + target.filename().string() + "." + suffix + ".part";
}

// Makes a rename in the folder durable. Failures are ignored, as the file itself is already in
// place by then.
void syncFolder(const std::filesystem::path& folder) {
  int fd = sysOps().open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  sysOps().fsync(fd);
  sysOps().close(fd);
}

}  // namespace

bool writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = sysOps().write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that takes nothing would otherwise repeat for ever; errno is set so that callers
    // have an error to report.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool readFile(const std::filesystem::path& path, std::string& bytes) {
  return readFileResult(path, bytes) == TReadResult::Read;
}

TReadResult readFileResult(const std::filesystem::path& path, std::string& bytes) {
  bytes.clear();
  int fd = sysOps().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return errno == ENOENT ? TReadResult::Missing : TReadResult::Failed;
  char buffer[65536];
  for (;;) {
    ssize_t n = sysOps().read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      sysOps().close(fd);
      // Drops what was read before the error, so a caller never sees half a file.
      bytes.clear();
      return TReadResult::Failed;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  sysOps().close(fd);
  return TReadResult::Read;
}

bool saveFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* error) {
  const std::filesystem::path folder = target.parent_path();
  const std::filesystem::path temporary = folder / temporaryName(target);
  // The same folder keeps the rename within one file system, where it is atomic. O_EXCL refuses a
  // name that is already taken instead of overwriting that file.
  int fd = sysOps().open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    setError(error, errnoText("create"));
    return false;
  }
  bool ok = writeAll(fd, bytes);
  if (!ok) setError(error, errnoText("write"));
  // The data must reach the disk before the rename; otherwise a crash could leave the target's
  // name on an incomplete file.
  if (ok && sysOps().fsync(fd) != 0) {
    ok = false;
    setError(error, errnoText("fsync"));
  }
  // The file is closed even after a failure, but the error text of the first failure is kept.
  if (sysOps().close(fd) != 0 && ok) {
    ok = false;
    setError(error, errnoText("close"));
  }
  if (ok && sysOps().rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    setError(error, errnoText("rename"));
  }
  if (!ok) {
    sysOps().unlink(temporary.c_str());
    return false;
  }
  syncFolder(folder);
  return true;
}

std::optional<std::string> atomicSaveTarget(const std::filesystem::path& path) {
  // "." + the target's name + "." + kSuffixDigits hexadecimal digits + ".part"
  const std::string name = path.filename().string();
  constexpr std::string_view kEnd = ".part";
  const std::size_t fixed = 1 + 1 + kSuffixDigits + kEnd.size();
  // With 19 fixed characters, a longer name leaves at least one for the target's name.
  if (name.size() <= fixed || name.front() != '.' || !name.ends_with(kEnd)) return std::nullopt;
  // For ".a.run.0123456789ab.part" (24 characters) this is 24 - 5 - 12 - 1 = 6, the second
  // separator, and the result is "a.run".
  const std::size_t dot = name.size() - kEnd.size() - kSuffixDigits - 1;
  if (name[dot] != '.') return std::nullopt;
  for (std::size_t i = dot + 1; i < dot + 1 + kSuffixDigits; ++i) {
    if (std::string_view("0123456789abcdef").find(name[i]) == std::string_view::npos) return std::nullopt;
  }
  return name.substr(1, dot - 1);
}

bool isAtomicSaveTemporary(const std::filesystem::path& path) { return atomicSaveTarget(path).has_value(); }

TAppendFile::~TAppendFile() { close(); }

bool TAppendFile::open(const std::filesystem::path& path) {
  close();
  fd_ = sysOps().open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

bool TAppendFile::append(std::string_view bytes) { return fd_ >= 0 && writeAll(fd_, bytes); }

bool TAppendFile::sync() { return fd_ >= 0 && sysOps().fsync(fd_) == 0; }

bool TAppendFile::syncSoon() {
  if (fd_ < 0) return false;
  // The blocking sync() runs only when the background one returns false.
  return syncInBackground(fd_, syncPending_) || sync();
}

// Resetting fd_ lets this be called repeatedly, as open() and the destructor do, without closing a
// descriptor number that has since been reused.
void TAppendFile::close() {
  if (fd_ >= 0) {
    sysOps().close(fd_);
    fd_ = -1;
  }
}

}  // namespace platform
