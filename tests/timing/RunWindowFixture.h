/*
 * Runs a TRunWindowLogic with no window and no hardware. The logic gets a view and outputs that
 * store what they are told, and a controller whose function table works on a queue the test fills.
 * A test makes and shows a run, presses buttons through the logic, queues records and hands them
 * over with deliverPassings, or moves time with tickTo, then reads the stored texts, states and
 * commands. Time comes from a manual clock, so it stands still until a test sets it. The records
 * pile up during a test, so a test clears a list before the step it wants to look at alone.
 */
#pragma once
// The run window's logic with a recording view, recording outputs and fake devices: a timing
// controller whose queue the test fills, and a scoreboard. An event with a folder, one group
// and runs with registered competitors (transponders 101...).

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PromptRecorder.h"
#include "TempDir.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "core/TRunHit.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "timing/TRunWindowLogic.h"

namespace rwtest {

// 2024-03-01 12:00:00 UTC, a whole second.
constexpr std::uint64_t kT0 = 1709294400000ULL;

// The texts under test are in Windows-1251 while the literals they are compared with are UTF-8, so
// they are converted here before a comparison.
inline std::string u8(const std::string& ansi) { return platform::cp1251ToUtf8(ansi); }

// Keeps two kinds of record. A setter such as setTimingCaption overwrites one field, so only its
// last value can be read; a notification such as repaintSchedules is appended to calls, so its
// order and number can be checked too.
struct RecordingView : TRunWindowView {
  std::vector<std::string> calls;
  // Indexed by the TRunButton value. An entry changes only when setButton is called, so a value
  // planted by a test survives if the logic sends nothing for that button.
  std::array<TRunButtonState, kRunButtonCount> buttons{};
  std::string caption;
  std::int32_t rows = 0;
  int scrolls = 0;
  // The answer to runListAtEnd; false plays an operator who has scrolled up from the newest entry.
  bool atEnd = true;
  int columns = 9;
  bool sectors = false;
  TRunStateBox box;
  std::string time;
  std::string controllerStatus;
  std::string scoreboardStatus;
  std::vector<int> panels;  // status panels after the first two: repeater slots, newest first
  // Waits are only noted here and no timer runs. The test plays the end of a wait by calling
  // closeAfterWait itself.
  std::vector<std::pair<TRun*, int>> closeWaits;
  // Runs inside openPointsDialog, so a test can call back into the logic while the close that
  // opened the dialog is still under way. Left empty, the dialog returns at once.
  std::function<void(TRun*)> pointsDialog;
  // Called with null when the logic reports that no run is active any more, which lets a test read
  // the run's state at exactly that moment.
  std::function<void(TRun*)> activeRunHook;

  void setButton(TRunButton b, const TRunButtonState& s) override { buttons[static_cast<int>(b)] = s; }
  void setTimingCaption(const std::string& c) override { caption = c; }
  bool runListAtEnd() override { return atEnd; }
  // Each call is noted with its row count, but scrolls grows only when the logic asked to scroll.
  void setRunRows(std::int32_t count, bool scroll) override {
    rows = count;
    scrolls += scroll ? 1 : 0;
    calls.push_back("rows " + std::to_string(count));
  }
  std::int32_t runColumnCount() override { return columns; }
  void rebuildRunColumns() override { calls.push_back("columns"); }
  bool showSectors() override { return sectors; }
  void repaintRunList() override {}
  void focusRunList() override {}
  void showUnfilter(bool visible) override { unfilterShown = visible; }
  bool unfilterShown = false;
  void showResults(TRun* run) override { calls.push_back(run ? "results" : "results none"); }
  void repaintResults() override { calls.push_back("repaint results"); }
  void showComments(TRun*) override {}
  void setActiveRunInEvent(TRun* run) override {
    calls.push_back(run ? "event active" : "event none");
    if (activeRunHook) activeRunHook(run);
  }
  void repaintSchedules() override { calls.push_back("schedules"); }
  void openPointsDialog(TRun* run) override {
    calls.push_back("points dialog");
    if (pointsDialog) pointsDialog(run);
  }
  void refreshScoreboard() override { calls.push_back("scoreboard"); }
  void recalcRegistrationResults() override { calls.push_back("registration"); }
  void setControllerStatus(const std::string& t) override { controllerStatus = u8(t); }
  void setScoreboardStatus(const std::string& t) override { scoreboardStatus = u8(t); }
  void addRepeaterPanel(int slot) override { panels.insert(panels.begin(), slot); }
  void setRepeaterText(int, const std::string&) override {}
  void setCurrentTime(const std::string& t) override { time = t; }
  void drawRunState(const TRunStateBox& b) override { box = b; }
  void startCloseWait(TRun* run, int ms) override { closeWaits.emplace_back(run, ms); }
  // Compares whole strings, so counting "results" leaves out "results none" and "repaint results",
  // and "rows" alone matches nothing because the count is part of that text.
  int count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
};

// Passings and heartbeats have their own fields and stay out of calls, so the order of the other
// calls can be compared without them in between.
struct RecordingOutputs : TRunWindowOutputs {
  std::vector<std::string> calls;
  std::vector<std::string> passings;  // "J <transponder> <lap> <total>" / "JX <transponder> <time> <race> <text>"
  int heartbeats = 0;
  std::vector<std::int32_t> lastHeartbeat;
  void newRun(std::int32_t n, const std::string&) override { calls.push_back("newRun " + std::to_string(n)); }
  // Leaves two records: calls gets the transponder alone, for checks of order, and announced gets
  // the lap and total as well, for checks of content.
  void announceCompetitor(std::int32_t, const std::string&, std::int32_t t, std::int32_t lap,
                          std::int32_t total) override {
    calls.push_back("announce " + std::to_string(t));
    announced.push_back(std::to_string(t) + " " + std::to_string(lap) + " " + std::to_string(total));
  }
  std::vector<std::string> announced;  // "<transponder> <last lap> <total>"

  void addPassing(std::int32_t, const std::string&, std::int32_t t, std::int32_t lap, std::int32_t total) override {
    passings.push_back("J " + std::to_string(t) + " " + std::to_string(lap) + " " + std::to_string(total));
  }
  void addPassingEx(std::int32_t, const std::string&, std::int32_t t, std::int32_t time, std::int32_t race,
                    const std::string& text) override {
    passings.push_back("JX " + std::to_string(t) + " " + std::to_string(time) + " " + std::to_string(race) + " " + text);
  }
  // Keeps the position index and the transponder; the last two numbers are dropped, so a test
  // cannot check them through calls.
  void setRacePosition(std::int32_t i, std::int32_t t, std::int32_t, std::int32_t) override {
    calls.push_back("race " + std::to_string(i) + " " + std::to_string(t));
  }
  void setPracticePosition(std::int32_t i, std::int32_t t, std::int32_t, std::int32_t) override {
    calls.push_back("practice " + std::to_string(i) + " " + std::to_string(t));
  }
  void commitRecords() override { calls.push_back("commit"); }
  void setHeartbeat(std::int32_t laps, std::int32_t time, std::int32_t race, std::int32_t flag) override {
    ++heartbeats;
    lastHeartbeat = {laps, time, race, flag};
  }
  void setRunInfo(const TRun&) override { calls.push_back("runInfo"); }
  void setResults(TRun&) override { calls.push_back("setResults"); }
  int count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
};

// A timing controller: the test queues records; commands are recorded. stuck keeps the
// count from dropping (a faulty library).
struct FakeController {
  // Standard layout, the library's object first: the table's functions find us through it.
  struct TObject {
    ExchangeController base;
    FakeController* owner;
  };
  // Value-initialised, so a table entry that the constructor does not set is null.
  ExchangeControllerTable table{};
  TObject object_{{&table}, this};
  std::deque<ControllerPassing> queue;
  std::vector<std::pair<std::int32_t, std::uint64_t>> commands;
  std::vector<std::string>* order = nullptr;  // shared log of takes, "<name> <transponder>"
  std::string name;
  bool stuck = false;
  int runClosed = 0;
  // Runs after the record has left the queue, so it may queue more records here or in another
  // controller in the middle of a pull.
  std::function<void(const ControllerPassing&)> onTake;

  // The pointer is the address of base, and in a standard-layout struct the first member has the
  // address of the whole struct. A member placed before base would break this cast.
  static FakeController& self(ExchangeController* c) { return *reinterpret_cast<TObject*>(c)->owner; }

  FakeController() {
    table.version = EXCHANGE_CONTROLLER_VERSION;
    table.size = sizeof table;
    // The table holds plain function pointers, so these lambdas cannot capture anything and reach
    // the fake only through the object pointer they are given.
    table.pendingCount = [](ExchangeController* c) { return static_cast<std::int32_t>(self(c).queue.size()); };
    // Needs a waiting record: front() of an empty queue is undefined, so pendingCount has to be
    // asked first.
    table.takePassing = [](ExchangeController* c, ControllerPassing* p) {
      FakeController& f = self(c);
      *p = f.queue.front();
      if (f.order) f.order->push_back(f.name + " " + std::to_string(p->transponder));
      // When stuck, the record stays at the front: pendingCount never falls and the next take
      // returns the same record again.
      if (!f.stuck) f.queue.pop_front();
      if (f.onTake) f.onTake(*p);
    };
    table.command = [](ExchangeController* c, std::int32_t code, std::uint64_t arg) {
      self(c).commands.emplace_back(code, arg);
    };
    // This entry and stop do nothing, but they are set so that a call through the table does not
    // go through a null pointer.
    table.setScoreboardCallback = [](ExchangeController*, TabrixExchangeCallback, TabrixController*) {};
    table.stop = [](ExchangeController*, std::int32_t) {};
    table.runClosed = [](ExchangeController* c) { ++self(c).runClosed; };
  }
  // object_ points to this instance and to its table; a copy would carry pointers into the
  // instance it was copied from.
  FakeController(const FakeController&) = delete;

  ExchangeController* object() { return &object_.base; }
  // Only queues the record; the logic sees it at the next pull. The time is absolute, in
  // milliseconds, such as kT0 + 5000, not the time since the start.
  void passing(std::int32_t transponder, std::uint64_t time, std::uint16_t kind = 0, std::uint16_t battery = 0) {
    ControllerPassing p{};
    p.transponder = transponder;
    p.time = static_cast<std::int64_t>(time);
    p.kind = kind;
    p.battery = battery;
    queue.push_back(p);
  }
  // A start box signal is a record with a reserved transponder, time 0 and the signal number in
  // kind. It shares the queue with the passings, so their order is kept.
  void signal(std::uint16_t kind) { passing(TRANSPONDER_SIGNAL, 0, kind); }
  // Matches the code alone, whatever the argument was.
  int countCommand(std::int32_t code) const {
    return static_cast<int>(std::count_if(commands.begin(), commands.end(), [code](auto& c) { return c.first == code; }));
  }
};

// Built like FakeController, with the library's object first. Calls are stored as short texts with
// their number, such as "seconds 60"; for showText only the fact of the call is kept.
struct FakeScoreboard {
  struct TObject {
    TabrixController base;
    FakeScoreboard* owner;
  };
  TabrixControllerTable table{};
  TObject object_{{&table}, this};
  // Read at each boardType call, so a test may set it after the object has been made.
  std::int32_t type = 0;
  std::vector<std::string> calls;

  static FakeScoreboard& self(TabrixController* c) { return *reinterpret_cast<TObject*>(c)->owner; }

  FakeScoreboard() {
    table.version = TABRIX_CONTROLLER_VERSION;
    table.size = sizeof table;
    table.clear = [](TabrixController* c, std::int32_t all) { self(c).calls.push_back("clear " + std::to_string(all)); };
    table.showText = [](TabrixController* c, const char16_t*, std::int32_t, std::int32_t, std::int32_t) {
      self(c).calls.push_back("text");
    };
    table.startRun = [](TabrixController* c) { self(c).calls.push_back("startRun"); };
    table.finishRun = [](TabrixController* c) { self(c).calls.push_back("finishRun"); };
    table.showSeconds = [](TabrixController* c, std::int32_t s) {
      self(c).calls.push_back("seconds " + std::to_string(s));
    };
    table.boardType = [](TabrixController* c) { return self(c).type; };
    table.startCountdown = [](TabrixController* c) { self(c).calls.push_back("countdown"); };
  }
  // Not copyable for the same reason as FakeController: object_ points into its own instance.
  FakeScoreboard(const FakeScoreboard&) = delete;
  TabrixController* object() { return &object_.base; }
};

class RunWindowTest : public ::testing::Test {
 protected:
  RunWindowTest() {
    // The clock is set and installed before the event and the logic are made, so that anything
    // they read from it during set-up is kT0.
    clock.setSystemMs(kT0);
    platform::setClock(&clock);
    event = std::make_unique<TSportEvent>("Race", std::filesystem::path(), nullptr, (dir.path() / "event").string());
    group = event->addGroup("group");
    // Gives transponder 101 with number 1 and "Pilot 1" up to transponder 112 with number 12 and
    // "Pilot 12". newRun relies on the same numbering, so a count above 12 would add transponders
    // that are not registered.
    for (int i = 0; i < 12; ++i) {
      auto* info = new TCompetitorInfo(101 + i);
      info->setNumber(1 + i);
      info->setName(platform::utf8ToUtf16("Pilot " + std::to_string(1 + i)));
      info->setTransponder(101 + i);
      event->appendCompetitor(info);
    }
    logic = std::make_unique<TRunWindowLogic>(view, outputs);
    logic->setEvent(event.get());
    // One controller, no second one and no scoreboard; a test that needs those calls setDevices
    // again.
    logic->setDevices(controller.object(), nullptr, nullptr);
  }
  ~RunWindowTest() override {
    // The logic goes first because it holds pointers to the event's runs. The clock is uninstalled
    // before the member it points to is destroyed.
    logic.reset();
    event.reset();
    platform::setClock(nullptr);
  }

  // A run with competitors for the transponders 101 to 100 + count.
  TRun* newRun(int count = 4) {
    TRun* run = event->addRun(group, "run " + std::to_string(event->lastRunId() + 1));
    for (int i = 0; i < count; ++i) run->addCompetitor(101 + i, "Pilot " + std::to_string(1 + i));
    run->sortCompetitors();
    event->rebuildSchedule();
    return run;
  }

  // Sends the event that says records are waiting. The logic pulls them within this call, so the
  // log and the outputs can be checked as soon as it returns.
  void deliverPassings() { logic->onControllerEvent(CONTROLLER_PASSINGS, 0); }
  // Sets the clock and runs the timer handler once. A jump over many seconds is still a single
  // tick; the ticks in between do not happen.
  void tickTo(std::uint64_t ms) {
    clock.setSystemMs(ms);
    logic->updateRunTimerTimer();
  }
  static int countFlags(TRun* run, std::uint32_t flags) {
    // An entry counts only if it has all the bits of the mask, which matters for a mask of several
    // bits.
    int n = 0;
    for (TRunHit* h : run->runLog()) n += (h->flags & flags) == flags ? 1 : 0;
    return n;
  }
  static TRunHit* lastEntry(TRun* run, std::uint32_t flags) {
    TRunHit* found = nullptr;
    for (TRunHit* h : run->runLog()) {
      // Passings are left out even if they carry the bits asked for. The last match in log order
      // wins, and the result is null without one, so callers check countFlags before they use it.
      if ((h->flags & flags) == flags && !(h->flags & HIT_PASSING)) found = h;
    }
    return found;
  }

  // A run by laps (finish mode 1) or by time (2) over 1 lap or 30 s that closes at once,
  // started at kT0, 101 crossing at 20, 50 and 80 s. Its automatic finish came while another
  // run was shown when the close wait ran out, so nothing closed; then the operator deleted
  // it. The run is timed and shown again.
  TRun* runWithDeletedAutomaticFinish(int finishMode) {
    // Callers run this in a loop, so the runs and close waits of the former case are cleared
    // first.
    logic->dropRuns();
    view.closeWaits.clear();
    TRun* run = newRun(2);
    run->setFinishMode(finishMode);
    // Both limits are set and the finish mode decides which one counts. Either way the run is past
    // its end at the tick at 80.5 s.
    run->setTotalLaps(1);
    run->setTotalTime(30000);
    run->closeImmediately = 1;
    logic->showRun(run);
    // The start entry is stamped from the clock, which a former case may have left well after kT0.
    clock.setSystemMs(kT0);
    logic->sbGreenFlagClick();
    for (const std::uint64_t at : {20000, 50000, 80000}) controller.passing(101, kT0 + at);
    clock.setSystemMs(kT0 + 80000);
    deliverPassings();
    tickTo(kT0 + 80500);
    // A fatal assertion would return without a value, which this function cannot do. The checks
    // here let it go on, and the caller asks HasFailure afterwards.
    EXPECT_EQ(countFlags(run, HIT_EVENT_FINISH), 1);
    logic->showRun(newRun(1));
    logic->closeAfterWait(run);
    logic->showRun(run);
    EXPECT_EQ(logic->activeRun(), run);
    TRunHit* finish = lastEntry(run, HIT_EVENT_FINISH);
    // The entry is found by its pointer because deleteHit takes a row. hitCount is asked again on
    // each turn, so the loop stays inside the list after it has become shorter.
    for (std::uint32_t row = 0; row < static_cast<std::uint32_t>(run->hitCount()); ++row) {
      if (run->getHit(row) == finish) run->deleteHit(row);
    }
    EXPECT_EQ(countFlags(run, HIT_EVENT_FINISH), 0);
    EXPECT_FALSE(run->getRunState() & RUN_FINISHED);
    return run;
  }

  platform::TManualClock clock;
  // Declared before event, so the folder that holds the event's files outlives it.
  TempDir dir;
  std::unique_ptr<TSportEvent> event;
  Vantor::TGroup* group = nullptr;
  RecordingView view;
  RecordingOutputs outputs;
  FakeController controller;
  std::unique_ptr<TRunWindowLogic> logic;
};

}  // namespace rwtest
