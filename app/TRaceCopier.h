#pragma once
// The copy from a stored race: the groups and runs and/or the registration of the event in
// folder S replace those of the event in folder T. The caller has saved T's event (header
// only into default.tmp when groups and runs are copied, then in full) and deleted it; it
// opens T again afterwards. No widget here. Paths are UTF-8.

#include <filesystem>
#include <string>
#include <string_view>

namespace raceCopy {

// True when both paths name the same folder: copying an event onto itself would only strip
// its runs, so callers do nothing then.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b);

// Groups and runs: T/default.evt becomes T/default.tmp (the header) followed by every line of
// S/default.evt from its first GROUPID on, less run competitors, penalties and comments,
// each line stripped of bytes below 0x20 and ended by a zero byte and LF. Copied runs start
// unstarted (RUNSTATE:0), and a hits file in T that a copied run id would pick up as its log
// is renamed aside to "%08x.run.bak". With keepReplacedEvent the event file that is replaced
// is kept as "default.evt.bak" beside it. The backups of one copy carry one number, the least
// that none of them has yet (".bak", ".bak2", ".bak3"…). default.tmp is gone afterwards.
// When S has no readable default.evt, T/default.evt stays as it was saved.
// Registration: T/default.reg becomes a copy of S/default.reg.
// Every new file is written beside the old ones before any is replaced: the result is the
// file of T that could not be written (or read: T's own event file), empty when the copy was
// made; T is then as it was.
std::filesystem::path copyStoredRace(const std::filesystem::path& source, const std::filesystem::path& target,
                                     bool groupsAndRuns, bool registration, bool keepReplacedEvent);

// One line of S as the copy writes it (without the zero byte and LF); false when the line is
// not copied.
bool copiedLine(std::string_view line, std::string& out);

}  // namespace raceCopy
