/*
 * Edits one competitor's penalties in place: each accepted change is written to the competitor at
 * once, and restore writes back what open remembered. Call open and then show once, since show
 * takes the position penalty off the position that open stored. followRace refreshes the shown
 * values while the race goes on, except in the field being typed. Typed text is the wanted result,
 * so the penalty is that result less the shown value.
 */
#include "timing/TPenaltyEditor.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "platform/TextFormat.h"

namespace {

// from_chars refuses a plus sign, so one is skipped: "+7" gives 7. Empty text, trailing characters
// and values past 32 bits give nullopt.
std::optional<std::int32_t> parseInteger(const std::string& text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

// Zero is handled apart because "%+d" would print it as "+0"; 3 becomes "+3".
std::string signedOrZero(std::int32_t value) {
  return value == 0 ? std::string("0") : platform::formatText("%+d", value);
}

// Callers must add in 64 bits before asking, or the sum would already have overflowed.
bool fitsInt32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// A penalty is taken only when it and the value it makes (laps, time) both stay within what
// the competitor keeps: a typed or spun value past them would wrap around.
bool fitsWith(std::int64_t base, std::int64_t penalty) { return fitsInt32(penalty) && fitsInt32(base + penalty); }

// A shown value with its penalty, held within 32 bits: the penalty was checked against the
// run's value when it was set, which may have moved on from the one shown.
std::int32_t withPenalty(std::int32_t value, std::int32_t penalty) {
  // Widened before the addition: 2147483000 with a penalty of 1000 is held at 2147483647.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{value} + penalty,
                                                            std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// The position still includes the competitor's own position penalty until show removes it: row 4
// with a penalty of +2 is stored as 5 and becomes 3. Typing is cleared before takeRunValues so
// that all three values are read.
void TPenaltyEditor::open(TRun* run, TRunCompetitor* competitor, std::int32_t resultsRow) {
  run_ = run;
  competitor_ = competitor;
  runPosition_ = resultsRow + 1;
  remembered_.reset();
  if (competitor_ != nullptr) remembered_ = current();
  typing_.reset();
  shown_ = {};
  takeRunValues();
}

// The field being typed keeps its old base, so the typed result is measured against the value the
// operator saw and not one that changed meanwhile.
void TPenaltyEditor::takeRunValues() {
  if (competitor_ == nullptr) return;
  if (typing_ != TPenaltyField::Laps) shown_.laps = competitor_->getLaps();
  if (typing_ != TPenaltyField::Time) shown_.time = baseTime();
  if (typing_ != TPenaltyField::BestLap) shown_.bestLap = competitor_->getBestLapTime();
}

void TPenaltyEditor::followRace() {
  if (run_ == nullptr || competitor_ == nullptr) return;
  // Searches by address alone and does not look into the competitor, which may no longer exist.
  const auto at = std::find(run_->competitors.begin(), run_->competitors.end(), competitor_);
  if (at == run_->competitors.end()) {
    // Taken out of the run (and destroyed): from now on the dialog has no competitor.
    competitor_ = nullptr;
    remembered_.reset();
    typing_.reset();
    return;
  }
  takeRunValues();
  // Found as the opening finds it: its row, less the move its own position penalty made.
  if (typing_ != TPenaltyField::Position) {
    // Index 4 with a position penalty of +2 gives 4 + 1 - 2 = 3, the place without the penalty.
    runPosition_ = static_cast<std::int32_t>(at - run_->competitors.begin()) + 1 - competitor_->getPositionPenalty();
  }
}

void TPenaltyEditor::typingBegins(TPenaltyField field) { typing_ = field; }

void TPenaltyEditor::typingEnds() { typing_.reset(); }

void TPenaltyEditor::show() {
  if (run_ == nullptr || competitor_ == nullptr) return;
  std::int32_t largest = 0;
  for (std::int32_t i = 0; i < run_->competitorCount(); ++i) {
    if (const TRunCompetitor* c = run_->getCompetitor(static_cast<std::uint32_t>(i))) {
      largest = std::max(largest, c->getPenaltyOrder());
    }
  }
  // One above the highest stamp in the run, so a position move made in this opening ranks as the
  // latest. All moves of one opening share the stamp.
  nextPenaltyOrder_ = largest + 1;
  runPosition_ -= competitor_->getPositionPenalty();
}

TPenaltyValues TPenaltyEditor::current() const {
  if (competitor_ == nullptr) return {};
  return {competitor_->getLapsPenalty(), competitor_->getTimePenalty(), competitor_->getPositionPenalty(),
          competitor_->getBestLapPenalty(), competitor_->getPenaltyOrder()};
}

// Takes 64 bits so that a step from the edge of the 32-bit range arrives here unwrapped and is
// refused. On false the old penalty stays.
bool TPenaltyEditor::setLapsPenalty(std::int64_t penalty) {
  if (competitor_ == nullptr || !fitsWith(competitor_->getLaps(), penalty)) return false;
  competitor_->setLapsPenalty(static_cast<std::int32_t>(penalty));
  return true;
}

bool TPenaltyEditor::setTimePenalty(std::int64_t penalty) {
  if (competitor_ == nullptr || !fitsWith(baseTime(), penalty)) return false;
  competitor_->setTimePenalty(static_cast<std::int32_t>(penalty));
  return true;
}

bool TPenaltyEditor::setBestLapPenalty(std::int64_t penalty) {
  if (competitor_ == nullptr || !fitsWith(competitor_->getBestLapTime(), penalty)) return false;
  competitor_->setBestLapPenalty(static_cast<std::int32_t>(penalty));
  return true;
}

bool TPenaltyEditor::lapsUp() {
  if (competitor_ == nullptr) return false;
  return setLapsPenalty(std::int64_t{competitor_->getLapsPenalty()} + 1);
}

bool TPenaltyEditor::lapsDown() {
  // Stops the step where the resulting laps would fall below zero: 3 laps with a penalty of -3
  // gives -1 and is refused.
  if (competitor_ == nullptr || std::int64_t{competitor_->getLaps()} + competitor_->getLapsPenalty() - 1 < 0)
    return false;
  return setLapsPenalty(std::int64_t{competitor_->getLapsPenalty()} - 1);
}

// A negative ms steps the penalty down; the range check is left to setTimePenalty.
bool TPenaltyEditor::timeStep(std::int32_t ms) {
  if (competitor_ == nullptr) return false;
  return setTimePenalty(std::int64_t{competitor_->getTimePenalty()} + ms);
}

bool TPenaltyEditor::bestLapStep(std::int32_t ms) {
  if (competitor_ == nullptr) return false;
  return setBestLapPenalty(std::int64_t{competitor_->getBestLapPenalty()} + ms);
}

bool TPenaltyEditor::positionUp() {
  // Up means a smaller number. Position 3 with a penalty of -2 is already first, so there is no
  // further step.
  if (competitor_ == nullptr || runPosition_ + competitor_->getPositionPenalty() < 2) return false;
  competitor_->setPositionPenalty(competitor_->getPositionPenalty() - 1);
  competitor_->setPenaltyOrder(nextPenaltyOrder_);
  return true;
}

bool TPenaltyEditor::positionDown() {
  // The last place is the limit: in a run of 10, position 8 with a penalty of +2 cannot go lower.
  if (competitor_ == nullptr || runPosition_ + competitor_->getPositionPenalty() >= run_->competitorCount()) {
    return false;
  }
  competitor_->setPositionPenalty(competitor_->getPositionPenalty() + 1);
  competitor_->setPenaltyOrder(nextPenaltyOrder_);
  return true;
}

bool TPenaltyEditor::typedLaps(const std::string& text) {
  if (competitor_ == nullptr) return false;
  const std::optional<std::int32_t> n = parseInteger(text);
  if (!n) return false;
  // With 12 laps shown, typing 10 makes a penalty of -2. The shown laps are used because the
  // competitor may have gained one during the typing; the range check still uses the current laps.
  return setLapsPenalty(std::int64_t{*n} - shown_.laps);
}

bool TPenaltyEditor::typedTime(const std::string& text) {
  if (competitor_ == nullptr) return false;
  const std::optional<std::int32_t> t = parseDuration(text);
  if (!t) return false;
  return setTimePenalty(std::int64_t{*t} - shown_.time);
}

bool TPenaltyEditor::typedBestLap(const std::string& text) {
  if (competitor_ == nullptr) return false;
  const std::optional<std::int32_t> t = parseDuration(text);
  if (!t) return false;
  return setBestLapPenalty(std::int64_t{*t} - shown_.bestLap);
}

bool TPenaltyEditor::typedPosition(const std::string& text) {
  // A run without competitors is turned away first, since clamp needs its upper bound to be at
  // least 1.
  if (competitor_ == nullptr || run_->competitorCount() < 1) return false;
  const std::optional<std::int32_t> n = parseInteger(text);
  if (!n) return false;
  // Out-of-range places are pulled to the nearest end: with 20 competitors and position 5, typing
  // 30 gives 20 - 5 = +15.
  competitor_->setPositionPenalty(std::clamp(*n, 1, run_->competitorCount()) - runPosition_);
  competitor_->setPenaltyOrder(nextPenaltyOrder_);
  return true;
}

// Leaves the remembered values alone, so restore can still bring back the penalties from the
// opening.
bool TPenaltyEditor::reset() {
  if (competitor_ == nullptr) return false;
  competitor_->setTimePenalty(0);
  competitor_->setLapsPenalty(0);
  competitor_->setPositionPenalty(0);
  competitor_->setBestLapPenalty(0);
  return true;
}

// Writes past the range checks, as these are values the competitor itself held at the opening.
// They stay remembered, so it can be repeated.
bool TPenaltyEditor::restore() {
  if (competitor_ == nullptr || !remembered_) return false;
  competitor_->setLapsPenalty(remembered_->laps);
  competitor_->setTimePenalty(remembered_->time);
  competitor_->setPositionPenalty(remembered_->position);
  competitor_->setBestLapPenalty(remembered_->bestLap);
  // A stamp left at this opening's value would apply the restored move after later ones.
  competitor_->setPenaltyOrder(remembered_->order);
  return true;
}

// Serves both the shown time and the range check of the time penalty, so the two measure the same
// quantity. A run sorted by the sum of laps uses that sum in place of the total time.
std::int32_t TPenaltyEditor::baseTime() const {
  if (competitor_ == nullptr) return 0;
  if (run_ != nullptr && run_->getSortMode() == SORT_SUM_OF_LAPS) {
    return static_cast<std::int32_t>(competitor_->sumLapTimes());
  }
  return competitor_->getTotalTime();
}

// Run values come from what is held as shown, penalties from the competitor as they are now. Each
// target is the sum of the two, so the three figures on a row agree even while the race moves on.
TPenaltyTexts TPenaltyEditor::texts() const {
  TPenaltyTexts t;
  if (competitor_ == nullptr) return t;
  const TRunCompetitor& c = *competitor_;
  t.competitorName = platform::formatText("%d. %s", c.getNumber(), c.getName().c_str());
  t.runLaps = platform::formatText("%d", shown_.laps);
  t.runTime = TRunCompetitor::formatDuration(shown_.time);
  t.runBestLap = TRunCompetitor::formatDuration(shown_.bestLap);
  t.lapsPenalty = signedOrZero(c.getLapsPenalty());
  t.timePenalty = penaltyTimeText(c, c.getTimePenalty());
  t.bestLapPenalty = penaltyTimeText(c, c.getBestLapPenalty());
  t.posPenalty = signedOrZero(c.getPositionPenalty());
  t.targetLaps = platform::formatText("%d", withPenalty(shown_.laps, c.getLapsPenalty()));
  t.targetTime = TRunCompetitor::formatDuration(withPenalty(shown_.time, c.getTimePenalty()));
  t.targetBestLap = TRunCompetitor::formatDuration(withPenalty(shown_.bestLap, c.getBestLapPenalty()));
  t.runPos = platform::formatText("%d", runPosition_);
  t.targetPos = platform::formatText("%d", runPosition_ + c.getPositionPenalty());
  return t;
}

// Blanks count as zeros, so a partly filled field can be read: " 1: 2: 3.4  " becomes
// "01:02:03.400", which is 3723400 ms. All four numbers must be found. The largest reading,
// 99:99:99.999, is 362439999 ms and fits in 32 bits.
std::optional<std::int32_t> TPenaltyEditor::parseDuration(const std::string& text) {
  std::string filled = text;
  std::replace(filled.begin(), filled.end(), ' ', '0');
  int hours = 0, minutes = 0, seconds = 0, ms = 0;
  if (std::sscanf(filled.c_str(), "%2d:%2d:%2d.%3d", &hours, &minutes, &seconds, &ms) != 4) return std::nullopt;
  return hours * 3600000 + minutes * 60000 + seconds * 1000 + ms;
}

// The sign is put in front here, so 1500 and -1500 are formatted from the same mode, -1500, and
// differ only in the prefix.
std::string TPenaltyEditor::penaltyTimeText(const TRunCompetitor& competitor, std::int32_t ms) {
  if (ms == 0) return "0.000";
  // A negative mode formats its magnitude as a plain race time.
  const std::int64_t magnitude = ms < 0 ? -static_cast<std::int64_t>(ms) : ms;
  // The negated magnitude fits even for the smallest 32-bit value, whose positive counterpart
  // would not; that is why the magnitude itself is held in 64 bits.
  const std::int32_t mode = static_cast<std::int32_t>(-magnitude);
  return (ms < 0 ? "-" : "+") + competitor.formatRaceTime(mode);
}
