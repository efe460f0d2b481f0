// The field keys of a combined protocol's report template.

#include <algorithm>
#include <optional>

#include "core/LapTimeText.h"
#include "event/TComplexProtocol.h"
#include "event/TPointsSchemas.h"
#include "event/TSportEvent.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "platform/TextFormat.h"

namespace {

// Only A to Z change; the other bytes, Windows-1251 letters among them, pass as they are, whatever
// the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The sizes are compared first because std::equal is given no end for b and would read past a
// shorter one.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool startsIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && sameIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Times shown never run backwards: a negative sum (penalties beyond the time) shows as none.
std::string lapTime(std::int32_t ms) { return formatLapTime(static_cast<std::uint32_t>(std::max(ms, 0))); }

}  // namespace

// The keys are tested one after the other and the first match returns. Keys that read a row go
// through row, and those that read the event check event_, so a missing row or event gives an
// empty text and not a null access.
std::string TComplexProtocol::templateFieldText(std::string_view key, std::int32_t index,
                                                const std::vector<TPC*>* rows) const {
  // The one bounds check for the row: later code tests only row for null. A negative index is
  // refused before the cast, which would turn it into a huge unsigned number.
  const TPC* row = rows != nullptr && index >= 0 && static_cast<std::size_t>(index) < rows->size()
                       ? (*rows)[static_cast<std::size_t>(index)]
                       : nullptr;
  // A numbered key: its prefix in any case matches, but the number is read only after the
  // prefix as written in lower case; nullopt when it matches and cannot be read (the key's
  // text is then empty), and keyMatched tells whether it matched at all.
  bool keyMatched = false;
  // Sets keyMatched as a side effect, so each use calls it in the initializer of an if and tests
  // keyMatched in the condition, before another call overwrites it. For example "points:2" gives
  // 2, while "Points:2" matches and gives nullopt, which ends the search with an empty text.
  const auto numbered = [&](std::string_view prefix) -> std::optional<std::int32_t> {
    keyMatched = startsIgnoringCase(key, prefix);
    if (!keyMatched) return std::nullopt;
    int n = 0;
    if (key.substr(0, prefix.size()) != prefix || platform::scanText(key.substr(prefix.size()), "%d", &n) != 1) {
      return std::nullopt;
    }
    return n;
  };
  // The run row of the row's competitor in source run n; null when there is none.
  const auto runRow = [&](std::int32_t n) -> const TPC* {
    if (row == nullptr || n < 0 || static_cast<std::size_t>(n) >= sourceRuns_.size()) return nullptr;
    return sourceRuns_[static_cast<std::size_t>(n)]->findRow(*row);
  };
  const auto rowText = [&](auto text) -> std::string { return row != nullptr ? text(*row) : std::string(); };
  const auto fromEvent = [&](auto text) -> std::string { return event_ != nullptr ? text(*event_) : std::string(); };

  if (sameIgnoringCase(key, "total_time")) {
    // Under sort mode 2 the rows are ordered by the sum of lap times, so that sum is shown and the
    // column agrees with the order.
    return rowText([&](const TPC& r) { return lapTime(sortMode_ == 2 ? r.lapTimeSum : r.totalTime); });
  }
  int marshal = 0;
  // The key counts from 1 and the event from 0: race_marshall_caption_1 asks for index 0. The
  // caption appears only when that entry has a name, so a form with spare lines shows no caption
  // without one.
  if (platform::scanText(key, "race_marshall_caption_%d", &marshal) == 1) {
    return fromEvent([&](const TSportEvent& e) {
      return e.getRaceMarshall(marshal - 1).empty() ? std::string() : platform::utf16ToCp1251(u"Спорт. комиссар:");
    });
  }
  if (platform::scanText(key, "race_marshall_name_%d", &marshal) == 1) {
    return fromEvent([&](const TSportEvent& e) { return e.getRaceMarshall(marshal - 1); });
  }
  // Read once per call, so the date and the time of current_datetime come from the same moment
  // even around midnight.
  const platform::TDateTime now = platform::currentClock().localNow();
  if (sameIgnoringCase(key, "current_datetime")) return platform::formatDate(now) + " " + platform::formatTimeHN(now);
  if (sameIgnoringCase(key, "current_date")) return platform::formatDate(now);
  if (sameIgnoringCase(key, "current_time")) return platform::formatTimeHN(now);
  if (sameIgnoringCase(key, "race_name")) return fromEvent([](const TSportEvent& e) { return e.getEventName(); });
  if (sameIgnoringCase(key, "race_place")) return fromEvent([](const TSportEvent& e) { return e.getEventPlace(); });
  if (sameIgnoringCase(key, "race_date")) {
    return fromEvent([](const TSportEvent& e) { return platform::formatDate(e.getStartDate()); });
  }
  if (sameIgnoringCase(key, "organizators")) return fromEvent([](const TSportEvent& e) { return e.getOrganizators(); });
  if (sameIgnoringCase(key, "runheader")) return header_;
  // The place is the position in the list passed in, so a class list counts from 1 again.
  if (sameIgnoringCase(key, "pos")) return row != nullptr ? std::to_string(index + 1) : std::string();
  if (sameIgnoringCase(key, "model")) return rowText([](const TPC& r) { return r.model; });
  if (sameIgnoringCase(key, "num")) return rowText([](const TPC& r) { return r.numberText; });
  if (sameIgnoringCase(key, "pilot_name")) return rowText([](const TPC& r) { return r.name; });
  // The row's own class: a free competitor's key is no registration id.
  if (sameIgnoringCase(key, "pilot_class")) {
    return row != nullptr && event_ != nullptr ? event_->getClassName(row->classId) : std::string();
  }
  if (sameIgnoringCase(key, "pilot_class_short")) {
    return row != nullptr && event_ != nullptr ? event_->getClassShortName(row->classId) : std::string();
  }
  // countedLaps is sorted by compareLaps, so 1 is the shortest counted lap that is not excluded.
  // With three counted laps, 3 reads element 2 and 4 gives an empty text.
  if (const auto n = numbered("best_lap_time_n:"); keyMatched) {
    if (!n || row == nullptr || *n < 1 || static_cast<std::size_t>(*n) > row->countedLaps.size()) return {};
    return lapTime(row->countedLaps[static_cast<std::size_t>(*n - 1)].lapTime);
  }
  if (const auto n = numbered("best_lap_time:"); keyMatched) {
    // An unreadable number must not reach runRow, as dereferencing an empty optional is undefined.
    const TPC* r = n ? runRow(*n) : nullptr;
    return r != nullptr ? lapTime(r->bestLap) : std::string();
  }
  if (sameIgnoringCase(key, "best_lap_time")) return rowText([](const TPC& r) { return lapTime(r.bestLap); });
  if (sameIgnoringCase(key, "diff")) return rowText([](const TPC& r) { return gapText(r); });
  if (sameIgnoringCase(key, "best_lap_n")) {
    return rowText([](const TPC& r) { return r.bestLapNumber != 0 ? std::to_string(r.bestLapNumber) : std::string(); });
  }
  if (const auto n = numbered("points:"); keyMatched) {
    const TPC* r = n ? runRow(*n) : nullptr;
    // Zero points are printed here, because having a row in that run is enough; the plain points
    // key below leaves zero blank.
    return r != nullptr ? formatPoints(r->points) : std::string();
  }
  if (sameIgnoringCase(key, "lap_count")) return rowText([](const TPC& r) { return lapCountText(r); });
  if (sameIgnoringCase(key, "points")) {
    return rowText([](const TPC& r) { return r.points != 0.0f ? formatPoints(r.points) : std::string(); });
  }
  // Laps in driving order, which for an aggregate row run on through the source runs: after a
  // first run of 5 laps, 6 is the first lap of the second.
  if (const auto n = numbered("lap_time:"); keyMatched) {
    if (!n || row == nullptr || *n < 1 || static_cast<std::size_t>(*n) > row->laps.size()) return {};
    return lapTime(row->laps[static_cast<std::size_t>(*n - 1)].lapTime);
  }
  if (const auto n = numbered("qual_lap_time:"); keyMatched) return n ? std::string("TO DO") : std::string();
  if (sameIgnoringCase(key, "race_chief_name")) return fromEvent([](const TSportEvent& e) { return e.getRaceChief(); });
  if (sameIgnoringCase(key, "race_main_secr_name")) {
    return fromEvent([](const TSportEvent& e) { return e.getRaceMainSecr(); });
  }
  if (sameIgnoringCase(key, "race_main_arbiter_name")) {
    return fromEvent([](const TSportEvent& e) { return e.getRaceMainArbiter(); });
  }
  return {};
}
