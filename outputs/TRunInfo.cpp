/*
 * Joins the feed's display texts as Windows-1251 bytes, then converts the whole to UTF-16 once.
 */
#include "outputs/TRunInfo.h"

#include "platform/Cp1251.h"

std::u16string TRunInfo::makeRunName(std::string_view groupName, std::string_view runName) {
  std::string joined(groupName);
  joined += "       ";
  joined += runName;
  return platform::cp1251ToUtf16(joined);
}

// For example 61234, "7" and "Ann" give time 61234 and name "7 - Ann".
TBestLap TBestLap::ofHolder(std::int32_t bestLapTime, std::string_view numberText, std::string_view name) {
  std::string joined(numberText);
  joined += " - ";
  joined += name;
  return TBestLap{bestLapTime, platform::cp1251ToUtf16(joined)};
}
