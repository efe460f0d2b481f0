#pragma once
// Race archives (.sr): a zip of one event folder D, a directory entry "D/" then one entry
// "D\name" (a backslash, so archives travel between installations) per regular file. Import
// accepts "\" and "/" alike but nothing that could land outside the events folder: an archive
// is checked whole before any file is written, and its files are unpacked beside the old ones
// before any of them is put in place. No widget here; paths are UTF-8.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/PendingFile.h"

namespace raceArchive {

// Far more than any event folder holds (a 24-hour race's log is some 15 MB), and little
// enough to unpack within seconds.
inline constexpr std::uint64_t kMostUnpackedBytes = std::uint64_t{512} << 20;
inline constexpr std::size_t kMostFiles = 1000;  // an event holds two files and one per run
// Entries are read and written in pieces of this size.
inline constexpr std::size_t kPiece = 262144;

// Packs the event's own files: the regular files of folder whose names the import takes
// (sub-folders, hidden files such as temporary ones, and the archive itself when it is
// written into the folder, are left out), so what is packed always imports again. False with
// a reason when the archive could not be written; no partial archive is left then.
bool exportFolder(const std::filesystem::path& folder, const std::filesystem::path& archive, std::string& error);

// What the events folder can take.
struct TArchiveLimits {
  std::uint64_t mostBytes = kMostUnpackedBytes;  // every file together, as the archive declares
  std::optional<std::uint64_t> freeBytes;        // none: not known, not checked
  std::size_t longestName = 255;                 // bytes of one name
  std::size_t longestPath = 4095;                // bytes of a whole path
};
TArchiveLimits limitsOf(const std::filesystem::path& eventsRoot);

enum class TRefusal {
  None,
  NotARaceArchive,  // unreadable, not a zip, or names that cannot be an event folder's
  Unsupported,      // a compression or encryption method that cannot be read
  TooLarge,         // beyond kMostUnpackedBytes or kMostFiles
  NoSpace,          // more than the free space of the events folder
};

struct TArchiveContents {
  bool ok = false;
  TRefusal refusal = TRefusal::NotARaceArchive;
  std::string error;       // why the archive is refused
  std::string folderName;  // D, as stored (raw bytes)
  struct TFile {
    std::uint64_t index;
    std::string name;    // the plain file name inside D
    std::uint64_t size;  // as declared
  };
  std::vector<TFile> files;
  std::uint64_t totalSize = 0;
};

// Opens and checks the archive against eventsRoot: exactly one folder D (its directory entry,
// or else the first component all files share), each file D, a separator and one plain name.
// A plain name is printable UTF-8, does not begin with "." and fits the limits with the
// events folder's path before it; D has no drive prefix either. Nothing is written.
TArchiveContents inspect(const std::filesystem::path& archive, const std::filesystem::path& eventsRoot,
                         const TArchiveLimits& limits);
TArchiveContents inspect(const std::filesystem::path& archive, const std::filesystem::path& eventsRoot);

// The files of an archive unpacked into their folder under temporary names, not yet in place.
class TUnpacked {
 public:
  // Names of the archive's files that could not be read or written whole (a CRC error, a
  // size other than declared, a full disk), in archive order.
  std::vector<std::string> leftOut;

  std::size_t readyCount() const { return ready_.size(); }
  // Whether the files are to be put in place: all of them were read, or the folder is new (so
  // no old file of the event can meet a new one) and some were.
  bool worthPlacing(bool folderIsNew) const { return leftOut.empty() || (folderIsNew && !ready_.empty()); }
  // Puts every ready file in place of its target, all together (importPlan): a program killed
  // meanwhile leaves the old files or all the new ones once the folder is next opened. When
  // that fails, none is placed and all join leftOut. Returns how many were placed.
  int place();
  // Removes the temporary files.
  void discard() { ready_.clear(); }

 private:
  friend TUnpacked unpack(const std::filesystem::path&, const TArchiveContents&, const std::filesystem::path&);
  std::vector<platform::TPendingFile> ready_;
};

// Unpacks the checked files into folder (which must exist) in pieces, each under a temporary
// name; leftovers of an import cut short there are removed first.
TUnpacked unpack(const std::filesystem::path& archive, const TArchiveContents& contents,
                 const std::filesystem::path& folder);

// unpack into eventsRoot/D (created when missing), then place when worth it. Returns how many
// files were placed.
int extract(const std::filesystem::path& archive, const TArchiveContents& contents,
            const std::filesystem::path& eventsRoot);

}  // namespace raceArchive
