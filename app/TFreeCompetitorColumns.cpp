/*
 * Picks the runs that get a result column for the free competitors, words their cells, and turns
 * clipboard text into names and the list into text. One walk over the event's groups both refills
 * the competitors' run lists and gathers the candidate columns, which are then thinned to one per
 * first word and put in start order. The clipboard functions work on their arguments alone.
 */
#include "app/TFreeCompetitorColumns.h"

#include <algorithm>

#include "core/LapTimeText.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "event/TFreeCompetitor.h"
#include "event/TPointsSchemas.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"

std::u16string runFirstWord(const TRun& run) {
  const std::string& name = run.getRunName();
  // Without a space, find gives npos and substr keeps the whole name. A name that begins with a
  // space has an empty first word.
  return platform::cp1251ToUtf16(std::string_view(name).substr(0, name.find(' ')));
}

bool compareRunsByNameKey(const TRun* a, const TRun* b) {
  // std::u16string compares char16_t values, so "№" (U+2116) sorts after the Cyrillic
  // letters although its Windows-1251 byte 0xB9 is below theirs.
  return runFirstWord(*a) < runFirstWord(*b);
}

bool compareRunsByStart(const TRun* a, const TRun* b) { return a->startDateTime() < b->startDateTime(); }

namespace {

bool seats(const TRun& run, const TFreeCompetitor& competitor) {
  return std::any_of(run.competitors.begin(), run.competitors.end(), [&](const TRunCompetitor* seat) {
    // A negative freeCompetitorId on a seat matches nobody, whatever the competitor's id.
    return seat->freeCompetitorId >= 0 && seat->freeCompetitorId == competitor.id;
  });
}

}  // namespace

std::vector<TRun*> rebuildResultRuns(TSportEvent& event, const std::vector<TRun*>& leaving) {
  std::vector<TRun*> found;
  const std::int32_t freeCount = event.freeCompetitorCount();
  // The walk below only appends, so without this a second call would list the runs twice.
  for (std::int32_t f = 0; f < freeCount; ++f) event.freeCompetitor(f).runs.clear();
  for (std::int32_t g = 0; g < event.groupCount(); ++g) {
    for (TRun* run : event.getGroup(g)->runs()) {
      if (std::find(leaving.begin(), leaving.end(), run) != leaving.end()) continue;
      for (std::int32_t f = 0; f < freeCount; ++f) {
        TFreeCompetitor& competitor = event.freeCompetitor(f);
        if (!seats(*run, competitor)) continue;
        competitor.runs.push_back(run);
        // A run seating three free competitors is met three times here but must be listed once.
        const bool listed =
            std::any_of(found.begin(), found.end(), [&](const TRun* r) { return r->getRunId() == run->getRunId(); });
        if (!listed) found.push_back(run);
      }
    }
  }
  // std::unique drops only neighbours, so equal words must be brought together first. Stability
  // keeps the found order among them: "Heat 1", "Final", "Heat 2" sort to "Final", "Heat 1", "Heat
  // 2", and "Heat 2" is dropped.
  std::stable_sort(found.begin(), found.end(), compareRunsByNameKey);
  // Of each first word only the run found first stays.
  const auto sameWord = [](const TRun* a, const TRun* b) { return runFirstWord(*a) == runFirstWord(*b); };
  found.erase(std::unique(found.begin(), found.end(), sameWord), found.end());
  std::stable_sort(found.begin(), found.end(), compareRunsByStart);
  return found;
}

std::string freeCompetitorCellText(const TFreeCompetitor& competitor, const TRun& column) {
  const TFreeCompetitorResult result = freeCompetitorResult(competitor, column);
  if (!result.hasSeat) return std::string();
  // A zero value is still formatted here, while in mode 2 zero leaves the cell empty.
  if (column.getRunMode() != 2) return formatLapTime(static_cast<std::uint32_t>(result.value));
  if (result.byPoints) return result.points != 0 ? formatPoints(result.points) : std::string();
  return result.value != 0 ? std::to_string(result.value) : std::string();
}

QStringList pastedNames(const QString& text) {
  QStringList lines;
  QString line;
  bool open = false;  // a line has begun that no line end closed yet
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      // Taken as two line ends, CR LF would make a single copied line count as two and pass the
      // check below.
      if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
      lines << line;
      line.clear();
      open = false;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines << line;
  // Empty lines still count here: "Ann\n\n" gives one name, "Ann\n" none.
  if (lines.size() < 2) return {};
  QStringList names;
  for (const QString& name : lines) {
    if (!name.isEmpty()) names << name;
  }
  return names;
}

QString freeCompetitorsCopyText(const QStringList& captions, const std::vector<QStringList>& rows) {
  const QString tab = QStringLiteral("\t");
  const QString lineEnd = QStringLiteral("\r\n");
  QString text;
  for (const QString& caption : captions) text += caption + tab;
  text += lineEnd;
  for (const QStringList& row : rows) text += row.join(tab) + lineEnd;
  return text;
}
