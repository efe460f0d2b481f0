#pragma once
// The whole program (MainFormTest) timing a race: registrations 1 to 4 (numbers 11 to 14,
// transponders 101 to 104) in one run, started by F5 at the manual clock's time and each past
// the line once, 31 s apart, through the run window's fake controller. The main window is
// 1008 x 677, not yet shown.

#include <QApplication>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "core/TRun.h"
#include "event/TGroup.h"
#include "platform/Clock.h"
#include "timing/RunWindowFixture.h"

class RaceUnderway : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    // The race starts at the manual clock's time; the passings come after it.
    clock.setSystemMs(rwtest::kT0);
    platform::setClock(&clock);
    mainForm->FormShow();
    event = mainForm->currentEvent;
    // Registrations 1 to 4 with transponders 101 to 104, all in one run.
    registerPilots(4);
    run = event->addRun(event->addGroup(platform::ansi("Группа")), platform::ansi("Гонка"));
    for (std::int32_t id = 1; id <= 4; ++id) run->addCompetitor(id, "Pilot " + std::to_string(id));
    event->save("", 0);
    EventForm->loadEvent(event);
    runForm->logic().setDevices(controller.object(), nullptr, nullptr);
    mainForm->calls.showRun(run);
    mainForm->actionF5Execute();
    ASSERT_EQ(runForm->activeRun(), run);
    batch({101, 102, 103, 104});
    mainForm->resize(1008, 677);
  }
  void TearDown() override {
    MainFormTest::TearDown();
    platform::setClock(nullptr);
  }

  // Passings 31 s apart, each a lap, through the run window as its controller delivers them.
  void batch(const std::vector<std::uint32_t>& transponders) {
    for (const std::uint32_t t : transponders) controller.passing(static_cast<std::int32_t>(t), at += 31000);
    runForm->onControllerEvent(CONTROLLER_PASSINGS, 0);
  }

  static void activate(QWidget* window) {
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
  }

  // One passing at `time` (ms since 1970), delivered at once.
  void passingAt(std::uint32_t transponder, std::uint64_t time) {
    controller.passing(static_cast<std::int32_t>(transponder), time);
    runForm->onControllerEvent(CONTROLLER_PASSINGS, 0);
  }

  platform::TManualClock clock;
  rwtest::FakeController controller;
  std::uint64_t at = rwtest::kT0;
  TSportEvent* event = nullptr;
  TRun* run = nullptr;
};
