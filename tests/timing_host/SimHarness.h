#pragma once
// Test support for the companion-library host: folders holding copies of the simulator and
// fixture libraries (a fresh copy is a fresh library with its own state), their test
// control functions, and recorders of what the libraries post and log.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "platform/DynamicLibrary.h"
#include "platform/PostMessage.h"
#include "sim/SimControl.h"

struct RecordedPost {
  std::uint32_t msg;
  std::uint64_t wParam;
  std::int64_t lParam;
  std::thread::id thread;
};

// The run window's end of the post callback: keeps every message with the thread it came on.
class PostRecorder {
 public:
  platform::TPostMessage poster() {
    return [this](std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
      std::lock_guard lock(mutex_);
      if (failing_) {
        ++violations_;
      }
      posts_.push_back({msg, wParam, static_cast<std::int64_t>(lParam), std::this_thread::get_id()});
      changed_.notify_all();
    };
  }

  std::vector<RecordedPost> posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }

  // Posts of one message with one code.
  std::size_t count(std::uint32_t msg, std::uint64_t wParam) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(posts_.begin(), posts_.end(), [&](const RecordedPost& post) {
      return post.msg == msg && post.wParam == wParam;
    }));
  }

  void clear() {
    std::lock_guard lock(mutex_);
    posts_.clear();
  }

  // From now on every post is a fault.
  void failFromNowOn() {
    std::lock_guard lock(mutex_);
    failing_ = true;
  }

  int violations() const {
    std::lock_guard lock(mutex_);
    return violations_;
  }

  // Waits until at least n messages have come; false if they never come.
  bool waitFor(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return posts_.size() >= n; });
  }

 private:
  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  std::vector<RecordedPost> posts_;
  bool failing_ = false;
  int violations_ = 0;
};

// One ordered journal of the calls logged by several libraries.
class Journal {
 public:
  static void add(void* context, const char* line) {
    auto* journal = static_cast<Journal*>(context);
    std::lock_guard lock(journal->mutex_);
    journal->lines_.emplace_back(line);
  }

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;  // guards lines_
  std::vector<std::string> lines_;
};

// The test control functions of one loaded simulator library.
class SimControl {
 public:
  explicit SimControl(const std::filesystem::path& file) : library_(platform::openLibrary(file)) {
    if (library_ == nullptr) {
      ADD_FAILURE() << "cannot load " << file;
    }
    setJournal = find<SimSetJournalFn>("simctl_setJournal");
    logFn = find<SimLogFn>("simctl_log");
    clearLog = find<SimClearLogFn>("simctl_clearLog");
    post = find<SimPostFn>("simctl_post");
    advance = find<SimAdvanceFn>("simctl_advance");
    playScriptFn = find<SimPlayScriptFn>("simctl_playScript");
    playRace = find<SimPlayRaceFn>("simctl_playRace");
    queuePassing = find<SimQueuePassingFn>("simctl_queuePassing");
    callScoreboard = find<SimCallScoreboardFn>("simctl_callScoreboard");
    setBoardType = find<SimSetBoardTypeFn>("simctl_setBoardType");
  }

  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    if (logFn == nullptr) {
      return lines;
    }
    std::string text(static_cast<std::size_t>(logFn(nullptr, 0)) + 1, '\0');
    text.resize(static_cast<std::size_t>(logFn(text.data(), static_cast<std::int32_t>(text.size()))));
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) {
        end = text.size();
      }
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  // Plays a script from base time 0; the error text, empty when it plays.
  std::string playScript(const std::string& script, std::int64_t baseTime = 0) {
    char error[256] = "";
    const std::int32_t result = playScriptFn(script.c_str(), baseTime, error, sizeof error);
    if (result == -2) {
      return error;
    }
    EXPECT_EQ(result, 0) << "no object to play on";
    return {};
  }

  SimSetJournalFn setJournal = nullptr;
  SimLogFn logFn = nullptr;
  SimClearLogFn clearLog = nullptr;
  SimPostFn post = nullptr;
  SimAdvanceFn advance = nullptr;
  SimPlayScriptFn playScriptFn = nullptr;
  SimPlayRaceFn playRace = nullptr;
  SimQueuePassingFn queuePassing = nullptr;
  SimCallScoreboardFn callScoreboard = nullptr;
  SimSetBoardTypeFn setBoardType = nullptr;

 private:
  template <typename Fn>
  Fn find(const char* name) {
    return reinterpret_cast<Fn>(platform::librarySymbol(library_, name));
  }

  void* library_;
};

// A temporary folder of controller libraries.
class ControllerFolder {
 public:
  // A copy of a simulator library under its own name or another.
  ControllerFolder& sim(const std::string& name, const std::string& as = {}) {
    copy(std::filesystem::path(KESTROVA_SIM_DIR) / (name + ".so"), as.empty() ? name : as);
    return *this;
  }

  // A copy of a fixture library under a controller library's name.
  ControllerFolder& fixture(const std::string& name, const std::string& as) {
    copy(std::filesystem::path(KESTROVA_FIXTURE_DIR) / (name + ".so"), as);
    return *this;
  }

  ControllerFolder& file(const std::string& as, const std::string& bytes) {
    std::ofstream(path() / (as + ".so"), std::ios::binary) << bytes;
    return *this;
  }

  std::filesystem::path path() const { return dir_.path(); }
  std::filesystem::path library(const std::string& name) const { return path() / (name + ".so"); }
  SimControl control(const std::string& name) const { return SimControl(library(name)); }

 private:
  void copy(const std::filesystem::path& from, const std::string& as) {
    std::error_code error;
    std::filesystem::copy_file(from, path() / (as + ".so"), error);
    ASSERT_FALSE(error) << from << ": " << error.message();
  }

  TempDir dir_;
};
