#include <gtest/gtest.h>

#include <fstream>

#include "controls/QtText.h"
#include "platform/FileSystem.h"
#include "tests/app/AppFixture.h"

namespace fs = std::filesystem;

TEST_F(MainFormTest, AFirstStartMakesTheFoldersOpensDefaultAndHandsThePortOver) {
  enum class Root { Missing, Empty, DefaultNotCreatable };
  for (const Root kind : {Root::Missing, Root::Empty, Root::DefaultNotCreatable}) {
    SCOPED_TRACE(static_cast<int>(kind));
    deleteForms();
    fs::remove_all(root);
    prompts.shown.clear();
    if (kind == Root::Empty) fs::create_directories(root);
    if (kind == Root::DefaultNotCreatable) {
      fs::create_directories(root / "Data");
      std::ofstream(root / "Data" / "Events") << "a file where the events folder belongs";
    }
    createForms();

    std::vector<std::pair<std::string, std::string>> handed;
    bool eventOpenWhenHanded = false;
    mainForm->runWindow.setComPort = [&](const std::string& port, const std::string& baud) {
      handed.emplace_back(port, baud);
      eventOpenWhenHanded = mainForm->currentEvent != nullptr;
    };
    mainForm->FormShow();
    mainForm->FormShow();  // once only

    ASSERT_NE(mainForm->currentEvent, nullptr);
    EXPECT_EQ(mainForm->windowTitle(), QStringLiteral("Kestrova - "));
    EXPECT_EQ(mainForm->eventsRoot, events().string());
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], std::make_pair(std::string("/dev/ttyS0"), std::string("9600")));
    EXPECT_TRUE(eventOpenWhenHanded);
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
  EXPECT_EQ(bytes.rfind(zline("VERSION:2") + zline("EVENTPATH:" + defaultFolder().string()) + zline("WINDOW:mainForm") +
                            zline("STATE:0") + zline("POSITION:4"),
                        0),
            0u);
}

TEST_F(MainFormTest, SavingWithNoEventOpenWritesTheDefaultFolder) {
  fs::create_directories(root / "Data");
  ASSERT_EQ(mainForm->currentEvent, nullptr);
  mainForm->saveConfig();
  std::string bytes;
  ASSERT_TRUE(platform::readFile(configFile(), bytes));
  EXPECT_NE(bytes.find(zline("EVENTPATH:" + defaultFolder().string())), std::string::npos);
}
