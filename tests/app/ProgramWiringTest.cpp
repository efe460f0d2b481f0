// The program's wiring: every call a window makes to another is bound, the windows are made in
// the program's order, and the protocols page follows the event the main window opens.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/TRaceArchive.h"
#include "app/TassignPointsForm.h"
#include "app/TnewSchemaDialog.h"
#include "app/TrunSettingsForm.h"
#include "app/TselectPointsSchemaForm.h"
#include "controls/QtText.h"
#include "controls/TEditableListView.h"
#include "core/TRun.h"
#include "event/TGroup.h"
#include "reports/RecordingPrinters.h"
#include "reports/TPageView.h"
#include "reports/TprintGridPreview.h"
#include "reports/TprintPreview.h"
#include "tests/QtRender.h"
#include "tests/ScriptedDialogs.h"
#include "tests/app/AppFixture.h"
#include "timing/TcompetitorPenalizationForm.h"
#include "timing/TpenalizationListForm.h"
#include "timing/TscoreboardCustom.h"
#include "timing/TselectManualPassForm.h"
#include "timing/TstartingGridForm.h"

namespace fs = std::filesystem;

namespace {

// Works on any window's calls object whose every() yields TFormCall entries. A failed EXPECT does
// not stop the loop, so one run names each unbound call by window and call name. An empty every()
// passes.
template <class Calls>
void expectEveryCallBound(const char* window, const Calls& calls) {
  for (const kqt::TFormCall& call : calls.every()) EXPECT_TRUE(call.bound) << window << "->calls." << call.name;
}

}  // namespace

// Nothing here discovers windows by itself: a window that gains a calls object is checked only
// once it has a line in this list.
TEST_F(MainFormTest, TheWiringLeavesNoCallOfAnyWindowUnbound) {
  expectEveryCallBound("mainForm", mainForm->calls);
  expectEveryCallBound("EventForm", EventForm->calls);
  expectEveryCallBound("runForm", runForm->calls);
  expectEveryCallBound("registrationForm", registrationForm->calls);
  expectEveryCallBound("protocolsForm", protocolsForm->calls);
  expectEveryCallBound("printPreview", printPreview->calls);
  expectEveryCallBound("assignPointsForm", assignPointsForm->calls);
  expectEveryCallBound("runSettingsForm", runSettingsForm->calls);
}

TEST_F(MainFormTest, TheWindowsAreMadeInTheProgramsOrderBeforeAnyIsUsed) {
  // The docked windows sit in their pages' panels.
  EXPECT_EQ(EventForm->parentWidget(), mainForm->eventPanel);
  EXPECT_EQ(runForm->parentWidget(), mainForm->timingPanel);
  EXPECT_EQ(protocolsForm->parentWidget(), mainForm->protPanel);
  EXPECT_EQ(registrationForm->parentWidget(), mainForm->regPanel);
  // The others belong to the main window, which lists its children in the order they came.
  const std::vector<QObject*> dialogs{
      runSettingsForm,      printPreview,         newEventForm,     scoreboardCustom,       selectManualPassForm,
      assignPointsForm,     newSchemaDialog,      selectRaceForm,   selectPointsSchemaForm, competitorPenalizationForm,
      rMonitorSettingsForm, penalizationListForm, startingGridForm, printGridPreview};
  // Keeps just the listed dialogs, in the order children() gives them, and skips the main window's
  // other children. Comparing whole vectors then checks order and parentage at once: a dialog with
  // another parent is absent from made, so the sizes differ.
  std::vector<QObject*> made;
  for (QObject* child : mainForm->children()) {
    if (std::find(dialogs.begin(), dialogs.end(), child) != dialogs.end()) made.push_back(child);
  }
  EXPECT_EQ(made, dialogs);
}

namespace {

// Two stored events of two protocols each, "A" and "B", with a run each; the protocols page
// shown while the main window opens them one after the other.
class ProtocolsPageFollowsTheEvent : public MainFormTest {
 protected:
  // Both events are stored on disk before the main window is shown. A fatal failure in here makes
  // gtest skip the test body.
  void SetUp() override {
    MainFormTest::SetUp();
    first = makeEvent("{AAAAAAAA-0000-0000-0000-000000000001}", "A");
    second = makeEvent("{BBBBBBBB-0000-0000-0000-000000000002}", "B");
    mainForm->FormShow();
    mainForm->resize(1008, 677);
    mainForm->show();
    // Ctrl+O and Ctrl+N are sent as key presses, and Qt fires a window's shortcuts only while that
    // window is active.
    QApplication::setActiveWindow(mainForm);
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainForm));
    // A is opened before the reports page becomes current, so the next event a test opens arrives
    // while that page is showing.
    open(first);
    mainForm->mainPageControl->setCurrentWidget(mainForm->tsReports);
  }

  // Protocols "<name> 1" (header "<name> header 1", run "<name> run" ticked) and "<name> 2".
  fs::path makeEvent(const std::string& guid, const char* name) {
    const fs::path folder = events() / guid;
    fs::create_directories(events());
    TSportEvent event(name, root / "Data", nullptr, folder.string());
    event.setEventName(name);
    TRun* run = event.addRun(event.addGroup("G"), std::string(name) + " run");
    // getGroup(0) is the group "G" made one line above. This run comes second and no protocol uses
    // it, which is why a selected protocol shows its runs as ticked, unticked.
    event.addRun(event.getGroup(0), std::string(name) + " other");
    event.rebuildSchedule();
    // i goes into the names from 1 while protocols are indexed from 0: getProtocol(1) of B is "B
    // 2" with "B header 2".
    for (int i = 1; i <= 2; ++i) {
      TComplexProtocol* protocol = event.addProtocol(std::string(name) + " " + std::to_string(i));
      protocol->setTemplate("protocol.xml");
      protocol->setHeader(std::string(name) + " header " + std::to_string(i));
      protocol->addSourceRun(run);
    }
    // The event object dies on return; only what is saved in the folder reaches the tests, which
    // open it from there.
    event.save(std::string(), 0);
    return folder;
  }

  // Ctrl+O, the race list picking the folder.
  void open(const fs::path& folder) {
    // Scripted before the key press, because the race dialog opens and is answered while keyClick
    // is still running.
    ScriptedDialogs dialogs;
    dialogs.onDialog([folder](QDialog&) {
      // Matches by folder, so the order of the race list does not matter. If no row matches, the
      // dialog is still accepted and the folder check at the end of open() decides.
      for (std::size_t row = 0; row < selectRaceForm->races.size(); ++row) {
        if (fs::path(selectRaceForm->races[row].folder) == folder) {
          selectRaceForm->lvRacesList->SelectItem(static_cast<int>(row), 0);
        }
      }
      return int(QDialog::Accepted);
    });
    QTest::keyClick(mainForm, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(dialogs.done());
    // A fatal assertion leaves only this helper; the calling test carries on with its next line.
    ASSERT_EQ(fs::path(mainForm->currentEvent->getEventFolder()), folder);
  }

  void clickRow(int row) {
    TEditableListView* list = protocolsForm->lvProtocols();
    // Item views take mouse events on their viewport, and visualRect is in viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
  }
  // This and sourceRuns() look widgets up by object name, so renaming one in the form makes them
  // return null, which the callers do not check.
  QPlainTextEdit* header() const { return protocolsForm->findChild<QPlainTextEdit*>(QStringLiteral("mReportHeader")); }
  QListWidget* sourceRuns() const { return protocolsForm->findChild<QListWidget*>(QStringLiteral("cbDataForuse")); }
  // A click on the check box of a source run, as the operator ticks it.
  void tick(int row) const {
    QListWidget* list = sourceRuns();
    const QRect item = list->visualItemRect(list->item(row));
    // The check box sits at the left end of the row and is no wider than the row is high, so half
    // a height in lands on it: 10 pixels in for a 20 pixel row. A click at the row's centre would
    // hit the text instead.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(item.left() + item.height() / 2, item.center().y()));
  }
  std::vector<Qt::CheckState> ticks() const {
    // One state per row in list order, so comparing with a two-element vector also checks that
    // there are two runs.
    std::vector<Qt::CheckState> states;
    for (int i = 0; i < sourceRuns()->count(); ++i) states.push_back(sourceRuns()->item(i)->checkState());
    return states;
  }
  // What a protocol of the event stored in folder holds now.
  static std::string storedHeader(const fs::path& folder, int protocol) {
    // Loads a separate event object from the folder, so the answer is what was saved and not what
    // the main window holds in memory. A missing protocol gives "(none)", which fails a comparison
    // rather than crashing.
    TSportEvent stored(std::string(), fs::path(), nullptr, folder.string());
    const TComplexProtocol* p = stored.getProtocol(protocol);
    return p != nullptr ? p->getHeader() : std::string("(none)");
  }

  fs::path first;
  fs::path second;
};

}  // namespace

TEST_F(ProtocolsPageFollowsTheEvent, OpeningAnotherEventWhileThePageIsShownShowsThatEventsProtocols) {
  // A's second protocol selected and shown.
  clickRow(1);
  ASSERT_EQ(header()->toPlainText(), QStringLiteral("A header 2"));
  ASSERT_TRUE(waitForPages(*protocolsForm->ppProtocols()));
  // Pages must exist now, or the count of 0 expected after B is opened would prove nothing.
  ASSERT_GT(protocolsForm->ppProtocols()->pageCount(), 0);

  open(second);
  // B's rows, none selected; no setting and no page of A's protocol left.
  TEditableListView* list = protocolsForm->lvProtocols();
  EXPECT_EQ(list->itemCount(), 2);
  // A has two protocols as well, so the count alone could not tell B's rows from stale ones.
  EXPECT_EQ(list->itemData(1).Caption, QStringLiteral("B 2"));
  EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());
  EXPECT_EQ(list->getSelectedItem(), -1);
  EXPECT_TRUE(header()->toPlainText().isEmpty());
  // The run list already holds B's runs, but the ticks belong to a selected protocol and none is
  // selected yet.
  EXPECT_EQ(ticks(), (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Unchecked}));
  EXPECT_EQ(sourceRuns()->item(0)->text(), QStringLiteral("B run (G)"));
  EXPECT_EQ(protocolsForm->ppProtocols()->pageCount(), 0);
  renderToPng(*mainForm, QStringLiteral("mainForm_protocols_anotherEventOpened"));
  // A keystroke in the header lands nowhere while no protocol is selected.
  header()->setFocus();
  QTest::keyClicks(header(), QStringLiteral("x"));
  // Index 1 is the row that was selected in A. A selection index kept from A would put the "x"
  // into this very protocol.
  EXPECT_EQ(mainForm->currentEvent->getProtocol(1)->getHeader(), "B header 2");

  // B's second protocol: its own settings; a keystroke and a tick land in it.
  clickRow(1);
  EXPECT_EQ(header()->toPlainText(), QStringLiteral("B header 2"));
  EXPECT_EQ(ticks(), (std::vector<Qt::CheckState>{Qt::Checked, Qt::Unchecked}));
  // The "!" goes in at the cursor, so it must stand at the end to give "B header 2!".
  header()->moveCursor(QTextCursor::End);
  QTest::keyClicks(header(), QStringLiteral("!"));
  tick(1);
  const TComplexProtocol* shown = mainForm->currentEvent->getProtocol(1);
  EXPECT_EQ(shown->getHeader(), "B header 2!");
  // One run came from makeEvent, the second from the tick on row 1.
  ASSERT_EQ(shown->sourceRuns().size(), 2u) << "the tick adds to its runs";
  QTest::mouseClick(protocolsForm->findChild<QPushButton*>(QStringLiteral("bMakeReport")), Qt::LeftButton);
  EXPECT_TRUE(waitForPages(*protocolsForm->ppProtocols()));
  EXPECT_GT(protocolsForm->ppProtocols()->pageCount(), 0);
  EXPECT_EQ(storedHeader(second, 1), "B header 2!");
  // Same index in the other event, where an edit sent to the wrong event would show up.
  EXPECT_EQ(storedHeader(first, 1), "A header 2") << "nothing of B went into A";
}

TEST_F(ProtocolsPageFollowsTheEvent, EveryWayOfOpeningAnEventLeavesThePageOnTheNewEvent) {
  const fs::path archive = temp.path() / "b.sr";
  std::string error;
  // Made from B before the cases run, so the import case has a file to pick and brings in two
  // protocols.
  ASSERT_TRUE(raceArchive::exportFolder(second.string(), archive.string(), error)) << error;
  struct Case {
    const char* name;
    std::function<void()> opens;
    std::size_t protocols;
  };
  // The cases run in this order on one main window and one set of stored events, so what a case
  // writes to disk is still there for the next.
  const Case cases[] = {
      {"Загрузить гонку", [this] { open(second); }, 2},
      {"Импорт данных гонки",
       [&] {
         ScriptedDialogs dialogs;
         dialogs.onFile(kqt::fromUtf8Bytes(archive.string()));
         // Set before the action is triggered, since the prompt is answered during trigger().
         prompts.answer = platform::TPromptAnswer::Yes;
         mainForm->findChild<QAction*>(QStringLiteral("N4"))->trigger();
       },
       2},
      {"Новая гонка",
       [this] {
         ScriptedDialogs dialogs;
         prompts.answer = platform::TPromptAnswer::No;
         dialogs.onDialog(int(QDialog::Accepted));
         QTest::keyClick(mainForm, Qt::Key_N, Qt::ControlModifier);
       },
       0},
      // Last: it copies B into the open A, which is opened again.
      {"Импорт регистрационных данных",
       [this] {
         ScriptedDialogs dialogs;
         dialogs.onDialog([this](QDialog&) {
           for (std::size_t row = 0; row < selectRaceForm->races.size(); ++row) {
             if (fs::path(selectRaceForm->races[row].folder) == second) {
               selectRaceForm->lvRacesList->SelectItem(static_cast<int>(row), 0);
             }
           }
           return int(QDialog::Accepted);
         });
         // B's data lands in A's folder, so A would no longer offer "A header 2" to a case placed
         // after this one.
         mainForm->findChild<QAction*>(QStringLiteral("N8"))->trigger();
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from A with its second protocol selected. The header is then known to
    // be filled, so finding it empty after c.opens() shows that the page was really reset.
    open(first);
    clickRow(1);
    ASSERT_EQ(header()->toPlainText(), QStringLiteral("A header 2"));
    c.opens();
    // A new race has no rows at all, so there the empty header and page count are what reveal
    // leftovers of A.
    EXPECT_EQ(protocolsForm->lvProtocols()->itemCount(), static_cast<int>(c.protocols));
    EXPECT_TRUE(protocolsForm->lvProtocols()->selectionModel()->selectedRows().isEmpty());
    EXPECT_TRUE(header()->toPlainText().isEmpty());
    EXPECT_EQ(protocolsForm->ppProtocols()->pageCount(), 0);
  }
}
