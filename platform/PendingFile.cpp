/*
 * Writes a new file under a temporary name and puts it in place only on request. The calls run
 * open(), append(), finish() and commit(); discard(), which the destructor also calls, closes and
 * deletes whatever has not been committed. fd_ and temporary_ carry the state: an open descriptor
 * means writing is under way, and a non-empty temporary_ means there is a file to rename or
 * delete. The free functions find leftover temporaries, rename and remove files, and report limits
 * and free space.
 */
#include "platform/PendingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>
#include <system_error>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Sys.h"

namespace platform {
namespace {

constexpr std::string_view kStart = ".import-";
constexpr std::string_view kEnd = ".part";
constexpr std::size_t kDigits = 12;
constexpr std::string_view kHexDigits = "0123456789abcdef";

std::string temporaryName() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string name(kStart);
  std::uint64_t r = rng();
  for (std::size_t i = 0; i < kDigits; ++i, r >>= 4) name += kHexDigits[r & 0xF];
  name += kEnd;
  return name;
}

}  // namespace

// Best effort with no result. commit() does not call it, so a caller that needs the rename to be
// durable calls it afterwards.
void syncFolder(const std::filesystem::path& folder) {
  const int fd = sysOps().open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  sysOps().fsync(fd);
  sysOps().close(fd);
}

bool renameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  return sysOps().rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::filesystem::path& path) { return sysOps().unlink(path.c_str()) == 0; }

std::size_t removePendingTemporaries(const std::filesystem::path& folder) {
  // Names are gathered first and removed later, so the folder does not change while it is being
  // listed. If the listing fails midway, those found so far are still removed.
  std::vector<std::filesystem::path> leftovers;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (isPendingTemporary(it->path())) leftovers.push_back(it->path());
  }
  std::size_t removed = 0;
  for (const std::filesystem::path& leftover : leftovers) {
    if (removeFile(leftover)) ++removed;
  }
  return removed;
}

std::filesystem::path unusedTemporaryPath(const std::filesystem::path& folder) {
  std::filesystem::path path;
  // A folder that cannot be looked into answers no name as free: the rename there fails.
  for (int attempt = 0; attempt < 4; ++attempt) {
    path = folder / temporaryName();
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as taken.
    if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found) break;
  }
  return path;
}

TPendingFile::~TPendingFile() { discard(); }

TPendingFile::TPendingFile(TPendingFile&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)), fd_(other.fd_) {
  // A moved-from path has no guaranteed value. Both fields are reset so that the other object's
  // destructor neither closes the descriptor nor deletes the file now owned here.
  other.temporary_.clear();
  other.fd_ = -1;
}

TPendingFile& TPendingFile::operator=(TPendingFile&& other) noexcept {
  if (this != &other) {
    discard();
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    fd_ = other.fd_;
    other.temporary_.clear();
    other.fd_ = -1;
  }
  return *this;
}

bool TPendingFile::open(const std::filesystem::path& target) {
  discard();
  target_ = target;
  // A name already taken (a leftover, or a clash of the random digits) is tried again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::filesystem::path temporary = target.parent_path() / temporaryName();
    fd_ = sysOps().open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ >= 0) {
      temporary_ = temporary;
      return true;
    }
    // Only a taken name is worth another try. After a failure temporary_ is still empty, so
    // discard() has nothing to delete.
    if (errno != EEXIST) return false;
  }
  return false;
}

bool TPendingFile::append(std::string_view bytes) { return fd_ >= 0 && writeAll(fd_, bytes); }

bool TPendingFile::finish() {
  if (fd_ < 0) return false;
  const bool synced = sysOps().fsync(fd_) == 0;
  // Closes even when the sync failed, so the descriptor is not leaked; success needs both.
  const bool closed = sysOps().close(fd_) == 0;
  fd_ = -1;
  return synced && closed;
}

bool TPendingFile::commit() {
  // Refuses while the file is still open, so finish() has to come first. Its result is not
  // remembered here; the caller must check it before committing.
  if (fd_ >= 0 || temporary_.empty()) return false;
  if (sysOps().rename(temporary_.c_str(), target_.c_str()) != 0) return false;
  // Marks that nothing is left to delete, and makes a second commit() return false. After a failed
  // rename the name is kept, so discard() can still remove the file.
  temporary_.clear();
  return true;
}

void TPendingFile::discard() {
  if (fd_ >= 0) {
    sysOps().close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    sysOps().unlink(temporary_.c_str());
    temporary_.clear();
  }
}

std::size_t pendingTemporaryNameLength() { return kStart.size() + kDigits + kEnd.size(); }

bool isPendingTemporary(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  // The length test comes first, so the digit loop stays inside the name: 8 + 12 + 5 = 25
  // characters.
  if (name.size() != pendingTemporaryNameLength() || !name.starts_with(kStart) || !name.ends_with(kEnd)) return false;
  for (std::size_t i = kStart.size(); i < kStart.size() + kDigits; ++i) {
    if (kHexDigits.find(name[i]) == std::string_view::npos) return false;
  }
  return true;
}

std::size_t longestFileName(const std::filesystem::path& folder) {
  errno = 0;
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 both on error and when there is no fixed limit; NAME_MAX serves for either.
  return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// PATH_MAX counts the terminating null character, which is taken off here.
std::size_t longestPath() { return PATH_MAX - 1; }

std::optional<std::uint64_t> freeBytes(const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(folder, error);
  // The library reports a figure it cannot determine as -1 cast to the unsigned type, which would
  // otherwise pass for enormous free space.
  if (error || space.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
  return static_cast<std::uint64_t>(space.available);
}

}  // namespace platform
