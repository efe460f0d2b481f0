#pragma once
// Short sessions for the simulator, on the real clock: each car's line crossings, with a
// sector loop in every lap and, where asked, a pit stop and a crossing delivered late; the
// simulator's script, and the player that moves its clock with the wall clock.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TDriver;
class TSimLink;

struct TCarPlan {
  int transponder = 0;
  std::int64_t firstCrossing = 0;       // ms after the script starts
  std::vector<std::int64_t> lapTimes;   // ms, one per lap after the first crossing
  int pitLap = 0;                       // 1-based lap with a pit stop, 0 none
  int lateLap = 0;                      // 1-based lap whose crossing arrives late, 0 none
  int missedLap = 0;                    // 1-based lap whose crossing the loop misses, 0 none
};

struct TLatePassing {
  std::int64_t deliverAt = 0;  // ms after the script starts
  int transponder = 0;
  std::int64_t at = 0;         // the crossing's own time, ms after the script starts
};

struct TSessionPlan {
  std::vector<TCarPlan> cars;
  bool sectors = true;
  bool repeater = false;
  std::int64_t lateByMs = 1500;

  // The script lines (the late crossings left out) and the late crossings.
  QByteArray script() const;
  std::vector<TLatePassing> latePassings() const;
  // The last crossing of all, ms after the start of the script.
  std::int64_t lastCrossing() const;
};

// Plays a session: the simulator's clock follows the wall clock from start().
class TSessionPlayer {
 public:
  TSessionPlayer(TDriver& driver, TSimLink& sim, const TSessionPlan& plan);
  void start();
  // Turns the event loop until the session's clock reaches ms (delivering what is due).
  void playUntil(std::int64_t ms);
  std::int64_t now() const { return clock_.elapsed(); }
  std::int64_t baseTime() const { return base_; }

 private:
  void tick();
  TDriver& driver_;
  TSimLink& sim_;
  TSessionPlan plan_;
  std::vector<TLatePassing> late_;
  QElapsedTimer clock_;
  std::int64_t base_ = 0;
  std::int64_t advanced_ = 0;
};
