#pragma once
// An event folder as a program killed at some instant leaves it: its files with their bytes,
// taken before every write, rename and removal of the program's files while installed.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/Sys.h"

using TFiles = std::map<std::string, std::string>;

// Every file of the folder with its bytes.
inline TFiles filesOf(const std::filesystem::path& folder) {
  TFiles files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

inline void putFiles(const std::filesystem::path& folder, const TFiles& files) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
  for (const auto& [name, bytes] : files) std::ofstream(folder / name, std::ios::binary) << bytes;
}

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
