#pragma once
// What a command of the run window's lists says when what it was chosen for is gone by the
// time it runs: the race goes on behind a pop-up menu or a question, and a row the operator
// picked may show another object then, or none. Such a command does nothing and says so, in
// one warning naming what it did not find.

#include <QString>
#include <QStringList>

class QWidget;

enum class TLostObject { Competitor, RunLogEntry, Comment };

// "Команда «Удалить» не выполнена: участника «14. Pilot 4» больше нет в списке результатов."
// Several names are listed in one sentence.
QString lostObjectsText(const QString& command, TLostObject kind, const QStringList& names);
// Shows that text as a warning ("Предупреждение") through the program's prompts.
void tellObjectsLost(QWidget* owner, const QString& command, TLostObject kind, const QStringList& names);

class TRunCompetitor;
class TRunHit;
struct TCommentItem;

// The names the operator knows them by: "14. Pilot 4" (or the name, the number, or
// "датчик 104" as far as the competitor has them); "Pilot 4, датчик 104, 12:00:41" for a
// run-log entry as its row shows it; a comment's text, or its time when it has none.
QString competitorName(const TRunCompetitor& competitor);
QString runLogEntryName(const TRunHit& entry);
QString commentName(const TCommentItem& comment);
// "%T" of local time, as the lists show a comment's time.
QString commentTime(const TCommentItem& comment);
