// The driver as a Qt generic plugin: `kestrova -plugin kestrovadriver` with QT_PLUGIN_PATH
// naming a folder whose generic/ subfolder holds this library. Qt creates it inside the
// application object's construction; the scenario starts once the program's event loop runs.
//
// KESTROVA_DRIVER_SCENARIO names the scenario (Scenarios.cpp), KESTROVA_DRIVER_OUT the folder
// for report.jsonl and the pictures. The last report line is {"end": "passed"} or
// {"end": "failed", "why": ...}; then the program is closed as the user closes it.

#include <QApplication>
#include <QDialog>
#include <QGenericPlugin>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>

#include "Driver.h"
#include "PoolThreads.h"
#include "Scenarios.h"

namespace {

void closeProgram() {
  // Dialogs left open first, so the main window's close is not held by a modal loop.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QDialog*>(w); dialog != nullptr && dialog->isVisible()) dialog->reject();
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QStringLiteral("mainForm")) {
      w->close();
      return;
    }
  }
  QApplication::quit();
}

void runScenario() {
  const QString name = qEnvironmentVariable("KESTROVA_DRIVER_SCENARIO", QStringLiteral("smoke"));
  const QString out = qEnvironmentVariable("KESTROVA_DRIVER_OUT", QStringLiteral("kestrova-driver"));
  TDriver driver(out);
  driver.report({{QStringLiteral("scenario"), name}});
  QJsonObject end{{QStringLiteral("end"), QStringLiteral("passed")}};
  try {
    const TScenarioFn scenario = findScenario(name);
    if (scenario == nullptr) throw TDriverFailure(QStringLiteral("no scenario %1").arg(name));
    scenario(driver);
    driver.expectNoPendingDialogs(QStringLiteral("end"));
  } catch (const std::exception& e) {
    end = {{QStringLiteral("end"), QStringLiteral("failed")}, {QStringLiteral("why"), QString::fromUtf8(e.what())}};
    driver.grab(QStringLiteral("failure"));
  }
  driver.report(end);
  closeProgram();
}

}  // namespace

class TKestrovaDriverPlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "kestrovadriver.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    if (key.compare(QStringLiteral("kestrovadriver"), Qt::CaseInsensitive) != 0) return nullptr;
    // Qt keeps and deletes the returned object with the application; the scenario runs from
    // the first turn of the event loop.
    auto* anchor = new QObject;
    QTimer::singleShot(0, anchor, &runScenario);
    // Runs in the application object's destruction, after the program deleted its windows.
    qAddPostRoutine(&ktest::stopQtPoolThreads);
    return anchor;
  }
};

#include "Plugin.moc"
