#pragma once
// An event folder as a program killed at some instant leaves it: its files with their bytes
// (FolderFiles.h), taken before every write, rename and removal of the program's files while
// installed.

#include <filesystem>
#include <vector>

#include "platform/Sys.h"
#include "tests/app/FolderFiles.h"

// The folder as a program killed at that moment leaves it: taken before every write, every
// rename and every removal of a file while it is installed, and once more at the end.
class CrashInstants {
 public:
  explicit CrashInstants(const std::filesystem::path& folder) {
    folder_ = folder;
    shots_.clear();
    original_ = platform::sysOps();
    platform::sysOps().write = [](int fd, const void* bytes, size_t count) {
      take();
      return original_.write(fd, bytes, count);
    };
    platform::sysOps().rename = [](const char* from, const char* to) {
      take();
      return original_.rename(from, to);
    };
    platform::sysOps().unlink = [](const char* path) {
      take();
      return original_.unlink(path);
    };
    take();
  }
  ~CrashInstants() { platform::resetSysOps(); }
  CrashInstants(const CrashInstants&) = delete;
  CrashInstants& operator=(const CrashInstants&) = delete;

  // Every distinct state, in the order they came.
  std::vector<TFiles> instants() {
    platform::resetSysOps();
    take();
    return shots_;
  }

 private:
  static void take() {
    TFiles files = filesOf(folder_);
    if (shots_.empty() || shots_.back() != files) shots_.push_back(std::move(files));
  }
  static inline std::filesystem::path folder_;
  static inline std::vector<TFiles> shots_;
  static inline platform::TSysOps original_{};
};
