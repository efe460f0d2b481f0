// The demo as a new user meets it: the program opens the written event with its race being
// timed, and the simulator's script brings the first passing into the run window's log.

#include <QAbstractItemView>
#include <QJsonObject>
#include <QTabWidget>
#include <QWidget>

#include "Driver.h"
#include "Scenarios.h"

namespace {

// The demo's script starts the race 5 s in and its first crossing follows about 2.5 s later;
// a sanitized build on a busy machine may take a while to open, so the wait is generous.
constexpr int kFirstPassingMs = 90000;

int columnOf(QAbstractItemView* view, const QString& caption) {
  for (int c = 0; c < view->model()->columnCount(); ++c) {
    if (view->model()->headerData(c, Qt::Horizontal).toString() == caption) return c;
  }
  throw TDriverFailure(QStringLiteral("%1 has no column %2").arg(view->objectName(), caption));
}

// The first row of the log with a transponder of the demo's competitors (101 to 120); flag
// rows carry none.
int firstPassingRow(QAbstractItemView* log, int transponders) {
  for (int row = 0; row < TDriver::rowCount(log); ++row) {
    bool ok = false;
    const int transponder = TDriver::cellText(log, row, transponders).toInt(&ok);
    if (ok && transponder >= 101 && transponder <= 120) return row;
  }
  return -1;
}

}  // namespace

void demoFirstPassingScenario(TDriver& d) {
  QWidget* main = d.widget(QStringLiteral("mainForm"));
  d.waitUntil([main] { return main->isVisible(); }, QStringLiteral("the main window"));
  // The page a new user opens, as the demo tells them to.
  d.find<QTabWidget>(QStringLiteral("mainPageControl"))->setCurrentWidget(d.widget(QStringLiteral("tsTimingPage")));
  QWidget* results = d.widget(QStringLiteral("gbTiming"));
  d.waitUntil([results] { return results->property("title").toString().contains(QStringLiteral("Гонка")); },
              QStringLiteral("the run window showing the race"));
  QWidget* active = d.widget(QStringLiteral("sbShowActive"));
  d.waitUntil([active] { return active->isEnabled(); }, QStringLiteral("the race timed"));
  auto* log = d.find<QAbstractItemView>(QStringLiteral("lvRun"));
  const int transponders = columnOf(log, QStringLiteral("Датчик"));
  int row = -1;
  d.waitUntil([&] { return (row = firstPassingRow(log, transponders)) >= 0; }, QStringLiteral("the first passing"),
              kFirstPassingMs);
  QJsonObject line{{QStringLiteral("step"), QStringLiteral("first_passing")}};
  line.insert(QStringLiteral("title"), results->property("title").toString());
  line.insert(QStringLiteral("transponder"), TDriver::cellText(log, row, transponders));
  line.insert(QStringLiteral("log"), TDriver::listRows(log));
  d.grab(QStringLiteral("demo-first-passing"));
  d.report(line);
}
