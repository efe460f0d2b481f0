#include "app/TRaceCopier.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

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

// The new files of T, each written whole beside its target before any is put in place. The
// first step that fails names its file in unwritten; the steps done before it are undone.
class TReplacement {
 public:
  explicit TReplacement(fs::path& unwritten) : unwritten_(unwritten) {}
  TReplacement(const TReplacement&) = delete;
  TReplacement& operator=(const TReplacement&) = delete;

  bool prepare(const fs::path& target, std::string_view bytes) {
    platform::TPendingFile file;
    if (!file.open(target) || !file.append(bytes) || !file.finish()) return failed(target);
    pending_.push_back(std::move(file));
    return true;
  }

  // Puts the prepared file of target in place; undo brings back what it replaced.
  bool commit(const fs::path& target, std::function<void()> undo) {
    for (platform::TPendingFile& file : pending_) {
      if (file.target() != target) continue;
      if (!file.commit()) break;
      undo_.push_back(std::move(undo));
      return true;
    }
    return failed(target);
  }

  bool rename(const fs::path& from, const fs::path& to) {
    if (!platform::renameFile(from, to)) return failed(to);
    undo_.push_back([from, to] { platform::renameFile(to, from); });
    return true;
  }

  // Makes the steps durable; after a failure they are undone first, last first, and the
  // files not placed are dropped.
  void finish(const fs::path& folder) {
    if (!unwritten_.empty()) {
      for (auto step = undo_.rbegin(); step != undo_.rend(); ++step) (*step)();
      pending_.clear();
    }
    if (!undo_.empty()) platform::syncFolder(folder);
  }

 private:
  bool failed(const fs::path& file) {
    if (unwritten_.empty()) unwritten_ = file;
    return false;
  }

  fs::path& unwritten_;
  std::vector<platform::TPendingFile> pending_;
  std::vector<std::function<void()>> undo_;
};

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

std::filesystem::path copyStoredRace(const std::filesystem::path& source, const std::filesystem::path& target,
                                     bool groupsAndRuns, bool registration, bool keepReplacedEvent) {
  fs::path unwritten;
  const fs::path temporary = target / "default.tmp";
  const fs::path eventFile = target / "default.evt";
  const fs::path registryFile = target / "default.reg";
  std::optional<std::string> newEvent;
  std::set<int> runIds;
  std::string bytes;
  if (groupsAndRuns && platform::readFile(source / "default.evt", bytes)) {
    std::string header;
    // The caller saved the header there; without it the event would lose its own.
    if (platform::readFile(temporary, header)) {
      newEvent = copiedEventFile(std::move(header), std::move(bytes), runIds);
    } else {
      unwritten = temporary;
    }
  }
  std::error_code error;
  fs::remove(temporary, error);
  if (!unwritten.empty()) return unwritten;
  std::optional<std::string> newRegistry;
  if (registration && platform::readFile(source / "default.reg", bytes)) newRegistry = std::move(bytes);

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
  const fs::path eventBackup = backupName(eventFile, number);
  const std::function<void()> restoreEvent = [eventFile, oldEventRead, oldEvent] {
    if (oldEventRead == platform::TReadResult::Read) {
      platform::saveFileAtomically(eventFile, oldEvent);
    } else {
      platform::removeFile(eventFile);
    }
  };

  // Every new file is written beside the old ones first; the old ones are replaced only when
  // all of them were written.
  TReplacement replacement(unwritten);
  bool ok = (!keepEvent || replacement.prepare(eventBackup, oldEvent)) &&
            (!newEvent || replacement.prepare(eventFile, *newEvent)) &&
            (!newRegistry || replacement.prepare(registryFile, *newRegistry));
  ok = ok && (!keepEvent || replacement.commit(eventBackup, [eventBackup] { platform::removeFile(eventBackup); }));
  for (const fs::path& hits : hitsFiles) ok = ok && replacement.rename(hits, backupName(hits, number));
  ok = ok && (!newEvent || replacement.commit(eventFile, restoreEvent));
  ok = ok && (!newRegistry || replacement.commit(registryFile, [] {}));
  replacement.finish(target);
  return unwritten;
}

}  // namespace raceCopy
