/*
 * Builds the one-sentence warning for a list command whose target has vanished, and the names that
 * go into it. The name functions read a live object, so names have to be taken before it goes;
 * from then on tellObjectsLost and lostObjectsText work on strings alone.
 */
#include "timing/LostObjects.h"

#include "controls/QtPrompts.h"
#include "controls/QtText.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "core/TRunHit.h"
#include "platform/DateTime.h"

QString lostObjectsText(const QString& command, TLostObject kind, const QStringList& names) {
  // The noun follows the count: one name gives «участника», two give «участников». An empty list
  // also takes the plural.
  const bool one = names.size() == 1;
  QString what;
  QString where;
  switch (kind) {
    case TLostObject::Competitor:
      what = one ? QStringLiteral("участника") : QStringLiteral("участников");
      where = QStringLiteral("в списке результатов");
      break;
    case TLostObject::RunLogEntry:
      what = one ? QStringLiteral("записи") : QStringLiteral("записей");
      where = QStringLiteral("в журнале заезда");
      break;
    case TLostObject::Comment:
      what = one ? QStringLiteral("комментария") : QStringLiteral("комментариев");
      where = QStringLiteral("в списке комментариев");
      break;
  }
  QStringList quoted;
  for (const QString& name : names) quoted << QStringLiteral("«%1»").arg(name);
  // One arg call with all four strings substitutes in a single pass, so a "%1" inside a name stays
  // as text. Chained calls would replace it.
  return QStringLiteral("Команда «%1» не выполнена: %2 %3 больше нет %4.")
      .arg(command, what, quoted.join(QStringLiteral(", ")), where);
}

void tellObjectsLost(QWidget* owner, const QString& command, TLostObject kind, const QStringList& names) {
  kqt::showPrompt(owner, lostObjectsText(command, kind, names), QStringLiteral("Предупреждение"),
                  platform::TPromptIcon::Warning);
}

QString competitorName(const TRunCompetitor& competitor) {
  const QString number = kqt::fromAnsi(competitor.numberText());
  const QString name = kqt::fromAnsi(competitor.getName());
  if (!number.isEmpty() && !name.isEmpty()) return number + QStringLiteral(". ") + name;
  if (!name.isEmpty()) return name;
  if (!number.isEmpty()) return number;
  return QStringLiteral("датчик %1").arg(competitor.getTransponder());
}

// Parts the entry lacks are left out, so no stray commas appear. The result is empty when there is
// no text, no HIT_PASSING flag and no time.
QString runLogEntryName(const TRunHit& entry) {
  QStringList parts;
  if (const QString text = kqt::fromAnsi(entry.getText()); !text.isEmpty()) parts << text;
  if (entry.flags & HIT_PASSING) parts << QStringLiteral("датчик %1").arg(entry.transponder);
  if (const QString time = kqt::fromAnsi(entry.hitCellText(COL_HIT_TIME)); !time.isEmpty()) parts << time;
  return parts.join(QStringLiteral(", "));
}

QString commentTime(const TCommentItem& comment) {
  // comment.time is in seconds; it is widened to 64 bits before the multiplication, since
  // 1700000000 * 1000 would overflow 32 bits.
  const auto parts =
      platform::decodeDateTime(platform::localDateTimeFromUnixMs(static_cast<std::int64_t>(comment.time) * 1000));
  // A time that cannot be decoded gives an empty string, which commentName then passes on for a
  // comment without text.
  if (!parts) return {};
  return QStringLiteral("%1:%2:%3")
      .arg(parts->hour, 2, 10, QLatin1Char('0'))
      .arg(parts->minute, 2, 10, QLatin1Char('0'))
      .arg(parts->second, 2, 10, QLatin1Char('0'));
}

QString commentName(const TCommentItem& comment) {
  const QString text = kqt::fromAnsi(comment.text);
  return text.isEmpty() ? commentTime(comment) : text;
}
