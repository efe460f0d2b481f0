/*
 * Drives the main window through its own handlers and through real key, menu and dialog events,
 * then reads the results back from the windows around it. Most tests open with FormShow, fill the
 * current event with addRuns and hold the returned pointers to compare with the run that the run
 * window times or displays. The windows are reached through global pointers such as runForm and
 * EventForm, so a step in one shows up in another. Dialog handlers are scripted before the call
 * that opens the dialog. TPty lets a test see the serial line speed the program sets.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFont>
#include <QItemSelectionModel>
#include <QLayout>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <stdexcept>

#include "app/TKestrovaApplication.h"
#include "app/TrunSettingsForm.h"
#include "controls/QtText.h"
#include "controls/TEditableListView.h"
#include "controls/TRunListView.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "platform/FileSystem.h"
#include "tests/QtRender.h"
#include "tests/ScriptedDialogs.h"
#include "tests/app/AppFixture.h"
#include "tests/reports/RecordingPrinters.h"

namespace fs = std::filesystem;

namespace {

// An event with one group of runs at 10:00, 11:00, ... so the schedule keeps their order;
// the event editor shows it, and with it both schedule lists.
std::vector<TRun*> addRuns(TSportEvent& event, int count) {
  // Names go in as CP1251 while the source literals are UTF-8, so names are converted here, and
  // comparisons with stored names must convert too.
  Vantor::TGroup* group = event.addGroup(platform::utf8ToCp1251("Группа А"));
  std::vector<TRun*> runs;
  for (int i = 0; i < count; ++i) {
    // Names count from 1 and the vector from 0: runs[1] is "Заезд 2", at 11:00.
    TRun* run = event.addRun(group, platform::utf8ToCp1251("Заезд ") + std::to_string(i + 1));
    run->setStartDate(*platform::encodeDate(2026, 6, 1));
    // The result is dereferenced unchecked, so the hour has to stay valid: 14 runs end at 23:00,
    // and a fifteenth would ask for hour 24.
    run->setStartTime(*platform::encodeTime(10 + i, 0, 0, 0));
    runs.push_back(run);
  }
  // Loaded only after the last run is added, so that the lists are filled from the finished event.
  EventForm->loadEvent(&event);
  return runs;
}

// A pseudo-terminal pair standing in for a serial port: the program opens the port side by
// its name, the test reads the line settings the program gave it.
class TPty {
 public:
  // openpty opens both sides and writes the path of the port side into name. The test keeps its
  // own descriptor on that side, apart from the one the program opens by path.
  TPty() {
    char name[256] = {};
    ok_ = ::openpty(&master_, &port_, name, nullptr, nullptr) == 0;
    name_ = QString::fromLocal8Bit(name);
  }
  ~TPty() {
    if (ok_) {
      ::close(master_);
      ::close(port_);
    }
  }
  // A copy would close the same two descriptors a second time.
  TPty(const TPty&) = delete;
  TPty& operator=(const TPty&) = delete;
  bool ok() const { return ok_; }
  const QString& name() const { return name_; }
  // Line settings belong to the terminal and not to one descriptor, so what the program sets
  // through its own open of the path can be read here.
  speed_t speed() const {
    termios settings{};
    ::tcgetattr(port_, &settings);
    return ::cfgetospeed(&settings);
  }
  // Whether the port reaches the speed while the serial mirror works for up to a few seconds.
  bool reaches(speed_t wanted) const {
    // Polls every 20 ms for at most 5 s. qWait keeps the event loop running, so timers and queued
    // calls of the program go on meanwhile. The speed is read once more at the end, and that
    // reading is the answer.
    QElapsedTimer waited;
    waited.start();
    while (speed() != wanted && waited.elapsed() < 5000) QTest::qWait(20);
    return speed() == wanted;
  }

 private:
  int master_ = -1;
  int port_ = -1;
  bool ok_ = false;
  QString name_;
};

}  // namespace

// Covers the eight combinations of timed, finished and displayed. Bold follows the timed run
// alone. For the colour, finished grey wins over displayed green, and black is left for the rest:
// a run that is all three is bold and 0x808080.
TEST_F(MainFormTest, ScheduleRowsShowTheActiveRunBoldAndTheRunStateInColour) {
  mainForm->FormShow();
  std::vector<TRun*> runs = addRuns(*mainForm->currentEvent, 8);
  ASSERT_EQ(mainForm->lvSchedule->itemCount(), 8);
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
  // The row index, the case index and the run index are the same number. The assertion on
  // getScheduleRun guards this, since a different schedule order would check the wrong run.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    TRun* run = runs[i];
    ASSERT_EQ(mainForm->currentEvent->getScheduleRun(static_cast<int>(i)), run);
    run->setRunState(c.finished ? RUN_FINISHED : 0);
    // The run window times and shows the runs; the schedule asks it at paint time.
    runForm->setTimedRun(c.active ? run : nullptr);
    // A row that is not to count as displayed has another run displayed instead, so the colour
    // must come from comparing runs, not from some run being on show.
    runForm->showRun(c.displayed ? run : runs.back() == run ? nullptr : runs.back());
    QFont font;
    // Magenta is none of the expected colours, so a handler that leaves the colour alone fails
    // even on the black rows.
    QColor colour(Qt::magenta);
    mainForm->lvScheduleGetFontForItem(static_cast<int>(i), font, colour);
    EXPECT_EQ(font.bold(), c.bold);
    EXPECT_EQ(kqt::toTColor(colour), c.colour);
  }
  const TListItem row = mainForm->lvSchedule->itemData(1);
  EXPECT_EQ(row.Caption, QStringLiteral("11:00"));
  EXPECT_EQ(row.SubItems, (QStringList{QStringLiteral("Заезд 2"), QStringLiteral("Группа А")}));
}

// Double click and Enter both open the selected row's run and turn to the timing page; without a
// selection neither does anything. The handlers are called directly first, then Enter goes through
// a real key event to prove that it is connected.
TEST_F(MainFormTest, ADoubleClickOrEnterShowsTheRowsRunOnTheTimingPage) {
  mainForm->FormShow();
  std::vector<TRun*> runs = addRuns(*mainForm->currentEvent, 3);

  mainForm->lvScheduleDblClick();  // no row selected: nothing
  int key = Qt::Key_Return;
  mainForm->lvScheduleKeyDown(key, {});
  EXPECT_EQ(runForm->displayedRun(), nullptr);
  EXPECT_EQ(mainForm->mainPageControl->currentWidget(), mainForm->tsRegPage);

  mainForm->lvSchedule->SelectItem(2, 0);
  mainForm->lvScheduleDblClick();
  EXPECT_EQ(mainForm->mainPageControl->currentWidget(), mainForm->tsTimingPage);
  EXPECT_EQ(runForm->displayedRun(), runs[2]);
  // Back to the registration page, so that the page check at the end shows that Enter turns the
  // page as well.
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
  mainForm->lvSchedule->SelectItem(1, 0);
  QTest::keyClick(mainForm->lvSchedule, Qt::Key_Return);
  EXPECT_EQ(runForm->displayedRun(), runs[1]);
  // Space must come back unchanged in key, and must leave the run and the page as Enter set them.
  key = Qt::Key_Space;
  mainForm->lvScheduleKeyDown(key, {});
  EXPECT_EQ(key, Qt::Key_Space);
  EXPECT_EQ(runForm->displayedRun(), runs[1]);
  EXPECT_EQ(mainForm->mainPageControl->currentWidget(), mainForm->tsTimingPage);
}

// The dialog is opened for the second run while the first is displayed: accepting it must refresh
// the log of the displayed run. The log is kept one passing behind on purpose, so that a refresh
// can be seen in its row count.
TEST_F(MainFormTest, RunSettingsFromTheScheduleRefreshTheDisplayedRun) {
  mainForm->FormShow();
  std::vector<TRun*> runs = addRuns(*mainForm->currentEvent, 2);
  // The run window shows the first run; a passing comes that its log has not listed yet.
  mainForm->lvSchedule->SelectItem(0, 0);
  mainForm->lvScheduleDblClick();
  runs[0]->addHit(1780300800000LL, 0, HIT_GREEN, "", 0, 0, 0, 0);
  ASSERT_EQ(runForm->lvRun()->itemCount(), 0);

  ScriptedDialogs script;
  // Clears the selection left from displaying the first run; otherwise the next call would have a
  // row to work on.
  mainForm->lvSchedule->SelectItem(-1, -1);
  mainForm->mRunSettingsClick();  // no selection: no dialog
  mainForm->lvSchedule->SelectItem(1, 0);
  // The pop-up menu of the list, its one item chosen as a click would; the run dialog opens
  // on the row's run.
  script.onMenu([](QMenu& menu) {
    EXPECT_EQ(menu.objectName(), QStringLiteral("lvSchedulePopup"));
    EXPECT_EQ(menu.actions().size(), 1);
    QAction* item = menu.actions().value(0);
    EXPECT_EQ(item->text(), QStringLiteral("Настройки заезда"));
    item->trigger();
    return item;
  });
  script.onDialog([](QDialog& dialog) {
    EXPECT_EQ(&dialog, runSettingsForm);
    EXPECT_EQ(runSettingsForm->eRunName->text(), QStringLiteral("Заезд 2"));
    return int(QDialog::Accepted);
  });
  // Item views get their mouse events on the viewport, so the event is sent there. sendEvent
  // returns only after the menu and the dialog have run, which is why the script can be checked
  // straight afterwards.
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(105, 105));
  QApplication::sendEvent(mainForm->lvSchedule->viewport(), &click);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(runForm->lvRun()->itemCount(), runs[0]->hitCount()) << "the shown run's log refreshed";

  // A run the event editor's tree does not hold: no dialog, no refresh.
  TRun* outside = mainForm->currentEvent->addRun(mainForm->currentEvent->getGroup(0), "outside");
  outside->setStartDate(*platform::encodeDate(2026, 6, 1));
  outside->setStartTime(*platform::encodeTime(12, 0, 0, 0));
  // The schedule and the row count are updated by hand, without loading the event into the editor
  // again: the list gains a third row whose run the editor's tree lacks.
  mainForm->currentEvent->rebuildSchedule();
  mainForm->setScheduleRowCount(3);
  // The run now has two passings and its log lists one. The log staying at hitCount() - 1 proves
  // that no refresh took place.
  runs[0]->addHit(1780300800000LL + 60000, 0, HIT_YELLOW, "", 0, 0, 0, 0);
  mainForm->lvSchedule->SelectItem(2, 0);
  mainForm->mRunSettingsClick();
  EXPECT_EQ(runForm->lvRun()->itemCount(), runs[0]->hitCount() - 1);
}

// Each check changes the data behind a page, leaves the page and comes back. Leaving first
// matters, because the refresh hangs on the change of page.
TEST_F(MainFormTest, PageChangesReachTheDockedWindows) {
  mainForm->FormShow();
  std::vector<TRun*> runs = addRuns(*mainForm->currentEvent, 1);
  auto* printers = protocolsForm->findChild<QComboBox*>(QStringLiteral("cbPrintersList"));
  RecordingPrinters office({QStringLiteral("Office")}, 0);
  // "Протоколы" rebuilds the protocols page's printer list each time it is shown.
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsReports);
  ASSERT_GE(printers->count(), 1);
  EXPECT_EQ(printers->itemText(0), QStringLiteral("Office"));
  // Changed in place while the reports page is showing; the list must pick up "Hall" on the next
  // visit.
  office.names = {QStringLiteral("Hall"), QStringLiteral("Office")};
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsReports);
  EXPECT_EQ(printers->itemText(0), QStringLiteral("Hall"));

  // "Регистрация" refills the event editor's run list: the run got an entry meanwhile.
  EventForm->tvEvent->setCurrentItem(EventForm->nodeOfRun(runs[0]));
  ASSERT_EQ(EventForm->lvRunCompetitorsList->itemCount(), 0);
  auto* info = new TCompetitorInfo(1);
  info->setTransponder(101);
  mainForm->currentEvent->appendCompetitor(info);
  runs[0]->addCompetitor(1, "Pilot");
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
  // Still empty on the timing page: the new entry alone does not refill the list, the return to
  // the registration page does.
  EXPECT_EQ(EventForm->lvRunCompetitorsList->itemCount(), 0);
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
  EXPECT_EQ(EventForm->lvRunCompetitorsList->itemCount(), 1);
}

// Presses each function key with the focus on each kind of widget and expects exactly one action,
// the right one. The numbers are labels shared by both tables; less 111 they give the key's number
// in messages, so 115 prints as F4.
TEST_F(MainFormTest, FunctionKeysReachTheirActionsFromEveryPageButNotPastAModalDialog) {
  mainForm->FormShow();
  // Which action fires; what it does in the run window (showing no run here: nothing) is
  // RunWindowInProgram's.
  std::vector<int> keys;
  const std::pair<const char*, int> actions[] = {
      {"actionF4", 115}, {"actionF5", 116}, {"actionF8", 119}, {"actionF9", 120}, {"actionF10", 121}};
  for (const auto& [name, code] : actions) {
    QAction* action = mainForm->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    // The init capture makes a plain copy of code, as a structured binding cannot be captured
    // directly before C++20. keys is captured by reference and collects from all the actions.
    QObject::connect(action, &QAction::triggered, mainForm, [&keys, code = code] { keys.push_back(code); });
  }
  // Stand-ins for the lists and combo boxes of the docked windows.
  for (QFrame* panel : {mainForm->regPanel, mainForm->timingPanel, mainForm->protPanel}) {
    // A list and two kinds of combo box, since such widgets handle keys of their own: a QComboBox,
    // for one, opens its popup on F4. The panel is their parent and deletes them.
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
  // Focus and shortcuts work only in an active window, so the test stops here if the window does
  // not become active.
  mainForm->show();
  QApplication::setActiveWindow(mainForm);
  ASSERT_TRUE(QTest::qWaitForWindowActive(mainForm));

  const std::pair<Qt::Key, int> table[] = {
      {Qt::Key_F4, 115}, {Qt::Key_F5, 116}, {Qt::Key_F8, 119}, {Qt::Key_F9, 120}, {Qt::Key_F10, 121}};
  for (QWidget* page : {mainForm->tsRegPage, mainForm->tsTimingPage, mainForm->tsReports}) {
    mainForm->mainPageControl->setCurrentWidget(page);
    // The object names repeat from page to page, so the search starts at the page and finds that
    // page's own widgets.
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
        // Emptied before each key, so an action that fires twice, or a second action, fails the
        // comparison as surely as none.
        keys.clear();
        QTest::keyClick(target, key);
        EXPECT_EQ(keys, std::vector<int>{code})
            << page->objectName().toStdString() << " " << target->metaObject()->className() << " F" << code - 111;
      }
    }
  }

  QDialog modal(mainForm);
  // Modality has to be set before show() to take effect.
  modal.setWindowModality(Qt::ApplicationModal);
  modal.show();
  QApplication::setActiveWindow(&modal);
  QApplication::processEvents();
  keys.clear();
  QTest::keyClick(&modal, Qt::Key_F9);
  // Sent to the main window's list on purpose: with the modal dialog up, a key aimed behind it
  // must not fire the action either.
  QTest::keyClick(mainForm->lvSchedule, Qt::Key_F9);
  EXPECT_TRUE(keys.empty());
  modal.hide();
}

// First OK, then Cancel. OK must reach the serial mirror and the configuration file; Cancel must
// put the former values back in the fields and touch neither.
TEST_F(MainFormTest, TheRMonitorDialogHandsOverOnOkAndRestoresOnCancel) {
  fs::create_directories(temp.path() / "dev");
  // Created out of order, with two names that must be left out. ttyS10 has to come after ttyS2,
  // which sorting as plain text would reverse.
  for (const char* device : {"ttyS10", "ttyS0", "ttyS2", "ttyUSB0", "ttyACM0", "ttyX", "ttySx"}) {
    std::ofstream(temp.path() / "dev" / device);
  }
  mainForm->FormShow();
  // Two ports the serial mirror can open; the run window's RMonitor server hands them on.
  TPty chosen;
  TPty cancelled;
  ASSERT_TRUE(chosen.ok() && cancelled.ok());
  const speed_t cancelledSpeed = cancelled.speed();
  // Were the port at 19200 already, reaching that speed would prove nothing.
  ASSERT_NE(chosen.speed(), B19200);
  {
    ScriptedDialogs script;
    script.onDialog([&chosen](QDialog& dialog) {
      auto* form = static_cast<TrMonitorSettingsForm*>(&dialog);
      QStringList items;
      for (int i = 0; i < form->cbPortName->count(); ++i) items.push_back(form->cbPortName->itemText(i));
      const QString dev = form->deviceFolder + QLatin1Char('/');
      EXPECT_EQ(items, (QStringList{dev + QStringLiteral("ttyS0"), dev + QStringLiteral("ttyS2"),
                                    dev + QStringLiteral("ttyS10"), dev + QStringLiteral("ttyUSB0"),
                                    dev + QStringLiteral("ttyACM0")}));
      // The edit text is independent of the list: it says /dev/ttyS0, while the listed ports lie
      // in the test's own device folder.
      EXPECT_EQ(form->cbPortName->currentText(), QStringLiteral("/dev/ttyS0"));
      form->cbPortName->setEditText(chosen.name());
      form->cbBaudrate->setEditText(QStringLiteral("19200"));
      form->Button1Click();
      return form->result();
    });
    mainForm->Y1Click();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.dialogsShown, std::vector<QString>{QStringLiteral("rMonitorSettingsForm")});
  }
  // The serial mirror opened the chosen port at the chosen speed.
  EXPECT_TRUE(chosen.reaches(B19200));
  std::string bytes;
  ASSERT_TRUE(platform::readFile(configFile(), bytes));
  // Searched as one string, so the two records must stand next to each other, port first.
  EXPECT_NE(
      bytes.find(zline("RMONITORSERIALPORT:" + kqt::toUtf8Bytes(chosen.name())) + zline("RMONITORBAUDRATE:19200")),
      std::string::npos);

  {
    ScriptedDialogs script;
    script.onDialog([&cancelled](QDialog& dialog) {
      auto* form = static_cast<TrMonitorSettingsForm*>(&dialog);
      form->cbPortName->setEditText(cancelled.name());
      form->cbBaudrate->setEditText(QStringLiteral("57600"));
      form->Button2Click();
      return form->result();
    });
    mainForm->Y1Click();
  }
  EXPECT_EQ(rMonitorSettingsForm->cbPortName->currentText(), chosen.name());
  EXPECT_EQ(rMonitorSettingsForm->cbBaudrate->currentText(), QStringLiteral("19200"));
  // Nothing was handed over: the mirror keeps the chosen port and leaves the other alone.
  QTest::qWait(200);
  // An unchanged speed is only evidence after a wait, as the mirror works on its own time.
  EXPECT_EQ(cancelled.speed(), cancelledSpeed);
  EXPECT_EQ(chosen.speed(), B19200);
  // Closing is followed by a second look at the file, which must still hold the chosen port and no
  // trace of the cancelled one.
  mainForm->close();
  ASSERT_TRUE(platform::readFile(configFile(), bytes));
  EXPECT_NE(bytes.find(zline("RMONITORSERIALPORT:" + kqt::toUtf8Bytes(chosen.name()))), std::string::npos);
  EXPECT_EQ(bytes.find(kqt::toUtf8Bytes(cancelled.name())), std::string::npos);
}

// deliverGuarded passes on the handler's own result and turns an exception into false and an error
// box. A standard exception gives its what() as the text; anything else, like the thrown 42, gives
// an empty text. The handler that returns true adds no box, hence two.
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

TEST_F(MainFormTest, ClosingTheEventTellsTheHoldersOfRunPointersFirst) {
  mainForm->FormShow();
  std::vector<TRun*> runs = addRuns(*mainForm->currentEvent, 3);
  mainForm->currentEvent->addProtocol("P");
  protocolsForm->eventOpened();
  // Filled directly, so that the registration window too holds pointers to runs that are about to
  // be freed.
  registrationForm->resultRuns = runs;
  // The run window times the second run and shows the third; the event knows the timed one.
  mainForm->lvSchedule->SelectItem(1, 0);
  mainForm->lvScheduleDblClick();
  mainForm->actionF4Execute();
  // A different run from the timed one, so the run window holds two separate pointers and must
  // drop both.
  runForm->showRun(runs[2]);
  EXPECT_EQ(mainForm->currentEvent->getActiveRun(), runs[1]);

  // From here on the pointers in runs are dangling and must not be used; later checks go by name
  // or count.
  mainForm->closeCurrentEvent();
  // Every window let go of the event before it was freed (ASan would say otherwise).
  EXPECT_EQ(mainForm->currentEvent, nullptr);
  EXPECT_EQ(runForm->activeRun(), nullptr);
  EXPECT_EQ(runForm->displayedRun(), nullptr);
  EXPECT_EQ(EventForm->currentEvent, nullptr);
  EXPECT_EQ(EventForm->tvEvent->topLevelItemCount(), 0);
  EXPECT_EQ(EventForm->lvSchedule->itemCount(), 0);
  EXPECT_TRUE(registrationForm->resultRuns.empty());
  EXPECT_EQ(registrationForm->lvCompetitors->itemCount(), 0);
  EXPECT_EQ(protocolsForm->lvProtocols()->itemCount(), 0);
  EXPECT_EQ(mainForm->lvSchedule->itemCount(), 0);
  mainForm->closeCurrentEvent();  // none open: nothing
  // Shows and paints each page with no event open, as painting is where a leftover run pointer
  // would be followed.
  for (QWidget* page : {mainForm->tsRegPage, mainForm->tsTimingPage, mainForm->tsReports}) {
    mainForm->mainPageControl->setCurrentWidget(page);
    mainForm->show();
    mainForm->repaint();
  }

  // Saved on the way out; opening the folder again brings the runs and the timed run back.
  mainForm->openEventFolder(defaultFolder().string());
  ASSERT_NE(mainForm->currentEvent, nullptr);
  EXPECT_EQ(mainForm->currentEvent->scheduleCount(), 3);
  EXPECT_EQ(mainForm->lvSchedule->itemCount(), 3);
  ASSERT_NE(runForm->activeRun(), nullptr);
  // Compared by name because the reopened event has new run objects. The displayed run is now the
  // timed one, not the third that was on show before closing.
  EXPECT_EQ(runForm->activeRun()->getRunName(), platform::utf8ToCp1251("Заезд 2"));
  EXPECT_EQ(runForm->displayedRun(), runForm->activeRun());
}

// Draws the three pages and the dialog to PNG files and checks only that the files exist; how they
// look is for a person to judge.
TEST_F(MainFormTest, RenderEachPageAndTheRMonitorDialog) {
  mainForm->FormShow();
  mainForm->currentEvent->setEventName(platform::utf8ToCp1251("Кубок города"));
  std::vector<TRun*> runs = addRuns(*mainForm->currentEvent, 4);
  // The first run finished, the second timed, the third shown.
  runs[0]->setRunState(RUN_FINISHED);
  runForm->setTimedRun(runs[1]);
  runForm->showRun(runs[2]);
  mainForm->setWindowTitle(QStringLiteral("Kestrova - Кубок города"));
  mainForm->show();
  // In the order of the pages, since the loop below uses one index for both.
  const char* names[] = {"mainForm-registration", "mainForm-timing", "mainForm-reports"};
  for (int page = 0; page < 3; ++page) {
    mainForm->mainPageControl->setCurrentIndex(page);
    QApplication::processEvents();
    EXPECT_TRUE(QFile::exists(renderToPng(*mainForm, QString::fromLatin1(names[page]))));
  }
  // Called by hand because the dialog is shown directly here, not through the menu command.
  rMonitorSettingsForm->listPorts();
  rMonitorSettingsForm->show();
  QApplication::processEvents();
  EXPECT_TRUE(QFile::exists(renderToPng(*rMonitorSettingsForm, QStringLiteral("rMonitorSettingsForm"))));
  rMonitorSettingsForm->hide();
}
