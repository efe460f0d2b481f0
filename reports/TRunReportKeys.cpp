// The run engine's field keys and its page head and foot, shared by the results report and
// the starting grid. Model code: no Qt.

#include <cstdint>

#include "core/LapTimeText.h"
#include "core/TRun.h"
#include "event/TCompetitorInfo.h"
#include "event/TPointsSchemas.h"
#include "event/TSportEvent.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "platform/TextFormat.h"
#include "reports/TRunReportRules.h"
#include "reports/TemplateHeadFoot.h"

namespace {

using reports::keyIs;
using reports::layoutOf;
using reports::matchExactNumberedKey;
using reports::matchNumberedKey;
using reports::storeLayout;

// N - 1 of a key's number as an index of the event's lists, or -1 when there is none.
std::int32_t indexBelow(int number) { return number >= 1 ? number - 1 : -1; }

// The competitor of the same id in companion run `number`, when that run exists (a negative
// number is out of range, as an unsigned index would be).
const TRunCompetitor* companionCompetitor(const TRun& run, const TRunCompetitor& competitor, int number) {
  // Companion numbers count from zero, unlike the marshal and best-lap keys: with two companion
  // runs, 0 and 1 pass and 2 gives null. The sign is tested before the cast, which would turn a
  // negative number into a huge index.
  if (number < 0 || static_cast<std::size_t>(number) >= run.reportCompanionRuns.size()) return nullptr;
  // An entry of the list may itself be null; the table then shows blanks for that run instead of
  // failing.
  const TRun* companion = run.reportCompanionRuns[static_cast<std::size_t>(number)];
  // Matched by id, so the two runs may list their competitors in different orders.
  return companion != nullptr ? companion->findCompetitor(competitor.getId()) : nullptr;
}

// A non-null result implies a non-null event, which the class keys rely on.
const TCompetitorInfo* registrationOf(const TSportEvent* event, const TRunCompetitor& competitor) {
  return event != nullptr ? event->findCompetitorById(competitor.getId()) : nullptr;
}

}  // namespace

// Tests the key against one name after another and returns at the first match. `row` indexes
// `rows`, and `at` throws when it lies outside the list; with a null `rows` it is not used. The
// texts are single-byte, since the results report passes them through cp1251ToUtf16 when it draws
// them.
std::string TRun::reportFieldValue(std::string_view key, std::int32_t row,
                                   const std::vector<TRunCompetitor*>* rows) const {
  const TSportEvent* event = event_;
  // Heads and foots have no row: row keys give the empty text there.
  const TRunCompetitor* c = rows != nullptr ? rows->at(static_cast<std::size_t>(row)) : nullptr;
  // A lap the competitor does not have comes as a null hit and prints as a blank, not as a zero
  // time.
  const auto lapTimeOf = [](const TRunHit* hit) {
    return hit != nullptr ? formatLapTime(hit->lapTime) : std::string();
  };

  if (keyIs(key, "total_time")) return c != nullptr ? c->formatRaceTime(1) : std::string();
  // The caption appears only when the marshal of the same number has a name, so a template can
  // reserve more places than the event fills. Key number 1 reads index 0; a number below 1 is
  // passed on as -1, which getRaceMarshall has to accept.
  if (const auto n = matchExactNumberedKey(key, "race_marshall_caption_")) {
    const bool named = event != nullptr && !event->getRaceMarshall(indexBelow(*n)).empty();
    return named ? platform::ansi("Спорт. комиссар:") : std::string();
  }
  if (const auto n = matchExactNumberedKey(key, "race_marshall_name_")) {
    return event != nullptr ? event->getRaceMarshall(indexBelow(*n)) : std::string();
  }
  if (keyIs(key, "current_datetime")) {
    // The clock is read once for both parts: two reads around midnight could join the old date to
    // the new day's time.
    const platform::TDateTime now = platform::currentClock().localNow();
    return platform::formatDate(now) + " " + platform::formatTimeHN(now);
  }
  if (keyIs(key, "current_date")) return platform::formatDate(platform::currentClock().localNow());
  if (keyIs(key, "current_time")) return platform::formatTimeHN(platform::currentClock().localNow());
  if (keyIs(key, "race_name")) return event != nullptr ? event->getEventName() : std::string();
  if (keyIs(key, "race_place")) return event != nullptr ? event->getEventPlace() : std::string();
  if (keyIs(key, "race_date")) {
    // The run window's print command sets the flag: the run's own date then.
    if (printFlag_ != 0) return platform::formatDate(startDate_);
    return event != nullptr ? platform::formatDate(event->getStartDate()) : std::string();
  }
  if (keyIs(key, "run_name")) return runName_;
  if (keyIs(key, "group_name")) return getGroupName();
  if (keyIs(key, "organizators")) return event != nullptr ? event->getOrganizators() : std::string();
  if (keyIs(key, "runheader")) return printHeader_;
  // The place within the list passed in, not the competitor's getPosition(): with split classes
  // each section counts from 1 again, and row 0 prints "1".
  if (keyIs(key, "pos")) return c != nullptr ? platform::formatText("%i", row + 1) : std::string();
  if (keyIs(key, "num")) return c != nullptr ? platform::formatText("%d", c->getNumber()) : std::string();
  if (keyIs(key, "pilot_name")) return c != nullptr ? c->getName() : std::string();
  if (keyIs(key, "pilot_class") || keyIs(key, "pilot_class_short")) {
    if (c == nullptr) return {};
    const TCompetitorInfo* info = registrationOf(event, *c);
    if (info == nullptr) return {};
    // `event` needs no test here, because a registration was found through it.
    return keyIs(key, "pilot_class") ? event->getClassName(info->getClassId())
                                     : event->getClassShortName(info->getClassId());
  }
  if (keyIs(key, "model")) return c != nullptr ? c->getModel() : std::string();
  // Every key that begins with it, whatever follows.
  if (matchNumberedKey(key, "sum_laps_time").matched) return c != nullptr ? c->formatRaceTime(2) : std::string();
  // The number is a rank counted from 1: "best_lap_time_n:2" asks for index 1. A missing number or
  // one below 1 gives a blank.
  if (const auto m = matchNumberedKey(key, "best_lap_time_n:"); m.matched) {
    if (c == nullptr || !m.number || *m.number < 1) return {};
    return c->qualifyingLapTimeText(*m.number - 1);
  }
  // Here the number picks a companion run, not a lap: "best_lap_time:0" is the same competitor's
  // best lap in the first companion run.
  if (const auto m = matchNumberedKey(key, "best_lap_time:"); m.matched) {
    const TRunCompetitor* other = c != nullptr && m.number ? companionCompetitor(*this, *c, *m.number) : nullptr;
    return other != nullptr ? other->bestLapText() : std::string();
  }
  if (keyIs(key, "best_lap_time")) return c != nullptr ? c->bestLapText() : std::string();
  // Any nonzero split setting is passed as 1.
  if (keyIs(key, "diff")) return c != nullptr ? c->formatGap(sortMode_, splitClasses_ != 0 ? 1 : 0) : std::string();
  // Lap number 0 stands for no best lap and is left blank.
  if (keyIs(key, "best_lap_n")) {
    if (c == nullptr || c->getBestLapNumber() == 0) return {};
    return platform::formatText("%d", c->getBestLapNumber());
  }
  // Zero points from a companion run still go through formatPoints, while the plain "points" key
  // below leaves zero blank.
  if (const auto m = matchNumberedKey(key, "points:"); m.matched) {
    const TRunCompetitor* other = c != nullptr && m.number ? companionCompetitor(*this, *c, *m.number) : nullptr;
    return other != nullptr ? formatPoints(other->getPoints()) : std::string();
  }
  if (keyIs(key, "lap_count")) return c != nullptr ? c->lapsText() : std::string();
  if (keyIs(key, "points")) return c != nullptr && c->getPoints() != 0 ? formatPoints(c->getPoints()) : std::string();
  // The number goes to findLapHit unshifted, and to nthLapHit for the next key; neither is
  // range-checked here, so a null hit is what makes the blank.
  if (const auto m = matchNumberedKey(key, "lap_time:"); m.matched) {
    return c != nullptr && m.number ? lapTimeOf(c->findLapHit(*m.number)) : std::string();
  }
  if (const auto m = matchNumberedKey(key, "qual_lap_time:"); m.matched) {
    return c != nullptr && m.number ? lapTimeOf(c->nthLapHit(*m.number)) : std::string();
  }
  if (keyIs(key, "race_chief_name")) return event != nullptr ? event->getRaceChief() : std::string();
  if (keyIs(key, "race_main_secr_name")) return event != nullptr ? event->getRaceMainSecr() : std::string();
  if (keyIs(key, "race_main_arbiter_name")) return event != nullptr ? event->getRaceMainArbiter() : std::string();
  // An unknown key prints as empty text, so a misspelt name in a template shows up only as a gap.
  return {};
}

// Works on a copy of the run's layout values and stores it back, so that what is drawn next starts
// where the head ended. The texts are read from the run while drawing, whereas the results report
// takes them from its copy.
void TRun::drawReportHeader(const reports::TTemplate& report, platform::TCanvas& canvas) {
  reports::TPageLayout layout = layoutOf(*this);
  reports::drawTemplateHead(
      report, canvas, layout, [this](std::string_view key) { return reportFieldValue(key, 0, nullptr); },
      reports::runEngineRules);
  storeLayout(*this, layout);
}

// The foot lowers the table limit and also moves the current position, and both are stored in the
// run. A caller that goes on with the table must save the position before this call and put it
// back after.
void TRun::drawReportFooter(const reports::TTemplate& report, platform::TCanvas& canvas) {
  reports::TPageLayout layout = layoutOf(*this);
  reports::drawTemplateFoot(
      report, canvas, layout, [this](std::string_view key) { return reportFieldValue(key, 0, nullptr); },
      reports::runEngineRules);
  storeLayout(*this, layout);
}
