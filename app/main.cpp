// Program entry: the application object, the program's windows created once in their fixed
// order, the message loop, and the windows deleted last-created first (deleteProgramForms).

#include <QFrame>

#include "app/ProgramForms.h"
#include "app/RunWindowHooks.h"
#include "app/TEventForm.h"
#include "app/TEventFormLinks.h"
#include "app/TKestrovaApplication.h"
#include "app/TassignPointsForm.h"
#include "app/TmainForm.h"
#include "app/TnewEventForm.h"
#include "app/TnewSchemaDialog.h"
#include "app/TrMonitorSettingsForm.h"
#include "app/TregistrationForm.h"
#include "app/TrunSettingsForm.h"
#include "app/TselectPointsSchemaForm.h"
#include "app/TselectRaceForm.h"
#include "controls/ProgramFont.h"
#include "controls/QtPrompts.h"
#include "controls/TDialogs.h"
#include "reports/TprintGridPreview.h"
#include "reports/TprintPreview.h"
#include "reports/TprotocolsForm.h"
#include "timing/TstartingGridForm.h"

int main(int argc, char* argv[]) {
  TKestrovaApplication app(argc, argv);
  TKestrovaApplication::loadQtTranslations(app);
  // Before any form: the forms were laid out for this font.
  kqt::loadProgramFont();
  kqt::TQtPrompts prompts;
  platform::setPrompts(&prompts);
  try {
    // The order of creation: mainForm, EventForm, runSettingsForm, printPreview,
    // newEventForm, runForm, protocolsForm, scoreboardCustom, selectManualPassForm,
    // assignPointsForm, newSchemaDialog, selectRaceForm, selectPointsSchemaForm,
    // competitorPenalizationForm, registrationForm, rMonitorSettingsForm,
    // penalizationListForm, startingGridForm, printGridPreview.
    mainForm = new TmainForm;
    EventForm = new TEventForm(mainForm->eventPanel);
    connectEventForm(*mainForm, *EventForm);
    runSettingsForm = new TrunSettingsForm(mainForm);
    printPreview = new TprintPreview(mainForm);
    // The preview's run options act on the run the run window shows.
    printPreview->displayedRun = [] {
      return mainForm->runWindow.displayedRun ? mainForm->runWindow.displayedRun() : nullptr;
    };
    newEventForm = new TnewEventForm(mainForm);
    createRunForm(*mainForm, TrunForm::TPorts{}, programControllerFolder());
    // Deleting a run or group in the event editor drops it from the run window first.
    eventFormLinks().runWindowDropRuns = [](const std::vector<TRun*>& runs) {
      if (runForm != nullptr) runForm->dropRuns(runs);
    };
    // "Печать" of the run window: the preview of the run it shows.
    runForm->printPreviewHook = [](TRun*) {
      printPreview->showsSchedule = false;
      printPreview->previewPainter = [](platform::TPrintDocument& document) {
        TRun* shown = printPreview->displayedRun ? printPreview->displayedRun() : nullptr;
        if (shown != nullptr && printPreview->runResultsPainter) printPreview->runResultsPainter(*shown, document);
      };
      printPreview->ShowModal();
    };
    protocolsForm = new TprotocolsForm;
    protocolsForm->currentEvent = [] { return mainForm->currentEvent; };
    protocolsForm->FormCreate(mainForm->protPanel);
    mainForm->otherForms.protocolsPageShown = [] { protocolsForm->FormShow(); };
    eventFormLinks().refreshProtocolSources = [] { protocolsForm->refreshDataForuse(); };
    eventFormLinks().previewSchedule = [](const std::function<void(platform::TPrintDocument&)>& painter) {
      printPreview->previewPainter = painter;
      printPreview->showsSchedule = true;
      printPreview->ShowModal();
    };
    assignPointsForm = new TassignPointsForm(mainForm);
    assignPointsForm->refreshResults = [] {
      if (runForm != nullptr) runForm->refreshResults();
    };
    runForm->pointsDialogHook = [](TRun* run) {
      if (assignPointsForm == nullptr) return;
      assignPointsForm->run = run;
      kqt::dialogs().execDialog(*assignPointsForm);
    };
    newSchemaDialog = new TnewSchemaDialog(mainForm);
    selectRaceForm = new TselectRaceForm(mainForm);
    selectPointsSchemaForm = new TselectPointsSchemaForm(mainForm);
    registrationForm = new TregistrationForm(mainForm);
    connectRunFormAndRegistration(*runForm, *registrationForm);
    registrationForm->calls.refreshRunCompetitors = [] {
      if (EventForm != nullptr) EventForm->tvEventChange();
    };
    registrationForm->calls.pointsSchemasDialogWithoutRun = [] {
      assignPointsForm->run = nullptr;
      return static_cast<QDialog*>(assignPointsForm);
    };
    rMonitorSettingsForm = new TrMonitorSettingsForm(mainForm);
    startingGridForm = new TstartingGridForm(mainForm);
    printGridPreview = new TprintGridPreview(mainForm);

    mainForm->show();
    mainForm->FormShow();
    app.exec();
  } catch (...) {
    TKestrovaApplication::showException(std::current_exception());
  }

  deleteProgramForms();
  platform::setPrompts(nullptr);
  return 0;
}
