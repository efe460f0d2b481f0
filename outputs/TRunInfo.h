#pragma once
// The run summary that the results server sends as REFRESH, and the run's best lap that
// heads every UPDATE. Plain values, copied between the user-interface thread and the
// server's worker.

#include <cstdint>
#include <string>
#include <string_view>

struct TRunInfo {
  std::u16string eventName;  // always sent empty
  std::u16string runName;    // group name, seven blanks, run name
  std::int32_t flagState = 0;    // 0 green or none, 1 yellow, 2 red, 3 finish, 4 warm-up
  std::int32_t sortType = 0;     // the run's sort mode, 0-4
  std::int32_t elapsedTime = 0;  // ms
  std::int32_t timeToGo = 0;     // ms
  std::int32_t lapsToGo = 0;
  std::int32_t totalLaps = 0;
  std::int32_t currentLap = 0;  // the leader's laps, -1 when nobody is classified
  std::int32_t finishType = 0;  // 0 by flag, 1 by laps, 2 by time

  // The run name as the feed shows it, from the Windows-1251 group and run names.
  static std::u16string makeRunName(std::string_view groupName, std::string_view runName);

  bool operator==(const TRunInfo&) const = default;
};

// The best lap of the run: the time in ms (0 when nobody has one) and the holder's start
// number, " - " and name (empty when nobody has one).
struct TBestLap {
  std::int32_t time = 0;
  std::u16string name;

  // From the holder's best lap (ms) and its Windows-1251 start-number text and name.
  static TBestLap ofHolder(std::int32_t bestLapTime, std::string_view numberText, std::string_view name);

  bool operator==(const TBestLap&) const = default;
};
