#include "app/TImportPlan.h"

#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/PendingFile.h"
#include "platform/RecordFile.h"

namespace importPlan {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRename = "RENAME:";
constexpr std::string_view kEnd = "ENDPLAN";

bool isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    if (c == '/' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

bool present(const fs::path& path) {
  std::error_code error;
  const fs::file_type type = fs::symlink_status(path, error).type();
  return type != fs::file_type::not_found && type != fs::file_type::none;
}

// Whether the plan can be carried out and finished again after a kill: plain names, no file
// renamed twice, no name given twice, and no name given that the plan renames (so a rename
// that was made is always one whose file is gone).
bool isSound(const TPlan& plan) {
  std::set<std::string> froms;
  std::set<std::string> tos;
  for (const TRename& step : plan.renames()) {
    if (!isPlainName(step.from) || !isPlainName(step.to) || !froms.insert(step.from).second ||
        !tos.insert(step.to).second) {
      return false;
    }
  }
  for (const std::string& to : tos) {
    if (froms.count(to) != 0) return false;
  }
  return true;
}

void dropPlan(const fs::path& folder) {
  platform::removeFile(folder / kPlanFile);
  platform::syncFolder(folder);
}

// Stores the plan, makes every rename whose file is still there, and drops the plan once the
// renames are durable. A plan that cannot be stored leaves the folder untouched; one with a
// rename that fails stays, for the next open to finish. done (when given) gets the renames
// made here.
bool storeAndRun(const fs::path& folder, const TPlan& plan, std::vector<TRename>* done, fs::path& failed) {
  if (!platform::saveFileAtomically(folder / kPlanFile, planText(plan))) {
    failed = folder / kPlanFile;
    return false;
  }
  for (const TRename& step : plan.renames()) {
    if (!present(folder / step.from)) continue;
    if (!platform::renameFile(folder / step.from, folder / step.to)) {
      failed = folder / step.to;
      return false;
    }
    if (done != nullptr) done->push_back(step);
  }
  platform::syncFolder(folder);
  // Gone for good: a plan found again later would be carried out over files the event has
  // written since.
  dropPlan(folder);
  return true;
}

// What a file about to be replaced is kept as until the plan is through: a second name of it
// (a hard link), or a copy where the file system has none. Empty when it cannot be kept.
fs::path keepAside(const fs::path& folder, const fs::path& file) {
  const fs::path kept = platform::unusedTemporaryPath(folder);
  std::error_code error;
  fs::create_hard_link(file, kept, error);
  if (!error) return kept;
  std::string bytes;
  platform::TPendingFile copy;
  if (!platform::readFile(file, bytes) || !copy.open(file) || !copy.append(bytes) || !copy.finish()) return {};
  fs::path copied = copy.temporary();
  copy.release();
  return copied;
}

}  // namespace

void TPlan::rename(std::string from, std::string to) { renames_.push_back(TRename{std::move(from), std::move(to)}); }

std::string planText(const TPlan& plan) {
  std::string text;
  for (const TRename& step : plan.renames()) {
    text.append(kRename).append(step.from).append(1, '\0').append(step.to).append(1, '\0').append(1, '\n');
  }
  text.append(kEnd).append(1, '\0').append(1, '\n');
  return text;
}

bool readPlan(const std::string& bytes, TPlan& plan) {
  plan = TPlan();
  platform::TRecordReader reader(bytes);
  std::string_view line;
  while (reader.next(line)) {
    if (platform::hasKey(line, kEnd)) return isSound(plan);
    if (!platform::hasKey(line, kRename)) return false;
    std::string_view rest = line.substr(kRename.size());
    const std::size_t fromEnd = rest.find('\0');
    if (fromEnd == std::string_view::npos) return false;
    const std::string_view from = rest.substr(0, fromEnd);
    rest.remove_prefix(fromEnd + 1);
    const std::size_t toEnd = rest.find('\0');
    if (toEnd == std::string_view::npos) return false;
    plan.rename(std::string(from), std::string(rest.substr(0, toEnd)));
  }
  return false;  // no end record: not a whole plan
}

bool carryOut(const fs::path& folder, const TPlan& plan, fs::path& failed) {
  failed.clear();
  if (plan.empty()) return true;
  if (!isSound(plan)) {
    failed = folder / plan.renames().front().to;
    return false;
  }
  // The files about to be replaced are kept, so that a rename that fails can be undone whole.
  std::map<std::string, fs::path> kept;
  auto dropKept = [&] {
    for (const auto& [name, keptFile] : kept) platform::removeFile(keptFile);
  };
  for (const TRename& step : plan.renames()) {
    if (!present(folder / step.to)) continue;
    const fs::path keptFile = keepAside(folder, folder / step.to);
    if (keptFile.empty()) {
      dropKept();
      failed = folder / step.to;
      return false;
    }
    kept[step.to] = keptFile;
  }
  // The files the plan puts in place were written beside their targets: their names are made
  // durable before a plan names them.
  platform::syncFolder(folder);
  std::vector<TRename> done;
  fs::path stopped;
  if (storeAndRun(folder, plan, &done, stopped)) {
    dropKept();
    return true;
  }
  failed = stopped;
  if (stopped == folder / kPlanFile) {
    dropKept();
    return false;
  }
  // The way back is a plan of its own: a file given a new name gets its old one again, a
  // replaced file comes back from what was kept. When it cannot be stored, the plan forward
  // stays and the next open completes it.
  TPlan back;
  for (auto step = done.rbegin(); step != done.rend(); ++step) {
    const auto replaced = kept.find(step->to);
    if (replaced != kept.end()) {
      back.rename(replaced->second.filename().string(), step->to);
      kept.erase(replaced);
    } else {
      back.rename(step->to, step->from);
    }
  }
  fs::path backStopped;
  if (back.empty()) {
    dropPlan(folder);
  } else if (!storeAndRun(folder, back, nullptr, backStopped) && backStopped != folder / kPlanFile) {
    return false;  // the way back stays stored, and needs what was kept
  }
  dropKept();
  return false;
}

bool finishInterrupted(const fs::path& folder) {
  std::string bytes;
  const platform::TReadResult read = platform::readFileResult(folder / kPlanFile, bytes);
  if (read == platform::TReadResult::Missing) return false;
  // A plan that cannot be read now may be readable later: its files are left as they are.
  if (read == platform::TReadResult::Failed) return true;
  TPlan plan;
  if (!readPlan(bytes, plan)) {
    // Damaged: nothing in it can be trusted, and it must not stay to be tried again.
    dropPlan(folder);
    return true;
  }
  for (const TRename& step : plan.renames()) {
    if (present(folder / step.from) && !platform::renameFile(folder / step.from, folder / step.to)) return true;
  }
  platform::syncFolder(folder);
  dropPlan(folder);
  return true;
}

std::size_t tidyFolder(const fs::path& folder) {
  // A plan cut short while it was stored was never carried out.
  std::vector<fs::path> halfStored;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (platform::atomicSaveTarget(it->path().filename()) == std::optional<std::string>(kPlanFile)) {
      halfStored.push_back(it->path());
    }
  }
  for (const fs::path& file : halfStored) platform::removeFile(file);
  finishInterrupted(folder);
  return present(folder / kPlanFile) ? 0 : platform::removePendingTemporaries(folder);
}

}  // namespace importPlan
