/*
 * Starts and closes the main form over prepared folders and settings files, then checks the forms,
 * the prompts shown and what is on disk. FormShow() is the step that opens the event and applies
 * the stored settings; before it currentEvent is null. Closing writes the settings back as a
 * sequence of zline records. The serial test needs a pseudo-terminal, whose line speed shows that
 * the port was really opened.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTest>
#include <fstream>

#include "controls/QtText.h"
#include "platform/FileSystem.h"
#include "tests/app/AppFixture.h"

namespace fs = std::filesystem;

TEST_F(MainFormTest, AFirstStartMakesTheFoldersOpensDefaultAndHandsThePortOver) {
  enum class Root { Missing, Empty, DefaultNotCreatable };
  for (const Root kind : {Root::Missing, Root::Empty, Root::DefaultNotCreatable}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // The fixture's forms go before the folder is wiped, so nothing they write on the way down is
    // left for the new start.
    deleteForms();
    fs::remove_all(root);
    // Prompts of an earlier case would spoil the count checked below.
    prompts.shown.clear();
    if (kind == Root::Empty) fs::create_directories(root);
    if (kind == Root::DefaultNotCreatable) {
      fs::create_directories(root / "Data");
      // A regular file at this path makes it impossible to create the default event's folder
      // beneath it.
      std::ofstream(root / "Data" / "Events") << "a file where the events folder belongs";
    }
    createForms();

    mainForm->FormShow();
    mainForm->FormShow();  // once only

    // Holds for the failing case too: after the error prompt there is still an event object to
    // work with.
    ASSERT_NE(mainForm->currentEvent, nullptr);
    EXPECT_EQ(mainForm->windowTitle(), QStringLiteral("Kestrova - "));
    EXPECT_EQ(mainForm->eventsRoot, events().string());
    // What the RMonitor server is handed (StartUpHandsTheStoredPortToTheSerialMirror).
    EXPECT_EQ(rMonitorSettingsForm->cbPortName->currentText(), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(rMonitorSettingsForm->cbBaudrate->currentText(), QStringLiteral("9600"));
    if (kind == Root::DefaultNotCreatable) {
      ASSERT_EQ(prompts.shown.size(), 1u);
      EXPECT_EQ(kqt::fromAnsi(prompts.shown[0].caption), QStringLiteral("Ошибка"));
      EXPECT_TRUE(kqt::fromAnsi(prompts.shown[0].text).contains(QStringLiteral("Default")));
      EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Error);
    } else {
      EXPECT_TRUE(prompts.shown.empty());
      EXPECT_EQ(mainForm->currentEvent->getEventFolder(), defaultFolder().string());
      EXPECT_TRUE(fs::is_regular_file(defaultFolder() / "default.evt"));
      EXPECT_TRUE(fs::is_regular_file(defaultFolder() / "default.reg"));
    }
    // A new user can print at once: the program's own templates are in the reports folder.
    EXPECT_TRUE(fs::is_regular_file(root / "Data" / "Reports" / "default.xml"));
  }
  // The Data folder was there, so the settings are written at close.
  mainForm->close();
  EXPECT_TRUE(fs::is_regular_file(configFile()));
}

TEST_F(MainFormTest, ClosingWritesTheSettingsWithTheOpenEventsFolder) {
  mainForm->FormShow();
  mainForm->close();
  std::string bytes;
  ASSERT_TRUE(platform::readFile(configFile(), bytes));
  // rfind with position 0 can match only at the start, so this checks the opening records and
  // their order and leaves the rest of the file open.
  EXPECT_EQ(bytes.rfind(zline("VERSION:2") + zline("EVENTPATH:" + defaultFolder().string()) + zline("WINDOW:mainForm") +
                            zline("STATE:0") + zline("POSITION:4"),
                        0),
            0u);
}

TEST_F(MainFormTest, SavingWithNoEventOpenWritesTheDefaultFolder) {
  // The settings are written only where the Data folder exists, and without FormShow() nothing has
  // made it.
  fs::create_directories(root / "Data");
  ASSERT_EQ(mainForm->currentEvent, nullptr);
  mainForm->saveConfig();
  std::string bytes;
  ASSERT_TRUE(platform::readFile(configFile(), bytes));
  EXPECT_NE(bytes.find(zline("EVENTPATH:" + defaultFolder().string())), std::string::npos);
}

TEST_F(MainFormTest, StartUpHandsTheStoredPortToTheSerialMirror) {
  // A pseudo-terminal for the port the settings name: the mirror opens it at their speed.
  int master = -1;
  int port = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &port, name, nullptr, nullptr), 0);
  fs::create_directories(root / "Data");
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // FormShow() reads it.
  std::ofstream(configFile(), std::ios::binary)
      << zline("VERSION:2") << zline(std::string("RMONITORSERIALPORT:") + name) << zline("RMONITORBAUDRATE:57600");
  // Terminal settings belong to the device and not to a descriptor, so a speed set through the
  // mirror's own descriptor shows up on this one.
  const auto speed = [port] {
    termios settings{};
    ::tcgetattr(port, &settings);
    return ::cfgetospeed(&settings);
  };
  // If the terminal already had this speed, the wait below would prove nothing.
  ASSERT_NE(speed(), B57600);
  mainForm->FormShow();
  QElapsedTimer waited;
  waited.start();
  while (speed() != B57600 && waited.elapsed() < 5000) QTest::qWait(20);
  EXPECT_EQ(speed(), B57600);
  // The forms go first, so the mirror is gone before both ends of the terminal are closed.
  deleteForms();
  ::close(master);
  ::close(port);
}
