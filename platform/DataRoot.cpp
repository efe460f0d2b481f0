/*
 * Keeps one process-wide path, empty until set; trailing slashes are cut, but a lone "/" stays.
 */
#include "platform/DataRoot.h"

#include <utility>

namespace platform {
namespace {

std::string& root() {
  static std::string value;
  return value;
}

}  // namespace

const std::string& dataRoot() { return root(); }

void setDataRoot(std::string value) {
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  root() = std::move(value);
}

}  // namespace platform
