#pragma once
// A run that starts by its first competitor waits after its start entry; the start then moves
// to 100 ms before the earliest passing the intake takes into the run, never before the moment
// the start was given. A passing the intake refuses, gives back as logged already (a decoder
// resending it), or that is timed before the start was given (a decoder back on the network, or
// handing over its memory, late) starts nothing: it stays in the log where its time puts it. One
// object watches one stretch of passings: made just before they go in, told of each passing
// logged, settled after the last. Passings from the controllers and by hand go the same way.

#include <cstdint>
#include <optional>

class TRun;
class TRunHit;

class TFirstCrossingStart {
 public:
  explicit TFirstCrossingStart(TRun* run);

  // The start waits for this stretch: what is logged meanwhile is timed from the start's
  // final place only once the stretch has settled.
  bool waiting() const { return start_ != nullptr; }
  // A passing the intake has just made.
  void taken(const TRunHit* hit);
  // Moves the start to the earliest passing taken (nothing when none was) and classifies.
  void settle();

 private:
  TRun* run_ = nullptr;
  // The run starts by its first competitor and its flag is green or none.
  bool armed_ = false;
  // The start entry, while it is the newest entry of the log.
  TRunHit* start_ = nullptr;
  // When the start was given (ms since 1970; 0 without a start): no crossing before it is in
  // the race.
  std::uint64_t given_ = 0;
  std::optional<std::uint64_t> earliest_;
};
