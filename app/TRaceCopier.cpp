#include "app/TRaceCopier.h"

#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/TImportPlan.h"
#include "platform/FileSystem.h"
#include "platform/PendingFile.h"
#include "platform/RecordFile.h"
#include "platform/TextFormat.h"

namespace raceCopy {
namespace {

namespace fs = std::filesystem;

// "<name>.bak" for number 1, "<name>.bak2", "<name>.bak3"… for the others.
fs::path backupName(const fs::path& file, int number) {
  return file.string() + ".bak" + (number == 1 ? std::string() : std::to_string(number));
}

// The least number under which none of the files has a backup yet: the files one copy
// replaces are kept under one number, so they can be put back together.
int freeBackupNumber(const std::vector<fs::path>& files) {
  for (int number = 1;; ++number) {
    bool free = true;
    for (const fs::path& file : files) {
      std::error_code error;
      free = free && !fs::exists(backupName(file, number), error);
    }
    if (free) return number;
  }
}

// A new file of T written whole beside its target, not yet in place; false when it could not be.
bool prepare(platform::TPendingFile& file, const fs::path& target, std::string_view bytes) {
  return file.open(target) && file.append(bytes) && file.finish();
}

// The hits files of these runs that folder holds.
std::vector<fs::path> existingHitsFiles(const fs::path& folder, const std::set<int>& runIds) {
  std::vector<fs::path> files;
  for (int runId : runIds) {
    const fs::path hits = folder / platform::formatText("%08x.run", static_cast<unsigned>(runId));
    std::error_code error;
    if (fs::exists(hits, error)) files.push_back(hits);
  }
  return files;
}

// T's new event file: its header (as the caller saved it) and S's groups, runs and protocols.
std::string copiedEventFile(std::string header, std::string sourceBytes, std::set<int>& runIds) {
  std::string bytes = std::move(header);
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
  return bytes;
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

TSource readSource(const std::filesystem::path& source, bool groupsAndRuns, bool registration) {
  TSource read;
  std::string bytes;
  if (groupsAndRuns) {
    if (platform::readFile(source / "default.evt", bytes)) {
      read.eventFile = std::move(bytes);
    } else {
      read.unreadable = source / "default.evt";
    }
  }
  if (registration && read.readable()) {
    if (platform::readFile(source / "default.reg", bytes)) {
      read.registryFile = std::move(bytes);
    } else {
      read.unreadable = source / "default.reg";
    }
  }
  if (!read.readable()) {
    read.eventFile.reset();
    read.registryFile.reset();
  }
  return read;
}

std::filesystem::path copyStoredRace(const TSource& source, const std::filesystem::path& target,
                                     bool keepReplacedEvent) {
  const fs::path temporary = target / "default.tmp";
  const fs::path eventFile = target / "default.evt";
  const fs::path registryFile = target / "default.reg";
  std::optional<std::string> newEvent;
  std::set<int> runIds;
  if (source.eventFile) {
    std::string header;
    // The caller saved the header there; without it the event would lose its own.
    const bool headerRead = platform::readFile(temporary, header);
    platform::removeFile(temporary);
    if (!headerRead) return temporary;
    newEvent = copiedEventFile(std::move(header), *source.eventFile, runIds);
  }

  std::string oldEvent;
  const platform::TReadResult oldEventRead =
      newEvent ? platform::readFileResult(eventFile, oldEvent) : platform::TReadResult::Missing;
  // An event file that cannot be read is neither kept nor replaced: its runs may hold a day's
  // timing.
  if (oldEventRead == platform::TReadResult::Failed) return eventFile;
  // The replaced event file and the hits files a copied run id would pick up as its log are
  // kept under one backup number.
  const std::vector<fs::path> hitsFiles = newEvent ? existingHitsFiles(target, runIds) : std::vector<fs::path>{};
  const bool keepEvent = keepReplacedEvent && oldEventRead == platform::TReadResult::Read;
  std::vector<fs::path> kept = hitsFiles;
  if (keepEvent) kept.push_back(eventFile);
  const int number = freeBackupNumber(kept);

  // Every new file is written beside the old ones first; the old ones are replaced only when
  // all of them were written, and then all together.
  platform::TPendingFile backupReady;
  platform::TPendingFile eventReady;
  platform::TPendingFile registryReady;
  const fs::path eventBackup = backupName(eventFile, number);
  if (keepEvent && !prepare(backupReady, eventBackup, oldEvent)) return eventBackup;
  if (newEvent && !prepare(eventReady, eventFile, *newEvent)) return eventFile;
  if (source.registryFile && !prepare(registryReady, registryFile, *source.registryFile)) return registryFile;
  importPlan::TPlan plan;
  auto place = [&plan](const platform::TPendingFile& ready) {
    plan.rename(ready.temporary().filename().string(), ready.target().filename().string());
  };
  if (keepEvent) place(backupReady);
  for (const fs::path& hits : hitsFiles) {
    plan.rename(hits.filename().string(), backupName(hits, number).filename().string());
  }
  if (newEvent) place(eventReady);
  if (source.registryFile) place(registryReady);
  fs::path failed;
  const bool placed = importPlan::carryOut(target, plan, failed);
  // In place, or left to a plan the next open finishes when the way back could not be stored.
  std::error_code error;
  if (placed || fs::exists(target / importPlan::kPlanFile, error)) {
    for (platform::TPendingFile* ready : {&backupReady, &eventReady, &registryReady}) ready->release();
  }
  return failed;
}

}  // namespace raceCopy
