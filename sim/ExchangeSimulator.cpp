// A timing controller without hardware: plays a script or a generated race, posting what a
// decoder driver would post, from its own thread. Built twice, as vantorsexchange.so and as
// ostavcontroller.so, each with its own state.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "sim/SimControl.h"
#include "sim/SimLog.h"
#include "sim/SimScript.h"
#include "sim/SimWorker.h"
#include "timing/ControllerInterface.h"

#ifndef SIM_MODULE_NAME
#error "SIM_MODULE_NAME names the library file"
#endif

namespace {

// Stands in for a timing controller: it logs the commands it is sent and feeds the program events
// and passings. The create function wraps an engine in the object the program calls through a
// table, and the simctl functions reach the newest engine through the module's shared pointer.
// Scripts and generated races go to the engine's worker, which hands them back in batches; their
// passings join a queue and their events go to the program's post function. The program then takes
// passings out one by one. Playing, posting and queueing need a live controller, while the log
// works without one.
class ExchangeEngine;

// Process-wide state of this library: never destroyed, so a thread left running at exit
// finds it intact.
struct Module {
  // Shared by all controllers of the library and not cleared by create or destroy, so it can still
  // be read after a controller is gone.
  sim::SimLog log{SIM_MODULE_NAME};
  std::mutex mutex;  // guards current
  // The engine the simctl functions act on: the last one created, or null once that one is
  // destroyed, even if an older controller still lives.
  std::shared_ptr<ExchangeEngine> current;
};

// The first call builds the state, and the language guarantees that this happens once even when
// threads race for it.
Module& module() {
  static Module* instance = new Module;
  return *instance;
}

// Joins two sides: the worker thread fills the queue and posts, while the program counts and takes
// passings through the table. What both sides touch is held under mutex_.
class ExchangeEngine {
 public:
  // The worker's function captures this, so an engine must stay at one address. Construction does
  // not start the worker; the create function calls start() on it afterwards.
  ExchangeEngine(ControllerPost post, void* context)
      : post_(post),
        context_(context),
        worker_([this](const std::vector<sim::SimEvent>& batch) { playBatch(batch); }) {}

  sim::SimWorker& worker() { return worker_; }

  std::int32_t pendingCount() {
    std::lock_guard lock(mutex_);
    // Clamped because the interface counts in 32 bits; a plain cast of a larger size could come
    // out negative.
    return static_cast<std::int32_t>(std::min<std::size_t>(pending_.size(), INT32_MAX));
  }

  void takePassing(ControllerPassing* passing) {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) {
      *passing = ControllerPassing{};
      // An empty queue gives a zeroed passing with transponder -1, which is how a caller that
      // pulls until nothing is left knows to stop.
      passing->transponder = -1;
      return;
    }
    *passing = pending_.front();
    pending_.pop_front();
  }

  void queue(const ControllerPassing& passing) {
    std::lock_guard lock(mutex_);
    pending_.push_back(passing);
  }

  void setScoreboardCallback(TabrixExchangeCallback callback, TabrixController* scoreboard) {
    std::lock_guard lock(mutex_);
    callback_ = callback;
    scoreboard_ = scoreboard;
  }

  // On the worker thread.
  bool callScoreboard(std::int32_t code, const void* data, std::int32_t size) {
    TabrixExchangeCallback callback = nullptr;
    TabrixController* scoreboard = nullptr;
    {
      // The pair is copied under the lock and called after it is released. The callback may come
      // back into this controller, for instance to count passings, and would deadlock if mutex_
      // were still held.
      std::lock_guard lock(mutex_);
      callback = callback_;
      scoreboard = scoreboard_;
    }
    if (callback == nullptr) {
      return false;
    }
    callback(scoreboard, code, data, size);
    return true;
  }

  // On the worker thread.
  void postEvent(std::uint64_t wParam, std::int64_t lParam) { post_(context_, WM_CONTROLLER_EVENT, wParam, lParam); }

  void play(std::vector<sim::SimEvent> events, std::int64_t baseTime, bool realTime) {
    for (sim::SimEvent& event : events) {
      // The stamp is when the car passed, not when the event is delivered. With baseTime 1000, at
      // 500 and late 200, the passing carries 1300 although its place in the play is 1500.
      event.passing.time = baseTime + event.at - event.late;
    }
    worker_.play(std::move(events), realTime);
  }

 private:
  // One time's events, on the worker thread: the passings are queued before the one
  // CONTROLLER_PASSINGS of the batch goes out, so the program finds them when it pulls.
  void playBatch(const std::vector<sim::SimEvent>& batch) {
    {
      std::lock_guard lock(mutex_);
      for (const sim::SimEvent& event : batch) {
        if (event.kind == sim::SimEvent::Kind::Passing) {
          pending_.push_back(event.passing);
        }
      }
    }
    // From here on the lock is free, since a post handler may take passings at once. A batch of
    // Passing, Connect, Passing queues two passings but posts two messages: CONTROLLER_PASSINGS at
    // the first passing, then CONTROLLER_CONNECTED.
    bool passingsPosted = false;
    for (const sim::SimEvent& event : batch) {
      switch (event.kind) {
        case sim::SimEvent::Kind::Connect:
          postEvent(CONTROLLER_CONNECTED, 0);
          break;
        case sim::SimEvent::Kind::Disconnect:
          postEvent(CONTROLLER_DISCONNECTED, 0);
          break;
        case sim::SimEvent::Kind::Display:
          postEvent(CONTROLLER_DISPLAY_TYPE, event.value);
          break;
        case sim::SimEvent::Kind::Repeater:
          postEvent(CONTROLLER_REPEATER, event.value);
          break;
        case sim::SimEvent::Kind::Passing:
          if (!passingsPosted) {
            postEvent(CONTROLLER_PASSINGS, 0);
            passingsPosted = true;
          }
          break;
      }
    }
  }

  // Set once in the constructor and const, so the worker reads these two without the lock.
  const ControllerPost post_;
  void* const context_;
  std::mutex mutex_;  // guards the queue and the scoreboard callback
  std::deque<ControllerPassing> pending_;
  TabrixExchangeCallback callback_ = nullptr;
  TabrixController* scoreboard_ = nullptr;
  sim::SimWorker worker_;  // last: its thread ends before the rest goes
};

struct SimExchange : ExchangeController {
  std::shared_ptr<ExchangeEngine> engine;
};

// The cast holds only for objects made by this library's create function and not yet destroyed;
// self is not checked.
ExchangeEngine& engineOf(ExchangeController* self) { return *static_cast<SimExchange*>(self)->engine; }

// Returns a share of its own, so the engine outlives the caller's work even if the controller is
// destroyed meanwhile.
std::shared_ptr<ExchangeEngine> currentEngine() {
  std::lock_guard lock(module().mutex);
  return module().current;
}

// The bytes of a display text, quoted, as far as the padding starts.
std::string quotedText(std::uint64_t argument) {
  std::uint8_t bytes[8];
  controllerArgumentBytes(argument, bytes);
  std::size_t length = 8;
  // Only zeros at the end count as padding. Bytes 41 00 42 followed by five zeros give "A\x00B",
  // and an argument of all zeros gives an empty pair of quotes.
  while (length > 0 && bytes[length - 1] == 0) {
    --length;
  }
  std::string text = "\"";
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t c = bytes[i];
    // Quotes and backslashes are escaped too, so a logged text cannot be mistaken for its own
    // closing quote or for an escape.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      text += escaped;
    }
  }
  return text + "\"";
}

std::string commandLine(std::int32_t code, std::uint64_t argument) {
  std::string line = "command " + std::to_string(code) + " ";
  if (code == CMD_DISPLAY_TEXT || code == CMD_DISPLAY_NUMBER) {
    return line + quotedText(argument);
  }
  // A zero argument falls through and is logged as the number 0 instead of eight zero bytes.
  if (code == CMD_LIGHTS_SEQUENCE && argument != 0) {
    std::uint8_t bytes[8];
    controllerArgumentBytes(argument, bytes);
    return line + sim::hex(bytes, 8);
  }
  // Read as signed, so an argument with all bits set is logged as -1.
  return line + std::to_string(static_cast<std::int64_t>(argument));
}

// Like the other table functions, it catches everything, so no exception reaches the caller across
// the library boundary; a failure reads as an empty queue.
std::int32_t pendingCount(ExchangeController* self) {
  try {
    return engineOf(self).pendingCount();
  } catch (...) {
    return 0;
  }
}

void takePassing(ExchangeController* self, ControllerPassing* passing) {
  try {
    engineOf(self).takePassing(passing);
  } catch (...) {
  }
}

void command(ExchangeController*, std::int32_t code, std::uint64_t argument) {
  try {
    module().log.add(commandLine(code, argument));
  } catch (...) {
  }
}

void setScoreboardCallback(ExchangeController* self, TabrixExchangeCallback callback, TabrixController* scoreboard) {
  try {
    engineOf(self).setScoreboardCallback(callback, scoreboard);
    module().log.add("setScoreboardCallback");
  } catch (...) {
  }
}

// The code is only logged. Passings already queued stay there and can still be taken.
void stop(ExchangeController* self, std::int32_t code) {
  try {
    module().log.add("stop " + std::to_string(code));
    engineOf(self).worker().stopPlay();
  } catch (...) {
  }
}

void runClosed(ExchangeController*) {
  try {
    module().log.add("runClosed");
  } catch (...) {
  }
}

// The entries are matched by position, so their order must follow the table's declaration. One
// constant table serves all controllers.
constexpr ExchangeControllerTable kTable{EXCHANGE_CONTROLLER_VERSION,
                                         sizeof(ExchangeControllerTable),
                                         pendingCount,
                                         takePassing,
                                         command,
                                         setScoreboardCallback,
                                         stop,
                                         runClosed};

// A demo plays what the environment names, in real time; only the first controller reads it,
// so a second one does not double every passing.
void playFromEnvironment(ExchangeEngine& engine) {
  if (std::string(SIM_MODULE_NAME) != "vantorsexchange") {
    return;
  }
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // A script takes precedence: once this variable is non-empty, the race variable is not looked
  // at, even if the script cannot be read or parsed.
  if (const char* path = std::getenv("KESTROVA_SIM_SCRIPT"); path != nullptr && path[0] != '\0') {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::vector<sim::SimEvent> events;
    std::string error;
    if (!file) {
      std::fprintf(stderr, "%s simulator: cannot read the script %s\n", SIM_MODULE_NAME, path);
    } else if (!sim::parseScript(text.str(), events, error)) {
      std::fprintf(stderr, "%s simulator: %s %s; nothing plays\n", SIM_MODULE_NAME, path, error.c_str());
    } else {
      engine.play(std::move(events), now, true);
    }
    return;
  }
  if (const char* race = std::getenv("KESTROVA_SIM_RACE"); race != nullptr) {
    std::vector<std::int32_t> transponders;
    if (!sim::parseTransponderList(race, transponders)) {
      std::fprintf(stderr, "%s simulator: KESTROVA_SIM_RACE \"%s\" is no transponder list such as 101-112\n",
                   SIM_MODULE_NAME, race);
      return;
    }
    std::uint32_t seed = 1;
    if (const char* seedText = std::getenv("KESTROVA_SIM_SEED"); seedText != nullptr) {
      // Text that is not a number gives seed 0, while an unset variable leaves 1.
      seed = static_cast<std::uint32_t>(std::strtoul(seedText, nullptr, 10));
    }
    engine.play(sim::generateRace(seed, transponders), now, true);
  }
}

}  // namespace

extern "C" {

// The post function may be called from the worker before this returns, because an environment
// script starts playing here; context must be ready by then. The caller owns the object and gives
// it back through the destroy function.
int32_t _createVantorsExchangeController(ExchangeController** object, ControllerPost post, void* context) {
  if (object == nullptr) {
    return -1;
  }
  *object = nullptr;
  if (post == nullptr) {
    return -1;
  }
  try {
    auto engine = std::make_shared<ExchangeEngine>(post, context);
    engine->worker().start();
    auto* simulator = new SimExchange;
    simulator->table = &kTable;
    simulator->engine = engine;
    {
      std::lock_guard lock(module().mutex);
      module().current = engine;
    }
    module().log.add("create");
    playFromEnvironment(*engine);
    *object = simulator;
    return 0;
  } catch (...) {
    return -1;
  }
}

int32_t _destroyVantorsExchangeController(ExchangeController** object) {
  if (object == nullptr || *object == nullptr) {
    return 0;
  }
  try {
    auto* simulator = static_cast<SimExchange*>(*object);
    *object = nullptr;
    {
      std::lock_guard lock(module().mutex);
      // With controllers A and then B created, destroying A must leave B current, so the pointer
      // is cleared only if it is this one's engine.
      if (module().current == simulator->engine) {
        module().current.reset();
      }
    }
    // Finished explicitly, because deleting the simulator drops only one share and a simctl call
    // may still hold another.
    simulator->engine->worker().finish();
    module().log.add("destroy");
    delete simulator;
    return 0;
  } catch (...) {
    return -1;
  }
}

void simctl_setJournal(SimJournal journal, void* context) { module().log.setJournal(journal, context); }

int32_t simctl_log(char* buffer, int32_t size) {
  try {
    return module().log.copyTo(buffer, size);
  } catch (...) {
    return -1;
  }
}

void simctl_clearLog(void) { module().log.clear(); }

int32_t simctl_post(uint64_t wParam, int64_t lParam) {
  try {
    std::shared_ptr<ExchangeEngine> engine = currentEngine();
    if (!engine) {
      return -1;
    }
    ExchangeEngine* target = engine.get();
    return engine->worker().run([target, wParam, lParam] { target->postEvent(wParam, lParam); }, true) ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

// Returns -1 both when there is no controller and when the worker refuses.
int32_t simctl_advance(int64_t ms) {
  try {
    std::shared_ptr<ExchangeEngine> engine = currentEngine();
    return engine && engine->worker().advance(ms) ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

// Returns -1 without a controller or script and -2 when the script does not parse; then nothing
// plays and the message is cut to fit, so an errorSize of 8 holds at most 7 characters.
int32_t simctl_playScript(const char* script, int64_t baseTime, char* error, int32_t errorSize) {
  try {
    std::shared_ptr<ExchangeEngine> engine = currentEngine();
    if (!engine || script == nullptr) {
      return -1;
    }
    std::vector<sim::SimEvent> events;
    std::string message;
    if (!sim::parseScript(script, events, message)) {
      if (error != nullptr && errorSize > 0) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "%s", message.c_str());
      }
      return -2;
    }
    engine->play(std::move(events), baseTime, false);
    return 0;
  } catch (...) {
    return -1;
  }
}

int32_t simctl_playRace(uint32_t seed, const int32_t* transponders, int32_t count, int64_t baseTime) {
  try {
    std::shared_ptr<ExchangeEngine> engine = currentEngine();
    // A null list is accepted with count 0, which makes an empty transponder list.
    if (!engine || count < 0 || (count > 0 && transponders == nullptr)) {
      return -1;
    }
    std::vector<std::int32_t> list(transponders, transponders + count);
    engine->play(sim::generateRace(seed, list), baseTime, false);
    return 0;
  } catch (...) {
    return -1;
  }
}

// Adds to the queue without posting CONTROLLER_PASSINGS, so the program is not told; it finds the
// passing when it next counts or takes.
int32_t simctl_queuePassing(const ControllerPassing* passing) {
  try {
    std::shared_ptr<ExchangeEngine> engine = currentEngine();
    if (!engine || passing == nullptr) {
      return -1;
    }
    engine->queue(*passing);
    return 0;
  } catch (...) {
    return -1;
  }
}

int32_t simctl_callScoreboard(int32_t code, const void* data, int32_t size) {
  try {
    std::shared_ptr<ExchangeEngine> engine = currentEngine();
    if (!engine) {
      return -1;
    }
    ExchangeEngine* target = engine.get();
    bool called = false;
    // The lambda writes to a local and uses the caller's data by reference, so it must have ended
    // before run() returns. Success needs both that it ran and that a callback was set.
    const bool ran = engine->worker().run([&] { called = target->callScoreboard(code, data, size); }, true);
    return ran && called ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

}  // extern "C"
