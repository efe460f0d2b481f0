#pragma once
// The one open event: header texts and dates, race marshals, the registry of classes,
// registered and free competitors with its lookups and editing, the groups of runs with their
// schedule, the combined protocols and the points-schema store. The event owns its records,
// groups (which own their runs), schedule items, protocols and the store. User-interface
// thread only; a mutex keeps load and save of one event from overlapping. Texts are
// Windows-1251 bytes.
//
// Event folder (all lines CR LF, text values followed by a zero byte):
//  default.evt  header records, group blocks with their run blocks, protocol blocks, ENDEVENT
//  default.reg  CLASS, then COMPETITOR, then FREECOMPETITOR records
//  default.tmp  a header-only copy of default.evt (written when another event's groups and
//               runs are merged in)
// Each file is replaced atomically (temporary file, then rename), so a failed save leaves the
// previous file whole. Ids are never handed out twice: every counter starts above each id of
// 0 or more that anything in the event refers to.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "event/TClassInfo.h"
#include "event/TComplexProtocol.h"
#include "event/TCompetitorIndex.h"
#include "event/TCompetitorInfo.h"
#include "event/TFreeCompetitor.h"
#include "event/TGroup.h"
#include "event/TScheduleItem.h"
#include "platform/DateTime.h"
#include "platform/Prompts.h"
#include "platform/TCanvas.h"

class TPointsSchemas;
class TRun;
namespace platform {
class TPrintDocument;
class TRecordReader;
}  // namespace platform

class TSportEvent {
 public:
  // Told which runs the event (or one of its groups) is about to destroy, so that whoever
  // holds run pointers can drop them; the pointers must not be used after the call. It may
  // be called while the event loads, so it must not load or save the event itself.
  using TRunsDestroyedListener = std::function<void(const std::vector<TRun*>& runs)>;

  // An event in memory only: no folder, no files, no points-schema store.
  TSportEvent() = default;
  // The event of folder: creates the folder (one level; an existing folder or a failure is
  // passed over), builds the points-schema store from dataFolder/points.sc (an empty
  // dataFolder keeps the store in memory) and loads the event when the folder holds
  // default.evt or default.reg. An empty folder gives an event in memory only. ownerWindow
  // owns the event's message boxes.
  TSportEvent(const std::string& eventName, const std::filesystem::path& dataFolder,
              platform::TWindowHandle ownerWindow, const std::string& folder);
  // Saves the event in full, then frees everything it owns.
  ~TSportEvent();
  TSportEvent(const TSportEvent&) = delete;
  // An event in memory with this one's header texts, dates, race marshals, classes and
  // registered competitors, and nothing else: what a report reads of the event, for a report
  // made away from the user-interface thread while this one changes.
  std::unique_ptr<TSportEvent> registryCopy() const;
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

  // ---- Event files ----
  // The folder given to the constructor (replaced by the directory of a path given to load).
  const std::string& getEventFolder() const { return eventFolder_; }
  // The file that load and save use; empty for an event in memory only.
  const std::string& getEventFilePath() const { return eventFilePath_; }
  // Reads the event files: a non-empty path first becomes the event file path. The registry
  // (default.reg beside the event file) and the event file are each read when they exist;
  // damaged lines are skipped. Replaces the registry, groups, protocols and header texts;
  // afterwards the class "Без класса" (id -1) exists and every counter is above the ids
  // the event refers to. Nothing is reported.
  void load(const std::string& path);
  // Writes default.evt (the event file path, replaced by a non-empty path for good) and,
  // unless headerOnly is not 0, default.reg beside it; a header-only save writes the header
  // records alone (the default.tmp of a merge). An event in memory only writes nothing. A file that cannot be written
  // keeps its previous contents; default.reg is written even when the event file could not be. Nothing is reported.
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

  // ---- Registry editing (the registration page) ----
  // Row, class and schema indexes that the page hands in from its own lists must be valid:
  // a bad one throws std::out_of_range before anything changes.
  // A new class with the next class id, appended; returns the id. Does not save.
  std::int32_t addClass(const std::string& name);
  // Larger ids first (so "Без класса" is last); returns the number of classes less one.
  std::int32_t sortClasses();
  // Removes the class at the index and saves; returns its id, or -1 (nothing done) for an
  // index out of range. Competitors keep the id.
  std::int32_t removeClass(std::int32_t index);
  // Sets column 1 (name), 2 (short name) or 4 (points schema: the schema at schemaIndex of
  // the store) of the class at the row, then saves and returns the class id; -1 (nothing
  // done) for a row out of range. A new name or a cleared short name gives the derived
  // short name, made unique among the classes with "2", "3"...; a typed short name is kept
  // as it is and marked as set by hand.
  std::int32_t setClassField(const std::string& text, std::int32_t row, std::int32_t column, std::int32_t schemaIndex);
  // A new registration with the next competitor id, appended. Does not save.
  void addCompetitor();
  // Takes the competitor at the index out of every run (entries with passings stay), removes
  // it and saves; an index out of range does nothing.
  void removeCompetitor(std::int32_t index);
  // Sets column 1 (start number), 2 (name), 3 (model), 4 (class: the class at classIndex of
  // the class list) or 5 (transponder) of the competitor at the row, then saves and returns
  // the competitor id; -1 (nothing done) for a row out of range. A start number or
  // transponder that is not a whole number keeps the old value and shows an error box; a
  // transponder that another competitor has too shows the conflict warning and is kept.
  std::int32_t setCompetitorField(const std::string& text, std::int32_t row, std::int32_t column,
                                  std::int32_t classIndex);
  // 1 start number, 2 name (case ignored), 3 model then start number, 4 class id then start
  // number, 5 transponder; another mode keeps the order. Saves in every case.
  void sortCompetitors(std::int32_t mode);
  // Warns (caption "Внимание!") when more than one registration has the transponder; never
  // for 0, which means none entered.
  void checkTransponderConflict(std::int32_t transponder, platform::TWindowHandle ownerWindow) const;
  // 1 when some run holds an entry with the registration id, else 0.
  std::int32_t isCompetitorInAnyRun(std::int32_t competitorId) const;
  // Refreshes every run entry of the registration from it (keeping the entry's name).
  void updateCompetitorInRuns(std::int32_t competitorId);
  // The index of the first registration with the id; -1 when none.
  std::int32_t competitorIndexById(std::int32_t competitorId) const;

  // The ids the next class, registration and free competitor get.
  std::int32_t nextClassId() const { return nextClassId_; }
  std::int32_t nextCompetitorId() const { return nextCompetitorId_; }
  std::int32_t nextFreeCompetitorId() const { return nextFreeCompetitorId_; }

  // ---- Free competitors (none of these saves) ----
  std::int32_t freeCompetitorCount() const { return static_cast<std::int32_t>(freeCompetitors_.size()); }
  // Throws std::out_of_range for a bad index.
  TFreeCompetitor& freeCompetitor(std::int32_t index);
  const TFreeCompetitor& freeCompetitor(std::int32_t index) const;
  // Appends "Новый участник" with the next free-competitor id.
  void addFreeCompetitor();
  // Appends one with the name and the next free-competitor id, so no two share an id.
  void addNamedFreeCompetitor(const std::string& name);
  // Erases the one at the index (nothing when out of range); returns the index.
  std::int32_t removeFreeCompetitor(std::int32_t index);
  // Nothing for an index out of range.
  void setFreeCompetitorName(std::int32_t index, const std::string& name);
  // 1 by name; 2 or more by result in the run (freeCompetitorResult), nothing without a
  // run; below 1 nothing.
  void sortFreeCompetitors(std::int32_t mode, const TRun* run);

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
  std::int32_t protocolCount() const { return static_cast<std::int32_t>(protocols_.size()); }
  // A new protocol with the name, appended; does not save.
  TComplexProtocol* addProtocol(const std::string& name);
  // Null when the index is out of range (a negative index included).
  TComplexProtocol* getProtocol(std::int32_t index) const;
  // Empty when the index is out of range.
  std::string getProtocolName(std::int32_t index) const;
  // Nothing for an index out of range. Does not save.
  void renameProtocol(std::int32_t index, const std::string& name);
  // Deletes the protocol, erases it and saves; nothing for an index out of range.
  void deleteProtocol(std::int32_t index);

  // The text-format flags for an alignment word of a report template, case ignored:
  // "center", "left" or "right"; any other text gives no flags.
  static platform::TTextFormat alignmentFromText(std::string_view text);

  // The store of named points schemas (points.sc of the Data folder); owned, may be null.
  TPointsSchemas* pointsSchemas = nullptr;

 private:
  void deleteAllGroups();
  void forgetFreeCompetitorRuns(const std::vector<TRun*>& runs);
  void clearRegistry();
  // Reads the whole file; remembers a file that exists but cannot be read.
  bool openForLoad(platform::TRecordReader& reader, const std::filesystem::path& file);
  bool mayOverwrite(const std::filesystem::path& file) const;
  void readRegistry(const std::filesystem::path& file);
  void readEventFile(const std::filesystem::path& file);
  void raiseCountersAboveReferences();
  std::string eventFileBytes(bool headerOnly) const;
  std::string registryFileBytes();
  std::filesystem::path eventDirectory() const;
  void showError(const std::string& text) const;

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
  std::vector<TFreeCompetitor> freeCompetitors_;
  std::int32_t nextClassId_ = 0;
  std::int32_t nextCompetitorId_ = 0;
  std::int32_t nextFreeCompetitorId_ = 1;

  std::vector<std::unique_ptr<Vantor::TGroup>> groups_;
  std::vector<std::unique_ptr<TScheduleItem>> schedule_;
  std::vector<std::unique_ptr<TComplexProtocol>> protocols_;
  TRun* activeRun_ = nullptr;
  std::int32_t nextGroupId_ = 0;
  std::int32_t lastRunId_ = 0;
  std::string eventFolder_;
  std::string eventFilePath_;
  platform::TWindowHandle ownerWindow_ = nullptr;
  TRunsDestroyedListener runsDestroyedListener_;
  // Held by load and save from start to end: one event's files are never read and written
  // at the same time. The thread that holds it may take it again, so a save started from
  // inside a load (a listener told of the runs the load drops) cannot hang the program.
  std::recursive_mutex fileLock_;
  // Set while load runs: a save from inside it leaves the files alone, as it would write the
  // half-read event over the files being read.
  bool loading_ = false;
  // Files that exist but could not be read at the last load. Saving leaves them alone: an
  // event that opened empty because of a read error must not overwrite what is stored.
  std::vector<std::filesystem::path> unreadableFiles_;
  mutable TCompetitorIndex competitorsById_;  // follows registryVersion_
};
