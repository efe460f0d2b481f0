// libFuzzer harness of the race-archive import: every input is written as an archive, checked
// and, when accepted, unpacked into an events folder of its own. Beyond the sanitizers it
// checks what the import promises: nothing lands outside the one event folder the check
// named, no temporary file stays, and a file placed holds as many bytes as the archive said.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/TRaceArchive.h"
#include "platform/FileSystem.h"
#include "platform/PendingFile.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void broken(const std::string& what) {
  std::fprintf(stderr, "race archive import: %s\n", what.c_str());
  std::abort();
}

const fs::path& workFolder() {
  static const fs::path folder = [] {
    // Each input is written and unpacked: in memory when the system has a place for it.
    const char* chosen = std::getenv("FUZZ_WORK");
    std::error_code error;
    fs::path root = chosen != nullptr                     ? fs::path(chosen)
                    : fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm")
                                                          : fs::temp_directory_path();
    return root / ("kestrova-archive-fuzz-" + std::to_string(::getpid()));
  }();
  return folder;
}

// The work folder for one input, gone again after it: libFuzzer ends without the clean-up
// that atexit would run.
struct TWorkFolder {
  TWorkFolder() { fs::create_directories(workFolder() / "events"); }
  ~TWorkFolder() {
    std::error_code error;
    fs::remove_all(workFolder(), error);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TWorkFolder work;
  const fs::path archive = workFolder() / "in.sr";
  const fs::path events = workFolder() / "events";
  if (!platform::saveFileAtomically(archive, std::string_view(reinterpret_cast<const char*>(data), size))) {
    broken("cannot write the input");
  }
  // Smaller than the program's limit, so an input that inflates stays quick; the checks are
  // the same.
  raceArchive::TArchiveLimits limits = raceArchive::limitsOf(events);
  limits.mostBytes = std::uint64_t{16} << 20;
  const raceArchive::TArchiveContents contents = raceArchive::inspect(archive, events, limits);
  if (!contents.ok) return 0;
  if (contents.folderName.empty() || contents.folderName.find('/') != std::string::npos) broken("folder name");
  const int placed = raceArchive::extract(archive, contents, events);
  if (placed < 0 || static_cast<std::size_t>(placed) > contents.files.size()) broken("count placed");

  for (const auto& entry : fs::directory_iterator(workFolder())) {
    const std::string name = entry.path().filename().string();
    if (name != "in.sr" && name != "events") broken("beside the events folder: " + name);
  }
  for (const auto& entry : fs::recursive_directory_iterator(events)) {
    const fs::path relative = fs::relative(entry.path(), events);
    const auto depth = std::distance(relative.begin(), relative.end());
    if (*relative.begin() != contents.folderName || depth > 2) broken("outside its folder: " + relative.string());
    if (entry.is_symlink()) broken("a link: " + relative.string());
    if (platform::isPendingTemporary(entry.path())) broken("temporary left: " + relative.string());
    if (depth == 2) {
      bool declared = false;
      for (const auto& file : contents.files) {
        declared = declared || (file.name == relative.filename().string() && file.size == entry.file_size());
      }
      if (!declared) broken("size or name not declared: " + relative.string());
    }
  }
  return 0;
}
