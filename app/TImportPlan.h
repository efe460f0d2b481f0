#pragma once
// Several files of one event folder replaced together, so that a program killed at any
// instant leaves the folder readable one way only: the old files, or all the new ones. A plan
// is a list of renames inside the folder; a rename may replace a file of the folder, and no
// name a rename gives is ever renamed again in the plan, so a rename that was made is one
// whose file is gone. Before the first rename the plan is stored durably in the folder
// (kPlanFile); whoever opens the folder next finishes an interrupted plan first (tidyFolder).
// No widget here; names are plain file names of the folder (UTF-8), and the files are
// written, renamed and removed through the platform's seam.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace importPlan {

struct TRename {
  std::string from;
  std::string to;
};

class TPlan {
 public:
  // The file from takes the name to, replacing the file of that name when there is one.
  void rename(std::string from, std::string to);

  const std::vector<TRename>& renames() const { return renames_; }
  bool empty() const { return renames_.empty(); }

 private:
  std::vector<TRename> renames_;
};

// The name of the stored plan in an event folder: hidden, so neither the race list, nor an
// archive, nor the event's own files ever take it for theirs.
inline constexpr const char* kPlanFile = ".import-plan";

// Carries the plan out in folder. True when every rename was made. Otherwise false, failed
// names the file that could not be renamed or kept (or the plan that could not be stored),
// and the renames made are undone, the files they replaced put back, so the folder is as it
// was. A plan that names a file twice, or renames a name it gives, is refused whole.
bool carryOut(const std::filesystem::path& folder, const TPlan& plan, std::filesystem::path& failed);

// Finishes the plan that a killed program left in folder: every rename not made yet is made.
// True when there was a plan.
bool finishInterrupted(const std::filesystem::path& folder);

// What an open of folder does first: finishes an interrupted plan, then removes the temporary
// files that imports cut short left there (not while a plan that cannot be read needs them).
// Returns how many temporary files went.
std::size_t tidyFolder(const std::filesystem::path& folder);

// The plan's bytes as stored, and read back: false for bytes that are not a whole plan or
// that name anything but plain file names.
std::string planText(const TPlan& plan);
bool readPlan(const std::string& bytes, TPlan& plan);

}  // namespace importPlan
