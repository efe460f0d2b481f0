#pragma once
// Lap-time text of the lists, reports and protocols.

#include <cstdint>
#include <string>

// ms as "ss.mmm" below a minute, "m:ss.mmm" below an hour, "h:mm:ss.mmm" from there on;
// the empty text for 0.
std::string formatLapTime(std::uint32_t ms);
