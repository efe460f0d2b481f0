// A scoreboard without hardware: logs every call as a line and, from its own thread, posts
// SCOREBOARD_CONNECTED with its board type once it is made.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>

#include "sim/SimControl.h"
#include "sim/SimLog.h"
#include "sim/SimWorker.h"
#include "timing/ControllerInterface.h"

namespace {

class ScoreboardEngine;

// Process-wide state of this library, never destroyed.
struct Module {
  sim::SimLog log{"tabrixcontroller"};
  std::mutex mutex;  // guards current, boardType and boardTypeSet
  // The engine made last and not yet destroyed, or empty. Control functions copy the pointer under
  // the mutex and go on without it, so an engine outlives a call even if its object is deleted
  // meanwhile.
  std::shared_ptr<ScoreboardEngine> current;
  std::int32_t boardType = 0;
  bool boardTypeSet = false;
};

Module& module() {
  static Module* instance = new Module;
  return *instance;
}

std::int32_t boardTypeForNewObject() {
  std::lock_guard lock(module().mutex);
  // The environment is read at most once. A type set earlier through simctl_setBoardType also
  // raises boardTypeSet, so it takes precedence; a variable that does not begin with a number
  // gives 0.
  if (!module().boardTypeSet) {
    const char* text = std::getenv("KESTROVA_SIM_BOARD");
    module().boardType = text != nullptr ? static_cast<std::int32_t>(std::strtol(text, nullptr, 10)) : 0;
    module().boardTypeSet = true;
  }
  return module().boardType;
}

class ScoreboardEngine {
 public:
  // The batch handler is empty because a scoreboard has no schedule to play; its worker only runs
  // queued actions. The constructor does not start the thread: the creator calls start() once the
  // engine is complete.
  ScoreboardEngine(ControllerPost post, void* context, std::int32_t boardType)
      : post_(post), context_(context), boardType_(boardType), worker_([](const std::vector<sim::SimEvent>&) {}) {}

  sim::SimWorker& worker() { return worker_; }
  std::int32_t boardType() const { return boardType_.load(); }
  void setBoardType(std::int32_t type) { boardType_ = type; }

  // On the worker thread.
  void postEvent(std::uint64_t wParam, std::int64_t lParam) { post_(context_, WM_SCOREBOARD_EVENT, wParam, lParam); }

 private:
  const ControllerPost post_;
  void* const context_;
  std::atomic<std::int32_t> boardType_;
  sim::SimWorker worker_;  // last: its thread ends before the rest goes
};

struct SimScoreboard : TabrixController {
  std::shared_ptr<ScoreboardEngine> engine;
};

// The downcast holds only for objects made by _createTabrixController, which builds a
// SimScoreboard and fills in its engine.
ScoreboardEngine& engineOf(TabrixController* self) { return *static_cast<SimScoreboard*>(self)->engine; }

std::shared_ptr<ScoreboardEngine> currentEngine() {
  std::lock_guard lock(module().mutex);
  return module().current;
}

// Logs one call; nothing escapes into the caller.
template <typename Render>
void logCall(Render render) {
  // Rendering sits inside the try too, so a failed allocation while building the text loses that
  // log line instead of throwing through the function table.
  try {
    module().log.add(render());
  } catch (...) {
  }
}

// Puts a space before every value, so the result can follow a call's name directly: "clear" with
// {1} gives "clear 1".
std::string numbers(std::initializer_list<std::int32_t> values) {
  std::string text;
  for (std::int32_t value : values) {
    text += ' ';
    text += std::to_string(value);
  }
  return text;
}

void setLine(TabrixController*, std::int32_t kind, std::int32_t row, std::int32_t number, std::int32_t value1,
             std::int32_t value2, std::int32_t value3, std::int32_t value4, std::int32_t value5) {
  logCall([&] { return "setLine" + numbers({kind, row, number, value1, value2, value3, value4, value5}); });
}

void clear(TabrixController*, std::int32_t all) {
  logCall([&] { return "clear" + numbers({all}); });
}

void setMode(TabrixController*, std::int32_t zero, std::int32_t mode) {
  logCall([&] { return "setMode" + numbers({zero, mode}); });
}

void showText(TabrixController*, const char16_t* text, std::int32_t value1, std::int32_t value2, std::int32_t value3) {
  // The text goes last, so spaces inside it cannot be mistaken for separators between the numbers.
  // A null text logs as an empty one.
  logCall([&] { return "showText" + numbers({value1, value2, value3}) + " text=" + sim::utf8(text); });
}

void startRun(TabrixController*) {
  logCall([] { return std::string("startRun"); });
}

void finishRun(TabrixController*) {
  logCall([] { return std::string("finishRun"); });
}

void setBrightness(TabrixController*, std::int32_t level) {
  logCall([&] { return "setBrightness" + numbers({level}); });
}

void showSeconds(TabrixController*, std::int32_t seconds) {
  logCall([&] { return "showSeconds" + numbers({seconds}); });
}

// Reads the rows a picture of this size takes, but never past the bytes it was given; the
// log shows the count it was given and, for a short buffer, how many bytes were missing.
void showPicture(TabrixController*, const std::uint8_t* rows, std::uint32_t byteCount, std::int32_t width,
                 std::int32_t height, std::int32_t value1, std::int32_t value2) {
  logCall([&] {
    // Rows are padded to whole bytes: a 20 by 16 picture needs (20 + 7) / 8 = 3 bytes a row, 48 in
    // all. Given 40 bytes, 40 are read and the line says short=8. A width or height of zero or
    // less needs nothing, and 64-bit arithmetic keeps large sizes from overflowing.
    std::uint64_t needed = 0;
    if (width > 0 && height > 0) {
      needed = (static_cast<std::uint64_t>(width) + 7) / 8 * static_cast<std::uint64_t>(height);
    }
    const std::uint64_t available = rows != nullptr ? byteCount : 0;
    const std::size_t read = static_cast<std::size_t>(std::min(needed, available));
    // Touch every byte that is read, as a board's transfer would.
    std::string bits = read > 0 ? sim::hex(rows, read) : std::string();
    constexpr std::size_t kShown = 64;
    if (bits.size() > kShown * 2) {
      bits = bits.substr(0, kShown * 2) + "...";
    }
    std::string line =
        "showPicture " + std::to_string(width) + "x" + std::to_string(height) + " bytes=" + std::to_string(byteCount);
    if (available < needed) {
      line += " short=" + std::to_string(needed - available);
    }
    return line + (bits.empty() ? std::string() : " " + bits) + numbers({value1, value2});
  });
}

void showLaps(TabrixController*, std::int32_t done, std::int32_t total) {
  logCall([&] { return "showLaps" + numbers({done, total}); });
}

std::int32_t boardType(TabrixController* self) {
  try {
    return engineOf(self).boardType();
  } catch (...) {
    return 0;
  }
}

void setResultLine(TabrixController*, std::int32_t kind, std::int32_t row, std::int32_t number, std::int32_t bestLap,
                   std::int32_t lastLap, std::int32_t laps, std::int32_t total, std::int32_t gap1, std::int32_t gap2,
                   const char16_t* name) {
  logCall([&] {
    return "setResultLine" + numbers({kind, row, number, bestLap, lastLap, laps, total, gap1, gap2}) +
           " name=" + sim::utf8(name);
  });
}

void startCountdown(TabrixController*) {
  logCall([] { return std::string("startCountdown"); });
}

// What the timing controller forwards; may come from its threads.
void exchangeCallback(TabrixController*, std::int32_t code, const void* data, std::int32_t size) {
  logCall([&] {
    // A null pointer or a size of zero or less yields no hex digits, while the line still reports
    // the size as passed.
    const std::size_t count = data != nullptr && size > 0 ? static_cast<std::size_t>(size) : 0;
    return "exchangeCallback" + numbers({code}) + " bytes=" + std::to_string(size) + " " +
           sim::hex(static_cast<const std::uint8_t*>(data), count);
  });
}

// Entries are matched to the struct's members by position, so their order must follow
// TabrixControllerTable. All objects made here point to this one table.
constexpr TabrixControllerTable kTable{TABRIX_CONTROLLER_VERSION,
                                       sizeof(TabrixControllerTable),
                                       setLine,
                                       clear,
                                       setMode,
                                       showText,
                                       startRun,
                                       finishRun,
                                       setBrightness,
                                       showSeconds,
                                       showPicture,
                                       showLaps,
                                       boardType,
                                       setResultLine,
                                       startCountdown,
                                       exchangeCallback};

}  // namespace

extern "C" {

int32_t _createTabrixController(TabrixController** object, ControllerPost post, void* context) {
  if (object == nullptr) {
    return -1;
  }
  *object = nullptr;
  if (post == nullptr) {
    return -1;
  }
  try {
    const std::int32_t type = boardTypeForNewObject();
    auto engine = std::make_shared<ScoreboardEngine>(post, context, type);
    engine->worker().start();
    auto* simulator = new SimScoreboard;
    simulator->table = &kTable;
    simulator->engine = engine;
    {
      std::lock_guard lock(module().mutex);
      module().current = engine;
    }
    module().log.add("create");
    // The action captures a raw pointer because the worker is a member of the engine: its thread
    // is joined before the engine goes, and a captured shared_ptr would form a cycle while queued.
    // Passing false lets creation return without waiting for the post.
    ScoreboardEngine* target = engine.get();
    engine->worker().run([target] { target->postEvent(SCOREBOARD_CONNECTED, target->boardType()); }, false);
    *object = simulator;
    return 0;
  } catch (...) {
    return -1;
  }
}

int32_t _deleteTabrixController(TabrixController** object) {
  // Deleting nothing counts as success; since *object is nulled below, a repeated delete through
  // the same variable ends here.
  if (object == nullptr || *object == nullptr) {
    return 0;
  }
  try {
    auto* simulator = static_cast<SimScoreboard*>(*object);
    *object = nullptr;
    {
      std::lock_guard lock(module().mutex);
      // Deleting an older object must leave a newer one current, so the entry is cleared only when
      // it is this engine.
      if (module().current == simulator->engine) {
        module().current.reset();
      }
    }
    // Joins the thread, so the worker makes no post after this function has returned. A connect
    // event still queued at this point is dropped.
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
    std::shared_ptr<ScoreboardEngine> engine = currentEngine();
    if (!engine) {
      return -1;
    }
    ScoreboardEngine* target = engine.get();
    // Waiting makes a return of 0 mean that the event has been handed to the post callback. The
    // call must not come from that callback, since the worker would then wait for itself.
    return engine->worker().run([target, wParam, lParam] { target->postEvent(wParam, lParam); }, true) ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

int32_t simctl_advance(int64_t ms) {
  try {
    std::shared_ptr<ScoreboardEngine> engine = currentEngine();
    // With no schedule here, advancing only waits until the worker has run its queued actions,
    // such as the connect post.
    return engine && engine->worker().advance(ms) ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

void simctl_setBoardType(int32_t type) {
  std::shared_ptr<ScoreboardEngine> engine;
  {
    std::lock_guard lock(module().mutex);
    // Remembers the type for later objects; the current one is updated below, without posting an
    // event. Setting boardTypeSet keeps a later creation from overwriting the type with the
    // environment's value.
    module().boardType = type;
    module().boardTypeSet = true;
    engine = module().current;
  }
  if (engine) {
    engine->setBoardType(type);
  }
}

}  // extern "C"
