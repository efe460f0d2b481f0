#pragma once
// A combined protocol: a named result list of the event over several of its runs (the source
// runs), for example the standing of a class after two heats. Each report collects one row
// per competitor of every source run, merges the rows of one competitor into an aggregate
// row, sorts the aggregate rows (and, split by classes, each class list), computes the gaps
// and applies the position penalties as place shifts. The event owns its protocols and
// stores each as a protocol block of default.evt. User-interface thread only; a copy made for
// a report (copyFor, on a copy of the event) belongs to the thread that lays it out. Texts are
// Windows-1251 bytes; times are ms.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TRun;
class TSportEvent;
namespace platform {
class TCanvas;
class TPrintDocument;
class TRecordReader;
class TRecordWriter;
}  // namespace platform
namespace reports {
class TTemplate;
}  // namespace reports

// One lap of a row (a value, copied into the lap lists).
struct TLapItem {
  std::int32_t lapTime = 0;
  std::int32_t extra = 0;  // the competitor's best-lap penalty in that run
  std::int32_t lapNumber = 0;
  std::int32_t excluded = 0;  // 1 when the lap passing was excluded
  // In the lap's sector order; with an inverted direction the run's records are reversed
  // here (all but the last), so index i is always sector i + 1 of the lap.
  std::vector<std::int32_t> sectors;
};

// One result row: a competitor in one source run, or a competitor over all source runs.
class TPC {
 public:
  // Adds one run row into an aggregate row (names from the later run, sums, best lap and best
  // sectors kept). Null does nothing.
  static void addRowValues(TPC& aggregate, const TPC* row);

  // The number of laps: laps of the lap list plus the lap adjustment.
  std::int32_t lapCount() const { return static_cast<std::int32_t>(laps.size()) + lapAdjustment; }
  // True when both rows are the same competitor: the same kind (free or registered) and the
  // same id. A competitor made for an unknown transponder (a registered kind with a negative
  // id, numbered per run) is the same only within its own source run.
  bool sameCompetitor(const TPC& other) const;

  // Free-competitor id for a free competitor, registered competitor id otherwise; -1 fresh.
  std::int32_t key = -1;
  std::int32_t classId = -1;
  std::int32_t registeredId = -1;
  std::string name;
  std::string numberText;
  std::string model;
  std::vector<TLapItem> laps;         // lap order (aggregate: source runs in order)
  std::vector<TLapItem> lapsByTime;   // the laps sorted by compareLaps
  std::vector<TLapItem> countedLaps;  // the laps the qualification-lap rule counts, by compareLaps
  std::int32_t lapAdjustment = 0;
  std::int32_t totalTime = 0;
  std::int32_t timePenalty = 0;
  std::int32_t bestLap = 0;  // 0 = none
  std::int32_t bestLapNumber = 0;
  std::int32_t bestLapExtra = 0;
  std::int32_t lapTimeSum = 0;
  float points = 0;
  std::int32_t placeShift = 0;  // places down (negative: up)
  // Where the competitor stands in the lap being driven, as the run orders it (aggregate: the
  // runs together, so that a run under way decides between competitors equal on laps):
  // lapStarted 1 once it crossed the line (aggregate: in any run); sectorPosition the sectors
  // into that lap and bestSectorCount the highest sector with a best time (aggregate: summed).
  std::int32_t lapStarted = 0;
  std::int32_t sectorPosition = 0;
  std::int32_t bestSectorCount = 0;
  // ms from the run's start to its last lap or sector passing that counts, what the run orders
  // competitors equal on laps and sectors by (aggregate: summed); timed 0 when there is none.
  std::int32_t countingTime = 0;
  std::int32_t timed = 0;
  // Per sector position: the smallest non-zero time over the laps not excluded; 0 = none.
  std::vector<std::int32_t> bestSectorTimes;
  // ms behind when positive, laps behind from -1 to -99999, sectors behind (-gap / 100000) from
  // -100000 on, 0 none.
  std::int32_t gap = 0;
  std::int32_t orderingKey = 0;
  // Identity beside the key: 1 for a free competitor; and for a competitor of an unknown
  // transponder the id of the run it came from (-1 for every other row).
  std::int32_t freeCompetitor = 0;
  std::int32_t ownRunId = -1;
};

// What the rows of a report are built from, copied out of the source runs (copySources), so
// that the rows can be built and laid out away from the user-interface thread while the runs
// go on taking passings. Values as the collection reads them.
struct TProtocolLapSource {
  std::int32_t lapTime = 0;
  std::int32_t lapNumber = 0;
  std::int32_t excluded = 0;
  std::int32_t counted = 0;      // 1 when the competitor's qualification-lap rule counts it
  std::int32_t sectorCount = 0;  // as the passing gives it
};

struct TProtocolCompetitorSource {
  std::int32_t freeCompetitorId = -1;
  std::int32_t id = -1;
  std::int32_t classId = -1;  // of the registered competitor with the id
  std::string name;
  std::string model;
  std::string numberText;
  std::int32_t penaltyOrder = 0;
  std::int32_t bestLapPenalty = 0;
  std::int32_t lapsPenalty = 0;
  std::int32_t totalTime = 0;
  std::int32_t timePenalty = 0;
  float points = 0;
  std::int32_t positionPenalty = 0;
  // The lap under way, as the run's last state has it (see TPC).
  std::int32_t lapStarted = 0;
  std::int32_t sectorPosition = 0;
  std::int32_t bestSectorCount = 0;
  std::int32_t countingTime = 0;
  std::int32_t timed = 0;
  std::vector<TProtocolLapSource> laps;
  // The laps' sector times one lap after the other, each lap's in its own sector order (see
  // TLapItem), as many as the lap keeps.
  std::vector<std::int32_t> sectorTimes;
};

struct TProtocolRunSource {
  bool found = false;  // false: the run is gone, and its item gets no rows
  std::string runName;
  std::vector<TProtocolCompetitorSource> competitors;
};

// One per source run, in the protocol's order.
using TProtocolSources = std::vector<TProtocolRunSource>;

// One source run of a protocol, with its rows after the last report.
class TComplexProtocolItem {
 public:
  explicit TComplexProtocolItem(std::int32_t id) : runId(id) {}
  ~TComplexProtocolItem() { clearRows(); }
  TComplexProtocolItem(const TComplexProtocolItem&) = delete;
  TComplexProtocolItem& operator=(const TComplexProtocolItem&) = delete;

  void clearRows();
  // The first row of this run that is the same competitor as the row (see
  // TPC::sameCompetitor); null when none.
  TPC* findRow(const TPC& row) const;

  std::string runName;  // copied when the rows are collected
  std::int32_t runId;
  std::vector<TPC*> rows;  // owning, in the order of the run's competitors
  std::int32_t largestSectorCount = 0;
};

// The rows of one competitor class, pointing into the protocol's aggregate rows.
class TProtocolClassResults {
 public:
  std::int32_t classId = -1;
  std::vector<TPC*> rows;  // not owned
};

// True when a is placed before b under the sort criterion (0 best lap, 1 laps, then as a run
// orders competitors equal on laps: the line crossed, further round the lap, the earlier last
// counting passing; 2 sum of lap times, 3 most points, 4 fewest points; another value: all
// equal).
bool compareRows(std::int32_t criterion, const TPC* a, const TPC* b);
// Laps not excluded first, then the shorter lap.
bool compareLaps(const TLapItem& a, const TLapItem& b);
bool compareRowsByOrderingKey(const TPC* a, const TPC* b);
// "+<lap time>" for a gap in ms, "+N кр" for N laps behind, "+N сек" for N sectors behind,
// empty for none.
std::string gapText(const TPC& row);
// The laps of the lap list, with "(+N)" or "(-N)" for a lap adjustment; empty without laps.
std::string lapCountText(const TPC& row);

class TComplexProtocol {
 public:
  explicit TComplexProtocol(TSportEvent* event) : event_(event) {}
  ~TComplexProtocol();
  TComplexProtocol(const TComplexProtocol&) = delete;
  TComplexProtocol& operator=(const TComplexProtocol&) = delete;

  const std::string& getName() const { return name_; }
  void setName(const std::string& name) { name_ = name; }
  const std::string& getTemplate() const { return template_; }
  void setTemplate(const std::string& name) { template_ = name; }
  // Lines separated by CR LF.
  const std::string& getHeader() const { return header_; }
  void setHeader(const std::string& text) { header_ = text; }
  std::int32_t getSortMode() const { return sortMode_; }
  void setSortMode(std::int32_t mode) { sortMode_ = mode; }
  std::int32_t getSplitClasses() const { return splitClasses_; }
  void setSplitClasses(std::int32_t split) { splitClasses_ = split; }
  std::int32_t getPrintAllLaps() const { return printAllLaps_; }
  void setPrintAllLaps(std::int32_t print) { printAllLaps_ = print; }
  TSportEvent* getEvent() const { return event_; }

  // ---- Source runs ----
  // Appends an item for the run unless one has its id. Null does nothing.
  void addSourceRun(const TRun* run);
  void clearSourceRuns();
  std::int32_t hasSourceRun(const TRun* run) const;
  const std::vector<TComplexProtocolItem*>& sourceRuns() const { return sourceRuns_; }

  // ---- The protocol block of default.evt ----
  // From "PROTOCOL:" to "ENDPROTOCOL".
  void saveProtocol(platform::TRecordWriter& out) const;
  // Reads the rest of a block whose "PROTOCOL:" line was read. A block that lost its end
  // record ends at a whole record of the event's own level, which is handed back in
  // stoppedAt so that the event reads it; stoppedAt is emptied otherwise.
  void loadProtocol(platform::TRecordReader& in, std::string_view* stoppedAt = nullptr);

  // ---- Rows ----
  // Everything a report does before it prints: every row built anew from the source runs,
  // sorted, gapped, split into class lists and moved by the place shifts.
  void collectResults() { collectResults(copySources()); }
  // What collectResults reads of the runs and the registry, as they are now.
  TProtocolSources copySources() const;
  // The same built from a copy of the sources; reads neither the event nor its runs.
  void collectResults(const TProtocolSources& sources);
  // Rebuilds one item's rows from the run (null: the item is left without rows).
  void collectRunResults(TComplexProtocolItem& item, TRun* run);
  void collectRunResults(TComplexProtocolItem& item, const TProtocolRunSource& source);
  // A protocol of the given event with this one's settings and source runs, without rows:
  // what a report is made of away from this one (event is then a copy, see
  // TSportEvent::registryCopy).
  std::unique_ptr<TComplexProtocol> copyFor(TSportEvent* event) const;
  // Merges one run row into the aggregate rows.
  void accumulateRow(const TPC& row);
  // Writes the gap of every row of the sorted list to its first row: under criteria 1, 3 and 4
  // the gap the run shows, from the laps, the sectors and the times the rows are ordered by.
  void computeGaps(const std::vector<TPC*>& rows) const;

  // ---- Printing: defined with the report templates (kestrova_report_templates) ----
  // Builds the rows anew (collectResults) and prints them.
  void makeReport(platform::TPrintDocument& preview);
  // Lays the protocol out from its template as a new document of preview. Throws
  // reports::TTemplateMissing when the template cannot be used (nothing drawn) and
  // reports::TTemplateError for a bad number in it (the layout ends there).
  void printProtocol(platform::TPrintDocument& preview);
  // The template's head at the current position, which then moves below it.
  void printTemplateHeader(const reports::TTemplate& report, platform::TCanvas& canvas);
  // The template's foot; the top of the footer is lowered to its highest line.
  void printTemplateFooter(const reports::TTemplate& report, platform::TCanvas& canvas);
  // The text of a report template's field key. Keys that read a row read entry index of rows;
  // without rows, or with an index outside them, those give the empty text (a header or footer
  // has no row). An unknown key gives the empty text. Dates and times come from the clock.
  std::string templateFieldText(std::string_view key, std::int32_t index, const std::vector<TPC*>* rows) const;

  const std::vector<TPC*>& rows() const { return rows_; }
  const std::vector<TProtocolClassResults*>& classLists() const { return classLists_; }
  std::int32_t largestSectorCount() const { return largestSectorCount_; }

  // Page layout state: working values of the printer, kept after it laid the pages out.
  std::int32_t layoutY = 0;
  std::int32_t layoutLeft = 0;
  std::int32_t layoutRight = 0;
  std::int32_t layoutBottom = 0;
  std::int32_t layoutFooterTop = 0;
  std::int32_t layoutDataFontSize = 0;

 private:
  void clearRows();
  void sortAndGap(std::vector<TPC*>& rows) const;

  std::string name_;
  std::vector<TComplexProtocolItem*> sourceRuns_;  // owning
  std::vector<TPC*> rows_;                         // owning; after a report in final order
  std::string template_;
  std::string header_;
  TSportEvent* event_;
  std::int32_t sortMode_ = 0;
  std::int32_t splitClasses_ = 0;
  // A new protocol lists no laps until asked to.
  std::int32_t printAllLaps_ = 0;
  std::int32_t largestSectorCount_ = 0;
  std::vector<TProtocolClassResults*> classLists_;  // owning
};
