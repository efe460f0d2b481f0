// Program entry: the application object, the program's windows created once in their fixed
// order, the message loop, and the windows deleted last-created first.

#include "app/RunWindowHooks.h"
#include "app/TEventForm.h"
#include "app/TEventFormLinks.h"
#include "app/TKestrovaApplication.h"
#include "app/TmainForm.h"
#include "app/TnewEventForm.h"
#include "app/TrMonitorSettingsForm.h"
#include "app/TregistrationForm.h"
#include "app/TrunSettingsForm.h"
#include "app/TselectRaceForm.h"
#include "controls/ProgramFont.h"
#include "controls/QtPrompts.h"

int main(int argc, char* argv[]) {
  TKestrovaApplication app(argc, argv);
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
    newEventForm = new TnewEventForm(mainForm);
    createRunForm(*mainForm, TrunForm::TPorts{}, programControllerFolder());
    // Deleting a run or group in the event editor drops it from the run window first.
    eventFormLinks().runWindowDropRuns = [](const std::vector<TRun*>& runs) {
      if (runForm != nullptr) runForm->dropRuns(runs);
    };
    selectRaceForm = new TselectRaceForm(mainForm);
    registrationForm = new TregistrationForm(mainForm);
    connectRunFormAndRegistration(*runForm, *registrationForm);
    rMonitorSettingsForm = new TrMonitorSettingsForm(mainForm);

    mainForm->show();
    mainForm->FormShow();
    app.exec();
  } catch (...) {
    TKestrovaApplication::showException(std::current_exception());
  }

  delete rMonitorSettingsForm;
  rMonitorSettingsForm = nullptr;
  if (runForm != nullptr) runForm->recalcRegistrationHook = nullptr;
  delete registrationForm;
  registrationForm = nullptr;
  delete selectRaceForm;
  selectRaceForm = nullptr;
  // The run window stops its libraries and servers before the event goes.
  delete runForm;
  runForm = nullptr;
  delete newEventForm;
  newEventForm = nullptr;
  delete runSettingsForm;
  runSettingsForm = nullptr;
  // In the event editor's place: the open event is deleted (and so saved) after the run
  // window has stopped timing it.
  if (mainForm != nullptr) mainForm->closeCurrentEvent();
  delete mainForm;
  mainForm = nullptr;
  platform::setPrompts(nullptr);
  return 0;
}
