/*
 * Maps a scenario name to its function through a fixed table, and holds the shortest scenario,
 * which checks that the main window becomes visible and its schedule list can be found.
 */
#include "Scenarios.h"

#include <QAbstractItemView>
#include <QJsonObject>
#include <QWidget>

#include "Driver.h"

namespace {

struct TEntry {
  const char* name;
  TScenarioFn run;
};

constexpr TEntry kScenarios[] = {
    {"smoke", &smokeScenario},
    {"road", &roadScenario},
    {"road-reopen", &roadReopenScenario},
    {"road-import", &roadImportScenario},
    {"demo-first-passing", &demoFirstPassingScenario},
    {"screenshots", &screenshotsScenario},
};

}  // namespace

TScenarioFn findScenario(const QString& name) {
  for (const TEntry& e : kScenarios) {
    // The match is exact and case-sensitive: "road" finds its entry, "Road" runs through the table
    // and ends at the null below.
    if (name == QLatin1String(e.name)) return e.run;
  }
  return nullptr;
}

// The program is up: its main window and the schedule are there.
void smokeScenario(TDriver& driver) {
  QWidget* main = driver.widget(QStringLiteral("mainForm"));
  driver.waitUntil([main] { return main->isVisible(); }, QStringLiteral("the main window shown"));
  driver.find<QAbstractItemView>(QStringLiteral("lvSchedule"));
  driver.grab(QStringLiteral("smoke"));
  driver.report({{QStringLiteral("step"), QStringLiteral("smoke")}, {QStringLiteral("title"), main->windowTitle()}});
}
