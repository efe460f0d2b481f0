/*
 * Makes the run window inside the main window's timing panel and ties the two together with
 * lambdas: the main window's calls go to the form, and the form's hooks lead back to the main
 * window. The lambdas mostly capture plain pointers to the two windows, so they may run only while
 * both exist. A second function joins the run window and the registration page in both directions
 * and needs both made beforehand. The last one works out the folder of the companion libraries.
 */
#include "app/RunWindowHooks.h"

#include <QCoreApplication>
#include <QLayout>
#include <QVBoxLayout>
#include <QFrame>
#include <QTimer>
#include <cstdlib>

#include "app/TEventFormLinks.h"
#include "app/TmainForm.h"
#include "app/TregistrationForm.h"
#include "controls/QtText.h"
#include "controls/TEditableListView.h"
#include "core/TRun.h"
#include "timing/TControllerHost.h"
#include "timing/TscoreboardCustom.h"

TrunForm* createRunForm(TmainForm& main, TrunForm::TPorts ports, const std::filesystem::path& controllerFolder) {
  auto* form = new TrunForm(main.timingPanel, ports, controllerFolder);
  if (main.timingPanel->layout() == nullptr) new QVBoxLayout(main.timingPanel);
  main.timingPanel->layout()->addWidget(form);
  runForm = form;

  TmainForm* mainWindow = &main;
  TRunWindowCalls& calls = main.runWindow;
  calls.formKeyDown = [form](int key) { form->FormKeyDown(nullptr, key, {}); };
  calls.setComPort = [form](const std::string& port, const std::string& baud) { form->setComPort(port, baud); };
  calls.setTimedRun = [form, mainWindow](TRun* run) {
    // The event is read at the moment of the call, not at binding, and goes in before the run, so
    // the form gets the run together with the event it belongs to.
    form->setEvent(mainWindow->currentEvent);
    form->setTimedRun(run);
  };
  calls.showRun = [form, mainWindow](TRun* run) {
    form->setEvent(mainWindow->currentEvent);
    form->showRun(run);
  };
  calls.activeRun = [form] { return form->activeRun(); };
  calls.displayedRun = [form] { return form->displayedRun(); };
  calls.showSectors = [form] { return form->showSectorsChecked(); };
  calls.setShowSectors = [form](bool checked) { form->setShowSectorsChecked(checked); };
  calls.bringToFront = [form] { form->raise(); };
  calls.refreshRun = [form](TRun* displayed) {
    // The null test comes first because displayedRun() may be null as well, and two nulls would
    // count as a match.
    if (displayed == nullptr || displayed != form->displayedRun()) return;
    form->refreshResults();
    form->refreshRunRows();
  };

  form->setActiveRunHook = [mainWindow](TRun* run) { mainWindow->setActiveRun(run); };
  form->repaintSchedulesHook = [mainWindow] {
    if (mainWindow->lvSchedule != nullptr) mainWindow->lvSchedule->viewport()->update();
  };
  // With the form as receiver, Qt drops this connection by itself when the form is deleted.
  QObject::connect(&main, &TmainForm::currentEventClosing, form, &TrunForm::closeCurrentEvent);
  // The event editor's run list edits, deletes and seats entries: the results list must not
  // show or read entries that went.
  eventFormLinks().refreshResults = [] {
    // Reads the global at each call instead of capturing the form, so the call does nothing while
    // runForm is null.
    if (runForm != nullptr) runForm->refreshResults();
  };
  // "Изображение": the picture dialog for the run window's board, without blocking.
  main.otherForms.showScoreboardPicture = [form] {
    if (scoreboardCustom == nullptr) return;
    scoreboardCustom->scoreboard = form->scoreboard();
    scoreboardCustom->show();
  };
  return form;
}

void connectRunFormAndRegistration(TrunForm& run, TregistrationForm& registration) {
  registration.calls.refreshResults = [form = &run] { form->refreshResults(); };
  run.recalcRegistrationHook = [page = &registration] { page->bResultsRecalcClick(); };
}

std::filesystem::path programControllerFolder() {
  const std::string programFolder = kqt::toUtf8Bytes(QCoreApplication::applicationDirPath());
  return TControllerHost::controllerFolder(std::getenv("KESTROVA_CONTROLLER_DIR"), programFolder);
}
