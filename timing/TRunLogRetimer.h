#pragma once
// Re-timing a run-log entry by dragging it to another place in the log, without widgets. The
// entry's time changes while the pointer moves, so that it sorts where it is; the drop replays
// the run from the earliest change; a cancelled drag puts the time and the order back.
//
// Passings keep arriving during a drag (the drag runs its own event loop), so rows shift under
// it: the retimer holds entries, not rows, and finds their display rows by pointer at every
// step. A row given to it is a row of the list the run log shows (filtered or not).
// User-interface thread only.

#include <cstdint>

class TRun;
class TRunHit;

class TRunLogRetimer {
 public:
  // Hand-entered passings and flag entries may be moved; controller passings and the time-over
  // entry keep their times.
  static bool canRetime(const TRunHit* hit);

  // Starts a drag of `hit` of `run`; false (and nothing started) when it may not be moved.
  bool begin(TRun* run, TRunHit* hit);
  // The pointer is over shown row `row`: re-times the entry so that it sorts there and re-sorts
  // the rows it crosses. Nothing is replayed yet.
  void over(std::int32_t row);
  // Ends the drag where it was last over a row and replays from the earliest change. False
  // when it never was over a row (nothing is replayed; the entry is as the drag left it).
  bool drop();
  // Ends the drag with the entry's time and place as they were at its start.
  void cancel();

  // Ends the drag without touching the run: it is going, or another run is shown.
  void forget() { end(); }

  bool active() const { return hit_ != nullptr; }
  TRunHit* hit() const { return hit_; }
  TRun* run() const { return run_; }
  // Whether the drag has been over a row since it started.
  bool wasOver() const { return wasOver_; }
  // The entry's row in the run's display list, -1 when it is not there.
  static std::int32_t displayRowOf(const TRun* run, const TRunHit* hit);
  // The entry's row in the shown list (filtered or not), -1 when it is not there.
  static std::int32_t shownRowOf(TRun* run, const TRunHit* hit);

 private:
  // Gives the entry `time` and re-sorts the rows between its old and new place.
  void moveTo(std::uint64_t time);
  void end();

  TRun* run_ = nullptr;
  TRunHit* hit_ = nullptr;
  std::uint64_t startTime_ = 0;
  bool wasOver_ = false;
};
