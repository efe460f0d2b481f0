#include "app/TRaceArchive.h"

#include <zip.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "platform/FileSystem.h"

namespace raceArchive {
namespace {

constexpr zip_uint64_t kPiece = 262144;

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

// One name that stays where it is put: no separator, not empty, not "." or "..".
bool plainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos;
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
    // A sub-folder would make the whole archive fail when it is written.
    if (it->is_regular_file(kindError)) files.push_back(it->path());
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

TArchiveContents inspect(const std::filesystem::path& archive) {
  TArchiveContents contents;
  int code = 0;
  TZip in(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (in.zip == nullptr) {
    contents.error = openError(code);
    return contents;
  }
  std::optional<std::string> directory;
  std::optional<std::string> shared;
  const zip_int64_t count = zip_get_num_entries(in.zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    // Raw names: libzip would otherwise re-encode names that are not UTF-8.
    if (zip_stat_index(in.zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat) != 0 ||
        (stat.valid & ZIP_STAT_NAME) == 0) {
      contents.error = "unreadable entry";
      return contents;
    }
    const std::string name = stat.name;
    std::vector<std::string> parts = components(name);
    if (!name.empty() && isSeparator(name.back())) {
      parts.pop_back();
      if (parts.size() != 1 || !plainName(parts[0]) || (directory && *directory != parts[0])) {
        contents.error = "folder entry " + name;
        return contents;
      }
      directory = parts[0];
      continue;
    }
    if (parts.size() != 2 || !plainName(parts[0]) || !plainName(parts[1]) || (shared && *shared != parts[0])) {
      contents.error = "file entry " + name;
      return contents;
    }
    shared = parts[0];
    contents.files.push_back({static_cast<std::uint64_t>(i), parts[1]});
  }
  if (directory && shared && *directory != *shared) {
    contents.error = "two folders";
    return contents;
  }
  if (!directory && !shared) {
    contents.error = "no event folder";
    return contents;
  }
  contents.folderName = directory ? *directory : *shared;
  contents.ok = true;
  return contents;
}

int extract(const std::filesystem::path& archive, const TArchiveContents& contents,
            const std::filesystem::path& eventsRoot) {
  if (!contents.ok) return 0;
  int code = 0;
  TZip in(zip_open(archive.c_str(), ZIP_RDONLY, &code));
  if (in.zip == nullptr) return 0;
  const std::filesystem::path target = eventsRoot / contents.folderName;
  std::error_code error;
  std::filesystem::create_directory(target, error);
  int written = 0;
  std::string bytes;
  std::vector<char> piece(kPiece);
  for (const TArchiveContents::TFile& file : contents.files) {
    zip_file_t* entry = zip_fopen_index(in.zip, file.index, 0);
    if (entry == nullptr) continue;
    bytes.clear();
    zip_int64_t read = 0;
    while ((read = zip_fread(entry, piece.data(), kPiece)) > 0)
      bytes.append(piece.data(), static_cast<std::size_t>(read));
    zip_fclose(entry);
    // A read error (a CRC mismatch shows at the end) keeps the old file.
    if (read < 0) continue;
    if (platform::saveFileAtomically(target / file.name, bytes)) ++written;
  }
  return written;
}

}  // namespace raceArchive
