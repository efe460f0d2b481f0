#pragma once
// The demo: an event in the program's own files and the race the timing-controller simulator
// plays for it. Model code only, so the writer needs no Qt.
//
// Below a data root the writer puts
//   Data/Events/Default  the event: three classes, 20 registered competitors with transponders
//                        101 to 120, one group with practice, qualification and race; the
//                        race (by laps, sector loops on the track) stored as the run being
//                        timed, so the program opens it timed and shown;
//   Data/config.ini      that event opened, the main window maximised, sector columns shown;
//   race.script          the simulator's script of the race.

#include <cstdint>
#include <filesystem>
#include <string>

namespace demo {

inline constexpr int kCompetitors = 20;
inline constexpr std::int32_t kFirstTransponder = 101;
inline constexpr int kRaceLaps = 10;
// The race's name in the schedule and in the run window.
inline constexpr const char* kRaceNameUtf8 = "Гонка";

// The simulator's script of the race, the same every time: connect, the display unit,
// heartbeats of two repeaters, the start-box signal at 5 s, laps of about 25 s over two
// sector loops, two pit stops, one passing the decoder delivers late, and the leader's
// last lap followed by everyone else's.
std::string raceScript();

// Writes the event, config.ini and race.script below root (created when missing). False
// with the reason in error when a file cannot be written.
bool writeDemo(const std::filesystem::path& root, std::string& error);

}  // namespace demo
