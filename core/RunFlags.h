#pragma once
// Words and codes of the timing core: the run-log flags word of every entry, the run
// state word, run and sort modes, and the column codes of the run-log list.

#include <cstdint>

// Run-log flags word (TRunHit::flags).
// Entry bits: what an entry is.
constexpr std::uint32_t HIT_EVENT_WARMUP = 0x08;
constexpr std::uint32_t HIT_EVENT_START = 0x20;
constexpr std::uint32_t HIT_EVENT_YELLOW = 0x40;
constexpr std::uint32_t HIT_EVENT_RED = 0x100;
constexpr std::uint32_t HIT_EVENT_FINISH = 0x400;
constexpr std::uint32_t HIT_CLOSED = 0x40000;
constexpr std::uint32_t HIT_TIME_EXPIRED = 0x100000;
// Flag-state bits: the flag situation at the entry, copied into every later entry.
constexpr std::uint32_t HIT_STATE_WARMUP = 0x04;
constexpr std::uint32_t HIT_STATE_GREEN = 0x10;
constexpr std::uint32_t HIT_STATE_YELLOW = 0x80;
constexpr std::uint32_t HIT_STATE_RED = 0x200;
constexpr std::uint32_t HIT_STATE_FINISH = 0x800;
// Passing bits.
constexpr std::uint32_t HIT_PASSING = 0x1000;
constexpr std::uint32_t HIT_RESERVED_2000 = 0x2000;  // cleared by every replay, set by nothing
constexpr std::uint32_t HIT_AFTER_FINISH = 0x4000;
constexpr std::uint32_t HIT_DELETED = 0x8000;
constexpr std::uint32_t HIT_MANUAL = 0x10000;
constexpr std::uint32_t HIT_EXCLUDED = 0x20000;
constexpr std::uint32_t HIT_LEAD_LAP = 0x80000;
constexpr std::uint32_t HIT_TOO_SHORT = 0x200000;
constexpr std::uint32_t HIT_SECTOR = 0x400000;
constexpr std::uint32_t HIT_PIT_IN = 0x800000;
constexpr std::uint32_t HIT_PIT_OUT = 0x1000000;
constexpr std::uint32_t HIT_LATEST_SECTOR = 0x2000000;
constexpr std::uint32_t HIT_REPEATED_START = 0x4000000;
constexpr std::uint32_t HIT_SEQUENCE_LOOP = 0x8000000;

// Entry words that the run window composes.
constexpr std::uint32_t HIT_WARMUP = HIT_EVENT_WARMUP | HIT_STATE_WARMUP;  // 0x0C
constexpr std::uint32_t HIT_GREEN = HIT_EVENT_START | HIT_STATE_GREEN;     // 0x30
constexpr std::uint32_t HIT_YELLOW = HIT_EVENT_YELLOW | HIT_STATE_YELLOW;  // 0xC0
constexpr std::uint32_t HIT_RED = HIT_EVENT_RED | HIT_STATE_RED;           // 0x300
constexpr std::uint32_t HIT_FINISH = HIT_EVENT_FINISH | HIT_STATE_FINISH;  // 0xC00
constexpr std::uint32_t HIT_MANUAL_PASSING = HIT_MANUAL | HIT_PASSING;     // 0x11000

// Groups of bits.
constexpr std::uint32_t HIT_ENTRY_BITS = HIT_EVENT_WARMUP | HIT_EVENT_START | HIT_EVENT_YELLOW | HIT_EVENT_RED |
                                         HIT_EVENT_FINISH | HIT_CLOSED | HIT_TIME_EXPIRED;
constexpr std::uint32_t HIT_STATE_BITS =
    HIT_STATE_WARMUP | HIT_STATE_GREEN | HIT_STATE_YELLOW | HIT_STATE_RED | HIT_STATE_FINISH;

// A passing of this transponder is a start signal: it re-times the start entry.
constexpr std::uint32_t TRANSPONDER_START_TIME = 0xFFFE;

// Run state word (TRun::getRunState).
constexpr std::int32_t RUN_ACTIVE = 1;
constexpr std::int32_t RUN_FINISHED = 2;
constexpr std::int32_t RUN_TIME_EXPIRED = 4;

// Run modes.
constexpr std::int32_t RUN_MODE_PRACTICE = 0;
constexpr std::int32_t RUN_MODE_QUALIFICATION = 1;
constexpr std::int32_t RUN_MODE_RACE = 2;

// Sort modes.
constexpr std::int32_t SORT_BEST_LAP = 0;
constexpr std::int32_t SORT_LAPS_TIME = 1;
constexpr std::int32_t SORT_SUM_OF_LAPS = 2;
constexpr std::int32_t SORT_POINTS_DESC = 3;
constexpr std::int32_t SORT_POINTS_ASC = 4;

// Column codes of the run-log list (TRunHit::hitCellText); a negative code -n is sector column n - 1.
constexpr std::int32_t COL_HIT_POSITION = 10001;
constexpr std::int32_t COL_HIT_NUMBER = 10002;
constexpr std::int32_t COL_HIT_TEXT = 10003;
constexpr std::int32_t COL_HIT_LAP_TIME = 10004;
constexpr std::int32_t COL_HIT_LAP = 10005;
constexpr std::int32_t COL_HIT_TIME = 10006;
constexpr std::int32_t COL_HIT_VALUE = 10007;
constexpr std::int32_t COL_HIT_TRANSPONDER = 10008;

// Loop kind of a passing: bits 4 to 6 of the decoder's kind code.
inline std::int32_t loopKind(std::uint32_t kind) { return static_cast<std::int32_t>((kind >> 4) & 7); }
// A lap-line loop: neither a sector (1, 2, 3, 6) nor a pit loop (4, 5).
inline bool isLapLineKind(std::uint32_t kind) {
  const std::int32_t k = loopKind(kind);
  return k == 0 || k == 7;
}
