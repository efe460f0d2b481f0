#pragma once
// The copy from a stored race: the groups and runs and/or the registration of the event in
// folder S replace those of the event in folder T. What is copied is read from S first, before
// anything of T is touched. The caller has saved T's event (header only into default.tmp when
// groups and runs are copied, then in full) and deleted it; it opens T again afterwards. No
// widget here. Paths are UTF-8.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace raceCopy {

// True when both paths name the same folder: copying an event onto itself would only strip
// its runs, so callers do nothing then.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b);

// The files of S that the copy takes, read whole.
struct TSource {
  std::optional<std::string> eventFile;     // S/default.evt, when groups and runs are copied
  std::optional<std::string> registryFile;  // S/default.reg, when the registration is copied
  // The file of S that is missing or could not be read; empty when every file asked for was
  // read. Then neither file is taken: a copy of half a race is no copy.
  std::filesystem::path unreadable;

  bool readable() const { return unreadable.empty(); }
};
TSource readSource(const std::filesystem::path& source, bool groupsAndRuns, bool registration);

// Groups and runs (source.eventFile): T/default.evt becomes T/default.tmp (the header)
// followed by every line of S's event file from its first GROUPID on, less run competitors,
// penalties and comments, each line stripped of bytes below 0x20 and ended by a zero byte and
// LF. Copied runs start unstarted (RUNSTATE:0), and a hits file in T that a copied run id would
// pick up as its log is renamed aside to "%08x.run.bak". With keepReplacedEvent the event file
// that is replaced is kept as "default.evt.bak" beside it. The backups of one copy carry one
// number, the least that none of them has yet (".bak", ".bak2", ".bak3"…). default.tmp is gone
// afterwards.
// Registration (source.registryFile): T/default.reg becomes a copy of S's.
// Every new file is written beside the old ones, then all are put in place by one plan
// (importPlan): a program killed at any instant leaves T's old files or all the new ones,
// once the folder is next opened. The result is the file of T that could not be written (or
// read: T's own event file), empty when the copy was made; T is then as it was.
std::filesystem::path copyStoredRace(const TSource& source, const std::filesystem::path& target,
                                     bool keepReplacedEvent);

// One line of S as the copy writes it (without the zero byte and LF); false when the line is
// not copied.
bool copiedLine(std::string_view line, std::string& out);

}  // namespace raceCopy
