/*
 * Joins the main window and the event editor through callbacks that each side can call without
 * knowing how the other does the work. The lambdas capture bare pointers to the two windows, so
 * both windows must outlive any later call through them.
 */
#include "app/TEventFormLinks.h"

#include <QTabWidget>
#include <QTreeWidget>

#include "app/TEventForm.h"
#include "app/TmainForm.h"
#include "controls/TEditableListView.h"

TEventFormLinks& eventFormLinks() {
  static TEventFormLinks links;
  return links;
}

void connectEventForm(TmainForm& main, TEventForm& form) {
  TmainForm* mainWindow = &main;
  TEventForm* editor = &form;
  QObject::connect(mainWindow, &TmainForm::currentEventClosing, editor, &TEventForm::closeCurrentEvent);
  main.otherForms.eventOpened = [editor](TSportEvent* event) { editor->loadEvent(event); };
  // The registration page may have changed the runs' entries while it was away.
  main.otherForms.registrationPageShown = [editor] { editor->tvEventChange(); };
  main.otherForms.openRunSettings = [editor](TRun* run) {
    QTreeWidgetItem* node = editor->nodeOfRun(run);
    // A run without a node in the tree reports false, with the selection left alone and no dialog
    // opened.
    if (node == nullptr) return false;
    // The click handler is given no run, so the node has to be current before it is called.
    editor->tvEvent->setCurrentItem(node);
    editor->bEditRunClick();
    return true;
  };
  TEventFormLinks& links = eventFormLinks();
  links.mainScheduleRows = [mainWindow](int rows) {
    mainWindow->setScheduleRowCount(rows);
    mainWindow->lvSchedule->viewport()->update();
  };
  links.mainScheduleSelect = [mainWindow](int row) { mainWindow->lvSchedule->SelectItem(row, 0); };
  links.showTimingPage = [mainWindow] { mainWindow->mainPageControl->setCurrentWidget(mainWindow->tsTimingPage); };
  links.timedRun = [mainWindow]() -> TRun* {
    // Tested at each call, so activeRun may be set after this function has run.
    return mainWindow->runWindow.activeRun ? mainWindow->runWindow.activeRun() : nullptr;
  };
  links.showRun = [mainWindow](TRun* run) {
    if (mainWindow->runWindow.showRun) mainWindow->runWindow.showRun(run);
    if (mainWindow->runWindow.bringToFront) mainWindow->runWindow.bringToFront();
  };
}
