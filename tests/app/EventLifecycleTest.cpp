/*
 * Drives the main form's handlers for creating, editing, loading, importing, exporting and
 * deleting races, then checks the open event, the forms, the message boxes and the bytes on disk.
 * A typical test stores races with makeRace(), shows the main form, queues the answers to the
 * coming dialogs in the order they open, and calls a click handler, which uses them up before it
 * returns. "Nothing changed" is proved by comparing a snapshot() of the folder from before the
 * click with one from after it. Disk failures come from replacing one entry of platform::sysOps()
 * for the length of a click; the entry and the file-level pointer that names the failing path must
 * be reset before the checks read files again.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTreeWidget>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "controls/QtText.h"
#include "controls/TEditableListView.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "platform/FileSystem.h"
#include "platform/Guid.h"
#include "platform/PendingFile.h"
#include "platform/Sys.h"
#include "reports/TPrintService.h"
#include "tests/QtRender.h"
#include "tests/ScriptedDialogs.h"
#include "tests/app/AppFixture.h"
#include "tests/app/MakeZip.h"

namespace fs = std::filesystem;

namespace {

// Hands back just the bytes, with no sign of whether the read worked, so tests where a file's
// presence matters check fs::exists or the keys of a snapshot as well.
std::string read(const fs::path& file) {
  std::string bytes;
  platform::readFile(file, bytes);
  return bytes;
}

// The literals here are UTF-8, while the event's strings, its files and the prompts hold CP1251,
// so a Cyrillic literal goes through here before it is compared with one of those. Widget texts
// are compared as QString instead.
std::string a(const char* utf8) { return platform::utf8ToCp1251(utf8); }
// A stored record ends with a zero byte, so a match covers the whole value: the record for "Финал"
// is not found in one for "Финал 2". The byte is built by count because appending the literal "\0"
// would add nothing.
std::string record(const std::string& key, const std::string& text) { return key + text + std::string(1, '\0'); }

// std::string::find goes by length, not by a terminator, so the zero byte inside a record() takes
// part in the match.
bool contains(const std::string& bytes, const std::string& part) { return bytes.find(part) != std::string::npos; }

// The folders of the events folder other than Default.
std::vector<fs::path> newFolders(const fs::path& events) {
  // The order of directory_iterator is unspecified, so callers check that one folder is left
  // before they use the first element.
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(events)) {
    // The entry's type is not tested: a stray plain file in the events folder would be returned as
    // well and upset the count the callers expect.
    if (entry.path().filename() != "Default") folders.push_back(entry.path());
  }
  return folders;
}

// Every file below root with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  // Keys are paths relative to root, so a file directly in a race's folder is found as
  // "default.reg". A folder without files leaves no key, which is why tests that care about an
  // empty folder also ask fs::exists.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = read(entry.path());
  }
  return files;
}

// Adds to the main form's fixture what the race tests share: a way to put a race on disk, a dialog
// step that picks it, and short views of what is open.
class EventLifecycleTest : public MainFormTest {
 protected:
  // A stored race with a header, a group with a run and a competitor in the registration.
  fs::path makeRace(const std::string& guid, const char* utf8Name, int runState = 0) {
    // The guid becomes the folder's name as given, braces included, so two calls need different
    // guids to give two races.
    const fs::path folder = events() / guid;
    // Succeeds when the folder is already there, so a test may store several races, before or
    // after the main form is shown.
    fs::create_directories(events());
    auto* event = new TSportEvent(a(utf8Name), root / "Data", nullptr, folder.string());
    event->setEventName(a(utf8Name));
    event->setEventPlace(a("Трасса Северная"));
    // encodeDate gives an optional, dereferenced unchecked because both constants are valid dates.
    // The same two days are expected in the new event dialog when this race is chosen as the
    // previous one.
    event->setDates(*platform::encodeDate(2017, 3, 1), *platform::encodeDate(2017, 3, 2));
    event->setRaceChief(a("Иванов"));
    event->setRaceMarshall(0, a("Петров"));
    // Marshal 2 stays unset on purpose: the dialog must then show "Сидоров" in its second field
    // and an empty third one.
    event->setRaceMarshall(1, a("Сидоров"));
    Vantor::TGroup* group = event->addGroup(a("Группа А"));
    TRun* run = event->addRun(group, a("Финал"));
    // Tests that check for a reset run pass RUN_FINISHED here. With the default 0, finding state 0
    // after the copy would prove nothing.
    run->setRunState(runState);
    event->addClass(a("Юниоры"));
    event->addNamedFreeCompetitor(a("Гость"));
    // No save() is called, yet the tests read and open the files straight away. They count on the
    // race being complete on disk once this object is gone, and on no second object working in the
    // folder.
    delete event;
    return folder;
  }

  // The race list's step: picks the row of folder (none: no row) and closes with result.
  static std::function<int(QDialog&)> pickRace(const fs::path& folder, int result = QDialog::Accepted) {
    // The step runs later, when the dialog opens, so folder and result are captured by value and
    // do not depend on the caller's variables.
    return [folder, result](QDialog& dialog) {
      EXPECT_EQ(&dialog, selectRaceForm);
      // Folders are compared as paths. An empty folder equals no listed race, so no row is
      // selected and the dialog still closes with result, which is how "OK without a row" is
      // played.
      for (std::size_t row = 0; row < selectRaceForm->races.size(); ++row) {
        if (fs::path(selectRaceForm->races[row].folder) == folder) {
          selectRaceForm->lvRacesList->SelectItem(static_cast<int>(row), 0);
        }
      }
      return result;
    };
  }

  // UTF-8, so titles are compared with plain literals and not with the output of a().
  std::string title() const { return kqt::toUtf8Bytes(mainForm->windowTitle()); }
  std::string openFolder() const { return mainForm->currentEvent->getEventFolder(); }
};

bool isGuidFolderName(const fs::path& folder) {
  // Static, so the pattern is compiled once. It wants the braces and upper-case hex digits in
  // groups of 8-4-4-4-12: "{AAAAAAAA-2222-3333-4444-555555555555}" matches, while the same name in
  // lower case or without braces does not.
  static const QRegularExpression guid(QStringLiteral(R"(^\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}$)"));
  return guid.match(kqt::fromUtf8Bytes(folder.filename().string())).hasMatch();
}

}  // namespace

// The open event is filled first, so that the empty lists at the end show the forms were cleared
// and not that they had been empty from the start.
TEST_F(EventLifecycleTest, ANewEventWithoutPreviousDataGetsAGuidFolderWithTheDialogsHeader) {
  mainForm->FormShow();
  // The open event has a class, a registration, a free competitor, a protocol and a timed run.
  {
    // The block ends the reach of the reference: once the folder is opened again, the current
    // event may be another object.
    TSportEvent& old = *mainForm->currentEvent;
    old.addClass(a("Юниоры"));
    old.addCompetitor();
    old.addNamedFreeCompetitor(a("Гость"));
    old.addProtocol(a("Итог"));
    old.addRun(old.addGroup(a("Группа")), a("Финал"))->setRunState(RUN_ACTIVE);
    // Opening the folder again reads it from disk, so what has to appear in the forms must be
    // saved before that.
    old.save(std::string(), 0);
    mainForm->openEventFolder(defaultFolder().string());
    // Preconditions: a run is displayed and a registration is listed. Without them the checks for
    // no run and no rows could pass although nothing was reset.
    ASSERT_NE(runForm->displayedRun(), nullptr);
    ASSERT_EQ(registrationForm->lvCompetitors->itemCount(), 1);
  }
  ScriptedDialogs dialogs;
  // No skips the race list, so a single dialog step, the one for the header, is queued.
  prompts.answer = platform::TPromptAnswer::No;
  dialogs.onDialog([](QDialog& dialog) {
    EXPECT_EQ(&dialog, newEventForm);
    // Empty fields and today's dates, as the operator finds them.
    EXPECT_TRUE(newEventForm->eEventName->toPlainText().isEmpty());
    EXPECT_EQ(newEventForm->dtStartDate->date(), QDate::currentDate());
    EXPECT_EQ(newEventForm->dtEndDate->date(), QDate::currentDate());
    // The line feed in the name is deliberate: it has to become two records in the file and stay a
    // line feed in the window title.
    newEventForm->eEventName->setPlainText(QStringLiteral("Кубок города\nФинал"));
    newEventForm->eEventPlace->setText(QStringLiteral("Кольцо"));
    newEventForm->dtStartDate->setDate(QDate(2026, 5, 9));
    newEventForm->dtEndDate->setDate(QDate(2026, 5, 10));
    newEventForm->eRaceMarshall1->setPlainText(QStringLiteral("Первый"));
    newEventForm->eRaceMarshall2->setPlainText(QStringLiteral("Второй"));
    newEventForm->eRaceMarshall3->setPlainText(QStringLiteral("Третий"));
    return QDialog::Accepted;
  });
  mainForm->mNewEventClick();

  // Fatal, unlike the checks after it, because prompts.shown[0] is read next.
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, a("Использовать данные предыдущих гонок?"));
  EXPECT_EQ(prompts.shown[0].caption, "");
  const std::vector<fs::path> folders = newFolders(events());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(isGuidFolderName(folders[0])) << folders[0];
  EXPECT_EQ(fs::path(openFolder()), folders[0]);
  const std::string evt = read(folders[0] / "default.evt");
  // Each line of the name is a record of its own, with a zero byte and then a line break:
  // "EVENT:Кубок города", zero, CR LF, "EVENT:Финал", zero, CR LF. Searching for both as one piece
  // also proves that they follow each other in this order.
  EXPECT_TRUE(contains(evt, record("EVENT:", a("Кубок города")) + "\r\n" + record("EVENT:", a("Финал")) + "\r\n"));
  EXPECT_TRUE(contains(evt, record("EVENTPLACE:", a("Кольцо"))));
  // Dates are written as day.month.year with leading zeros: QDate(2026, 5, 9) becomes
  // "09.05.2026".
  EXPECT_TRUE(contains(evt, record("STARTDATE:", "09.05.2026")));
  EXPECT_TRUE(contains(evt, record("ENDDATE:", "10.05.2026")));
  // The three marshals share one key, so this proves that each name was written but says nothing
  // about their order.
  for (const char* marshal : {"Первый", "Второй", "Третий"}) {
    EXPECT_TRUE(contains(evt, record("RACEMARSHALL:", a(marshal)))) << marshal;
  }
  EXPECT_TRUE(fs::exists(folders[0] / "default.reg"));
  EXPECT_EQ(title(), "Kestrova - Кубок города\nФинал");
  EXPECT_EQ(mainForm->currentEvent->groupCount(), 0);
  // The registration lists, the event tree and both schedules are empty; the run window
  // shows no run; the protocols page lists none.
  EXPECT_EQ(registrationForm->lvClasses->itemCount(), 0);
  EXPECT_EQ(registrationForm->lvCompetitors->itemCount(), 0);
  EXPECT_EQ(registrationForm->lvFreeCompetitors->itemCount(), 0);
  EXPECT_EQ(EventForm->tvEvent->topLevelItemCount(), 0);
  EXPECT_EQ(EventForm->lvSchedule->itemCount(), 0);
  EXPECT_EQ(mainForm->lvSchedule->itemCount(), 0);
  EXPECT_EQ(runForm->activeRun(), nullptr);
  EXPECT_EQ(runForm->displayedRun(), nullptr);
  EXPECT_EQ(protocolsForm->lvProtocols()->itemCount(), 0);
  // The settings must name the new folder, since a later start opens the race recorded under
  // EVENTPATH.
  EXPECT_TRUE(contains(read(configFile()), record("EVENTPATH:", folders[0].string())));
}

TEST_F(EventLifecycleTest, CancellingTheNewEventLeavesTheOpenEventAndTheChosenRaceUntouched) {
  const fs::path old = makeRace("{11111111-2222-3333-4444-555555555555}", "Прошлая гонка");
  mainForm->FormShow();
  // The pointer is kept to compare identity: opening the same folder again could give the same
  // folder and title with a different object.
  TSportEvent* open = mainForm->currentEvent;
  // Taken after FormShow(), so that files written while the form starts belong to the "before"
  // state.
  const auto before = snapshot(events());
  const std::string titleBefore = title();

  // Yes, a race, Cancel: the dialog showed the race's header, yet nothing was opened or written.
  ScriptedDialogs dialogs;
  prompts.answer = platform::TPromptAnswer::Yes;
  // Steps are used in the order they were queued, so the race list's answer must come before the
  // header dialog's.
  dialogs.onDialog(pickRace(old));
  dialogs.onDialog([](QDialog&) {
    EXPECT_EQ(newEventForm->eEventName->toPlainText(), QStringLiteral("Прошлая гонка"));
    EXPECT_EQ(newEventForm->eEventPlace->text(), QStringLiteral("Трасса Северная"));
    EXPECT_EQ(newEventForm->dtStartDate->date(), QDate(2017, 3, 1));
    EXPECT_EQ(newEventForm->dtEndDate->date(), QDate(2017, 3, 2));
    // The dialog numbers its marshal fields from 1 and the event from 0, so setRaceMarshall(1,
    // ...) shows up in eRaceMarshall2.
    EXPECT_EQ(newEventForm->eRaceMarshall2->toPlainText(), QStringLiteral("Сидоров"));
    EXPECT_TRUE(newEventForm->eRaceMarshall3->toPlainText().isEmpty());
    return QDialog::Rejected;
  });
  mainForm->mNewEventClick();
  // The dialog is closed by now, so isVisible() would be false whatever the box's own state.
  // isVisibleTo() asks whether the box would show along with its dialog.
  EXPECT_TRUE(selectRaceForm->cbRegistration->isVisibleTo(selectRaceForm));
  EXPECT_EQ(mainForm->currentEvent, open);
  EXPECT_EQ(fs::path(openFolder()), defaultFolder());
  EXPECT_EQ(title(), titleBefore);

  // Yes, the race list cancelled: empty fields and today's dates, as after No.
  dialogs.onDialog(pickRace(old, QDialog::Rejected));
  // The step before this one selects the race's row and then rejects. Empty fields therefore show
  // that the dialog's result counts and not the row left selected.
  dialogs.onDialog([](QDialog&) {
    EXPECT_TRUE(newEventForm->eEventName->toPlainText().isEmpty());
    EXPECT_TRUE(newEventForm->eRaceMarshall1->toPlainText().isEmpty());
    EXPECT_EQ(newEventForm->dtStartDate->date(), QDate::currentDate());
    return QDialog::Rejected;
  });
  mainForm->mNewEventClick();
  EXPECT_EQ(mainForm->currentEvent, open);
  // One comparison covers both rounds, as no file was meant to change in either.
  EXPECT_EQ(snapshot(events()), before);
}

TEST_F(EventLifecycleTest, ANewEventFromAPreviousRaceTakesItsGroupsAndRegistration) {
  // The stored run is finished, so a state of 0 in the new event can only come from the copying.
  const fs::path old = makeRace("{11111111-2222-3333-4444-555555555555}", "Прошлая гонка", RUN_FINISHED);
  mainForm->FormShow();
  ScriptedDialogs dialogs;
  prompts.answer = platform::TPromptAnswer::Yes;
  dialogs.onDialog(pickRace(old));
  dialogs.onDialog([](QDialog&) {
    // Just the name is typed. The place the new event ends up with must therefore have come from
    // the previous race through the dialog's fields.
    newEventForm->eEventName->setPlainText(QStringLiteral("Новая гонка"));
    return QDialog::Accepted;
  });
  mainForm->mNewEventClick();

  std::vector<fs::path> folders = newFolders(events());
  // newFolders() lists the source race too. With that taken out, exactly the folder made by this
  // click must be left.
  folders.erase(std::remove(folders.begin(), folders.end(), old), folders.end());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(fs::path(openFolder()), folders[0]);
  TSportEvent* event = mainForm->currentEvent;
  EXPECT_EQ(event->getEventName(), a("Новая гонка"));
  EXPECT_EQ(event->getEventPlace(), a("Трасса Северная"));
  ASSERT_EQ(event->groupCount(), 1);
  ASSERT_EQ(event->getGroup(0)->runCount(), 1);
  TRun* run = event->getGroup(0)->runs()[0];
  EXPECT_EQ(run->getRunName(), a("Финал"));
  EXPECT_EQ(run->getRunState(), 0);  // a copied run has no log yet
  EXPECT_EQ(event->freeCompetitorCount(), 1);
  // default.tmp would be a leftover of the copying; the finished folder must not keep it.
  EXPECT_FALSE(fs::exists(folders[0] / "default.tmp"));
  EXPECT_FALSE(fs::exists(folders[0] / "default.evt.bak")) << "a new event has nothing to keep";
  EXPECT_EQ(title(), "Kestrova - Новая гонка");
}

TEST_F(EventLifecycleTest, EditingTheHeaderSavesTheEventAndTheSettings) {
  mainForm->FormShow();
  // Set in memory and not saved, so finding it in the dialog shows that the fields are filled from
  // the open event and not from its file.
  mainForm->currentEvent->setRaceMarshall(0, a("Один"));
  ScriptedDialogs dialogs;
  dialogs.onDialog([](QDialog&) {
    EXPECT_EQ(newEventForm->eRaceMarshall1->toPlainText(), QStringLiteral("Один"));
    EXPECT_TRUE(newEventForm->eRaceMarshall2->toPlainText().isEmpty());
    newEventForm->eEventName->setPlainText(QStringLiteral("Отредактировано"));
    // Text was typed, then the dialog is cancelled: the event's name must still be empty
    // afterwards.
    return QDialog::Rejected;
  });
  mainForm->mEditEventClick();
  EXPECT_EQ(mainForm->currentEvent->getEventName(), "");

  // With the settings file gone, the EVENTPATH record found below must have been written by this
  // edit and cannot be an older one.
  fs::remove(configFile());
  dialogs.onDialog([](QDialog&) {
    newEventForm->eEventName->setPlainText(QStringLiteral("Отредактировано"));
    newEventForm->eOrganizators->setPlainText(QStringLiteral("Клуб\nФедерация"));
    return QDialog::Accepted;
  });
  mainForm->mEditEventClick();
  const std::string evt = read(defaultFolder() / "default.evt");
  EXPECT_TRUE(contains(evt, record("EVENT:", a("Отредактировано"))));
  // As with the event's name, a field of two lines gives two ORGANIZATOR records in the order of
  // the lines.
  EXPECT_TRUE(contains(evt, record("ORGANIZATOR:", a("Клуб")) + "\r\n" + record("ORGANIZATOR:", a("Федерация"))));
  EXPECT_TRUE(contains(read(configFile()), record("EVENTPATH:", defaultFolder().string())));
  EXPECT_EQ(title(), "Kestrova - Отредактировано");
}

TEST_F(EventLifecycleTest, LoadingARaceOpensItWithItsActiveRunTimedAndShown) {
  // The stored race: a class, two registrations, a free competitor seated in the active run,
  // two protocols.
  const fs::path stored = events() / "{11111111-2222-3333-4444-555555555555}";
  {
    // The race is built inside a block so that its object is destroyed, and its files complete,
    // before the main form lists and opens it.
    fs::create_directories(events());
    TSportEvent event(a("Этап 3"), root / "Data", nullptr, stored.string());
    event.setEventName(a("Этап 3"));
    // The id returned here ties the registrations to the class; they do not refer to it by name.
    const std::int32_t juniors = event.addClass(a("Юниоры"));
    for (int i = 0; i < 2; ++i) {
      event.addCompetitor();
      TCompetitorInfo* info = event.getCompetitor(i);
      // The two registrations get transponders 201 and 202, so they differ from each other.
      info->setTransponder(201 + i);
      info->setClassId(juniors);
    }
    // The entries were changed through their own pointers, so the event is told once, after the
    // loop, that its registry is different.
    event.registryChanged();
    event.addNamedFreeCompetitor(a("Гость"));
    TRun* run = event.addRun(event.addGroup(a("Группа А")), a("Финал"));
    // The entry in the run is tied to the free competitor by id as well as carrying the name, so
    // this run counts for "Гость" on the registration page.
    run->addCompetitor(event.getCompetitor(0)->getId(), a("Гость"))->freeCompetitorId = event.freeCompetitor(0).id;
    run->setRunState(RUN_ACTIVE);
    event.addProtocol(a("Итог"));
    event.addProtocol(a("Командный"));
  }
  mainForm->FormShow();
  ScriptedDialogs dialogs;
  // pickRace() is used inside a larger step here: it builds the function and calls it at once, so
  // the copy choices can be checked while the dialog is still open.
  dialogs.onDialog([&](QDialog& dialog) {
    // Loading never copies: the copy choices are hidden.
    EXPECT_TRUE(selectRaceForm->cbRegistration->isHidden());
    EXPECT_TRUE(selectRaceForm->cbGroupsAndRuns->isHidden());
    return pickRace(stored)(dialog);
  });
  mainForm->mLoadEventClick();
  EXPECT_EQ(fs::path(openFolder()), stored);
  // Every window shows the new event: the event editor's tree and both schedules,
  ASSERT_EQ(EventForm->tvEvent->topLevelItemCount(), 1);
  // The one group is the top-level item and its run the single child.
  EXPECT_EQ(EventForm->tvEvent->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(EventForm->lvSchedule->itemCount(), 1);
  EXPECT_EQ(mainForm->lvSchedule->itemCount(), 1);
  // the run window its active run, timed and shown,
  ASSERT_NE(runForm->activeRun(), nullptr);
  EXPECT_EQ(runForm->activeRun()->getRunName(), a("Финал"));
  // Both are pointers to the same run, which proves that the run shown is the run being timed and
  // not another one with the same name.
  EXPECT_EQ(runForm->displayedRun(), runForm->activeRun());
  // the registration page its classes, class submenu, registrations and free competitors
  // with their result columns,
  EXPECT_EQ(registrationForm->lvClasses->itemCount(), 1);
  QStringList classItems;
  // actions() gives the items in menu order, so the comparison also fixes the place of the reset
  // item, after the classes.
  for (QAction* item : registrationForm->mSetClass->actions()) classItems << item->text();
  EXPECT_EQ(classItems, (QStringList{QStringLiteral("Юниоры"), QStringLiteral("Сбросить")}));
  EXPECT_EQ(registrationForm->lvCompetitors->itemCount(), 2);
  EXPECT_EQ(registrationForm->lvFreeCompetitors->itemCount(), 1);
  // The result columns are kept as pointers to runs, so after a load they have to point into the
  // new event and not into the one it replaced.
  EXPECT_EQ(registrationForm->resultRuns, std::vector<TRun*>{runForm->activeRun()});
  EXPECT_EQ(registrationForm->lvFreeCompetitors->Columns().size(), 3u);
  // and the protocols page its protocols.
  EXPECT_EQ(protocolsForm->lvProtocols()->itemCount(), 2);
  EXPECT_EQ(title(), "Kestrova - Этап 3");
  EXPECT_TRUE(contains(read(configFile()), record("EVENTPATH:", stored.string())));

  // OK without a row opens nothing.
  dialogs.onDialog(pickRace(fs::path()));
  TSportEvent* open = mainForm->currentEvent;
  mainForm->mLoadEventClick();
  EXPECT_EQ(mainForm->currentEvent, open);
}

TEST_F(EventLifecycleTest, RegistrationImportFromTheOpenEventsOwnFolderChangesNothing) {
  const fs::path race = makeRace("{11111111-2222-3333-4444-555555555555}", "Этап", RUN_FINISHED);
  mainForm->FormShow();
  ScriptedDialogs dialogs;
  dialogs.onDialog(pickRace(race));
  mainForm->mLoadEventClick();
  // This entry and the saved file give the race something an import would lose: were its groups
  // copied over themselves, the event file would no longer match.
  mainForm->currentEvent->getGroup(0)->runs()[0]->addCompetitor(1, a("Гонщик"));
  mainForm->currentEvent->save(std::string(), 0);
  TSportEvent* open = mainForm->currentEvent;
  // Taken after save(), since the comparison has to start from the files as they are with the new
  // entry in them.
  const auto before = snapshot(race);

  dialogs.onDialog(pickRace(race));
  // N8Click imports registration data into the open event. Here the race chosen is the open
  // event's own folder, so even the event object must stay the same.
  mainForm->N8Click();
  EXPECT_EQ(mainForm->currentEvent, open);
  EXPECT_EQ(snapshot(race), before);

  // From another race, groups and runs only: the header and the registration stay.
  const fs::path other = makeRace("{AAAAAAAA-2222-3333-4444-555555555555}", "Другой");
  // The box is set before the dialog opens, so the test relies on opening it leaving the choice
  // alone.
  selectRaceForm->cbRegistration->setChecked(false);
  dialogs.onDialog(pickRace(other));
  mainForm->N8Click();
  EXPECT_EQ(fs::path(openFolder()), race);
  // The name stays "Этап" and does not become "Другой": importing groups and runs does not touch
  // the header.
  EXPECT_EQ(mainForm->currentEvent->getEventName(), a("Этап"));
  ASSERT_EQ(mainForm->currentEvent->groupCount(), 1);
  // The open race's run was RUN_FINISHED and the other race's is 0, so 0 shows that the run was
  // replaced.
  EXPECT_EQ(mainForm->currentEvent->getGroup(0)->runs()[0]->getRunState(), 0);
  EXPECT_EQ(read(race / "default.reg"), before.at("default.reg"));
}

TEST_F(EventLifecycleTest, RegistrationImportKeepsTheReplacedEventFileAsANumberedBackup) {
  const fs::path race = makeRace("{11111111-2222-3333-4444-555555555555}", "Этап", RUN_FINISHED);
  const fs::path other = makeRace("{AAAAAAAA-2222-3333-4444-555555555555}", "Другой");
  mainForm->FormShow();
  ScriptedDialogs dialogs;
  dialogs.onDialog(pickRace(race));
  mainForm->mLoadEventClick();
  // A timed run: its entry and its result are in the event file only.
  mainForm->currentEvent->getGroup(0)->runs()[0]->addCompetitor(1, a("Гонщик"));
  mainForm->currentEvent->save(std::string(), 0);
  // Read after save(): these exact bytes are what the first backup has to hold.
  const std::string timed = read(race / "default.evt");

  // The dialog as it opens: both boxes ticked.
  dialogs.onDialog([&](QDialog& dialog) {
    EXPECT_TRUE(selectRaceForm->cbGroupsAndRuns->isChecked());
    EXPECT_TRUE(selectRaceForm->cbRegistration->isChecked());
    return pickRace(other)(dialog);
  });
  mainForm->N8Click();
  // The run had one entry a moment ago, and the other race's run has none.
  EXPECT_EQ(mainForm->currentEvent->getGroup(0)->runs()[0]->competitorCount(), 0) << "the runs were replaced";
  EXPECT_EQ(read(race / "default.evt.bak"), timed);

  // A second import keeps the second file under the next number; the first backup stays.
  const std::string second = read(race / "default.evt");
  dialogs.onDialog(pickRace(other));
  mainForm->N8Click();
  EXPECT_EQ(read(race / "default.evt.bak"), timed);
  // Numbering starts with a plain ".bak" and goes on with ".bak2", so the older backup keeps its
  // name and the highest number is the newest file.
  EXPECT_EQ(read(race / "default.evt.bak2"), second);

  // The registration alone replaces no event file: nothing more is kept.
  selectRaceForm->cbGroupsAndRuns->setChecked(false);
  dialogs.onDialog(pickRace(other));
  mainForm->N8Click();
  EXPECT_FALSE(fs::exists(race / "default.evt.bak3"));
}

namespace {

// The rename that would put a file whose path ends so in place fails, as on a full or
// failing disk; every other file call works.
const char* failingTarget = nullptr;
// Takes the place of platform::sysOps().rename. As a plain function it cannot capture anything, so
// it learns which target should fail from the variable above.
int renameFailingAt(const char* from, const char* to) {
  // The null test comes first because a string view cannot be made from a null pointer. Only the
  // end of the target path is compared, so a test needs no full path.
  if (failingTarget != nullptr && std::string_view(to).ends_with(failingTarget)) {
    errno = EIO;
    return -1;
  }
  return ::rename(from, to);
}

}  // namespace

// "Импорт регистрационных данных" with both boxes writes the new event file, the new
// registration and the backups beside the old files first: a file it cannot write leaves
// every file of the event as it was (a timed run keeps its passings) and is named.
TEST_F(EventLifecycleTest, ARegistrationImportThatCannotWriteAFileReplacesNothingAndSaysWhich) {
  const fs::path race = makeRace("{11111111-2222-3333-4444-555555555555}", "Этап", RUN_FINISHED);
  const fs::path other = makeRace("{AAAAAAAA-2222-3333-4444-555555555555}", "Другой");
  {
    // Gives the other race a class the open one lacks, so the two registrations differ and a
    // replaced default.reg cannot go unnoticed.
    TSportEvent source(std::string(), root / "Data", nullptr, other.string());
    source.addClass(a("Ветераны"));
  }
  mainForm->FormShow();
  ScriptedDialogs dialogs;
  dialogs.onDialog(pickRace(race));
  mainForm->mLoadEventClick();
  // The run of the same id in the other race would pick up this run's log: it goes aside.
  TRun* timed = mainForm->currentEvent->getGroup(0)->runs()[0];
  // A fixed start in milliseconds keeps the log the same in each run of the test. The laps are
  // 60000 apart, so lap 1 is at 1700000060000 and lap 3 at 1700000180000.
  const std::int64_t t0 = 1700000000000;
  // The green flag opens the log, and three passings of transponder 77 follow it.
  timed->addHit(t0, 0, HIT_GREEN, "flag", 1, 0, 0, 0);
  for (int lap = 1; lap <= 3; ++lap) timed->addHit(t0 + lap * 60000, 77, HIT_PASSING, "", 1, 0, 0, 0);
  // Asked of the run and not written as a number, so the later comparison holds even if the run
  // logs something more by itself.
  const std::int32_t passings = timed->hitCount();
  mainForm->currentEvent->save(std::string(), 0);
  const fs::path hits = timed->hitsFilePath();
  const auto before = snapshot(race);
  // The hits file must be in the snapshot; otherwise "nothing changed" would not cover the
  // passings, and the lookup by its name below would throw.
  ASSERT_EQ(before.count(hits.filename().string()), 1u);

  // One target for each kind of file the import puts in place: a backup, the event file and the
  // registration. The slash pins the whole file name, and filename() drops it again when the
  // message is checked.
  for (const char* file : {"default.evt.bak", "/default.evt", "/default.reg"}) {
    SCOPED_TRACE(file);
    failingTarget = file;
    // The failing rename is in force for one click. It is taken out again before the snapshot, so
    // the checks run with the real file calls.
    platform::sysOps().rename = renameFailingAt;
    prompts.shown.clear();
    dialogs.onDialog(pickRace(other));
    mainForm->N8Click();
    platform::resetSysOps();
    failingTarget = nullptr;
    // The file names are compared too, so a temporary file or an early backup left behind fails
    // here as an extra key.
    EXPECT_EQ(snapshot(race), before);
    // Fatal, because the next line goes into the open event's first group and run.
    ASSERT_EQ(fs::path(openFolder()), race);
    // The run is looked up again through the current event and not through timed, which could
    // dangle if the import had replaced the event.
    EXPECT_EQ(mainForm->currentEvent->getGroup(0)->runs()[0]->hitCount(), passings);
    EXPECT_EQ(prompts.shown.size(), 1u);
    // The count was checked without stopping, so a missing message skips its own text checks and
    // the remaining targets are still tried.
    if (prompts.shown.empty()) continue;
    EXPECT_EQ(prompts.shown[0].caption, a("Ошибка"));
    // The box must give the full path of the final file, not just the temporary name it was
    // written under.
    EXPECT_TRUE(contains(prompts.shown[0].text, (race / fs::path(file).filename()).string())) << prompts.shown[0].text;
  }

  // Once the files can be written, the import is made, and its backups carry one number.
  prompts.shown.clear();
  dialogs.onDialog(pickRace(other));
  mainForm->N8Click();
  EXPECT_TRUE(prompts.shown.empty());
  // The earlier failures must not have used up a number: the first import that works still gets
  // the plain ".bak".
  EXPECT_EQ(read(race / "default.evt.bak"), before.at("default.evt"));
  // The log of the timed run is moved to a backup with the same suffix as the event file, so the
  // two can be put back as a pair.
  EXPECT_EQ(read(race / (hits.filename().string() + ".bak")), before.at(hits.filename().string()));
  EXPECT_EQ(read(race / "default.reg"), read(other / "default.reg"));
  // Zero hits shows that the imported run did not pick up the log of the replaced run with the
  // same id.
  EXPECT_EQ(mainForm->currentEvent->getGroup(0)->runs()[0]->hitCount(), 0);
}

namespace {

// Opening a file whose path ends so fails as an unreadable file does; every other file call
// works.
const char* unreadableSource = nullptr;
// The reading counterpart of renameFailingAt(), put into platform::sysOps().open. It goes by the
// path and not by the flags, so opening such a file for writing would fail as well.
int openFailingAt(const char* path, int flags, mode_t mode) {
  if (unreadableSource != nullptr && std::string_view(path).ends_with(unreadableSource)) {
    errno = EACCES;
    return -1;
  }
  // Passing mode along is harmless for plain reads: open() looks at it only when the flags ask for
  // a file to be created.
  return ::open(path, flags, mode);
}

}  // namespace

// "Импорт регистрационных данных" from a race one of whose files cannot be read, or is gone:
// a box names the file, and the open event stays as it was, open and timed, on disk and on
// screen; nothing half-happens.
TEST_F(EventLifecycleTest, ARegistrationImportFromARaceThatCannotBeReadReplacesNothingAndNamesTheFile) {
  const fs::path race = makeRace("{11111111-2222-3333-4444-555555555555}", "Этап");
  const fs::path other = makeRace("{AAAAAAAA-2222-3333-4444-555555555555}", "Другой");
  {
    TSportEvent source(std::string(), root / "Data", nullptr, other.string());
    source.addClass(a("Ветераны"));
  }
  mainForm->FormShow();
  ScriptedDialogs dialogs;
  dialogs.onDialog(pickRace(race));
  mainForm->mLoadEventClick();
  TSportEvent* open = mainForm->currentEvent;
  TRun* timed = open->getGroup(0)->runs()[0];
  // The run is shown first so that actionF5Execute() has it to start; the assertion then proves
  // that it is the one being timed.
  mainForm->calls.showRun(timed);
  mainForm->actionF5Execute();
  ASSERT_EQ(runForm->activeRun(), timed);
  // Counted after the start, so whatever starting the run logs is part of the state that must
  // survive.
  const std::int32_t entries = timed->hitCount();
  const int classRows = registrationForm->lvClasses->itemCount();
  // Also taken after the start, for the same reason: files written by starting the run belong to
  // the expected state.
  const auto before = snapshot(race);

  // file is a name inside the other race's folder. With gone set the file is removed, not just
  // made unreadable; groups and registration are the two boxes of the dialog.
  struct Case {
    const char* name;
    const char* file;
    bool gone;
    bool groups;
    bool registration;
  };
  const Case cases[] = {
      {"the event file unreadable, both boxes", "default.evt", false, true, true},
      {"the registration unreadable, both boxes", "default.reg", false, true, true},
      {"the event file unreadable, groups and runs", "default.evt", false, true, false},
      {"the registration gone, registration only", "default.reg", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read before the removal, since these bytes are what the file is restored from.
    const std::string bytes = read(other / c.file);
    if (c.gone) fs::remove(other / c.file);
    selectRaceForm->cbGroupsAndRuns->setChecked(c.groups);
    selectRaceForm->cbRegistration->setChecked(c.registration);
    prompts.shown.clear();
    // The folder's name is part of the ending because the open race has files with the same names,
    // which must stay readable. Only "/{AAAAAAAA-...}/default.evt" or its default.reg fails.
    const std::string ending = "/" + other.filename().string() + "/" + c.file;
    // Points into ending, so ending must stay alive and unchanged until the pointer is cleared
    // after the click.
    unreadableSource = ending.c_str();
    platform::sysOps().open = openFailingAt;
    dialogs.onDialog(pickRace(other));
    mainForm->N8Click();
    platform::resetSysOps();
    unreadableSource = nullptr;
    if (c.gone) {
      // Put back before the checks that may end the test, so a case added after this one finds the
      // other race complete again.
      ASSERT_TRUE(platform::saveFileAtomically(other / c.file, bytes));
    }

    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, a("Ошибка"));
    EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Error);
    // Turned back to UTF-8 so that it can be compared with plain literals and printed readably
    // when a check fails.
    const std::string text = platform::cp1251ToUtf8(prompts.shown[0].text);
    EXPECT_TRUE(contains(text, "Не удалось прочитать файл\n" + (other / c.file).string())) << text;
    EXPECT_TRUE(contains(text, "не импортированы")) << text;
    EXPECT_EQ(snapshot(race), before);
    // From here on the live state is checked, not the files: the same event object, the same run
    // still timed with its log, and the class list on screen.
    EXPECT_EQ(mainForm->currentEvent, open);
    EXPECT_EQ(runForm->activeRun(), timed);
    EXPECT_EQ(timed->hitCount(), entries);
    EXPECT_EQ(registrationForm->lvClasses->itemCount(), classRows);
  }
  // The last case leaves just the registration ticked. Both boxes go back to the state in which
  // the dialog first opens.
  selectRaceForm->cbGroupsAndRuns->setChecked(true);
  selectRaceForm->cbRegistration->setChecked(true);
}

// The same road to a new event: a previous race that cannot be read lends nothing, and no new
// event is made half of it.
TEST_F(EventLifecycleTest, ANewEventFromARaceThatCannotBeReadIsNotMadeAndTheFileIsNamed) {
  const fs::path old = makeRace("{11111111-2222-3333-4444-555555555555}", "Прошлая гонка");
  mainForm->FormShow();
  TSportEvent* open = mainForm->currentEvent;
  const auto before = snapshot(events());
  ScriptedDialogs dialogs;
  prompts.answer = platform::TPromptAnswer::Yes;
  // The one step queued is for the race list: the header dialog must not open once reading has
  // failed.
  dialogs.onDialog(pickRace(old));
  // The folder is part of the ending here too, so the default.reg of the open event can still be
  // read.
  const std::string ending = "/" + old.filename().string() + "/default.reg";
  unreadableSource = ending.c_str();
  platform::sysOps().open = openFailingAt;
  mainForm->mNewEventClick();  // no "Данные гонки" follows
  platform::resetSysOps();
  unreadableSource = nullptr;
  // Two boxes: first the question about using earlier data, answered Yes, then the error. That is
  // why the checks below look at index 1.
  ASSERT_EQ(prompts.shown.size(), 2u);
  EXPECT_EQ(prompts.shown[1].caption, a("Ошибка"));
  const std::string text = platform::cp1251ToUtf8(prompts.shown[1].text);
  EXPECT_TRUE(contains(text, (old / "default.reg").string())) << text;
  EXPECT_TRUE(contains(text, "Новая гонка не создана")) << text;
  EXPECT_EQ(mainForm->currentEvent, open);
  // Covers the whole events folder, so a half-made race that holds any file would show up as a new
  // key.
  EXPECT_EQ(snapshot(events()), before);
}

TEST_F(EventLifecycleTest, DeletingFromTheRaceListSparesTheOpenEventAndNeedsARow) {
  const fs::path first = makeRace("{11111111-2222-3333-4444-555555555555}", "Первая");
  const fs::path second = makeRace("{AAAAAAAA-2222-3333-4444-555555555555}", "Вторая");
  mainForm->FormShow();
  ScriptedDialogs dialogs;
  dialogs.onDialog(pickRace(first));
  mainForm->mLoadEventClick();
  // Each question is answered Yes, so when the open event's folder survives it is because deleting
  // it was refused and not because of a No.
  prompts.answer = platform::TPromptAnswer::Yes;

  dialogs.onDialog([&](QDialog&) {
    // The length is noted and compared later, since the list may hold more than the two races
    // stored here.
    const std::size_t listed = selectRaceForm->races.size();
    // No row: nothing asked, nothing deleted.
    selectRaceForm->Button3Click();
    EXPECT_TRUE(prompts.shown.empty());
    // The open event's folder: refused with a message.
    pickRace(first)(*selectRaceForm);
    // This single click brings two boxes, of which the last is the error, and the list keeps its
    // length.
    selectRaceForm->Button3Click();
    EXPECT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown.back().caption, a("Ошибка"));
    EXPECT_EQ(selectRaceForm->races.size(), listed);
    // Another race, Yes: gone from disk and from the list.
    pickRace(second)(*selectRaceForm);
    selectRaceForm->Button3Click();
    EXPECT_EQ(prompts.shown.back().text, a("Точно удалить?"));
    // The list in memory and the rows on screen are separate and have to shrink together, because
    // a row's number is used as the index into races.
    EXPECT_EQ(selectRaceForm->races.size(), listed - 1);
    EXPECT_EQ(selectRaceForm->lvRacesList->itemCount(), static_cast<int>(listed - 1));
    // The dialog is then cancelled: a deletion takes effect at once and does not wait for OK.
    return QDialog::Rejected;
  });
  mainForm->mLoadEventClick();
  EXPECT_TRUE(fs::exists(first / "default.evt"));
  EXPECT_FALSE(fs::exists(second));
}

TEST_F(EventLifecycleTest, ExportCarriesTheEventAsItIsInMemoryAndImportOverwritesOnlyWhenAsked) {
  const fs::path race = makeRace("{11111111-2222-3333-4444-555555555555}", "Этап");
  mainForm->FormShow();
  ScriptedDialogs dialogs;
  dialogs.onDialog(pickRace(race));
  mainForm->mLoadEventClick();
  // Held in memory only when the archive is made.
  mainForm->currentEvent->setEventName(a("Изменено"));
  TRun* run = mainForm->currentEvent->getGroup(0)->runs()[0];
  ASSERT_EQ(run->hitCount(), 0);  // the log is loaded
  // Added in memory like the name above, and not followed by a save, so the export itself has to
  // bring it to disk.
  ASSERT_NE(run->addHit(1700000000000, 77, 0, std::string(), 0, 0, 0, 0), nullptr);

  const fs::path archive = temp.path() / "race.sr";
  // File dialogs have a queue of their own, filled by onFile(). N2Click exports to the chosen
  // path.
  dialogs.onFile(kqt::fromUtf8Bytes(archive.string()));
  mainForm->N2Click();
  EXPECT_EQ(dialogs.fileRequests.back().filter, QStringLiteral("Данные гонки (*.sr)"));
  EXPECT_EQ(dialogs.fileRequests.back().defaultSuffix, QStringLiteral("sr"));
  // Taken after the export and expected to hold the changes made in memory. It serves later as the
  // exact content that the import has to restore.
  const auto exported = snapshot(race);
  EXPECT_TRUE(contains(exported.at("default.evt"), record("EVENT:", a("Изменено"))));
  const std::string hitsName = run->hitsFilePath().filename().string();
  ASSERT_EQ(exported.count(hitsName), 1u);
  EXPECT_TRUE(contains(exported.at(hitsName), "HIT:"));

  // An existing folder: No keeps it as it is, Yes overwrites it; both open it.
  mainForm->currentEvent->setEventName(a("Позже"));
  // The order of the answers matters. After No the event is still called "Позже"; after Yes the
  // archive brings back "Изменено". The other way round, the first import would have wiped out the
  // difference.
  for (const auto answer : {platform::TPromptAnswer::No, platform::TPromptAnswer::Yes}) {
    prompts.answer = answer;
    prompts.shown.clear();
    dialogs.onFile(kqt::fromUtf8Bytes(archive.string()));
    mainForm->N4Click();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, a("Гонка уже есть, перезаписать?"));
    EXPECT_EQ(prompts.shown[0].caption, a("Подтверждение"));
    EXPECT_EQ(fs::path(openFolder()), race);
    EXPECT_EQ(mainForm->currentEvent->getEventName(), a(answer == platform::TPromptAnswer::No ? "Позже" : "Изменено"));
  }

  // Into an events folder without it: every file as exported.
  mainForm->openEventFolder(defaultFolder().string());
  // Another event was opened first, so the folder is not removed from under the open one.
  fs::remove_all(race);
  dialogs.onFile(kqt::fromUtf8Bytes(archive.string()));
  prompts.shown.clear();
  mainForm->N4Click();
  // With no such folder on disk there is nothing to overwrite, so no question may be asked.
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(fs::path(openFolder()), race);
  EXPECT_TRUE(contains(read(configFile()), record("EVENTPATH:", race.string())));
  // The same files with the same bytes: neither the archive nor opening the imported race may
  // alter anything.
  EXPECT_EQ(snapshot(race), exported);
}

TEST_F(EventLifecycleTest, AnExportThatCannotBeWrittenSaysSo) {
  mainForm->FormShow();
  ScriptedDialogs dialogs;
  // The parent folder does not exist. The export has to report this and must not create the folder
  // to make room for the file.
  dialogs.onFile(kqt::fromUtf8Bytes((temp.path() / "no such folder" / "a.sr").string()));
  mainForm->N2Click();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].caption, a("Ошибка"));
  EXPECT_FALSE(fs::exists(temp.path() / "no such folder"));
}

TEST_F(EventLifecycleTest, AHostileOrDamagedArchiveIsRefusedWhileTheEventStaysOpen) {
  mainForm->FormShow();
  TSportEvent* open = mainForm->currentEvent;
  const std::string g = "{9A0B1C2D-3E4F-5061-7283-94A5B6C7D8E9}";
  // An entry is a name and its content. std::nullopt as content makes it a folder entry, with a
  // name that ends in "/".
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
  };
  // Apart from the first two, file names use a backslash between folder and file, so the checks on
  // "..", sub-folders and single folders have to treat it as a separator as well as "/".
  const std::vector<Case> cases = {
      {"parent", {{"../x", "evil"}}},
      {"absolute", {{"/abs/x", "evil"}}},
      {"climbing", {{g + "/", std::nullopt}, {g + "\\..\\..\\x", "evil"}}},
      {"sub-folder", {{g + "/", std::nullopt}, {g + "\\sub\\x", "evil"}}},
      {"two folders", {{g + "\\default.evt", "a"}, {"other\\default.evt", "b"}}},
      {"dot folder", {{".\\default.evt", "a"}}},
      // Names that would import and then be lost: hidden from the race list, breaking the
      // settings file's EVENTPATH record, a Windows drive, more than a folder name may hold.
      {"hidden folder", {{".hidden/", std::nullopt}, {".hidden\\default.evt", "EVENT:x"}}},
      {"line break", {{"a\nb/", std::nullopt}, {"a\nb\\default.evt", "EVENT:x"}}},
      {"drive", {{"C:\\default.evt", "EVENT:x"}}},
      {"folder over the limit", {{std::string(300, 'f') + "/", std::nullopt}}},
  };
  const std::string caption = title();
  // The archive gets its own folder, away from the events, so its key can be taken out of the
  // comparison without hiding anything else.
  const fs::path archive = temp.path() / "in" / "hostile.sr";
  fs::create_directories(archive.parent_path());
  // A plain file where the archive's folder would go.
  ASSERT_TRUE(platform::saveFileAtomically(events() / g, "not a folder"));
  // Covers the whole temporary folder, so a file that climbed out of the race's folder is noticed
  // too. The archive does not exist yet and is therefore not in it.
  const auto before = snapshot(temp.path());
  ScriptedDialogs dialogs;
  // Imports the archive as it is at that moment and expects one error box and no other change. The
  // fatal check inside leaves just this function, so the remaining cases still run.
  auto refused = [&](const std::string& label) {
    SCOPED_TRACE(label);
    prompts.shown.clear();
    dialogs.onFile(kqt::fromUtf8Bytes(archive.string()));
    mainForm->N4Click();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, a("Ошибка"));
    EXPECT_EQ(mainForm->currentEvent, open);
    EXPECT_EQ(title(), caption);
    auto now = snapshot(temp.path());
    // The archive differs from case to case and was not there before, so its key is dropped before
    // comparing.
    now.erase("in/hostile.sr");
    EXPECT_EQ(now, before);
  };
  for (const Case& c : cases) {
    makeZip(archive, c.entries);
    refused(c.name);
  }
  ASSERT_TRUE(platform::saveFileAtomically(archive, "just text, no archive"));
  refused("not a zip");
  // The zip format keeps its list of entries at the end of the file, so cutting the archive in
  // half removes that list whatever the entries hold.
  makeZip(archive, {{g + "/", std::nullopt}, {g + "\\default.evt", std::string(5000, 'e')}});
  const std::string whole = read(archive);
  ASSERT_TRUE(platform::saveFileAtomically(archive, whole.substr(0, whole.size() / 2)));
  refused("cut short");
  // A well-formed archive this time: what stands in the way is the plain file in the events folder
  // under the name of the archive's folder.
  makeZip(archive, {{g + "/", std::nullopt}, {g + "\\default.evt", "EVENT:x"}});
  refused("its folder is a plain file");
}

TEST_F(EventLifecycleTest, AnArchiveThatCannotBeImportedWholeSaysSoAndLeavesAnEventOpen) {
  const fs::path race = makeRace("{11111111-2222-3333-4444-555555555555}", "Этап");
  // Kept as a string and not as a path because it serves both as a folder on disk and as part of
  // the names inside the archive.
  const std::string old = "{22222222-2222-3333-4444-555555555555}";
  makeRace(old, "Старая");
  mainForm->FormShow();
  ScriptedDialogs dialogs;
  dialogs.onDialog(pickRace(race));
  mainForm->mLoadEventClick();
  TSportEvent* open = mainForm->currentEvent;
  const std::string caption = title();
  // The raw bytes, so a failed import that rewrote EVENTPATH, or anything else in the settings, is
  // noticed.
  const std::string config = read(configFile());
  ASSERT_EQ(caption, "Kestrova - Этап");

  const std::string fresh = "{33333333-2222-3333-4444-555555555555}";
  const fs::path archive = temp.path() / "in.sr";
  // An archive of folder with a good default.reg and a default.evt damaged as given.
  auto craft = [&](const std::string& folder, const std::function<void(std::string&)>& damage) {
    const std::string evt = folder + "\\default.evt";
    // The event file holds 49 bytes: the 9 of "EVENT:NEW" and 40 dots. That is clearly more than
    // the 5 that one of the cases makes it declare.
    makeZip(archive, {{folder + "/", std::nullopt},
                      {evt, "EVENT:NEW" + std::string(40, '.')},
                      {folder + "\\default.reg", "NEW REG"}});
    std::string bytes = read(archive);
    damage(bytes);
    ASSERT_TRUE(platform::saveFileAtomically(archive, bytes));
  };
  // Turns "EVENT:NEW" into "EVEXT:NEW" inside the finished archive, so the data no longer fits its
  // checksum. It finds the text as it is, so the entry has to be stored without compression.
  const auto crcError = [](std::string& bytes) { bytes[bytes.find("EVENT:NEW") + 3] = 'X'; };
  struct Case {
    const char* name;
    std::string folder;
    std::function<void(std::string&)> damage;
    std::string message;  // UTF-8, the box's first line
  };
  // 0xC0000000 is 3 * 2^30, the 3 GiB of the first case. The first two archives go to a folder
  // that does not exist yet and must leave none; the last two aim at a stored race, so the
  // question about overwriting comes first.
  const std::vector<Case> cases = {
      {"declares 3 GiB", fresh,
       [&](std::string& b) { setZipField(b, fresh + "\\default.evt", ZipField::UncompressedSize, 0xC0000000u); },
       "Архив гонки слишком велик"},
      {"a method that cannot be read", fresh,
       [&](std::string& b) { setZipField(b, fresh + "\\default.evt", ZipField::Method, 97); },
       "Архив гонки сжат неподдерживаемым методом"},
      {"a CRC error over the stored race", old, crcError, "Не удалось прочитать из архива гонки:"},
      {"holds more than it declares, over the stored race", old,
       [&](std::string& b) { setZipField(b, old + "\\default.evt", ZipField::UncompressedSize, 5); },
       "Не удалось прочитать из архива гонки:"},
  };
  prompts.answer = platform::TPromptAnswer::Yes;
  const auto before = snapshot(events());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    craft(c.folder, c.damage);
    prompts.shown.clear();
    dialogs.onFile(kqt::fromUtf8Bytes(archive.string()));
    mainForm->N4Click();
    ASSERT_FALSE(prompts.shown.empty());
    // The last box is the error in either case, whether or not a question came before it.
    const PromptRecorder::Shown& box = prompts.shown.back();
    EXPECT_EQ(box.caption, a("Ошибка"));
    // rfind with position 0 can match only at the very start, so this is a "begins with" test.
    EXPECT_EQ(box.text.rfind(a(c.message.c_str()), 0), 0u) << box.text;
    if (c.folder == old) {
      EXPECT_EQ(prompts.shown.size(), 2u) << "asked first";
      // The damaged file stands on a line of its own in the message, between the reason and the
      // statement that nothing was overwritten.
      EXPECT_TRUE(contains(box.text, "\ndefault.evt\n")) << box.text;
      EXPECT_TRUE(contains(box.text, a("Гонка не перезаписана"))) << box.text;
    } else {
      EXPECT_EQ(prompts.shown.size(), 1u);
    }
    // Nothing written, nothing left behind, the open event open and named.
    EXPECT_EQ(snapshot(events()), before);
    // Asked separately because a snapshot has no key for a folder without files.
    EXPECT_FALSE(fs::exists(events() / fresh));
    EXPECT_EQ(mainForm->currentEvent, open);
    EXPECT_EQ(title(), caption);
    EXPECT_EQ(read(configFile()), config);
  }

  // Into a new folder, what can be read is imported, and what cannot is named.
  craft(fresh, crcError);
  // Damage that was refused over a stored race is treated differently here: in a new folder there
  // is nothing to lose, so default.reg is still imported and the race is opened.
  prompts.shown.clear();
  dialogs.onFile(kqt::fromUtf8Bytes(archive.string()));
  mainForm->N4Click();
  ASSERT_EQ(prompts.shown.size(), 1u);
  // The whole text is compared, so no remark about overwriting may follow the file's name.
  EXPECT_EQ(prompts.shown[0].text, a("Не удалось прочитать из архива гонки:\ndefault.evt"));
  EXPECT_EQ(prompts.shown[0].caption, a("Ошибка"));
  EXPECT_EQ(fs::path(openFolder()), events() / fresh);
  // Read, and written back by the opened event.
  EXPECT_TRUE(fs::is_regular_file(events() / fresh / "default.reg"));
  // What could not be read must not stay behind as a temporary file either.
  for (const auto& entry : fs::directory_iterator(events() / fresh)) {
    EXPECT_FALSE(platform::isPendingTemporary(entry.path())) << entry.path();
  }
  EXPECT_TRUE(contains(read(configFile()), record("EVENTPATH:", (events() / fresh).string())));
}

// The program killed while importing leaves the import's temporary files: over a stored
// race beside its files, in a new folder alone. They neither travel in the next archive nor
// outlive the next opening or listing.
TEST_F(EventLifecycleTest, WhatAnImportCutShortLeftNeitherTravelsNorListsAsARace) {
  const fs::path race = makeRace("{11111111-2222-3333-4444-555555555555}", "Этап");
  mainForm->FormShow();
  ScriptedDialogs dialogs;
  dialogs.onDialog(pickRace(race));
  mainForm->mLoadEventClick();
  const std::string leftover = ".import-0123456789ab.part";
  // The made-up name must be one the program recognises as its own temporary file, or the checks
  // below would test an ordinary file.
  ASSERT_TRUE(platform::isPendingTemporary(leftover));
  ASSERT_TRUE(platform::saveFileAtomically(race / leftover, "half of a hits file"));
  // This folder holds the leftover and nothing else, as if the import had ended before its first
  // file was in place.
  const fs::path begun = events() / "{BBBBBBBB-2222-3333-4444-555555555555}";
  fs::create_directories(begun);
  ASSERT_TRUE(platform::saveFileAtomically(begun / leftover, "half of an event file"));

  // The program's own archive imports again, with every file of the event.
  const fs::path archive = temp.path() / "race.sr";
  dialogs.onFile(kqt::fromUtf8Bytes(archive.string()));
  mainForm->N2Click();
  ASSERT_TRUE(prompts.shown.empty());
  // The leftover may still be beside the race's files at this point, so its key is removed to get
  // the content expected after the import.
  auto exported = snapshot(race);
  exported.erase(leftover);
  prompts.answer = platform::TPromptAnswer::Yes;
  dialogs.onFile(kqt::fromUtf8Bytes(archive.string()));
  mainForm->N4Click();
  ASSERT_EQ(prompts.shown.size(), 1u) << prompts.shown.back().text;
  EXPECT_EQ(prompts.shown[0].text, a("Гонка уже есть, перезаписать?"));
  EXPECT_EQ(fs::path(openFolder()), race);
  // Equality shows both that each file came back and that the leftover did not travel in the
  // archive.
  EXPECT_EQ(snapshot(race), exported);

  // Cut short again; the program starts anew and opens the race.
  ASSERT_TRUE(platform::saveFileAtomically(race / leftover, "half of a hits file"));
  // Deleting and creating the forms stands for a restart. FormShow() then finds the race through
  // the settings, without a dialog.
  deleteForms();
  createForms();
  mainForm->FormShow();
  ASSERT_EQ(fs::path(openFolder()), race);
  EXPECT_FALSE(fs::exists(race / leftover));

  // The folder an import had only begun is no race: it is not listed, and it goes.
  dialogs.onDialog([&](QDialog&) {
    for (const TRaceItem& listed : selectRaceForm->races) EXPECT_NE(fs::path(listed.folder), begun);
    return static_cast<int>(QDialog::Rejected);
  });
  mainForm->mLoadEventClick();
  // The loop above showed that the folder was not listed; this shows that it was also removed from
  // disk.
  EXPECT_FALSE(fs::exists(begun));
  EXPECT_TRUE(fs::exists(race / "default.evt"));
}

// The archive dialogs open where the user keeps files: the documents folder until a file is
// chosen, then the folder last used; the export offers the event's name as a file name.
TEST_F(EventLifecycleTest, TheArchiveDialogsStartInTheDocumentsOrTheLastFolderAndOfferTheEventsName) {
  // Null when the variable is not set, which the end of the test needs to know to restore the
  // environment exactly.
  const QByteArray previousDocuments = qgetenv("XDG_DOCUMENTS_DIR");
  const fs::path documents = temp.path() / "Документы";
  const fs::path outbox = temp.path() / "Отправка";
  fs::create_directories(documents);
  fs::create_directories(outbox);
  qputenv("XDG_DOCUMENTS_DIR", QByteArray::fromStdString(documents.string()));
  reports::printService().setBackend(nullptr);  // no folder used yet
  // The name has characters that a file name should not carry. In "Кубок_ этап 1_2 Финал.sr" the
  // colon and the slash have become underscores, the line break a single space, and the final dot
  // is gone.
  const fs::path race = makeRace("{11111111-2222-3333-4444-555555555555}", "Кубок: этап 1/2\r\nФинал.");
  mainForm->FormShow();
  ScriptedDialogs dialogs;
  dialogs.onDialog(pickRace(race));
  mainForm->mLoadEventClick();
  // Reads the most recent request. It gives a folder, or a folder with a file name when the export
  // offers one.
  const auto offered = [&] { return kqt::toUtf8Bytes(dialogs.fileRequests.back().directory); };

  // An empty answer is a cancelled dialog. The request is recorded all the same, so the starting
  // folder can be checked without writing a file.
  dialogs.onFile(QString());
  mainForm->N2Click();
  EXPECT_EQ(offered(), (documents / "Кубок_ этап 1_2 Финал.sr").string());
  dialogs.onFile(QString());
  mainForm->N4Click();
  EXPECT_EQ(offered(), documents.string());

  // Naming a file is what moves the starting folder. The two cancelled dialogs above must not have
  // done so.
  dialogs.onFile(kqt::fromUtf8Bytes((outbox / "race.sr").string()));
  mainForm->N2Click();
  ASSERT_TRUE(fs::exists(outbox / "race.sr"));
  // The folder was last used by the export, and the import has to start there too: the two share
  // one memory.
  dialogs.onFile(QString());
  mainForm->N4Click();
  EXPECT_EQ(offered(), outbox.string());
  dialogs.onFile(QString());
  mainForm->N2Click();
  EXPECT_EQ(offered(), (outbox / "Кубок_ этап 1_2 Финал.sr").string());

  reports::printService().setBackend(nullptr);
  // An unset variable is not the same as an empty one, so it is removed again and not set to an
  // empty value.
  if (previousDocuments.isNull()) {
    qunsetenv("XDG_DOCUMENTS_DIR");
  } else {
    qputenv("XDG_DOCUMENTS_DIR", previousDocuments);
  }
}

TEST_F(EventLifecycleTest, AnArchiveMadeByPythonsZipfileImports) {
  // A non-zero exit status means that python3 or its zipfile module cannot be used here, so the
  // test is skipped and does not fail.
  if (std::system("python3 -c 'import zipfile' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  mainForm->FormShow();
  const std::string g = "{9A0B1C2D-3E4F-5061-7283-94A5B6C7D8E9}";
  const fs::path archive = temp.path() / "py.sr";
  // Such an archive differs from makeZip's: it asks for deflate, has "/" before the file name and
  // no entry for the folder itself. The doubled backslashes reach Python as escapes, so the file
  // holds "EVENT:Py", a zero byte and a line break.
  const std::string command =
      "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED); "
      "z.writestr(sys.argv[2]+'/default.evt', b'EVENT:Py\\x00\\r\\n'); z.close()\" '" +
      archive.string() + "' '" + g + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ScriptedDialogs dialogs;
  dialogs.onFile(kqt::fromUtf8Bytes(archive.string()));
  mainForm->N4Click();
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(fs::path(openFolder()), events() / g);
  // "Py" is ASCII and reads the same in UTF-8 and CP1251, so it needs no conversion.
  EXPECT_EQ(mainForm->currentEvent->getEventName(), "Py");
}

TEST_F(EventLifecycleTest, TheDialogsRender) {
  makeRace("{11111111-2222-3333-4444-555555555555}", "Кубок области, этап 1");
  makeRace("{AAAAAAAA-2222-3333-4444-555555555555}", "Зимняя серия");
  mainForm->FormShow();
  // The dialog is shown here without a menu click, so the list is filled by hand before FormShow()
  // turns it into rows.
  selectRaceForm->races = raceList::scan(mainForm->eventsRoot);
  selectRaceForm->FormShow();
  // Loading hides these two boxes. They are made visible so that the picture shows the dialog in
  // its fullest form.
  selectRaceForm->cbRegistration->setVisible(true);
  selectRaceForm->cbGroupsAndRuns->setVisible(true);
  selectRaceForm->lvRacesList->SelectItem(0, 0);
  renderToPng(*selectRaceForm, QStringLiteral("selectRaceForm"));

  TEventHeader header = TEventHeader::empty(*platform::encodeDate(2026, 5, 9));
  // Line breaks go in as CR LF, while Qt's text fields work with a bare line feed. The comparison
  // at the end shows that the dialog turns them back.
  header.eventName = a("Кубок города\r\nФинал");
  header.organizators = a("Автоклуб \"Север\"\r\nФедерация");
  header.eventPlace = a("Кольцо Северное");
  header.raceChief = a("Иванов И. И.");
  header.raceMarshall[0] = a("Петров П. П.");
  // The fields not filled above keep the values of TEventHeader::empty(), so the picture also
  // shows the dialog with some of its fields blank.
  newEventForm->setHeader(header);
  renderToPng(*newEventForm, QStringLiteral("newEventForm"));
  // What the dialog shows is what it gives back.
  const TEventHeader back = newEventForm->header();
  EXPECT_EQ(back.eventName, header.eventName);
  EXPECT_EQ(back.organizators, header.organizators);
  EXPECT_EQ(back.startDate, header.startDate);
  EXPECT_EQ(back.raceMarshall[0], header.raceMarshall[0]);
}
