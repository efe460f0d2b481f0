#pragma once
// The driver's scenarios by name (KESTROVA_DRIVER_SCENARIO). A scenario is a plain function
// of the driver; it throws TDriverFailure to fail. To add one, write its function and put it
// in the table in Scenarios.cpp.

#include <QString>

class TDriver;

using TScenarioFn = void (*)(TDriver&);

// Null for an unknown name.
TScenarioFn findScenario(const QString& name);

// The scenarios.
void smokeScenario(TDriver& driver);
void roadScenario(TDriver& driver);
void roadReopenScenario(TDriver& driver);
void roadImportScenario(TDriver& driver);
void demoFirstPassingScenario(TDriver& driver);
void screenshotsScenario(TDriver& driver);
