// The values a live-results client gets for one key of one competitor. Clients name the
// columns they want; every key gives an ordered list of values, a time often followed by a
// marker that tells a personal or an overall best.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/TRunCompetitor.h"
#include "core/TRunHit.h"
#include "event/TClassInfo.h"
#include "platform/TextFormat.h"

namespace {

constexpr std::int64_t kSectorSlots = 16;

const std::string& personalBest() {
  static const std::string marker = "personalBest";
  return marker;
}

const std::string& totalBest() {
  static const std::string marker = "totalBest";
  return marker;
}

// The N of a numbered key: the prefix, then a number read the way formatted input reads
// "%d" (blanks before it, a sign and leading zeros are taken; whatever follows is ignored),
// so last_sector_2, last_sector_ 02 and last_sector_02x all name sector 2.
bool numberAfter(std::string_view key, std::string_view prefix, std::int64_t& number) {
  if (!key.starts_with(prefix)) return false;
  int value = 0;
  if (platform::scanText(key.substr(prefix.size()), "%d", &value) != 1) return false;
  number = value;
  return true;
}

// The slot of sector `number` (from 1) in the 16-slot sector arrays, or -1 for none. With
// the direction inverted the loops before the lap line are met in falling order, so sectors
// 1 to S - 1 are mirrored; the final sector, ended by the lap line, keeps slot S - 1.
std::int64_t sectorSlot(std::int64_t number, std::int32_t inverted, std::int32_t sectorCount) {
  if (number < 1) return -1;
  std::int64_t slot = number - 1;
  if (inverted != 0 && slot < static_cast<std::int64_t>(sectorCount) - 1) slot = sectorCount - 1 - number;
  return slot >= 0 && slot < kSectorSlots ? slot : -1;
}

// A warm-up entry opens a new session; the states before it belong to an earlier one.
bool opensSession(const TRHC& s) {
  return (s.entry->flags & (HIT_PASSING | HIT_EVENT_WARMUP | HIT_DELETED)) == HIT_EVENT_WARMUP;
}

}  // namespace

Tresults TRunCompetitor::resultsFeedValues(const std::string& key, std::int32_t sortMode,
                                           std::span<const std::int32_t, 16> runBestSectors,
                                           const TRunCompetitor* bestLapHolder, const TClassInfo* classInfo) const {
  std::int64_t number = 0;
  if (key == "pos") return {position_};
  if (key == "num") return {number_};
  if (key == "short_class_name") {
    if (classInfo != nullptr) return {classInfo->getShortName()};
    return {std::string()};
  }
  if (key == "name") return {name_};
  if (key == "pos_change") return {positionChange};
  if (key == "best_lap_time") {
    // The best lap with its penalty, unsigned. Everyone but the run's best-lap holder is
    // marked "personalBest", even without a best lap of its own.
    const std::uint32_t withPenalty =
        static_cast<std::uint32_t>(bestLap_) + static_cast<std::uint32_t>(bestLapPenalty_);
    return {withPenalty, this == bestLapHolder ? totalBest() : personalBest()};
  }
  if (key == "competitor_state") return {state_};

  if (numberAfter(key, "last_sector_", number)) {
    // The sectors of the lap being driven, as the latest counting passing holds them. Deleted
    // and too-short passings count for nothing in the replay and keep whatever sector data
    // they had, so they are passed over too.
    const TRunHit* latest = nullptr;
    for (auto it = states_.rbegin(); it != states_.rend() && latest == nullptr; ++it) {
      const TRunHit* e = it->entry;
      const bool candidate = (e->flags & HIT_PASSING) &&
                             !(e->flags & (HIT_AFTER_FINISH | HIT_DELETED | HIT_TOO_SHORT)) &&
                             ((e->flags & HIT_SECTOR) || e->lap <= laps_);
      if (candidate) latest = e;
      if (opensSession(*it)) break;
    }
    if (latest == nullptr || latest->sectorCount < number) return {};
    const std::int64_t slot = sectorSlot(number, invertedDirection, sectorCount);
    if (slot < 0) return {};
    const auto time = static_cast<std::int32_t>(latest->sectorTimes[slot]);
    const std::string* marker = nullptr;
    if (time == bestSectorTimes[slot]) marker = &personalBest();
    if (time == runBestSectors[static_cast<std::size_t>(slot)]) marker = &totalBest();
    if (marker == nullptr) return {time};
    return {time, *marker};
  }

  if (numberAfter(key, "last_lap_time_", number)) {
    // N = 1 is the last completed lap.
    const std::int64_t lap = static_cast<std::int64_t>(laps_) - number + 1;
    if (lap < INT32_MIN || lap > INT32_MAX) return {};
    const TRunHit* hit = findLapHit(static_cast<std::int32_t>(lap));
    if (hit == nullptr || hit->isSector()) return {};
    const auto time = static_cast<std::int32_t>(hit->lapTime);
    std::string marker;
    if (time == bestLap_) marker = personalBest();
    if (this == bestLapHolder && bestLap_ == time) marker = totalBest();
    return {time, std::move(marker)};
  }

  if (key == "laps_count") return {static_cast<std::int32_t>(static_cast<std::int64_t>(laps_) + lapsPenalty_)};
  if (key == "diff") return {competitorGap(sortMode, gapLeader_)};
  if (key == "gap") return {feedGap_};

  if (numberAfter(key, "best_sector_", number)) {
    if (number < 1 || bestSectorCount < number) return {};
    const std::int64_t slot = sectorSlot(number, invertedDirection, sectorCount);
    if (slot < 0) return {};
    const std::int32_t time = bestSectorTimes[slot];
    return {time, time == runBestSectors[static_cast<std::size_t>(slot)] ? totalBest() : personalBest()};
  }

  if (key == "combined_best_lap_time") {
    // The best possible lap from the best sectors, once there is a counted lap to compare.
    if (laps_ <= 0) return {};
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < bestSectorCount && i < kSectorSlots; ++i) sum += bestSectorTimes[i];
    return {static_cast<std::int32_t>(sum)};
  }
  return {};
}
