#pragma once
// The penalty dialog's decisions, without Qt: the four penalties of one competitor of a run,
// changed by the spin buttons within their limits or by typed final values, the texts the
// dialog shows, and the values remembered at opening so that a cancel puts back exactly
// what was there, the position penalty's order stamp included. Texts are Windows-1251.
//
// The run goes on while the dialog is open. A typed final value is measured against the
// run's values the dialog shows (laps, time, best lap), held from the last full refill, so
// a passing while the operator types changes no penalty he typed; the spin buttons step
// the penalty itself.

#include <cstdint>
#include <optional>
#include <string>

class TRun;
class TRunCompetitor;

struct TPenaltyValues {
  std::int32_t laps = 0;
  std::int32_t time = 0;
  std::int32_t position = 0;
  std::int32_t bestLap = 0;
  std::int32_t order = 0;
  bool operator==(const TPenaltyValues&) const = default;
};

// The competitor's own values of the run, without penalties: laps, time (the base time)
// and best lap in ms.
struct TCompetitorRunValues {
  std::int32_t laps = 0;
  std::int32_t time = 0;
  std::int32_t bestLap = 0;
};

struct TPenaltyTexts {
  std::string competitorName;
  std::string runLaps, runTime, runPos, runBestLap;
  std::string targetLaps, targetTime, targetPos, targetBestLap;
  std::string lapsPenalty, timePenalty, posPenalty, bestLapPenalty;
};

class TPenaltyEditor {
 public:
  // The results row of the competitor (-1 for none) gives its place with its penalty.
  // Takes the run's values shown.
  void open(TRun* run, TRunCompetitor* competitor, std::int32_t resultsRow);
  // The run's values the dialog shows become the competitor's values now (a full refill).
  void takeRunValues();
  // On show: the next order stamp and the place without the position penalty.
  void show();

  TRun* run() const { return run_; }
  TRunCompetitor* competitor() const { return competitor_; }
  std::int32_t runPosition() const { return runPosition_; }
  std::int32_t nextPenaltyOrder() const { return nextPenaltyOrder_; }
  const std::optional<TPenaltyValues>& remembered() const { return remembered_; }
  TPenaltyValues current() const;

  // Spin buttons and typed values; each returns whether a penalty changed. A change whose
  // penalty or resulting value would not fit 32 bits is refused.
  bool lapsUp();
  bool lapsDown();
  bool timeStep(std::int32_t ms);
  bool bestLapStep(std::int32_t ms);
  bool positionUp();
  bool positionDown();
  bool typedLaps(const std::string& text);
  bool typedTime(const std::string& text);
  bool typedBestLap(const std::string& text);
  bool typedPosition(const std::string& text);
  bool reset();
  // Cancel: the four penalties and the order stamp as they were at opening.
  bool restore();

  // The run's time of the competitor: the sum of lap times when the run sorts by it, else
  // the total time.
  std::int32_t baseTime() const;
  // The texts, the run's values and the final values from the values shown.
  TPenaltyTexts texts() const;

  // "hh:mm:ss.zzz" with blanks read as "0"; all four numbers must be there.
  static std::optional<std::int32_t> parseDuration(const std::string& text);
  // "0.000", or the sign and the magnitude as a race time.
  static std::string penaltyTimeText(const TRunCompetitor& competitor, std::int32_t ms);

 private:
  // Set when the penalty and the value it makes both fit the competitor's fields.
  bool setLapsPenalty(std::int64_t penalty);
  bool setTimePenalty(std::int64_t penalty);
  bool setBestLapPenalty(std::int64_t penalty);

  TRun* run_ = nullptr;
  TRunCompetitor* competitor_ = nullptr;
  std::int32_t runPosition_ = 0;
  std::int32_t nextPenaltyOrder_ = 0;
  std::optional<TPenaltyValues> remembered_;
  TCompetitorRunValues shown_;
};
