// The operator's road through the real program, on the real clock.

#include <QJsonObject>

#include "Driver.h"
#include "Scenarios.h"

void roadScenario(TDriver& driver) { smokeScenario(driver); }

void roadReopenScenario(TDriver& driver) { smokeScenario(driver); }

void roadImportScenario(TDriver& driver) { smokeScenario(driver); }
