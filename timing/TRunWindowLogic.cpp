#include "timing/TRunWindowLogic.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "core/TRunHit.h"
#include "event/TPointsSchemas.h"
#include "event/TSportEvent.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "platform/Prompts.h"
#include "platform/TextFormat.h"
#include "timing/TControllerHost.h"
#include "timing/TFirstCrossingStart.h"

namespace {

// Clears a flag on the way out, so an early return cannot leave a guard set.
class TGuard {
 public:
  explicit TGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~TGuard() { flag_ = false; }
  TGuard(const TGuard&) = delete;
  TGuard& operator=(const TGuard&) = delete;

 private:
  bool& flag_;
};

std::string clockText(int hours, int minutes, int seconds) {
  return platform::formatText("%d:%02d:%02d", hours, minutes, seconds);
}

std::string hms(std::int32_t seconds) { return clockText(seconds / 3600, seconds / 60 % 60, seconds % 60); }

platform::TDateParts localParts() {
  return platform::decodeDateTime(platform::currentClock().localNow()).value_or(platform::TDateParts{});
}

std::int32_t lastSectorTime(const TRunHit& hit) {
  if (hit.sectorCount <= 0 || hit.sectorCount > 16) return 0;
  return static_cast<std::int32_t>(hit.sectorTimes[hit.sectorCount - 1]);
}

std::int64_t currentSecond() { return static_cast<std::int64_t>(platform::currentClock().systemMs() / 1000); }

// The lap count, run time and start time an automatic finish of the run is given for now.
TRun::TAutoFinish autoFinishFor(const TRun* run) {
  return TRun::TAutoFinish{run->getTotalLaps(), run->getTotalTime(), run->startHitTime()};
}

}  // namespace

TRunWindowLogic::TRunWindowLogic(TRunWindowView& view, TRunWindowOutputs& outputs) : view_(view), outputs_(outputs) {
  buttons_[static_cast<int>(TRunButton::ShowActive)] = {false, 9};
  buttons_[static_cast<int>(TRunButton::Clear)] = {false, 11};
  buttons_[static_cast<int>(TRunButton::Close)] = {false, 7};
}

void TRunWindowLogic::setDevices(ExchangeController* first, ExchangeController* second, TabrixController* scoreboard) {
  first_ = first;
  second_ = second;
  scoreboard_ = scoreboard;
}

void TRunWindowLogic::setButton(TRunButton which, bool enabled, int image) {
  TRunButtonState& state = buttons_[static_cast<int>(which)];
  state = {enabled, image};
  view_.setButton(which, state);
}

// ---- Frame ----

void TRunWindowLogic::setTimedRun(TRun* run) {
  activeRun_ = run;
  if (run == nullptr) return;
  setButton(TRunButton::ShowActive, true, 8);
  // A run being timed must not be wiped by the clear button, which the previous state of
  // the window may have left enabled.
  setButton(TRunButton::Clear, false, 11);
  // A run restored as active after a restart is announced as activation does, so the
  // RMonitor clients know the run and its standings at once: from its stored log, which is
  // read (and classified) first.
  run->hitCount();
  announceRun(run);
  outputs_.commitRecords();
}

void TRunWindowLogic::showRun(TRun* run) {
  const bool changed = run != displayedRun_;
  displayedRun_ = run;
  if (run == nullptr) {
    setButton(TRunButton::Warmup, false, 5);
    setButton(TRunButton::Start, false, 5);
    setButton(TRunButton::Yellow, false, 5);
    setButton(TRunButton::Red, false, 5);
    setButton(TRunButton::Finish, false, 5);
    setButton(TRunButton::Close, false, 7);
    setButton(TRunButton::Clear, false, 11);
    view_.setRunRows(0, false);
    view_.showUnfilter(false);
    // The comments window lists the shown run's comments: with no run it lists none, and a
    // comment being typed there belonged to the run that went.
    view_.showComments(nullptr);
    refreshResults();
    view_.setTimingCaption(platform::ansi("Хронометраж"));
    return;
  }
  const std::string group = event_ != nullptr ? event_->getRunGroupName(run) : run->getGroupName();
  view_.setTimingCaption(platform::ansi("Хронометраж - ") + run->getRunName() + " (" + group + ")");
  view_.showComments(run);
  if (activeRun_ == run) {
    setButton(TRunButton::Warmup, true, 0);
    setButton(TRunButton::Start, true, 1);
    setButton(TRunButton::Yellow, true, 2);
    setButton(TRunButton::Red, true, 3);
    setButton(TRunButton::Finish, true, 4);
    setButton(TRunButton::Close, true, 6);
  } else if (activeRun_ != nullptr) {
    setButton(TRunButton::Warmup, false, 5);
    setButton(TRunButton::Start, false, 5);
    setButton(TRunButton::Yellow, false, 5);
    setButton(TRunButton::Red, false, 5);
    setButton(TRunButton::Finish, false, 5);
    setButton(TRunButton::Close, false, 7);
  } else {
    setButton(TRunButton::Warmup, true, 0);
    setButton(TRunButton::Start, true, 1);
    setButton(TRunButton::Yellow, false, 5);
    setButton(TRunButton::Red, false, 5);
    setButton(TRunButton::Finish, false, 5);
    setButton(TRunButton::Close, false, 7);
    setButton(TRunButton::Clear, true, 10);
  }
  const std::int32_t rows = run->hitCount();
  if (view_.runColumnCount() != run->maxSectorCount() + 9) view_.rebuildRunColumns();
  view_.setRunRows(rows, changed && rows > 0);
  // The filter is the run's own: the button follows the run on screen.
  view_.showUnfilter(run->isLogFilterOn());
  refreshResults();
}

void TRunWindowLogic::sbShowActiveClick() {
  if (activeRun_ != nullptr) showRun(activeRun_);
  view_.focusRunList();
}

void TRunWindowLogic::formKeyDown(int& key, const std::function<void()>& manualPass) {
  if (!button(TRunButton::Warmup).enabled) return;
  switch (key) {
    case 115:
      sbWarmupClick();
      break;
    case 116:
      sbGreenFlagClick();
      break;
    case 119:
      sbFinishClick();
      break;
    case 120:
      sbStopClick();
      break;
    case 121:
      if (manualPass) manualPass();
      break;
    default:
      return;
  }
  key = 0;
}

void TRunWindowLogic::onScoreboardEvent(std::uintptr_t code, std::intptr_t value) {
  if (scoreboard_ == nullptr) return;
  if (code == SCOREBOARD_CONNECTED) {
    view_.setScoreboardStatus(platform::ansi("Табло: подключено, тип ") + std::to_string(value));
  } else if (code == SCOREBOARD_DISCONNECTED) {
    view_.setScoreboardStatus(platform::ansi("Табло: не подключено"));
  }
}

void TRunWindowLogic::onResultsClientsChanged() {
  if (activeRun_ != nullptr) outputs_.setResults(*activeRun_);
}

void TRunWindowLogic::dropRuns() {
  activeRun_ = nullptr;
  closeWaitRun_ = nullptr;
  setButton(TRunButton::ShowActive, false, 9);
  showRun(nullptr);
}

void TRunWindowLogic::dropRunsAmong(const std::vector<TRun*>& runs) {
  const auto among = [&runs](const TRun* run) {
    return run != nullptr && std::find(runs.begin(), runs.end(), run) != runs.end();
  };
  if (among(closeWaitRun_)) closeWaitRun_ = nullptr;
  if (among(activeRun_)) {
    activeRun_ = nullptr;
    setButton(TRunButton::ShowActive, false, 9);
    // The run that stays shown is no longer kept from timing by another one.
    if (!among(displayedRun_) && displayedRun_ != nullptr) showRun(displayedRun_);
  }
  if (among(displayedRun_)) showRun(nullptr);
}

// ---- Activation and flags ----

void TRunWindowLogic::announceRun(TRun* run) {
  outputs_.newRun(run->getRunId(), run->getRunName());
  for (const TRunCompetitor* c : run->bestLapList) {
    outputs_.announceCompetitor(c->getNumber(), c->getName(), static_cast<std::int32_t>(c->getTransponder()),
                                static_cast<std::int32_t>(c->getLastLapTime()), c->getTotalTime());
  }
  for (std::size_t i = 0; i < run->bestLapList.size(); ++i) {
    const TRunCompetitor* c = run->bestLapList[i];
    outputs_.setPracticePosition(static_cast<std::int32_t>(i), static_cast<std::int32_t>(c->getTransponder()),
                                 c->getBestLapNumber(), c->getBestLapTime());
  }
  for (std::size_t i = 0; i < run->classification.size(); ++i) {
    const TRunCompetitor* c = run->classification[i];
    outputs_.setRacePosition(static_cast<std::int32_t>(i), static_cast<std::int32_t>(c->getTransponder()),
                             c->getLaps(), c->getTotalTime());
  }
}

bool TRunWindowLogic::activate() {
  if (activeRun_ != nullptr || displayedRun_ == nullptr) return activeRun_ != nullptr;
  TRun* run = displayedRun_;
  activeRun_ = run;
  run->setRunState(run->getRunState() | RUN_ACTIVE);
  view_.setActiveRunInEvent(run);
  showRun(run);
  view_.repaintSchedules();
  setButton(TRunButton::ShowActive, true, 8);
  setButton(TRunButton::Clear, false, 11);
  announceRun(run);
  for (TRunCompetitor* c : run->competitors) {
    c->invertedDirection = run->invertDirection;
    c->sectorCount = std::max(c->sectorCount, run->sectorCount);
  }
  outputs_.commitRecords();
  return true;
}

void TRunWindowLogic::refreshRunList(TRun* run) {
  if (run == nullptr || run != displayedRun_) return;
  const std::int32_t rows = run->hitCount();
  view_.setRunRows(rows, rows > 0);
}

void TRunWindowLogic::addFlagEntry(std::uint32_t flags, const char* utf8Text) {
  activeRun_->addHit(-1, 0, flags, platform::ansi(utf8Text), 1, 0, 0, 0);
}

void TRunWindowLogic::sbWarmupClick() {
  if (closing_) return;
  activate();
  if (activeRun_ == nullptr) return;
  addFlagEntry(HIT_WARMUP, "Прогрев");
  refreshRunList(displayedRun_);
  refreshResults();
  view_.focusRunList();
  if (scoreboard_ != nullptr) {
    if (boardType() == SCOREBOARD_TYPE_99) {
      scoreboard_->table->finishRun(scoreboard_);
    } else {
      scoreboard_->table->clear(scoreboard_, 1);
    }
  }
}

void TRunWindowLogic::sbGreenFlagClick() {
  if (closing_) return;
  activate();
  TRun* run = activeRun_;
  if (run == nullptr) return;
  const bool byLights = run->getStartMode() == 2;
  if (scoreboard_ != nullptr && byLights) {
    const std::int32_t type = boardType();
    if (type == SCOREBOARD_TYPE_99) {
      scoreboard_->table->startRun(scoreboard_);
    } else if (type == SCOREBOARD_TYPE_123 || type == SCOREBOARD_TYPE_125) {
      scoreboardStartCountdown();
    }
  }
  addFlagEntry(HIT_GREEN, "Старт");
  refreshRunList(displayedRun_);
  view_.focusRunList();
  if (byLights) {
    bStartLightsClick();
  } else {
    bLightsOffClick();
  }
  refreshResults();
}

bool TRunWindowLogic::flagButtonClick(std::uint32_t flags, const char* utf8Text) {
  if (closing_ || activeRun_ == nullptr) return false;
  addFlagEntry(flags, utf8Text);
  refreshRunList(displayedRun_);
  refreshResults();
  view_.focusRunList();
  return true;
}

void TRunWindowLogic::sbYellowFlagClick() { flagButtonClick(HIT_YELLOW, "Желтый флаг"); }

void TRunWindowLogic::sbRedFlagClick() { flagButtonClick(HIT_RED, "Красный флаг"); }

void TRunWindowLogic::sbFinishClick() {
  if (!flagButtonClick(HIT_FINISH, "Финиш")) return;
  bStopLightsClick();
  scoreboardFinish();
}

void TRunWindowLogic::sbStopClick() {
  TRun* run = activeRun_;
  if (run == nullptr || run != displayedRun_ || closing_) return;
  // Passings still waiting in the libraries were timed before the close: they all go in first.
  pullPassings(TPull::Drain);
  if (activeRun_ != run || displayedRun_ != run || closing_) return;
  TGuard closing(closing_);
  closeWaitRun_ = nullptr;
  addFlagEntry(HIT_CLOSED, "Заезд закрыт");
  refreshRunList(run);
  run->setRunState(run->getRunState() & ~RUN_ACTIVE);
  if (!run->pointsSchemaName.empty()) {
    bAssignPointsClick();
    // The points dialog is modal: the event may have gone meanwhile.
    if (activeRun_ != run) return;
  }
  view_.setActiveRunInEvent(nullptr);
  activeRun_ = nullptr;
  setButton(TRunButton::ShowActive, false, 9);
  setButton(TRunButton::Clear, true, 10);
  showRun(displayedRun_);
  view_.repaintSchedules();
  if (first_ != nullptr) first_->table->runClosed(first_);
  view_.recalcRegistrationResults();
}

void TRunWindowLogic::closeAfterWait(TRun* run) {
  if (run == nullptr || run != closeWaitRun_) return;
  closeWaitRun_ = nullptr;
  if (activeRun_ == run) sbStopClick();
}

void TRunWindowLogic::sbClearRunClick() {
  TRun* run = displayedRun_;
  if (run != nullptr) {
    const platform::TPromptAnswer answer =
        platform::showPrompt(owner_, platform::ansi("Точно очистить заезд?\r\nВся информация будет утеряна."),
                             platform::ansi("Подтверждение"), platform::TPromptIcon::Warning,
                             platform::TPromptButtons::YesNo);
    // While the question was open a start-box signal may have made a run active, or the
    // event may have gone: clear only the run that was asked about, and never a timed one.
    if (answer == platform::TPromptAnswer::Yes && displayedRun_ == run && activeRun_ == nullptr) {
      run->clearRun();
      refreshResults();
      view_.setRunRows(run->hitCount(), false);
      view_.repaintRunList();
      if (event_ != nullptr) event_->save(std::string(), 0);
      view_.repaintSchedules();
    }
  }
  view_.focusRunList();
}

// ---- Results and points ----

void TRunWindowLogic::refreshResults() {
  view_.showResults(displayedRun_);
  if (displayedRun_ == nullptr) return;
  if (activeRun_ != nullptr) {
    outputs_.setRunInfo(*activeRun_);
    outputs_.setResults(*activeRun_);
  }
}

void TRunWindowLogic::bAssignPointsClick() {
  TRun* run = displayedRun_;
  const TPointsScheme* schema = nullptr;
  if (run != nullptr && !run->pointsSchemaName.empty() && event_ != nullptr && event_->pointsSchemas != nullptr) {
    const TPointsSchemas& schemas = *event_->pointsSchemas;
    for (std::int32_t i = 0; i < schemas.schemaCount(); ++i) {
      if (schemas.getSchemaName(i) == run->pointsSchemaName) {
        schema = schemas.getSchema(i);
        break;
      }
    }
  }
  if (schema != nullptr) {
    for (std::int32_t i = 0; i < run->competitorCount(); ++i) {
      run->getCompetitor(static_cast<std::uint32_t>(i))->setPoints(event_->pointsSchemas->pointsForPlace(schema->id, i));
    }
    view_.repaintResults();
    return;
  }
  view_.openPointsDialog(run);
}

// ---- Lights and scoreboard ----

void TRunWindowLogic::command(std::int32_t code, std::uint64_t argument) {
  if (first_ != nullptr) first_->table->command(first_, code, argument);
}

std::int32_t TRunWindowLogic::boardType() const {
  return scoreboard_ != nullptr ? scoreboard_->table->boardType(scoreboard_) : 0;
}

void TRunWindowLogic::bLightsOffClick() { command(CMD_LIGHTS_OFF, 0); }

void TRunWindowLogic::bStopLightsClick() { command(CMD_LIGHTS_MASK, 0x1F); }

void TRunWindowLogic::bStartLightsClick() {
  if (displayType_ == 2 || displayType_ == 3) {
    command(CMD_LIGHTS_SEQUENCE, controllerLightsSequence());
  } else {
    command(CMD_LIGHTS_MASK, 0);
  }
}

void TRunWindowLogic::scoreboardStartCountdown() {
  if (scoreboard_ != nullptr) scoreboard_->table->startCountdown(scoreboard_);
}

void TRunWindowLogic::scoreboardFinish() {
  if (scoreboard_ != nullptr) scoreboard_->table->finishRun(scoreboard_);
}

// ---- The run timer ----

void TRunWindowLogic::updateRunTimerTimer() {
  if (inTick_) return;
  TGuard ticking(inTick_);
  const platform::TDateParts now = localParts();
  view_.setCurrentTime(platform::formatText("%02d:%02d:%02d", now.hour, now.minute, now.second));
  if (activeRun_ == nullptr) {
    showIdleClock();
    view_.drawRunState(TRunStateBox{});
    return;
  }
  if (!closing_ && closeWaitRun_ == nullptr) automaticFinish(activeRun_);
  TRun* run = activeRun_;
  if (run == nullptr) {
    view_.drawRunState(TRunStateBox{});
    return;
  }
  const std::int32_t e = run->elapsedTime() / 1000;
  TRunStateBox box;
  box.active = true;
  box.elapsedCaption = platform::ansi("Время заезда");
  box.elapsedValue = hms(e);
  if (run->getFinishMode() == 2) {
    box.secondCaption = platform::ansi("Осталось времени");
    box.secondValue = hms(run->timeToGo() / 1000);
  } else if (run->getFinishMode() == 1) {
    box.secondCaption = platform::ansi("Осталось кругов");
    box.secondValue = platform::formatText("%d", run->lapsToGo());
  }
  sendRunClock(run);
  const std::int64_t second = currentSecond();
  if ((run->getRunState() & RUN_ACTIVE) != 0 && second != heartbeatSecond_) {
    heartbeat(run);
    heartbeatSecond_ = second;
    outputs_.setRunInfo(*run);
  }
  if (second != flushSecond_) {
    flushSecond_ = second;
    run->flushHits();
  }
  view_.drawRunState(box);
}

void TRunWindowLogic::heartbeat(TRun* run) {
  outputs_.setHeartbeat(run->getFinishMode() == 1 ? run->lapsToGo() : -1,
                        run->getFinishMode() == 2 ? run->timeToGo() / 1000 : -1, run->elapsedTime() / 1000,
                        run->flagState());
}

void TRunWindowLogic::automaticFinish(TRun* run) {
  const std::int32_t state = run->getRunState();
  if ((state & RUN_FINISHED) != 0) return;
  // The finish this tick would give was given already and the operator deleted it: it stays
  // deleted until the lap count or the run time changes or a new start is given, also after a
  // restart (the run keeps what was given with its log).
  if (run->autoFinishGiven == autoFinishFor(run)) return;
  if (run->getFinishMode() == 1) {
    finishByLaps(run);
    return;
  }
  if (run->getFinishMode() != 2 || run->timeToGo() >= 1000) return;
  // Without a start entry there is no moment to finish at: a run only warmed up would get
  // an entry dated at the epoch.
  if (!run->isStarted() || run->startHitTime() == 0) return;
  const std::int64_t end = static_cast<std::int64_t>(run->startHitTime()) + run->getTotalTime();
  if (run->getExtraLaps() == 0) {
    // Before the entry: the finish entry rewrites the hits file, which takes both at once.
    run->autoFinishGiven = autoFinishFor(run);
    run->addHit(end, 0, HIT_FINISH, platform::ansi("Финиш"), 1, 0, 0, 0);
    if (run->closeImmediately != 0) {
      closeWaitRun_ = run;
      view_.startCloseWait(run, 1000);
    }
    if (activeRun_ == run && displayedRun_ == run) {
      refreshRunList(run);
      refreshResults();
    }
    bStopLightsClick();
    if (scoreboard_ != nullptr) scoreboard_->table->finishRun(scoreboard_);
  } else if ((state & RUN_TIME_EXPIRED) == 0) {
    run->addHit(end, 0, HIT_TIME_EXPIRED, platform::ansi("Время заезда вышло"), 1, 0, 0, 0);
    if (displayedRun_ == run) {
      refreshRunList(run);
      refreshResults();
    }
  } else {
    finishByLaps(run);
  }
}

void TRunWindowLogic::finishByLaps(TRun* run) {
  TRunCompetitor* leader = run->leader();
  const std::int32_t total = run->getTotalLaps();
  // A lap count of 0 (typed, or left empty on a new run) sets no distance: the leader's
  // first crossing would finish the run.
  if (total <= 0 || leader == nullptr || leader->getLaps() < total) return;
  const std::uint64_t crossing = leader->lapCrossingTime(total);
  if (crossing == 0) return;
  run->autoFinishGiven = autoFinishFor(run);
  run->addHit(static_cast<std::int64_t>(crossing) - 1, 0, HIT_FINISH, platform::ansi("Финиш"), 1, 0, 0, 0);
  std::vector<TRunHit*> entries;
  for (const auto& state : leader->states()) entries.push_back(state.entry);
  for (TRunHit* entry : entries) leader->processHit(entry, run->getMinLapTime(), run->getZeroLap());
  run->sortCompetitors();
  if (displayedRun_ == run) {
    refreshRunList(run);
    refreshResults();
  }
  bStopLightsClick();
  scoreboardFinish();
}

void TRunWindowLogic::sendRunClock(TRun* run) {
  const std::int32_t d = displayType_;
  const bool unfinished = (run->getRunState() & RUN_FINISHED) == 0;
  const std::int32_t elapsed = run->elapsedTime();
  const bool waitOver = run->getStartMode() == 2 ? elapsed > 5000 : elapsed > 0;
  const std::int32_t e = elapsed / 1000;
  const std::int32_t r = run->timeToGo() / 1000;
  auto text = [this](const std::string& value) { command(CMD_DISPLAY_TEXT, controllerPackText(value.c_str())); };
  auto seconds = [this](std::int32_t value) {
    command(CMD_DISPLAY_SECONDS, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
  };
  switch (run->getFinishMode()) {
    case 2:
      if (scoreboard_ != nullptr && unfinished) scoreboard_->table->showSeconds(scoreboard_, r);
      if (first_ == nullptr) return;
      if (d == 1 && unfinished) {
        text(r < 3600 ? platform::formatText("%02d:%02d", r / 60, r % 60)
                      : platform::formatText("%02d:%02d", r / 3600, r / 60 % 60));
      } else if (d != 1 && waitOver && unfinished) {
        if (d < 2) {
          seconds(r);
        } else {
          text(hms(r));
        }
      }
      break;
    case 1:
      if (scoreboard_ != nullptr && boardType() == SCOREBOARD_TYPE_125) scoreboard_->table->showSeconds(scoreboard_, e);
      if (first_ == nullptr || !unfinished) return;
      if (d < 2) {
        const std::int32_t laps = std::clamp(run->leaderLaps(), 0, std::max(0, run->getTotalLaps()));
        text(platform::formatText("%3d/%d", laps, run->getTotalLaps()));
      } else {
        text(platform::formatText("%4d", run->lapsToGo()));
      }
      break;
    case 0:
      if (scoreboard_ != nullptr && unfinished) {
        scoreboard_->table->showSeconds(scoreboard_, boardType() == SCOREBOARD_TYPE_99 ? -1 : e);
      }
      if (first_ == nullptr) return;
      if (d == 1 && unfinished) {
        const std::int32_t shown = std::min(e, 5999);
        text(platform::formatText("%02d:%02d", shown / 60, shown % 60));
      } else if (d != 1 && waitOver && unfinished) {
        if (d < 2) {
          seconds(e);
        } else {
          text(hms(e));
        }
      }
      break;
    default:
      break;
  }
}

void TRunWindowLogic::showIdleClock() {
  const platform::TDateParts now = localParts();
  if (scoreboard_ != nullptr && boardType() == SCOREBOARD_TYPE_99) {
    const std::string line =
        std::string(14, ' ') + '\t' + platform::formatText("%02d:%02d:%02d", now.hour, now.minute, now.second);
    const std::u16string wide(line.begin(), line.end());
    scoreboard_->table->showText(scoreboard_, wide.c_str(), 0, 0, 1);
  }
  if (first_ != nullptr && displayType_ == 1) {
    command(CMD_DISPLAY_TEXT, controllerPackText(platform::formatText("%02d:%02d", now.hour, now.minute).c_str()));
  }
}

// ---- Controller events ----

void TRunWindowLogic::onControllerEvent(std::uintptr_t code, std::intptr_t value) {
  switch (code) {
    case CONTROLLER_CONNECTED:
      view_.setControllerStatus(platform::ansi("Контроллер хронометража: подключен"));
      controllerConnected_ = 1;
      break;
    case CONTROLLER_DISCONNECTED:
      view_.setControllerStatus(platform::ansi("Контроллер хронометража: не подключен"));
      controllerConnected_ = 0;
      break;
    case CONTROLLER_PASSINGS:
      pullPassings(TPull::Timing);
      break;
    case CONTROLLER_DISPLAY_TYPE:
      displayType_ = static_cast<int>(value);
      break;
    case CONTROLLER_REPEATER:
      repeaterHeartbeat(value);
      break;
    default:
      break;
  }
}

void TRunWindowLogic::repeaterHeartbeat(std::intptr_t value) {
  const int number = controllerRepeaterNumber(value);
  if (number < 1 || number > 14) return;
  RepeaterSlot& slot = repeaters_[static_cast<std::size_t>(number - 1)];
  if (slot.number == 0) {
    view_.addRepeaterPanel(number - 1);
    slot.panel = number - 1;
  }
  slot.number = number;
  slot.status = controllerRepeaterStatus(value);
  slot.lastHeard = static_cast<std::int32_t>(currentSecond());
  std::move(slot.history.begin() + 1, slot.history.end(), slot.history.begin());
  slot.history.back() = slot.status;
  ++slot.heartbeats;
  view_.setRepeaterText(number - 1, platform::ansi("Ретранслятор №") + std::to_string(number));
}

std::int32_t TRunWindowLogic::pendingPassings() const {
  std::int32_t n = 0;
  if (first_ != nullptr) n += std::max(0, first_->table->pendingCount(first_));
  if (second_ != nullptr) n += std::max(0, second_->table->pendingCount(second_));
  return n;
}

void TRunWindowLogic::fetchPassing(ControllerPassing* passing) {
  if (first_ != nullptr && first_->table->pendingCount(first_) > 0) {
    first_->table->takePassing(first_, passing);
  } else if (second_ != nullptr && second_->table->pendingCount(second_) > 0) {
    second_->table->takePassing(second_, passing);
  } else {
    passing->transponder = -1;
  }
}

void TRunWindowLogic::pullPassings(TPull pull) {
  if (first_ == nullptr && second_ == nullptr) return;
  // A nested message (from a modal loop opened by a handler) leaves the records to the pull
  // already running, which reads the count again before it ends.
  if (inPull_) return;
  TGuard pulling(inPull_);
  const bool atEnd = view_.runListAtEnd();
  std::int32_t n = pendingPassings();
  if (n == 0) return;
  TRunHit* lastAccepted = nullptr;
  int budget = kMaxPullPerMessage;
  bool more = false;
  std::vector<ControllerPassing> records;
  while (n > 0) {
    // The pass is taken whole before it is applied, so a run started by its first competitor
    // can take the pass's earliest crossing for its start, whichever controller holds it.
    records.clear();
    const std::int32_t before = n;
    for (std::int32_t i = 0; i < n && budget > 0; ++i, --budget) {
      ControllerPassing record{};
      fetchPassing(&record);
      records.push_back(record);
    }
    applyPass(records, lastAccepted);
    n = pendingPassings();
    if (n > 0 && budget == 0) {
      // At the close every passing waiting goes in before the close entry, however many: a
      // library whose count drops as we take is emptied. One whose count does not drop is
      // left to the next message, as in timing.
      if (pull == TPull::Drain && n < before) {
        budget = kMaxPullPerMessage;
        continue;
      }
      more = true;
      break;
    }
  }
  if (TRun* run = activeRun_; run != nullptr) {
    run->sortCompetitors();
    for (std::size_t i = 0; i < run->bestLapList.size(); ++i) {
      const TRunCompetitor* c = run->bestLapList[i];
      outputs_.setPracticePosition(static_cast<std::int32_t>(i), static_cast<std::int32_t>(c->getTransponder()),
                                   c->getBestLapNumber(), c->getBestLapTime());
    }
    for (std::size_t i = 0; i < run->classification.size(); ++i) {
      const TRunCompetitor* c = run->classification[i];
      outputs_.setRacePosition(static_cast<std::int32_t>(i), static_cast<std::int32_t>(c->getTransponder()),
                               c->getLaps(), c->getTotalTime());
    }
    if (lastAccepted != nullptr && lastAccepted->position == 1) heartbeat(run);
    outputs_.commitRecords();
    if ((run->getRunState() & RUN_FINISHED) == 0) view_.refreshScoreboard();
  }
  if (TRun* shown = displayedRun_; shown != nullptr) {
    if (view_.showSectors() && view_.runColumnCount() != shown->maxSectorCount() + 9) view_.rebuildRunColumns();
    const std::int32_t rows = shown->hitCount();
    view_.setRunRows(rows, rows > 0 && atEnd);
    view_.repaintRunList();
    refreshResults();
  }
  // A library whose count does not drop would keep us here for ever; the rest of the
  // records come with the next message, and the window keeps painting and ticking between.
  if (more && selfPost_) selfPost_(WM_CONTROLLER_EVENT, CONTROLLER_PASSINGS, 0);
}

void TRunWindowLogic::applyPass(const std::vector<ControllerPassing>& records, TRunHit*& lastAccepted) {
  // A run started by its first competitor starts at the earliest passing of the pass that the
  // intake takes. Until then the passings taken wait to be announced: their race times count
  // from the start's final place. A start-box signal or a start-time record between them ends
  // one stretch and begins the next, as they change the start themselves.
  std::optional<TFirstCrossingStart> start;
  TRun* stretchRun = nullptr;
  std::vector<TRunHit*> held;
  const auto settle = [&] {
    if (!start) return;
    start->settle();
    for (TRunHit* hit : held) announceHit(stretchRun, hit);
    held.clear();
    start.reset();
  };
  // A record dropped by its kind ends nothing here: the records after it are taken already
  // and would be the next pass's first.
  for (const ControllerPassing& record : records) {
    if (record.transponder == -1) continue;
    if (record.transponder == TRANSPONDER_SIGNAL) {
      settle();
      applySignal(record);
      continue;
    }
    TRun* run = activeRun_;
    if (run == nullptr || (record.kind & 0x70) == 0x70) continue;
    if (record.transponder == TRANSPONDER_START_TIME) {
      settle();
      run->addHit(record.time, TRANSPONDER_START_TIME, HIT_PASSING, std::string(), 1, record.battery, record.kind, 0);
      continue;
    }
    if (!start) {
      start.emplace(run);
      stretchRun = run;
    }
    TRunHit* hit = logPassing(run, record);
    if (hit == nullptr) continue;
    lastAccepted = hit;
    start->taken(hit);
    if (start->waiting()) {
      held.push_back(hit);
    } else {
      announceHit(run, hit);
    }
  }
  settle();
}

void TRunWindowLogic::applySignal(const ControllerPassing& record) {
  const std::uint16_t kind = record.kind;
  const bool start = kind == 1 || kind == 4;
  const bool finish = kind == 2 || kind == 3;
  if (TRun* run = activeRun_; run != nullptr) {
    if (start && run->isStarted() == 0) sbGreenFlagClick();
    // Finished in the current session: a finish of an earlier session does not count.
    if (finish && (run->getRunState() & RUN_FINISHED) == 0) sbFinishClick();
  }
  if (first_ != nullptr) {
    if (finish) {
      command(CMD_LIGHTS_MASK, 0x1F);
    } else if (start) {
      command(CMD_LIGHTS_SEQUENCE, 0);
      if (activeRun_ == nullptr && displayedRun_ != nullptr && displayedRun_->hasNoHits() != 0) sbGreenFlagClick();
    }
  }
}

TRunHit* TRunWindowLogic::logPassing(TRun* run, const ControllerPassing& record) {
  const std::size_t logged = run->runLog().size();
  TRunHit* hit = run->addHit(record.time, static_cast<std::uint32_t>(record.transponder), HIT_PASSING, std::string(), 1,
                             record.battery, record.kind, 0);
  // Only a passing the intake has just made is news: a passing delivered again gives back the
  // entry logged the first time.
  if (hit == nullptr || run->runLog().size() == logged || (hit->flags & HIT_PASSING) == 0) return nullptr;
  return hit;
}

void TRunWindowLogic::announceHit(TRun* run, TRunHit* hit) {
  publishHit(run, hit);
  practiceDisplay(run, hit);
}

void TRunWindowLogic::publishHit(TRun* run, TRunHit* hit) {
  const std::int32_t number = hit->getCompetitorNumber();
  const std::string& name = hit->getText();
  const auto transponder = static_cast<std::int32_t>(hit->transponder);
  // Before the start there is no race time: the difference to a missing start entry would
  // be the epoch.
  const std::uint64_t start = run->startHitTime();
  const std::int32_t raceTime = run->isStarted() != 0 && start != 0 && hit->time >= start
                                    ? static_cast<std::int32_t>(static_cast<std::uint32_t>(hit->time - start))
                                    : 0;
  if ((hit->flags & HIT_SECTOR) != 0) {
    outputs_.addPassingEx(number, name, transponder, lastSectorTime(*hit), raceTime, hit->sectorText());
  } else if ((hit->flags & HIT_PIT_IN) != 0) {
    outputs_.addPassingEx(number, name, transponder, 0, raceTime, "PITIN");
  } else if ((hit->flags & HIT_PIT_OUT) != 0) {
    outputs_.addPassingEx(number, name, transponder, 0, raceTime, "PITOUT");
  } else {
    if (hit->sectorCount > 0) {
      outputs_.addPassingEx(number, name, transponder, lastSectorTime(*hit), raceTime,
                            "S" + std::to_string(hit->sectorCount));
    }
    outputs_.addPassing(number, name, transponder, static_cast<std::int32_t>(hit->lapTime),
                        hit->competitor != nullptr ? hit->competitor->getTotalTime() : 0);
  }
}

void TRunWindowLogic::practiceDisplay(TRun* run, TRunHit* hit) {
  if (run->getRunMode() != 0 || first_ == nullptr || displayType_ != 1) return;
  const std::int32_t number = hit->competitor != nullptr ? hit->competitor->getNumber() : 0;
  const std::string text = practiceDisplayText(number, static_cast<std::int32_t>(hit->transponder));
  command(CMD_DISPLAY_NUMBER, controllerPackText(text.c_str()));
}
