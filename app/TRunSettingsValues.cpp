/*
 * Carries a run's settings between the run and the dialog's controls, and holds the conversions
 * and choices the dialog needs on the way. fromRun fills a value set from the run, keepUntouched
 * merges the loaded set with what the controls show, and storeInto writes a set back, parsing the
 * texts for whole numbers. The runsettings functions are free of widgets and work on their
 * arguments, except the two for the next start, which share the global nextRunStart.
 */
#include "app/TRunSettingsValues.h"

#include <cmath>

#include "core/TRun.h"
#include "event/RecordText.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/Prompts.h"

platform::TDateTime nextRunStart = 0;

// Numbers the user types are turned into text here and parsed again in storeInto.
// pointsSchemaPicked keeps its default false, since nothing has been picked at load time.
TRunSettingsValues TRunSettingsValues::fromRun(const TRun& run) {
  TRunSettingsValues v;
  v.runName = run.getRunName();
  v.startDate = run.getStartDate();
  v.startTime = run.getStartTime();
  v.runMode = run.getRunMode();
  v.startMode = run.getStartMode();
  v.zeroLap = run.getZeroLap() != 0;
  v.minLapMs = run.getMinLapTime();
  v.finishMode = run.getFinishMode();
  v.totalLapsText = std::to_string(run.getTotalLaps());
  v.durationMs = run.getTotalTime();
  v.extraLapsText = std::to_string(run.getExtraLaps());
  v.closeImmediately = run.closeImmediately != 0;
  v.qualLapsMode = run.getQualLapsMode();
  // One text field serves two run values: mode 3 shows the list of laps, every other mode the
  // single count. storeInto makes the same split.
  v.qualLapsText =
      v.qualLapsMode == 3 ? runsettings::formatLapsList(run.qualLapsList()) : std::to_string(run.getQualLapsCount());
  v.pointsSchemaName = run.pointsSchemaName;
  v.qualReq = run.getQualReq();
  v.qualNumberText = std::to_string(run.getQualNum());
  v.qualTimeMs = run.getQualTime();
  v.sortMode = run.getSortMode();
  v.printHeader = run.getPrintHeader();
  v.reportTemplate = run.getReportTemplate();
  v.splitClasses = run.getSplitClasses() != 0;
  v.printDetailedLaps = run.getPrintDetailedLaps() != 0;
  return v;
}

void TRunSettingsValues::storeInto(TRun& run, bool isAdd, void* ownerWindow) const {
  if (!isAdd) run.setRunName(runName);
  run.setStartDate(startDate);
  run.setStartTime(startTime);
  run.setRunMode(runMode);
  run.setStartMode(startMode);
  run.setZeroLap(zeroLap ? 1 : 0);
  run.setMinLapTime(minLapMs);
  run.setFinishMode(finishMode);
  // Shared by all the number fields below, so it may be used only after a parse that succeeded or
  // after an explicit assignment.
  std::int32_t number = 0;
  if (recordtext::parseInteger(totalLapsText, number)) run.setTotalLaps(number);
  run.setTotalTime(durationMs);
  if (recordtext::parseInteger(extraLapsText, number))
    run.setExtraLaps(number);
  else if (isAdd)
    run.setExtraLaps(0);
  run.closeImmediately = closeImmediately ? 1 : 0;
  run.pointsSchemaName = pointsSchemaName;
  run.setQualReq(qualReq);
  if (recordtext::parseInteger(qualNumberText, number)) run.setQualNum(number);
  run.setQualTime(qualTimeMs);
  run.setSortMode(sortMode);
  run.setPrintHeader(printHeader);
  run.setReportTemplate(reportTemplate);
  run.setSplitClasses(splitClasses ? 1 : 0);
  run.setPrintDetailedLaps(printDetailedLaps ? 1 : 0);

  run.setQualLapsMode(qualLapsMode);
  // For a mode other than 1, 2 or 3 the text is not parsed at all, so a bad text in it raises no
  // error box.
  if (qualLapsMode == 1 || qualLapsMode == 2) {
    run.clearQualLapsList();
    if (!recordtext::parseInteger(qualLapsText, number)) {
      platform::showPrompt(ownerWindow, platform::ansi("Ошибка при вводе количества зачетных кругов!"),
                           platform::ansi("Ошибка"), platform::TPromptIcon::Error);
      // After the error box the run still gets a usable count of 1 instead of whatever the failed
      // parse left in the variable.
      number = 1;
    }
    run.setQualLapsCount(number);
  } else if (qualLapsMode == 3) {
    // Laps are added one at a time below, so the old list has to be emptied first or the new laps
    // would join it.
    run.clearQualLapsList();
    const runsettings::TLapsList list = runsettings::parseLapsList(qualLapsText);
    // The laps read before a bad item are stored before the box appears: "1,2,x" stores 1 and 2
    // and then reports the error.
    for (std::int32_t lap : list.laps) run.addQualLapsListItem(lap);
    if (!list.ok)
      platform::showPrompt(ownerWindow, platform::ansi("Ошибка при вводе перечня зачетных кругов!"),
                           platform::ansi("Ошибка"), platform::TPromptIcon::Error);
  }
}

TRunSettingsValues TRunSettingsValues::keepUntouched(const TRunSettingsValues& stored,
                                                     const TRunSettingsValues& shownAtLoad,
                                                     const TRunSettingsValues& shownNow) {
  TRunSettingsValues v = shownNow;
  // Compares what the control showed at load with what it shows now, not with the stored value. A
  // minimum lap of 3500 ms shown as 3 seconds reads 3000 both times, so 3500 is kept; after a
  // change to 4 seconds, 4000 is stored.
  auto keep = [&](auto member) {
    if (shownNow.*member == shownAtLoad.*member) v.*member = stored.*member;
  };
  // A field without a line here takes the shown value, rounding included. A new setting therefore
  // needs an entry here as well as in fromRun and storeInto.
  keep(&TRunSettingsValues::runName);
  keep(&TRunSettingsValues::startDate);
  keep(&TRunSettingsValues::startTime);
  keep(&TRunSettingsValues::runMode);
  keep(&TRunSettingsValues::startMode);
  keep(&TRunSettingsValues::zeroLap);
  keep(&TRunSettingsValues::minLapMs);
  keep(&TRunSettingsValues::finishMode);
  keep(&TRunSettingsValues::totalLapsText);
  keep(&TRunSettingsValues::durationMs);
  keep(&TRunSettingsValues::extraLapsText);
  keep(&TRunSettingsValues::closeImmediately);
  keep(&TRunSettingsValues::qualLapsMode);
  keep(&TRunSettingsValues::qualLapsText);
  // An explicit pick wins even when the text is unchanged, so the shown name already in v stays.
  if (!shownNow.pointsSchemaPicked) keep(&TRunSettingsValues::pointsSchemaName);
  keep(&TRunSettingsValues::qualReq);
  keep(&TRunSettingsValues::qualNumberText);
  keep(&TRunSettingsValues::qualTimeMs);
  keep(&TRunSettingsValues::sortMode);
  keep(&TRunSettingsValues::printHeader);
  keep(&TRunSettingsValues::reportTemplate);
  keep(&TRunSettingsValues::splitClasses);
  keep(&TRunSettingsValues::printDetailedLaps);
  return v;
}

namespace runsettings {

std::int32_t minSecToMs(int minutes, int seconds) { return minutes * 60000 + seconds * 1000; }

// Whole seconds only: 125500 ms gives 2 minutes and 5 seconds, and the remaining 500 ms are
// dropped. keepUntouched is what preserves them when the field is not edited.
void msToMinSec(std::int32_t ms, int& minutes, int& seconds) {
  minutes = ms / 60000;
  seconds = (ms % 60000) / 1000;
}

std::int32_t hourMinToMs(int hours, int minutes) { return (hours * 3600 + minutes * 60) * 1000; }

// Hours do not wrap at 24: 90000000 ms gives 25 hours. Seconds are cut, so 5430000 ms gives 1 hour
// and 30 minutes.
void msToHourMin(std::int32_t ms, int& hours, int& minutes) {
  hours = ms / 3600000;
  minutes = ((ms / 1000) % 3600) / 60;
}

std::optional<std::int32_t> parseDuration(std::string_view text) {
  auto digit = [&text](std::size_t i) { return text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1; };
  // The length test must precede the loop, because digit() indexes the text without a bounds
  // check. "01:30" passes and gives 5400000; the largest accepted text, "99:59", gives 359940000,
  // well within 32 bits.
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  for (std::size_t i : {0u, 1u, 3u, 4u})
    if (digit(i) < 0) return std::nullopt;
  const int hours = digit(0) * 10 + digit(1);
  const int minutes = digit(3) * 10 + digit(4);
  if (minutes > 59) return std::nullopt;
  return hourMinToMs(hours, minutes);
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

TLapsList parseLapsList(std::string_view text) {
  TLapsList list;
  bool anything = false;
  // A text of blanks alone counts as empty and returns an empty list with ok still true; without
  // this test the loop would report its one item as an error.
  for (char c : text) anything = anything || !isBlank(c);
  if (!anything) return list;
  std::size_t start = 0;
  // The comparison includes the end of the text so that a trailing comma yields one more, empty
  // item: "1,2," keeps 1 and 2 but clears ok.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    // The last item runs to the end of the text; start then becomes size + 1, which ends the loop.
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view item = text.substr(start, comma - start);
    // Blanks inside an item separate numbers too; an item with no number is an error.
    std::size_t pos = 0;
    bool any = false;
    while (pos < item.size()) {
      while (pos < item.size() && isBlank(item[pos])) ++pos;
      if (pos == item.size()) break;
      std::size_t end = pos;
      while (end < item.size() && !isBlank(item[end])) ++end;
      std::int32_t lap = 0;
      // Numbers already read stay in the list, even those from the same item: "4 5 x,6" returns 4
      // and 5 with ok false.
      if (!recordtext::parseInteger(item.substr(pos, end - pos), lap)) {
        list.ok = false;
        return list;
      }
      list.laps.push_back(lap);
      any = true;
      pos = end;
    }
    if (!any) {
      list.ok = false;
      return list;
    }
    start = comma + 1;
  }
  return list;
}

// The result reads back through parseLapsList as the same list; an empty list gives an empty text,
// which parses without error.
std::string formatLapsList(const std::vector<std::int32_t>& laps) {
  std::string text;
  for (std::size_t i = 0; i < laps.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(laps[i]);
  }
  return text;
}

// Mode 0 returns a value with every field off, which differs from nullopt: the caller is told to
// show none of them rather than to change nothing.
std::optional<TFinishFields> finishFields(std::int32_t finishMode) {
  TFinishFields f;
  switch (finishMode) {
    case 0:
      return f;
    case 1:
      f.totalLaps = true;
      f.focus = TFinishFields::TFocus::TotalLaps;
      return f;
    case 2:
      f.duration = f.extraLaps = f.closeImmediately = true;
      f.focus = TFinishFields::TFocus::Duration;
      return f;
    default:
      return std::nullopt;
  }
}

// Requirements 0 and 5 need no entry, 1, 3 and 4 need a number, and 2 needs a time. Other values,
// such as the default -1, give nullopt.
std::optional<TQualReqFields> qualReqFields(std::int32_t qualReq) {
  TQualReqFields f;
  switch (qualReq) {
    case 0:
    case 5:
      return f;
    case 1:
    case 3:
    case 4:
      f.number = true;
      return f;
    case 2:
      f.time = true;
      return f;
    default:
      return std::nullopt;
  }
}

std::optional<std::int32_t> sortForRunMode(std::int32_t runMode) {
  if (runMode == 0 || runMode == 1) return 0;
  if (runMode == 2) return 1;
  return std::nullopt;
}

namespace {

// Windows-1251 lower case of Latin and Cyrillic capitals.
unsigned char lowerAnsi(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  // In Windows-1251 the capitals А to Я lie 32 below their small letters, as in ASCII: 0xC0
  // becomes 0xE0.
  if (c >= 0xC0 && c <= 0xDF) return static_cast<unsigned char>(c + 32);
  // Ё lies outside the contiguous Cyrillic block and needs its own mapping. Capitals not handled
  // here, such as the Ukrainian ones, are compared by exact byte.
  if (c == 0xA8) return 0xB8;
  return c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAnsi(static_cast<unsigned char>(a[i])) != lowerAnsi(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// The first match wins when entries differ only in case, while schemaIndex runs through the whole
// list and keeps the last match.
int templateIndex(const std::vector<std::string>& templates, std::string_view name) {
  for (std::size_t i = 0; i < templates.size(); ++i)
    if (equalIgnoringCase(templates[i], name)) return static_cast<int>(i);
  return -1;
}

int schemaIndex(const std::vector<std::string>& schemas, std::string_view name) {
  int found = -1;
  for (std::size_t i = 0; i < schemas.size(); ++i)
    if (schemas[i] == name) found = static_cast<int>(i);
  return found;
}

platform::TDateTime offeredRunStart() {
  // 0 stands for "not set yet". The time is taken once and kept, so repeated calls offer the same
  // start until nextRunStart is changed, for example by proposeNextRunStart.
  if (nextRunStart == 0) nextRunStart = platform::currentClock().localNow();
  return nextRunStart;
}

void proposeNextRunStart(platform::TDateTime startDate, platform::TDateTime startTime, std::int32_t finishMode,
                         std::int32_t totalTimeMs) {
  // The day comes from the date alone and the time of day from the time alone, so a stray fraction
  // in the date or a day part in the time has no effect.
  const double days = std::trunc(startDate);
  const double fraction = std::fabs(startTime - std::trunc(startTime));
  // Both steps are fractions of a day: 86400000 ms make one day, and the constant is 10 / 1440,
  // ten minutes. Day 45000 at 0.5 with a 21600000 ms run gives 45000.75; a start at 0.9 would
  // carry over to 45001.15.
  const double step = finishMode == 2 ? totalTimeMs / 86400000.0 : 0.006944444444444444;
  nextRunStart = days + fraction + step;
}

}  // namespace runsettings
