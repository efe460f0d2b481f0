#pragma once
// Runs an independent reader (Python, poppler) on a file the code under test wrote and
// returns what it printed; a reader that fails fails the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

inline std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "could not start " << command;
    return output;
  }
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command << "\n" << output;
  return output;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }
