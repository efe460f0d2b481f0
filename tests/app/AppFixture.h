#pragma once
// The whole program offscreen, as main builds it: its 19 windows made in their order and
// joined by the program's wiring, on a data root of its own, the servers on free ports and no
// companion library; message boxes recorded, and everything deleted again after the test in
// the program's order. The main window is neither shown nor started: a test runs FormShow.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <filesystem>
#include <string>

#include "app/ProgramForms.h"
#include "app/TEventForm.h"
#include "app/TmainForm.h"
#include "app/TnewEventForm.h"
#include "app/TrMonitorSettingsForm.h"
#include "app/TregistrationForm.h"
#include "app/TselectRaceForm.h"
#include "event/TCompetitorInfo.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/DataRoot.h"
#include "reports/TprotocolsForm.h"
#include "tests/PromptRecorder.h"
#include "tests/TempDir.h"
#include "timing/TrunForm.h"

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = temp.path() / "Kestrova";
    platform::setDataRoot(root.string());
    createForms();
  }

  void TearDown() override {
    deleteForms();
    platform::setDataRoot(std::string());
  }

  void createForms() {
    createProgramForms({TrunForm::TPorts{0, 0}, temp.path() / "no-libraries"});
    rMonitorSettingsForm->deviceFolder = QString::fromStdString((temp.path() / "dev").string());
  }

  // As main does at the end: last created first; the event editor closes the open event.
  void deleteForms() { deleteProgramForms(); }

 public:
  // The run window shows the run (as the main window shows one), its best-lap label marked:
  // every refresh of its results writes that label again, so runWindowRefreshed() tells
  // whether the results were refreshed since; it marks the label again.
  void watchRunWindow(TRun* run) {
    mainForm->calls.showRun(run);
    bestLapName()->setText(kUnrefreshed);
  }
  bool runWindowRefreshed() {
    const bool refreshed = bestLapName()->text() != kUnrefreshed;
    bestLapName()->setText(kUnrefreshed);
    return refreshed;
  }
  static QLabel* bestLapName() { return runForm->findChild<QLabel*>(QStringLiteral("lBestLapName")); }

  std::filesystem::path events() const { return root / "Data" / "Events"; }
  std::filesystem::path defaultFolder() const { return events() / "Default"; }
  std::filesystem::path configFile() const { return root / "Data" / "config.ini"; }

 protected:
  // Registrations 1 to count in the open event: numbers 11 on, transponders 101 on.
  void registerPilots(std::int32_t count) {
    for (std::int32_t id = 1; id <= count; ++id) {
      auto* info = new TCompetitorInfo(id);
      info->setNumber(10 + id);
      info->setName(platform::utf8ToUtf16("Pilot " + std::to_string(id)));
      info->setTransponder(100 + id);
      mainForm->currentEvent->appendCompetitor(info);
    }
  }

  // An event folder with its files, as a saved event leaves it.
  void makeEvent(const std::filesystem::path& folder, const std::string& utf8Name) {
    std::filesystem::create_directories(folder.parent_path());
    auto* event = new TSportEvent(platform::utf8ToCp1251(utf8Name), root / "Data", nullptr, folder.string());
    event->setEventName(platform::utf8ToCp1251(utf8Name));
    delete event;
  }

  TempDir temp;
  std::filesystem::path root;
  PromptRecorder prompts;

 private:
  static constexpr QLatin1StringView kUnrefreshed{"(not refreshed)"};
};

// A text value followed by its zero byte, and a record line as config.ini holds it.
inline std::string zline(const std::string& text) { return text + std::string(1, '\0') + "\r\n"; }
