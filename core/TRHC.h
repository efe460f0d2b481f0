#pragma once
// One competitor's timing state just after one run-log entry (its own passings and every
// flag entry of the run). A competitor keeps one per entry, in time order; each starts as a
// copy of the one before it, so the record is small and of fixed size. Times are ms since
// 1970, durations ms.

#include <cstdint>

class TRunHit;

// One sector of the lap being driven.
struct TRHCSector {
  std::uint64_t passingTime = 0;  // time of the passing that filled it, 0 when empty
  std::int32_t time = 0;          // sector time, ms
  std::int16_t number = 0;        // sector number, from 1
  std::int16_t filled = 0;        // 1 when filled
};

struct TRHC {
  // Only the first three sector records of a lap are ever filled, so that is all a state holds.
  static constexpr int kSectorRecords = 3;

  // Pit loop last met (skipping deleted and too-short passings): tells a sequence pit loop
  // whether it is the way in or the way out.
  enum : std::int8_t { kNoPit = 0, kPitIn = 1, kPitOut = 2 };

  TRunHit* entry = nullptr;     // the run-log entry this state belongs to (owned by the run log)
  std::uint64_t filedTime = 0;  // the time the state list is ordered by (the entry's time when filed)
  // The entry that is the latest sector passing of the current lap, null for none.
  TRunHit* latestSectorHit = nullptr;

  std::uint64_t lastPassingTime = 0;   // last passing of any kind, neither too short nor deleted
  std::uint64_t lapStart = 0;          // last lap-line crossing (zero lap: the start until then)
  std::uint64_t startTime = 0;         // the start entry's time, 0 before the start
  std::uint64_t pitInTime = 0;         // last pit-in passing
  std::uint64_t lastCountingTime = 0;  // last lap or sector passing that is not after the finish
  std::uint64_t lastTimingTime = 0;    // last lap or sector passing; sector times run from it

  TRHCSector sectors[kSectorRecords];
  std::int32_t bestSectorTimes[kSectorRecords] = {};

  std::int32_t crossings = 0;      // lap-line crossings so far: the lap number of the next one
  std::int32_t sectorsPassed = 0;  // sector index + 1 of the last sector passing of this lap
  std::int32_t bestLap = 0;        // ms, 0 for none
  std::int32_t bestLapNumber = 0;
  std::int32_t sectorsInUse = 0;      // highest sector number recorded in the current lap
  std::int32_t bestSectorCount = 0;   // highest sector number that has a best time
  std::int32_t finishCountdown = -1;  // -1 no finish pending, 1 after a finish entry, 0 finished
  std::int32_t state = 0;             // competitor state: 0 not started, 2 on track, 1 finished
  std::int32_t countedLaps = 0;
  std::int32_t sectorPosition = 0;    // sectors into the current lap (counted back when inverted)
  std::int32_t totalTime = 0;         // start to the last counting passing, ms
  std::int32_t mostSectorsInUse = 0;  // largest sectorsInUse of any lap so far
  std::int8_t lastPit = kNoPit;
  // 1 when the current lap began at a lap-line crossing that counted and no crossing since was
  // deleted or too short: only then were its sector loops met in the order they lie on the track
  // (a start or warm-up in mid-lap clears the records of a lap under way, a lost crossing lets
  // two laps share them).
  std::int8_t lapFromLine = 0;
};
