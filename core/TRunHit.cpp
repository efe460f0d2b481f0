/*
 * Turns one run-log entry into what a log row shows: cell texts, cell colours and the sector text
 * of a passing record. Positive column codes each have their own rule, while negative ones go
 * through sectorSlot for both text and colour, so the two read the same slot of sectorTimes.
 * Nothing is cached: results follow the entry's current fields and its competitor, so they change
 * as soon as a replay rewrites those.
 */
#include "core/TRunHit.h"

#include <ctime>

#include "core/LapTimeText.h"
#include "core/TRunCompetitor.h"
#include "platform/TextFormat.h"

namespace {

// Sector slot of column i as the lists show it: with inverted direction the sectors before
// the final one are counted back. -1 when the column shows nothing.
std::int32_t sectorSlot(const TRunHit& hit, std::int32_t column) {
  if (column >= 0 || hit.competitor == nullptr) return -1;
  std::int32_t i = -column - 1;
  const std::int32_t n = hit.competitor->sectorCount;
  if (i >= n) return -1;
  // With 3 sectors inverted, column -1 shows slot 1, column -2 slot 0, and column -3 keeps slot 2,
  // the final sector.
  if (hit.competitor->invertedDirection != 0 && i < n - 1) i = n - 2 - i;
  // sectorTimes has 16 slots, whatever sector count the competitor carries.
  return i >= 0 && i < 16 ? i : -1;
}

}  // namespace

std::int32_t TRunHit::sectorNumber() const {
  // Matches sectorSlot: with 3 sectors, index 0 reads as sector 2 and index 1 as sector 1.
  if (competitor != nullptr && competitor->invertedDirection != 0) return competitor->sectorCount - (sectorIndex + 1);
  return sectorIndex + 1;
}

std::string TRunHit::hitCellText(std::int32_t column) const {
  switch (column) {
    case COL_HIT_POSITION:
      if (flags & HIT_PIT_IN) return "PIT IN";
      if (flags & HIT_PIT_OUT) return "PIT OUT";
      // The asterisk marks an entry whose lap is behind the leader's, such as "*5" on lap 7 while
      // the leader is on 8.
      if (position != 0) return platform::formatText("%s%d", lap < leaderLap ? "*" : "", position);
      return {};
    case COL_HIT_NUMBER:
      return competitorNumber != 0 ? platform::formatText("%d", competitorNumber) : std::string();
    case COL_HIT_TEXT:
      return text;
    case COL_HIT_LAP_TIME:
      if (flags & (HIT_SECTOR | HIT_PIT_IN)) return {};
      return formatLapTime(lapTime);
    case COL_HIT_LAP:
      if (!(flags & HIT_PASSING)) return {};
      if (flags & HIT_SECTOR) return platform::formatText("S%d/%d", sectorNumber(), sectorLap);
      return lap > 0 ? platform::formatText("%d", lap) : std::string();
    case COL_HIT_TIME: {
      if (time == 0) return {};
      const std::time_t seconds = static_cast<std::time_t>(time / 1000);
      std::tm local{};
      if (localtime_r(&seconds, &local) == nullptr) return {};
      char clock[32];
      if (std::strftime(clock, sizeof clock, "%T", &local) == 0) return {};
      return platform::formatText("%s.%03d", clock, static_cast<int>(time % 1000));
    }
    case COL_HIT_VALUE:
      return value != 0 ? platform::formatText("%.2fV", value / 1000.0) : std::string();
    case COL_HIT_TRANSPONDER:
      // Read as signed, so 0 and numbers from 2^31 up leave the cell empty.
      return static_cast<std::int32_t>(transponder) > 0 ? platform::formatText("%u", transponder) : std::string();
    default:
      break;
  }
  // Non-negative codes without a case also land here; they get slot -1 and an empty text.
  const std::int32_t slot = sectorCellSlot(column);
  return slot >= 0 ? formatLapTime(sectorTimes[slot]) : std::string();
}

std::int32_t TRunHit::sectorCellSlot(std::int32_t column) const {
  if (column >= 0 || (flags & (HIT_PIT_IN | HIT_PIT_OUT))) return -1;
  return sectorSlot(*this, column);
}

void TRunHit::hitCellColor(std::int32_t column, std::uint32_t& textColor, std::uint32_t& backColor) const {
  if (column == COL_HIT_LAP_TIME) {
    // The lapTime > 0 test keeps an entry without a lap time from matching a best lap of 0.
    if (competitor != nullptr && lapTime > 0 && lapTime == static_cast<std::uint32_t>(competitor->getBestLapTime())) {
      textColor = 0xFF0000;
      backColor = 0xFFFFFF;
    }
    return;
  }
  if (column == COL_HIT_VALUE) {
    if (value == 1) textColor = 0x0000FF;
    return;
  }
  if (column >= 0) return;
  const std::int32_t slot = sectorSlot(*this, column);
  // A slot of 0 or more implies a competitor, since sectorSlot returns -1 without one; so this
  // test must come before the dereferences.
  if (slot < 0 || slot >= sectorCount || slot >= competitor->sectorCount) return;
  if (sectorTimes[slot] != 0 && static_cast<std::int32_t>(sectorTimes[slot]) == competitor->bestSectorTimes[slot]) {
    textColor = 0xF0CAA6;
  }
}

std::string TRunHit::sectorText() const {
  if (competitor == nullptr || !(flags & HIT_PASSING)) return {};
  if (flags & HIT_SECTOR) return platform::formatText("S%d", sectorNumber());
  if (lap > 0) return platform::formatText("%d", competitor->sectorCount);
  return {};
}
