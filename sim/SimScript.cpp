/*
 * Builds the time-ordered event list that a simulated timing controller plays, either from script
 * text or from a seeded random race. A script is cut into lines and words, parseLine fills one
 * event per line, and the first error ends the parse with its line number. A race is computed in
 * full for each driver, then merged into one list by time. Both public parsers write to their
 * result list only on success.
 */
#include "sim/SimScript.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <random>

namespace sim {

namespace {

// The views point into line, so they are valid only while its text lives. A carriage return counts
// as a blank, so scripts with CRLF line ends parse too.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> result;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
      ++i;
    }
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      ++i;
    }
    if (i > start) {
      result.push_back(line.substr(start, i - start));
    }
  }
  return result;
}

// A decimal number, or hexadecimal after "0x", within [low, high].
bool number(std::string_view word, std::int64_t low, std::int64_t high, std::int64_t& value) {
  std::string text(word);
  if (text.empty() || text.size() > 24) {
    return false;
  }
  int base = 10;
  const char* digits = text.c_str();
  bool negative = false;
  // The sign is taken off first because the hexadecimal prefix is recognised by hand: "-0x10"
  // gives -16.
  if (*digits == '-') {
    negative = true;
    ++digits;
  }
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits += 2;
  }
  // strtoll would accept a sign of its own, which would let "--5" or "0x-5" through.
  if (*digits == '\0' || *digits == '+' || *digits == '-' || *digits == ' ') {
    return false;
  }
  // Overflow shows in errno, which strtoll does not reset on success; a stop before the end of the
  // text catches trailing characters, as in "12a".
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(digits, &end, base);
  if (errno != 0 || *end != '\0') {
    return false;
  }
  // Written before the range check, so callers may use value only when the result is true.
  value = negative ? -parsed : parsed;
  return value >= low && value <= high;
}

// About 31 years: late enough for any session, early enough that the clock's arithmetic in
// nanoseconds cannot overflow.
constexpr std::int64_t kLatestTime = 1'000'000'000'000;
// A decoder hands on a passing it missed at most a minute later; more is a typing error.
constexpr std::int64_t kLatestDelay = 60'000;

std::string quoted(std::string_view word) {
  std::string text;
  text.reserve(word.size() + 2);
  text += '"';
  text.append(word);
  text += '"';
  return text;
}

std::string lineError(int lineNumber, const std::string& reason) {
  return "line " + std::to_string(lineNumber) + ": " + reason;
}

// The caller has already parsed w[0], the time, and passes a fresh event; on false the event may
// be partly filled and must be dropped.
bool parseLine(const std::vector<std::string_view>& w, SimEvent& event, std::string& reason) {
  const std::string_view what = w.size() > 1 ? w[1] : std::string_view();
  std::int64_t a = 0;
  std::int64_t b = 0;
  if (what == "connect" || what == "disconnect") {
    if (w.size() != 2) {
      reason = quoted(what) + " takes nothing after it";
      return false;
    }
    event.kind = what == "connect" ? SimEvent::Kind::Connect : SimEvent::Kind::Disconnect;
    return true;
  }
  if (what == "display") {
    if (w.size() != 3 ||
        !number(w[2], std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), a)) {
      reason = "\"display\" takes one whole number, the unit type";
      return false;
    }
    event.kind = SimEvent::Kind::Display;
    event.value = a;
    return true;
  }
  if (what == "repeater") {
    if (w.size() != 4 || !number(w[2], 0, 65535, a) || !number(w[3], -32768, 32767, b)) {
      reason = "\"repeater\" takes a number 0..65535 and a status -32768..32767";
      return false;
    }
    event.kind = SimEvent::Kind::Repeater;
    event.value = controllerRepeaterParam(static_cast<std::uint16_t>(a), static_cast<std::int16_t>(b));
    return true;
  }
  if (what == "signal") {
    if (w.size() != 3 || !number(w[2], 0, 65535, a)) {
      reason = "\"signal\" takes a kind 0..65535";
      return false;
    }
    event.kind = SimEvent::Kind::Passing;
    event.passing.transponder = TRANSPONDER_SIGNAL;
    event.passing.kind = static_cast<std::uint16_t>(a);
    return true;
  }
  if (what == "pass") {
    if (w.size() < 3 || !number(w[2], 0, std::numeric_limits<std::int32_t>::max(), a) || a == TRANSPONDER_SIGNAL) {
      reason = "\"pass\" takes a transponder 0..2147483647 other than 65535 (use \"signal\")";
      return false;
    }
    event.kind = SimEvent::Kind::Passing;
    event.passing.transponder = static_cast<std::int32_t>(a);
    std::int64_t kind = 0;
    // -1 marks an absent loop, which leaves those bits of kind as given.
    std::int64_t loop = -1;
    // The names, the limits and the seen flags share one index, so a new option needs an entry in
    // each, a larger slot count and a branch below.
    static constexpr std::string_view kOptions[] = {"loop", "battery", "kind", "late"};
    static constexpr std::int64_t kHighest[] = {7, 65535, 65535, kLatestDelay};
    bool seen[4] = {false, false, false, false};
    for (std::size_t i = 3; i < w.size(); i += 2) {
      const std::string_view option = w[i];
      int slot = 0;
      while (slot < 4 && kOptions[slot] != option) {
        ++slot;
      }
      if (slot == 4) {
        reason = "unknown option " + quoted(option) + " (loop, battery, kind or late)";
        return false;
      }
      if (seen[slot]) {
        reason = quoted(option) + " given twice";
        return false;
      }
      seen[slot] = true;
      const std::int64_t high = kHighest[slot];
      if (i + 1 >= w.size() || !number(w[i + 1], 0, high, b)) {
        reason = quoted(option) + " takes a number 0.." + std::to_string(high);
        return false;
      }
      if (slot == 0) {
        loop = b;
      } else if (slot == 1) {
        event.passing.battery = static_cast<std::uint16_t>(b);
      } else if (slot == 2) {
        kind = b;
      } else {
        event.late = b;
      }
    }
    // Applied after all options are read, so "loop" wins over "kind" in either order. With kind
    // 0x25 and loop 3, clearing 0x70 leaves 0x05 and adding 3 << 4 gives 0x35.
    if (loop >= 0) {
      kind = (kind & ~0x70) | (loop << 4);
    }
    event.passing.kind = static_cast<std::uint16_t>(kind);
    return true;
  }
  reason = what.empty() ? "a time needs an event after it"
                        : "unknown event " + quoted(what) + " (connect, disconnect, display, repeater, signal or pass)";
  return false;
}

}  // namespace

bool parseScript(std::string_view text, std::vector<SimEvent>& events, std::string& error) {
  // Collected apart, so a faulty line late in the script leaves the caller's events as they were.
  std::vector<SimEvent> parsed;
  std::int64_t lastTime = 0;
  int lineNumber = 0;
  std::size_t position = 0;
  // A last line without a line feed sets position to size + 1 and ends the loop; a text ending in
  // a line feed yields one more, empty line, which is skipped.
  while (position <= text.size()) {
    std::size_t end = text.find('\n', position);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(position, end - position);
    position = end + 1;
    ++lineNumber;
    if (std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    const std::vector<std::string_view> w = words(line);
    if (w.empty()) {
      continue;
    }
    SimEvent event;
    if (!number(w[0], 0, kLatestTime, event.at)) {
      error = lineError(lineNumber,
                        "a line begins with its time, a whole number of ms from 0 to " + std::to_string(kLatestTime));
      return false;
    }
    // Equal times are allowed and keep their order, since they form one batch.
    if (event.at < lastTime) {
      error = lineError(lineNumber, "time " + std::to_string(event.at) + " comes before " + std::to_string(lastTime));
      return false;
    }
    std::string reason;
    if (!parseLine(w, event, reason)) {
      error = lineError(lineNumber, reason);
      return false;
    }
    lastTime = event.at;
    parsed.push_back(event);
  }
  events = std::move(parsed);
  error.clear();
  return true;
}

namespace {

// Draws from the seeded generator without the standard distributions, whose results differ
// between library versions.
class Dice {
 public:
  explicit Dice(std::uint32_t seed) : engine_(seed) {}
  // Both ends are included and high must not be below low: -6 to 6 has 13 values, and a draw of 20
  // gives 20 % 13 = 7, so 1. Each call takes exactly one draw, so adding or reordering calls
  // changes the race a seed produces.
  std::int64_t between(std::int64_t low, std::int64_t high) {
    return low + static_cast<std::int64_t>(engine_() % static_cast<std::uint64_t>(high - low + 1));
  }

 private:
  std::mt19937 engine_;
};

SimEvent passing(std::int64_t at, std::int32_t transponder, std::uint16_t kind, std::uint16_t battery) {
  SimEvent event;
  event.at = at;
  event.kind = SimEvent::Kind::Passing;
  event.passing.transponder = transponder;
  event.passing.kind = kind;
  event.passing.battery = battery;
  return event;
}

SimEvent simple(std::int64_t at, SimEvent::Kind kind, std::int64_t value) {
  SimEvent event;
  event.at = at;
  event.kind = kind;
  event.value = value;
  return event;
}

}  // namespace

std::vector<SimEvent> generateRace(std::uint32_t seed, const std::vector<std::int32_t>& transponderList) {
  std::vector<std::int32_t> transponders = transponderList;
  if (transponders.empty()) {
    for (std::int32_t t = 101; t <= 112; ++t) {
      transponders.push_back(t);
    }
  }
  constexpr int kLeaderLaps = 20;
  constexpr std::int64_t kStart = 10000;
  constexpr std::uint16_t kSectorKind = 1 << 4;  // loop 1
  Dice dice(seed);

  // Every competitor's line crossings, far enough to cover any finish.
  struct Driver {
    std::int32_t transponder;
    std::vector<std::int64_t> crossings;
    std::vector<std::int64_t> sectors;  // sector loop before each crossing after the first
    std::vector<std::uint16_t> batteries;
  };
  std::vector<Driver> drivers;
  for (std::size_t i = 0; i < transponders.size(); ++i) {
    Driver driver{transponders[i], {}, {}, {}};
    const std::int64_t pace = dice.between(57000, 63000);
    // Starters are 400 ms apart with at most 300 ms of jitter, so they first cross in list order:
    // the third one at 10000 + 1500 + 800 = 12300 to 12600.
    std::int64_t t = kStart + 1500 + static_cast<std::int64_t>(i) * 400 + dice.between(0, 300);
    driver.crossings.push_back(t);
    driver.batteries.push_back(static_cast<std::uint16_t>(dice.between(3600, 4200)));
    for (int lap = 1; lap <= kLeaderLaps + 3; ++lap) {
      const std::int64_t lapTime = pace + dice.between(-1500, 1500);
      // The sector lies at 45 percent of the lap, give or take 400 ms: a 60000 ms lap has it 26600
      // to 27400 ms in.
      driver.sectors.push_back(t + lapTime * 45 / 100 + dice.between(-400, 400));
      t += lapTime;
      driver.crossings.push_back(t);
      driver.batteries.push_back(static_cast<std::uint16_t>(dice.between(3600, 4200)));
    }
    drivers.push_back(std::move(driver));
  }
  // The first crossing starts lap 1, so the 20th lap ends at crossing index 20.
  std::int64_t leaderFinish = std::numeric_limits<std::int64_t>::max();
  for (const Driver& driver : drivers) {
    leaderFinish = std::min(leaderFinish, driver.crossings[kLeaderLaps]);
  }
  const std::int64_t finish = leaderFinish + 1;  // the finish signal, just after the leader

  std::vector<SimEvent> events;
  events.push_back(simple(0, SimEvent::Kind::Connect, 0));
  events.push_back(simple(200, SimEvent::Kind::Display, 1));
  const std::int64_t end = finish + 60000;
  for (std::int64_t t = 1000; t < end; t += 5000) {
    for (std::uint16_t repeater = 1; repeater <= 2; ++repeater) {
      // About one heartbeat in ten has a status of 7 to 9, the rest -6 to 6.
      const std::int64_t status = dice.between(0, 9) == 0 ? dice.between(7, 9) : dice.between(-6, 6);
      events.push_back(simple(t + repeater * 10, SimEvent::Kind::Repeater,
                              controllerRepeaterParam(repeater, static_cast<std::int16_t>(status))));
    }
  }
  events.push_back(passing(kStart, TRANSPONDER_SIGNAL, 1, 0));
  events.push_back(passing(finish, TRANSPONDER_SIGNAL, 2, 0));
  for (const Driver& driver : drivers) {
    for (std::size_t k = 0; k < driver.crossings.size(); ++k) {
      if (k > 0) {
        events.push_back(passing(driver.sectors[k - 1], driver.transponder, kSectorKind, driver.batteries[k]));
      }
      events.push_back(passing(driver.crossings[k], driver.transponder, 0, driver.batteries[k]));
      // The crossing is added before this test, so a driver's last event is the first crossing at
      // or after the leader's finish; for the leader that is index 20.
      if (driver.crossings[k] >= leaderFinish) {
        break;  // took the chequered flag
      }
    }
  }
  // Events were added one driver at a time, but the worker needs them by time. A stable sort keeps
  // the order of addition within one millisecond, so a seed gives the same list with every
  // standard library.
  std::stable_sort(events.begin(), events.end(), [](const SimEvent& a, const SimEvent& b) { return a.at < b.at; });
  return events;
}

bool parseTransponderList(std::string_view text, std::vector<std::int32_t>& transponders) {
  std::vector<std::int32_t> result;
  std::size_t position = 0;
  while (position <= text.size()) {
    std::size_t comma = text.find(',', position);
    if (comma == std::string_view::npos) {
      comma = text.size();
    }
    std::string_view item = text.substr(position, comma - position);
    position = comma + 1;
    const std::vector<std::string_view> w = words(item);
    // Empty items are skipped, so "5,,7" passes and an empty text gives an empty list, which
    // generateRace replaces with 101 to 112.
    if (w.empty()) {
      continue;
    }
    if (w.size() != 1) {
      return false;
    }
    std::int64_t low = 0;
    std::int64_t high = 0;
    // Searching from index 1 keeps a leading minus from being read as a range; number then refuses
    // the negative value.
    const std::size_t dash = w[0].find('-', 1);
    const std::int64_t top = std::numeric_limits<std::int32_t>::max();
    if (dash == std::string_view::npos) {
      if (!number(w[0], 0, top, low)) {
        return false;
      }
      high = low;
    } else if (!number(w[0].substr(0, dash), 0, top, low) || !number(w[0].substr(dash + 1), low, top, high) ||
               high - low > 10000) {
      return false;
    }
    // high is at least low here, and a 64-bit counter can pass it even at the largest 32-bit
    // number. "20-22" adds three entries; the signal's number is left out without an error.
    for (std::int64_t t = low; t <= high; ++t) {
      if (t != TRANSPONDER_SIGNAL) {
        result.push_back(static_cast<std::int32_t>(t));
      }
    }
  }
  transponders = std::move(result);
  return true;
}

}  // namespace sim
