/*
 * Merges the results of several runs into one ranking, with gaps to the leader and optional
 * rankings per class. copySources takes the values of each source run into plain copies;
 * collectResults turns them into rows per run, sums these into one row per competitor, sorts,
 * computes gaps and then moves rows that have a place shift. The combined rows belong to the
 * protocol and the class lists point to the same objects, so a gap written through one list shows
 * in the other. saveProtocol and loadProtocol handle the settings and run ids as text records, not
 * the results.
 */
#include "event/TComplexProtocol.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/LapTimeText.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "core/TRunHit.h"
#include "event/RecordText.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/RecordFile.h"
#include "platform/TextFormat.h"

namespace {

constexpr std::size_t kSectorSlots = 16;

std::int32_t clampToInt(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
}

// The sums are kept as the run's 32-bit values; a protocol over many long runs must not wrap.
std::int32_t addClamped(std::int32_t a, std::int32_t b) { return clampToInt(std::int64_t{a} + b); }

// Keeps the smaller non-zero time of a best-sector entry.
void keepBetterSector(std::int32_t& best, std::int32_t time) {
  if (time != 0 && (best == 0 || time < best)) best = time;
}

// Whether the competitor's qualification-lap rule counts a lap with this number.
bool lapCounts(const TRunCompetitor& c, std::int32_t lapNumber) {
  // With a count of 3, mode 1 takes laps up to 3 and mode 2 those from 4 on; mode 3 takes the
  // listed numbers. An unknown mode counts no lap, which leaves the row without a best lap.
  switch (c.getQualLapsMode()) {
  case 0:
    return true;
  case 1:
    return lapNumber <= c.getQualLapsCount();
  case 2:
    return lapNumber > c.getQualLapsCount();
  case 3: {
    const std::vector<std::int32_t>& list = c.getQualLapsList();
    return std::find(list.begin(), list.end(), lapNumber) != list.end();
  }
  default:
    return false;
  }
}

// The value criteria 0 and 2 sort by; 0 means no result.
std::int64_t timeKey(std::int32_t criterion, const TPC& row) {
  if (criterion == 0) return std::int64_t{row.bestLap} + row.bestLapExtra;
  return std::int64_t{row.lapTimeSum} + row.timePenalty;
}

// One signed number carries three kinds of gap: above 0 is time, -1 to -99999 is laps, and -100000
// or lower is sectors times this unit. So -3 is three laps and -200000 is two sectors.
constexpr std::int64_t kSectorUnit = 100000;

// The time competitors equal on laps and sectors are ordered by, with the time penalty; 0 for
// none, as a run has it.
std::int64_t countingKey(const TPC& row) {
  // The penalty is added only to timed rows; an untimed one with a penalty would otherwise look as
  // if it had a time.
  return row.timed != 0 ? std::int64_t{row.countingTime} + row.timePenalty : 0;
}

// Laps and sectors count behind only, and time is ms behind only: a row ahead of the first one
// (sorted by points, say) has no gap to show.
std::int64_t behindOnly(std::int64_t difference) { return std::min<std::int64_t>(difference, 0); }
std::int64_t timeBehind(std::int64_t difference) { return std::max<std::int64_t>(difference, 0); }

// The gap under criteria 1, 3 and 4, as the run gives it to its leader: laps, then the
// sectors into the lap under way, then the counting times.
std::int64_t lapsGap(const TPC& row, const TPC& first) {
  const std::int32_t laps = row.lapCount();
  const std::int32_t firstLaps = first.lapCount();
  // However many laps behind, never so many that they would read as sectors.
  if (laps != firstLaps) return std::max<std::int64_t>(behindOnly(std::int64_t{laps} - firstLaps), 1 - kSectorUnit);
  // The first row has crossed the line and this one has not, so it is measured against
  // first.bestSectorCount, not the first row's position in its new lap: position 2 against 3 gives
  // -100000, one sector.
  if (row.lapStarted == 0 && first.lapStarted != 0) {
    return behindOnly((std::int64_t{row.sectorPosition} - first.bestSectorCount) * kSectorUnit);
  }
  if (row.sectorPosition != first.sectorPosition) {
    return behindOnly((std::int64_t{row.sectorPosition} - first.sectorPosition) * kSectorUnit);
  }
  const std::int64_t time = countingKey(row);
  if (time == 0) return 0;
  return timeBehind(time - countingKey(first));
}

// Moves each row with a place shift, smaller ordering key first, to its index plus the shift,
// held to the first and last place.
void applyPlaceShifts(std::vector<TPC*>& rows) {
  // Rows A B C D with a shift of 2 on B: B goes from index 1 to 3 and the result is A C D B. Later
  // moves start from the order the earlier ones left, so the sequence of moves matters.
  std::vector<TPC*> shifted;
  for (TPC* row : rows) {
    if (row->placeShift != 0) shifted.push_back(row);
  }
  std::stable_sort(shifted.begin(), shifted.end(), compareRowsByOrderingKey);
  const auto last = static_cast<std::int64_t>(rows.size()) - 1;
  for (TPC* row : shifted) {
    const auto at = std::find(rows.begin(), rows.end(), row);
    const std::int64_t j = at - rows.begin();
    const std::int64_t t = std::clamp<std::int64_t>(j + row->placeShift, 0, last);
    rows.erase(at);
    // After the erase the list is one shorter, so t equal to last is its end and still a valid
    // place to insert.
    rows.insert(rows.begin() + t, row);
  }
}

}  // namespace

// ---- Rows ----

bool TPC::sameCompetitor(const TPC& other) const {
  // The same key may stand for a free and a registered competitor, and ownRunId keeps equal
  // negative ids of different runs apart.
  return key == other.key && freeCompetitor == other.freeCompetitor && ownRunId == other.ownRunId;
}

// Adds one run's row to the combined one. Calls must follow the order of the source runs, since
// the texts come from the latest row and laps are appended.
void TPC::addRowValues(TPC& aggregate, const TPC* row) {
  if (row == nullptr) return;
  aggregate.name = row->name;
  aggregate.numberText = row->numberText;
  aggregate.model = row->model;
  aggregate.totalTime = addClamped(aggregate.totalTime, row->totalTime);
  aggregate.timePenalty = addClamped(aggregate.timePenalty, row->timePenalty);
  aggregate.lapAdjustment = addClamped(aggregate.lapAdjustment, row->lapAdjustment);
  aggregate.placeShift = addClamped(aggregate.placeShift, row->placeShift);
  aggregate.points += row->points;
  aggregate.lapTimeSum = addClamped(aggregate.lapTimeSum, row->lapTimeSum);
  // The ordering key and the 0 or 1 flags take the maximum, because adding them would change what
  // they are compared as.
  aggregate.orderingKey = std::max(aggregate.orderingKey, row->orderingKey);
  aggregate.lapStarted = std::max(aggregate.lapStarted, row->lapStarted);
  aggregate.sectorPosition = addClamped(aggregate.sectorPosition, row->sectorPosition);
  aggregate.bestSectorCount = addClamped(aggregate.bestSectorCount, row->bestSectorCount);
  aggregate.countingTime = addClamped(aggregate.countingTime, row->countingTime);
  aggregate.timed = std::max(aggregate.timed, row->timed);

  // laps keeps the order of the runs, while lapsByTime is built again from it because the new laps
  // may belong anywhere in the sorted list.
  aggregate.laps.insert(aggregate.laps.end(), row->laps.begin(), row->laps.end());
  aggregate.lapsByTime = aggregate.laps;
  std::stable_sort(aggregate.lapsByTime.begin(), aggregate.lapsByTime.end(), compareLaps);
  aggregate.countedLaps.insert(aggregate.countedLaps.end(), row->countedLaps.begin(), row->countedLaps.end());
  std::stable_sort(aggregate.countedLaps.begin(), aggregate.countedLaps.end(), compareLaps);

  if (aggregate.bestSectorTimes.size() < row->bestSectorTimes.size()) {
    aggregate.bestSectorTimes.resize(row->bestSectorTimes.size(), 0);
  }
  for (std::size_t i = 0; i < row->bestSectorTimes.size(); ++i) {
    keepBetterSector(aggregate.bestSectorTimes[i], row->bestSectorTimes[i]);
  }

  // Laps are compared with their extra: 60500 with 1000 extra loses to 61000 with none. The three
  // fields move together so that number and extra belong to the time kept.
  if (aggregate.bestLap == 0 ||
      (row->bestLap != 0 &&
       std::int64_t{row->bestLap} + row->bestLapExtra < std::int64_t{aggregate.bestLap} + aggregate.bestLapExtra)) {
    aggregate.bestLap = row->bestLap;
    aggregate.bestLapExtra = row->bestLapExtra;
    aggregate.bestLapNumber = row->bestLapNumber;
  }
}

void TComplexProtocolItem::clearRows() {
  for (TPC* row : rows) delete row;
  rows.clear();
}

TPC* TComplexProtocolItem::findRow(const TPC& row) const {
  for (TPC* candidate : rows) {
    if (candidate->sameCompetitor(row)) return candidate;
  }
  return nullptr;
}

bool compareLaps(const TLapItem& a, const TLapItem& b) {
  // When just one lap is excluded the other goes first, whatever the times. Callers use a stable
  // sort, so equal laps keep the order in which they were added.
  if ((a.excluded != 0) != (b.excluded != 0)) return b.excluded != 0;
  return a.lapTime < b.lapTime;
}

bool compareRowsByOrderingKey(const TPC* a, const TPC* b) { return a->orderingKey < b->orderingKey; }

bool compareRows(std::int32_t criterion, const TPC* a, const TPC* b) {
  switch (criterion) {
  case 0:
  case 2: {
    const std::int64_t ka = timeKey(criterion, *a);
    const std::int64_t kb = timeKey(criterion, *b);
    if ((ka == 0) != (kb == 0)) return kb == 0;
    return ka < kb;
  }
  case 1: {
    const std::int32_t la = a->lapCount();
    const std::int32_t lb = b->lapCount();
    if ((la == 0) != (lb == 0)) return lb == 0;
    if (la != lb) return la > lb;
    // Equal laps, as the run orders them: a competitor who crossed the line goes before one who
    // did not, one further round the lap under way before one behind him there. Only then the
    // time of the last passing counts: a sector loop passed is progress, not a later time.
    if (a->lapStarted != b->lapStarted) return a->lapStarted > b->lapStarted;
    if (a->sectorPosition != b->sectorPosition) return a->sectorPosition > b->sectorPosition;
    const std::int64_t ta = countingKey(*a);
    const std::int64_t tb = countingKey(*b);
    if ((ta == 0) != (tb == 0)) return tb == 0;
    return ta < tb;
  }
  case 3:
    return a->points > b->points;
  case 4:
    return a->points < b->points;
  // Calls all rows equal, so the stable sort leaves them in the order they were collected.
  default:
    return false;
  }
}

std::string gapText(const TPC& row) {
  if (row.gap > 0) return "+" + formatLapTime(static_cast<std::uint32_t>(row.gap));
  // Must be tested before laps, since both are negative: -200000 prints 2 here, -3 prints 3 below.
  // Widening before the minus lets the lowest 32-bit gap be negated.
  if (row.gap <= -kSectorUnit) {
    return platform::formatText("+%lld \xF1\xE5\xEA", -static_cast<long long>(row.gap) / kSectorUnit);
  }
  if (row.gap < 0) return platform::formatText("+%lld \xEA\xF0", -static_cast<long long>(row.gap));
  return {};
}

std::string lapCountText(const TPC& row) {
  if (row.laps.empty()) return {};
  std::string text = std::to_string(row.laps.size());
  // Shown beside the count, not added to it: 12 laps with an adjustment of -1 give "12(-1)".
  if (row.lapAdjustment != 0) text += platform::formatText("(%+d)", row.lapAdjustment);
  return text;
}

// ---- The protocol ----

TComplexProtocol::~TComplexProtocol() {
  clearRows();
  clearSourceRuns();
}

void TComplexProtocol::clearRows() {
  // The class lists point to rows held in rows_, so each row is deleted once, through rows_.
  for (TProtocolClassResults* list : classLists_) delete list;
  classLists_.clear();
  for (TPC* row : rows_) delete row;
  rows_.clear();
}

void TComplexProtocol::addSourceRun(const TRun* run) {
  // A run listed twice would be added twice to the sums, so duplicates are ignored, as is null.
  if (run == nullptr || hasSourceRun(run) != 0) return;
  // Only the id is kept, so the run may go away later; copySources looks it up again.
  sourceRuns_.push_back(new TComplexProtocolItem(run->getRunId()));
}

void TComplexProtocol::clearSourceRuns() {
  for (TComplexProtocolItem* item : sourceRuns_) delete item;
  sourceRuns_.clear();
}

std::int32_t TComplexProtocol::hasSourceRun(const TRun* run) const {
  if (run == nullptr) return 0;
  for (const TComplexProtocolItem* item : sourceRuns_) {
    if (item->runId == run->getRunId()) return 1;
  }
  return 0;
}

void TComplexProtocol::saveProtocol(platform::TRecordWriter& out) const {
  out.textLine("PROTOCOL:", recordtext::singleLine(name_));
  out.textLine("PROTTEMPLATE:", recordtext::singleLine(template_));
  for (const std::string& line : recordtext::splitLines(header_)) out.textLine("PROTHEADER:", line);
  for (const TComplexProtocolItem* item : sourceRuns_) out.print("SOURCERUNID:%d%c\n", item->runId, 0);
  out.print("PROTSORTMODE:%d%c\n", sortMode_, 0);
  out.print("PROTSPLITCLASSES:%d\n", splitClasses_);
  out.print("PROTPRINTALLLAPS:%d\n", printAllLaps_);
  out.print("ENDPROTOCOL%c\n", 0);
}

// Reads up to ENDPROTOCOL, a record of the event level or the end of input; unknown lines are
// passed over. Header lines and runs are added to what is there, so it expects a fresh protocol,
// and the event must already hold its runs, as SOURCERUNID is resolved at once.
void TComplexProtocol::loadProtocol(platform::TRecordReader& in, std::string_view* stoppedAt) {
  if (stoppedAt != nullptr) *stoppedAt = {};
  std::string_view line;
  while (in.next(line)) {
    if (platform::hasKey(line, "ENDPROTOCOL")) return;
    int value = 0;
    if (platform::hasKey(line, "PROTTEMPLATE:")) {
      template_ = std::string(platform::textValue(line, "PROTTEMPLATE:"));
    } else if (platform::hasKey(line, "PROTHEADER:")) {
      recordtext::appendLine(header_, platform::textValue(line, "PROTHEADER:"));
    } else if (platform::scanText(line, "SOURCERUNID:%d", &value) == 1) {
      // A run that is gone is dropped here; the next save leaves it out.
      if (event_ != nullptr) addSourceRun(event_->findRunById(value));
    } else if (platform::scanText(line, "PROTSORTMODE:%d", &value) == 1) {
      sortMode_ = value;
    } else if (platform::scanText(line, "PROTSPLITCLASSES:%d", &value) == 1) {
      splitClasses_ = value;
    } else if (platform::scanText(line, "PROTPRINTALLLAPS:%d", &value) == 1) {
      printAllLaps_ = value;
    } else if (Vantor::TGroup::isEventLevelLine(line)) {
      // The block lost its end: the record belongs to the event.
      if (stoppedAt != nullptr) *stoppedAt = line;
      // The reader has moved past this line, so the caller must handle it from stoppedAt; with a
      // null pointer it is dropped.
      return;
    }
  }
}

namespace {

// What the rows read of one run, as it is now.
TProtocolRunSource copyRun(TRun& run, const TSportEvent* event) {
  TProtocolRunSource source;
  source.found = true;
  source.runName = run.getRunName();
  run.hitCount();
  source.competitors.reserve(run.competitors.size());
  const std::uint64_t firstEntry = run.runLog().empty() ? 0 : run.runLog().front()->time;
  for (const TRunCompetitor* c : run.competitors) {
    TProtocolCompetitorSource& copy = source.competitors.emplace_back();
    copy.freeCompetitorId = c->freeCompetitorId;
    copy.id = c->getId();
    if (c->freeCompetitorId < 0 && event != nullptr) {
      if (const TCompetitorInfo* info = event->findCompetitorById(c->getId())) copy.classId = info->getClassId();
    }
    copy.name = c->getName();
    copy.model = c->getModel();
    copy.numberText = c->numberText();
    copy.penaltyOrder = c->getPenaltyOrder();
    copy.bestLapPenalty = c->getBestLapPenalty();
    copy.lapsPenalty = c->getLapsPenalty();
    copy.totalTime = c->getTotalTime();
    copy.timePenalty = c->getTimePenalty();
    copy.points = c->getPoints();
    copy.positionPenalty = c->getPositionPenalty();
    if (const TRHC* last = c->lastState()) {
      copy.lapStarted = last->lapStart != 0 ? 1 : 0;
      copy.sectorPosition = last->sectorPosition;
      copy.bestSectorCount = last->bestSectorCount;
      if (last->lastCountingTime != 0) {
        // From the start; a run never started counts from its first entry, the same for all.
        const std::uint64_t from = last->startTime != 0 ? last->startTime : firstEntry;
        copy.timed = 1;
        // The times are subtracted as unsigned numbers, so only when the passing is later than the
        // start; otherwise the difference would wrap.
        copy.countingTime =
            last->lastCountingTime > from ? clampToInt(static_cast<std::int64_t>(last->lastCountingTime - from)) : 0;
      }
    }
    copy.laps.reserve(static_cast<std::size_t>(std::max(c->getLaps(), 0)));
    const std::int32_t sectorsOfLap = c->sectorCount;
    for (std::int32_t i = 0; i < c->getLaps(); ++i) {
      const TRunHit* p = c->lapHit(i);
      // A missing hit is skipped, so copy.laps can be shorter than getLaps() and lapNumber, not
      // the index, names the lap.
      if (p == nullptr) continue;
      TProtocolLapSource& lap = copy.laps.emplace_back();
      lap.lapTime = clampToInt(p->lapTime);
      lap.lapNumber = p->lap;
      lap.excluded = (p->flags & HIT_EXCLUDED) != 0 ? 1 : 0;
      lap.counted = lapCounts(*c, lap.lapNumber) ? 1 : 0;
      lap.sectorCount = p->sectorCount;
      const std::int32_t count = std::clamp<std::int32_t>(p->sectorCount, 0, kSectorSlots);
      for (std::int32_t s = 0; s < count; ++s) {
        // An inverted lap holds its sectors counted back, all but the final one.
        std::int32_t k = s;
        // With 4 sectors, s of 0, 1, 2, 3 reads slots 2, 1, 0, 3.
        if (c->invertedDirection != 0 && s < sectorsOfLap - 1) k = sectorsOfLap - 2 - s;
        // A slot out of range still pushes a 0, so each lap adds exactly count entries and the
        // laps after it stay aligned in the flat list.
        copy.sectorTimes.push_back(k >= 0 && k < static_cast<std::int32_t>(kSectorSlots) ? clampToInt(p->sectorTimes[k])
                                                                                          : 0);
      }
    }
  }
  return source;
}

}  // namespace

void TComplexProtocol::collectRunResults(TComplexProtocolItem& item, TRun* run) {
  collectRunResults(item, run != nullptr ? copyRun(*run, event_) : TProtocolRunSource());
}

void TComplexProtocol::collectRunResults(TComplexProtocolItem& item, const TProtocolRunSource& source) {
  item.clearRows();
  item.largestSectorCount = 0;
  if (!source.found) return;
  item.runName = source.runName;

  for (const TProtocolCompetitorSource& c : source.competitors) {
    TPC identity;
    identity.freeCompetitor = c.freeCompetitorId >= 0 ? 1 : 0;
    identity.key = identity.freeCompetitor != 0 ? c.freeCompetitorId : c.id;
    // Competitors of unknown transponders are numbered afresh in every run.
    if (identity.freeCompetitor == 0 && identity.key < 0) identity.ownRunId = item.runId;
    TPC* row = item.findRow(identity);
    if (row == nullptr) {
      row = new TPC(identity);
      row->registeredId = c.id;
      row->name = c.name;
      row->model = c.model;
      row->numberText = c.numberText;
      row->orderingKey = c.penaltyOrder;
      if (row->freeCompetitor == 0) row->classId = c.classId;
      item.rows.push_back(row);
    }
    // When the run holds another record of the same competitor, its laps replace the earlier ones
    // instead of being added.
    row->laps.clear();
    row->countedLaps.clear();
    row->lapTimeSum = 0;

    // Position in the flat list of times: laps of 3 and 4 sectors take entries 0 to 2 and 3 to 6.
    std::size_t sectorAt = 0;
    for (const TProtocolLapSource& passed : c.laps) {
      TLapItem lap;
      lap.lapTime = passed.lapTime;
      lap.lapNumber = passed.lapNumber;
      // Each lap carries the same best-lap penalty, so it goes along with whichever lap turns out
      // best.
      lap.extra = c.bestLapPenalty;
      lap.excluded = passed.excluded;
      // Must be the same clamp as in copyRun, or sectorAt would drift from the times pushed there.
      const std::int32_t count = std::clamp<std::int32_t>(passed.sectorCount, 0, kSectorSlots);
      lap.sectors.assign(c.sectorTimes.begin() + static_cast<std::ptrdiff_t>(sectorAt),
                         c.sectorTimes.begin() + static_cast<std::ptrdiff_t>(sectorAt + count));
      sectorAt += static_cast<std::size_t>(count);
      for (std::int32_t s = 0; s < count; ++s) {
        // The best times follow the lap's own order, so they sit beside the sector they time.
        if (row->bestSectorTimes.size() < static_cast<std::size_t>(s) + 1) row->bestSectorTimes.resize(s + 1, 0);
        if (lap.excluded == 0) keepBetterSector(row->bestSectorTimes[s], lap.sectors[static_cast<std::size_t>(s)]);
      }
      item.largestSectorCount = std::max(item.largestSectorCount, passed.sectorCount);
      // Includes excluded and uncounted laps, so criterion 2 ranks by the time of all laps.
      row->lapTimeSum = addClamped(row->lapTimeSum, lap.lapTime);
      // Must stay before the move below, which takes the sectors out of lap.
      if (passed.counted != 0) row->countedLaps.push_back(lap);
      row->laps.push_back(std::move(lap));
    }
    row->lapsByTime = row->laps;
    std::stable_sort(row->lapsByTime.begin(), row->lapsByTime.end(), compareLaps);
    std::stable_sort(row->countedLaps.begin(), row->countedLaps.end(), compareLaps);
    if (!row->countedLaps.empty()) {
      row->bestLap = row->countedLaps.front().lapTime;
      row->bestLapExtra = row->countedLaps.front().extra;
      row->bestLapNumber = row->countedLaps.front().lapNumber;
    }
    row->lapAdjustment = c.lapsPenalty;
    row->totalTime = c.totalTime;
    row->timePenalty = c.timePenalty;
    row->points = c.points;
    row->placeShift = c.positionPenalty;
    row->lapStarted = c.lapStarted;
    row->sectorPosition = c.sectorPosition;
    row->bestSectorCount = c.bestSectorCount;
    row->countingTime = c.countingTime;
    row->timed = c.timed;
  }
}

void TComplexProtocol::accumulateRow(const TPC& row) {
  TPC* aggregate = nullptr;
  for (TPC* candidate : rows_) {
    if (candidate->sameCompetitor(row)) {
      aggregate = candidate;
      break;
    }
  }
  // Remembered now, as aggregate is not null any more below. A row found again is already in its
  // class list and must not be listed twice.
  const bool made = aggregate == nullptr;
  if (made) {
    aggregate = new TPC;
    aggregate->key = row.key;
    aggregate->freeCompetitor = row.freeCompetitor;
    aggregate->ownRunId = row.ownRunId;
    aggregate->registeredId = row.registeredId;
    aggregate->classId = row.classId;
    rows_.push_back(aggregate);
  }
  TPC::addRowValues(*aggregate, &row);
  if (!made) return;
  for (TProtocolClassResults* list : classLists_) {
    if (list->classId == aggregate->classId) {
      list->rows.push_back(aggregate);
      return;
    }
  }
  auto* list = new TProtocolClassResults;
  list->classId = aggregate->classId;
  list->rows.push_back(aggregate);
  classLists_.push_back(list);
}

void TComplexProtocol::computeGaps(const std::vector<TPC*>& rows) const {
  if (rows.empty()) return;
  // Rows must already be sorted: the front one is the leader the others are measured against.
  const TPC& first = *rows.front();
  for (TPC* row : rows) {
    std::int64_t gap = 0;
    if (sortMode_ == 0 || sortMode_ == 2) {
      // A row without a result has no gap; nor has one that is not behind.
      const std::int64_t key = timeKey(sortMode_, *row);
      if (key != 0) gap = std::max<std::int64_t>(key - timeKey(sortMode_, first), 0);
    } else {
      gap = lapsGap(*row, first);
    }
    row->gap = row == &first ? 0 : clampToInt(gap);
  }
}

void TComplexProtocol::sortAndGap(std::vector<TPC*>& rows) const {
  const std::int32_t criterion = sortMode_;
  std::stable_sort(rows.begin(), rows.end(), [criterion](const TPC* a, const TPC* b) { return compareRows(criterion, a, b); });
  computeGaps(rows);
}

TProtocolSources TComplexProtocol::copySources() const {
  TProtocolSources sources;
  sources.reserve(sourceRuns_.size());
  for (const TComplexProtocolItem* item : sourceRuns_) {
    TRun* run = event_ != nullptr ? event_->findRunById(item->runId) : nullptr;
    // Entries match sourceRuns_ by index, so a run not found adds an empty source instead of being
    // skipped.
    sources.push_back(run != nullptr ? copyRun(*run, event_) : TProtocolRunSource());
  }
  return sources;
}

std::unique_ptr<TComplexProtocol> TComplexProtocol::copyFor(TSportEvent* event) const {
  auto copy = std::make_unique<TComplexProtocol>(event);
  copy->name_ = name_;
  copy->template_ = template_;
  copy->header_ = header_;
  copy->sortMode_ = sortMode_;
  copy->splitClasses_ = splitClasses_;
  copy->printAllLaps_ = printAllLaps_;
  // Items are made straight from the ids, not through addSourceRun, so runs no longer found keep
  // their place and the copy fits the list from copySources. Rows are not copied; the copy has
  // none until collectResults runs.
  for (const TComplexProtocolItem* item : sourceRuns_) {
    auto* copied = new TComplexProtocolItem(item->runId);
    copied->runName = item->runName;
    copy->sourceRuns_.push_back(copied);
  }
  return copy;
}

// Works from sources alone and does not ask the event, so a copy made by copyFor can run it on
// values taken earlier. Rows of an earlier call are deleted, and pointers to them end here.
void TComplexProtocol::collectResults(const TProtocolSources& sources) {
  largestSectorCount_ = 0;
  clearRows();
  for (std::size_t i = 0; i < sourceRuns_.size(); ++i) {
    TComplexProtocolItem* item = sourceRuns_[i];
    collectRunResults(*item, i < sources.size() ? sources[i] : TProtocolRunSource());
    largestSectorCount_ = std::max(largestSectorCount_, item->largestSectorCount);
    for (const TPC* row : item->rows) accumulateRow(*row);
  }
  if (!rows_.empty()) sortAndGap(rows_);
  if (splitClasses_ != 0) {
    // The class lists share their rows with rows_, so this pass overwrites the gaps set above:
    // with classes split, a row ends up with the gap to its class leader.
    for (TProtocolClassResults* list : classLists_) sortAndGap(list->rows);
  }
  // Gaps stay as computed: a position penalty moves a row, it does not change its times.
  applyPlaceShifts(rows_);
  if (splitClasses_ != 0) {
    // The shift is counted again inside the class: 2 places down overall and 2 in the class list,
    // held to the last place of each.
    for (TProtocolClassResults* list : classLists_) applyPlaceShifts(list->rows);
  }
}
