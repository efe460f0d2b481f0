#pragma once
// The run window's decisions, without Qt: which run is timed and which is shown, the flag
// buttons, activation, close and clear, the 500 ms tick with the run clock for the devices,
// the controller events and the pull of passings into the active run. The form shows what
// this decides through TRunWindowView; RMonitor and the results server are reached through
// TRunWindowOutputs. User-interface thread only. Texts are Windows-1251 bytes.
//
// Ticks and posted messages arrive inside every modal loop (the points dialog, the clear
// question), so neither the tick nor the pull runs inside itself, and after each modal call
// the run pointers are looked at again before they are used.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/PostMessage.h"
#include "timing/ControllerInterface.h"

class TRun;
class TRunCompetitor;
class TRunHit;
class TSportEvent;

// The live outputs as the run window uses them.
class TRunWindowOutputs {
 public:
  virtual ~TRunWindowOutputs() = default;
  virtual void newRun(std::int32_t runNumber, const std::string& description) = 0;
  virtual void announceCompetitor(std::int32_t number, const std::string& name, std::int32_t transponder,
                                  std::int32_t lapTime, std::int32_t totalTime) = 0;
  virtual void addPassing(std::int32_t number, const std::string& name, std::int32_t transponder,
                          std::int32_t lapTime, std::int32_t totalTime) = 0;
  virtual void addPassingEx(std::int32_t number, const std::string& name, std::int32_t transponder,
                            std::int32_t lapTime, std::int32_t totalTime, const std::string& text) = 0;
  virtual void setRacePosition(std::int32_t index, std::int32_t transponder, std::int32_t laps,
                               std::int32_t totalTime) = 0;
  virtual void setPracticePosition(std::int32_t index, std::int32_t transponder, std::int32_t bestLapNumber,
                                   std::int32_t bestLapTime) = 0;
  virtual void commitRecords() = 0;
  virtual void setHeartbeat(std::int32_t lapsToGo, std::int32_t timeToGo, std::int32_t raceTime,
                            std::int32_t flagState) = 0;
  // The results server.
  virtual void setRunInfo(const TRun& run) = 0;
  virtual void setResults(TRun& run) = 0;
};

enum class TRunButton { Warmup, Start, Yellow, Red, Finish, Close, Clear, ShowActive };
constexpr int kRunButtonCount = 8;

struct TRunButtonState {
  bool enabled = false;
  int image = 5;
};

// What the run-state box shows; empty texts draw nothing.
struct TRunStateBox {
  bool active = false;
  std::string elapsedCaption;  // "Время заезда"
  std::string elapsedValue;
  std::string secondCaption;  // "Осталось времени" or "Осталось кругов", or empty
  std::string secondValue;
};

// The form as the logic drives it.
class TRunWindowView {
 public:
  virtual ~TRunWindowView() = default;
  virtual void setButton(TRunButton button, const TRunButtonState& state) = 0;
  virtual void setTimingCaption(const std::string& caption) = 0;
  // lvRun: whether its last row is in view; the row count (and scroll to the last row);
  // its column count; the column rebuild of the sector switch; the switch itself.
  virtual bool runListAtEnd() = 0;
  virtual void setRunRows(std::int32_t count, bool scrollToLast) = 0;
  virtual std::int32_t runColumnCount() = 0;
  virtual void rebuildRunColumns() = 0;
  virtual bool showSectors() = 0;
  virtual void repaintRunList() = 0;
  virtual void focusRunList() = 0;
  // "Откл. фильтр": shown while the shown run's log is filtered.
  virtual void showUnfilter(bool visible) = 0;
  // lvResults' count and the best-lap labels for the shown run (null: empty).
  virtual void showResults(TRun* run) = 0;
  virtual void repaintResults() = 0;
  // The comments dialog's rows for the shown run (null: none).
  virtual void showComments(TRun* run) = 0;
  // The main window remembers the active run in the event and saves it.
  virtual void setActiveRunInEvent(TRun* run) = 0;
  virtual void repaintSchedules() = 0;
  // Modal: the points dialog for the run (null allowed).
  virtual void openPointsDialog(TRun* run) = 0;
  virtual void refreshScoreboard() = 0;
  virtual void recalcRegistrationResults() = 0;
  virtual void setControllerStatus(const std::string& text) = 0;
  virtual void setScoreboardStatus(const std::string& text) = 0;
  // A repeater's first heartbeat: a panel at index 2 of the status bar.
  virtual void addRepeaterPanel(int slot) = 0;
  virtual void setRepeaterText(int slot, const std::string& text) = 0;
  virtual void setCurrentTime(const std::string& text) = 0;
  virtual void drawRunState(const TRunStateBox& box) = 0;
  // Calls closeAfterWait(run) once, ms later, without blocking.
  virtual void startCloseWait(TRun* run, int ms) = 0;
};

struct RepeaterSlot {
  std::int32_t number = 0;
  std::int32_t status = 0;
  std::int32_t lastHeard = 0;
  std::vector<std::int32_t> history = std::vector<std::int32_t>(7200, 0);  // oldest first, shifted in place
  std::int32_t heartbeats = 0;
  int panel = -1;  // the status-bar panel made for it, -1 until its first heartbeat
};

class TRunWindowLogic {
 public:
  // A bound on the records one message pulls while a run is timed; the rest come with a
  // message posted to ourselves, so a library whose count never drops cannot hold the window.
  static constexpr int kMaxPullPerMessage = 20000;

  TRunWindowLogic(TRunWindowView& view, TRunWindowOutputs& outputs);

  // The devices (null when absent) and the poster of our own messages.
  void setDevices(ExchangeController* first, ExchangeController* second, TabrixController* scoreboard);
  void setSelfPost(platform::TPostMessage post) { selfPost_ = std::move(post); }
  void setEvent(TSportEvent* event) { event_ = event; }
  // The window that owns the clear question.
  void setOwner(void* owner) { owner_ = owner; }

  TRun* activeRun() const { return activeRun_; }
  TRun* displayedRun() const { return displayedRun_; }
  ExchangeController* exchangeController() const { return first_; }
  ExchangeController* secondController() const { return second_; }
  TabrixController* scoreboard() const { return scoreboard_; }
  int controllerConnected() const { return controllerConnected_; }
  int displayType() const { return displayType_; }
  const std::array<RepeaterSlot, 16>& repeaters() const { return repeaters_; }
  // The silence timer gave up on a repeater: drawn red until its next heartbeat.
  void forgetRepeaterHeard(int slot) { repeaters_[static_cast<std::size_t>(slot)].lastHeard = 0; }
  const TRunButtonState& button(TRunButton which) const { return buttons_[static_cast<int>(which)]; }
  std::int64_t heartbeatSecond() const { return heartbeatSecond_; }

  // Frame.
  void setTimedRun(TRun* run);
  void showRun(TRun* run);
  void sbShowActiveClick();
  // F4, F5, F8, F9, F10 while warm-up is enabled; the key is set to 0 when handled.
  void formKeyDown(int& key, const std::function<void()>& manualPass);
  void onScoreboardEvent(std::uintptr_t code, std::intptr_t value);
  void onResultsClientsChanged();
  // The open event is about to go: forget every run.
  void dropRuns();
  // Runs about to be destroyed (a run or group deleted in the event editor): a timed or shown
  // run among them is dropped as dropRuns drops it; other runs stay.
  void dropRunsAmong(const std::vector<TRun*>& runs);

  // Flags.
  void sbWarmupClick();
  void sbGreenFlagClick();
  void sbYellowFlagClick();
  void sbRedFlagClick();
  void sbFinishClick();
  void sbStopClick();
  void sbClearRunClick();
  void updateRunTimerTimer();
  void closeAfterWait(TRun* run);

  // Results (steps that do not draw) and points.
  void refreshResults();
  void bAssignPointsClick();

  // Lights and scoreboard.
  void bLightsOffClick();
  void bStopLightsClick();
  void bStartLightsClick();
  void scoreboardStartCountdown();
  void scoreboardFinish();

  // Controller events.
  void onControllerEvent(std::uintptr_t code, std::intptr_t value);
  std::int32_t pendingPassings() const;
  void fetchPassing(ControllerPassing* passing);

  // Device helpers, nothing when the object is absent.
  void command(std::int32_t code, std::uint64_t argument);
  std::int32_t boardType() const;

 private:
  void setButton(TRunButton which, bool enabled, int image);
  bool activate();
  void announceRun(TRun* run);
  void refreshRunList(TRun* run);
  void addFlagEntry(std::uint32_t flags, const char* utf8Text);
  // Yellow, red and finish: the entry into the active run, then the lists and the focus.
  // False (nothing done) while closing or with no active run.
  bool flagButtonClick(std::uint32_t flags, const char* utf8Text);
  void automaticFinish(TRun* run);
  void finishByLaps(TRun* run);
  void sendRunClock(TRun* run);
  void showIdleClock();
  // Timing: one message takes at most kMaxPullPerMessage records. Drain (the close): all that
  // wait, while the libraries' count drops.
  enum class TPull { Timing, Drain };
  void pullPassings(TPull pull);
  void applyPass(const std::vector<ControllerPassing>& records, TRunHit*& lastAccepted);
  void applySignal(const ControllerPassing& record);
  // The passing into the run; the entry when the intake has just made it, else null.
  static TRunHit* logPassing(TRun* run, const ControllerPassing& record);
  // RMonitor and the practice display hear of a passing logged.
  void announceHit(TRun* run, TRunHit* hit);
  void publishHit(TRun* run, TRunHit* hit);
  void practiceDisplay(TRun* run, TRunHit* hit);
  void heartbeat(TRun* run);
  void repeaterHeartbeat(std::intptr_t value);

  TRunWindowView& view_;
  TRunWindowOutputs& outputs_;
  platform::TPostMessage selfPost_;
  TSportEvent* event_ = nullptr;
  void* owner_ = nullptr;
  ExchangeController* first_ = nullptr;
  ExchangeController* second_ = nullptr;
  TabrixController* scoreboard_ = nullptr;
  TRun* activeRun_ = nullptr;
  TRun* displayedRun_ = nullptr;
  int controllerConnected_ = 0;
  int displayType_ = 0;
  std::array<RepeaterSlot, 16> repeaters_{};
  std::array<TRunButtonState, kRunButtonCount> buttons_{};
  std::int64_t heartbeatSecond_ = 0;
  std::int64_t flushSecond_ = 0;
  bool inTick_ = false;
  bool inPull_ = false;
  bool closing_ = false;
  TRun* closeWaitRun_ = nullptr;
};
