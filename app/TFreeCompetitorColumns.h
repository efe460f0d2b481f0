#pragma once
// The free competitors' result columns and clipboard texts, without widgets: which runs get
// a column, in what order, what a cell shows, how a pasted text becomes names and how the
// list is copied. User-interface thread only (the runs are the open event's).

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

class TRun;
class TSportEvent;
struct TFreeCompetitor;

// The text of a run name before its first space, as UTF-16 (a name without a space is its
// own first word). Two runs belong to one column when these are equal, case counting.
std::u16string runFirstWord(const TRun& run);

// a before b when a's first word is less, UTF-16 code unit by code unit (a proper prefix
// is less). Used with a stable sort.
bool compareRunsByNameKey(const TRun* a, const TRun* b);
// a before b when a's planned start (whole days of the start date plus the day fraction of
// the start time) is earlier. Used with a stable sort.
bool compareRunsByStart(const TRun* a, const TRun* b);

// Rebuilds the run list of every free competitor of the event (each run that seats it,
// once, in group and run order) and returns the runs of the result columns: of each first
// word the run found first, earliest start first. Runs in `leaving` (about to be
// destroyed) are passed over as if they were gone already.
std::vector<TRun*> rebuildResultRuns(TSportEvent& event, const std::vector<TRun*>& leaving = {});

// The cell of free competitor `competitor` in the column of run `column` (Windows-1251):
// a lap time for practice and qualification, the points of a race with points, the place
// in a race without; empty when there is no result.
std::string freeCompetitorCellText(const TFreeCompetitor& competitor, const TRun& column);

// The names a pasted text adds, in order: one per non-empty line, untrimmed. Lines end at
// CR LF, CR or LF; a final line end makes no empty last line. A text of one line adds none.
QStringList pastedNames(const QString& text);

// The list as text: every caption followed by a TAB, CR LF; then per row its cells joined
// by TABs, CR LF.
QString freeCompetitorsCopyText(const QStringList& captions, const std::vector<QStringList>& rows);
