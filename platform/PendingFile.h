#pragma once
// A file written in pieces to a temporary file beside its target and put in place only when
// the caller says so, so several files can be made ready first and all put in place together,
// or all dropped. The temporary name is short and fixed in length (".import-" + 12 hexadecimal
// digits + ".part"), whatever the target's name. Through the TSysOps seam.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class TPendingFile {
 public:
  TPendingFile() = default;
  // Drops the temporary file unless it was put in place.
  ~TPendingFile();
  TPendingFile(TPendingFile&& other) noexcept;
  TPendingFile& operator=(TPendingFile&& other) noexcept;
  TPendingFile(const TPendingFile&) = delete;
  TPendingFile& operator=(const TPendingFile&) = delete;

  // Creates the temporary file in target's folder; false when it cannot be made.
  bool open(const std::filesystem::path& target);
  // Writes the piece whole; false on a write error.
  bool append(std::string_view bytes);
  // Makes what was written durable and closes it; false when that fails.
  bool finish();
  // Renames the finished temporary file over the target; the rename is durable once the
  // folder is synced (syncFolder), which several commits can share.
  bool commit();
  // Removes the temporary file (nothing when there is none).
  void discard();
  // Forgets the finished temporary file without removing it: another has renamed it into
  // place, or will.
  void release() { temporary_.clear(); }

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temporary() const { return temporary_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
};

// Makes the renames in folder durable.
void syncFolder(const std::filesystem::path& folder);

// Renames from over to; false (errno set) when the system refuses.
bool renameFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes the file; false (errno set) when the system refuses.
bool removeFile(const std::filesystem::path& path);

// Removes the temporary files an import cut short left in folder (see isPendingTemporary);
// returns how many went. Nothing else is touched.
std::size_t removePendingTemporaries(const std::filesystem::path& folder);

// A temporary name in folder, as TPendingFile uses, that no file there has now: for a file set
// aside while others take its place (removePendingTemporaries clears it when left over).
std::filesystem::path unusedTemporaryPath(const std::filesystem::path& folder);

// The length of the temporary names TPendingFile uses.
std::size_t pendingTemporaryNameLength();
// True for a name that TPendingFile uses for its temporary files.
bool isPendingTemporary(const std::filesystem::path& path);

// The longest file name (bytes) the file system of folder stores; 255 when it cannot be asked.
std::size_t longestFileName(const std::filesystem::path& folder);
// The longest path (bytes) the system's file calls take.
std::size_t longestPath();
// Bytes an unprivileged user may still write on the file system of folder; none when unknown.
std::optional<std::uint64_t> freeBytes(const std::filesystem::path& folder);

}  // namespace platform
