#pragma once
// The run window's companion libraries: loads vantorsexchange.so, tabrixcontroller.so and
// ostavcontroller.so from one folder, in that order, creates their objects and destroys them
// again. A missing file, a file that is no library, a missing entry point or an object the
// library did not make properly leaves that object null, without a message; whatever uses it
// then does nothing. Libraries are never unloaded. User-interface thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/PostMessage.h"
#include "timing/ControllerInterface.h"

class TControllerHost {
 public:
  // Loads and creates. post receives the libraries' messages from their own threads; it must
  // not block and must stay callable until this host is destroyed.
  TControllerHost(const std::filesystem::path& folder, platform::TPostMessage post);
  ~TControllerHost();
  TControllerHost(const TControllerHost&) = delete;
  TControllerHost& operator=(const TControllerHost&) = delete;

  // Stops the first timing controller, then destroys the first, the second and the
  // scoreboard object, in that order; their libraries' threads have ended when it returns.
  // Later calls do nothing.
  void shutdown();

  // The folder the libraries are loaded from: the KESTROVA_CONTROLLER_DIR value when it is
  // set and not empty, else the program's folder.
  static std::filesystem::path controllerFolder(const char* controllerDirVariable,
                                                const std::filesystem::path& programFolder);

  void* exchangeModule() const { return exchangeModule_; }
  void* scoreboardModule() const { return scoreboardModule_; }
  void* secondModule() const { return secondModule_; }
  ExchangeController* exchangeController() const { return exchangeController_; }
  TabrixController* scoreboard() const { return scoreboard_; }
  ExchangeController* secondController() const { return secondController_; }

 private:
  static void postThunk(void* context, std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam);
  void createExchange(void* module, ExchangeController*& object);
  void createScoreboard(void* module, TabrixController*& object);

  // Kept on the heap: the libraries hold its address as their post context.
  std::unique_ptr<platform::TPostMessage> post_;
  void* exchangeModule_ = nullptr;
  void* scoreboardModule_ = nullptr;
  void* secondModule_ = nullptr;
  ExchangeController* exchangeController_ = nullptr;
  TabrixController* scoreboard_ = nullptr;
  ExchangeController* secondController_ = nullptr;
  bool shutDown_ = false;
};

// The 8 characters of a practice passing on the light and display unit: the start number
// as "%4d" followed by four 0x1F bytes, or, without a start number (0), the transponder as
// "%04d" followed by four spaces; a wider number is cut to its first 8 characters.
std::string practiceDisplayText(std::int32_t startNumber, std::int32_t transponder);
