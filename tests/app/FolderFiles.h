#pragma once
// A folder's files with their bytes, taken and put back: what a program killed at that
// moment leaves on disk, restored after the forms wrote theirs on the way down.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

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

// The folder holds exactly these files afterwards.
inline void putFiles(const std::filesystem::path& folder, const TFiles& files) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
  for (const auto& [name, bytes] : files) std::ofstream(folder / name, std::ios::binary) << bytes;
}
