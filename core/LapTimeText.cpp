/*
 * Splits the milliseconds by integer division and remainder, so nothing is rounded: 83456 gives 1
 * minute, 23456 / 1000 = 23 and 456, hence "1:23.456".
 */
#include "core/LapTimeText.h"

#include "platform/TextFormat.h"

std::string formatLapTime(std::uint32_t ms) {
  if (ms == 0) return {};
  if (ms < 60000) return platform::formatText("%02u.%03u", ms / 1000, ms % 1000);
  if (ms < 3600000)
    return platform::formatText("%d:%02u.%03u", static_cast<int>(ms / 60000), ms % 60000 / 1000, ms % 1000);
  return platform::formatText("%d:%02u:%02u.%03u", static_cast<int>(ms / 3600000), ms % 3600000 / 60000,
                              ms % 60000 / 1000, ms % 1000);
}
