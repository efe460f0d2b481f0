#include "app/ProgramForms.h"

#include "app/TEventForm.h"
#include "app/TEventFormLinks.h"
#include "app/TassignPointsForm.h"
#include "app/TmainForm.h"
#include "app/TnewEventForm.h"
#include "app/TnewSchemaDialog.h"
#include "app/TrMonitorSettingsForm.h"
#include "app/TregistrationForm.h"
#include "app/TrunSettingsForm.h"
#include "app/TselectPointsSchemaForm.h"
#include "app/TselectRaceForm.h"
#include "reports/TprintGridPreview.h"
#include "reports/TprintPreview.h"
#include "reports/TprotocolsForm.h"
#include "timing/TrunForm.h"
#include "timing/TstartingGridForm.h"

namespace {

template <class T>
void deleteForm(T*& form) {
  delete form;
  form = nullptr;
}

}  // namespace

void deleteProgramForms() {
  deleteForm(printGridPreview);
  deleteForm(startingGridForm);
  deleteForm(rMonitorSettingsForm);
  if (runForm != nullptr) runForm->recalcRegistrationHook = nullptr;
  deleteForm(registrationForm);
  deleteForm(selectPointsSchemaForm);
  deleteForm(selectRaceForm);
  deleteForm(newSchemaDialog);
  deleteForm(assignPointsForm);
  eventFormLinks().refreshProtocolSources = nullptr;
  deleteForm(protocolsForm);
  // The run window stops its libraries and servers while the event is still open.
  eventFormLinks().runWindowDropRuns = nullptr;
  eventFormLinks().refreshResults = nullptr;
  deleteForm(runForm);
  // Its calls hold the window that went.
  if (mainForm != nullptr) mainForm->runWindow = TRunWindowCalls{};
  deleteForm(newEventForm);
  eventFormLinks().previewSchedule = nullptr;
  deleteForm(printPreview);
  deleteForm(runSettingsForm);
  // The one place the open event ends at the end of the program: the editor closes it
  // through the main window, which must still be whole.
  deleteForm(EventForm);
  deleteForm(mainForm);
}
