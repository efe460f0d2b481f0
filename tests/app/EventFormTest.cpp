// The groups-and-runs editor and the run dialog offscreen: a temporary data root and event
// folder, message boxes recorded, the run dialog scripted.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <memory>

#include "PromptRecorder.h"
#include "QtRender.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "app/TEventForm.h"
#include "app/TRunSettingsValues.h"
#include "app/TrunSettingsForm.h"
#include "controls/QtText.h"
#include "controls/TEditableListView.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "event/TGroup.h"
#include "event/TPointsSchemas.h"
#include "event/TSportEvent.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/DataRoot.h"
#include "platform/TPrintDocument.h"
#include "platform/TTextMetrics.h"

namespace fs = std::filesystem;
using platform::ansi;

namespace QTest {
// The few key and mouse events the tests need, sent straight to the widget.
void keyClick(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers mods = {}, const QString& text = QString()) {
  // sendEvent delivers the event before it returns, so the widget's handler has already run when
  // the next line starts. The events can therefore live on the stack, and no focus or active
  // window is involved in picking the receiver.
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QCoreApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QCoreApplication::sendEvent(widget, &release);
}
// Each character travels as the event's text with an unknown key code, because a line edit inserts
// by text. That lets Cyrillic input work without a key mapping.
void keyClicks(QWidget* widget, const QString& text) {
  for (QChar c : text) keyClick(widget, Qt::Key_unknown, {}, QString(c));
}
// pos is in the widget's own coordinates, so for an item view pass the viewport and a point inside
// it. The button stays down afterwards, as no release is sent.
void mousePress(QWidget* widget, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint pos) {
  QMouseEvent press(QEvent::MouseButtonPress, pos, widget->mapToGlobal(pos), button, button, mods);
  QCoreApplication::sendEvent(widget, &press);
}
void mouseClick(QWidget* widget, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint pos) {
  mousePress(widget, button, mods, pos);
  // On release the set of buttons still held is empty, hence NoButton, while the button argument
  // still names the one that went up.
  QMouseEvent release(QEvent::MouseButtonRelease, pos, widget->mapToGlobal(pos), button, Qt::NoButton, mods);
  QCoreApplication::sendEvent(widget, &release);
}
}  // namespace QTest

namespace {

// Binary mode keeps NUL bytes and CR LF pairs as they are on disk, which the searches for
// NUL-terminated names rely on. A file that can't be opened reads as an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class EventFormTest : public ::testing::Test {
 protected:
  // The data root, the report files and the manual clock are in place before the form and the
  // dialog are built, so both start in the temporary world.
  void SetUp() override {
    platform::setDataRoot(root.path().string());
    fs::create_directories(root.path() / "Data" / "Reports");
    // The mixed upper and lower case is deliberate: one test stores "RACE.xml" and expects the
    // list to pick "Race.XML". The same test counts these three entries.
    for (const char* name : {"default.xml", "Race.XML", "b.xml"})
      std::ofstream(root.path() / "Data" / "Reports" / name) << "x";
    // The clock stands still unless a test moves it, so "now" can be compared after the dialogs
    // have closed.
    clock.setSystemMs(1700000000000ULL);
    platform::setClock(&clock);
    // This global outlives a single form and carries the proposed start of the next run. It is
    // zeroed here and in TearDown so that no test starts from the run another one added.
    nextRunStart = 0;
    form = std::make_unique<TEventForm>();
    form->resize(700, 560);
    dialog = std::make_unique<TrunSettingsForm>();
    // The global is a plain pointer to the dialog owned by this fixture. It has to be set before
    // any click that opens the run dialog.
    runSettingsForm = dialog.get();
  }
  // The form goes first, while the dialog and the clock still exist. The global pointer is cleared
  // before the dialog is destroyed, so it does not dangle.
  void TearDown() override {
    form.reset();
    runSettingsForm = nullptr;
    dialog.reset();
    // The clock is a member and dies with the fixture, so the platform layer must let go of its
    // address here.
    platform::setClock(nullptr);
    nextRunStart = 0;
  }

  fs::path eventFolder() const { return root.path() / "ev"; }
  // Tests that change the event directly afterwards call loadEvent again with the same pointer to
  // rebuild the tree and the schedule. A test that deletes the event itself pairs that with
  // clearEvent.
  TSportEvent* openEvent() {
    auto* event = new TSportEvent("ev", root.path() / "Data", nullptr, eventFolder().string());
    form->loadEvent(event);
    return event;
  }
  // Top-level nodes stand in the order of the event's groups, so g indexes both. Qt returns null
  // for an index out of range.
  QTreeWidgetItem* groupNode(int g) { return form->tvEvent->topLevelItem(g); }
  void select(QTreeWidgetItem* node) { form->tvEvent->setCurrentItem(node); }
  // An in-place editor is a child of the tree's viewport. The result is null when none is open,
  // and a closed editor can still be found until settle() has run.
  QLineEdit* labelEditor() { return form->tvEvent->viewport()->findChild<QLineEdit*>(); }
  // Closed editors go at the next turn of the event loop.
  static void settle() {
    QCoreApplication::processEvents();
    // Outside a running event loop processEvents leaves deferred deletions pending, so they are
    // sent explicitly. Otherwise the next labelEditor() could return the editor that was just
    // closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Flattens each row to "caption|subitem|...", for example "09:00|R540|Юниоры", so that order and
  // content are compared in one step.
  std::vector<QString> scheduleRows() {
    std::vector<QString> rows;
    for (int i = 0; i < form->lvSchedule->itemCount(); ++i) {
      const TListItem item = form->lvSchedule->itemData(i);
      rows.push_back(item.Caption + QLatin1Char('|') + item.SubItems.join(QLatin1Char('|')));
    }
    return rows;
  }
  // A group with runs at the given start minutes of one day, saved.
  Vantor::TGroup* groupWithRuns(TSportEvent& event, const char* name, std::vector<int> minutes) {
    Vantor::TGroup* group = event.addGroup(ansi(name));
    for (int m : minutes) {
      // The name carries the start minute, so an expected row can be read back: R600 starts at 600
      // / 60 = 10:00.
      TRun* run = event.addRun(group, "R" + std::to_string(m));
      run->setStartDate(45000);
      // A start time is a fraction of a day: 600 / 1440 = 0.4167 is 10:00. The date is the same
      // for each run, so only the minute decides the order.
      run->setStartTime(m / 1440.0);
    }
    // Saving puts the group into default.evt, so a second event object opened on the same folder
    // can load it.
    event.save("", 0);
    return group;
  }

  // Declared first and so destroyed last: the folder outlasts the other members.
  TempDir root;
  platform::TManualClock clock;
  PromptRecorder prompts;
  std::unique_ptr<TEventForm> form;
  std::unique_ptr<TrunSettingsForm> dialog;
};

TEST_F(EventFormTest, LoadingFillsTreeAndScheduleAndWritesNoFile) {
  {
    // The inner scope ends before openEvent, so what the form shows has been read from disk and
    // not from this object.
    TSportEvent event("ev", root.path() / "Data", nullptr, eventFolder().string());
    groupWithRuns(event, "Юниоры", {600, 540});
    groupWithRuns(event, "Взрослые", {570});
  }
  // With the file gone, its return would show that loading wrote it. The timestamp taken next does
  // the same for default.evt.
  fs::remove(eventFolder() / "default.reg");
  const auto evt = fs::last_write_time(eventFolder() / "default.evt");
  TSportEvent* event = openEvent();
  EXPECT_FALSE(fs::exists(eventFolder() / "default.reg"));
  EXPECT_EQ(fs::last_write_time(eventFolder() / "default.evt"), evt);
  ASSERT_EQ(form->tvEvent->topLevelItemCount(), 2);
  EXPECT_EQ(groupNode(0)->text(0), QStringLiteral("Юниоры"));
  // The tree keeps the order in which runs were added, 600 before 540. The schedule checked below
  // merges both groups and sorts by time: 540, 570, 600.
  EXPECT_EQ(groupNode(0)->child(0)->text(0), QStringLiteral("10:00 - R600"));
  EXPECT_EQ(TEventForm::nodeRun(groupNode(0)->child(1)), event->getGroup(0)->runAt(1));
  EXPECT_TRUE(groupNode(0)->isExpanded());
  EXPECT_EQ(form->selectedNode(), nullptr);
  EXPECT_EQ(scheduleRows(),
            (std::vector<QString>{QStringLiteral("09:00|R540|Юниоры"), QStringLiteral("09:30|R570|Взрослые"),
                                  QStringLiteral("10:00|R600|Юниоры")}));
  // Index 3 is one past the last of the three rows and must give an empty item.
  EXPECT_TRUE(form->lvSchedule->itemData(3).Caption.isEmpty()) << "no row past the schedule";
}

TEST_F(EventFormTest, GroupAddRenameCancelAndEmptyName) {
  form->show();
  TSportEvent* event = openEvent();
  struct Case {
    std::function<void(QLineEdit*)> end;
    QString name;
  };
  // Return and keypad Enter both commit the typed name. Escape drops the text but not the group,
  // which stays under its default name.
  const Case cases[] = {
      {[](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Return); }, QStringLiteral("Гонщики")},
      {[](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Enter, Qt::KeypadModifier); }, QStringLiteral("Гонщики")},
      {[](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Escape); }, QStringLiteral("Новая группа")},
  };
  int g = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(g);
    // Each pass adds one more group to the same event, which is why the count must be g + 1, also
    // after Escape.
    form->bAddGroupClick();
    QLineEdit* editor = labelEditor();
    ASSERT_NE(editor, nullptr);
    // Selecting the default name first makes the typed text replace it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Гонщики"));
    c.end(editor);
    settle();
    ASSERT_EQ(event->groupCount(), g + 1);
    EXPECT_EQ(kqt::fromAnsi(event->getGroup(g)->groupName()), c.name);
    EXPECT_EQ(groupNode(g)->text(0), c.name);
    ++g;
  }
  // Names are stored in the ANSI code page and end with a NUL. Including the NUL makes the search
  // match the whole name and not just its beginning.
  EXPECT_NE(readFile(eventFolder() / "default.evt").find("GROUPNAME:" + ansi("Гонщики") + '\0'), std::string::npos);
}

TEST_F(EventFormTest, F2RenamesTheSelectedGroupToAnEmptyName) {
  form->show();
  TSportEvent* event = openEvent();
  event->addGroup("G");
  // The group was added behind the form's back, so the event is loaded again to give it a node.
  form->loadEvent(event);
  select(groupNode(0));
  form->tvEvent->setFocus();
  QTest::keyClick(form->tvEvent, Qt::Key_F2);
  QLineEdit* editor = labelEditor();
  ASSERT_NE(editor, nullptr);
  editor->clear();
  QTest::keyClick(editor, Qt::Key_Return);
  settle();
  EXPECT_EQ(event->getGroup(0)->groupName(), "");
  // A NUL straight after the colon is what an empty stored name looks like.
  EXPECT_NE(readFile(eventFolder() / "default.evt").find(std::string("GROUPNAME:") + '\0'), std::string::npos);
}

TEST_F(EventFormTest, DeletesAskFirstAndKeepHitsFiles) {
  TSportEvent* event = nullptr;
  {
    TSportEvent stored("ev", root.path() / "Data", nullptr, eventFolder().string());
    groupWithRuns(stored, "A", {600, 610});
    groupWithRuns(stored, "B", {620});
  }
  event = openEvent();
  std::ofstream(eventFolder() / "1.hits") << "";  // a hits file of run 1 (any name the folder holds)
  const auto before = fs::directory_iterator(eventFolder());

  // No: nothing changes.
  select(groupNode(0)->child(0));
  prompts.answer = platform::TPromptAnswer::No;
  form->bDeleteRunClick();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, ansi("Удалить заезд 'R600'?\r\nВсе данные заезда будут утеряны!"));
  EXPECT_EQ(prompts.shown[0].caption, ansi("Требуется подтверждение"));
  EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Question);
  EXPECT_EQ(prompts.shown[0].buttons, platform::TPromptButtons::YesNo);
  EXPECT_EQ(event->getGroup(0)->runCount(), 2);

  // The refused deletion left the selection where it was, so the same click now acts on R600
  // without selecting it again.
  prompts.answer = platform::TPromptAnswer::Yes;
  form->bDeleteRunClick();
  EXPECT_EQ(event->getGroup(0)->runCount(), 1);
  EXPECT_EQ(groupNode(0)->childCount(), 1);
  // Three runs were stored, two in A and one in B, so two remain.
  EXPECT_EQ(form->lvSchedule->itemCount(), 2);
  EXPECT_EQ(readFile(eventFolder() / "default.evt").find(std::string("RUNNAME:R600")), std::string::npos);

  select(groupNode(0));
  form->bDeleteGroupClick();
  EXPECT_EQ(prompts.shown.back().text, ansi("Удалить группу 'A'?\r\nВсе данные этой группы будут утеряны!"));
  EXPECT_EQ(event->groupCount(), 1);
  EXPECT_EQ(form->tvEvent->topLevelItemCount(), 1);
  // Deleting group A takes its remaining run R610 out of the schedule as well. R620 is at 620
  // minutes, which is 10:20.
  EXPECT_EQ(scheduleRows(), std::vector<QString>{QStringLiteral("10:20|R620|B")});
  const std::string evt = readFile(eventFolder() / "default.evt");
  EXPECT_EQ(evt.find(std::string("GROUPNAME:A")), std::string::npos);
  EXPECT_TRUE(fs::exists(eventFolder() / "1.hits"));
  // Hits files stay behind after a deletion, so a run number must not be handed out twice. The run
  // added below has to get a higher id than the last one recorded here.
  const std::int32_t last = event->lastRunId();
  select(groupNode(0));
  ScriptedDialogs dialogs;
  dialogs.onDialog(QDialog::Accepted);
  form->bAddRunClick();
  EXPECT_GT(event->getGroup(0)->runAt(1)->getRunId(), last);
}

TEST_F(EventFormTest, AddContinueAddsRunsTenMinutesApartAndAnEditResorts) {
  TSportEvent* event = openEvent();
  // No group exists yet, so the click must end in a warning. No dialog is scripted for it.
  form->bAddRunClick();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, ansi("Укажите группу, в которую добавлять заезд"));
  EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Warning);
  event->addGroup("G");
  form->loadEvent(event);
  select(groupNode(0));
  ScriptedDialogs dialogs;
  std::vector<bool> continueShown;
  // Three dialogs are queued for a single click: two answers of "add and continue" each store a
  // run and reopen the dialog, and the rejection ends the chain with two runs stored.
  for (int result :
       {int(TrunSettingsForm::AddContinueResult), int(TrunSettingsForm::AddContinueResult), int(QDialog::Rejected)})
    dialogs.onDialog([&, result](QDialog&) {
      // isHidden reads the button's own flag, so the answer doesn't depend on whether the dialog
      // is really on screen.
      continueShown.push_back(!dialog->bAddContinue->isHidden());
      EXPECT_EQ(dialog->eRunName->text(), QStringLiteral("Новый заезд"));
      return result;
    });
  form->bAddRunClick();
  EXPECT_EQ(continueShown, (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(dialog->bAddContinue->isHidden());
  Vantor::TGroup* group = event->getGroup(0);
  ASSERT_EQ(group->runCount(), 2);
  TRun* a = group->runAt(0);
  TRun* b = group->runAt(1);
  const platform::TDateTime now = clock.localNow();
  // Times are in days, so a tolerance of 1e-7 is about 9 ms, tight enough to notice dropped
  // seconds.
  EXPECT_NEAR(a->getStartDate() + a->getStartTime(), now, 1e-7) << "the first add offers now, seconds kept";
  EXPECT_NEAR(b->getStartDate() + b->getStartTime() - (a->getStartDate() + a->getStartTime()), 10.0 / 1440, 1e-7);
  EXPECT_EQ(a->getRunName(), ansi("Новый заезд"));

  // Move the first later by hand; a plain OK on either re-sorts the group.
  a->setStartTime(a->getStartTime() + 30.0 / 1440);
  form->loadEvent(event);
  EXPECT_EQ(TEventForm::nodeRun(groupNode(0)->child(0)), a) << "unsorted until an edit";
  select(groupNode(0)->child(1));
  dialogs.onDialog(QDialog::Accepted);
  // Taken before the edit, to show that accepting an existing run leaves the proposal for the next
  // new run alone.
  const platform::TDateTime offered = nextRunStart;
  form->bEditRunClick();
  EXPECT_EQ(group->runAt(0), b);
  EXPECT_EQ(nextRunStart, offered) << "an edit proposes nothing";
  // After the re-sort the tree nodes must point at the same runs as the group, in the same order
  // and with up-to-date labels.
  for (int i = 0; i < 2; ++i) {
    TRun* run = TEventForm::nodeRun(groupNode(0)->child(i));
    EXPECT_EQ(run, group->runAt(i));
    EXPECT_EQ(groupNode(0)->child(i)->text(0), TEventForm::runLabel(*run));
  }
}

TEST_F(EventFormTest, EditSelectsTemplateAndSchemaAndPickingARaceSortsByLaps) {
  TSportEvent* event = openEvent();
  ASSERT_NE(event->pointsSchemas, nullptr);
  event->pointsSchemas->addSchema("S", {10, 5});
  event->pointsSchemas->addSchema("T", {3});
  Vantor::TGroup* group = event->addGroup("G");
  TRun* run = event->addRun(group, "R");
  // Differs from the file on disk in letter case only, so the dialog must match names without
  // regard to case.
  run->setReportTemplate("RACE.xml");
  run->pointsSchemaName = "T";
  run->setSortMode(2);
  form->loadEvent(event);
  select(groupNode(0)->child(0));
  ScriptedDialogs dialogs;
  dialogs.onDialog([&](QDialog&) {
    EXPECT_EQ(dialog->cbReportTemplate->currentText(), QStringLiteral("Race.XML"));
    EXPECT_EQ(dialog->cbReportTemplate->count(), 3);
    EXPECT_EQ(dialog->cbPointsSchemas->currentText(), QStringLiteral("T"));
    // The show handler is called by hand to prove that it doesn't replace the stored sort mode 2
    // with one derived from the run mode.
    dialog->FormShow();
    EXPECT_EQ(dialog->cbSortType->currentIndex(), 2) << "showing keeps the stored sort";
    dialog->cbRunMode->setCurrentIndex(2);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is raised explicitly to reach the handler.
    emit dialog->cbRunMode->activated(2);
    EXPECT_EQ(dialog->cbSortType->currentIndex(), 1);
    return int(QDialog::Accepted);
  });
  form->bEditRunClick();
  EXPECT_EQ(run->getRunMode(), 2);
  EXPECT_EQ(run->getSortMode(), 1);
  // The list was left alone: the stored spelling stays (it names the same file).
  EXPECT_EQ(run->getReportTemplate(), "RACE.xml");
}

TEST_F(EventFormTest, FinishModesShowTheirFields) {
  for (int mode = 0; mode < 3; ++mode) {
    // The combo boxes are set while the dialog is hidden, and the fields are checked after show().
    // The hide() at the end of the pass makes the next show() a real one.
    dialog->cbFinishMode->setCurrentIndex(mode);
    dialog->cbQualLapsMode->setCurrentIndex(mode);
    dialog->cbQualRequirements->setCurrentIndex(mode == 2 ? 2 : 1);
    dialog->show();
    EXPECT_EQ(!dialog->eRunTotalLaps->isHidden(), mode == 1);
    EXPECT_EQ(!dialog->dtRunDuration->isHidden(), mode == 2);
    EXPECT_EQ(!dialog->cbCloseRunImmediatelly->isHidden(), mode == 2);
    EXPECT_EQ(!dialog->eQualLapsN->isHidden(), mode > 0);
    EXPECT_EQ(!dialog->dtQualTime->isHidden(), mode == 2);
    renderToPng(*dialog, QStringLiteral("runSettingsForm_finish%1").arg(mode));
    dialog->hide();
  }
  // The field already holds "20" and typing appends: 1 gives 201, the letter is refused, 2 gives
  // 2012, the space and the minus are refused, and 3 gives 20123.
  QTest::keyClicks(dialog->eQualNumber, QStringLiteral("1a2 -3"));
  EXPECT_EQ(dialog->eQualNumber->text(), QStringLiteral("20123"));
}

TEST_F(EventFormTest, APlainOkKeepsWhatTheDialogCouldNotShow) {
  TSportEvent* event = openEvent();
  Vantor::TGroup* group = event->addGroup("G");
  TRun* run = event->addRun(group, "R");
  // 95500 ms is 1:35.5. The editor uses its hour and minute parts for minutes and seconds, so it
  // shows QTime(1, 35) and the half second is what a plain OK could lose.
  run->setMinLapTime(95500);
  // 26 h 5 min is 93,900,000 ms, more than a time of day can hold, so the duration field has to
  // display "26:05" itself.
  run->setTotalTime(26 * 3600000 + 5 * 60000);
  // No such file is in the reports folder. The name must still appear in the list and come back
  // unchanged.
  run->setReportTemplate("gone.xml");
  run->setRunMode(7);
  // 10:05:17 as a fraction of a day. The later tolerance of 1e-9 day is under 0.1 ms, so losing
  // the 17 seconds would be noticed.
  run->setStartTime((10 * 3600 + 5 * 60 + 17) / 86400.0);
  run->pointsSchemaName = "S";
  event->pointsSchemas->addSchema("S", {1});
  form->loadEvent(event);
  select(groupNode(0)->child(0));
  ScriptedDialogs dialogs;
  dialogs.onDialog([&](QDialog&) {
    EXPECT_EQ(dialog->dtMinLapTime->time(), QTime(1, 35));
    EXPECT_EQ(dialog->dtRunDuration->text(), QStringLiteral("26:05"));
    EXPECT_EQ(dialog->cbReportTemplate->currentText(), QStringLiteral("gone.xml"));
    dialog->Button3Click();  // "Настроить": the schema stays chosen
    EXPECT_EQ(dialog->cbPointsSchemas->currentText(), QStringLiteral("S"));
    return int(QDialog::Accepted);
  });
  form->bEditRunClick();
  EXPECT_EQ(run->getMinLapTime(), 95500);
  EXPECT_EQ(run->getTotalTime(), 26 * 3600000 + 5 * 60000);
  EXPECT_EQ(run->getReportTemplate(), "gone.xml");
  EXPECT_EQ(run->getRunMode(), 7);
  EXPECT_NEAR(run->getStartTime(), (10 * 3600 + 5 * 60 + 17) / 86400.0, 1e-9);
  EXPECT_EQ(run->pointsSchemaName, "S");

  // Typed values are stored: a duration past 23:59, a changed minimum lap.
  dialogs.onDialog([&](QDialog&) {
    // Ctrl+A selects the old duration so that the typed one replaces it. "24:00" is 24 * 3,600,000
    // = 86,400,000 ms.
    QTest::keyClick(dialog->dtRunDuration, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog->dtRunDuration, QStringLiteral("24:00"));
    // By the same minutes-and-seconds reading, QTime(1, 30) is 90 seconds and is stored as 90000
    // ms.
    dialog->dtMinLapTime->setTime(QTime(1, 30));
    return int(QDialog::Accepted);
  });
  form->bEditRunClick();
  EXPECT_EQ(run->getTotalTime(), 86400000);
  EXPECT_EQ(run->getMinLapTime(), 90000);
}

TEST_F(EventFormTest, AFinishedRunStaysFinishedAfterAnEditAcrossSaveAndReload) {
  std::int32_t runId = 0;
  {
    TSportEvent stored("ev", root.path() / "Data", nullptr, eventFolder().string());
    Vantor::TGroup* group = stored.addGroup("G");
    TRun* run = stored.addRun(group, "R");
    runId = run->getRunId();
    const std::int64_t t0 = 1700000000000;
    // A short race in milliseconds: green flag at 0, the same competitor number passing at 10 s
    // and 70 s, and the finish flag at 100 s.
    run->addHit(t0, 0, HIT_GREEN, "flag", 1, 0, 0, 0);
    run->addHit(t0 + 10000, 5, HIT_PASSING, "", 1, 0, 0, 0);
    run->addHit(t0 + 70000, 5, HIT_PASSING, "", 1, 0, 0, 0);
    run->addHit(t0 + 100000, 0, HIT_FINISH, "flag", 1, 0, 0, 0);
    run->recalculate(1);
    // The state is a set of bits, so it is masked before the comparison. This also proves the
    // starting point, without which the later checks would mean nothing.
    ASSERT_EQ(run->getRunState() & RUN_FINISHED, RUN_FINISHED);
    stored.save("", 0);
  }
  TSportEvent* event = openEvent();
  TRun* run = event->findRunById(runId);
  ASSERT_NE(run, nullptr);
  ASSERT_EQ(run->getRunState() & RUN_FINISHED, RUN_FINISHED);
  select(groupNode(0)->child(0));
  ScriptedDialogs dialogs;
  dialogs.onDialog(QDialog::Accepted);
  form->bEditRunClick();
  EXPECT_EQ(run->getRunState() & RUN_FINISHED, RUN_FINISHED);
  // The form drops its pointer before the event is deleted. The fresh object below then sees just
  // what the edit left on disk.
  form->clearEvent();
  delete event;
  TSportEvent reloaded("ev", root.path() / "Data", nullptr, eventFolder().string());
  EXPECT_EQ(reloaded.findRunById(runId)->getRunState() & RUN_FINISHED, RUN_FINISHED);
}

TEST_F(EventFormTest, RightClickOnEmptySpaceClearsTheSelectionAndTheMenuDoesNothing) {
  TSportEvent* event = openEvent();
  groupWithRuns(*event, "G", {600});
  form->loadEvent(event);
  form->show();
  select(groupNode(0)->child(0));
  // Three pixels above the bottom edge of the viewport, well below the two rows. The assertion
  // after it guards against a layout that puts a node there.
  const QPoint empty(5, form->tvEvent->viewport()->height() - 3);
  ASSERT_EQ(form->tvEvent->itemAt(empty), nullptr);
  ScriptedDialogs dialogs;
  dialogs.onMenu([&](QMenu& menu) {
    EXPECT_EQ(&menu, form->puEventTree);
    return form->N4;
  });
  QTest::mouseClick(form->tvEvent->viewport(), Qt::RightButton, {}, empty);
  // Events sent by hand don't make the platform produce a context menu request, so it is sent
  // separately after the click.
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, empty, form->tvEvent->viewport()->mapToGlobal(empty));
  QCoreApplication::sendEvent(form->tvEvent->viewport(), &menuEvent);
  EXPECT_EQ(form->selectedNode(), nullptr);
  // The handler runs with no node selected: it must neither ask anything nor remove the run.
  form->N3Click();
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(event->getGroup(0)->runCount(), 1);
  // A right click on a node selects it.
  const QPoint onRun = form->tvEvent->visualItemRect(groupNode(0)->child(0)).center();
  // The press alone has to move the selection, since a menu opened by the right button must act on
  // the node under the pointer.
  QTest::mousePress(form->tvEvent->viewport(), Qt::RightButton, {}, onRun);
  EXPECT_EQ(form->selectedNode(), groupNode(0)->child(0));
}

TEST_F(EventFormTest, ClearEventForgetsTheDeletedEvent) {
  TSportEvent* event = openEvent();
  groupWithRuns(*event, "G", {600});
  form->loadEvent(event);
  // The form still holds the old pointer at this moment, so clearEvent has to work without
  // touching the event behind it.
  delete event;  // the main window deletes the event it replaces
  form->clearEvent();
  EXPECT_EQ(form->currentEvent, nullptr);
  EXPECT_EQ(form->tvEvent->topLevelItemCount(), 0);
  EXPECT_EQ(form->lvSchedule->itemCount(), 0);
  // With no event loaded, adding a group has to do nothing harmful.
  form->bAddGroupClick();
  form.reset();  // frees nothing twice (ASan)
}

}  // namespace

namespace {

TEST_F(EventFormTest, TheNextEventContinuesFromTheLastRunAdded) {
  TSportEvent* first = openEvent();
  first->addGroup("G");
  form->loadEvent(first);
  select(groupNode(0));
  ScriptedDialogs dialogs;
  dialogs.onDialog([&](QDialog&) {
    runSettingsForm->cbFinishMode->setCurrentIndex(2);
    // 25 minutes in milliseconds. Together with finish mode 2 this duration sets the gap to the
    // next proposed start.
    runSettingsForm->dtRunDuration->setMs(25 * 60000);
    runSettingsForm->cbSplitClasses->setChecked(true);
    runSettingsForm->cbCloseRunImmediatelly->setChecked(true);
    // The text box separates lines with a bare line feed, while the run stores CR LF, as the check
    // below shows.
    runSettingsForm->ePrintHeader->setPlainText(QStringLiteral("Кубок\nЭтап 1"));
    return int(QDialog::Accepted);
  });
  form->bAddRunClick();
  TRun* added = first->getGroup(0)->runAt(0);
  EXPECT_EQ(added->getSplitClasses(), 1);
  EXPECT_EQ(added->closeImmediately, 1);
  EXPECT_EQ(added->getPrintHeader(), ansi("Кубок\r\nЭтап 1"));
  const double start = added->getStartDate() + added->getStartTime();
  form->clearEvent();
  delete first;

  // A different name and folder, so the second event shares no stored data with the first. The
  // proposed start can only come through the global nextRunStart.
  auto* second = new TSportEvent("ev2", root.path() / "Data", nullptr, (root.path() / "ev2").string());
  second->addGroup("H");
  form->loadEvent(second);
  select(groupNode(0));
  dialogs.onDialog([&](QDialog&) {
    runSettingsForm->cbFinishMode->setCurrentIndex(0);
    return int(QDialog::Accepted);
  });
  form->bAddRunClick();
  const TRun* next = second->getGroup(0)->runAt(0);
  // The gap equals the first run's 25 minutes, 25 / 1440 = 0.0174 day, and not the ten minutes
  // seen between runs added with the dialog's own settings.
  EXPECT_NEAR(next->getStartDate() + next->getStartTime() - start, 25.0 / 1440, 1e-7);
}

}  // namespace
