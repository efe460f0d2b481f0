// The groups-and-runs editor docked in the main window as the program builds it: the event
// the main window opens is shown, the one it closes forgotten before it is freed.

#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTreeWidget>

#include "AppFixture.h"
#include "QtRender.h"
#include "ScriptedDialogs.h"
#include "app/TEventForm.h"
#include "app/TEventFormLinks.h"
#include "app/TrunSettingsForm.h"
#include "controls/TEditableListView.h"
#include "core/TRun.h"
#include "event/TGroup.h"

namespace {

class EventFormInMain : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    eventFormLinks() = TEventFormLinks{};
    EventForm = new TEventForm(mainForm->eventPanel);
    connectEventForm(*mainForm, *EventForm);
    runSettingsForm = new TrunSettingsForm(mainForm);
  }
  void TearDown() override {
    delete runSettingsForm;
    MainFormTest::TearDown();  // deletes the editor with the main window
    EXPECT_EQ(EventForm, nullptr);
    eventFormLinks() = TEventFormLinks{};
  }
};

TEST_F(EventFormInMain, ShowsTheOpenedEventAndForgetsTheClosedOne) {
  EXPECT_EQ(EventForm->parentWidget(), mainForm->eventPanel);
  mainForm->FormShow();
  ASSERT_NE(mainForm->currentEvent, nullptr);
  EXPECT_EQ(EventForm->currentEvent, mainForm->currentEvent);
  Vantor::TGroup* group = mainForm->currentEvent->addGroup("G");
  for (int i = 0; i < 2; ++i) {
    TRun* run = mainForm->currentEvent->addRun(group, "R" + std::to_string(i));
    run->setStartTime((600 + 10 * i) / 1440.0);
  }
  EventForm->loadEvent(mainForm->currentEvent);
  EXPECT_EQ(mainForm->lvSchedule->itemCount(), 2);
  EventForm->lvSchedule->SelectItem(1, 0);
  EXPECT_EQ(mainForm->selectedScheduleRow(), 1);

  // "Настройки заезда" of the main window's schedule opens the run dialog for that run.
  {
    ScriptedDialogs dialogs;
    dialogs.onDialog([](QDialog&) {
      runSettingsForm->eRunName->setText(QStringLiteral("Финал"));
      return int(QDialog::Accepted);
    });
    mainForm->mRunSettingsClick();
  }
  EXPECT_EQ(group->runAt(1)->getRunName(), platform::utf8ToCp1251("Финал"));

  mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
  mainForm->resize(1008, 677);
  mainForm->show();
  renderToPng(*mainForm, QStringLiteral("EventForm_inMainWindow"));

  mainForm->closeCurrentEvent();
  EXPECT_EQ(EventForm->currentEvent, nullptr);
  EXPECT_EQ(EventForm->tvEvent->topLevelItemCount(), 0);
  EXPECT_EQ(EventForm->lvSchedule->itemCount(), 0);
  mainForm->openEventFolder(defaultFolder().string());
  EXPECT_EQ(EventForm->currentEvent, mainForm->currentEvent);
  ASSERT_EQ(EventForm->tvEvent->topLevelItemCount(), 1);
  EXPECT_EQ(EventForm->tvEvent->topLevelItem(0)->childCount(), 2);
}

}  // namespace
