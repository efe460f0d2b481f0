// Writes the demo below a data root (scripts/demo.sh): the event the program opens with its
// race being timed, the program's settings, and the script the simulator plays.
//
// Usage: kestrova_demo_event <data root>

#include <cstdio>
#include <string>

#include "app/demo/DemoRace.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrova_demo_event <data root>\n");
    return 2;
  }
  std::string error;
  if (!demo::writeDemo(argv[1], error)) {
    std::fprintf(stderr, "kestrova_demo_event: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
