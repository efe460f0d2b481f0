// The run window as the program makes it: offscreen, with the simulator libraries loaded
// from a folder as the program loads them, the fake clock moved along with the simulator's.

#include <gmock/gmock.h>

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <algorithm>
#include <map>
#include <sstream>

#include "QtRender.h"
#include "RunWindowFixture.h"
#include "sim/SimScript.h"
#include "timing/TrunForm.h"
#include "timing_host/SimHarness.h"

using namespace rwtest;

namespace {

// Turns events back into the simulator's script text, a line apiece with the time first, so that a
// generated or altered list can go through playScript just like a typed one. Zero lateness is left
// out, so the word "late" stands only on records that are resent with an earlier time.
std::string toScript(const std::vector<sim::SimEvent>& events) {
  std::ostringstream out;
  for (const sim::SimEvent& e : events) {
    out << e.at << ' ';
    switch (e.kind) {
      case sim::SimEvent::Kind::Connect:
        out << "connect";
        break;
      case sim::SimEvent::Kind::Disconnect:
        out << "disconnect";
        break;
      case sim::SimEvent::Kind::Display:
        out << "display " << e.value;
        break;
      case sim::SimEvent::Kind::Repeater:
        out << "repeater " << controllerRepeaterNumber(e.value) << ' ' << controllerRepeaterStatus(e.value);
        break;
      case sim::SimEvent::Kind::Passing:
        // A start or finish signal is also a Passing event and differs only by its reserved
        // transponder, so it has to be picked out first; its kind then says which signal it is.
        if (e.passing.transponder == TRANSPONDER_SIGNAL) {
          out << "signal " << e.passing.kind;
        } else {
          out << "pass " << e.passing.transponder << " kind " << e.passing.kind << " battery " << e.passing.battery;
          if (e.late != 0) out << " late " << e.late;
        }
        break;
    }
    out << '\n';
  }
  return out.str();
}

// A short race of three with sector loops, a record of kind 0x70, a start-time record
// (0xFFFE), start and finish signals and passings after the finish; a passing delivered twice
// in one batch (both loops' decoders) and one resent later with its first time (a decoder
// after a reconnect).
const char* const kScriptedRace = R"(0 connect
100 display 1
1000 signal 1
2000 pass 101
2100 pass 102
2150 pass 103 kind 112
2200 pass 103
20000 pass 101 loop 1
21000 pass 102 loop 1
30000 pass 65534
40000 pass 101
40000 pass 102 battery 3900
40000 pass 101
41000 pass 103
55000 pass 101 loop 1
60000 pass 103 loop 1
61000 pass 102 loop 1
75000 pass 103 kind 119
78000 pass 101
78500 signal 2
79000 pass 102
80000 pass 103
86000 pass 102 late 7000
95000 pass 101
)";

// Holds one window on a simulator library and, beside it, a reference run that gets the same
// records by direct addHit calls. The tests play events into both through play() and compare them
// with expectSameRun(), so a difference points at the window's intake and not at the run's own
// counting.
class RunFormTest : public RunWindowTest {
 protected:
  RunFormTest() {
    // The library has to be in the folder before the form is made, because the form gets the
    // folder's path in its constructor and has loaded the library by the time the first test
    // looks.
    folder.sim("vantorsexchange");
    form = std::make_unique<TrunForm>(nullptr, TrunForm::TPorts{0, 0}, folder.path());
    form->resize(1200, 640);
    form->setEvent(event.get());
    runForm = form.get();
  }
  ~RunFormTest() override {
    // The form goes first, while the library folder and the event it works on still exist; the
    // events left in the queue are then run before those go too.
    form.reset();
    QApplication::processEvents();
  }

  // Delivers what the libraries posted.
  static void deliver() {
    QApplication::sendPostedEvents();
    QApplication::processEvents();
  }

  // Plays the events through the simulator and, at each time, feeds the same records into
  // the reference run as the window's intake would.
  void play(const std::vector<sim::SimEvent>& unsorted, TRun& direct) {
    // Works on a sorted copy, since callers append extra events at the end and the loop below
    // needs rising times. The sort is stable because order within one time matters: at 40000 the
    // script has 101, 102 and 101 again, and both runs must get them in that order.
    std::vector<sim::SimEvent> events = unsorted;
    std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.at < b.at; });
    SimControl control = folder.control("vantorsexchange");
    ASSERT_EQ(control.playScript(toScript(events), static_cast<std::int64_t>(kT0)), "");
    std::int64_t now = 0;
    std::size_t i = 0;
    // One turn handles one moment, and the inner loop moves i on to the first later event. At
    // 40000, after 30000, the clock is set to kT0 + 40000 and the simulator is advanced by the
    // difference, 10000, as it takes a step and not a time. The clock moves before the delivery,
    // so the window handles the records at their own moment.
    while (i < events.size()) {
      const std::int64_t at = events[i].at;
      clock.setSystemMs(kT0 + static_cast<std::uint64_t>(at));
      ASSERT_EQ(control.advance(at - now), 0);
      now = at;
      deliver();
      // The reference gets the time of the crossing, not of the delivery: the record at 86000 with
      // late 7000 is fed as 79000, the same time as the passing of 102 already logged there.
      for (; i < events.size() && events[i].at == at; ++i) {
        if (events[i].kind == sim::SimEvent::Kind::Passing)
          feedReference(direct, events[i].passing, at - events[i].late);
      }
      // Sorted once after the whole batch, because expectSameRun compares competitors by index and
      // so needs the same order in both runs.
      direct.sortCompetitors();
      form->updateRunTimerTimer();
    }
  }

  // Repeats the intake's rules in short form. Kinds 1 and 4 start a run that has not started,
  // kinds 2 and 3 finish one that has not finished, and a repeated signal adds nothing. A rule
  // changed in the window's intake must be changed here as well, or the comparisons fail.
  static void feedReference(TRun& target, const ControllerPassing& p, std::int64_t at) {
    if (p.transponder == TRANSPONDER_SIGNAL) {
      if ((p.kind == 1 || p.kind == 4) && target.isStarted() == 0) {
        target.addHit(-1, 0, HIT_GREEN, platform::ansi("Старт"), 1, 0, 0, 0);
      }
      if ((p.kind == 2 || p.kind == 3) && target.isFinished() == 0) {
        target.addHit(-1, 0, HIT_FINISH, platform::ansi("Финиш"), 1, 0, 0, 0);
      }
      return;
    }
    // Drops a record when all three bits of 0x70 are set, whatever the low bits are: the script's
    // kinds 112 (0x70) and 119 (0x77) both go, while a kind with just one of those bits stays.
    if ((p.kind & 0x70) == 0x70) return;
    target.addHit(static_cast<std::int64_t>(kT0) + at, static_cast<std::uint32_t>(p.transponder), HIT_PASSING,
                     std::string(), 1, p.battery, p.kind, 0);
  }

  // Call it after the live run has its competitors and run mode, since both are copied at this
  // moment. Start mode, finish mode and total time are not copied, so a test that changes those
  // cannot compare the two runs. The reference has a folder of its own, which keeps its files
  // apart from the live run's, and lasts until the next call or the end of the test.
  TRun& referenceFor(TRun& run) {
    referenceDir = std::make_unique<TempDir>();
    reference = std::make_unique<TRun>(9999, "reference", referenceDir->path().string(), event.get(), nullptr);
    reference->hitCount();
    for (TRunCompetitor* c : run.competitors) reference->addCompetitor(c->getId(), c->getName());
    reference->setRunMode(run.getRunMode());
    reference->sortCompetitors();
    return *reference;
  }

  // The sizes are asserted first so that the indexing below stays in range. A failed assertion
  // leaves this helper but not the calling test.
  static void expectSameRun(TRun& live, TRun& direct) {
    ASSERT_EQ(live.runLog().size(), direct.runLog().size());
    for (std::size_t i = 0; i < live.runLog().size(); ++i) {
      const TRunHit* a = live.runLog()[i];
      const TRunHit* b = direct.runLog()[i];
      SCOPED_TRACE("entry " + std::to_string(i));
      EXPECT_EQ(a->time, b->time);
      EXPECT_EQ(a->transponder, b->transponder);
      EXPECT_EQ(a->flags, b->flags);
      EXPECT_EQ(a->lap, b->lap);
      EXPECT_EQ(a->position, b->position);
    }
    ASSERT_EQ(live.competitors.size(), direct.competitors.size());
    for (std::size_t i = 0; i < live.competitors.size(); ++i) {
      const TRunCompetitor* a = live.competitors[i];
      const TRunCompetitor* b = direct.competitors[i];
      SCOPED_TRACE("competitor " + std::to_string(a->getTransponder()));
      EXPECT_EQ(a->getTransponder(), b->getTransponder());
      EXPECT_EQ(a->getLaps(), b->getLaps());
      EXPECT_EQ(a->getTotalTime(), b->getTotalTime());
      EXPECT_EQ(a->getBestLapTime(), b->getBestLapTime());
      EXPECT_EQ(a->getPosition(), b->getPosition());
    }
  }

  // Members are destroyed in reverse order, so the reference run goes before its folder and the
  // form before the library folder.
  ControllerFolder folder;
  std::unique_ptr<TrunForm> form;
  std::unique_ptr<TempDir> referenceDir;
  std::unique_ptr<TRun> reference;
};

}  // namespace

TEST_F(RunFormTest, TheLibrariesAreLoadedAndTheButtonsStartDisabled) {
  // The folder holds just the exchange library, so the second controller and the scoreboard stay
  // null, while the RMonitor thread and the results sender exist without any device.
  EXPECT_NE(form->logic().exchangeController(), nullptr);
  EXPECT_EQ(form->logic().secondController(), nullptr);
  EXPECT_EQ(form->scoreboard(), nullptr);
  EXPECT_NE(form->exchangeModule(), nullptr);
  EXPECT_EQ(form->secondModule(), nullptr);
  EXPECT_EQ(form->scoreboardModule(), nullptr);
  EXPECT_EQ(form->pendingPassings(), 0);
  EXPECT_FALSE(form->flagButton(TRunButton::ShowActive)->isEnabled());
  EXPECT_EQ(form->buttonImage(TRunButton::ShowActive), 9);
  EXPECT_EQ(form->statusPanels()[0]->text(), QStringLiteral("Контроллер хронометража: не подключен"));
  EXPECT_EQ(form->statusPanels()[1]->text(), QStringLiteral("Табло: не подключено"));
  EXPECT_NE(form->rMonitorThread, nullptr);
  EXPECT_NE(form->resultsSender, nullptr);
}

TEST_F(RunFormTest, AScriptedRaceGivesWhatTheRunGetsDirectly) {
  // In a practice the display of type 1 shows every passing logged, and nothing else.
  for (const std::int32_t mode : {1, 0}) {
    SCOPED_TRACE("run mode " + std::to_string(mode));
    // Closing the event drops the run of the turn before, so the second mode starts without an
    // active run.
    form->closeCurrentEvent();
    form->setEvent(event.get());
    TRun* run = newRun(3);
    run->setRunMode(mode);
    form->showRun(run);
    std::vector<sim::SimEvent> events;
    std::string error;
    ASSERT_TRUE(sim::parseScript(kScriptedRace, events, error)) << error;
    SimControl control = folder.control("vantorsexchange");
    // The library's log is counted at the end of the turn, so what the earlier mode left in it has
    // to go first.
    control.clearLog();
    play(events, referenceFor(*run));
    EXPECT_EQ(form->activeRun(), run);
    EXPECT_EQ(form->logic().controllerConnected(), 1);
    EXPECT_EQ(form->logic().displayType(), 1);
    EXPECT_TRUE(run->isFinished());
    // Makes sure that something was logged, as two empty logs would also compare equal.
    EXPECT_GT(countFlags(run, HIT_PASSING | HIT_SECTOR), 0);
    expectSameRun(*run, *reference);
    const std::vector<std::string> log = control.log();
    const auto shown =
        std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.rfind("command 7 ", 0) == 0; });
    EXPECT_EQ(shown, mode == 0 ? countFlags(reference.get(), HIT_PASSING) : 0);
    EXPECT_EQ(form->statusPanels()[0]->text(), QStringLiteral("Контроллер хронометража: подключен"));
    form->sbStopClick();
  }
}

TEST_F(RunFormTest, GeneratedRacesGiveWhatTheRunGetsDirectly) {
  for (std::uint32_t seed : {1u, 7u, 2024u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    form->closeCurrentEvent();
    form->setEvent(event.get());
    TRun* run = newRun(12);
    run->setRunMode(1);
    form->showRun(run);
    std::vector<sim::SimEvent> events = sim::generateRace(seed, {});
    // A record of a loop kind the intake drops and a start-time record among the passings.
    sim::SimEvent extra = events.back();
    // The copy of the last event serves as a form to fill in; its record is emptied before the
    // transponder and kind are set. Both extras land at the end of the list out of time order,
    // which play() puts right.
    extra.kind = sim::SimEvent::Kind::Passing;
    extra.at = 125000;
    extra.passing = {};
    extra.passing.transponder = 105;
    extra.passing.kind = 0x70;
    events.push_back(extra);
    extra.at = 10200;  // just after the start signal: it re-times the start
    extra.passing.transponder = 0xFFFE;
    extra.passing.kind = 0;
    events.push_back(extra);
    play(events, referenceFor(*run));
    EXPECT_TRUE(run->isFinished());
    EXPECT_GT(run->leader()->getLaps(), 19);
    expectSameRun(*run, *reference);
    // Repeaters 1 and 2 reported; their panels stand after the scoreboard panel.
    EXPECT_GT(form->logic().repeaters()[0].heartbeats, 0);
    EXPECT_GT(form->logic().repeaters()[1].heartbeats, 0);
    form->sbStopClick();
    EXPECT_EQ(form->activeRun(), nullptr);
  }
}

TEST_F(RunFormTest, MidRaceTheWindowShowsTheActiveRunAndAnother) {
  TRun* run = newRun(6);
  run->setRunMode(1);
  run->setFinishMode(2);
  run->setTotalTime(10 * 60 * 1000);
  form->showRun(run);
  std::vector<sim::SimEvent> events = sim::generateRace(3, {101, 102, 103, 104, 105, 106});
  // The run lasts 600000 ms by its total time, so cutting the events after 200000 leaves it
  // unfinished and still active when it is drawn.
  events.erase(std::remove_if(events.begin(), events.end(), [](auto& e) { return e.at > 200000; }), events.end());
  play(events, referenceFor(*run));
  form->show();
  deliver();
  EXPECT_EQ(form->buttonImage(TRunButton::Warmup), 0);
  EXPECT_EQ(form->buttonImage(TRunButton::Close), 6);
  EXPECT_EQ(form->buttonImage(TRunButton::Clear), 11);
  renderToPng(*form, QStringLiteral("runForm_active"));

  TRun* other = newRun(4);
  form->showRun(other);
  deliver();
  EXPECT_FALSE(form->flagButton(TRunButton::Warmup)->isEnabled());
  EXPECT_EQ(form->buttonImage(TRunButton::Warmup), 5);
  EXPECT_EQ(form->buttonImage(TRunButton::Close), 7);
  EXPECT_TRUE(form->flagButton(TRunButton::ShowActive)->isEnabled());
  renderToPng(*form, QStringLiteral("runForm_other"));
  // F5 while another run is on show: the key code is left at 116, which means that the window did
  // not take it. A key it takes comes back as 0.
  int key = 116;
  form->FormKeyDown(nullptr, key, {});
  EXPECT_EQ(key, 116);
  form->sbShowActiveClick();
  EXPECT_EQ(form->displayedRun(), run);
}

TEST_F(RunFormTest, TheWindowDestroyedMidRaceStopsEverything) {
  TRun* run = newRun(12);
  run->setRunMode(1);
  form->showRun(run);
  SimControl control = folder.control("vantorsexchange");
  ASSERT_EQ(control.playRace(5, nullptr, 0, static_cast<std::int64_t>(kT0)), 0);
  // Twenty steps of 5 s play 100 s of the race. The fake clock and the simulator keep separate
  // time, so both have to be moved.
  for (int step = 0; step < 20; ++step) {
    clock.advance(5000);
    control.advance(5000);
    deliver();
  }
  EXPECT_EQ(form->activeRun(), run);
  const std::size_t logged = run->runLog().size();
  EXPECT_GT(logged, 10u);
  // The form is destroyed here and not by the fixture, whose own reset then finds an empty
  // pointer. The global runForm is cleared since it would point at a dead window, while the run
  // outlives the form and can still be read below.
  form.reset();
  runForm = nullptr;
  // The library object is gone: nothing plays, nothing is posted or delivered.
  EXPECT_EQ(control.advance(60000), -1);
  deliver();
  EXPECT_EQ(run->runLog().size(), logged);
}

TEST_F(RunFormTest, ClosingTheEventDropsTheRuns) {
  TRun* run = newRun(2);
  form->showRun(run);
  form->sbGreenFlagClick();
  form->closeCurrentEvent();
  EXPECT_EQ(form->activeRun(), nullptr);
  EXPECT_EQ(form->displayedRun(), nullptr);
  EXPECT_FALSE(form->flagButton(TRunButton::ShowActive)->isEnabled());
  // Ticks and passings after it touch no run.
  form->updateRunTimerTimer();
  // With no run to work on, the tick and the controller message have to return quietly; getting
  // past these two calls is the whole check.
  form->onControllerEvent(CONTROLLER_PASSINGS, 0);
}
