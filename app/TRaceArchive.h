#pragma once
// Race archives (.sr): a zip of one event folder D, a directory entry "D/" then one entry
// "D\name" (a backslash, so archives travel between installations) per regular file. Import
// accepts "\" and "/" alike but nothing that could land outside the events folder: an archive
// is checked whole before any file is written. No widget here; paths are UTF-8.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace raceArchive {

// Packs the regular files of folder (sub-folders are left out). False with a reason when the
// archive could not be written; no partial archive is left then.
bool exportFolder(const std::filesystem::path& folder, const std::filesystem::path& archive, std::string& error);

struct TArchiveContents {
  bool ok = false;
  std::string error;       // why the archive is refused
  std::string folderName;  // D, as stored (raw bytes)
  struct TFile {
    std::uint64_t index;
    std::string name;  // the plain file name inside D
  };
  std::vector<TFile> files;
};

// Opens and checks the archive: exactly one folder D (its directory entry, or else the first
// component all files share), D neither "." nor "..", each file D, a separator and one plain
// name. Nothing is written.
TArchiveContents inspect(const std::filesystem::path& archive);

// Writes the checked files into eventsRoot/D (created when missing). Each file goes through a
// temporary file renamed over the old one; an entry that cannot be read whole (a CRC error)
// is left out and the old file stays. Returns how many files were written.
int extract(const std::filesystem::path& archive, const TArchiveContents& contents,
            const std::filesystem::path& eventsRoot);

}  // namespace raceArchive
