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

// A field of pdfinfo's output, without the padding.
inline std::string pdfField(const std::string& info, const std::string& name) {
  const std::size_t at = info.find("\n" + name + ":");
  if (at == std::string::npos && info.rfind(name + ":", 0) != 0) return {};
  std::size_t from = (at == std::string::npos ? 0 : at + 1) + name.size() + 1;
  from = info.find_first_not_of(' ', from);
  return info.substr(from, info.find('\n', from) - from);
}

// The document title of a PDF file, as pdfinfo reads it.
inline std::string pdfTitle(const std::filesystem::path& pdf) {
  return pdfField(commandOutput("pdfinfo " + quoted(pdf)), "Title");
}
