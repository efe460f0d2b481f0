#pragma once
// A named group of runs of an event. The group owns its runs and keeps them in creation (or
// file) order until sorted by start. User-interface thread only.
//
// Group block of default.evt (CR LF lines, text values followed by a zero byte):
//   "GROUPID:%d"  "GROUPNAME:" name "\0"  the run block of each run  "ENDGROUP\0"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TRun;
class TSportEvent;
namespace platform {
class TRecordReader;
class TRecordWriter;
}  // namespace platform

namespace Vantor {

class TGroup {
 public:
  // eventFolder is handed to every run the group creates (their hits files live there).
  TGroup(std::int32_t id, const std::string& name, const std::string& eventFolder, TSportEvent* event);
  // Deletes the runs (a run whose hits were loaded rewrites its hits file).
  ~TGroup();
  TGroup(const TGroup&) = delete;
  TGroup& operator=(const TGroup&) = delete;

  std::int32_t getId() const { return id_; }
  // 8-bit name (Windows-1251). The setter does not save.
  const std::string& groupName() const { return name_; }
  void setGroupName(const std::string& name) { name_ = name; }
  const std::string& getEventFolder() const { return eventFolder_; }
  TSportEvent* getEvent() const { return event_; }

  std::int32_t runCount() const { return static_cast<std::int32_t>(runs_.size()); }
  // Throws std::out_of_range for an index outside 0 .. runCount() - 1.
  TRun* runAt(std::int32_t index) const;
  const std::vector<TRun*>& runs() const { return runs_; }
  // The run that carried RUN_ACTIVE when the group was read; null otherwise.
  TRun* currentRun() const { return currentRun_; }

  // Makes a run of this group with the id and name, appends and returns it. Does not save.
  TRun* createRun(std::int32_t runId, const std::string& name);
  // Erases the run (keeping the order of the rest) and deletes it; the event first drops
  // every reference it keeps to the run (active run, schedule, listener). A run that is not
  // one of this group's is left alone. Does not save.
  void removeRun(TRun* run);
  // The largest run id of the group's runs; 0 when none is above 0.
  std::int32_t maxRunId() const;
  // Earliest planned start first (equal starts keep their order).
  void sortRunsByStart();

  // Appends the group block.
  void saveGroup(platform::TRecordWriter& out) const;
  // Reads the rest of a group block, after its GROUPID line, up to and including ENDGROUP.
  // A block without ENDGROUP ends at the end of the data or at a line that only the event
  // reads (another group, a protocol, the event's end): that line is not consumed but
  // handed back in stoppedAt (a view into the reader's data), so the records after a
  // damaged block are not lost. stoppedAt is emptied otherwise.
  void loadGroup(platform::TRecordReader& in, std::string_view* stoppedAt = nullptr);

  // True for a whole, well-formed record of the event's own level of default.evt: a group
  // ("GROUPID:" and a number), a protocol ("PROTOCOL:", the name, its zero byte) or the end of
  // the event. Only such a line ends a group or run block that lost its end record; a line
  // that merely begins like one is skipped inside the block.
  static bool isEventLevelLine(std::string_view line);

 private:
  std::int32_t id_;
  std::string name_;
  std::string eventFolder_;
  std::vector<TRun*> runs_;  // owned
  TSportEvent* event_;
  TRun* currentRun_ = nullptr;
};

}  // namespace Vantor
