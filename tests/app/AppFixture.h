#pragma once
// The main window as the program builds it, on a data root of its own: the two global
// forms created, message boxes recorded, and everything deleted again after the test.

#include <gtest/gtest.h>

#include <QComboBox>
#include <filesystem>
#include <string>

#include "app/TmainForm.h"
#include "app/TnewEventForm.h"
#include "app/TrMonitorSettingsForm.h"
#include "app/TselectRaceForm.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/DataRoot.h"
#include "tests/PromptRecorder.h"
#include "tests/TempDir.h"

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
    mainForm = new TmainForm;
    newEventForm = new TnewEventForm(mainForm);
    selectRaceForm = new TselectRaceForm(mainForm);
    rMonitorSettingsForm = new TrMonitorSettingsForm(mainForm);
    rMonitorSettingsForm->deviceFolder = QString::fromStdString((temp.path() / "dev").string());
  }

  // As main does at the end: the dialog, the event, then the main window.
  void deleteForms() {
    delete rMonitorSettingsForm;
    rMonitorSettingsForm = nullptr;
    delete selectRaceForm;
    selectRaceForm = nullptr;
    delete newEventForm;
    newEventForm = nullptr;
    if (mainForm != nullptr) mainForm->closeCurrentEvent();
    delete mainForm;
    mainForm = nullptr;
  }

 public:
  std::filesystem::path events() const { return root / "Data" / "Events"; }
  std::filesystem::path defaultFolder() const { return events() / "Default"; }
  std::filesystem::path configFile() const { return root / "Data" / "config.ini"; }

 protected:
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
};

// A text value followed by its zero byte, and a record line as config.ini holds it.
inline std::string zline(const std::string& text) { return text + std::string(1, '\0') + "\r\n"; }
