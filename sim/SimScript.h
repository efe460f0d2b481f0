#pragma once
// What a simulated timing controller plays: events at milliseconds after the start of play,
// read from a script or generated as a race.
//
// Script lines, in time order: the time in ms, then one of
//   connect | disconnect | display <type> | repeater <number> <status> | signal <kind>
//   pass <transponder> [loop <0..7>] [battery <mV>] [kind <raw>] [late <ms>]
// "#" starts a comment. Lines with the same time form one batch. A passing "late" by some ms
// carries a decoder time that much before its line's time: the decoder delivered it late.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "timing/ControllerInterface.h"

namespace sim {

struct SimEvent {
  enum class Kind { Connect, Disconnect, Display, Repeater, Passing };
  std::int64_t at = 0;  // ms after the start of play
  Kind kind = Kind::Connect;
  std::int64_t value = 0;       // display type, or the repeater's lParam
  ControllerPassing passing{};  // transponder, battery and kind; the time is set when played
  std::int64_t late = 0;        // ms the passing's time lies before its place in the play
};

// The events of a script, or false with "line <n>: <reason>" in error and no events.
bool parseScript(std::string_view text, std::vector<SimEvent>& events, std::string& error);

// A race for the given transponders (101 to 112 when none), the same for the same seed:
// connect, display type 1, repeater heartbeats, a start signal, laps of about a minute with
// a sector loop halfway, and a finish signal when the leader completes 20 laps; everyone
// else finishes the lap they are on.
std::vector<SimEvent> generateRace(std::uint32_t seed, const std::vector<std::int32_t>& transponders);

// A transponder list such as "101-112" or "5,7,20-22"; false when malformed.
bool parseTransponderList(std::string_view text, std::vector<std::int32_t>& transponders);

}  // namespace sim
