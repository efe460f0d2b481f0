#pragma once
// One competitor in one run with its timing state. The competitor keeps one TRHC per run-log
// entry that concerns it (its own passings and every flag entry), in time order; replaying from
// an entry recomputes that entry's state and every later one and writes the derived fields
// (laps, lap and sector times, flag-state bits...) into the log entries. The replay is a pure
// function of the log: replaying any entry again gives the same result as a fresh load.
// Owned by its run; user-interface thread only. Times are ms.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/TRHC.h"
#include "core/Tresults.h"

class TClassInfo;
class TRun;
class TRunHit;

class TRunCompetitor {
 public:
  explicit TRunCompetitor(std::int32_t competitorId);
  TRunCompetitor(const TRunCompetitor&) = delete;
  TRunCompetitor& operator=(const TRunCompetitor&) = delete;

  // Replay.
  // Gives the entry a state when it has none (or re-files it when its time changed) and
  // replays from the earliest state that changed to the last. The minimum lap time is the
  // intake's business and is not used here. Null does nothing.
  void processHit(TRunHit* hit, std::int32_t minLapTime, std::int32_t zeroLap);
  // Drops the whole timing state, points and penalties included.
  void clearHits();
  // Drops the timing state only: points and penalties stay.
  void clearTimingState();
  // Erases the state of the entry without replaying, and every reference to the entry.
  void dropHitState(TRunHit* hit);
  // Stores the qualification-lap settings and refilters the qualifying laps; replays nothing.
  void setQualificationLaps(std::int32_t mode, std::int32_t count, std::vector<std::int32_t> laps);
  // Whether the qualification-lap mode lets lap number `lap` be a best or qualifying lap.
  bool admitsLap(std::int32_t lap) const;
  // Rebuilds the laps-by-time and qualifying-lap lists (and the sum of lap times) from the laps
  // by number. The replay keeps them up to date as it goes, so this only restates them.
  void sortLapsByTime();
  // Position-change bookkeeping after a classification (a change stays visible 2500 ms).
  void updatePositionChange();
  // The same with the monotonic clock already read (a classification reads it once for all).
  void updatePositionChange(std::uint64_t monotonicNowMs);

  // Lap queries (read only; null, 0 when there is no such lap).
  std::uint64_t lapCrossingTime(std::int32_t lap) const;
  TRunHit* findLapHit(std::int32_t lap) const;
  TRunHit* nthLapHit(std::int32_t n) const;
  TRunHit* lapHit(std::int32_t index) const;
  TRunHit* qualifyingLap(std::int32_t index) const;
  TRunHit* latestPassingUpTo(std::int32_t lap) const;
  std::uint32_t getLastLapTime() const;
  // The sum of the lap times of the laps by time, ms (kept as laps come and go).
  std::int64_t sumLapTimes() const { return lapTimeSum_; }

  // Accessors: each stores or returns its field and does nothing else.
  std::int32_t getState() const { return state_; }
  void setState(std::int32_t value) { state_ = value; }
  std::int32_t getId() const { return id_; }
  void setId(std::int32_t value) { id_ = value; }
  std::int32_t getNumber() const { return number_; }
  void setNumber(std::int32_t value) { number_ = value; }
  std::uint32_t getTransponder() const { return transponder_; }
  void setTransponder(std::uint32_t value) { transponder_ = value; }
  const std::string& getName() const { return name_; }
  void setName(const std::string& value) { name_ = value; }
  const std::string& getModel() const { return model_; }
  void setModel(const std::string& value) { model_ = value; }
  std::int32_t getTotalTime() const { return totalTime_; }
  std::int32_t getBestLapTime() const { return bestLap_; }
  std::int32_t getBestLapNumber() const { return bestLapNumber_; }
  std::int32_t getLaps() const { return laps_; }
  std::int32_t getCrossings() const { return crossings_; }
  float getPoints() const { return points_; }
  void setPoints(float value) { points_ = value; }
  std::int32_t getPosition() const { return position_; }
  void setPosition(std::int32_t value) { position_ = value; }
  TRunCompetitor* getGapLeader() const { return gapLeader_; }
  void setGapLeader(TRunCompetitor* value) { gapLeader_ = value; }
  std::int32_t getGridPosition() const { return gridPosition_; }
  void setGridPosition(std::int32_t value) { gridPosition_ = value; }
  std::int32_t getReservedValue() const { return reservedValue_; }
  void setReservedValue(std::int32_t value) { reservedValue_ = value; }
  std::int32_t getLapsPenalty() const { return lapsPenalty_; }
  void setLapsPenalty(std::int32_t value) { lapsPenalty_ = value; }
  std::int32_t getTimePenalty() const { return timePenalty_; }
  void setTimePenalty(std::int32_t value) { timePenalty_ = value; }
  std::int32_t getPositionPenalty() const { return positionPenalty_; }
  void setPositionPenalty(std::int32_t value) { positionPenalty_ = value; }
  std::int32_t getBestLapPenalty() const { return bestLapPenalty_; }
  void setBestLapPenalty(std::int32_t value) { bestLapPenalty_ = value; }
  std::int32_t getPenaltyOrder() const { return penaltyOrder_; }
  void setPenaltyOrder(std::int32_t value) { penaltyOrder_ = value; }
  std::int32_t getFeedGap() const { return feedGap_; }
  void setFeedGap(std::int32_t value) { feedGap_ = value; }
  std::int32_t getQualLapsMode() const { return qualLapsMode_; }
  std::int32_t getQualLapsCount() const { return qualLapsCount_; }
  const std::vector<std::int32_t>& getQualLapsList() const { return qualLapsList_; }

  // The states in time order, and the newest (null without states).
  const std::vector<TRHC>& states() const { return states_; }
  const TRHC* lastState() const { return states_.empty() ? nullptr : &states_.back(); }
  // Lap lists (views of run-log entries): entry n - 1 of laps by number completed lap n
  // (null for a lap that was not counted); laps by time holds the same entries from the fastest
  // lap (a lap time of 0 after the others, equal times in lap order), the empty ones last; the
  // qualifying laps are the laps by time that the qualification-lap mode admits (empty entries
  // only in the modes that admit every lap or none). All three are always current.
  const std::vector<TRunHit*>& lapsByNumber() const { return lapsByNumber_; }
  const std::vector<TRunHit*>& lapsByTime() const { return lapsByTime_; }
  const std::vector<TRunHit*>& qualifyingLaps() const { return qualifyingLaps_; }

  // Gaps, one signed value: above 0 ms behind, -1 to -99999 laps behind, -100000 and below
  // sectors behind (-G / 100000), 0 none. A set class gap replaces every gap.
  // The gap to the reference (null gives 0) as the results feed and the results server show it.
  std::int32_t competitorGap(std::int32_t sortMode, const TRunCompetitor* reference) const;
  // The gap to the gap leader as the scoreboard shows it.
  std::int32_t gapToAhead(std::int32_t sortMode) const;
  // The text of competitorGap(sortMode, gap leader), or of the class gap when asked.
  std::string formatGap(std::int32_t sortMode, std::int32_t useClassGap) const;
  static std::string gapText(std::int32_t gap);

  // Results feed. The values of one key (Windows-1251, matched byte for byte) for this
  // competitor; an unknown key gives an empty list. sortMode is the run's, passed on to
  // competitorGap; runBestSectors are the run's best sector times (ms, index = sector slot);
  // bestLapHolder is the first of the run's best-lap list, classInfo the class of the
  // competitor's registration (either may be null). Reads only; the key "gap" gives what
  // setFeedGap stored.
  Tresults resultsFeedValues(const std::string& key, std::int32_t sortMode,
                             std::span<const std::int32_t, 16> runBestSectors, const TRunCompetitor* bestLapHolder,
                             const TClassInfo* classInfo) const;

  // Texts (Windows-1251).
  std::string numberText() const;
  std::string lapsText() const;
  std::string bestLapText() const;
  std::string qualifyingLapTimeText(std::int32_t index) const;
  // Mode 0 best lap, 2 sum of lap times, another mode >= 0 total time (each with its penalty
  // appended as "(+s.mmm)"); a negative mode formats -mode ms without a penalty.
  std::string formatRaceTime(std::int32_t mode) const;
  std::string pointsText() const;
  static std::string formatDuration(std::int32_t ms);
  std::string auxNumberText() const;

  // The name given to a competitor made for a transponder that nobody registered.
  static std::string unknownName(std::uint32_t transponder);
  static bool isUnknownName(std::string_view text, std::uint32_t transponder);

  // Fields that the run's own code reads and writes directly.
  std::int32_t classGap = 0;
  std::int32_t freeCompetitorId = -1;
  std::int32_t listPlace = 0;  // place in the result list after position penalties, from 1
  std::int32_t newPassing = 0;
  std::int32_t invertedDirection = 0;
  std::int32_t sectorCount = 0;  // sectors in a lap, the final sector included
  std::int32_t mostSectorsRecorded = 0;
  std::int32_t bestSectorTimes[16] = {};
  std::int32_t bestSectorCount = 0;
  std::int32_t positionChange = 0;
  std::int32_t previousPosition = 0;
  std::uint64_t positionChangeTime = 0;  // monotonic clock, ms

 private:
  friend class TRun;

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // Index of the state of hit filed under time t, or npos.
  std::size_t findState(const TRunHit* hit, std::uint64_t t) const;
  // Index of the state of hit wherever it is filed, or npos.
  std::size_t locateState(const TRunHit* hit) const;
  // Files the entry's state in time order (new, or moved after a re-timing) without replaying;
  // returns the first index whose state needs a replay.
  std::size_t placeState(TRunHit* hit);
  // Replays the states from index `from` to the last and copies the result into the competitor.
  void replayFrom(std::size_t from, std::int32_t zeroLap);
  void replayState(std::size_t index, std::int32_t zeroLap);
  void replayFlagEntry(TRHC& s, TRunHit* e, std::int32_t zeroLap);
  void replayPassing(TRHC& s, TRunHit* e);
  void replaySector(TRHC& s, TRunHit* e);
  void replayLapLine(TRHC& s, TRunHit* e);
  void nameEntry(TRunHit* e) const;
  // Puts back the laps by number as the states before `index` left them.
  void restoreLapsBefore(std::size_t index);
  void copyResults();
  // Forgets the states and lap lists (they point into a log that is replaced or replayed anew).
  void dropStates();
  // Changes to the laps by number; laps by time, the qualifying laps and the sum follow at once.
  void clearLaps();
  void truncateLaps(std::size_t keep);
  void storeLap(std::size_t index, TRunHit* hit);
  void forgetLap(const TRunHit* hit);
  void insertTimedLap(TRunHit* hit);
  void eraseTimedLap(TRunHit* hit);
  void addEmptyLap();
  void removeEmptyLap();
  bool keepsEmptyQualifyingLaps() const { return qualLapsMode_ < 1 || qualLapsMode_ > 3; }
  void refilterQualifyingLaps();
  void resetResults(bool keepPointsAndPenalties);

  TRun* run_ = nullptr;  // the owning run (for the registry); null for a detached competitor
  std::int32_t state_ = 0;
  std::int32_t number_ = 0;
  std::uint32_t transponder_ = 0;
  std::int32_t totalTime_ = 0;
  std::int32_t bestLapNumber_ = 0;
  std::int32_t laps_ = 0;
  std::int32_t crossings_ = 0;
  float points_ = 0;
  std::string name_;
  std::string model_;
  std::vector<TRunHit*> lapsByTime_;
  std::vector<TRunHit*> lapsByNumber_;
  std::vector<TRunHit*> qualifyingLaps_;
  std::size_t emptyLaps_ = 0;     // empty entries of laps by number (they end laps by time)
  std::int64_t lapTimeSum_ = 0;   // sum of the lap times of laps by time, ms
  std::int32_t resultIndex_ = 0;  // index in the result list before position penalties (classification)
  std::int32_t reservedValue_ = 0;
  std::int32_t position_ = 0;
  std::int32_t feedGap_ = 0;
  TRunCompetitor* gapLeader_ = nullptr;
  std::int32_t qualLapsMode_ = 0;
  std::int32_t qualLapsCount_ = 0;
  std::vector<std::int32_t> qualLapsList_;
  std::int32_t bestLap_ = 0;
  std::int32_t timePenalty_ = 0;
  std::int32_t lapsPenalty_ = 0;
  std::int32_t positionPenalty_ = 0;
  std::int32_t bestLapPenalty_ = 0;
  std::int32_t penaltyOrder_ = 0;
  std::vector<TRHC> states_;
  // Index of the newest state that started the competitor afresh (a warm-up, or a start without
  // a start time) in the last replay; -1 for none. Replaying from before it needs the laps by
  // number that the reset cleared.
  std::ptrdiff_t lastResetState_ = -1;
  std::int32_t gridPosition_ = 0;
  std::int32_t id_;
  std::int32_t auxNumber_ = 0;
};
