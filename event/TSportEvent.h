#pragma once
// The one open event: header texts and dates, race marshals, the registry of classes and
// competitors with its read-only lookups, the groups of runs with their schedule, and the
// combined protocols. The event owns its records, groups (which own their runs), schedule
// items and protocols. User-interface thread only. Texts are Windows-1251 bytes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "event/TClassInfo.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "event/TScheduleItem.h"
#include "platform/DateTime.h"
#include "platform/TCanvas.h"

class TPointsSchemas;
class TRun;
namespace platform {
class TPrintDocument;
}

class TSportEvent {
 public:
  // Told which runs the event (or one of its groups) is about to destroy, so that whoever
  // holds run pointers can drop them; the pointers must not be used after the call.
  using TRunsDestroyedListener = std::function<void(const std::vector<TRun*>& runs)>;

  TSportEvent() = default;
  ~TSportEvent();
  TSportEvent(const TSportEvent&) = delete;
  TSportEvent& operator=(const TSportEvent&) = delete;

  // ---- Header texts (none of the setters saves) ----
  // Multi-line texts keep their lines separated by CR LF.
  const std::string& getEventName() const { return eventName_; }
  void setEventName(const std::string& text) { eventName_ = text; }
  const std::string& getRaceChief() const { return raceChief_; }
  void setRaceChief(const std::string& text) { raceChief_ = text; }
  const std::string& getRaceMainArbiter() const { return raceMainArbiter_; }
  void setRaceMainArbiter(const std::string& text) { raceMainArbiter_ = text; }
  const std::string& getRaceMainSecr() const { return raceMainSecr_; }
  void setRaceMainSecr(const std::string& text) { raceMainSecr_ = text; }
  const std::string& getOrganizators() const { return organizators_; }
  void setOrganizators(const std::string& text) { organizators_ = text; }
  // One line.
  const std::string& getEventPlace() const { return eventPlace_; }
  void setEventPlace(const std::string& text) { eventPlace_ = text; }
  // Day counts; a new event has 0 for both.
  platform::TDateTime getStartDate() const { return startDate_; }
  platform::TDateTime getEndDate() const { return endDate_; }
  void setDates(platform::TDateTime start, platform::TDateTime end) {
    startDate_ = start;
    endDate_ = end;
  }
  // Empty for a negative index or one past the end.
  std::string getRaceMarshall(std::int32_t index) const;
  // A negative index appends; otherwise the list grows with empty names up to the index.
  void setRaceMarshall(std::int32_t index, const std::string& name);
  std::int32_t raceMarshallCount() const { return static_cast<std::int32_t>(raceMarshals_.size()); }

  // ---- Registered competitors and classes, in list order ----
  std::int32_t competitorCount() const { return static_cast<std::int32_t>(competitors_.size()); }
  // Null when the index is out of range (a negative index included).
  TCompetitorInfo* getCompetitor(std::int32_t index) const;
  TClassInfo* getClass(std::int32_t index) const;
  std::int32_t classCount() const { return static_cast<std::int32_t>(classes_.size()); }

  // The first class in list order with the id; null when none.
  TClassInfo* findClassById(std::int32_t classId) const;
  // The competitor when exactly one has the id (transponder); null when none or several.
  TCompetitorInfo* findCompetitorById(std::int32_t competitorId) const;
  TCompetitorInfo* findCompetitorByTransponder(std::int32_t transponder) const;

  // Windows-1251 texts: empty for -1, "UNKNWN" for an id no class has.
  std::string getClassShortName(std::int32_t classId) const;
  std::string getClassName(std::int32_t classId) const;

  // Writes the event files (default.evt and default.reg) to the event folder, or to path when
  // it is not empty; headerOnly 1 writes the header alone. Completed by the event-files work;
  // until then it writes nothing.
  void save(const std::string& path, std::int32_t headerOnly);

  // Takes ownership. Used by loading and by the registry editing.
  void appendClass(TClassInfo* info) { classes_.push_back(info); }
  void appendCompetitor(TCompetitorInfo* info) {
    competitors_.push_back(info);
    registryChanged();
  }
  // Every change to the list of registered competitors (or to a competitor's id or
  // transponder) calls this, so that the lookups rebuild whatever they keep.
  void registryChanged() { ++registryVersion_; }

  // ---- Groups and runs ----
  std::int32_t groupCount() const { return static_cast<std::int32_t>(groups_.size()); }
  // Throws std::out_of_range for a bad index.
  Vantor::TGroup* getGroup(std::int32_t index) const;
  // A new group with the next group id (the counter then grows), appended; saves.
  Vantor::TGroup* addGroup(const std::string& name);
  // Erases the group (keeping the order of the rest) and deletes it with its runs, after
  // the event let go of them (forgetRuns); saves. A group not in the list is left alone.
  void deleteGroup(Vantor::TGroup* group);
  // A new run in the group with the last run id + 1 (the counter grows first). Does not save.
  TRun* addRun(Vantor::TGroup* group, const std::string& name);
  // The first run with the id, groups and runs in list order; null when none.
  TRun* findRunById(std::int32_t runId) const;
  // The run being timed (not owned); null when none.
  TRun* getActiveRun() const { return activeRun_; }
  void setActiveRun(TRun* run) { activeRun_ = run; }
  // The next group id and the last run id given (a new run gets the last run id + 1).
  std::int32_t nextGroupId() const { return nextGroupId_; }
  std::int32_t lastRunId() const { return lastRunId_; }

  // Runs about to be destroyed: the active run is cleared when it is one of them, their
  // schedule items go, free competitors forget them, and the listener is told. The groups
  // call this before they delete a run.
  void forgetRuns(const std::vector<TRun*>& runs);
  void setRunsDestroyedListener(TRunsDestroyedListener listener) { runsDestroyedListener_ = std::move(listener); }

  // ---- Schedule: one item per run, earliest planned start first ----
  // Rebuilds it from the groups; call after any change of groups, runs, names or starts.
  void rebuildSchedule();
  std::int32_t scheduleCount() const { return static_cast<std::int32_t>(schedule_.size()); }
  // These throw std::out_of_range for a bad index. Texts are Windows-1251.
  const TScheduleItem& getScheduleItem(std::int32_t index) const;
  TRun* getScheduleRun(std::int32_t index) const { return getScheduleItem(index).getRun(); }
  std::string getScheduleTimeText(std::int32_t index) const;
  std::string getScheduleRunName(std::int32_t index) const;
  std::string getScheduleGroupName(std::int32_t index) const;
  // The group name of the first schedule item of the run; empty when none has it.
  std::string getRunGroupName(const TRun* run) const;

  // Draws the schedule into the document (page units of 0.01 mm, portrait): the event
  // name, "Расписание" and one row per schedule item (time, run, group). Rows that would
  // pass the bottom margin continue on a new page.
  void printSchedule(platform::TPrintDocument& preview) const;

  // ---- Combined protocols ----
  // Until the protocol objects exist the event keeps each stored protocol block as it was
  // read, so a load and save loses none.
  std::int32_t protocolCount() const { return static_cast<std::int32_t>(protocols_.size()); }
  // Empty when the index is out of range.
  std::string getProtocolName(std::int32_t index) const;
  // Nothing for an index out of range. Does not save.
  void renameProtocol(std::int32_t index, const std::string& name);
  // Erases the protocol and saves; nothing for an index out of range.
  void deleteProtocol(std::int32_t index);

  // The text-format flags for an alignment word of a report template, case ignored:
  // "center", "left" or "right"; any other text gives no flags.
  static platform::TTextFormat alignmentFromText(std::string_view text);

  // The store of named points schemas (points.sc of the Data folder); owned, may be null.
  TPointsSchemas* pointsSchemas = nullptr;

 private:
  // A protocol block of default.evt: the name of its PROTOCOL line and the lines after it
  // up to (not including) ENDPROTOCOL, each without its line end.
  struct TStoredProtocol {
    std::string name;
    std::vector<std::string> lines;
  };

  void deleteAllGroups();

  std::string eventName_;
  std::string eventPlace_;
  std::string raceChief_;
  std::string raceMainArbiter_;
  std::string raceMainSecr_;
  std::string organizators_;
  platform::TDateTime startDate_ = 0;
  platform::TDateTime endDate_ = 0;
  std::vector<std::string> raceMarshals_;

  std::vector<TClassInfo*> classes_;
  std::vector<TCompetitorInfo*> competitors_;
  std::uint64_t registryVersion_ = 0;

  std::vector<std::unique_ptr<Vantor::TGroup>> groups_;
  std::vector<std::unique_ptr<TScheduleItem>> schedule_;
  std::vector<TStoredProtocol> protocols_;
  TRun* activeRun_ = nullptr;
  std::int32_t nextGroupId_ = 0;
  std::int32_t lastRunId_ = 0;
  std::string eventFolder_;
  TRunsDestroyedListener runsDestroyedListener_;
};
