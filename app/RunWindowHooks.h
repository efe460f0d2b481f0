#pragma once
// The run window made sixth at start-up and joined to the main window: it sits in the
// timing panel, the main window's function keys, serial settings, schedule and sector
// switch reach it, the event editor's run list refreshes its results, and it drops its run
// pointers when the open event goes.

#include <filesystem>

#include "timing/TrunForm.h"

class TmainForm;

// Makes runForm in main's timing panel, with the companion libraries from controllerFolder.
TrunForm* createRunForm(TmainForm& main, TrunForm::TPorts ports, const std::filesystem::path& controllerFolder);

class TregistrationForm;

// The registration page and the run window call each other: the page refreshes the results
// list after its edits, a run's close rebuilds the page's free competitors' result columns.
void connectRunFormAndRegistration(TrunForm& run, TregistrationForm& registration);

// The libraries' folder of the program: KESTROVA_CONTROLLER_DIR when set, else the program's.
std::filesystem::path programControllerFolder();
