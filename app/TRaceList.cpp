#include "app/TRaceList.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include "app/TImportPlan.h"
#include "platform/DateTime.h"
#include "platform/PendingFile.h"
#include "platform/RecordFile.h"

namespace raceList {
namespace {

// Digits only, 1 to maxDigits of them.
std::optional<int> number(std::string_view text, std::size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

int currentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// The start date of default.evt, read no further than its STARTDATE record.
struct TEventHead {
  std::string name;
  std::optional<double> startDate;
};

TEventHead readHead(const std::filesystem::path& file) {
  TEventHead head;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (in && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (head.name.empty() && platform::hasKey(line, "EVENT:")) {
      head.name = std::string(platform::textValue(line, "EVENT:"));
    } else if (platform::hasKey(line, "STARTDATE:")) {
      // A damaged date lists the folder as undated instead of failing the whole list.
      head.startDate = parseStartDate(platform::textValue(line, "STARTDATE:"));
      break;
    }
  }
  return head;
}

}  // namespace

std::optional<double> parseStartDate(std::string_view text) {
  const std::size_t first = text.find('.');
  const std::size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto day = number(text.substr(0, first), 2);
  const auto month = number(text.substr(first + 1, second - first - 1), 2);
  const std::string_view yearText = text.substr(second + 1);
  auto year = number(yearText, 4);
  if (!day || !month || !year || yearText.size() == 3) return std::nullopt;
  if (yearText.size() <= 2) {
    // Two-digit years fall within the 50 years before or after now.
    const int window = currentYear() - 50;
    *year += window / 100 * 100;
    if (*year < window) *year += 100;
  }
  return platform::encodeDate(*year, *month, *day);
}

std::int32_t packedFileTime(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  const int year = std::clamp(local.tm_year + 1900 - 1980, 0, 127);
  const std::uint32_t date = static_cast<std::uint32_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  const std::uint32_t clock = static_cast<std::uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  return static_cast<std::int32_t>(date << 16 | clock);
}

std::vector<TRaceItem> scan(const std::filesystem::path& eventsRoot) {
  std::vector<TRaceItem> races;
  std::error_code error;
  for (std::filesystem::directory_iterator it(eventsRoot, error), end; !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    std::error_code kindError;
    // A plain file would open as an event that can never be saved.
    if (entry.empty() || entry.front() == '.' || !it->is_directory(kindError)) continue;
    // An import cut short leaves its temporary files (an interrupted one is finished first);
    // a folder it had only begun holds nothing else and is no race.
    if (importPlan::tidyFolder(it->path()) > 0 && std::filesystem::is_empty(it->path(), kindError) &&
        std::filesystem::remove(it->path(), kindError))
      continue;
    TRaceItem race;
    race.folder = it->path().string();
    const TEventHead head = readHead(it->path() / "default.evt");
    race.name = head.name;
    if (head.startDate) {
      // Seconds since 1899-12-30 cut to their low 32 bits: the order the list always had.
      const auto seconds = static_cast<std::int64_t>(*head.startDate * 86400.0);
      race.sortKey = static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds));
    } else {
      const auto written = std::filesystem::last_write_time(it->path(), kindError);
      const auto system = std::chrono::file_clock::to_sys(written);
      race.sortKey = packedFileTime(std::chrono::system_clock::to_time_t(system));
    }
    races.push_back(std::move(race));
  }
  std::sort(races.begin(), races.end(), [](const TRaceItem& a, const TRaceItem& b) { return a.folder < b.folder; });
  return races;
}

bool compareRacesByTime(const TRaceItem& a, const TRaceItem& b) { return a.sortKey > b.sortKey; }

void sort(std::vector<TRaceItem>& races) { std::stable_sort(races.begin(), races.end(), compareRacesByTime); }

}  // namespace raceList
