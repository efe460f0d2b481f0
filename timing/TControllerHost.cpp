/*
 * Opens three libraries, creates an object in each and tears the objects down in a fixed order.
 * Creation looks up the entry, lets the library fill the pointer and keeps the object only if its
 * function table fits, so a non-null pointer can be called through without further checks. The
 * libraries' messages return through postThunk, whose context is the heap-held post_. That must
 * outlive the objects, which holds because the destructor runs shutdown before the members go.
 */
#include "timing/TControllerHost.h"

#include <cstdio>
#include <utility>

#include "platform/DynamicLibrary.h"

namespace {

// The cast is unchecked: Entry must be the signature declared for that name. Callers take null to
// mean that the entry is not there.
template <typename Entry>
Entry entryPoint(void* module, const char* name) {
  return reinterpret_cast<Entry>(platform::librarySymbol(module, name));
}

// A table the program can call through: its version, at least the entries it knows, and
// none of them missing.
bool tableFits(const ExchangeControllerTable* t) {
  // Version and size are tested before the entries, because a smaller table may end before the
  // later ones and reading them would run past it. A larger table passes.
  return t != nullptr && t->version == EXCHANGE_CONTROLLER_VERSION && t->size >= sizeof *t && t->pendingCount &&
         t->takePassing && t->command && t->setScoreboardCallback && t->stop && t->runClosed;
}

bool tableFits(const TabrixControllerTable* t) {
  // exchangeCallback is required too, although the program never calls it: the constructor hands
  // it to the first timing controller.
  return t != nullptr && t->version == TABRIX_CONTROLLER_VERSION && t->size >= sizeof *t && t->setLine && t->clear &&
         t->setMode && t->showText && t->startRun && t->finishRun && t->setBrightness && t->showSeconds &&
         t->showPicture && t->showLaps && t->boardType && t->setResultLine && t->startCountdown && t->exchangeCallback;
}

}  // namespace

TControllerHost::TControllerHost(const std::filesystem::path& folder, platform::TPostMessage post)
    : post_(std::make_unique<platform::TPostMessage>(std::move(post))) {
  exchangeModule_ = platform::openLibrary(folder / "vantorsexchange.so");
  createExchange(exchangeModule_, exchangeController_);
  scoreboardModule_ = platform::openLibrary(folder / "tabrixcontroller.so");
  createScoreboard(scoreboardModule_, scoreboard_);
  secondModule_ = platform::openLibrary(folder / "ostavcontroller.so");
  // This library is asked for the same entry names as the first one, so the module handle alone
  // decides whose object is made.
  createExchange(secondModule_, secondController_);

  // Both objects must exist before they are joined. From here on the timing library's threads may
  // call into the scoreboard, which is what fixes the order in shutdown.
  if (exchangeController_ != nullptr && scoreboard_ != nullptr) {
    exchangeController_->table->setScoreboardCallback(exchangeController_, scoreboard_->table->exchangeCallback,
                                                      scoreboard_);
  }
}

TControllerHost::~TControllerHost() { shutdown(); }

void TControllerHost::createExchange(void* module, ExchangeController*& object) {
  object = nullptr;
  auto create = entryPoint<CreateExchangeControllerEntry>(module, "_createVantorsExchangeController");
  if (create == nullptr) {
    return;
  }
  // The returned status is ignored and the pointer decides; it was set to null above, so an entry
  // that fails without touching it counts as no object. post_ is already built, so the library may
  // post during this call.
  create(&object, &TControllerHost::postThunk, post_.get());
  if (object != nullptr && !tableFits(object->table)) {
    // Not an object this program can call: give it back rather than leak its threads.
    auto destroy = entryPoint<DestroyExchangeControllerEntry>(module, "_destroyVantorsExchangeController");
    if (destroy != nullptr) {
      destroy(&object);
    }
    // Needed when the library has no destroy entry to null the pointer itself.
    object = nullptr;
  }
}

void TControllerHost::createScoreboard(void* module, TabrixController*& object) {
  object = nullptr;
  auto create = entryPoint<CreateTabrixControllerEntry>(module, "_createTabrixController");
  if (create == nullptr) {
    return;
  }
  create(&object, &TControllerHost::postThunk, post_.get());
  if (object != nullptr && !tableFits(object->table)) {
    auto destroy = entryPoint<DeleteTabrixControllerEntry>(module, "_deleteTabrixController");
    if (destroy != nullptr) {
      destroy(&object);
    }
    object = nullptr;
  }
}

void TControllerHost::shutdown() {
  if (shutDown_) {
    return;
  }
  // Set before the teardown, so the destructor's call after an explicit shutdown returns at once.
  shutDown_ = true;
  // The first controller may call the scoreboard back until it is gone, so the scoreboard
  // goes last.
  auto destroyExchange =
      entryPoint<DestroyExchangeControllerEntry>(exchangeModule_, "_destroyVantorsExchangeController");
  if (destroyExchange != nullptr && exchangeController_ != nullptr) {
    exchangeController_->table->stop(exchangeController_, 0);
    destroyExchange(&exchangeController_);
  }
  exchangeController_ = nullptr;
  auto destroySecond = entryPoint<DestroyExchangeControllerEntry>(secondModule_, "_destroyVantorsExchangeController");
  if (destroySecond != nullptr && secondController_ != nullptr) {
    destroySecond(&secondController_);
  }
  secondController_ = nullptr;
  auto deleteScoreboard = entryPoint<DeleteTabrixControllerEntry>(scoreboardModule_, "_deleteTabrixController");
  if (deleteScoreboard != nullptr && scoreboard_ != nullptr) {
    deleteScoreboard(&scoreboard_);
  }
  scoreboard_ = nullptr;
}

void TControllerHost::postThunk(void* context, std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam) {
  // Called on the libraries' threads, through C: nothing may escape.
  try {
    const auto& post = *static_cast<const platform::TPostMessage*>(context);
    if (post) {
      post(msg, static_cast<std::uintptr_t>(wParam), static_cast<std::intptr_t>(lParam));
    }
  } catch (...) {
  }
}

std::filesystem::path TControllerHost::controllerFolder(const char* controllerDirVariable,
                                                        const std::filesystem::path& programFolder) {
  if (controllerDirVariable != nullptr && controllerDirVariable[0] != '\0') {
    return std::filesystem::path(controllerDirVariable);
  }
  return programFolder;
}

std::string practiceDisplayText(std::int32_t startNumber, std::int32_t transponder) {
  char text[32];
  if (startNumber != 0) {
    // Number 14 gives two spaces, "14" and four 0x1F bytes.
    std::snprintf(text, sizeof text, "%4d\x1F\x1F\x1F\x1F", static_cast<int>(startNumber));
  } else {
    // Transponder 104 gives "0104" and four spaces.
    std::snprintf(text, sizeof text, "%04d    ", static_cast<int>(transponder));
  }
  // Both formats yield at least 8 characters, so the cut matters only for wide numbers: 12345
  // keeps its five digits and three of the four fillers.
  return std::string(text).substr(0, 8);
}
