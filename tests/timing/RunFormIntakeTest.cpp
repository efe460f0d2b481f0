// Passings into the run window as the program takes them: two simulated timing controllers
// loaded from a folder as the program loads them, the function keys, and the manual-passing
// dialog typed into while the race goes on.

#include <gmock/gmock.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QtTest/QTest>

#include "RunWindowDialogs.h"
#include "RunWindowFixture.h"
#include "ScriptedDialogs.h"
#include "timing/TrunForm.h"
#include "timing/TselectManualPassForm.h"
#include "timing_host/SimHarness.h"

using namespace rwtest;

namespace {

constexpr int kF4 = 115;
constexpr int kF5 = 116;
constexpr int kF9 = 120;
constexpr int kF10 = 121;

class RunFormIntakeTest : public RunWindowTest {
 protected:
  RunFormIntakeTest() {
    folder.sim("vantorsexchange").sim("vantorsexchange", "ostavcontroller");
    form = std::make_unique<TrunForm>(nullptr, TrunForm::TPorts{0, 0}, folder.path());
    form->setEvent(event.get());
    runForm = form.get();
    firstControl = std::make_unique<SimControl>(folder.library("vantorsexchange"));
    secondControl = std::make_unique<SimControl>(folder.library("ostavcontroller"));
  }
  ~RunFormIntakeTest() override {
    form.reset();
    QApplication::processEvents();
  }

  void press(int key) {
    int code = key;
    form->FormKeyDown(nullptr, code, {});
  }
  // A record waiting in one controller's library, told to the window later.
  static void queue(SimControl& controller, std::int32_t transponder, std::uint64_t time) {
    ControllerPassing p{};
    p.transponder = transponder;
    p.time = static_cast<std::int64_t>(time);
    ASSERT_EQ(controller.queuePassing(&p), 0);
  }
  // The library tells the window that passings wait, and the window hears it.
  static void tell(SimControl& controller) {
    ASSERT_EQ(controller.post(CONTROLLER_PASSINGS, 0), 0);
    QApplication::sendPostedEvents();
    QApplication::processEvents();
  }
  // Each case on a run of its own, of two competitors, nothing timed from the case before.
  TRun* nextRun() {
    form->closeCurrentEvent();
    form->setEvent(event.get());
    return newRun(2);
  }
  static TRunCompetitor* competitor(TRun* run, std::uint32_t transponder) {
    for (TRunCompetitor* c : run->competitors) {
      if (c->getTransponder() == transponder) return c;
    }
    return nullptr;
  }
  static int manualCount(TRun* run) {
    int n = 0;
    for (const TRunHit* h : run->runLog()) n += (h->flags & HIT_MANUAL) != 0 ? 1 : 0;
    return n;
  }

  ControllerFolder folder;
  std::unique_ptr<TrunForm> form;
  // The test ends of the two libraries, opened once the folder holds them.
  std::unique_ptr<SimControl> firstControl;
  std::unique_ptr<SimControl> secondControl;
  SimControl& first() { return *firstControl; }
  SimControl& second() { return *secondControl; }
  PromptRecorder prompts;
  RunWindowDialogs runWindowDialogs;
};

}  // namespace

// A run started by its first competitor: in the batch of its first crossing, the second
// controller delivers again a warm-up passing that the first one logged long before. Only a
// passing the intake takes can start the run.
TEST_F(RunFormIntakeTest, APassingDeliveredAgainDoesNotMoveTheStartOfARunStartedByItsFirstCompetitor) {
  struct Case {
    const char* name;
    std::uint64_t again;  // the time of the record delivered again
  };
  const Case cases[] = {
      {"the same record", kT0 + 10000},
      {"a read 3 s after it, in its repeat window", kT0 + 13000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRun* run = nextRun();
    run->setStartMode(1);
    run->setFinishMode(2);
    run->setTotalTime(600000);
    form->showRun(run);
    clock.setSystemMs(kT0);
    press(kF4);
    clock.setSystemMs(kT0 + 10000);
    queue(first(), 101, kT0 + 10000);
    tell(first());
    clock.setSystemMs(kT0 + 40000);
    press(kF5);
    ASSERT_EQ(run->startHitTime(), kT0 + 40000);
    clock.setSystemMs(kT0 + 46000);
    queue(first(), 102, kT0 + 45000);
    queue(second(), 101, c.again);
    tell(first());
    EXPECT_EQ(run->startHitTime(), kT0 + 44900);
    EXPECT_EQ(competitor(run, 101)->getState(), 0) << "the warm-up passing is no part of the race";
    clock.setSystemMs(kT0 + 50000);
    form->updateRunTimerTimer();
    EXPECT_EQ(run->elapsedTime(), 5100);
    EXPECT_EQ(run->timeToGo(), 600000 - 5100);
    press(kF9);
  }
}

// More passings wait in the libraries at the close than one message takes while timing: every
// one of them is logged before the close entry.
TEST_F(RunFormIntakeTest, EveryPassingWaitingAtTheCloseIsLoggedBeforeIt) {
  struct Case {
    const char* name;
    bool automatic;  // the close after a finish by time, else F9
  };
  const int waiting = TRunWindowLogic::kMaxPullPerMessage + 150;
  for (const Case c : {Case{"F9", false}, Case{"automatic close", true}}) {
    SCOPED_TRACE(c.name);
    TRun* run = nextRun();
    run->setFinishMode(2);
    run->setTotalTime(3600000);
    run->closeImmediately = c.automatic ? 1 : 0;
    form->showRun(run);
    clock.setSystemMs(kT0);
    press(kF5);
    // A hundred cars, each passing every 10 s, the first controller's share first.
    for (int k = 0; k < waiting; ++k) {
      queue(k < waiting / 2 ? first() : second(), 1000 + k % 100, kT0 + 1000 + static_cast<std::uint64_t>(k) * 100);
    }
    ASSERT_EQ(form->pendingPassings(), waiting);
    clock.setSystemMs(kT0 + 3600000);
    if (c.automatic) {
      form->updateRunTimerTimer();
      ASSERT_TRUE(run->isFinished());
      QElapsedTimer waited;
      waited.start();
      while (form->activeRun() != nullptr && waited.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
      }
    } else {
      press(kF9);
    }
    ASSERT_EQ(form->activeRun(), nullptr);
    EXPECT_EQ(form->pendingPassings(), 0);
    EXPECT_EQ(countFlags(run, HIT_PASSING), waiting);
    EXPECT_EQ(run->runLog().back()->flags & HIT_CLOSED, HIT_CLOSED);
    // Nothing is left to come after the close.
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_EQ(countFlags(run, HIT_PASSING), waiting);
  }
}

// F10 for a transponder that the loop read less than 5 s from the moment of the key press,
// before it or while the dialog is open: nothing is logged, and the operator is told which
// transponder and why.
TEST_F(RunFormIntakeTest, ARefusedHandEnteredPassingIsReported) {
  struct Case {
    const char* name;
    const char* typed;
    std::int64_t readAt;  // the loop's read of 101, ms from the key press
    bool readWhileOpen;   // the read arrives while the dialog is open
    bool refused;
  };
  const Case cases[] = {
      {"read 3 s before the key press", "101", -3000, false, true},
      {"read 2 s after it, while the dialog is open", "101", 2000, true, true},
      {"read 6 s before it", "101", -6000, false, false},
      {"another transponder", "102", -3000, false, false},
  };
  std::uint64_t at = kT0 + 100000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRun* run = nextRun();
    form->showRun(run);
    at += 100000;
    clock.setSystemMs(at - 20000);
    press(kF5);
    const std::uint64_t read = at + static_cast<std::uint64_t>(c.readAt);
    if (!c.readWhileOpen) {
      clock.setSystemMs(read + 500);
      queue(first(), 101, read);
      tell(first());
    }
    clock.setSystemMs(at);
    prompts.shown.clear();
    ScriptedDialogs dialogs;
    dialogs.onDialog([&](QDialog& d) {
      auto& f = static_cast<TselectManualPassForm&>(d);
      f.show();
      QApplication::processEvents();
      if (c.readWhileOpen) {
        clock.setSystemMs(read + 500);
        queue(first(), 101, read);
        tell(first());
      }
      QTest::mouseClick(f.eTransponderNum, Qt::LeftButton);
      QTest::keyClicks(f.eTransponderNum, QString::fromLatin1(c.typed));
      QTest::keyClick(f.eTransponderNum, Qt::Key_Return);
      return f.result();
    });
    press(kF10);
    EXPECT_EQ(countFlags(run, HIT_PASSING), c.refused ? 1 : 2);
    EXPECT_EQ(manualCount(run), c.refused ? 0 : 1);
    if (c.refused) {
      ASSERT_EQ(prompts.shown.size(), 1u);
      EXPECT_EQ(u8(prompts.shown[0].caption), "Предупреждение");
      EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Warning);
      EXPECT_EQ(u8(prompts.shown[0].text),
                "Проход датчика 101 не записан: этот датчик уже отмечен менее чем за 5 с до или после момента "
                "прохода.");
    } else {
      EXPECT_TRUE(prompts.shown.empty());
    }
    press(kF9);
  }
}

// A run started by its first competitor, warmed up at 0 s and started at 60 s. A crossing timed
// at 30 s that a decoder hands over only now (from its memory, or a second decoder back on the
// network) is logged where its time puts it, in the warm-up, and starts nothing, whether it comes
// alone, with the first crossing of the race or again; the first crossing timed after the start
// starts the run, but never moves the start before the moment it was given.
TEST_F(RunFormIntakeTest, ACrossingTimedBeforeTheStartWasGivenDoesNotMoveTheStart) {
  struct Record {
    bool second;  // held by the second controller
    std::int32_t transponder;
    std::uint64_t at;  // ms from the warm-up
  };
  struct Case {
    const char* name;
    std::vector<std::vector<Record>> batches;  // each told to the window at once, after the start
    std::uint64_t start;                       // where the start ends, ms from the warm-up
    bool waits;                                // the run still waits for its first competitor
  };
  const Case cases[] = {
      {"one decoder hands over its memory", {{{false, 102, 30000}, {false, 101, 65000}}}, 64900, false},
      {"a second decoder back on the network", {{{false, 101, 65000}, {true, 102, 30000}}}, 64900, false},
      {"the late crossing alone, then the first crossing", {{{true, 102, 30000}}, {{false, 101, 65000}}}, 64900, false},
      {"the late crossing again with the first crossing",
       {{{true, 102, 30000}}, {{true, 102, 30000}, {false, 101, 65000}}},
       64900,
       false},
      {"only the late crossing", {{{true, 102, 30000}}}, 60000, true},
      {"the first crossing 50 ms after the start was given", {{{false, 101, 60050}}}, 60000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRun* run = nextRun();
    run->setStartMode(1);
    run->setFinishMode(2);
    run->setTotalTime(600000);
    form->showRun(run);
    clock.setSystemMs(kT0);
    press(kF4);
    clock.setSystemMs(kT0 + 60000);
    press(kF5);
    bool late = false;
    for (const std::vector<Record>& batch : c.batches) {
      for (const Record& r : batch) {
        queue(r.second ? second() : first(), r.transponder, kT0 + r.at);
        late = late || r.at < 60000;
      }
      clock.setSystemMs(kT0 + 66000);
      tell(first());
    }
    EXPECT_EQ(run->startHitTime(), kT0 + c.start);
    EXPECT_EQ(lastEntry(run, HIT_EVENT_START)->time, kT0 + c.start) << "one start entry, moved or not";
    if (late) {
      std::vector<const TRunHit*> logged;
      for (const TRunHit* h : run->runLog()) {
        if (h->time == kT0 + 30000) logged.push_back(h);
      }
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_LT(logged[0]->logIndex, lastEntry(run, HIT_EVENT_START)->logIndex);
      EXPECT_TRUE(logged[0]->flags & HIT_STATE_WARMUP);
      EXPECT_EQ(competitor(run, 102)->getState(), 0) << "a warm-up crossing is no part of the race";
    }
    clock.setSystemMs(kT0 + 70000);
    form->updateRunTimerTimer();
    EXPECT_EQ(run->isWaitingForFirstCompetitor(), c.waits ? 1 : 0);
    EXPECT_EQ(run->elapsedTime(), c.waits ? 0 : static_cast<std::int32_t>(70000 - c.start));
    EXPECT_EQ(run->timeToGo(), 600000 - run->elapsedTime());
    press(kF9);
  }
}

// F10 in the warm-up of a run started by its first competitor; while the dialog is open the
// start box starts the run. The passing entered by hand carries the moment of the key press,
// before the start: it is logged in the warm-up and starts nothing; the first crossing after the
// start does.
TEST_F(RunFormIntakeTest, AHandEnteredPassingTimedBeforeTheStartDoesNotMoveTheStart) {
  TRun* run = nextRun();
  run->setStartMode(1);
  form->showRun(run);
  clock.setSystemMs(kT0);
  press(kF4);
  clock.setSystemMs(kT0 + 55000);
  ScriptedDialogs dialogs;
  dialogs.onDialog([&](QDialog& d) {
    auto& f = static_cast<TselectManualPassForm&>(d);
    f.show();
    QApplication::processEvents();
    clock.setSystemMs(kT0 + 60000);
    ControllerPassing signal{};
    signal.transponder = TRANSPONDER_SIGNAL;
    signal.kind = 1;
    EXPECT_EQ(first().queuePassing(&signal), 0);
    tell(first());
    EXPECT_EQ(run->startHitTime(), kT0 + 60000) << "the start box started the run";
    clock.setSystemMs(kT0 + 62000);
    QTest::mouseClick(f.eTransponderNum, Qt::LeftButton);
    QTest::keyClicks(f.eTransponderNum, QStringLiteral("102"));
    QTest::keyClick(f.eTransponderNum, Qt::Key_Return);
    return f.result();
  });
  press(kF10);
  ASSERT_EQ(manualCount(run), 1);
  EXPECT_EQ(run->startHitTime(), kT0 + 60000);
  EXPECT_EQ(run->isWaitingForFirstCompetitor(), 1);
  clock.setSystemMs(kT0 + 66000);
  queue(first(), 101, kT0 + 65000);
  tell(first());
  EXPECT_EQ(run->startHitTime(), kT0 + 64900);
  EXPECT_EQ(run->isWaitingForFirstCompetitor(), 0);
  press(kF9);
}
