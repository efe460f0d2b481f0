/*
 * Clears a competitor's results, answers lap queries from the replayed states and turns the
 * derived fields into display text. The searches that walk the states run backwards from the
 * newest and stop at the entry that opened the current session, so laps from before a warm-up stay
 * out of reach. Resets go through one routine that drops states and lap lists together, because
 * both point into the run log. The text functions read what the last replay left behind and mostly
 * return an empty string for a zero value.
 */
#include "core/TRunCompetitor.h"

#include <algorithm>
#include <charconv>

#include "core/LapTimeText.h"
#include "core/TRunHit.h"
#include "event/TPointsSchemas.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/TextFormat.h"

TRunCompetitor::TRunCompetitor(std::int32_t competitorId) : id_(competitorId) {}

namespace {

const std::string& unknownPrefix() {
  // Converted once, on first use, and then shared by the function that builds the name and the one
  // that recognises it, so the two cannot drift apart.
  static const std::string prefix = platform::ansi("Неизвестен (TR# ");
  return prefix;
}

}  // namespace

std::string TRunCompetitor::unknownName(std::uint32_t transponder) {
  return unknownPrefix() + std::to_string(transponder) + ")";
}

bool TRunCompetitor::isUnknownName(std::string_view text, std::uint32_t transponder) {
  // Compared in place: the replay asks this for every passing it replays.
  const std::string& prefix = unknownPrefix();
  // The size test comes first: it keeps back() off an empty string, and by demanding at least one
  // digit and the bracket it keeps the length subtracted below from wrapping.
  if (text.size() < prefix.size() + 2 || text.back() != ')' || text.substr(0, prefix.size()) != prefix) return false;
  // A 32-bit value has at most 10 digits, so the conversion cannot run out of room.
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, transponder).ptr;
  return text.substr(prefix.size(), text.size() - prefix.size() - 1) ==
         std::string_view(digits, static_cast<std::size_t>(end - digits));
}

// Name, number, grid position and qualification-lap settings survive both kinds of reset.
void TRunCompetitor::resetResults(bool keepPointsAndPenalties) {
  dropStates();
  state_ = 0;
  gapLeader_ = nullptr;
  totalTime_ = 0;
  bestLap_ = 0;
  laps_ = 0;
  mostSectorsRecorded = 0;
  bestSectorCount = 0;
  std::fill(std::begin(bestSectorTimes), std::end(bestSectorTimes), 0);
  position_ = 0;
  previousPosition = 0;
  positionChange = 0;
  positionChangeTime = 0;
  if (!keepPointsAndPenalties) {
    points_ = 0;
    lapsPenalty_ = 0;
    timePenalty_ = 0;
    positionPenalty_ = 0;
    bestLapPenalty_ = 0;
  }
}

void TRunCompetitor::clearHits() { resetResults(false); }

void TRunCompetitor::dropStates() {
  states_.clear();
  // The index referred to a state that has just been erased.
  lastResetState_ = -1;
  clearLaps();
}

void TRunCompetitor::clearTimingState() { resetResults(true); }

bool TRunCompetitor::admitsLap(std::int32_t lap) const {
  switch (qualLapsMode_) {
    case 0:
      return true;
    // With a count of 5, mode 1 admits laps up to 5 and mode 2 admits lap 6 onwards.
    case 1:
      return lap <= qualLapsCount_;
    case 2:
      return lap > qualLapsCount_;
    case 3:
      return std::find(qualLapsList_.begin(), qualLapsList_.end(), lap) != qualLapsList_.end();
    default:
      return false;
  }
}

void TRunCompetitor::updatePositionChange() {
  // The monotonic clock: a change must stay visible 2500 ms even across a clock change.
  updatePositionChange(platform::currentClock().monotonicMs());
}

void TRunCompetitor::updatePositionChange(std::uint64_t now) {
  const std::int32_t p = position_;
  const std::int32_t q = previousPosition;
  // An unchanged position leaves the shown change alone until more than 2500 ms have passed; after
  // that, a new passing is needed to bring it to 0.
  if (p != q || now - positionChangeTime > 2500) {
    if (newPassing != 0 && q != 0) positionChange = p - q;
    // A previous position of 0 means there is nothing to compare with. Moving from 5th to 3rd
    // gives -2, so a gain is negative.
    if (p != q && q != 0) {
      positionChange = p - q;
      positionChangeTime = now;
    }
  }
  previousPosition = p;
  // Cleared even inside the 2500 ms window, so a passing seen there does not end the display
  // later.
  newPassing = 0;
}

// ---- Lap queries ----
// States older than the newest warm-up entry belong to an earlier session: the queries look
// at the current session only, as after the warm-up cleared the competitor.

namespace {

// A deleted warm-up, or a passing that carries the warm-up bit, does not split the sessions.
bool opensSession(const TRHC& s) {
  return (s.entry->flags & (HIT_PASSING | HIT_EVENT_WARMUP | HIT_DELETED)) == HIT_EVENT_WARMUP;
}

}  // namespace

std::uint64_t TRunCompetitor::lapCrossingTime(std::int32_t lap) const {
  for (auto it = states_.rbegin(); it != states_.rend(); ++it) {
    // Any kind of entry with this lap number will do here, while findLapHit insists on a passing
    // that is not a sector. The match precedes the session test, so the opening entry itself is
    // still examined.
    if (it->entry->lap == lap) return it->entry->time;
    if (opensSession(*it)) break;
  }
  return 0;
}

TRunHit* TRunCompetitor::findLapHit(std::int32_t lap) const {
  for (auto it = states_.rbegin(); it != states_.rend(); ++it) {
    const TRunHit* e = it->entry;
    if (e->lap == lap && (e->flags & (HIT_PASSING | HIT_SECTOR)) == HIT_PASSING) return it->entry;
    if (opensSession(*it)) break;
  }
  return nullptr;
}

TRunHit* TRunCompetitor::nthLapHit(std::int32_t n) const {
  if (n < 1) return nullptr;
  std::size_t first = states_.size();
  while (first > 0 && !opensSession(states_[first - 1])) --first;
  // Steps back onto the warm-up entry; it is no passing, so the filter below skips it.
  if (first > 0) --first;
  for (std::size_t i = first; i < states_.size(); ++i) {
    TRunHit* e = states_[i].entry;
    // The decrement stands last, so n counts only entries that pass every filter; it is not a lap
    // number.
    if ((e->flags & HIT_PASSING) && e->lap > 0 &&
        !(e->flags & (HIT_AFTER_FINISH | HIT_DELETED | HIT_TOO_SHORT | HIT_EXCLUDED)) && --n == 0) {
      return e;
    }
  }
  return nullptr;
}

// Index 0 is lap 1, and a lap that was not counted gives null even within range.
TRunHit* TRunCompetitor::lapHit(std::int32_t index) const {
  return index >= 0 && static_cast<std::size_t>(index) < lapsByNumber_.size()
             ? lapsByNumber_[static_cast<std::size_t>(index)]
             : nullptr;
}

TRunHit* TRunCompetitor::qualifyingLap(std::int32_t index) const {
  return index >= 0 && static_cast<std::size_t>(index) < qualifyingLaps_.size()
             ? qualifyingLaps_[static_cast<std::size_t>(index)]
             : nullptr;
}

TRunHit* TRunCompetitor::latestPassingUpTo(std::int32_t lap) const {
  for (auto it = states_.rbegin(); it != states_.rend(); ++it) {
    TRunHit* e = it->entry;
    // A sector passing is accepted whatever its lap; the limit applies to the other passings only.
    if ((e->flags & HIT_PASSING) && !(e->flags & HIT_AFTER_FINISH) && ((e->flags & HIT_SECTOR) || e->lap <= lap)) {
      return e;
    }
    if (opensSession(*it)) break;
  }
  return nullptr;
}

std::uint32_t TRunCompetitor::getLastLapTime() const {
  const TRunHit* hit = findLapHit(laps_);
  return hit != nullptr ? hit->lapTime : 0;
}

// ---- Texts ----

std::string TRunCompetitor::numberText() const {
  return number_ != 0 ? platform::formatText("%d", number_) : std::string();
}

std::string TRunCompetitor::lapsText() const {
  std::string text = laps_ != 0 ? platform::formatText("%d", laps_) : std::string();
  // Twelve laps with one deducted read "12(-1)"; with no laps the penalty stands alone.
  if (lapsPenalty_ != 0) platform::appendFormat(text, "(%+d)", lapsPenalty_);
  return text;
}

std::string TRunCompetitor::bestLapText() const { return formatRaceTime(0); }

std::string TRunCompetitor::qualifyingLapTimeText(std::int32_t index) const {
  const TRunHit* hit = qualifyingLap(index);
  return hit != nullptr ? formatLapTime(hit->lapTime) : std::string();
}

std::string TRunCompetitor::formatRaceTime(std::int32_t mode) const {
  std::int64_t t;
  std::int32_t penalty = 0;
  if (mode < 0) {
    // Widened before negation, so even the smallest 32-bit value has a valid positive counterpart.
    t = -static_cast<std::int64_t>(mode);
  } else if (mode == 0) {
    t = bestLap_;
    penalty = bestLapPenalty_;
  } else if (mode == 2) {
    t = sumLapTimes();
    penalty = timePenalty_;
  } else {
    t = totalTime_;
    penalty = timePenalty_;
  }
  // Tested without the penalty, so a penalty alone produces no text.
  if (t == 0) return {};
  const std::uint32_t u = static_cast<std::uint32_t>(t);
  std::string text;
  // Leading units are dropped when unused: 59999 gives "59.999", 60000 gives "1:00.000" and
  // 3723004 gives "1:02:03.004".
  if (u >= 3600000) {
    text =
        platform::formatText("%d:%02d:%02d.%03d", static_cast<int>(u / 3600000), static_cast<int>(u % 3600000 / 60000),
                             static_cast<int>(u % 60000 / 1000), static_cast<int>(u % 1000));
  } else if (u < 60000) {
    text = platform::formatText("%02d.%03d", static_cast<int>(u / 1000), static_cast<int>(u % 1000));
  } else {
    text = platform::formatText("%d:%02d.%03d", static_cast<int>(u / 60000), static_cast<int>(u % 60000 / 1000),
                                static_cast<int>(u % 1000));
  }
  // The penalty is shown beside the time, not added to it: 5000 ms appends "(+5.000)".
  if (penalty != 0) platform::appendFormat(text, "(%+.3f)", static_cast<double>(static_cast<float>(penalty) / 1000));
  return text;
}

std::string TRunCompetitor::pointsText() const { return points_ != 0 ? formatPoints(points_) : std::string(); }

// Unlike formatRaceTime, hours and minutes are always written: 61234 gives "00:01:01.234".
std::string TRunCompetitor::formatDuration(std::int32_t ms) {
  return platform::formatText("%02d:%02d:%02d.%03d", ms / 3600000, ms % 3600000 / 60000, ms % 60000 / 1000, ms % 1000);
}

std::string TRunCompetitor::auxNumberText() const {
  return auxNumber_ > 0 ? platform::formatText("%d", auxNumber_) : std::string();
}
