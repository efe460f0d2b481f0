/*
 * Exercises the run window's logic through the fixture: a test shows a run, presses buttons or
 * queues controller records, moves the clock, and checks the run's log, the buttons, the device
 * commands and the outputs. Two runs matter throughout: the shown one, set by showRun, and the
 * active one, which is being timed and is set by warm-up, start or setTimedRun; many cases turn on
 * whether they are the same. Several tests call back into the logic while a prompt or dialog is
 * open. Where a loop makes a run for each case, the former case's runs are dropped before the new
 * one is shown.
 */
#include <gmock/gmock.h>

#include <cstring>
#include <sstream>
#include <tuple>

#include "RunWindowFixture.h"
#include "event/TPointsSchemas.h"
#include "timing/TControllerHost.h"

using namespace rwtest;
using ::testing::ElementsAre;

namespace {

// The order of this list is the column order of the images and enabled arrays in the first test,
// with Clear last.
constexpr TRunButton kFlagButtons[] = {TRunButton::Warmup, TRunButton::Start,  TRunButton::Yellow, TRunButton::Red,
                                       TRunButton::Finish, TRunButton::Close, TRunButton::Clear};

using TCommand = std::pair<std::int32_t, std::uint64_t>;

TCommand cmd(std::int32_t code, std::uint64_t argument) { return {code, argument}; }

// A short text travels in the eight bytes of a command's 64-bit argument, and memcpy gives them
// back in memory order. The result has eight characters, zero bytes included; a caller that wants
// a shorter text cuts it at the first zero with c_str().
std::string argumentText(std::uint64_t argument) {
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &argument, 8);
  return bytes;
}

}  // namespace

TEST_F(RunWindowTest, ShowRunSetsTheFlagButtonsByTheTwoRuns) {
  struct Case {
    const char* name;
    int active;  // 0 none, 1 the shown run, 2 another run
    bool showNull;
    std::array<int, 7> images;
    std::array<bool, 7> enabled;
  };
  // A disabled button has image 5, or 7 for Close and 11 for Clear. With no active run only
  // Warmup, Start and Clear of the shown run can be pressed. The 42 is the planted value, so it
  // means that showRun sent nothing for Clear.
  const Case cases[] = {
      {"shown is active", 1, false, {0, 1, 2, 3, 4, 6, 42}, {true, true, true, true, true, true, true}},
      {"another is active", 2, false, {5, 5, 5, 5, 5, 7, 42}, {false, false, false, false, false, false, true}},
      {"none active", 0, false, {0, 1, 5, 5, 5, 7, 10}, {true, true, false, false, false, false, true}},
      {"no run shown", 0, true, {5, 5, 5, 5, 5, 7, 11}, {false, false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRun* shown = newRun();
    TRun* other = newRun();
    logic->dropRuns();
    if (c.active == 1) logic->setTimedRun(shown);
    if (c.active == 2) logic->setTimedRun(other);
    // Planted after setTimedRun, because that call sets Clear itself and would overwrite the mark.
    view.buttons[static_cast<int>(TRunButton::Clear)] = {true, 42};  // "unchanged" shows as 42
    logic->showRun(c.showNull ? nullptr : shown);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(view.buttons[static_cast<int>(kFlagButtons[i])].image, c.images[i]) << i;
      EXPECT_EQ(view.buttons[static_cast<int>(kFlagButtons[i])].enabled, c.enabled[i]) << i;
    }
    if (c.showNull) {
      EXPECT_EQ(u8(view.caption), "Хронометраж");
      EXPECT_EQ(view.rows, 0);
    } else {
      // The run's name is in Windows-1251 as well, so it goes through u8 before it is joined to
      // the UTF-8 text.
      EXPECT_EQ(u8(view.caption), "Хронометраж - " + u8(shown->getRunName()) + " (group)");
    }
  }
}

TEST_F(RunWindowTest, ShowingTheSameRunAgainDoesNotScrollAnotherDoes) {
  TRun* a = newRun();
  TRun* b = newRun();
  a->addHit(static_cast<std::int64_t>(kT0), 0, HIT_WARMUP, "w", 1, 0, 0, 0);
  b->addHit(static_cast<std::int64_t>(kT0), 0, HIT_WARMUP, "w", 1, 0, 0, 0);
  logic->showRun(a);
  EXPECT_EQ(view.scrolls, 1);
  // A repeated showRun is only a refresh; scrolling here would take the operator away from the
  // rows being read. The count therefore goes 1, 1, 2, and grows again only for another run.
  logic->showRun(a);
  EXPECT_EQ(view.scrolls, 1);
  logic->showRun(b);
  EXPECT_EQ(view.scrolls, 2);
}

TEST_F(RunWindowTest, FunctionKeysWorkOnlyWhileWarmUpIsEnabled) {
  TRun* shown = newRun();
  TRun* other = newRun();
  int manual = 0;
  // formKeyDown takes the key by reference and sets it to 0 when it has handled it. The lambda
  // works on its own copy and returns it, so 0 means handled and the same number means left alone.
  auto press = [&](int key) {
    logic->formKeyDown(key, [&] { ++manual; });
    return key;
  };
  // Nothing shown: every key is left alone.
  EXPECT_EQ(press(115), 115);
  EXPECT_EQ(press(121), 121);
  // Another run is active and this one is shown: blocked, F10 too.
  logic->setTimedRun(other);
  // The shown run cannot be warmed up while another one is active, so neither start nor the manual
  // passing may go through.
  logic->showRun(shown);
  EXPECT_EQ(press(116), 116);
  EXPECT_EQ(press(121), 121);
  EXPECT_EQ(manual, 0);
  EXPECT_TRUE(shown->hasNoHits());
  // The active run shown: handled and zeroed; other keys stay.
  logic->showRun(other);
  // 116 is F5 and starts the run, 119 is F8 and finishes it, and 121 is F10, which calls the
  // manual passing callback. 65 is the letter A, so it comes back unchanged.
  EXPECT_EQ(press(116), 0);
  EXPECT_EQ(press(119), 0);
  EXPECT_EQ(press(121), 0);
  EXPECT_EQ(press(65), 65);
  EXPECT_EQ(manual, 1);
  EXPECT_EQ(countFlags(other, HIT_GREEN), 1);
  EXPECT_EQ(countFlags(other, HIT_FINISH), 1);
}

TEST_F(RunWindowTest, ActivationMakesTheShownRunActiveAndAnnouncesItInOrder) {
  TRun* run = newRun(3);
  // Set on the run before it becomes active; the loop near the end checks that activation has
  // copied both values to each competitor.
  run->invertDirection = 1;
  run->sectorCount = 2;
  logic->showRun(run);
  // Cleared so that the positions compared below come from the click and not from showing the run.
  view.calls.clear();
  logic->sbWarmupClick();
  EXPECT_EQ(logic->activeRun(), run);
  EXPECT_TRUE(run->getRunState() & RUN_ACTIVE);
  // The event hears it before the buttons and schedules change.
  const auto eventAt = std::find(view.calls.begin(), view.calls.end(), "event active");
  const auto schedulesAt = std::find(view.calls.begin(), view.calls.end(), "schedules");
  ASSERT_NE(eventAt, view.calls.end());
  EXPECT_LT(eventAt, schedulesAt);
  EXPECT_EQ(view.buttons[static_cast<int>(TRunButton::ShowActive)].image, 8);
  EXPECT_EQ(view.buttons[static_cast<int>(TRunButton::Clear)].image, 11);
  const auto newRunAt =
      std::find(outputs.calls.begin(), outputs.calls.end(), "newRun " + std::to_string(run->getRunId()));
  ASSERT_LE(newRunAt + 4, outputs.calls.end());
  // Takes the three calls right behind newRun, one for each competitor of newRun(3), so nothing
  // may come between them.
  EXPECT_THAT(std::vector<std::string>(newRunAt + 1, newRunAt + 4),
              ElementsAre("announce 101", "announce 102", "announce 103"));
  const auto firstRace = std::find(outputs.calls.begin(), outputs.calls.end(), "race 0 101");
  const auto commit = std::find(outputs.calls.begin(), outputs.calls.end(), "commit");
  EXPECT_LT(firstRace, commit);
  for (TRunCompetitor* c : run->competitors) {
    EXPECT_EQ(c->invertedDirection, 1);
    EXPECT_EQ(c->sectorCount, 2);
  }
  // The click that makes the run active also logs its own entry, and only one.
  EXPECT_EQ(countFlags(run, HIT_WARMUP), 1);
}

TEST_F(RunWindowTest, StartBoxSignals) {
  // Code 1 on a started run: no entry, the light sequence 0 still goes.
  TRun* run = newRun();
  logic->showRun(run);
  logic->sbGreenFlagClick();
  // The start button has sent commands of its own; they are cleared so that the list holds only
  // what the signal causes.
  controller.commands.clear();
  controller.signal(1);
  deliverPassings();
  EXPECT_EQ(countFlags(run, HIT_GREEN), 1);
  EXPECT_THAT(controller.commands, ElementsAre(cmd(CMD_LIGHTS_SEQUENCE, 0)));
  // Finish twice: one entry; the second only sends the lamps.
  controller.commands.clear();
  // Kinds 2 and 3 both ask for a finish. The run is already finished when the second arrives, so
  // the log must not grow.
  controller.signal(2);
  controller.signal(3);
  deliverPassings();
  EXPECT_EQ(countFlags(run, HIT_FINISH), 1);
  EXPECT_EQ(controller.countCommand(CMD_LIGHTS_MASK), 3);  // finish handler, then each signal

  // Code 1 with no run active and an empty shown run: the command first, then activation
  // and start (whose lights-off follows).
  logic->dropRuns();
  TRun* fresh = newRun();
  logic->showRun(fresh);
  controller.commands.clear();
  // Kind 4 is treated as a start, like kind 1 above.
  controller.signal(4);
  deliverPassings();
  EXPECT_EQ(logic->activeRun(), fresh);
  EXPECT_EQ(countFlags(fresh, HIT_GREEN), 1);
  ASSERT_GE(controller.commands.size(), 2u);
  EXPECT_EQ(controller.commands[0], cmd(CMD_LIGHTS_SEQUENCE, 0));
  EXPECT_EQ(controller.commands[1].first, CMD_LIGHTS_OFF);
}

TEST_F(RunWindowTest, TheFirstControllerIsEmptiedBeforeTheSecond) {
  FakeController second;
  std::vector<std::string> order;
  controller.order = &order;
  second.order = &order;
  controller.name = "first";
  second.name = "second";
  logic->setDevices(controller.object(), second.object(), nullptr);
  TRun* run = newRun();
  logic->showRun(run);
  logic->sbGreenFlagClick();
  // Queued before the others and with the earliest time, 5 s against 6 and 7 s. Neither queueing
  // order nor time can therefore explain why it comes third; only the order of the controllers
  // can.
  second.passing(103, kT0 + 5000);
  controller.passing(101, kT0 + 6000);
  controller.passing(102, kT0 + 7000);
  // The second controller gets a passing while the first is being emptied.
  controller.onTake = [&](const ControllerPassing& p) {
    // This record appears in the second queue during the first take. It still has to be pulled in
    // the same call, after everything in the first queue.
    if (p.transponder == 101) second.passing(104, kT0 + 8000);
  };
  deliverPassings();
  EXPECT_THAT(order, ElementsAre("first 101", "first 102", "second 103", "second 104"));
  EXPECT_EQ(countFlags(run, HIT_PASSING), 4);
}

TEST_F(RunWindowTest, AKindWithBits4To6SetIsDroppedAndTheRestIsStillPulled) {
  TRun* run = newRun();
  logic->showRun(run);
  logic->sbGreenFlagClick();
  controller.passing(101, kT0 + 5000);
  // 0x70 has bits 4, 5 and 6 set, and 0x7F has them together with the low four. The kind 0x10 used
  // for sector passings in other tests sets only bit 4 and is accepted.
  controller.passing(102, kT0 + 5100, 0x70);
  controller.passing(103, kT0 + 5200);
  controller.passing(104, kT0 + 5300, 0x7F);
  deliverPassings();
  // A dropped record must still be taken from the library, or it would block the ones behind it.
  EXPECT_TRUE(controller.queue.empty());
  std::vector<std::uint32_t> logged;
  for (TRunHit* h : run->runLog()) {
    if (h->flags & HIT_PASSING) logged.push_back(h->transponder);
  }
  EXPECT_THAT(logged, ElementsAre(101u, 103u));
  // A first crossing has no lap time yet, so the lap is 0 and the total is the time since the
  // start: 5000 and 5200.
  EXPECT_THAT(outputs.passings, ElementsAre("J 101 0 5000", "J 103 0 5200"));
}

TEST_F(RunWindowTest, AStartByTheFirstCompetitorMovesToItsFirstPassingOnce) {
  TRun* run = newRun();
  run->setStartMode(1);
  logic->showRun(run);
  logic->sbGreenFlagClick();
  controller.passing(101, kT0 + 5000);
  deliverPassings();
  controller.passing(102, kT0 + 6000);
  deliverPassings();
  // The start lands 100 ms before the first crossing: 5000 - 100 = 4900. The crossing at 6 s must
  // not move it again to 5900.
  EXPECT_EQ(run->startHitTime(), kT0 + 4900);
}

TEST_F(RunWindowTest, PracticePassingsShowTheNumberOnADisplayOfType1) {
  struct Case {
    std::int32_t transponder;
    std::string expected;
  };
  // Nobody has transponder 812, so the display gets the transponder itself with a leading zero,
  // then spaces. 112 and 105 belong to numbers 12 and 5, which are padded with spaces to four
  // places and followed by four 0x1F bytes. Each text fills all eight bytes.
  const Case cases[] = {{812, "0812    "}, {112, "  12\x1f\x1f\x1f\x1f"}, {105, "   5\x1f\x1f\x1f\x1f"}};
  // All twelve registered competitors take part, since transponder 112 is the last of them.
  TRun* run = newRun(12);
  run->setRunMode(RUN_MODE_PRACTICE);
  logic->showRun(run);
  logic->sbGreenFlagClick();
  logic->onControllerEvent(CONTROLLER_DISPLAY_TYPE, 1);
  std::uint64_t t = kT0 + 10000;
  for (const Case& c : cases) {
    controller.commands.clear();
    // The time grows by a second for each case, so no passing repeats the time of an earlier one.
    controller.passing(c.transponder, t += 1000);
    deliverPassings();
    ASSERT_EQ(controller.countCommand(CMD_DISPLAY_NUMBER), 1) << c.transponder;
    for (auto& [code, argument] : controller.commands) {
      if (code == CMD_DISPLAY_NUMBER) {
        EXPECT_EQ(argumentText(argument), c.expected);
      }
    }
  }
  // A race gets nothing.
  run->setRunMode(1);
  controller.commands.clear();
  controller.passing(101, t += 1000);
  deliverPassings();
  EXPECT_EQ(controller.countCommand(CMD_DISPLAY_NUMBER), 0);
}

TEST_F(RunWindowTest, RepeaterHeartbeats) {
  // Numbers 0 and 15 are refused: they must neither add a panel nor touch a slot.
  logic->onControllerEvent(CONTROLLER_REPEATER, controllerRepeaterParam(0, 5));
  logic->onControllerEvent(CONTROLLER_REPEATER, controllerRepeaterParam(15, 5));
  EXPECT_TRUE(view.panels.empty());
  for (const RepeaterSlot& slot : logic->repeaters()) EXPECT_EQ(slot.number, 0);
  logic->onControllerEvent(CONTROLLER_REPEATER, controllerRepeaterParam(7, 1));
  logic->onControllerEvent(CONTROLLER_REPEATER, controllerRepeaterParam(3, -2));
  // The second heartbeat of repeater 7 updates its slot and adds no second panel. Repeater n is
  // kept at index n - 1, so 7 is found at 6 and 3 at 2.
  logic->onControllerEvent(CONTROLLER_REPEATER, controllerRepeaterParam(7, 4));
  EXPECT_THAT(view.panels, ElementsAre(2, 6));  // repeater 3's panel stands first
  const RepeaterSlot& seven = logic->repeaters()[6];
  EXPECT_EQ(seven.heartbeats, 2);
  EXPECT_EQ(seven.status, 4);
  // The newest status stands at the end of the history and older ones move towards the front: 1
  // came first and is at 7198, and 4 followed at 7199.
  EXPECT_EQ(seven.history[7198], 1);
  EXPECT_EQ(seven.history[7199], 4);
  EXPECT_EQ(logic->repeaters()[2].status, -2);
  // Kept in whole seconds: kT0 / 1000 is 1709294400, which still fits a signed 32-bit number.
  EXPECT_EQ(seven.lastHeard, static_cast<std::int32_t>(kT0 / 1000));
}

TEST_F(RunWindowTest, ControllerAndScoreboardStates) {
  logic->onControllerEvent(CONTROLLER_CONNECTED, 0);
  EXPECT_EQ(view.controllerStatus, "Контроллер хронометража: подключен");
  EXPECT_EQ(logic->controllerConnected(), 1);
  logic->onControllerEvent(CONTROLLER_DISCONNECTED, 0);
  EXPECT_EQ(view.controllerStatus, "Контроллер хронометража: не подключен");
  EXPECT_EQ(logic->controllerConnected(), 0);
  logic->onScoreboardEvent(SCOREBOARD_CONNECTED, 99);
  EXPECT_EQ(view.scoreboardStatus, "");  // no scoreboard object
  FakeScoreboard board;
  logic->setDevices(controller.object(), nullptr, board.object());
  // The fake's own type is 0 here, so the 125 in the text can only come from the event's argument.
  logic->onScoreboardEvent(SCOREBOARD_CONNECTED, 125);
  EXPECT_EQ(view.scoreboardStatus, "Табло: подключено, тип 125");
  logic->onScoreboardEvent(SCOREBOARD_DISCONNECTED, 0);
  EXPECT_EQ(view.scoreboardStatus, "Табло: не подключено");
}

TEST_F(RunWindowTest, AutomaticFinishByTimeIsStampedAtStartPlusRunTime) {
  TRun* run = newRun();
  run->setFinishMode(2);
  run->setTotalTime(60000);
  logic->showRun(run);
  // Starting 400 ms into a second keeps the end of the run apart from the whole seconds, and
  // neither of the two later ticks falls on start + 60000.
  clock.setSystemMs(kT0 + 400);
  logic->sbGreenFlagClick();
  const std::uint64_t start = run->startHitTime();
  tickTo(kT0 + 58900);
  EXPECT_EQ(countFlags(run, HIT_FINISH), 0);
  tickTo(kT0 + 60100);
  tickTo(kT0 + 60600);
  ASSERT_EQ(countFlags(run, HIT_FINISH), 1);
  // The entry carries the moment the time ran out, not the later moment of the tick that noticed
  // it.
  EXPECT_EQ(lastEntry(run, HIT_FINISH)->time, start + 60000);
  EXPECT_EQ(controller.commands.back(), cmd(CMD_LIGHTS_MASK, 0x1F));
  EXPECT_TRUE(view.closeWaits.empty());  // CLOSEIMMEDIATELLY is off
}

TEST_F(RunWindowTest, ARunByTimeWithExtraLapsGoesOverTimeThenFinishesByLaps) {
  TRun* run = newRun(2);
  run->setFinishMode(2);
  run->setTotalTime(120000);
  run->setExtraLaps(2);
  logic->showRun(run);
  logic->sbGreenFlagClick();
  std::uint64_t t = kT0;
  // Transponder 101 crosses every 50 s and 102 follows 3 s behind. After lap 2 the clock stands at
  // 103 s, so the extra tick at 120 s is the one that finds the time over.
  for (int lap = 1; lap <= 7; ++lap) {
    t = kT0 + static_cast<std::uint64_t>(lap) * 50000;
    controller.passing(101, t);
    controller.passing(102, t + 3000);
    clock.setSystemMs(t + 3000);
    deliverPassings();
    // The finish is looked for in the timer handler, not on delivery, so each lap needs a tick of
    // its own.
    logic->updateRunTimerTimer();
    if (lap == 2) {
      tickTo(kT0 + 120000);
      ASSERT_EQ(countFlags(run, HIT_TIME_EXPIRED), 1);
      EXPECT_EQ(lastEntry(run, HIT_TIME_EXPIRED)->time, kT0 + 120000);
    }
  }
  ASSERT_EQ(countFlags(run, HIT_FINISH), 1);
  const TRunHit* finish = lastEntry(run, HIT_FINISH);
  // The test never sets a lap count, so it takes the distance from the run and asks when the
  // leader completed it. The finish stands one millisecond earlier, so in a log kept by time that
  // crossing comes after it.
  const std::uint64_t crossing = run->leader()->lapCrossingTime(run->getTotalLaps());
  EXPECT_EQ(finish->time, crossing - 1);
}

TEST_F(RunWindowTest, ARunByLapsFinishesOneMillisecondBeforeTheLeadersLastCrossing) {
  TRun* run = newRun(2);
  run->setFinishMode(1);
  run->setTotalLaps(20);
  logic->showRun(run);
  logic->sbGreenFlagClick();
  // Goes on past lap 20 to show that later crossings of the leader do not add a second finish.
  for (int lap = 1; lap <= 23; ++lap) {
    const std::uint64_t t = kT0 + static_cast<std::uint64_t>(lap) * 30000;
    controller.passing(101, t);
    deliverPassings();
    // Taken from the run's own count and not from the loop variable, because the first crossing
    // after the start need not complete a lap.
    const bool leaderDone = run->leader()->getLaps() >= 20;
    clock.setSystemMs(t + 100);
    logic->updateRunTimerTimer();
    EXPECT_EQ(countFlags(run, HIT_FINISH), leaderDone ? 1 : 0) << lap;
    // 102 stays five seconds behind in each round, so 101 remains the leader and alone decides the
    // finish.
    controller.passing(102, t + 5000);
    deliverPassings();
  }
  ASSERT_EQ(countFlags(run, HIT_FINISH), 1);
  EXPECT_EQ(lastEntry(run, HIT_FINISH)->time, run->leader()->lapCrossingTime(20) - 1);
  EXPECT_TRUE(run->getRunState() & RUN_FINISHED);
  for (TRunCompetitor* c : run->competitors) EXPECT_EQ(c->getState(), 1) << c->getTransponder();
}

TEST_F(RunWindowTest, TheDeviceClockFollowsTheFinishModeAndDisplayType) {
  struct Case {
    const char* name;
    int finishMode;
    int startMode;
    int display;
    int board;
    std::uint64_t elapsed;  // ms after the start
    int totalTime;
    // An empty list means that the tick sent the controller neither a text nor seconds.
    std::vector<std::pair<std::int32_t, std::string>> unit;  // code, text (or the seconds)
    std::string boardCall;                                   // expected last scoreboard call
  };
  // By time the remaining time is shown: 605 s less 5 s gives 600 s, or "10:00", and 3665 s gives
  // "1:01:05". Type 1 changes to hours and minutes for two hours. By flag the elapsed time is
  // shown, and type 1 stops at 99:59, which is 5999 s, while the board still gets 6000. Start mode
  // 2 sends the controller nothing at 5 s but does at 6 s. In a run by laps it is the board's type
  // that decides whether the board gets the elapsed time.
  const Case cases[] = {
      {"10 minutes left, type 1", 2, 0, 1, 0, 5000, 605000, {{CMD_DISPLAY_TEXT, "10:00"}}, "seconds 600"},
      {"2 hours left, type 1", 2, 0, 1, 0, 5000, 7205000, {{CMD_DISPLAY_TEXT, "02:00"}}, "seconds 7200"},
      {"by time, type 0", 2, 0, 0, 0, 5000, 65000, {{CMD_DISPLAY_SECONDS, "60"}}, "seconds 60"},
      {"by time, type 2", 2, 0, 2, 0, 5000, 3665000 + 5000, {{CMD_DISPLAY_TEXT, "1:01:05"}}, "seconds 3665"},
      {"by flag over 5999 s, type 1", 0, 0, 1, 0, 6000000, 0, {{CMD_DISPLAY_TEXT, "99:59"}}, "seconds 6000"},
      {"by flag, board 99", 0, 0, 0, 99, 7000, 0, {{CMD_DISPLAY_SECONDS, "7"}}, "seconds -1"},
      {"by lights, in the wait", 0, 2, 2, 0, 5000, 0, {}, "seconds 5"},
      {"by lights, after the wait", 0, 2, 2, 0, 6000, 0, {{CMD_DISPLAY_TEXT, "0:00:06"}}, "seconds 6"},
      {"by laps, type 1", 1, 0, 1, 125, 9000, 0, {{CMD_DISPLAY_TEXT, "  0/20"}}, "seconds 9"},
      {"by laps, type 3", 1, 0, 3, 0, 9000, 0, {{CMD_DISPLAY_TEXT, "  20"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logic->dropRuns();
    FakeScoreboard board;
    board.type = c.board;
    logic->setDevices(controller.object(), nullptr, board.object());
    logic->onControllerEvent(CONTROLLER_DISPLAY_TYPE, c.display);
    TRun* run = newRun(1);
    run->setFinishMode(c.finishMode);
    run->setStartMode(c.startMode);
    run->setTotalTime(c.totalTime);
    run->setTotalLaps(20);
    // The start is stamped from the clock, so it has to go back to kT0 before each case for the
    // elapsed time to be right.
    clock.setSystemMs(kT0);
    logic->showRun(run);
    logic->sbGreenFlagClick();
    // Cleared after the start, so that both lists hold the output of the single tick that follows.
    controller.commands.clear();
    board.calls.clear();
    tickTo(kT0 + c.elapsed);
    std::vector<std::pair<std::int32_t, std::string>> unit;
    for (auto& [code, argument] : controller.commands) {
      // The text may be shorter than eight bytes; c_str() ends it at the first zero, so "10:00"
      // compares equal. Seconds come as a number and are turned into text so that both kinds fit
      // one list.
      if (code == CMD_DISPLAY_TEXT) unit.emplace_back(code, argumentText(argument).c_str());
      if (code == CMD_DISPLAY_SECONDS) unit.emplace_back(code, std::to_string(static_cast<std::int64_t>(argument)));
    }
    EXPECT_EQ(unit, c.unit);
    if (c.boardCall.empty()) {
      EXPECT_TRUE(board.calls.empty());
    } else {
      ASSERT_FALSE(board.calls.empty());
      EXPECT_EQ(board.calls.back(), c.boardCall);
    }
    // The board lives only inside this turn of the loop, so the logic has to let go of its pointer
    // before the board is destroyed.
    logic->setDevices(controller.object(), nullptr, nullptr);
  }
}

TEST_F(RunWindowTest, ABoard125ShowsTheElapsedTimeOfAFinishedRunByLaps) {
  FakeScoreboard board;
  board.type = 125;
  logic->setDevices(controller.object(), nullptr, board.object());
  TRun* run = newRun(1);
  run->setFinishMode(1);
  run->setTotalLaps(20);
  logic->showRun(run);
  logic->sbGreenFlagClick();
  clock.setSystemMs(kT0 + 4000);
  logic->sbFinishClick();
  controller.commands.clear();
  board.calls.clear();
  // The run was finished at 4 s, but the board gets 8, the time since the start: its clock goes on
  // after the finish. The controller gets no lap text any more.
  tickTo(kT0 + 8000);
  EXPECT_THAT(board.calls, ElementsAre("seconds 8"));
  EXPECT_EQ(controller.countCommand(CMD_DISPLAY_TEXT), 0);
}

TEST_F(RunWindowTest, IdleClockAndTimeOfDay) {
  FakeScoreboard board;
  board.type = 99;
  logic->setDevices(controller.object(), nullptr, board.object());
  logic->onControllerEvent(CONTROLLER_DISPLAY_TYPE, 1);
  // No run has been shown or started, so this one tick sends the idle output: one text to the
  // board and one to the controller. Only that they were sent is checked, and the length of the
  // time text, not what they say.
  tickTo(kT0 + 3000);
  EXPECT_THAT(board.calls, ElementsAre("text"));
  ASSERT_EQ(controller.commands.size(), 1u);
  EXPECT_EQ(controller.commands[0].first, CMD_DISPLAY_TEXT);
  EXPECT_EQ(argumentText(controller.commands[0].second).size(), 8u);
  EXPECT_EQ(view.time.size(), 8u);
  EXPECT_FALSE(view.box.active);
}

TEST_F(RunWindowTest, OneHeartbeatASecond) {
  TRun* run = newRun();
  run->setFinishMode(2);
  run->setTotalTime(600000);
  logic->showRun(run);
  logic->sbGreenFlagClick();
  outputs.heartbeats = 0;
  // The ticks from 1000 to 1999 share one second, 2000 and 2500 the next, and 4000 stands alone,
  // which makes three heartbeats. The skipped third second is not made up for.
  for (std::uint64_t ms : {1000, 1200, 1700, 1999, 2000, 2500, 4000}) tickTo(kT0 + ms);
  EXPECT_EQ(outputs.heartbeats, 3);
  // Of 600 s, 4 have passed and 596 remain; the same 596 s appear below as 0:09:56. The lap field
  // is -1 in a run by time.
  EXPECT_THAT(outputs.lastHeartbeat, ElementsAre(-1, 596, 4, 0));
  EXPECT_TRUE(view.box.active);
  EXPECT_EQ(view.box.elapsedValue, "0:00:04");
  EXPECT_EQ(u8(view.box.secondCaption), "Осталось времени");
  EXPECT_EQ(view.box.secondValue, "0:09:56");
}

TEST_F(RunWindowTest, ClearAsksAndOnYesEmptiesTheRunAndSavesTheEvent) {
  PromptRecorder prompts;
  TRun* run = newRun();
  logic->showRun(run);
  logic->sbWarmupClick();
  logic->sbGreenFlagClick();
  controller.passing(101, kT0 + 5000);
  deliverPassings();
  clock.setSystemMs(kT0 + 9000);
  logic->sbFinishClick();
  // The run has to be closed first, because Clear is disabled while the shown run is active.
  logic->sbStopClick();
  // Writes the log to its file, so that the size 0 checked at the end is the work of the clear and
  // not of a file that was never filled.
  run->flushHits();
  ASSERT_GT(std::filesystem::file_size(run->hitsFilePath()), 0u);

  prompts.answer = platform::TPromptAnswer::No;
  logic->sbClearRunClick();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(u8(prompts.shown[0].text), "Точно очистить заезд?\r\nВся информация будет утеряна.");
  EXPECT_EQ(u8(prompts.shown[0].caption), "Подтверждение");
  EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Warning);
  EXPECT_FALSE(run->hasNoHits());

  const std::filesystem::path eventFile = event->getEventFilePath();
  // The event file is removed before the second question, so finding it afterwards proves that a
  // clear answered with Yes saved the event.
  std::filesystem::remove(eventFile);
  prompts.answer = platform::TPromptAnswer::Yes;
  logic->sbClearRunClick();
  EXPECT_TRUE(run->hasNoHits());
  EXPECT_EQ(run->getRunState(), 0);
  EXPECT_EQ(std::filesystem::file_size(run->hitsFilePath()), 0u);
  EXPECT_TRUE(std::filesystem::exists(eventFile));
  EXPECT_EQ(view.rows, 0);
}

TEST_F(RunWindowTest, CloseAwardsPointsByPlaceBeforeDeactivation) {
  event->pointsSchemas->addSchema("Cup", {25, 18});
  TRun* run = newRun(3);
  run->pointsSchemaName = "Cup";
  logic->showRun(run);
  logic->sbGreenFlagClick();
  // 102 crosses first and 101 second, against the order of registration, so the 25 points show
  // that the award follows the places.
  controller.passing(102, kT0 + 30000);
  controller.passing(101, kT0 + 31000);
  controller.passing(103, kT0 + 32000);
  deliverPassings();
  std::vector<float> pointsWhenDeactivated;
  view.activeRunHook = [&](TRun* r) {
    // A null run marks the moment of deactivation. The points are copied right then, so values
    // awarded later would show up as wrong.
    if (r == nullptr) {
      for (TRunCompetitor* c : run->competitors) pointsWhenDeactivated.push_back(c->getPoints());
    }
  };
  logic->sbStopClick();
  // The schema has two places for three competitors, and the third gets 0.
  EXPECT_THAT(pointsWhenDeactivated, ElementsAre(25.0f, 18.0f, 0.0f));
  EXPECT_EQ(run->getCompetitor(0)->getTransponder(), 102u);
  EXPECT_EQ(view.count("points dialog"), 0);
  EXPECT_EQ(logic->activeRun(), nullptr);
  EXPECT_EQ(controller.runClosed, 1);
  EXPECT_EQ(view.count("registration"), 1);
  EXPECT_EQ(view.buttons[static_cast<int>(TRunButton::Clear)].image, 10);
  EXPECT_EQ(view.buttons[static_cast<int>(TRunButton::ShowActive)].image, 9);
  EXPECT_EQ(countFlags(run, HIT_CLOSED), 1);
}

TEST_F(RunWindowTest, CloseWithAnUnknownSchemaOpensThePointsDialog) {
  TRun* run = newRun(2);
  run->pointsSchemaName = "Nowhere";
  logic->showRun(run);
  logic->sbGreenFlagClick();
  TRun* dialogRun = nullptr;
  // With no schema of that name there is nothing to award by, so the dialog is opened for this
  // run; the close still goes on to the end afterwards.
  view.pointsDialog = [&](TRun* r) { dialogRun = r; };
  logic->sbStopClick();
  EXPECT_EQ(dialogRun, run);
  EXPECT_EQ(logic->activeRun(), nullptr);
}

TEST_F(RunWindowTest, CloseOnlyClosesTheShownActiveRun) {
  TRun* active = newRun();
  TRun* other = newRun();
  logic->showRun(active);
  logic->sbGreenFlagClick();
  logic->showRun(other);
  // The shown run is not the active one, so the button must close neither of them.
  logic->sbStopClick();
  EXPECT_EQ(logic->activeRun(), active);
  EXPECT_EQ(countFlags(active, HIT_CLOSED), 0);
  // A finish from the start box still reaches the active run.
  controller.signal(2);
  deliverPassings();
  EXPECT_EQ(countFlags(active, HIT_FINISH), 1);
}

// ---- Faults ----

TEST_F(RunWindowTest, RestoredActiveRunDisablesClear) {
  TRun* run = newRun();
  logic->showRun(run);  // no run active yet: clear is enabled
  ASSERT_TRUE(view.buttons[static_cast<int>(TRunButton::Clear)].enabled);
  // Nothing is shown anew after this call, so setTimedRun itself has to bring the buttons up to
  // date.
  logic->setTimedRun(run);
  EXPECT_FALSE(logic->button(TRunButton::Clear).enabled);
  EXPECT_EQ(view.buttons[static_cast<int>(TRunButton::Clear)].image, 11);
  EXPECT_EQ(view.buttons[static_cast<int>(TRunButton::ShowActive)].image, 8);
}

TEST_F(RunWindowTest, ClearDoesNothingWhenTheShownRunStartedDuringTheQuestion) {
  struct StartingPrompts : PromptRecorder {
    std::function<void()> during;
    platform::TPromptAnswer show(platform::TWindowHandle owner, std::string_view text, std::string_view caption,
                                 platform::TPromptIcon icon, platform::TPromptButtons buttons) override {
      // Runs before the answer is given, as if the event had arrived while the question was still
      // open.
      if (during) during();
      return PromptRecorder::show(owner, text, caption, icon, buttons);
    }
  } prompts;
  prompts.answer = platform::TPromptAnswer::Yes;
  TRun* run = newRun();
  logic->showRun(run);
  // The start signal makes the shown run active during the question. The Yes that follows was
  // meant for an idle run, so the state has to be looked at again after the prompt; otherwise a
  // running session would be emptied.
  prompts.during = [&] {
    controller.signal(1);
    deliverPassings();
  };
  logic->sbClearRunClick();
  EXPECT_EQ(logic->activeRun(), run);
  EXPECT_TRUE(run->getRunState() & RUN_ACTIVE);
  EXPECT_EQ(countFlags(run, HIT_GREEN), 1);
}

TEST_F(RunWindowTest, RestoredActiveRunIsAnnouncedToRMonitor) {
  TRun* run = newRun(2);
  logic->setTimedRun(run);
  // Positions are sent for practice and for race, and a single commit ends them. The run was never
  // shown: the announcement depends on the timed run alone.
  EXPECT_THAT(outputs.calls, ElementsAre("newRun " + std::to_string(run->getRunId()), "announce 101", "announce 102",
                                         "practice 0 101", "practice 1 102", "race 0 101", "race 1 102", "commit"));
  EXPECT_TRUE(run->hasNoHits());  // no entry
}

TEST_F(RunWindowTest, ARunByTimeOnlyWarmedUpIsNotFinishedAtTheEpoch) {
  TRun* run = newRun();
  run->setFinishMode(2);
  // Without a start entry there is no moment to count 500 ms from. A missing start taken as 0
  // would put the end in 1970, and the first tick would finish the run.
  run->setTotalTime(500);
  logic->showRun(run);
  logic->sbWarmupClick();
  tickTo(kT0 + 1000);
  tickTo(kT0 + 2000);
  EXPECT_EQ(countFlags(run, HIT_FINISH), 0);
  // Extra laps lead to the time-over entry instead of the finish, so that way is tried as well.
  run->setExtraLaps(2);
  tickTo(kT0 + 3000);
  EXPECT_EQ(countFlags(run, HIT_TIME_EXPIRED), 0);
  for (TRunHit* h : run->runLog()) EXPECT_GE(h->time, kT0);
}

TEST_F(RunWindowTest, PassingsBeforeTheStartSendRaceTimeZero) {
  TRun* run = newRun();
  run->invertDirection = 0;
  logic->showRun(run);
  logic->sbWarmupClick();
  controller.passing(101, kT0 + 2000, 0x10);  // a sector loop: a $JX with the race time
  controller.passing(101, kT0 + 3000);
  deliverPassings();
  clock.setSystemMs(kT0 + 10000);
  logic->sbGreenFlagClick();
  controller.passing(101, kT0 + 12000, 0x10);
  deliverPassings();
  for (const std::string& p : outputs.passings) {
    // rfind with position 0 matches only at the beginning of the text, so plain "J" records are
    // skipped.
    if (p.rfind("JX", 0) != 0) continue;
    std::istringstream fields(p.substr(3));
    std::int64_t transponder = 0, time = 0, race = 0;
    fields >> transponder >> time >> race;
    // Before the start there is nothing to count from and 0 is sent; after it, 12000 - 10000 gives
    // 2000. A difference taken without a start would give some other number.
    EXPECT_TRUE(race == 0 || race == 2000) << p;
  }
}

TEST_F(RunWindowTest, AStuckLibraryCannotHoldTheWindow) {
  std::vector<std::tuple<std::uint32_t, std::uintptr_t, std::intptr_t>> posted;
  // Catches the messages the logic posts to its own window, so the test can see that it asked to
  // be called again.
  logic->setSelfPost([&](std::uint32_t msg, std::uintptr_t w, std::intptr_t l) { posted.emplace_back(msg, w, l); });
  TRun* run = newRun();
  logic->showRun(run);
  logic->sbGreenFlagClick();
  controller.passing(101, kT0 + 5000);
  // The count of waiting records now stays at 1, so a loop that pulls until the queue is empty
  // would never end.
  controller.stuck = true;
  const int refreshes = view.count("results");
  deliverPassings();
  ASSERT_EQ(posted.size(), 1u);
  // The posted message repeats the controller's own passings event, so the pull goes on later and
  // the window can handle other messages in between.
  EXPECT_EQ(posted[0], std::make_tuple(WM_CONTROLLER_EVENT, std::uintptr_t{CONTROLLER_PASSINGS}, std::intptr_t{0}));
  EXPECT_EQ(view.count("results"), refreshes + 1);  // the batch ended and was shown
  // A library that behaves posts nothing more.
  controller.stuck = false;
  // The record that would not leave is still in the queue and has to be removed by hand.
  controller.queue.clear();
  posted.clear();
  controller.passing(102, kT0 + 6000);
  deliverPassings();
  EXPECT_TRUE(posted.empty());
}

TEST_F(RunWindowTest, ABatchRefreshesOnceAndKeepsTheUsersScroll) {
  TRun* run = newRun();
  logic->showRun(run);
  logic->sbGreenFlagClick();
  for (int i = 0; i < 4; ++i) controller.passing(101 + i, kT0 + 30000 + static_cast<std::uint64_t>(i) * 100);
  outputs.calls.clear();
  view.calls.clear();
  view.scrolls = 0;
  // The operator has scrolled up, so new rows must raise the count without moving the list.
  view.atEnd = false;
  deliverPassings();
  EXPECT_EQ(outputs.count("commit"), 1);
  EXPECT_EQ(view.count("scoreboard"), 1);
  EXPECT_EQ(view.count("results"), 1);
  EXPECT_EQ(view.scrolls, 0);
  EXPECT_EQ(view.rows, run->hitCount());
  // Nothing waiting: no refresh at all.
  view.calls.clear();
  deliverPassings();
  EXPECT_TRUE(view.calls.empty());
}

TEST_F(RunWindowTest, ALapPassingAfterSectorsSendsTheSectorRecordFirst) {
  TRun* run = newRun(1);
  logic->showRun(run);
  logic->sbGreenFlagClick();
  controller.passing(101, kT0 + 10000);
  // A sector passing at 25 s, between the lap crossings at 10 and 40 s. It gives the lap that ends
  // at 40 s a sector to report.
  controller.passing(101, kT0 + 25000, 0x10);
  controller.passing(101, kT0 + 40000);
  deliverPassings();
  ASSERT_GE(outputs.passings.size(), 3u);
  const auto& p = outputs.passings;
  // The sector record must be the last but one. The lap record after it has the lap time 40000 -
  // 10000 = 30000.
  EXPECT_EQ(p[p.size() - 2].rfind("JX 101 ", 0), 0u) << p[p.size() - 2];
  EXPECT_NE(p[p.size() - 2].find(" S"), std::string::npos);
  EXPECT_EQ(p.back().rfind("J 101 30000", 0), 0u) << p.back();
}

TEST_F(RunWindowTest, AnAutomaticCloseAddsOneCloseEntryWhateverArrivesDuringThePointsDialog) {
  TRun* run = newRun(2);
  run->setFinishMode(2);
  run->setTotalTime(30000);
  run->closeImmediately = 1;
  // No schema has this name, so the close opens the points dialog, and that is where the hook
  // below gets its turn.
  run->pointsSchemaName = "None such";
  logic->showRun(run);
  logic->sbGreenFlagClick();
  controller.passing(101, kT0 + 10000);
  deliverPassings();
  tickTo(kT0 + 30000);
  ASSERT_EQ(view.closeWaits.size(), 1u);
  EXPECT_EQ(view.closeWaits[0].second, 1000);
  // The second of waiting: passings still reach the run.
  controller.passing(102, kT0 + 30500);
  deliverPassings();
  int dialogs = 0;
  // Tries the ways into the logic that stay open while the dialog is up: a tick, a passing, a
  // finish signal, the close key F9 (120) and the end of the close wait. None may start a second
  // close or add another finish.
  view.pointsDialog = [&](TRun*) {
    ++dialogs;
    tickTo(kT0 + 31500);
    controller.passing(101, kT0 + 31600);
    controller.signal(2);
    deliverPassings();
    int key = 120;
    logic->formKeyDown(key, nullptr);
    logic->closeAfterWait(run);
  };
  clock.setSystemMs(kT0 + 31000);
  logic->closeAfterWait(run);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(countFlags(run, HIT_CLOSED), 1);
  EXPECT_EQ(countFlags(run, HIT_FINISH), 1);
  EXPECT_EQ(logic->activeRun(), nullptr);
  // The event must hear only once that no run is active; a nested close would tell it twice.
  EXPECT_EQ(view.count("event none"), 1);
  bool passingInWait = false;
  for (TRunHit* h : run->runLog()) passingInWait |= h->transponder == 102 && h->time == kT0 + 30500;
  EXPECT_TRUE(passingInWait);
}

TEST_F(RunWindowTest, TheEventGoingDuringThePointsDialogLeavesNoPointer) {
  TRun* run = newRun(2);
  run->pointsSchemaName = "None such";
  logic->showRun(run);
  logic->sbGreenFlagClick();
  // Plays the event being closed under the dialog. When the dialog returns, the rest of the close
  // must not use the run any more, so the registration results are not recalculated.
  view.pointsDialog = [&](TRun*) { logic->dropRuns(); };
  logic->sbStopClick();
  EXPECT_EQ(logic->activeRun(), nullptr);
  EXPECT_EQ(logic->displayedRun(), nullptr);
  EXPECT_EQ(view.count("registration"), 0);
  // A later tick and a later delivery have to cope with there being neither an active nor a shown
  // run.
  logic->updateRunTimerTimer();
  deliverPassings();
}

// Deleting runs in the event editor: only a timed or shown run among them is dropped, before
// the runs are freed.
TEST_F(RunWindowTest, RunsAboutToBeDestroyedAreDroppedOnlyWhenTimedOrShown) {
  TRun* timed = newRun();
  TRun* shown = newRun();
  TRun* other = newRun();
  logic->dropRuns();
  logic->setTimedRun(timed);
  logic->showRun(shown);

  // The run in the list is neither timed nor shown, so both pointers stay.
  logic->dropRunsAmong({other});
  EXPECT_EQ(logic->activeRun(), timed);
  EXPECT_EQ(logic->displayedRun(), shown);

  logic->dropRunsAmong({shown, other});
  EXPECT_EQ(logic->activeRun(), timed);
  EXPECT_EQ(logic->displayedRun(), nullptr);

  // The same run is now both timed and shown, and one call has to clear both pointers.
  logic->showRun(timed);
  logic->dropRunsAmong({timed});
  EXPECT_EQ(logic->activeRun(), nullptr);
  EXPECT_EQ(logic->displayedRun(), nullptr);
  EXPECT_FALSE(view.buttons[static_cast<int>(TRunButton::ShowActive)].enabled);
}

// ---- What an accepted record publishes, the finish, and the state of the shown run ----

// A passing delivered twice (both controllers saw it, or a decoder resent its stored passings)
// and a start-time record are logged as the intake says, but only a passing it has just made
// reaches RMonitor, the display and the heartbeat.
TEST_F(RunWindowTest, OnlyAPassingJustMadeIsPublished) {
  struct Case {
    const char* name;
    std::function<void(FakeController& first, FakeController& second)> deliver;
  };
  const Case cases[] = {
      {"seen by both controllers",
       [](FakeController& first, FakeController& second) {
         first.passing(101, kT0 + 30000);
         second.passing(101, kT0 + 30000);
       }},
      {"resent in a later batch",
       [this](FakeController& first, FakeController&) {
         // Delivers the first copy itself; the call after deliver then brings the second copy as a
         // batch of its own.
         first.passing(101, kT0 + 30000);
         deliverPassings();
         first.passing(101, kT0 + 30000);
       }},
      {"a start-time record",
       [](FakeController& first, FakeController&) {
         // This record uses the pulled queue like a passing, but its transponder is reserved and
         // it must not be published as one.
         first.passing(101, kT0 + 30000);
         first.passing(static_cast<std::int32_t>(TRANSPONDER_START_TIME), kT0 + 500);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeController second;
    logic->dropRuns();
    logic->setDevices(controller.object(), second.object(), nullptr);
    logic->onControllerEvent(CONTROLLER_DISPLAY_TYPE, 1);
    TRun* run = newRun(2);
    // Practice mode with display type 1 makes each published passing send a number to the display,
    // so a double would be seen there too.
    run->setRunMode(RUN_MODE_PRACTICE);
    logic->showRun(run);
    clock.setSystemMs(kT0);
    logic->sbGreenFlagClick();
    outputs.passings.clear();
    outputs.heartbeats = 0;
    controller.commands.clear();
    c.deliver(controller, second);
    deliverPassings();
    EXPECT_EQ(countFlags(run, HIT_PASSING), 1);
    EXPECT_THAT(outputs.passings, ElementsAre(testing::StartsWith("J 101 ")));
    EXPECT_EQ(controller.countCommand(CMD_DISPLAY_NUMBER), 1);
    // The leader crossed once: one heartbeat.
    EXPECT_EQ(outputs.heartbeats, 1);
    // The second controller is destroyed at the end of this turn, so the logic is detached from it
    // first.
    logic->setDevices(controller.object(), nullptr, nullptr);
  }
}

// Announcing a run restored as active reads its stored log first: the clients get its laps,
// times and standings, not the registration order with nothing done.
TEST_F(RunWindowTest, ARestoredActiveRunIsAnnouncedFromItsStoredLog) {
  TRun* run = newRun(2);
  run->hitCount();
  run->addHit(static_cast<std::int64_t>(kT0), 0, HIT_GREEN, platform::ansi("Старт"), 1, 0, 0, 0);
  // 102 crosses at 30 and 60 s, 101 at 31 and 62 s. The last laps are therefore 30000 and 31000,
  // the totals 60000 and 62000, and 102 leads although it was registered second.
  for (int lap = 1; lap <= 2; ++lap) {
    run->addHit(static_cast<std::int64_t>(kT0) + lap * 30000, 102, HIT_PASSING, std::string(), 1, 0, 0, 0);
    run->addHit(static_cast<std::int64_t>(kT0) + lap * 31000, 101, HIT_PASSING, std::string(), 1, 0, 0, 0);
  }
  // The log and the event are stored separately; both must be on disk before a new event object
  // can find the run and its entries.
  run->flushHits();
  event->save(std::string(), 0);
  const std::int32_t id = run->getRunId();
  // The logic is destroyed before the event whose runs it points to. From here on the old run
  // pointer is dead, and only the id leads to the restored run.
  logic.reset();
  event.reset();
  event = std::make_unique<TSportEvent>("Race", std::filesystem::path(), nullptr, (dir.path() / "event").string());
  logic = std::make_unique<TRunWindowLogic>(view, outputs);
  logic->setEvent(event.get());
  TRun* restored = event->findRunById(id);
  ASSERT_NE(restored, nullptr);
  // Shows that the log has not been read yet, so the laps announced below must have been loaded by
  // the announcement itself.
  ASSERT_EQ(restored->hitsLoaded(), 0);
  outputs.calls.clear();
  outputs.announced.clear();
  logic->setTimedRun(restored);
  EXPECT_THAT(outputs.announced, testing::UnorderedElementsAre("101 31000 62000", "102 30000 60000"));
  EXPECT_THAT(std::vector<std::string>(outputs.calls.end() - 3, outputs.calls.end()),
              ElementsAre("race 0 102", "race 1 101", "commit"));
}

// After warm-up, start and finish, a second warm-up and start of the same run: the start box's
// finish signal finishes the second session too.
TEST_F(RunWindowTest, TheStartBoxFinishesEverySession) {
  TRun* run = newRun(2);
  logic->showRun(run);
  for (int session = 1; session <= 2; ++session) {
    SCOPED_TRACE(session);
    // Sessions begin 600 s and 1200 s after kT0, each with warm-up at 0, start at 60, a passing at
    // 90 and finish at 120 s, so the second lies wholly after the first in the log.
    const std::uint64_t t0 = kT0 + static_cast<std::uint64_t>(session) * 600000;
    clock.setSystemMs(t0);
    logic->sbWarmupClick();
    clock.setSystemMs(t0 + 60000);
    controller.signal(1);
    deliverPassings();
    // In the second session the first finish is still in the log, but the new start has to end the
    // finished state, or the next finish signal would be ignored.
    EXPECT_FALSE(run->getRunState() & RUN_FINISHED);
    controller.passing(101, t0 + 90000);
    clock.setSystemMs(t0 + 120000);
    controller.signal(2);
    deliverPassings();
    EXPECT_EQ(countFlags(run, HIT_EVENT_FINISH), session);
    EXPECT_TRUE(run->getRunState() & RUN_FINISHED);
  }
}

// A run by laps with no lap count (0, or left empty) has no distance: the leader's first
// crossing does not finish it.
TEST_F(RunWindowTest, NoFinishByLapsWithoutALapCount) {
  for (const int laps : {0, -1}) {
    SCOPED_TRACE(laps);
    logic->dropRuns();
    TRun* run = newRun(2);
    run->setFinishMode(1);
    run->setTotalLaps(laps);
    logic->showRun(run);
    clock.setSystemMs(kT0);
    logic->sbGreenFlagClick();
    controller.commands.clear();
    // A tick before any crossing: a plain comparison of the leader's laps with a count of 0 would
    // already hold here and finish the run.
    tickTo(kT0 + 500);
    controller.passing(101, kT0 + 30000);
    deliverPassings();
    tickTo(kT0 + 30500);
    tickTo(kT0 + 31000);
    EXPECT_EQ(countFlags(run, HIT_EVENT_FINISH), 0);
    EXPECT_FALSE(run->getRunState() & RUN_FINISHED);
    // A finish would set the lamps, and the commands of the start were cleared above, so this
    // count has to stay at 0.
    EXPECT_EQ(controller.countCommand(CMD_LIGHTS_MASK), 0);
  }
}

// The operator deletes the automatic finish: the next ticks leave it deleted until the lap
// count or the run time changes; a run by time closes only once.
TEST_F(RunWindowTest, ADeletedAutomaticFinishStaysDeleted) {
  struct Case {
    const char* name;
    int finishMode;
    std::function<void(TRun*)> change;
  };
  // Each change gives a limit that has already been passed: the crossings at 20, 50 and 80 s are
  // enough for 2 laps, and 40 s are over by the tick at 83.5 s.
  const Case cases[] = {
      {"by laps", 1, [](TRun* run) { run->setTotalLaps(2); }},
      {"by time", 2, [](TRun* run) { run->setTotalTime(40000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRun* run = runWithDeletedAutomaticFinish(c.finishMode);
    // The helper can only note its failures, so the case stops here if the set-up did not go as
    // planned.
    ASSERT_FALSE(HasFailure());
    const std::size_t waits = view.closeWaits.size();
    // Five ticks from 81 to 83 s. The limit is still exceeded at each of them, so a logic that
    // looked only at laps or time would put the finish back.
    for (std::uint64_t ms = 81000; ms <= 83000; ms += 500) tickTo(kT0 + ms);
    EXPECT_EQ(countFlags(run, HIT_EVENT_FINISH), 0);
    EXPECT_EQ(view.closeWaits.size(), waits);
    EXPECT_EQ(countFlags(run, HIT_CLOSED), 0);
    // A new distance: the finish comes again.
    c.change(run);
    tickTo(kT0 + 83500);
    EXPECT_EQ(countFlags(run, HIT_EVENT_FINISH), 1);
  }
}

// Passings waiting in the library when the run is closed were timed before the close: they
// are logged and published before the close entry.
TEST_F(RunWindowTest, TheClosePullsWhatIsWaitingFirst) {
  struct Case {
    const char* name;
    bool automatic;
  };
  for (const Case c : {Case{"F9", false}, Case{"automatic close", true}}) {
    SCOPED_TRACE(c.name);
    logic->dropRuns();
    TRun* run = newRun(2);
    run->setFinishMode(2);
    run->setTotalTime(60000);
    run->closeImmediately = 1;
    logic->showRun(run);
    clock.setSystemMs(kT0);
    logic->sbGreenFlagClick();
    // Only the automatic case gets a tick at the end of its time, which logs a finish and asks for
    // the close wait.
    if (c.automatic) tickTo(kT0 + 60000);
    clock.setSystemMs(kT0 + 61000);
    controller.passing(101, kT0 + 60500);
    controller.passing(102, kT0 + 60800);
    outputs.passings.clear();
    if (c.automatic) {
      ASSERT_FALSE(view.closeWaits.empty());
      logic->closeAfterWait(run);
    } else {
      logic->sbStopClick();
    }
    EXPECT_EQ(logic->activeRun(), nullptr);
    EXPECT_TRUE(controller.queue.empty());
    // The automatic case has start, finish, two passings and close, which makes five entries. With
    // F9 no tick has run, so there is no finish and the log has four.
    ASSERT_EQ(run->runLog().size(), c.automatic ? 5u : 4u);
    EXPECT_EQ(run->runLog().back()->flags & HIT_CLOSED, HIT_CLOSED);
    EXPECT_EQ(countFlags(run, HIT_PASSING), 2);
    EXPECT_EQ(outputs.passings.size(), 2u);
  }
}

// A run started by its first competitor with two controllers: the earlier crossing held by the
// second controller starts the run, so both cars are in it from their first crossing.
TEST_F(RunWindowTest, AStartByTheFirstCompetitorTakesTheBatchsEarliestCrossing) {
  FakeController second;
  logic->setDevices(controller.object(), second.object(), nullptr);
  TRun* run = newRun(2);
  run->setStartMode(1);
  logic->showRun(run);
  logic->sbGreenFlagClick();
  // The first controller, which is emptied first, holds the later crossing. Taking the start from
  // the first record pulled would give 5900 and leave 102 crossing before the start.
  controller.passing(101, kT0 + 6000);
  second.passing(102, kT0 + 5000);
  outputs.passings.clear();
  deliverPassings();
  EXPECT_EQ(run->startHitTime(), kT0 + 4900);
  for (TRunCompetitor* c : run->competitors) EXPECT_NE(c->getState(), 0) << c->getTransponder();
  // RMonitor hears the two crossings timed from the start where it settled.
  EXPECT_THAT(outputs.passings, ElementsAre("J 101 0 1100", "J 102 0 100"));
  // A second crossing each, 30 s after the first, gives both the same number of laps; 102 leads
  // because it crossed a second earlier.
  controller.passing(101, kT0 + 36000);
  second.passing(102, kT0 + 35000);
  deliverPassings();
  EXPECT_GT(run->competitors[0]->getLaps(), 0);
  EXPECT_EQ(run->competitors[0]->getLaps(), run->competitors[1]->getLaps());
  EXPECT_EQ(run->leader()->getTransponder(), 102u);
}

// The filter belongs to its run: showing a run shows its own filter state on the button.
TEST_F(RunWindowTest, TheUnfilterButtonFollowsTheShownRun) {
  TRun* filtered = newRun(2);
  TRun* plain = newRun(2);
  // Set before the run is shown, so the button's state can only come from showRun reading it from
  // the run.
  filtered->filterHits(101);
  logic->showRun(filtered);
  EXPECT_TRUE(view.unfilterShown);
  logic->showRun(plain);
  EXPECT_FALSE(view.unfilterShown);
  logic->showRun(filtered);
  EXPECT_TRUE(view.unfilterShown);
  logic->showRun(nullptr);
  EXPECT_FALSE(view.unfilterShown);
}

// The timed run is deleted while another run is shown: the shown run can be warmed up and
// started again at once.
TEST_F(RunWindowTest, DroppingTheTimedRunFreesTheShownRunsButtons) {
  TRun* timed = newRun();
  TRun* shown = newRun();
  logic->showRun(timed);
  logic->sbGreenFlagClick();
  logic->showRun(shown);
  ASSERT_FALSE(view.buttons[static_cast<int>(TRunButton::Warmup)].enabled);
  // The shown run stays and showRun is not called again, so dropping the timed run has to renew
  // the buttons by itself.
  logic->dropRunsAmong({timed});
  EXPECT_EQ(logic->activeRun(), nullptr);
  EXPECT_EQ(logic->displayedRun(), shown);
  EXPECT_EQ(view.buttons[static_cast<int>(TRunButton::Warmup)].image, 0);
  EXPECT_EQ(view.buttons[static_cast<int>(TRunButton::Start)].image, 1);
  EXPECT_EQ(view.buttons[static_cast<int>(TRunButton::Clear)].image, 10);
  // F5 must start the shown run at once, which shows that the logic has released the timed run and
  // has not merely repainted the buttons.
  int key = 116;
  logic->formKeyDown(key, nullptr);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(logic->activeRun(), shown);
  EXPECT_EQ(countFlags(shown, HIT_GREEN), 1);
}
