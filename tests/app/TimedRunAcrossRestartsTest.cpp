// The timed run across a restart of the program and a reopened event, in the whole program
// with the run window on a fake controller: an automatic finish the operator deleted stays
// deleted, a close cut short at any instant leaves the run either closed or still timed, its
// close logged once, a race by time with extra laps finishes at the same lap as without a break,
// and a race started again after its close stays timed whatever crossing comes in late.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "FolderInstants.h"
#include "ScriptedDialogs.h"
#include "app/TEventForm.h"
#include "app/TImportPlan.h"
#include "app/TselectRaceForm.h"
#include "controls/TRunListView.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "core/TRunHit.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/PendingFile.h"
#include "platform/Sys.h"
#include "timing/RunWindowFixture.h"

namespace fs = std::filesystem;

namespace {

class TimedRunAcrossRestarts : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    clock.setSystemMs(rwtest::kT0);
    platform::setClock(&clock);
    start();
    TSportEvent* event = mainForm->currentEvent;
    for (std::int32_t id = 1; id <= 2; ++id) {
      auto* info = new TCompetitorInfo(id);
      info->setNumber(id);
      info->setName(platform::utf8ToUtf16("Pilot " + std::to_string(id)));
      info->setTransponder(100 + id);
      event->appendCompetitor(info);
    }
    event->addGroup(platform::ansi("Группа"));
  }
  void TearDown() override {
    MainFormTest::TearDown();
    platform::setClock(nullptr);
  }

  // The program started on the last event, its main window active on the timing page and its
  // run window on the test's controller.
  void start() {
    mainForm->FormShow();
    runForm->logic().setDevices(controller.object(), nullptr, nullptr);
    mainForm->resize(1280, 800);
    mainForm->show();
    QApplication::setActiveWindow(mainForm);
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainForm));
    mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
  }

 public:
  void restart() {
    deleteForms();
    createForms();
    start();
  }
  // The race list's step: picks the row of folder and closes with OK.
  static std::function<int(QDialog&)> pickRace(const fs::path& folder) {
    return [folder](QDialog&) {
      for (std::size_t row = 0; row < selectRaceForm->races.size(); ++row) {
        if (fs::path(selectRaceForm->races[row].folder) == folder) {
          selectRaceForm->lvRacesList->SelectItem(static_cast<int>(row), 0);
        }
      }
      return static_cast<int>(QDialog::Accepted);
    };
  }
  // "Открыть гонку" with folder picked in the race list.
  static void reopenFolder(const fs::path& folder) {
    ScriptedDialogs dialogs;
    dialogs.onDialog(pickRace(folder));
    mainForm->mLoadEventClick();
  }
  // The same with the open event: it is closed and opened again.
  void reopen() { reopenFolder(mainForm->currentEvent->getEventFolder()); }
  // The program killed: started again, it finds the event folder as it stood (what the forms
  // write on their way down is undone).
  void crash() {
    const fs::path folder = mainForm->currentEvent->getEventFolder();
    const TFiles left = filesOf(folder);
    deleteForms();
    putFiles(folder, left);
    createForms();
    start();
  }

 protected:
  // A race of the two competitors, 60 s by time, in the open event's group; its id.
  std::int32_t newRace() {
    TSportEvent* event = mainForm->currentEvent;
    TRun* run = event->addRun(event->getGroup(0), platform::ansi("Гонка"));
    for (std::int32_t id = 1; id <= 2; ++id) run->addCompetitor(id, "Pilot " + std::to_string(id));
    run->setFinishMode(2);
    run->setTotalTime(60000);
    event->save(std::string(), 0);
    EventForm->loadEvent(event);
    return run->getRunId();
  }
  // The run of the open event with the id.
  static TRun* run(std::int32_t id) {
    TSportEvent* event = mainForm->currentEvent;
    for (int g = 0; g < event->groupCount(); ++g) {
      for (TRun* r : event->getGroup(g)->runs()) {
        if (r->getRunId() == id) return r;
      }
    }
    return nullptr;
  }
  // The run's row of the main window's schedule double-clicked.
  static void showFromSchedule(const TRun* run) {
    for (int row = 0; row < mainForm->currentEvent->scheduleCount(); ++row) {
      if (mainForm->currentEvent->getScheduleRun(row) == run) mainForm->lvSchedule->SelectItem(row, 0);
    }
    mainForm->lvScheduleDblClick();
    ASSERT_EQ(runForm->displayedRun(), run);
  }
  // A key pressed in the run log, as the operator presses the function keys.
  static void key(Qt::Key key) {
    runForm->lvRun()->setFocus();
    QTest::keyClick(runForm->lvRun(), key);
  }
  // The entry's row of the run log clicked, then Delete.
  static void deleteEntry(const TRunHit* entry) {
    TRun* shown = runForm->displayedRun();
    TRunListView* list = runForm->lvRun();
    for (int row = 0; row < shown->hitCount(); ++row) {
      if (shown->getHit(static_cast<std::uint32_t>(row)) != entry) continue;
      const QRect cell = list->visualRect(list->model()->index(row, 1));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
      QTest::keyClick(list, Qt::Key_Delete);
      return;
    }
    ADD_FAILURE() << "the entry is not in the run log";
  }
  void tickAt(std::uint64_t ms) {
    clock.setSystemMs(ms);
    runForm->updateRunTimerTimer();
  }
  void passing(std::int32_t transponder, std::uint64_t ms) {
    controller.passing(transponder, ms);
    clock.setSystemMs(ms);
    runForm->onControllerEvent(CONTROLLER_PASSINGS, 0);
  }
  static int count(TRun* run, std::uint32_t flags) {
    int n = 0;
    for (const TRunHit* hit : run->runLog()) n += (hit->flags & flags) == flags ? 1 : 0;
    return n;
  }
  static TRunCompetitor* withTransponder(TRun* run, std::uint32_t transponder) {
    for (TRunCompetitor* c : run->competitors) {
      if (c->getTransponder() == transponder) return c;
    }
    return nullptr;
  }

  platform::TManualClock clock;
  rwtest::FakeController controller;
};

}  // namespace

// The automatic finish by time is deleted by the operator; then the program is restarted, or
// killed and started again, or the event closed and opened from the race list. The ticks after
// give no finish, and the next passing is a lap of the run, which stays timed.
TEST_F(TimedRunAcrossRestarts, ADeletedAutomaticFinishStaysDeletedAfterARestartACrashOrAReopenedEvent) {
  struct Case {
    const char* name;
    void (TimedRunAcrossRestarts::*readAgain)();
  };
  const Case cases[] = {{"the program restarted", &TimedRunAcrossRestarts::restart},
                        {"the program killed", &TimedRunAcrossRestarts::crash},
                        {"the event closed and opened", &TimedRunAcrossRestarts::reopen}};
  std::uint64_t t0 = rwtest::kT0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t id = newRace();
    showFromSchedule(run(id));
    clock.setSystemMs(t0);
    key(Qt::Key_F5);
    ASSERT_EQ(runForm->activeRun(), run(id));
    passing(101, t0 + 20000);
    passing(102, t0 + 25000);
    passing(101, t0 + 50000);
    tickAt(t0 + 60500);
    const TRunHit* finish = nullptr;
    for (const TRunHit* hit : run(id)->runLog()) {
      if ((hit->flags & HIT_EVENT_FINISH) && !(hit->flags & HIT_PASSING)) finish = hit;
    }
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->time, t0 + 60000);
    deleteEntry(finish);
    ASSERT_EQ(count(run(id), HIT_EVENT_FINISH), 0);
    tickAt(t0 + 61000);
    ASSERT_EQ(count(run(id), HIT_EVENT_FINISH), 0);

    (this->*c.readAgain)();
    TRun* race = run(id);
    ASSERT_NE(race, nullptr);
    ASSERT_EQ(runForm->activeRun(), race);
    ASSERT_EQ(runForm->displayedRun(), race);
    tickAt(t0 + 61500);
    tickAt(t0 + 62000);
    EXPECT_EQ(count(race, HIT_EVENT_FINISH), 0);
    EXPECT_FALSE(race->getRunState() & RUN_FINISHED);
    const std::int32_t laps = withTransponder(race, 101)->getLaps();
    passing(101, t0 + 80000);
    const TRunHit* last = race->runLog().back();
    EXPECT_EQ(last->transponder, 101u);
    EXPECT_FALSE(last->flags & HIT_STATE_FINISH);
    EXPECT_EQ(withTransponder(race, 101)->getLaps(), laps + 1);
    EXPECT_EQ(runForm->activeRun(), race);
    // Closed, so the next race can be timed.
    key(Qt::Key_F9);
    ASSERT_EQ(runForm->activeRun(), nullptr);
    t0 += 1000000;
  }
}

// F9 with a passing still waiting. The event folder is taken as it stands before each write,
// rename and removal the close makes, and after the last; the program started on each shows the
// run either timed with no close entry or closed with one, and F9 and a second restart keep it
// so.
TEST_F(TimedRunAcrossRestarts, ACloseCutShortAtAnyInstantLeavesTheRunClosedOrTimed) {
  const std::int32_t id = newRace();
  run(id)->setFinishMode(0);
  showFromSchedule(run(id));
  key(Qt::Key_F5);
  passing(101, rwtest::kT0 + 20000);
  passing(102, rwtest::kT0 + 25000);
  controller.passing(101, rwtest::kT0 + 50000);
  clock.setSystemMs(rwtest::kT0 + 51000);
  const fs::path folder = mainForm->currentEvent->getEventFolder();
  std::vector<TFiles> instants;
  {
    CrashInstants crash(folder);
    key(Qt::Key_F9);
    instants = crash.instants();
  }
  ASSERT_EQ(runForm->activeRun(), nullptr);
  deleteForms();

  int timed = 0;
  int closed = 0;
  for (std::size_t i = 0; i < instants.size(); ++i) {
    SCOPED_TRACE(i);
    putFiles(folder, instants[i]);
    createForms();
    start();
    TRun* race = run(id);
    ASSERT_NE(race, nullptr);
    race->hitCount();
    const bool isTimed = runForm->activeRun() == race;
    (isTimed ? timed : closed) += 1;
    EXPECT_EQ(mainForm->currentEvent->getActiveRun() == race, isTimed);
    EXPECT_EQ((race->getRunState() & RUN_ACTIVE) != 0, isTimed);
    EXPECT_EQ(count(race, HIT_CLOSED), isTimed ? 0 : 1);
    // F9 a minute after the close that was cut short.
    clock.setSystemMs(rwtest::kT0 + 120000);
    showFromSchedule(race);
    key(Qt::Key_F9);
    EXPECT_EQ(runForm->activeRun(), nullptr);
    EXPECT_EQ(count(race, HIT_CLOSED), 1);
    restart();
    race = run(id);
    ASSERT_NE(race, nullptr);
    race->hitCount();
    EXPECT_EQ(runForm->activeRun(), nullptr);
    EXPECT_FALSE(race->getRunState() & RUN_ACTIVE);
    EXPECT_EQ(count(race, HIT_CLOSED), 1);
    deleteForms();
  }
  createForms();
  // Both outcomes occur: before the close entry is in the hits file, and after.
  EXPECT_GT(timed, 0);
  EXPECT_GT(closed, 0);
}

// "Импорт регистрационных данных" with both boxes while a race of the event is timed, from a
// stored race whose run has the race's id (so the race's log is moved aside). The event folder
// is taken as it stands before each write, rename and removal of the import, and after the
// last. The program started on each, and the event opened from the race list on each, find
// the event whole: the old one with its race timed and every passing, or the imported one with
// the race's event file and log kept as backups. Never the timed race without its passings.
TEST_F(TimedRunAcrossRestarts, ARegistrationImportCutShortAtAnyInstantOpensWholeAtStartAndFromTheRaceList) {
  const std::int32_t id = newRace();
  showFromSchedule(run(id));
  key(Qt::Key_F5);
  passing(101, rwtest::kT0 + 20000);
  passing(102, rwtest::kT0 + 25000);
  passing(101, rwtest::kT0 + 50000);
  const std::int32_t entries = run(id)->hitCount();
  const fs::path folder = mainForm->currentEvent->getEventFolder();
  const fs::path stored = events() / "{AAAAAAAA-2222-3333-4444-555555555555}";
  {
    TSportEvent source(platform::ansi("Кубок"), root / "Data", nullptr, stored.string());
    source.setEventName(platform::ansi("Кубок"));
    TRun* copied = source.addRun(source.addGroup(platform::ansi("Группа Б")), platform::ansi("Финал"));
    ASSERT_EQ(copied->getRunId(), id);
    source.addClass(platform::ansi("Ветераны"));
  }

  std::vector<TFiles> instants;
  {
    ScriptedDialogs dialogs;
    dialogs.onDialog(pickRace(stored));
    CrashInstants crash(folder);
    mainForm->N8Click();
    instants = crash.instants();
  }
  ASSERT_EQ(mainForm->currentEvent->getGroup(0)->groupName(), platform::ansi("Группа Б"));
  const std::string hitsName = run(id)->hitsFilePath().filename().string();
  const std::string movedLog = instants.back().at(hitsName + ".bak");
  deleteForms();

  // The event as the program shows it: old and timed with every passing, or new and whole.
  int olds = 0;
  int news = 0;
  auto expectWhole = [&](const char* how) -> bool {
    SCOPED_TRACE(how);
    TSportEvent* event = mainForm->currentEvent;
    EXPECT_EQ(fs::path(event->getEventFolder()), folder);
    const bool imported = event->getGroup(0)->groupName() == platform::ansi("Группа Б");
    TRun* race = run(id);
    EXPECT_NE(race, nullptr);
    if (race == nullptr) return imported;
    bool veterans = false;
    for (int c = 0; c < event->classCount(); ++c) {
      veterans = veterans || event->getClass(c)->getName() == platform::utf8ToUtf16("Ветераны");
    }
    const TFiles files = filesOf(folder);
    if (imported) {
      EXPECT_EQ(race->hitCount(), 0);
      EXPECT_EQ(race->getRunState(), 0);
      EXPECT_EQ(runForm->activeRun(), nullptr);
      EXPECT_TRUE(veterans);
      EXPECT_EQ(event->competitorCount(), 0);
      EXPECT_EQ(files.count("default.evt.bak"), 1u);
      EXPECT_EQ(files.count(hitsName + ".bak") ? files.at(hitsName + ".bak") : std::string(), movedLog);
    } else {
      EXPECT_EQ(race->hitCount(), entries);
      EXPECT_EQ(runForm->activeRun(), race);
      EXPECT_FALSE(veterans);
      EXPECT_EQ(event->competitorCount(), 2);
      EXPECT_EQ(files.count("default.evt.bak"), 0u);
    }
    for (const auto& [name, bytes] : files) EXPECT_FALSE(platform::isPendingTemporary(name)) << name;
    EXPECT_EQ(files.count(importPlan::kPlanFile), 0u);
    return imported;
  };
  for (std::size_t i = 0; i < instants.size(); ++i) {
    SCOPED_TRACE(i);
    // At start: the program opens the event it had open.
    putFiles(folder, instants[i]);
    fs::remove(configFile());
    createForms();
    start();
    const bool importedAtStart = expectWhole("at start");
    (importedAtStart ? news : olds) += 1;
    deleteForms();

    // From the race list, the program started on another event.
    putFiles(folder, instants[i]);
    ASSERT_TRUE(platform::saveFileAtomically(configFile(), zline("VERSION:2") + zline("EVENTPATH:" + stored.string())));
    createForms();
    start();
    ASSERT_EQ(fs::path(mainForm->currentEvent->getEventFolder()), stored);
    reopenFolder(folder);
    EXPECT_EQ(expectWhole("from the race list"), importedAtStart);
    deleteForms();
  }
  createForms();
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

// A race by time with two extra laps: its time runs out, then the program is killed (or
// restarted, or the event closed and opened) and started again while the race goes on. The
// finish comes by itself at the same crossing of the leader as in the race timed without a
// break, and the laps driven after it count nothing.
TEST_F(TimedRunAcrossRestarts, ARunByTimeWithExtraLapsFinishesAtTheSameLapAfterAKill) {
  struct Case {
    const char* name;
    void (TimedRunAcrossRestarts::*readAgain)();  // null: timed without a break
  };
  const Case cases[] = {{"timed without a break", nullptr},
                        {"the program killed", &TimedRunAcrossRestarts::crash},
                        {"the program restarted", &TimedRunAcrossRestarts::restart},
                        {"the event closed and opened", &TimedRunAcrossRestarts::reopen}};
  std::uint64_t t0 = rwtest::kT0;
  std::int64_t finishAt = -1;  // of the race timed without a break, ms from its start
  std::int32_t lapsAtFinish = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t id = newRace();
    run(id)->setExtraLaps(2);
    mainForm->currentEvent->save(std::string(), 0);
    showFromSchedule(run(id));
    clock.setSystemMs(t0);
    key(Qt::Key_F5);
    ASSERT_EQ(runForm->activeRun(), run(id));
    // 101 leads, crossing every 20 s from 15 s; 102 follows 2 s behind; the window ticks after
    // each crossing. The time runs out at 60 s, just after the third lap of each.
    const auto lapOfBoth = [&](std::uint64_t at) {
      passing(101, t0 + at);
      tickAt(t0 + at + 500);
      passing(102, t0 + at + 2000);
      tickAt(t0 + at + 2500);
    };
    for (const std::uint64_t at : {15000, 35000, 55000}) lapOfBoth(at);
    tickAt(t0 + 60000);
    ASSERT_EQ(count(run(id), HIT_TIME_EXPIRED), 1);
    ASSERT_TRUE(run(id)->getRunState() & RUN_TIME_EXPIRED);
    if (c.readAgain != nullptr) (this->*c.readAgain)();
    TRun* race = run(id);
    ASSERT_NE(race, nullptr);
    ASSERT_EQ(runForm->activeRun(), race);
    std::int32_t finishedWith = -1;
    for (std::uint64_t at = 75000; at <= 195000; at += 20000) {
      lapOfBoth(at);
      if (finishedWith < 0 && race->isFinished()) finishedWith = withTransponder(race, 101)->getLaps();
    }
    EXPECT_EQ(count(race, HIT_TIME_EXPIRED), 1);
    ASSERT_EQ(count(race, HIT_EVENT_FINISH), 1) << "the finish came by itself, once";
    const TRunHit* finish = nullptr;
    for (const TRunHit* hit : race->runLog()) {
      if ((hit->flags & HIT_EVENT_FINISH) && !(hit->flags & HIT_PASSING)) finish = hit;
    }
    ASSERT_NE(finish, nullptr);
    const std::int64_t at = static_cast<std::int64_t>(finish->time - t0);
    if (finishAt < 0) {
      finishAt = at;
      lapsAtFinish = finishedWith;
      // 1 ms before a crossing of the leader, and before the last laps fed.
      EXPECT_EQ((finishAt + 1 - 15000) % 20000, 0);
      EXPECT_LT(finishAt, 175000);
    }
    EXPECT_EQ(at, finishAt);
    EXPECT_EQ(finishedWith, lapsAtFinish);
    EXPECT_EQ(withTransponder(race, 101)->getLaps(), lapsAtFinish) << "no lap after the finish counts";
    EXPECT_EQ(withTransponder(race, 102)->getLaps(), lapsAtFinish) << "102 finished on its next crossing";
    key(Qt::Key_F9);
    ASSERT_EQ(runForm->activeRun(), nullptr);
    t0 += 1000000;
  }
}

// A race started by its first competitor is closed, then started again by F5. A crossing timed
// before the close, which a decoder hands over only now, belongs to the session that was closed:
// the new start stays where it was given, or moves to the first crossing after it, never before
// the close. Restarted or killed and started again, the program finds the race still timed, its
// close logged once, its start where it was.
TEST_F(TimedRunAcrossRestarts, ALateCrossingAfterARaceIsStartedAgainLeavesItTimedAcrossARestart) {
  struct Record {
    std::int32_t transponder;
    std::uint64_t at;  // ms from the first start
  };
  struct Case {
    const char* name;
    std::uint64_t againAt;      // the second F5, ms from the first start; the close is at 100 s
    std::vector<Record> batch;  // delivered after it
    std::uint64_t start;        // where the second start ends
    void (TimedRunAcrossRestarts::*readAgain)();
  };
  const Case cases[] = {
      {"the crossing of 90 s with the first one after the start, restarted",
       120000,
       {{102, 90000}, {101, 125000}},
       124900,
       &TimedRunAcrossRestarts::restart},
      {"the crossing of 90 s with the first one after the start, killed",
       120000,
       {{102, 90000}, {101, 125000}},
       124900,
       &TimedRunAcrossRestarts::crash},
      {"the crossing of 90 s alone, killed", 120000, {{102, 90000}}, 120000, &TimedRunAcrossRestarts::crash},
      {"started again within the second of the close, a crossing 50 ms later, killed",
       100000,
       {{101, 100050}},
       100000,
       &TimedRunAcrossRestarts::crash},
  };
  std::uint64_t t0 = rwtest::kT0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t id = newRace();
    run(id)->setStartMode(1);
    run(id)->setFinishMode(0);
    mainForm->currentEvent->save(std::string(), 0);
    showFromSchedule(run(id));
    clock.setSystemMs(t0);
    key(Qt::Key_F5);
    passing(101, t0 + 10000);
    passing(102, t0 + 20000);
    passing(101, t0 + 50000);
    ASSERT_EQ(run(id)->startHitTime(), t0 + 9900);
    clock.setSystemMs(t0 + 100000);
    key(Qt::Key_F9);
    ASSERT_EQ(runForm->activeRun(), nullptr);
    clock.setSystemMs(t0 + c.againAt);
    key(Qt::Key_F5);
    ASSERT_EQ(runForm->activeRun(), run(id));
    for (const Record& r : c.batch) controller.passing(r.transponder, t0 + r.at);
    clock.setSystemMs(t0 + c.againAt + 6000);
    runForm->onControllerEvent(CONTROLLER_PASSINGS, 0);
    EXPECT_EQ(run(id)->startHitTime(), t0 + c.start);

    (this->*c.readAgain)();
    TRun* race = run(id);
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(runForm->activeRun(), race) << "the race reads as timed, not as closed";
    EXPECT_TRUE(race->getRunState() & RUN_ACTIVE);
    EXPECT_EQ(count(race, HIT_CLOSED), 1);
    EXPECT_EQ(race->startHitTime(), t0 + c.start);
    EXPECT_EQ(count(race, HIT_PASSING), 3 + static_cast<int>(c.batch.size()));
    if (runForm->activeRun() != race) showFromSchedule(race);
    key(Qt::Key_F9);
    ASSERT_EQ(runForm->activeRun(), nullptr);
    t0 += 1000000;
  }
}
