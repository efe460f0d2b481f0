#pragma once
// The run dialog's decisions, kept apart from its widgets: what each control shows for a
// run, how each value is stored back (encodings and the whole-number failure rules), the
// qualification-laps text, which fields a mode shows, the template and points-schema
// entries to select and the start offered for the next added run. Texts are Windows-1251.
// User-interface thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"

class TRun;

// The value of every control of the run dialog, in the controls' own terms: times in ms,
// list indexes (-1 for none), edits as their texts.
struct TRunSettingsValues {
  std::string runName;
  platform::TDateTime startDate = 0;  // whole days count
  platform::TDateTime startTime = 0;  // the fraction of a day counts
  std::int32_t runMode = 0;
  std::int32_t startMode = 1;
  bool zeroLap = false;
  std::int32_t minLapMs = 3000;
  std::int32_t finishMode = 0;
  std::string totalLapsText = "1";
  std::int32_t durationMs = 600000;
  std::string extraLapsText = "0";
  bool closeImmediately = false;
  std::int32_t qualLapsMode = 0;
  std::string qualLapsText = "3";
  std::string pointsSchemaName;
  // The operator picked an entry of the points-schema list (the empty one too): the pick is
  // stored even where it shows as what was loaded.
  bool pointsSchemaPicked = false;
  std::int32_t qualReq = -1;
  std::string qualNumberText = "20";
  std::int32_t qualTimeMs = 600000;
  std::int32_t sortMode = 0;
  std::string printHeader;  // lines joined with CR LF
  std::string reportTemplate;
  bool splitClasses = false;
  bool printDetailedLaps = false;

  bool operator==(const TRunSettingsValues&) const = default;

  // What the dialog shows for the run (an edit).
  static TRunSettingsValues fromRun(const TRun& run);

  // Stores every value into the run. An add (isAdd) leaves the name alone, since the run was
  // created with it; a text that is no whole number leaves TOTALLAPS and QUALNUM as they
  // are, EXTRALAPS becomes 0 on an add and stays on an edit. A bad qualification-laps text
  // shows its error box (owner: ownerWindow) and stores what could be read.
  void storeInto(TRun& run, bool isAdd, void* ownerWindow = nullptr) const;

  // A control the user left alone stores back the value it was loaded from, even where the
  // widget could not show it exactly (milliseconds, a long duration, an index the list
  // lacks): for each field, the stored value when the shown value is unchanged since
  // loading, else the shown one.
  static TRunSettingsValues keepUntouched(const TRunSettingsValues& stored, const TRunSettingsValues& shownAtLoad,
                                          const TRunSettingsValues& shownNow);
};

namespace runsettings {

// "MM:SS" pickers (minimum lap, qualification time): the hour field holds minutes.
std::int32_t minSecToMs(int minutes, int seconds);
void msToMinSec(std::int32_t ms, int& minutes, int& seconds);
// "HH:MM" duration: hours up to 99.
std::int32_t hourMinToMs(int hours, int minutes);
void msToHourMin(std::int32_t ms, int& hours, int& minutes);
inline constexpr int kMaxDurationHours = 99;
// The duration field's text "HH:MM", both numbers of two digits, minutes below 60; nullopt
// for any other text (an incomplete one too).
std::optional<std::int32_t> parseDuration(std::string_view text);

// The qualification-laps list typed as whole numbers separated by commas (blanks separate
// too). ok is false when an item (an empty one too) is no whole number: the items before it
// are kept, it and the rest dropped. An empty text is an empty list and no error.
struct TLapsList {
  std::vector<std::int32_t> laps;
  bool ok = true;
};
TLapsList parseLapsList(std::string_view text);
std::string formatLapsList(const std::vector<std::int32_t>& laps);

// Which fields a finish mode shows; nullopt (nothing changes) for no selection.
struct TFinishFields {
  bool totalLaps = false;
  bool duration = false;   // dtRunDuration and lRunDuration
  bool extraLaps = false;  // eExtraLaps and lExtraLaps
  bool closeImmediately = false;
  enum class TFocus { None, TotalLaps, Duration } focus = TFocus::None;
};
std::optional<TFinishFields> finishFields(std::int32_t finishMode);

struct TQualReqFields {
  bool number = false;
  bool time = false;  // dtQualTime and lQualTime
};
std::optional<TQualReqFields> qualReqFields(std::int32_t qualReq);

inline bool qualLapsTextShown(std::int32_t qualLapsMode) { return qualLapsMode > 0; }

// The sort a picked run mode selects: practice and qualification by best lap, a race by
// laps and total time; nullopt for no selection.
std::optional<std::int32_t> sortForRunMode(std::int32_t runMode);

// The entry equal to the name ignoring case (Latin and Cyrillic letters); -1 when none.
int templateIndex(const std::vector<std::string>& templates, std::string_view name);
// The last entry equal to the name exactly; -1 when none.
int schemaIndex(const std::vector<std::string>& schemas, std::string_view name);

// The start offered to the next added run: "now" on the first add of the program run.
platform::TDateTime offeredRunStart();
// After an add: the added run's start plus its duration (finish by time) or 10 minutes.
void proposeNextRunStart(platform::TDateTime startDate, platform::TDateTime startTime, std::int32_t finishMode,
                         std::int32_t totalTimeMs);

}  // namespace runsettings

// The start offered to the next added run (a day count); 0 until the first add. Shared by
// every event of the program run.
extern platform::TDateTime nextRunStart;
