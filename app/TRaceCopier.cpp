#include "app/TRaceCopier.h"

#include <set>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/RecordFile.h"
#include "platform/TextFormat.h"

namespace raceCopy {
namespace {

// A name beside the file that nothing uses yet: "<name>.bak", then ".bak2", ".bak3"…
std::filesystem::path freeBackupName(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::path candidate = file.string() + ".bak";
  for (int n = 2; std::filesystem::exists(candidate, error); ++n) {
    candidate = file.string() + ".bak" + std::to_string(n);
  }
  return candidate;
}

// Copies the event file to a free backup name beside it. False when a file that exists could
// not be kept; no file is nothing to keep.
bool keepBackup(const std::filesystem::path& eventFile) {
  std::string bytes;
  std::error_code error;
  if (!std::filesystem::exists(eventFile, error)) return true;
  return platform::readFile(eventFile, bytes) && platform::saveFileAtomically(freeBackupName(eventFile), bytes);
}

}  // namespace

bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

bool copiedLine(std::string_view line, std::string& out) {
  if (platform::hasKey(line, "COMPETITOR") || platform::hasKey(line, "COMMENT")) return false;
  out.clear();
  for (char c : line) {
    if (static_cast<unsigned char>(c) >= 0x20) out.push_back(c);
  }
  // A copied run has no log in the new event: it must not open as timed or finished.
  if (platform::hasKey(out, "RUNSTATE:")) out = "RUNSTATE:0";
  return true;
}

void copyStoredRace(const std::filesystem::path& source, const std::filesystem::path& target, bool groupsAndRuns,
                    bool registration, bool keepReplacedEvent) {
  if (groupsAndRuns) {
    const std::filesystem::path temporary = target / "default.tmp";
    std::string sourceBytes;
    std::string header;
    // An event file that cannot be kept is not replaced: its runs may hold a day's timing.
    if (platform::readFile(source / "default.evt", sourceBytes) && platform::readFile(temporary, header) &&
        (!keepReplacedEvent || keepBackup(target / "default.evt"))) {
      std::string bytes = std::move(header);
      std::set<int> runIds;
      platform::TRecordReader reader(std::move(sourceBytes));
      std::string_view line;
      std::string copied;
      bool copying = false;
      // Whole lines: a long record (a print header) cut into pieces would become two records.
      while (reader.next(line)) {
        copying = copying || platform::hasKey(line, "GROUPID:");
        if (!copying || !copiedLine(line, copied)) continue;
        int runId = 0;
        if (platform::scanText(copied, "RUNID:%d", &runId) == 1) runIds.insert(runId);
        bytes += copied;
        bytes.push_back('\0');
        bytes.push_back('\n');
      }
      for (int runId : runIds) {
        const std::filesystem::path hits = target / platform::formatText("%08x.run", static_cast<unsigned>(runId));
        std::error_code error;
        if (std::filesystem::exists(hits, error)) std::filesystem::rename(hits, freeBackupName(hits), error);
      }
      platform::saveFileAtomically(target / "default.evt", bytes);
    }
    std::error_code error;
    std::filesystem::remove(temporary, error);
  }
  if (registration) {
    std::string bytes;
    if (platform::readFile(source / "default.reg", bytes)) platform::saveFileAtomically(target / "default.reg", bytes);
  }
}

}  // namespace raceCopy
