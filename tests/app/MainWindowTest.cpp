#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFont>
#include <QItemSelectionModel>
#include <QLayout>
#include <QMenu>
#include <QTest>
#include <fstream>
#include <stdexcept>

#include "app/TKestrovaApplication.h"
#include "controls/QtText.h"
#include "controls/TEditableListView.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "platform/FileSystem.h"
#include "tests/QtRender.h"
#include "tests/ScriptedDialogs.h"
#include "tests/app/AppFixture.h"

namespace fs = std::filesystem;

namespace {

// An event with one group of runs at 10:00, 11:00, ... so the schedule keeps their order.
std::vector<TRun*> addRuns(TSportEvent& event, int count) {
  Vantor::TGroup* group = event.addGroup(platform::utf8ToCp1251("Группа А"));
  std::vector<TRun*> runs;
  for (int i = 0; i < count; ++i) {
    TRun* run = event.addRun(group, platform::utf8ToCp1251("Заезд ") + std::to_string(i + 1));
    run->setStartDate(*platform::encodeDate(2026, 6, 1));
    run->setStartTime(*platform::encodeTime(10 + i, 0, 0, 0));
    runs.push_back(run);
  }
  event.rebuildSchedule();
  return runs;
}

}  // namespace

TEST_F(MainFormTest, ScheduleRowsShowTheActiveRunBoldAndTheRunStateInColour) {
  mainForm->FormShow();
  std::vector<TRun*> runs = addRuns(*mainForm->currentEvent, 8);
  mainForm->setScheduleRowCount(mainForm->currentEvent->scheduleCount());
  struct Case {
    bool active, finished, displayed;
    bool bold;
    std::uint32_t colour;
  };
  const Case cases[] = {
      {false, false, false, false, 0x000000}, {true, false, false, true, 0x000000},
      {false, true, false, false, 0x808080},  {false, false, true, false, 0x008000},
      {true, true, false, true, 0x808080},    {true, false, true, true, 0x008000},
      {false, true, true, false, 0x808080},   {true, true, true, true, 0x808080},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    TRun* run = runs[i];
    ASSERT_EQ(mainForm->currentEvent->getScheduleRun(static_cast<int>(i)), run);
    run->setRunState(c.finished ? RUN_FINISHED : 0);
    mainForm->runWindow.activeRun = [&] { return c.active ? run : nullptr; };
    mainForm->runWindow.displayedRun = [&] { return c.displayed ? run : runs.back() == run ? nullptr : runs.back(); };
    QFont font;
    QColor colour(Qt::magenta);
    mainForm->lvScheduleGetFontForItem(static_cast<int>(i), font, colour);
    EXPECT_EQ(font.bold(), c.bold);
    EXPECT_EQ(kqt::toTColor(colour), c.colour);
  }
  const TListItem row = mainForm->lvSchedule->itemData(1);
  EXPECT_EQ(row.Caption, QStringLiteral("11:00"));
  EXPECT_EQ(row.SubItems, (QStringList{QStringLiteral("Заезд 2"), QStringLiteral("Группа А")}));
}

TEST_F(MainFormTest, ADoubleClickOrEnterShowsTheRowsRunOnTheTimingPage) {
  mainForm->FormShow();
  std::vector<TRun*> runs = addRuns(*mainForm->currentEvent, 3);
  mainForm->setScheduleRowCount(3);
  std::vector<TRun*> shown;
  int fronts = 0;
  mainForm->runWindow.showRun = [&](TRun* run) { shown.push_back(run); };
  mainForm->runWindow.bringToFront = [&] { ++fronts; };

  mainForm->lvScheduleDblClick();  // no row selected: nothing
  int key = Qt::Key_Return;
  mainForm->lvScheduleKeyDown(key, {});
  EXPECT_TRUE(shown.empty());

  mainForm->lvSchedule->SelectItem(2, 0);
  mainForm->lvScheduleDblClick();
  EXPECT_EQ(mainForm->mainPageControl->currentWidget(), mainForm->tsTimingPage);
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
  mainForm->lvSchedule->SelectItem(1, 0);
  QTest::keyClick(mainForm->lvSchedule, Qt::Key_Return);
  key = Qt::Key_Space;
  mainForm->lvScheduleKeyDown(key, {});
  EXPECT_EQ(key, Qt::Key_Space);
  EXPECT_EQ(shown, (std::vector<TRun*>{runs[2], runs[1]}));
  EXPECT_EQ(fronts, 2);
  EXPECT_EQ(mainForm->mainPageControl->currentWidget(), mainForm->tsTimingPage);
}

TEST_F(MainFormTest, RunSettingsFromTheScheduleRefreshTheDisplayedRun) {
  mainForm->FormShow();
  std::vector<TRun*> runs = addRuns(*mainForm->currentEvent, 2);
  mainForm->setScheduleRowCount(2);
  std::vector<TRun*> opened;
  std::vector<TRun*> refreshed;
  bool found = true;
  mainForm->otherForms.openRunSettings = [&](TRun* run) {
    opened.push_back(run);
    return found;
  };
  mainForm->runWindow.displayedRun = [&] { return runs[0]; };
  mainForm->runWindow.refreshRun = [&](TRun* run) { refreshed.push_back(run); };

  mainForm->mRunSettingsClick();  // no selection
  mainForm->lvSchedule->SelectItem(1, 0);
  {
    // The pop-up menu of the list, its one item chosen as a click would.
    ScriptedDialogs script;
    script.onMenu([](QMenu& menu) {
      EXPECT_EQ(menu.objectName(), QStringLiteral("lvSchedulePopup"));
      EXPECT_EQ(menu.actions().size(), 1);
      QAction* item = menu.actions().value(0);
      EXPECT_EQ(item->text(), QStringLiteral("Настройки заезда"));
      item->trigger();
      return item;
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(105, 105));
    QApplication::sendEvent(mainForm->lvSchedule->viewport(), &click);
  }
  found = false;
  mainForm->mRunSettingsClick();
  EXPECT_EQ(opened, (std::vector<TRun*>{runs[1], runs[1]}));
  EXPECT_EQ(refreshed, (std::vector<TRun*>{runs[0]}));
}

TEST_F(MainFormTest, PageChangesReachTheDockedWindows) {
  int registration = 0;
  int protocols = 0;
  mainForm->otherForms.registrationPageShown = [&] { ++registration; };
  mainForm->otherForms.protocolsPageShown = [&] { ++protocols; };
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsReports);
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsReports);
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
  EXPECT_EQ(registration, 1);
  EXPECT_EQ(protocols, 2);
}

TEST_F(MainFormTest, FunctionKeysReachTheRunWindowFromEveryPageButNotPastAModalDialog) {
  mainForm->FormShow();
  std::vector<int> keys;
  mainForm->runWindow.formKeyDown = [&](int key) { keys.push_back(key); };
  // Stand-ins for the lists and combo boxes of the docked windows.
  for (QFrame* panel : {mainForm->regPanel, mainForm->timingPanel, mainForm->protPanel}) {
    auto* list = new TEditableListView(panel);
    list->setObjectName(QStringLiteral("list"));
    auto* combo = new QComboBox(panel);
    combo->setObjectName(QStringLiteral("combo"));
    combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    auto* editable = new QComboBox(panel);
    editable->setObjectName(QStringLiteral("editableCombo"));
    editable->setEditable(true);
    panel->layout()->addWidget(list);
    panel->layout()->addWidget(combo);
    panel->layout()->addWidget(editable);
  }
  mainForm->show();
  QApplication::setActiveWindow(mainForm);
  ASSERT_TRUE(QTest::qWaitForWindowActive(mainForm));

  const std::pair<Qt::Key, int> table[] = {
      {Qt::Key_F4, 115}, {Qt::Key_F5, 116}, {Qt::Key_F8, 119}, {Qt::Key_F9, 120}, {Qt::Key_F10, 121}};
  for (QWidget* page : {mainForm->tsRegPage, mainForm->tsTimingPage, mainForm->tsReports}) {
    mainForm->mainPageControl->setCurrentWidget(page);
    std::vector<QWidget*> targets{page->findChild<TEditableListView*>(QStringLiteral("list")),
                                  page->findChild<QComboBox*>(QStringLiteral("combo")),
                                  page->findChild<QComboBox*>(QStringLiteral("editableCombo"))};
    if (page == mainForm->tsTimingPage) targets.push_back(mainForm->lvSchedule);
    for (QWidget* target : targets) {
      ASSERT_NE(target, nullptr);
      target->setFocus();
      QApplication::processEvents();
      ASSERT_EQ(QApplication::focusWidget(), target) << page->objectName().toStdString();
      for (const auto& [key, code] : table) {
        keys.clear();
        QTest::keyClick(target, key);
        EXPECT_EQ(keys, std::vector<int>{code})
            << page->objectName().toStdString() << " " << target->metaObject()->className() << " F" << code - 111;
      }
    }
  }

  QDialog modal(mainForm);
  modal.setWindowModality(Qt::ApplicationModal);
  modal.show();
  QApplication::setActiveWindow(&modal);
  QApplication::processEvents();
  keys.clear();
  QTest::keyClick(&modal, Qt::Key_F9);
  QTest::keyClick(mainForm->lvSchedule, Qt::Key_F9);
  EXPECT_TRUE(keys.empty());
  modal.hide();
}

TEST_F(MainFormTest, TheRMonitorDialogHandsOverOnOkAndRestoresOnCancel) {
  fs::create_directories(temp.path() / "dev");
  for (const char* device : {"ttyS10", "ttyS0", "ttyS2", "ttyUSB0", "ttyACM0", "ttyX", "ttySx"}) {
    std::ofstream(temp.path() / "dev" / device);
  }
  mainForm->FormShow();
  std::vector<std::pair<std::string, std::string>> handed;
  mainForm->runWindow.setComPort = [&](const std::string& port, const std::string& baud) {
    handed.emplace_back(port, baud);
  };
  {
    ScriptedDialogs script;
    script.onDialog([](QDialog& dialog) {
      auto* form = static_cast<TrMonitorSettingsForm*>(&dialog);
      QStringList items;
      for (int i = 0; i < form->cbPortName->count(); ++i) items.push_back(form->cbPortName->itemText(i));
      const QString dev = form->deviceFolder + QLatin1Char('/');
      EXPECT_EQ(items, (QStringList{dev + QStringLiteral("ttyS0"), dev + QStringLiteral("ttyS2"),
                                    dev + QStringLiteral("ttyS10"), dev + QStringLiteral("ttyUSB0"),
                                    dev + QStringLiteral("ttyACM0")}));
      EXPECT_EQ(form->cbPortName->currentText(), QStringLiteral("/dev/ttyS0"));
      form->cbPortName->setEditText(QStringLiteral("/dev/ttyUSB3"));
      form->cbBaudrate->setEditText(QStringLiteral("19200"));
      form->Button1Click();
      return form->result();
    });
    mainForm->Y1Click();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.dialogsShown, std::vector<QString>{QStringLiteral("rMonitorSettingsForm")});
  }
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0], std::make_pair(std::string("/dev/ttyUSB3"), std::string("19200")));
  std::string bytes;
  ASSERT_TRUE(platform::readFile(configFile(), bytes));
  EXPECT_NE(bytes.find(zline("RMONITORSERIALPORT:/dev/ttyUSB3") + zline("RMONITORBAUDRATE:19200")), std::string::npos);

  {
    ScriptedDialogs script;
    script.onDialog([](QDialog& dialog) {
      auto* form = static_cast<TrMonitorSettingsForm*>(&dialog);
      form->cbPortName->setEditText(QStringLiteral("/dev/ttyS9"));
      form->cbBaudrate->setEditText(QStringLiteral("57600"));
      form->Button2Click();
      return form->result();
    });
    mainForm->Y1Click();
  }
  EXPECT_EQ(handed.size(), 1u);
  EXPECT_EQ(rMonitorSettingsForm->cbPortName->currentText(), QStringLiteral("/dev/ttyUSB3"));
  EXPECT_EQ(rMonitorSettingsForm->cbBaudrate->currentText(), QStringLiteral("19200"));
  mainForm->close();
  ASSERT_TRUE(platform::readFile(configFile(), bytes));
  EXPECT_NE(bytes.find(zline("RMONITORSERIALPORT:/dev/ttyUSB3")), std::string::npos);
  EXPECT_EQ(bytes.find("ttyS9"), std::string::npos);
}

TEST_F(MainFormTest, AThrowingHandlerShowsABoxAndTheProgramGoesOn) {
  EXPECT_FALSE(
      TKestrovaApplication::deliverGuarded([]() -> bool { throw std::out_of_range("vector::_M_range_check"); }));
  EXPECT_FALSE(TKestrovaApplication::deliverGuarded([]() -> bool { throw 42; }));
  EXPECT_TRUE(TKestrovaApplication::deliverGuarded([] { return true; }));
  ASSERT_EQ(prompts.shown.size(), 2u);
  EXPECT_EQ(prompts.shown[0].text, "vector::_M_range_check");
  EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Error);
  EXPECT_EQ(prompts.shown[0].caption, "Kestrova");
  EXPECT_EQ(prompts.shown[1].text, "");
}

// A window that holds run pointers, as the run window and the event editor do.
class RunHolder : public QObject {
 public:
  std::vector<TRun*> runs;
  std::vector<std::string> namesSeenAtClose;
  void drop() {
    for (TRun* run : runs) namesSeenAtClose.push_back(run->getRunName());
    runs.clear();
  }
};

TEST_F(MainFormTest, ClosingTheEventTellsTheHoldersOfRunPointersFirst) {
  mainForm->FormShow();
  RunHolder holder;
  holder.runs = addRuns(*mainForm->currentEvent, 3);
  mainForm->setScheduleRowCount(3);
  // The run window marks the run it times, then tells the main window.
  holder.runs[1]->setRunState(RUN_ACTIVE);
  mainForm->setActiveRun(holder.runs[1]);
  EXPECT_EQ(mainForm->currentEvent->getActiveRun(), holder.runs[1]);
  QObject::connect(mainForm, &TmainForm::currentEventClosing, &holder, [&holder] { holder.drop(); });

  mainForm->closeCurrentEvent();
  EXPECT_EQ(mainForm->currentEvent, nullptr);
  EXPECT_TRUE(holder.runs.empty());
  EXPECT_EQ(holder.namesSeenAtClose.size(), 3u);
  EXPECT_EQ(mainForm->lvSchedule->itemCount(), 0);
  mainForm->closeCurrentEvent();  // none open: nothing

  // Saved on the way out; opening the folder again brings the runs and the active run back.
  std::vector<TRun*> timed;
  mainForm->runWindow.setTimedRun = [&](TRun* run) { timed.push_back(run); };
  mainForm->openEventFolder(defaultFolder().string());
  ASSERT_NE(mainForm->currentEvent, nullptr);
  EXPECT_EQ(mainForm->currentEvent->scheduleCount(), 3);
  EXPECT_EQ(mainForm->lvSchedule->itemCount(), 3);
  ASSERT_EQ(timed.size(), 1u);
  ASSERT_NE(timed[0], nullptr);
  EXPECT_EQ(timed[0]->getRunName(), platform::utf8ToCp1251("Заезд 2"));
}

TEST_F(MainFormTest, RenderEachPageAndTheRMonitorDialog) {
  mainForm->FormShow();
  mainForm->currentEvent->setEventName(platform::utf8ToCp1251("Кубок города"));
  std::vector<TRun*> runs = addRuns(*mainForm->currentEvent, 4);
  mainForm->setScheduleRowCount(4);
  // The first run finished, the second timed, the third shown.
  runs[0]->setRunState(RUN_FINISHED);
  mainForm->runWindow.activeRun = [&runs] { return runs[1]; };
  mainForm->runWindow.displayedRun = [&runs] { return runs[2]; };
  mainForm->setWindowTitle(QStringLiteral("Kestrova - Кубок города"));
  mainForm->show();
  const char* names[] = {"mainForm-registration", "mainForm-timing", "mainForm-reports"};
  for (int page = 0; page < 3; ++page) {
    mainForm->mainPageControl->setCurrentIndex(page);
    QApplication::processEvents();
    EXPECT_TRUE(QFile::exists(renderToPng(*mainForm, QString::fromLatin1(names[page]))));
  }
  rMonitorSettingsForm->listPorts();
  rMonitorSettingsForm->show();
  QApplication::processEvents();
  EXPECT_TRUE(QFile::exists(renderToPng(*rMonitorSettingsForm, QStringLiteral("rMonitorSettingsForm"))));
  rMonitorSettingsForm->hide();
}
