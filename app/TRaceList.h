#pragma once
// The race list: one entry per stored event folder, newest first. No widget here; the
// dialog "Список гонок" shows what this finds.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TRaceItem {
  std::string name;          // first non-empty EVENT text of default.evt (Windows-1251); empty when none
  std::string folder;        // full path of the event folder (UTF-8)
  std::int32_t sortKey = 0;  // larger first
};

namespace raceList {

// Every folder of the events folder (plain files and dot names left out), unsorted. The
// temporary files an import cut short left in a folder are removed, and the folder with them
// when it held nothing else. The key
// is the start date as seconds since 1899-12-30 cut to 32 bits, or for an undated folder (no
// default.evt, no STARTDATE, or one that is no date) its last-write time as a packed
// file-system date-time; so undated folders list before every event dated 1968 to 2036.
// Each default.evt is read only up to its STARTDATE.
std::vector<TRaceItem> scan(const std::filesystem::path& eventsRoot);

// Sorts newest first (compareRacesByTime); equal keys keep the folder order.
void sort(std::vector<TRaceItem>& races);
bool compareRacesByTime(const TRaceItem& a, const TRaceItem& b);

// "dd.mm.yyyy" or "dd.mm.yy" (two-digit years within 50 years of now) as a day count; none
// for anything else, an impossible day included.
std::optional<double> parseStartDate(std::string_view text);

// A local time as the packed date-time of the old file system: date in the upper 16 bits
// (years since 1980, month, day), time in the lower (hours, minutes, seconds halved).
std::int32_t packedFileTime(std::time_t time);

}  // namespace raceList
