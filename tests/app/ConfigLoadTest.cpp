/*
 * Starts the main window on prepared settings files and checks what it makes of them: the event
 * opened, the folders migrated, the serial port, the window's place and the sizes of its panes. A
 * test writes the file, FormShow reads and applies it, and closing the window or saveConfig writes
 * it anew, so a second set of forms on the same data folder stands for the next start. Tests with
 * several cases delete the forms, clear the data folder and build both again, so that no case sees
 * another's leftovers. The last test also starts its own executable as child processes, steered by
 * environment variables, because the screen size is fixed when a process starts.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QLayout>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <fstream>
#include <map>

#include "controls/QtText.h"
#include "platform/FileSystem.h"
#include "platform/Guid.h"
#include "platform/RecordFile.h"
#include "tests/QtRender.h"
#include "tests/app/AppFixture.h"

namespace fs = std::filesystem;

namespace {

// A folder with a name of this form outlives migration, while one with an ordinary name does not.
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
  // The paths are built when a case runs, from the fixture it is handed, and not when the table is
  // filled.
  const auto guidPath = [](const MainFormTest& t) { return (t.events() / kGuid).string(); };
  const auto oldPath = [](const MainFormTest& t) { return (t.events() / "Race 2017").string(); };
  const QString ttyS0 = QStringLiteral("/dev/ttyS0");
  const QString b9600 = QStringLiteral("9600");
  // Migration and the choice of event are checked apart: a file with no version migrates and still
  // opens its GUID folder, while a version 2 file with an unusable path falls back to the default
  // event and migrates nothing. No file at all does not migrate, but an empty one does.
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
         // This path names no folder on the test's system, so the default event opens; being a
         // version 2 file, it leaves the other event folders alone.
         return zline("VERSION:2") + zline("EVENTPATH:C:\\Users\\Public\\Documents\\Kestrova\\Data\\Events\\Default");
       },
       false, Opened::Default, ttyS0, b9600, 1008},
      {"COM3 and a baud rate",
       [](const MainFormTest&) {
         // Windows counts its ports from 1 and Linux from 0, so COM3 is expected as /dev/ttyS2.
         // The baud rate is taken over as it stands.
         return zline("VERSION:2") + zline("RMONITORSERIALPORT:COM3") + zline("RMONITORBAUDRATE:57600");
       },
       false, Opened::Default, QStringLiteral("/dev/ttyS2"), QStringLiteral("57600"), 1008},
      {"geometry before any window",
       [](const MainFormTest&) { return zline("VERSION:2") + zline("WIDTH:640") + zline("STATE:2"); }, false,
       Opened::Default, ttyS0, b9600, 1008},
      {"unknown and twice-used names",
       [](const MainFormTest&) {
         // The 640 belongs to a control that does not exist and must not reach the main window. Of
         // the two widths for mainForm the later one holds, so 750 is expected and not 700.
         return zline("VERSION:2") + zline("WINDOW:mainForm") + zline("WIDTH:700") + zline("WINDOW:noSuchControl") +
                zline("WIDTH:640") + zline("WINDOW:mainForm") + zline("WIDTH:750");
       },
       false, Opened::Default, ttyS0, b9600, 750},
      {"lines without their zero byte",
       [&](const MainFormTest& t) {
         // A plain CR LF must end a record too, or the path would run on into the port record and
         // the folder would not be found.
         return "VERSION:2\r\nEVENTPATH:" + guidPath(t) + "\r\nRMONITORSERIALPORT:/dev/ttyUSB1\r\n";
       },
       false, Opened::Guid, QStringLiteral("/dev/ttyUSB1"), b9600, 1008},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The forms go before the folder is cleared, so that anything they write while being destroyed
    // cannot end up in the new case's tree.
    deleteForms();
    fs::remove_all(root);
    // Four kinds of entry for migration to tell apart: an event in a folder with an ordinary name,
    // an event in a GUID folder, a folder with no event in it, and a plain file.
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

    // Migration removes both folders with ordinary names, whether or not they hold an event. The
    // GUID folder, the default folder and the stray file must be there in every case.
    EXPECT_EQ(fs::exists(events() / "Race 2017"), !c.migrated);
    EXPECT_EQ(fs::exists(events() / "Empty"), !c.migrated);
    EXPECT_TRUE(fs::is_directory(events() / kGuid));
    EXPECT_TRUE(fs::is_directory(defaultFolder()));
    EXPECT_TRUE(fs::is_regular_file(events() / "stray.txt"));
    ASSERT_NE(mainForm->currentEvent, nullptr);
    const fs::path expected = c.opened == Opened::Guid ? events() / kGuid : defaultFolder();
    EXPECT_EQ(mainForm->currentEvent->getEventFolder(), expected.string());
    // The default event has no name, so its title ends right after the dash and the space.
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
  // The file is written when the forms already stand: it is FormShow that reads it, not their
  // construction.
  ASSERT_TRUE(platform::saveFileAtomically(
      configFile(), zline("VERSION:2") + zline("WINDOW:mainForm") + zline("STATE:1") + zline("WIDTH:700")));
  mainForm->FormShow();
  // Only the state is refused. The width from the same file still applies, which the next check
  // shows.
  EXPECT_FALSE(mainForm->windowState() & Qt::WindowMinimized);
  EXPECT_EQ(mainForm->width(), 700);
}

TEST_F(MainFormTest, TheLevelsStoredAreThePanelsAndTheControlsOnTheDockedWindows) {
  // A docked window (level 2) beside the registration page, with a list, a splitter pane pair
  // and a control named like a splitter (level 3).
  auto* docked = new QWidget(mainForm->regPanel);
  // This name must not turn up among the stored ones: a docked window is passed over itself, and
  // only the controls on it are written.
  docked->setObjectName(QStringLiteral("registrationForm"));
  auto* list = new QWidget(docked);
  list->setObjectName(QStringLiteral("lvCompetitors"));
  auto* inner = new QSplitter(docked);
  inner->setObjectName(QStringLiteral("Splitter5"));
  // The pane has no parent yet; addWidget makes the splitter its owner, so it is deleted with the
  // form like the rest.
  auto* pane = new QWidget;
  pane->setObjectName(QStringLiteral("lvClasses"));
  inner->addWidget(pane);
  // Not a splitter at all, yet left out of the file because its name begins like one, whatever the
  // case of the letters. The pane inside the real splitter above is stored, though the splitter is
  // not.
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
  // Only the names are collected, in file order: the main window, then the panels, then the
  // controls on the docked windows. A change in that order fails the comparison as much as a
  // missing name.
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
  // The width before anything is moved. It differs from the 333 set next, so finding 333 after the
  // restart proves that it came from the file.
  EXPECT_EQ(mainForm->schedulePanel->width(), 257);
  mainForm->Splitter2->setSizes({333, 600});
  mainForm->showMaximized();
  QApplication::processEvents();
  ASSERT_TRUE(mainForm->isMaximized());
  // Maximising must leave the pane at 333, with the added width going to its neighbour; otherwise
  // the file would hold another figure and the last checks would mean nothing.
  ASSERT_EQ(mainForm->Splitter2->sizes().value(0), 333);
  rMonitorSettingsForm->cbPortName->setEditText(QStringLiteral("/dev/ttyUSB0"));
  rMonitorSettingsForm->cbBaudrate->setEditText(QStringLiteral("115200"));
  // Closing writes the settings, so it has to come before the forms are deleted and built again.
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

// What a damaged settings file or a monitor that is gone can hold: the window stays on the
// screen, within its size, and the run window keeps its room beside the schedule.
TEST_F(MainFormTest, ADamagedGeometryLeavesTheWindowAndItsPanesWithinReach) {
  struct Case {
    const char* name;
    std::string records;
  };
  // In the first case 2147483647 + 600 no longer fits an int, so adding up the panes carelessly
  // would give a negative total. In the fourth, 99999999999 is read as 2147483647, which is still
  // far beyond any screen.
  const Case cases[] = {
      {"pane wider than any int sum",
       zline("WINDOW:schedulePanel") + zline("WIDTH:2147483647") + zline("WINDOW:timingPanel") + zline("WIDTH:600")},
      {"far to the left", zline("WINDOW:mainForm") + zline("LEFT:-100000") + zline("TOP:10")},
      {"on a monitor that is gone",
       zline("WINDOW:mainForm") + zline("LEFT:2500") + zline("TOP:40") + zline("WIDTH:700") + zline("HEIGHT:500")},
      {"past the range of int", zline("WINDOW:mainForm") + zline("TOP:99999999999") + zline("WIDTH:99999999999")},
      {"above the screen", zline("WINDOW:mainForm") + zline("LEFT:0") + zline("TOP:-300")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deleteForms();
    fs::remove_all(root);
    fs::create_directories(root / "Data");
    ASSERT_TRUE(platform::saveFileAtomically(configFile(), zline("VERSION:2") + c.records));
    createForms();
    mainForm->FormShow();
    mainForm->show();
    mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
    QApplication::processEvents();

    // The designed window is larger than the offscreen screen: only a stored place is checked.
    if (c.records.find("mainForm") != std::string::npos) {
      // The top left corner must lie on the screen and neither side may be longer than the
      // screen's. A window at LEFT:2500 or TOP:-300 has to be moved to pass.
      const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
      EXPECT_TRUE(screen.contains(mainForm->pos())) << mainForm->pos().x() << "," << mainForm->pos().y();
      EXPECT_LE(mainForm->width(), screen.width());
      EXPECT_LE(mainForm->height(), screen.height());
    }
    const QList<int> panes = mainForm->Splitter2->sizes();
    ASSERT_EQ(panes.size(), 2);
    // Its smallest size, or a fair part of a splitter too small for both panes' smallest sizes
    // (the offscreen screen), which the splitter shares out in their proportion.
    EXPECT_GE(panes[1], std::min(mainForm->timingPanel->minimumSizeHint().width(), (panes[0] + panes[1]) / 3));
    // A pane can have a good width and still be pushed out past the edge by its neighbour, so its
    // place is checked as well as its size.
    EXPECT_TRUE(mainForm->Splitter2->rect().contains(mainForm->timingPanel->geometry()));
    // A collapsed pane has size 0, which the comparison above would let through if the pane's size
    // hint were 0 too.
    EXPECT_GT(panes[1], 0);
    EXPECT_LE(panes[0] + panes[1], mainForm->Splitter2->width());
  }
}

namespace {

// What a child process of the pane test does (unset: the test itself, which starts them).
constexpr const char* kPaneStep = "KESTROVA_TEST_PANE_STEP";  // "first" or "again"
// The data folder, the same for both steps of a case: "again" starts from the settings that
// "first" wrote.
constexpr const char* kPaneRoot = "KESTROVA_TEST_PANE_ROOT";
// "1" or "0". The first step maximises the window itself; the second only checks that the window
// came back that way.
constexpr const char* kPaneMaximised = "KESTROVA_TEST_PANE_MAXIMISED";
// Used only in the name of the picture the second step draws, so that the cases do not overwrite
// each other's.
constexpr const char* kPaneScreen = "KESTROVA_TEST_PANE_SCREEN";

// The sizes config.ini holds for the panes of splitters: the pane, and its size along its
// splitter.
std::map<QWidget*, int> storedPanes(const fs::path& config) {
  std::map<QWidget*, int> panes;
  std::string bytes;
  EXPECT_TRUE(platform::readFile(config, bytes));
  platform::TRecordReader reader(bytes);
  std::string_view line;
  // The control the records now being read belong to. It holds from one WINDOW record to the next,
  // and is null while they concern something that is not a pane.
  QWidget* control = nullptr;
  while (reader.next(line)) {
    if (platform::hasKey(line, "WINDOW:")) {
      const QString name = kqt::fromUtf8Bytes(std::string(platform::textValue(line, "WINDOW:")));
      // The pane of that name (another control may share it: the main window's schedule box).
      QList<QWidget*> named = mainForm->findChildren<QWidget*>(name);
      // Only direct children of a splitter count as panes. If none is left, or more than one, the
      // name is treated as no pane and its records are skipped.
      named.removeIf([](const QWidget* w) { return qobject_cast<QSplitter*>(w->parentWidget()) == nullptr; });
      control = named.size() == 1 ? named.front() : nullptr;
      continue;
    }
    const auto* splitter = control != nullptr ? qobject_cast<QSplitter*>(control->parentWidget()) : nullptr;
    if (splitter == nullptr) continue;
    // Panes side by side share out the width and panes one above the other the height; the other
    // measure follows from the window and is not compared.
    const char* key = splitter->orientation() == Qt::Horizontal ? "WIDTH:" : "HEIGHT:";
    if (platform::hasKey(line, key)) panes[control] = std::stoi(std::string(platform::textValue(line, key)));
  }
  return panes;
}

// Needs a widget that sits directly in a splitter, as those returned by storedPanes do.
int alongSplitter(QWidget* pane) {
  const auto* splitter = qobject_cast<QSplitter*>(pane->parentWidget());
  return splitter->orientation() == Qt::Horizontal ? pane->width() : pane->height();
}

// The handle before pane `index` pressed, moved by `by` and let go, as a hand drags it.
void dragHandle(QSplitter* splitter, int index, QPoint by) {
  // Qt numbers a handle by the pane after it, and the handle of pane 0 is always hidden, so with
  // two panes index 1 is the one to drag.
  QSplitterHandle* handle = splitter->handle(index);
  const QPoint from = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, from);
  // Built by hand because the splitter handle ignores a move unless the event says that the left
  // button is held down. The global position is given as well, since the handle itself shifts
  // during the drag and local points shift with it.
  QMouseEvent move(QEvent::MouseMove, QPointF(from + by), handle->mapToGlobal(QPointF(from + by)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, from + by);
  QApplication::processEvents();
}

// The events are processed at once, so that the page has been laid out before its handles are
// dragged or its panes measured.
void showPage(QWidget* page) {
  mainForm->mainPageControl->setCurrentWidget(page);
  QApplication::processEvents();
}

}  // namespace

// Started as main starts it on a screen of a given size, maximised or not, the operator lays
// out every page by moving its handles, and closes; started again, every pane stored
// (regPanel, the schedule, the event editor's groups and schedule…) has the size config.ini
// holds, and the next close writes the same sizes: nothing drifts. The screens are the
// offscreen platform's, so each start is a child process of this test.
TEST_F(MainFormTest, EveryPaneComesBackAtItsStoredSizeMaximisedOrNotOnAnyScreen) {
  // The test plays two parts. With the step set it is a child that works on the forms and returns;
  // without it, it is the parent that only starts children and judges their output.
  const QByteArray step = qgetenv(kPaneStep);
  if (!step.isEmpty()) {
    // The fixture has already built forms on its own folder. They are replaced, and the data root
    // must be set before the new ones are created; root is changed too, so that configFile()
    // points to the same place.
    deleteForms();
    root = qEnvironmentVariable(kPaneRoot).toStdString();
    platform::setDataRoot(root.string());
    createForms();
    const bool maximised = qEnvironmentVariable(kPaneMaximised) == QStringLiteral("1");
    // As main does.
    mainForm->show();
    mainForm->FormShow();
    if (step == "first") {
      if (maximised) mainForm->showMaximized();
      QApplication::processEvents();
      showPage(mainForm->tsRegPage);
      // How far a handle really gets depends on the smallest sizes of the panes. That does not
      // matter, as the second step compares with the sizes stored and not with these distances.
      dragHandle(mainForm->Splitter1, 1, {-60, 0});
      dragHandle(EventForm->Splitter1, 1, {0, 40});
      showPage(mainForm->tsTimingPage);
      dragHandle(mainForm->Splitter2, 1, {45, 0});
      showPage(mainForm->tsReports);
      showPage(mainForm->tsRegPage);
      // Closing writes the file for the next step, so nothing is measured here.
      EXPECT_TRUE(mainForm->close());
      return;
    }
    // The window takes its state and size (the platform answers on its own time).
    const QDeadlineTimer settle(300);
    while (!settle.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(mainForm->isMaximized(), maximised);
    // Read before the window is closed again, since closing replaces the file with the sizes of
    // this run.
    const std::map<QWidget*, int> stored = storedPanes(configFile());
    for (QWidget* pane : {static_cast<QWidget*>(mainForm->regPanel), static_cast<QWidget*>(mainForm->eventPanel),
                          static_cast<QWidget*>(mainForm->schedulePanel), static_cast<QWidget*>(mainForm->timingPanel),
                          static_cast<QWidget*>(EventForm->gbGroups), static_cast<QWidget*>(EventForm->gbSchedule)}) {
      // Without this check a pane missing from the file would go unnoticed, as the loop below
      // visits only those that were found.
      EXPECT_EQ(stored.count(pane), 1u) << pane->objectName().toStdString();
    }
    // Each page as the operator sees it: the last one first.
    for (QWidget* page : {mainForm->tsReports, mainForm->tsTimingPage, mainForm->tsRegPage}) {
      showPage(page);
      for (const auto& [pane, size] : stored) {
        // The panes of the other pages are hidden now and may not have their final size, so each
        // is measured when its own page is in front.
        if (page->isAncestorOf(pane)) {
          EXPECT_EQ(alongSplitter(pane), size) << pane->objectName().toStdString();
        }
      }
    }
    renderToPng(*mainForm, QStringLiteral("mainForm_registration_%1_%2")
                               .arg(qEnvironmentVariable(kPaneScreen),
                                    maximised ? QStringLiteral("maximised") : QStringLiteral("normal")));
    EXPECT_TRUE(mainForm->close());
    std::map<std::string, int> again;
    // Keyed by name instead of pointer, so that a mismatch prints which pane has drifted.
    for (const auto& [pane, size] : storedPanes(configFile())) again[pane->objectName().toStdString()] = size;
    std::map<std::string, int> before;
    for (const auto& [pane, size] : stored) before[pane->objectName().toStdString()] = size;
    EXPECT_EQ(again, before);
    // A child has to stop here; going on, it would start children of its own.
    return;
  }

  struct Case {
    int width;
    int height;
    bool maximised;
  };
  // The designed window fits the larger screens only: on the small one it comes back within
  // the screen, so it is started maximised there.
  const Case cases[] = {{1366, 768, true}, {1366, 768, false}, {1024, 600, true}, {1920, 1080, true}};
  // The filter is made from the running test's own name, so each child runs this test alone, and
  // renaming the test does not break it.
  const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                             .arg(QString::fromLatin1(self->test_suite_name()), QString::fromLatin1(self->name()));
  int n = 0;
  for (const Case& c : cases) {
    const QString screen = QStringLiteral("%1x%2").arg(c.width).arg(c.height);
    SCOPED_TRACE(screen.toStdString() + (c.maximised ? " maximised" : " normal"));
    // The description of the one screen that the offscreen platform is to offer. The number is
    // shared with the data folder below and goes up once per case, so the two cases of 1366x768
    // stay apart.
    const fs::path screenFile = temp.path() / ("screen" + std::to_string(n) + ".json");
    std::ofstream(screenFile) << "{ \"screens\": [ { \"name\": \"s\", \"x\": 0, \"y\": 0, \"width\": " << c.width
                              << ", \"height\": " << c.height << ", \"logicalDpi\": 96 } ] }";
    const fs::path childRoot = temp.path() / ("root" + std::to_string(n++));
    for (const char* childStep : {"first", "again"}) {
      QProcess child;
      // The parent's environment is kept, as the child may need it to start, and only the platform
      // and the four step variables are set on top.
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                         QStringLiteral("offscreen:configfile=") + QString::fromStdString(screenFile.string()));
      environment.insert(QString::fromLatin1(kPaneStep), QString::fromLatin1(childStep));
      environment.insert(QString::fromLatin1(kPaneRoot), QString::fromStdString(childRoot.string()));
      environment.insert(QString::fromLatin1(kPaneMaximised), c.maximised ? QStringLiteral("1") : QStringLiteral("0"));
      environment.insert(QString::fromLatin1(kPaneScreen), screen);
      child.setProcessEnvironment(environment);
      child.setProcessChannelMode(QProcess::MergedChannels);
      child.start(QCoreApplication::applicationFilePath(), {filter});
      // Two minutes per child. A child that does not finish ends the whole test, since the second
      // step would have no complete settings to start from.
      ASSERT_TRUE(child.waitForFinished(120000)) << childStep;
      const QByteArray output = child.readAll();
      EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << childStep;
      EXPECT_EQ(child.exitCode(), 0) << childStep << "\n" << output.toStdString();
      // An exit code of 0 is not enough: a filter that matches nothing also ends with 0. The
      // summary line proves that one test really ran and passed.
      EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << childStep << "\n" << output.toStdString();
    }
  }
}
