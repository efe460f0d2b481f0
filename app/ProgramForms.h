#pragma once
// The end of the program's windows: main creates them in their fixed order and this deletes
// them last created first. The run window stops its libraries, servers and timers before the
// event editor goes, and the event editor closes (and so saves) the open event before the
// main window goes. A form main never created is skipped. User-interface thread only.

// Deletes every program form still there and nulls its global instance.
void deleteProgramForms();
