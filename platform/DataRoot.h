#pragma once
// The program's data root (UTF-8 path, no trailing slash): events, settings and report
// templates live below it. The main window works it out at start-up and publishes it here
// for the report engines; tests set it to a temporary folder. Set on the user-interface
// thread before any form or engine reads it.

#include <string>

namespace platform {

const std::string& dataRoot();
void setDataRoot(std::string root);

}  // namespace platform
