#include "app/TRaceArchive.h"

#include <zip.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <set>
#include <system_error>

#include "app/TImportPlan.h"
#include "platform/FileSystem.h"

namespace raceArchive {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> components(const std::string& name) {
  std::vector<std::string> parts(1);
  for (char c : name) {
    if (isSeparator(c)) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

// Valid UTF-8 without control characters (C0, DEL, C1): a line break in a folder name would
// break the settings file's record, and nobody could tell such names apart in a list.
bool printableUtf8(const std::string& name) {
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  const auto* end = p + name.size();
  while (p < end) {
    std::uint32_t c = *p++;
    int more = 0;
    std::uint32_t least = 0;
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) return false;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1, least = 0x80, c &= 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2, least = 0x800, c &= 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3, least = 0x10000, c &= 0x07;
    } else {
      return false;
    }
    if (end - p < more) return false;
    for (int i = 0; i < more; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) return false;
      c = (c << 6) | (*p & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0x80 && c <= 0x9F)) return false;
  }
  return true;
}

// One name that stays where it is put and shows in every list: no separator, printable, not
// hidden (nor "." or ".."), within the file system's name length.
bool plainName(const std::string& name, const TArchiveLimits& limits) {
  return !name.empty() && name.front() != '.' && name.size() <= limits.longestName && printableUtf8(name);
}

// "C:" and the like: a Windows drive, never an event folder.
bool hasDrivePrefix(const std::string& name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

struct TZip {
  explicit TZip(zip_t* opened) : zip(opened) {}
  ~TZip() {
    if (zip != nullptr) zip_discard(zip);
  }
  TZip(const TZip&) = delete;
  TZip& operator=(const TZip&) = delete;
  zip_t* zip;
};

std::string openError(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  const std::filesystem::path left = std::filesystem::weakly_canonical(a, error);
  if (error) return false;
  const std::filesystem::path right = std::filesystem::weakly_canonical(b, error);
  return !error && left == right;
}

TArchiveContents refused(TRefusal refusal, std::string error) {
  TArchiveContents contents;
  contents.refusal = refusal;
  contents.error = std::move(error);
  return contents;
}

}  // namespace

bool exportFolder(const std::filesystem::path& folder, const std::filesystem::path& archive, std::string& error) {
  int code = 0;
  TZip out(zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (out.zip == nullptr) {
    error = openError(code);
    return false;
  }
  const std::string folderName = folder.filename().string();
  if (zip_dir_add(out.zip, folderName.c_str(), 0) < 0) {
    error = zip_strerror(out.zip);
    return false;
  }
  std::vector<std::filesystem::path> files;
  std::error_code listError;
  for (std::filesystem::directory_iterator it(folder, listError), end; !listError && it != end;
       it.increment(listError)) {
    std::error_code kindError;
    // A sub-folder would make the whole archive fail when it is written. An archive written
    // into the event folder itself would carry the previous archive, and the next one both.
    // A name the import refuses (the hidden temporary files of a save or an import cut short)
    // would make the archive one that never imports.
    if (it->is_regular_file(kindError) && !sameFile(it->path(), archive) &&
        plainName(it->path().filename().string(), TArchiveLimits{}))
      files.push_back(it->path());
  }
  if (listError) {
    error = listError.message();
    return false;
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    // Length -1: the whole file.
    zip_source_t* source = zip_source_file(out.zip, file.c_str(), 0, -1);
    const std::string name = folderName + "\\" + file.filename().string();
    const zip_int64_t index = source == nullptr ? -1 : zip_file_add(out.zip, name.c_str(), source, ZIP_FL_OVERWRITE);
    if (index < 0) {
      error = zip_strerror(out.zip);
      if (source != nullptr) zip_source_free(source);
      return false;
    }
    // The fastest deflate level: a 24-hour race's log packs within half a second on the
    // user-interface thread, at a slightly larger archive.
    zip_set_file_compression(out.zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  }
  if (zip_close(out.zip) < 0) {
    error = zip_strerror(out.zip);
    return false;  // TZip discards, and libzip never renamed its temporary file over the archive
  }
  out.zip = nullptr;
  return true;
}

TArchiveLimits limitsOf(const std::filesystem::path& eventsRoot) {
  TArchiveLimits limits;
  limits.freeBytes = platform::freeBytes(eventsRoot);
  limits.longestName = platform::longestFileName(eventsRoot);
  limits.longestPath = platform::longestPath();
  return limits;
}

TArchiveContents inspect(const std::filesystem::path& archive, const std::filesystem::path& eventsRoot) {
  return inspect(archive, eventsRoot, limitsOf(eventsRoot));
}

TArchiveContents inspect(const std::filesystem::path& archive, const std::filesystem::path& eventsRoot,
                         const TArchiveLimits& limits) {
  int code = 0;
  TZip in(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (in.zip == nullptr) return refused(TRefusal::NotARaceArchive, openError(code));
  TArchiveContents contents;
  std::optional<std::string> directory;
  std::optional<std::string> shared;
  std::set<std::string> names;
  // Every file is written under a temporary name first; the longer of the two must fit.
  const std::size_t rootLength = eventsRoot.native().size() + 1;
  const zip_int64_t count = zip_get_num_entries(in.zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    // Raw names: libzip would otherwise re-encode names that are not UTF-8.
    constexpr zip_uint64_t kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if (zip_stat_index(in.zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat) != 0 ||
        (stat.valid & kNeeded) != kNeeded) {
      return refused(TRefusal::NotARaceArchive, "unreadable entry");
    }
    const std::string name = stat.name;
    std::vector<std::string> parts = components(name);
    if (!name.empty() && isSeparator(name.back())) {
      parts.pop_back();
      if (parts.size() != 1 || !plainName(parts[0], limits) || hasDrivePrefix(parts[0]) ||
          (directory && *directory != parts[0])) {
        return refused(TRefusal::NotARaceArchive, "folder entry " + name);
      }
      directory = parts[0];
      continue;
    }
    if (parts.size() != 2 || !plainName(parts[0], limits) || hasDrivePrefix(parts[0]) || !plainName(parts[1], limits) ||
        (shared && *shared != parts[0]) || !names.insert(parts[1]).second ||
        rootLength + parts[0].size() + 1 + std::max(parts[1].size(), platform::pendingTemporaryNameLength()) >
            limits.longestPath) {
      return refused(TRefusal::NotARaceArchive, "file entry " + name);
    }
    if (stat.encryption_method != ZIP_EM_NONE ||
        !zip_compression_method_supported(static_cast<zip_int32_t>(stat.comp_method), 0)) {
      return refused(TRefusal::Unsupported, "method of " + name);
    }
    // Checked one by one, so the sum of at most kMostFiles of them cannot wrap.
    if (stat.size > limits.mostBytes || contents.files.size() >= kMostFiles) {
      return refused(TRefusal::TooLarge, "size of " + name);
    }
    shared = parts[0];
    contents.totalSize += stat.size;
    contents.files.push_back({static_cast<std::uint64_t>(i), parts[1], stat.size});
  }
  if (directory && shared && *directory != *shared) return refused(TRefusal::NotARaceArchive, "two folders");
  if (!directory && !shared) return refused(TRefusal::NotARaceArchive, "no event folder");
  contents.folderName = directory ? *directory : *shared;
  if (rootLength + contents.folderName.size() > limits.longestPath) {
    return refused(TRefusal::NotARaceArchive, "folder path");
  }
  if (contents.totalSize > limits.mostBytes) return refused(TRefusal::TooLarge, "total size");
  if (limits.freeBytes && contents.totalSize > *limits.freeBytes) return refused(TRefusal::NoSpace, "free space");
  contents.refusal = TRefusal::None;
  contents.ok = true;
  return contents;
}

namespace {

// Streams one entry into pending: true when it was read whole, CRC and size as declared.
bool unpackEntry(zip_t* zip, const TArchiveContents::TFile& file, platform::TPendingFile& pending,
                 std::vector<char>& piece) {
  zip_file_t* entry = zip_fopen_index(zip, file.index, 0);
  if (entry == nullptr) return false;
  std::uint64_t written = 0;
  zip_int64_t read = 0;
  bool ok = true;
  while (ok && (read = zip_fread(entry, piece.data(), piece.size())) > 0) {
    written += static_cast<std::uint64_t>(read);
    // An entry that holds more than it declares would pass every check made before.
    ok = written <= file.size && pending.append(std::string_view(piece.data(), static_cast<std::size_t>(read)));
  }
  zip_fclose(entry);
  // A CRC mismatch shows as a read error at the end.
  return ok && read == 0 && written == file.size && pending.finish();
}

}  // namespace

TUnpacked unpack(const std::filesystem::path& archive, const TArchiveContents& contents,
                 const std::filesystem::path& folder) {
  TUnpacked unpacked;
  if (!contents.ok) return unpacked;
  // An import cut short there is finished first: its temporary files are its new files.
  importPlan::tidyFolder(folder);
  auto leaveOutFrom = [&](std::size_t first) {
    for (std::size_t k = first; k < contents.files.size(); ++k) unpacked.leftOut.push_back(contents.files[k].name);
  };
  int code = 0;
  TZip in(zip_open(archive.c_str(), ZIP_RDONLY, &code));
  if (in.zip == nullptr) {
    leaveOutFrom(0);
    return unpacked;
  }
  std::size_t k = 0;
  try {
    std::vector<char> piece(kPiece);
    for (; k < contents.files.size(); ++k) {
      const TArchiveContents::TFile& file = contents.files[k];
      platform::TPendingFile pending;
      if (pending.open(folder / file.name) && unpackEntry(in.zip, file, pending, piece)) {
        unpacked.ready_.push_back(std::move(pending));
      } else {
        unpacked.leftOut.push_back(file.name);
      }
    }
  } catch (const std::exception&) {
    // Out of memory: what is not unpacked yet is left out, and the caller decides as for any.
    leaveOutFrom(k);
  }
  return unpacked;
}

int TUnpacked::place() {
  if (ready_.empty()) return 0;
  // All in place together, or none: an event's file beside another event's hits files could
  // show a run the passings of another.
  const std::filesystem::path folder = ready_.front().target().parent_path();
  importPlan::TPlan plan;
  for (const platform::TPendingFile& file : ready_) {
    plan.rename(file.temporary().filename().string(), file.target().filename().string());
  }
  std::filesystem::path failed;
  const bool placed = importPlan::carryOut(folder, plan, failed);
  if (!placed) {
    for (const platform::TPendingFile& file : ready_) leftOut.push_back(file.target().filename().string());
  }
  // In place, or left to a plan the next open finishes when the way back could not be stored.
  std::error_code error;
  if (placed || std::filesystem::exists(folder / importPlan::kPlanFile, error)) {
    for (platform::TPendingFile& file : ready_) file.release();
  }
  const int count = placed ? static_cast<int>(ready_.size()) : 0;
  ready_.clear();
  return count;
}

int extract(const std::filesystem::path& archive, const TArchiveContents& contents,
            const std::filesystem::path& eventsRoot) {
  if (!contents.ok) return 0;
  const std::filesystem::path target = eventsRoot / contents.folderName;
  std::error_code error;
  const bool folderIsNew = std::filesystem::create_directory(target, error);
  if (error) return 0;
  TUnpacked unpacked = unpack(archive, contents, target);
  return unpacked.worthPlacing(folderIsNew) ? unpacked.place() : 0;
}

}  // namespace raceArchive
