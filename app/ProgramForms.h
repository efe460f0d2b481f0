#pragma once
// The program's windows: made once in the program's order and joined to each other (every
// form's `calls` bound), then deleted last made first. The program entry and the tests that
// start the whole program offscreen build the same program through these two functions.
// User-interface thread only.

#include <filesystem>

#include "timing/TrunForm.h"

struct TProgramSetup {
  // The RMonitor and results servers' ports: the fixed ones in the program; 0 takes any free
  // port.
  TrunForm::TPorts ports;
  // Where the run window loads the companion libraries from.
  std::filesystem::path controllerFolder;
};

// Creates the 19 windows in their order into their global instances, docks the four that
// live in the main window's pages, and binds every form's calls. The main window is not
// shown yet: the caller shows it and runs TmainForm::FormShow.
void createProgramForms(const TProgramSetup& setup);

// Deletes every program window still there, last created first, and nulls its global
// instance. The run window stops its libraries, servers and timers before the event editor
// goes, and the event editor closes (and so saves) the open event before the main window
// goes. A window never created is skipped.
void deleteProgramForms();

// The libraries' folder of the program: KESTROVA_CONTROLLER_DIR when set, else the program's.
std::filesystem::path programControllerFolder();
