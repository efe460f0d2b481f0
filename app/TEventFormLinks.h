#pragma once
// How the groups-and-runs editor and the run dialog reach the windows around them that live
// in other layers or are set up apart: the run window, the main window, the protocols page
// and the print preview (the registration page is called through its instance). The program entry connects each one
// once that window exists; an unset link is skipped, so the editor works (and is tested) before and without its
// neighbours. User-interface thread only.

#include <functional>
#include <vector>

class TRun;
namespace platform {
class TPrintDocument;
}

struct TEventFormLinks {
  // ---- Run window ----
  // The run being timed (TrunForm::activeRun); null when none.
  std::function<TRun*()> timedRun;
  // Shows the run (TrunForm::showRun) and brings the run window to the front.
  std::function<void(TRun* run)> showRun;
  // TrunForm::refreshResults.
  std::function<void()> refreshResults;
  // The runs are about to be destroyed: the run window drops a timed or shown run among
  // them, as it does when the event closes.
  std::function<void(const std::vector<TRun*>& runs)> runWindowDropRuns;

  // ---- Main window ----
  // Makes "Хронометраж" the active page.
  std::function<void()> showTimingPage;
  // The row count of its schedule list (repainted), and its selected row.
  std::function<void(int rows)> mainScheduleRows;
  std::function<void(int row)> mainScheduleSelect;

  // ---- Protocols page ----
  // TprotocolsForm::refreshDataForuse: its list of source runs.
  std::function<void()> refreshProtocolSources;

  // ---- Print preview ----
  // Binds the preview's page painter to the painter given and shows the preview modally,
  // telling it that it shows the schedule.
  std::function<void(const std::function<void(platform::TPrintDocument& page)>& painter)> previewSchedule;
};

// The links of the program's one editor, connected by the program entry.
TEventFormLinks& eventFormLinks();

class TEventForm;
class TmainForm;
// Docks the editor into the main window's event panel and connects the two: the event the
// main window opens is shown, the one it closes forgotten first, the schedule lists kept
// together, and the main window's "Настройки заезда" reaches the run dialog.
void connectEventForm(TmainForm& main, TEventForm& form);
