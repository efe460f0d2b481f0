#pragma once
// One run-log entry: a transponder passing, or a flag or run entry (warm-up, start, yellow,
// red, finish, close, run time over). Times are ms since 1970-01-01 (UTC). Entries are owned
// by the run log of their run; the replay (TRunCompetitor) writes the derived fields.

#include <cstdint>
#include <string>

#include "core/RunFlags.h"

class TRunCompetitor;

class TRunHit {
 public:
  explicit TRunHit(std::uint64_t entryTime) : time(entryTime) {}
  TRunHit(const TRunHit&) = delete;
  TRunHit& operator=(const TRunHit&) = delete;

  const std::string& getText() const { return text; }
  void setText(const std::string& newText) { text = newText; }
  std::int32_t getCompetitorNumber() const { return competitorNumber; }
  void setCompetitorNumber(std::int32_t number) { competitorNumber = number; }
  std::int32_t getCompetitorId() const { return competitorId; }
  void setCompetitorId(std::int32_t id) { competitorId = id; }
  std::int32_t getLeaderLap() const { return leaderLap; }
  void setLeaderLap(std::int32_t lapOfLeader) { leaderLap = lapOfLeader; }

  // Text of one run-log cell by column code (COL_HIT_*, or -n for sector column n - 1);
  // Windows-1251 bytes.
  std::string hitCellText(std::int32_t column) const;
  // The slot of sectorTimes that sector column `column` (-n for sector n - 1) shows; -1 when
  // that cell is empty (no such sector, a pit entry, no column of a sector).
  std::int32_t sectorCellSlot(std::int32_t column) const;
  // Changes the colours (0x00BBGGRR) only where a rule of the column applies.
  void hitCellColor(std::int32_t column, std::uint32_t& textColor, std::uint32_t& backColor) const;
  // The sector text of the RMonitor passing record: "S<n>" for a sector passing, the
  // competitor's sector count for another counted passing, empty otherwise.
  std::string sectorText() const;

  bool isPassing() const { return (flags & HIT_PASSING) != 0; }
  bool isSector() const { return (flags & HIT_SECTOR) != 0; }
  // The sector number of a sector passing as the lists show it (inverted direction counts back).
  std::int32_t sectorNumber() const;

  std::int32_t reservedValue = -1;  // written to the hits file, otherwise unused
  std::int32_t competitorNumber = 0;
  std::int32_t competitorId = -1;
  std::string text;  // entry name, or the competitor's name for a passing (Windows-1251)
  std::int32_t leaderLap = 0;
  std::int32_t position = 0;
  std::uint32_t lapTime = 0;  // ms
  std::int32_t logIndex = -1;
  std::uint32_t transponder = 0;
  std::int32_t sectorCount = 0;
  std::uint32_t sectorTimes[16] = {};  // ms
  std::int32_t sectorIndex = 0;
  std::int32_t sectorLap = 0;
  std::int32_t lap = 0;
  std::uint64_t time;  // ms since 1970
  std::uint32_t flags = 0;
  std::uint32_t kind = 0;  // decoder's 16-bit kind code
  std::int32_t value = 0;  // decoder's value, thousandths of a volt
  TRunCompetitor* competitor = nullptr;

  // The time under which the competitors' states of this entry are filed; it differs from
  // `time` only while an entry that was re-timed waits for its replay. kNotFiled for an entry
  // that no competitor has filed yet.
  static constexpr std::uint64_t kNotFiled = ~std::uint64_t{0};
  std::uint64_t filedTime = kNotFiled;
};
