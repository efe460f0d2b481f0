// The program's wiring: the one place that makes the windows and joins them.
//
// A window reaches another only through its own `calls` (a struct of std::function, one per
// form), and only this file binds them; a form never binds, reads or calls another form's
// calls. The bindings name the windows by their global instances, checked at each call, so a
// call into a window that is already gone at the end of the program is skipped. The modal
// dialogs that a window fills, shows through the dialogs seam and reads back (the run dialog,
// the event header, the race list, the serial settings, the schema dialogs, the manual
// passing, the penalty dialog, the starting grid and its preview) are that window's tools
// and are reached through their global instances; the comments list is the run window's.
//
// Who hears what:
//
// | window (its calls)   | call                                          | heard by                          |
// |----------------------|-----------------------------------------------|-----------------------------------|
// | mainForm             | formKeyDown, setComPort, setTimedRun, showRun, | runForm                           |
// |                      | activeRun, displayedRun, showSectors,          |                                   |
// |                      | setShowSectors, bringRunWindowToFront,         |                                   |
// |                      | refreshRun                                     |                                   |
// |                      | showScoreboardPicture                          | scoreboardCustom (runForm's board)|
// |                      | currentEventClosing                            | EventForm (clearEvent), runForm,  |
// |                      |                                                | registrationForm, protocolsForm   |
// |                      | loadEvent, registrationPageShown,              | EventForm                         |
// |                      | openRunSettings                                |                                   |
// |                      | registrationEventOpened                        | registrationForm                  |
// |                      | protocolsEventOpened, protocolsPageShown       | protocolsForm                     |
// | EventForm            | timedRun, showRun, refreshResults              | runForm                           |
// |                      | runsDestroyed                                  | runForm, registrationForm         |
// |                      | showTimingPage, mainScheduleRows,              | mainForm                          |
// |                      | mainScheduleSelect, closeOpenEvent             |                                   |
// |                      | recalcFreeCompetitorResults, showRegistration  | registrationForm                  |
// |                      | refreshProtocolSources                         | protocolsForm                     |
// |                      | previewSchedule                                | printPreview                      |
// | runForm              | setActiveRun                                   | mainForm                          |
// |                      | repaintSchedules                               | mainForm (schedule), EventForm    |
// |                      |                                                | (schedule and tree)               |
// |                      | showPointsDialog                               | assignPointsForm                  |
// |                      | recalcFreeCompetitorResults,                   | registrationForm                  |
// |                      | clearRegistrationSelection                     |                                   |
// |                      | showPrintPreview                               | printPreview                      |
// | registrationForm     | currentEvent                                   | mainForm                          |
// |                      | refreshResults                                 | runForm                           |
// |                      | refreshRunCompetitors                          | EventForm                         |
// |                      | pointsSchemasDialogWithoutRun                  | assignPointsForm                  |
// | protocolsForm        | currentEvent                                   | mainForm                          |
// | printPreview         | displayedRun                                   | runForm                           |
// | assignPointsForm     | currentEvent                                   | mainForm                          |
// |                      | refreshResults                                 | runForm                           |
// | runSettingsForm      | editPointsSchemas                              | registrationForm                  |

#include "app/ProgramForms.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdlib>

#include "app/TEventForm.h"
#include "app/TassignPointsForm.h"
#include "app/TmainForm.h"
#include "app/TnewEventForm.h"
#include "app/TnewSchemaDialog.h"
#include "app/TrMonitorSettingsForm.h"
#include "app/TregistrationForm.h"
#include "app/TrunSettingsForm.h"
#include "app/TselectPointsSchemaForm.h"
#include "app/TselectRaceForm.h"
#include "controls/QtText.h"
#include "controls/TDialogs.h"
#include "controls/TEditableListView.h"
#include "reports/TprintGridPreview.h"
#include "reports/TprintPreview.h"
#include "reports/TprotocolsForm.h"
#include "timing/TControllerHost.h"
#include "timing/TcompetitorPenalizationForm.h"
#include "timing/TpenalizationListForm.h"
#include "timing/TscoreboardCustom.h"
#include "timing/TselectManualPassForm.h"
#include "timing/TstartingGridForm.h"

namespace {

TSportEvent* openEvent() { return mainForm != nullptr ? mainForm->currentEvent : nullptr; }

// The run window shows the run of the main window's open event.
void showInRunWindow(TRun* run) {
  if (runForm == nullptr) return;
  runForm->setEvent(openEvent());
  runForm->showRun(run);
}

void refreshResults() {
  if (runForm != nullptr) runForm->refreshResults();
}

void recalcFreeCompetitorResults() {
  if (registrationForm != nullptr) registrationForm->bResultsRecalcClick();
}

void joinMainForm() {
  TmainFormCalls& calls = mainForm->calls;
  calls.formKeyDown = [](int key) {
    if (runForm != nullptr) runForm->FormKeyDown(nullptr, key, {});
  };
  calls.setComPort = [](const std::string& port, const std::string& baud) {
    if (runForm != nullptr) runForm->setComPort(port, baud);
  };
  calls.setTimedRun = [](TRun* run) {
    if (runForm == nullptr) return;
    runForm->setEvent(openEvent());
    runForm->setTimedRun(run);
  };
  calls.showRun = showInRunWindow;
  calls.activeRun = []() -> TRun* { return runForm != nullptr ? runForm->activeRun() : nullptr; };
  calls.displayedRun = []() -> TRun* { return runForm != nullptr ? runForm->displayedRun() : nullptr; };
  calls.showSectors = [] { return runForm != nullptr && runForm->showSectorsChecked(); };
  calls.setShowSectors = [](bool checked) {
    if (runForm != nullptr) runForm->setShowSectorsChecked(checked);
  };
  calls.bringRunWindowToFront = [] {
    if (runForm != nullptr) runForm->raise();
  };
  calls.refreshRun = [](TRun* displayed) {
    if (runForm == nullptr || displayed == nullptr || displayed != runForm->displayedRun()) return;
    // The results, the run log's rows and the board together.
    runForm->refreshResults();
  };
  calls.showScoreboardPicture = [] {
    if (scoreboardCustom == nullptr) return;
    scoreboardCustom->scoreboard = runForm != nullptr ? runForm->scoreboard() : nullptr;
    scoreboardCustom->show();
  };

  // In the order of creation: the editor empties itself first, the pages last.
  calls.currentEventClosing = [] {
    if (EventForm != nullptr) EventForm->clearEvent();
    if (runForm != nullptr) runForm->closeCurrentEvent();
    if (registrationForm != nullptr) registrationForm->currentEventClosing();
    if (protocolsForm != nullptr) protocolsForm->currentEventClosing();
  };
  calls.loadEvent = [](TSportEvent* event) {
    if (EventForm != nullptr) EventForm->loadEvent(event);
  };
  calls.registrationEventOpened = [] {
    if (registrationForm != nullptr) registrationForm->eventOpened();
  };
  calls.protocolsEventOpened = [] {
    if (protocolsForm != nullptr) protocolsForm->eventOpened();
  };

  // The registration page may have changed the runs' entries while it was away.
  calls.registrationPageShown = [] {
    if (EventForm != nullptr) EventForm->tvEventChange();
  };
  calls.protocolsPageShown = [] {
    if (protocolsForm != nullptr) protocolsForm->FormShow();
  };
  calls.openRunSettings = [](TRun* run) {
    QTreeWidgetItem* node = EventForm != nullptr ? EventForm->nodeOfRun(run) : nullptr;
    if (node == nullptr) return false;
    EventForm->tvEvent->setCurrentItem(node);
    EventForm->tvEventDblClick();
    return true;
  };
}

void joinEventForm() {
  TEventFormCalls& calls = EventForm->calls;
  calls.timedRun = []() -> TRun* { return runForm != nullptr ? runForm->activeRun() : nullptr; };
  calls.showRun = [](TRun* run) {
    showInRunWindow(run);
    if (runForm != nullptr) runForm->raise();
  };
  calls.refreshResults = refreshResults;
  // The runs are still whole: the run window drops a timed or shown one as it does when the
  // event closes, the registration page its result columns of them.
  calls.runsDestroyed = [](const std::vector<TRun*>& runs) {
    if (runForm != nullptr) runForm->dropRuns(runs);
    if (registrationForm != nullptr) registrationForm->runsDestroyed(runs);
  };
  calls.showTimingPage = [] {
    if (mainForm != nullptr) mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
  };
  calls.mainScheduleRows = [](int rows) {
    if (mainForm == nullptr) return;
    mainForm->setScheduleRowCount(rows);
    mainForm->lvSchedule->viewport()->update();
  };
  calls.mainScheduleSelect = [](int row) {
    if (mainForm != nullptr) mainForm->lvSchedule->SelectItem(row, 0);
  };
  calls.closeOpenEvent = [] {
    if (mainForm != nullptr) mainForm->closeCurrentEvent();
  };
  calls.recalcFreeCompetitorResults = recalcFreeCompetitorResults;
  calls.showRegistration = [](int index) {
    if (registrationForm == nullptr) return;
    TEditableListView* registrations = registrationForm->lvCompetitors;
    registrations->SelectItem(index, 1);
    registrations->scrollTo(registrations->model()->index(index, 0));
  };
  calls.refreshProtocolSources = [] {
    if (protocolsForm != nullptr) protocolsForm->refreshDataForuse();
  };
  calls.previewSchedule = [](const std::function<void(platform::TPrintDocument&)>& painter) {
    if (printPreview == nullptr) return;
    printPreview->previewPainter = painter;
    printPreview->showsSchedule = true;
    printPreview->ShowModal();
  };
}

void joinRunForm() {
  TrunFormCalls& calls = runForm->calls;
  calls.setActiveRun = [](TRun* run) {
    if (mainForm != nullptr) mainForm->setActiveRun(run);
  };
  // The bold and coloured rows follow the timed and the shown run.
  calls.repaintSchedules = [] {
    if (mainForm != nullptr) mainForm->lvSchedule->viewport()->update();
    if (EventForm != nullptr) {
      EventForm->lvSchedule->viewport()->update();
      EventForm->tvEvent->viewport()->update();
    }
  };
  calls.showPointsDialog = [](TRun* run) {
    if (assignPointsForm == nullptr) return;
    assignPointsForm->run = run;
    kqt::dialogs().execDialog(*assignPointsForm);
  };
  calls.recalcFreeCompetitorResults = recalcFreeCompetitorResults;
  // "Печать": the preview of the run the run window shows, as long as it shows one. Without a
  // painter of its own the form lays the run's results out away from the window's thread.
  calls.showPrintPreview = [](TRun*) {
    if (printPreview == nullptr) return;
    printPreview->showsSchedule = false;
    printPreview->previewPainter = nullptr;
    printPreview->ShowModal();
  };
  calls.clearRegistrationSelection = [] {
    if (registrationForm != nullptr) registrationForm->lvCompetitors->clearSelection();
  };
}

void joinOtherForms() {
  TRegistrationPageCalls& registration = registrationForm->calls;
  registration.currentEvent = openEvent;
  registration.refreshResults = refreshResults;
  registration.refreshRunCompetitors = [] {
    if (EventForm != nullptr) EventForm->tvEventChange();
  };
  registration.pointsSchemasDialogWithoutRun = []() -> QDialog* {
    if (assignPointsForm == nullptr) return nullptr;
    assignPointsForm->run = nullptr;
    return assignPointsForm;
  };

  protocolsForm->calls.currentEvent = openEvent;
  // The preview's run options act on the run the run window shows.
  printPreview->calls.displayedRun = []() -> TRun* { return runForm != nullptr ? runForm->displayedRun() : nullptr; };
  assignPointsForm->calls.currentEvent = openEvent;
  assignPointsForm->calls.refreshResults = refreshResults;
  runSettingsForm->calls.editPointsSchemas = [] {
    if (registrationForm != nullptr) registrationForm->bPointsSchemasClick();
  };
}

template <class T>
void deleteForm(T*& form) {
  delete form;
  form = nullptr;
}

}  // namespace

void createProgramForms(const TProgramSetup& setup) {
  mainForm = new TmainForm;
  EventForm = new TEventForm(mainForm->eventPanel);
  runSettingsForm = new TrunSettingsForm(mainForm);
  printPreview = new TprintPreview(mainForm);
  newEventForm = new TnewEventForm(mainForm);
  // Starts the servers and loads the companion libraries.
  runForm = new TrunForm(mainForm->timingPanel, setup.ports, setup.controllerFolder);
  if (mainForm->timingPanel->layout() == nullptr) new QVBoxLayout(mainForm->timingPanel);
  mainForm->timingPanel->layout()->addWidget(runForm);
  protocolsForm = new TprotocolsForm;
  protocolsForm->FormCreate(mainForm->protPanel);
  scoreboardCustom = new TscoreboardCustom(mainForm);
  selectManualPassForm = new TselectManualPassForm(mainForm);
  assignPointsForm = new TassignPointsForm(mainForm);
  newSchemaDialog = new TnewSchemaDialog(mainForm);
  selectRaceForm = new TselectRaceForm(mainForm);
  selectPointsSchemaForm = new TselectPointsSchemaForm(mainForm);
  competitorPenalizationForm = new TcompetitorPenalizationForm(mainForm);
  registrationForm = new TregistrationForm;
  registrationForm->FormCreate(mainForm->regPanel);
  rMonitorSettingsForm = new TrMonitorSettingsForm(mainForm);
  penalizationListForm = new TpenalizationListForm(mainForm);
  startingGridForm = new TstartingGridForm(mainForm);
  printGridPreview = new TprintGridPreview(mainForm);

  joinMainForm();
  joinEventForm();
  joinRunForm();
  joinOtherForms();
}

void deleteProgramForms() {
  deleteForm(printGridPreview);
  deleteForm(startingGridForm);
  deleteForm(penalizationListForm);
  deleteForm(rMonitorSettingsForm);
  deleteForm(registrationForm);
  deleteForm(competitorPenalizationForm);
  deleteForm(selectPointsSchemaForm);
  deleteForm(selectRaceForm);
  deleteForm(newSchemaDialog);
  deleteForm(assignPointsForm);
  deleteForm(selectManualPassForm);
  deleteForm(scoreboardCustom);
  deleteForm(protocolsForm);
  // The run window stops its libraries and servers while the event is still open.
  deleteForm(runForm);
  deleteForm(newEventForm);
  deleteForm(printPreview);
  deleteForm(runSettingsForm);
  // The one place the open event ends at the end of the program: the editor closes it
  // through the main window, which must still be whole.
  deleteForm(EventForm);
  deleteForm(mainForm);
}

std::filesystem::path programControllerFolder() {
  const std::string programFolder = kqt::toUtf8Bytes(QCoreApplication::applicationDirPath());
  return TControllerHost::controllerFolder(std::getenv("KESTROVA_CONTROLLER_DIR"), programFolder);
}
