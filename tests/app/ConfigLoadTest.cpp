#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QSplitter>
#include <fstream>

#include "controls/QtText.h"
#include "platform/FileSystem.h"
#include "platform/Guid.h"
#include "platform/RecordFile.h"
#include "tests/app/AppFixture.h"

namespace fs = std::filesystem;

namespace {

const std::string kGuid = "{11111111-2222-3333-4444-555555555555}";

}  // namespace

TEST_F(MainFormTest, LoadConfigTable) {
  enum class Opened { Default, Guid };
  struct Case {
    const char* name;
    std::function<std::string(const MainFormTest&)> file;  // nullptr: no file
    bool migrated;
    Opened opened;
    QString port;
    QString baud;
    int mainWidth;
  };
  const auto guidPath = [](const MainFormTest& t) { return (t.events() / kGuid).string(); };
  const auto oldPath = [](const MainFormTest& t) { return (t.events() / "Race 2017").string(); };
  const QString ttyS0 = QStringLiteral("/dev/ttyS0");
  const QString b9600 = QStringLiteral("9600");
  const Case cases[] = {
      {"no file", nullptr, false, Opened::Default, ttyS0, b9600, 1008},
      {"empty file", [](const MainFormTest&) { return std::string(); }, true, Opened::Default, ttyS0, b9600, 1008},
      {"version 2", [&](const MainFormTest& t) { return zline("VERSION:2") + zline("EVENTPATH:" + guidPath(t)); },
       false, Opened::Guid, ttyS0, b9600, 1008},
      {"version 1", [&](const MainFormTest& t) { return zline("VERSION:1") + zline("EVENTPATH:" + oldPath(t)); }, true,
       Opened::Default, ttyS0, b9600, 1008},
      {"no version, a GUID folder stays", [&](const MainFormTest& t) { return zline("EVENTPATH:" + guidPath(t)); },
       true, Opened::Guid, ttyS0, b9600, 1008},
      {"folder without default.evt",
       [](const MainFormTest& t) { return zline("VERSION:2") + zline("EVENTPATH:" + (t.events() / "Empty").string()); },
       false, Opened::Default, ttyS0, b9600, 1008},
      {"a Windows path",
       [](const MainFormTest&) {
         return zline("VERSION:2") + zline("EVENTPATH:C:\\Users\\Public\\Documents\\Kestrova\\Data\\Events\\Default");
       },
       false, Opened::Default, ttyS0, b9600, 1008},
      {"COM3 and a baud rate",
       [](const MainFormTest&) {
         return zline("VERSION:2") + zline("RMONITORSERIALPORT:COM3") + zline("RMONITORBAUDRATE:57600");
       },
       false, Opened::Default, QStringLiteral("/dev/ttyS2"), QStringLiteral("57600"), 1008},
      {"geometry before any window",
       [](const MainFormTest&) { return zline("VERSION:2") + zline("WIDTH:640") + zline("STATE:2"); }, false,
       Opened::Default, ttyS0, b9600, 1008},
      {"unknown and twice-used names",
       [](const MainFormTest&) {
         return zline("VERSION:2") + zline("WINDOW:mainForm") + zline("WIDTH:900") + zline("WINDOW:noSuchControl") +
                zline("WIDTH:640") + zline("WINDOW:mainForm") + zline("WIDTH:950");
       },
       false, Opened::Default, ttyS0, b9600, 950},
      {"lines without their zero byte",
       [&](const MainFormTest& t) {
         return "VERSION:2\r\nEVENTPATH:" + guidPath(t) + "\r\nRMONITORSERIALPORT:/dev/ttyUSB1\r\n";
       },
       false, Opened::Guid, QStringLiteral("/dev/ttyUSB1"), b9600, 1008},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deleteForms();
    fs::remove_all(root);
    makeEvent(events() / "Race 2017", "Старая гонка");
    makeEvent(events() / kGuid, "Гонка");
    fs::create_directories(events() / "Empty");
    std::ofstream(events() / "stray.txt") << "x";
    if (c.file) {
      fs::create_directories(root / "Data");
      ASSERT_TRUE(platform::saveFileAtomically(configFile(), c.file(*this)));
    }
    createForms();
    mainForm->FormShow();

    EXPECT_EQ(fs::exists(events() / "Race 2017"), !c.migrated);
    EXPECT_EQ(fs::exists(events() / "Empty"), !c.migrated);
    EXPECT_TRUE(fs::is_directory(events() / kGuid));
    EXPECT_TRUE(fs::is_directory(defaultFolder()));
    EXPECT_TRUE(fs::is_regular_file(events() / "stray.txt"));
    ASSERT_NE(mainForm->currentEvent, nullptr);
    const fs::path expected = c.opened == Opened::Guid ? events() / kGuid : defaultFolder();
    EXPECT_EQ(mainForm->currentEvent->getEventFolder(), expected.string());
    EXPECT_EQ(mainForm->windowTitle(),
              c.opened == Opened::Guid ? QStringLiteral("Kestrova - Гонка") : QStringLiteral("Kestrova - "));
    EXPECT_EQ(rMonitorSettingsForm->cbPortName->currentText(), c.port);
    EXPECT_EQ(rMonitorSettingsForm->cbBaudrate->currentText(), c.baud);
    EXPECT_EQ(mainForm->width(), c.mainWidth);
    EXPECT_FALSE(mainForm->isMaximized());
  }
}

TEST_F(MainFormTest, AStoredMinimisedStateStartsNormal) {
  fs::create_directories(root / "Data");
  ASSERT_TRUE(platform::saveFileAtomically(
      configFile(), zline("VERSION:2") + zline("WINDOW:mainForm") + zline("STATE:1") + zline("WIDTH:700")));
  mainForm->FormShow();
  EXPECT_FALSE(mainForm->windowState() & Qt::WindowMinimized);
  EXPECT_EQ(mainForm->width(), 700);
}

TEST_F(MainFormTest, TheLevelsStoredAreThePanelsAndTheControlsOnTheDockedWindows) {
  // A docked window (level 2) beside the registration page, with a list, a splitter pane pair
  // and a control named like a splitter (level 3).
  auto* docked = new QWidget(mainForm->regPanel);
  docked->setObjectName(QStringLiteral("registrationForm"));
  auto* list = new QWidget(docked);
  list->setObjectName(QStringLiteral("lvCompetitors"));
  auto* inner = new QSplitter(docked);
  inner->setObjectName(QStringLiteral("Splitter5"));
  auto* pane = new QWidget;
  pane->setObjectName(QStringLiteral("lvClasses"));
  inner->addWidget(pane);
  auto* namedLikeOne = new QWidget(docked);
  namedLikeOne->setObjectName(QStringLiteral("SPLITTERbar"));
  mainForm->regPanel->layout()->addWidget(docked);

  mainForm->FormShow();
  mainForm->saveConfig();
  std::string bytes;
  ASSERT_TRUE(platform::readFile(configFile(), bytes));
  std::vector<std::string> windows;
  platform::TRecordReader reader(bytes);
  std::string_view line;
  while (reader.next(line)) {
    if (platform::hasKey(line, "WINDOW:")) windows.emplace_back(platform::textValue(line, "WINDOW:"));
  }
  // Beside the stand-in, the program's own docked windows and their controls.
  const std::vector<std::string> expected = {
      "mainForm",     "regPanel",      "eventPanel", "schedulePanel", "timingPanel",  "protPanel",
      "PageControl1", "lvCompetitors", "lvClasses",  "gbGroups",      "gbSchedule",   "lvSchedule",
      "gbTiming",     "Panel1",        "statusBar",  "gbProtocols",   "gbParameters", "gbPreview"};
  EXPECT_EQ(windows, expected);
}

TEST_F(MainFormTest, TheSchedulePanelsWidthTheMaximisedStateAndThePortComeBack) {
  mainForm->FormShow();
  mainForm->show();
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
  QApplication::processEvents();
  EXPECT_EQ(mainForm->schedulePanel->width(), 257);
  mainForm->Splitter2->setSizes({333, 600});
  mainForm->showMaximized();
  QApplication::processEvents();
  ASSERT_TRUE(mainForm->isMaximized());
  ASSERT_EQ(mainForm->Splitter2->sizes().value(0), 333);
  rMonitorSettingsForm->cbPortName->setEditText(QStringLiteral("/dev/ttyUSB0"));
  rMonitorSettingsForm->cbBaudrate->setEditText(QStringLiteral("115200"));
  mainForm->close();

  deleteForms();
  createForms();
  mainForm->FormShow();
  mainForm->show();
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
  QApplication::processEvents();
  EXPECT_TRUE(mainForm->isMaximized());
  EXPECT_EQ(mainForm->schedulePanel->width(), 333);
  EXPECT_EQ(rMonitorSettingsForm->cbPortName->currentText(), QStringLiteral("/dev/ttyUSB0"));
  EXPECT_EQ(rMonitorSettingsForm->cbBaudrate->currentText(), QStringLiteral("115200"));
}
