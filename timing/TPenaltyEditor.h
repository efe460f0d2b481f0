#pragma once
// The penalty dialog's decisions, without Qt: the four penalties of one competitor of a run,
// changed by the spin buttons within their limits or by typed final values, the texts the
// dialog shows, and the values remembered at opening so that a cancel puts back exactly
// what was there, the position penalty's order stamp included. Texts are Windows-1251.
//
// The run goes on while the dialog is open. The run's values it shows (laps, time, place,
// best lap) follow the race, and a typed final value is measured against the value shown
// beside it when its first key was typed: from that key until the typing ends that value
// holds, so a passing while the operator types changes no penalty he typed. The values
// shown are the values measured against, always. The spin buttons step the penalty itself.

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

// The four final values the operator may type.
enum class TPenaltyField { Laps, Time, Position, BestLap };

struct TPenaltyTexts {
  std::string competitorName;
  std::string runLaps, runTime, runPos, runBestLap;
  std::string targetLaps, targetTime, targetPos, targetBestLap;
  std::string lapsPenalty, timePenalty, posPenalty, bestLapPenalty;
};

class TPenaltyEditor {
 public:
  // The results row of the competitor (-1 for none) gives its place with its penalty.
  // Takes the run's values shown; no value is held.
  void open(TRun* run, TRunCompetitor* competitor, std::int32_t resultsRow);
  // The run's laps, time and best lap shown become the competitor's values now, all but the
  // one held for the field being typed in.
  void takeRunValues();
  // The race went on: as takeRunValues, and the place without the position penalty from the
  // competitor's row now (unless held). A competitor no longer in the run is let go: nothing
  // is read from him or changed in him any more.
  void followRace();
  // A key typed in a final value: its run value holds from the first one on. typingEnds lets
  // it follow the race again (the caller refills).
  void typingBegins(TPenaltyField field);
  void typingEnds();
  const std::optional<TPenaltyField>& typing() const { return typing_; }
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
  std::optional<TPenaltyField> typing_;  // the field whose run value holds while it is typed
};
