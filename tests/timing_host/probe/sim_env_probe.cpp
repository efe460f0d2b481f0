// Loads the controller libraries of a folder as the program does, with whatever the
// environment tells the simulators, and prints what they posted, one line per message: the
// scoreboard's first, then the timing controllers', each in its order. Waits for the given
// number of timing-controller messages (at most 30 s); exits 1 if they do not all come.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "timing/TControllerHost.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sim_env_probe <controller folder> <messages to wait for>\n");
    return 2;
  }
  const std::size_t wanted = static_cast<std::size_t>(std::atoi(argv[2]));
  std::mutex mutex;  // guards the lines and controllerMessages
  std::condition_variable arrived;
  std::vector<std::string> scoreboardLines;
  std::vector<std::string> lines;
  std::size_t controllerMessages = 0;
  TControllerHost host(argv[1], [&](std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    std::lock_guard lock(mutex);
    const bool controller = msg == WM_CONTROLLER_EVENT;
    (controller ? lines : scoreboardLines)
        .push_back(std::string(controller ? "controller " : "scoreboard ") + std::to_string(wParam) + " " +
                   std::to_string(lParam));
    controllerMessages += controller ? 1 : 0;
    arrived.notify_all();
  });
  bool complete = false;
  {
    std::unique_lock lock(mutex);
    complete = arrived.wait_for(lock, std::chrono::seconds(30), [&] { return controllerMessages >= wanted; });
  }
  host.shutdown();  // nothing more comes: the lines can be read without the lock
  for (const std::string& line : scoreboardLines) {
    std::printf("%s\n", line.c_str());
  }
  for (const std::string& line : lines) {
    std::printf("%s\n", line.c_str());
  }
  return complete ? 0 : 1;
}
