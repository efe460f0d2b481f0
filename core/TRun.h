#pragma once
// One run (practice, qualification or race heat) of a group: its settings, roster, run log,
// comments and classification views. Owns its competitors and log entries; every other list
// is a view. Lives on the user-interface thread and takes no lock. Strings are Windows-1251
// bytes; run-log times are ms since 1970 (UTC).
//
// Files: the run block of the event file (saveRun / loadRun) and the hits file
// "<event folder>/<run id as %08x>.run", one "HIT:" line per log entry, after an
// "AUTOFINISH:" line when the run window has given an automatic finish. Each entry added with
// saving on is appended to the hits file before addHit returns, so a crash loses no accepted
// entry; full rewrites (start, finish, close, exclusion, clearing, one competitor replayed, the
// run destroyed) replace the file atomically.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/RunFlags.h"
#include "core/TRunCompetitor.h"
#include "core/TRunHit.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"

class TSportEvent;
struct THitLine;
namespace Vantor {
class TGroup;
}
namespace platform {
class TCanvas;
class TPrintDocument;
class TRecordReader;
class TRecordWriter;
}  // namespace platform
namespace reports {
class TTemplate;
}

// A run comment: seconds since 1970 and a text.
struct TCommentItem {
  std::uint32_t time = 0;
  std::string text;
};

// One competitor class of a run with its competitors in result-list order (a view).
struct TClassResults {
  std::int32_t classId = -1;
  std::vector<TRunCompetitor*> competitors;
};

class TRun {
 public:
  // Two passings of one source (transponder and loop) closer than this are one passing: the
  // later is refused, however it reaches the intake.
  static constexpr std::uint64_t kRepeatWindowMs = 5000;

  TRun(std::int32_t runId, const std::string& runName, const std::string& eventFolder, TSportEvent* event,
       Vantor::TGroup* group);
  // Rewrites the hits file when the hits were loaded, then destroys competitors and entries.
  ~TRun();
  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;

  // ---- Settings (each setter stores its argument and does nothing else) ----
  std::int32_t getRunId() const { return runId_; }
  const std::string& getRunName() const { return runName_; }
  void setRunName(const std::string& value) { runName_ = value; }
  const std::string& getPrintHeader() const { return printHeader_; }
  void setPrintHeader(const std::string& value) { printHeader_ = value; }
  const std::string& getReportTemplate() const { return reportTemplate_; }
  // An empty name stores "default.xml".
  void setReportTemplate(const std::string& value) { reportTemplate_ = value.empty() ? "default.xml" : value; }
  platform::TDateTime getStartDate() const { return startDate_; }
  void setStartDate(platform::TDateTime value) { startDate_ = value; }
  platform::TDateTime getStartTime() const { return startTime_; }
  void setStartTime(platform::TDateTime value) { startTime_ = value; }
  std::int32_t getRunMode() const { return runMode_; }
  void setRunMode(std::int32_t value) { runMode_ = value; }
  std::int32_t getRunState() const { return runState_; }
  void setRunState(std::int32_t value) { runState_ = value; }
  std::int32_t getStartMode() const { return startMode_; }
  void setStartMode(std::int32_t value) { startMode_ = value; }
  std::int32_t getMinLapTime() const { return minLapTime_; }
  void setMinLapTime(std::int32_t value) { minLapTime_ = value; }
  std::int32_t getFinishMode() const { return finishMode_; }
  void setFinishMode(std::int32_t value) { finishMode_ = value; }
  std::int32_t getTotalLaps() const { return totalLaps_; }
  void setTotalLaps(std::int32_t value) { totalLaps_ = value; }
  std::int32_t getTotalTime() const { return totalTime_; }
  void setTotalTime(std::int32_t value) { totalTime_ = value; }
  std::int32_t getExtraLaps() const { return extraLaps_; }
  void setExtraLaps(std::int32_t value) { extraLaps_ = value; }
  std::int32_t getQualReq() const { return qualReq_; }
  void setQualReq(std::int32_t value) { qualReq_ = value; }
  std::int32_t getQualNum() const { return qualNum_; }
  void setQualNum(std::int32_t value) { qualNum_ = value; }
  std::int32_t getQualTime() const { return qualTime_; }
  void setQualTime(std::int32_t value) { qualTime_ = value; }
  std::int32_t getSortMode() const { return sortMode_; }
  void setSortMode(std::int32_t value) { sortMode_ = value; }
  std::int32_t getQualLapsMode() const { return qualLapsMode_; }
  void setQualLapsMode(std::int32_t value) { qualLapsMode_ = value; }
  std::int32_t getQualLapsCount() const { return qualLapsCount_; }
  void setQualLapsCount(std::int32_t value) { qualLapsCount_ = value; }
  std::int32_t getZeroLap() const { return zeroLap_; }
  void setZeroLap(std::int32_t value) { zeroLap_ = value; }
  std::int32_t getPrintDetailedLaps() const { return printDetailedLaps_; }
  void setPrintDetailedLaps(std::int32_t value) { printDetailedLaps_ = value; }
  std::int32_t getSplitClasses() const { return splitClasses_; }
  void setSplitClasses(std::int32_t value) { splitClasses_ = value; }
  std::int32_t getPrintFlag() const { return printFlag_; }
  void setPrintFlag(std::int32_t value) { printFlag_ = value; }
  const std::string& getEventFolder() const { return eventFolder_; }
  TSportEvent* getEvent() const { return event_; }

  // The planned start: whole days of the start date plus the day fraction of the start time.
  platform::TDateTime startDateTime() const;
  // The owning group's name; empty without a group.
  std::string getGroupName() const;

  std::int32_t qualLapsListCount() const { return static_cast<std::int32_t>(qualLapsList_.size()); }
  // 0 for an index outside the list.
  std::int32_t getQualLapsListItem(std::uint32_t index) const;
  void clearQualLapsList() { qualLapsList_.clear(); }
  void addQualLapsListItem(std::int32_t lap) { qualLapsList_.push_back(lap); }
  const std::vector<std::int32_t>& qualLapsList() const { return qualLapsList_; }

  // Saves the whole event (when the run has one).
  void saveEvent();

  // ---- Roster ----
  // Adds a registered competitor or refreshes it. Null (run unchanged) when the event has no
  // registration with this id. Neither classifies nor saves the event.
  TRunCompetitor* addCompetitor(std::int32_t competitorId, const std::string& name);
  // Removes every competitor with this id that has not started and that no passing of the
  // log names. Reads the hits first when they are not loaded.
  void deleteCompetitor(std::int32_t competitorId);
  // Removes this one entry by the same rule (not started, named by no passing); two entries
  // may share a registration id after a transponder change. True when it went.
  bool deleteCompetitorEntry(TRunCompetitor* competitor);
  // Empties comments, timing (points and penalties included) and the run log, sets the run
  // state to 0 and writes an empty hits file. The roster and settings stay.
  void clearRun();

  // ---- Run block of the event file ----
  // Writes the block from "RUNID:" to "ENDRUN" (CR LF lines); null writes nothing.
  void saveRun(platform::TRecordWriter* out) const;
  // Reads the block after its "RUNID:" line up to and including "ENDRUN", then classifies. A
  // block without its end stops at the end of the data or before the next "RUNID:", "ENDGROUP"
  // or event record, which is left unread for the group reader. A run stored as timed whose
  // hits file already ends in its close entry is read as closed (RUN_ACTIVE cleared).
  void loadRun(platform::TRecordReader& in);

  // ---- Run log and intake ----
  // Adds a log entry (time in ms since 1970, or -1 for now). Returns the new entry, the
  // existing entry for a repeated passing, or null when the entry is refused. With save not 0
  // the entry is in the hits file when this returns. import 1 is the hits-file reader.
  TRunHit* addHit(std::int64_t time, std::uint32_t transponder, std::uint32_t flags, const std::string& text,
                  std::int32_t save, std::int32_t value, std::uint16_t kind, std::int32_t import);
  // Rewrites the hits file from the run log (atomically). Does nothing before the hits are
  // loaded, so a stored log that was never read is not overwritten.
  void saveHits();
  // Replaces the run log by the hits file.
  void loadHits();
  // Starts making entries appended since the last sync durable; the run window's
  // once-a-second timer calls it (an append does so by itself when the last sync is a second
  // old). The disk is waited for on a thread of its own, never here.
  void flushHits();
  std::filesystem::path hitsFilePath() const;
  std::int32_t hitsLoaded() const { return hitsLoaded_; }

  // Rows of the run-log list: the filtered list while the filter is on, else the display list.
  // Reads the hits (and classifies) first when they are not loaded.
  std::int32_t hitCount();
  TRunHit* getHit(std::uint32_t row) const;
  std::int32_t hasNoHits() const { return runLog_.empty() ? 1 : 0; }
  // -1 turns the filter off; another transponder fills the filtered list and turns it on.
  void filterHits(std::int32_t transponder);
  bool isLogFilterOn() const { return logFilterOn_ != 0; }
  std::uint32_t getLogFilterTransponder() const { return logFilterTransponder_; }
  // Null rebuilds the display list; an entry is placed into it. A sector passing is listed
  // while it is the latest sector of its lap and no later passing of its transponder is logged.
  void updateDisplayList(TRunHit* hit);

  // Editing (rows index the list that getHit reads; deleteHitAt's row the display list).
  // deleteHit, undeleteHit and setHitExcluded rewrite the hits file, so the operator's edit
  // survives a crash. deleteHitAt is one row of a multi-row deletion and writes nothing: its
  // caller rewrites the file once (saveHits) after the last row.
  void deleteHit(std::uint32_t row);
  void deleteHitAt(std::uint32_t displayRow);
  void undeleteHit(std::uint32_t row);
  void setHitExcluded(std::uint32_t row, std::int32_t excluded);
  void withdrawHit(TRunHit* hit);
  void resortHits(std::int32_t firstRow, std::int32_t lastRow);
  void replayHitsFrom(std::int32_t displayRow, std::uint64_t time);
  void replayHit(TRunHit* hit);

  // 0 green or none, 1 yellow, 2 red, 3 finish, 4 warm-up (of the newest entry).
  std::int32_t flagState() const;
  std::uint64_t startHitTime() const;
  std::uint64_t finishHitTime() const;
  std::int32_t isStarted() const;
  std::int32_t isFinished() const;
  // Re-times the start entry while it is the newest entry of the log, and clears the
  // waiting-for-first-competitor flag.
  void setStartHitTime(std::uint64_t time);
  // Re-times this start entry of the log wherever it stands (a start that waited for its first
  // competitor, settled once the passings that started it are logged), replays every
  // competitor from it, and clears the waiting-for-first-competitor flag. Nothing else for an
  // entry that is no start entry of this log.
  void retimeStart(TRunHit* start, std::uint64_t time);
  std::int32_t isWaitingForFirstCompetitor() const { return waitingForFirstCompetitor_; }

  const std::vector<TRunHit*>& runLog() const { return runLog_; }
  const std::vector<TRunHit*>& displayList() const { return displayList_; }
  const std::vector<TRunHit*>& filteredList() const { return filteredList_; }

  // Program-wide count of ordinary entries added with saving on since the last start, finish
  // or close entry (wraps at 1000).
  static std::int32_t saveCounter();
  static void resetSaveCounter();

  // ---- Replay ----
  // Applies one log entry to the competitors, making a competitor for an unknown transponder.
  void applyHit(TRunHit* hit, std::int32_t zeroLap);
  // Replays the whole log into one competitor, classifies and rewrites the hits file.
  void replayCompetitor(TRunCompetitor* competitor);

  // ---- Classification ----
  // Orders the result list by SORTMODE with penalties (competitors that the sort mode holds
  // equal by registration id, unknown transponders last in the order they appeared, so a live,
  // a reloaded and a recalculated run agree), refills the classification, the best-lap list and
  // the class results, the run's best sector times, positions, places, gap leaders, position
  // penalties and position changes. About one sort of the competitors; reads the lap lists as
  // the replay keeps them. Another SORTMODE than 0 to 4 leaves the order as it is.
  void sortCompetitors();
  // Log indexes, leading-lap marks, leader laps and the standings (and positions) of the log
  // entries from fromIndex on; an index outside the log means the whole log. The entry before
  // fromIndex carries the running leader lap, so the lap of the changed entry is not needed to
  // find where to restart; it is kept for the callers. With a time-over entry in the log it
  // sets RUN_TIME_EXPIRED and, in a run by time with extra laps, TOTALLAPS from the leader lap
  // at that entry.
  void updateStandings(std::int32_t fromIndex, std::int32_t lap);
  // The standings just after the log entry at `index`: the newest ranked passing of each
  // transponder, best first (compareStandings); a passing's position is its rank there. Empty
  // for an index outside the log.
  std::vector<TRunHit*> standingsAt(std::size_t index) const;
  // Recomputes the whole run from its log in one pass, reading the stored log first when it was
  // not read yet (timing only: points and penalties stay),
  // sets RUN_FINISHED as the log says, TOTALLAPS of a timed run with extra laps, the standings
  // and the classification; with save not 0 rewrites the hits file. Returns 0.
  std::int32_t recalculate(std::int32_t save);
  // Sets the program-wide sort column (the tie-break of every run) and this run's results sort
  // column, then classifies.
  void setSortColumn(std::int32_t column);
  // Class results: count, class id at an index (-1 outside), points.
  std::int32_t classCount() const { return static_cast<std::int32_t>(classResults.size()); }
  std::int32_t getClassId(std::int32_t index) const;
  // Points 0 for every competitor of the first class result with the id; nothing without one.
  void clearClassPoints(std::int32_t classId);
  // Points by the class's points schema (event's store) and the place in the class result;
  // a class, schema or place that does not exist gives 0.
  void assignClassPoints(std::int32_t classId);
  // Each competitor's gap to the first of its class result by SORTMODE; until cleared or set
  // again it replaces every gap of the competitor.
  void classGaps();
  void classGapsForList(std::vector<TRunCompetitor*> list);
  void clearClassGaps();
  // Hands QUALLAPSMODE, QUALLAPSCOUNT and the lap list to every competitor; no replay.
  void applyQualificationLaps();
  std::int32_t competitorCount() const { return static_cast<std::int32_t>(competitors.size()); }
  TRunCompetitor* getCompetitor(std::uint32_t index) const;
  TRunCompetitor* findCompetitor(std::int32_t competitorId) const;
  std::int32_t maxSectorCount() const;
  // The first of the classification (null when empty) and its crossings (-1 without one).
  TRunCompetitor* leader() const { return classification.empty() ? nullptr : classification.front(); }
  std::int32_t leaderLaps() const;
  // Laps still to drive, the lap being driven included; 0 once finished.
  std::int32_t lapsToGo() const;
  // Run time since the start entry by the clock's whole second, ms; 0 before the start and
  // while the run waits for its first competitor.
  std::int32_t elapsedTime() const;
  // TOTALTIME less the elapsed time, ms; 0 once reached or finished.
  std::int32_t timeToGo() const;
  // 1 when any competitor has points other than 0.
  std::int32_t hasPoints() const;

  // ---- Reports (defined with the report engines in reports/; the model never calls them) ----
  // The results report from the run's template: table, lap grid, comments. Throws
  // reports::TTemplateMissing without a usable template and reports::TTemplateError for a bad
  // number in it; paint through reports::paintReport.
  void printResults(platform::TPrintDocument& preview);
  // The starting grid from the run's template: head, foot and one box per grid place.
  void printGrid(platform::TPrintDocument& preview);
  // The template's head from reportTop on; reportTop moves below it.
  void drawReportHeader(const reports::TTemplate& report, platform::TCanvas& canvas);
  // The template's foot; lowers reportTableLimit to its top and moves reportTop, which the
  // caller puts back.
  void drawReportFooter(const reports::TTemplate& report, platform::TCanvas& canvas);
  // The Windows-1251 text of a field key. Row keys read rows->at(row) (std::out_of_range
  // outside the list); without a row list (heads and foots) they give the empty text.
  std::string reportFieldValue(std::string_view key, std::int32_t row, const std::vector<TRunCompetitor*>* rows) const;

  // ---- Fields read and written directly by the event model, run window and reports ----
  std::int32_t closeImmediately = 0;
  // The automatic finish the run window gave last: the lap count, run time and start time it
  // was given for. While they stay the same it gives no other, so a finish the operator
  // deleted stays deleted. It goes into the hits file with the log, whose missing finish it
  // explains, and comes back with it; clearing the run forgets it.
  struct TAutoFinish {
    std::int32_t totalLaps = 0;
    std::int32_t totalTime = 0;
    std::uint64_t start = 0;
    bool operator==(const TAutoFinish&) const = default;
  };
  std::optional<TAutoFinish> autoFinishGiven;
  std::string pointsSchemaName;
  std::int32_t invertDirection = 0;  // first INVERTDIRECTION value
  std::int32_t sectorCount = 0;      // second INVERTDIRECTION value as read: the least sector count
  std::vector<TCommentItem> comments;
  std::vector<TRunCompetitor*> competitors;     // owning; the result list
  std::vector<TRunCompetitor*> classification;  // view
  std::vector<TRunCompetitor*> bestLapList;     // view
  std::vector<TClassResults> classResults;      // views
  std::vector<TRunCompetitor*> startingGrid;    // view; null is an empty place
  std::vector<TRun*> reportCompanionRuns;       // view; nothing fills it
  Vantor::TGroup* group;
  std::int32_t bestSectorTimes[16] = {};
  std::int32_t resultsSortColumn = 0;
  std::int32_t gridVariant = 0;
  std::int32_t poleSide = 1;
  std::int32_t printSelection = 0;
  // Working values of the report engines while they draw (page units of 0.01 mm, font points).
  std::int32_t reportTop = 0;
  std::int32_t reportLeft = 0;
  std::int32_t reportRight = 0;
  std::int32_t reportBottom = 0;
  std::int32_t reportTableLimit = 0;
  std::int32_t reportFontSize = 0;

 private:
  // Log upkeep.
  std::size_t logUpperBound(std::uint64_t time) const;
  std::size_t logLowerBound(std::uint64_t time) const;
  std::size_t indexInLog(const TRunHit* hit) const;
  void insertIntoLog(TRunHit* hit);
  void removeFromLog(TRunHit* hit);
  void renumberFrom(std::size_t index);
  void retimeEntry(TRunHit* hit, std::uint64_t time);
  void removeFromDisplayList(TRunHit* hit);
  void insertIntoDisplayList(TRunHit* hit, std::size_t searchFrom);
  void rebuildFilteredList();
  // Puts the entries of log positions [first, last) that keep takes into list, in log order, in
  // place of the list's entries of those positions.
  template <typename Keep>
  void mendStretch(std::vector<TRunHit*>& list, std::size_t first, std::size_t last, Keep keep);
  // Whether the log holds a passing of the entry's transponder after it.
  bool hasLaterPassing(const TRunHit* hit) const;
  void ensureHitsLoaded();
  std::vector<TRunHit*>& rowList() { return logFilterOn_ ? filteredList_ : displayList_; }
  const std::vector<TRunHit*>& rowList() const { return logFilterOn_ ? filteredList_ : displayList_; }
  std::size_t firstOlderIndex(std::uint64_t time) const;
  // Returns the index of the earliest entry that a warm-up turned into a warm-up entry, or
  // npos; from there the display list and the standings need a rebuild.
  std::size_t applyFlagEntry(TRunHit* hit, std::size_t firstOlder, bool haveOlder, std::int32_t import);
  void finishEditing();
  void updateFinishedState();
  // Demotes the start entries that reading the log back would demote at a warm-up entry after
  // them; returns the earliest entry whose flags changed, or npos. Replays nothing.
  std::size_t demoteStartsBeforeWarmUps();
  // Replays every competitor from the entry at this log index on.
  void replayEveryCompetitorFrom(std::size_t index);
  // RUN_TIME_EXPIRED and the laps to finish from the log's time-over entry (nothing without).
  void followTimeOver();
  // After the log is read: the run waits for its first competitor when it starts by one and
  // no passing came under the green flag after its newest start entry.
  void restoreWaitingForFirstCompetitor();

  // Classification steps.
  void sortResultList();
  void fillClassResults();
  void placeWithPenalties(std::vector<TRunCompetitor*>& list);

  // Replay helpers.
  TRunCompetitor* firstWithTransponder(std::uint32_t transponder) const;
  TRunCompetitor* makeUnknownCompetitor(std::uint32_t transponder, std::int32_t zeroLap);
  std::int32_t freeUnknownId() const;
  void shareSectorSettings(const TRunCompetitor* source);
  void replayFlagEntriesInto(TRunCompetitor* competitor, std::int32_t zeroLap);
  void replayEveryCompetitor(TRunHit* hit);
  // Takes the competitor out of every view and clears each log reference to it.
  void forgetCompetitor(TRunCompetitor* competitor);
  void adopt(TRunCompetitor* competitor);

  // Standings. Every entry has its standings, but only those of every kStandingsStride-th entry
  // are kept for good (slot j: entry j * kStandingsStride), each at exactly its size, with those
  // of the kRecentStandings newest entries, where a live passing, or one delivered a few seconds
  // late, restarts; any other is rebuilt from the nearest kept one before it, so an out-of-order
  // passing costs at most a stride of entries more than the entries after it. Held per entry,
  // 200 cars made the standings of a 24-hour race weigh hundreds of megabytes.
  static constexpr std::size_t kStandingsStride = 32;
  static constexpr std::size_t kRecentStandings = 8;
  struct TRecentStandings {
    const TRunHit* after = nullptr;  // the entry they follow (null: none kept)
    std::size_t index = 0;           // its log index then; entry `index` uses place index % kRecentStandings
    std::vector<TRunHit*> standings;
  };
  // The standings after entry `index`, taken from what is kept; false when nothing kept
  // reaches that far back (the whole log must be ranked again).
  bool restoreStandings(std::size_t index, std::vector<TRunHit*>& standings) const;
  std::vector<std::vector<TRunHit*>> keptStandings_;
  TRecentStandings recentStandings_[kRecentStandings];

  // Hits file.
  void writeHitsFile();
  // Whether the stored log's newest flag or run entry is a close entry (read from the file,
  // the log in memory untouched).
  bool storedLogEndsInClose() const;
  void appendHitLine(const TRunHit* hit);
  // Destroys every log entry and what points into them (loading starts with it).
  void dropLog();
  // Adds one entry read from the hits file.
  void addFileHit(const THitLine& parsed);

  std::int32_t logFilterOn_ = 0;
  std::int32_t runId_;
  std::int32_t printFlag_ = 0;
  std::string eventFolder_;
  std::string runName_;
  std::string printHeader_;
  platform::TDateTime startDate_ = 0;
  platform::TDateTime startTime_ = 0;
  std::int32_t runMode_ = 0;
  std::int32_t runState_ = 0;
  std::int32_t minLapTime_ = 0;
  std::int32_t finishMode_ = 0;
  std::int32_t totalLaps_ = 0;
  std::int32_t totalTime_ = 0;
  std::int32_t qualReq_ = 0;
  std::int32_t qualNum_ = 0;
  std::int32_t qualTime_ = 0;
  std::int32_t sortMode_ = 0;
  std::int32_t qualLapsMode_ = 0;
  std::int32_t qualLapsCount_ = 0;
  std::int32_t zeroLap_ = 0;
  std::int32_t extraLaps_ = 0;
  std::int32_t printDetailedLaps_ = 0;
  std::vector<std::int32_t> qualLapsList_;
  std::int32_t splitClasses_ = 0;
  std::vector<TRunHit*> runLog_;        // owning, in time order (equal times in arrival order)
  std::vector<TRunHit*> displayList_;   // view
  std::vector<TRunHit*> filteredList_;  // view
  std::vector<TRunHit*> flagEntries_;   // view: the entries without HIT_PASSING, in log order
  std::string reportTemplate_ = "default.xml";
  std::uint32_t logFilterTransponder_ = 0;
  std::int32_t waitingForFirstCompetitor_ = 0;
  std::int32_t startMode_ = 0;
  TSportEvent* event_;
  std::int32_t hitsLoaded_ = 0;

  // Hits-file appending: the open file, whether it needs a full rewrite before the next
  // append (a torn last line, a failed rewrite), and the sync bookkeeping (monotonic ms).
  platform::TAppendFile hitsAppend_;
  bool hitsNeedRewrite_ = false;
  bool hitsUnsynced_ = false;
  bool hitsEverSynced_ = false;
  std::uint64_t lastHitsSyncMs_ = 0;
  std::uint64_t nextRewriteAttemptMs_ = 0;

  // The hits file exists but could not be read when the log was loaded (an I/O error, no
  // permission): the log in memory lacks what the file holds, so nothing is written over the
  // file or appended to it until a later read succeeds; entries added meanwhile stay in
  // memory only.
  bool hitsFileUnreadable_ = false;

  // Files and replays into a competitor made for a transponder the passings of that
  // transponder that the log holds before `before` (every one for null), when they are the
  // competitor's (it is the first with the transponder), as a reload of the files gives them
  // to it. Called after replayFlagEntriesInto.
  void replayOwnPassingsInto(TRunCompetitor* competitor, std::int32_t zeroLap, const TRunHit* before);
};
