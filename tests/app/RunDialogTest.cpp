// The run dialog driven by hand through the groups-and-runs editor: the duration typed over
// its field, the points-schema list picked by keys, the qualification fields a requirement
// shows.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "PromptRecorder.h"
#include "QtRender.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "app/TEventForm.h"
#include "app/TRunSettingsValues.h"
#include "app/TrunSettingsForm.h"
#include "core/TRun.h"
#include "event/TGroup.h"
#include "event/TPointsSchemas.h"
#include "event/TSportEvent.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/DataRoot.h"

using platform::ansi;

namespace {

class RunDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setDataRoot(root.path().string());
    clock.setSystemMs(1700000000000ULL);
    platform::setClock(&clock);
    nextRunStart = 0;
    form = std::make_unique<TEventForm>();
    dialog = std::make_unique<TrunSettingsForm>();
    runSettingsForm = dialog.get();
  }
  void TearDown() override {
    form.reset();
    runSettingsForm = nullptr;
    dialog.reset();
    platform::setClock(nullptr);
    nextRunStart = 0;
  }

  // An open event with one group and one run, the run selected in the tree.
  TRun* selectedRun() {
    event = new TSportEvent("ev", root.path() / "Data", nullptr, (root.path() / "ev").string());
    event->pointsSchemas->addSchema("A", {1});
    TRun* run = event->addRun(event->addGroup("G"), "R");
    form->loadEvent(event);
    form->tvEvent->setCurrentItem(form->tvEvent->topLevelItem(0)->child(0));
    return run;
  }

  TempDir root;
  platform::TManualClock clock;
  PromptRecorder prompts;
  std::unique_ptr<TEventForm> form;
  std::unique_ptr<TrunSettingsForm> dialog;
  TSportEvent* event = nullptr;  // owned by the form once loaded
};

}  // namespace

// The duration is typed over its whole field and OK clicked: a whole "ЧЧ:ММ" up to 99:59 is
// stored as shown; any other text stays visibly incomplete, and OK says so and keeps the
// dialog open, the run's duration untouched.
TEST_F(RunDialogTest, TheDurationIsStoredAsShownOrOkRefusesIt) {
  TRun* run = selectedRun();
  run->setFinishMode(2);
  struct Case {
    const char* keys;
    const char* shown;
    std::int32_t stored;  // -1: refused
  };
  const Case cases[] = {
      {"25", "25:__", -1},         {"130", "13:0_", -1},          {"1:5", "1_:5_", -1},
      {"2:5", "2_:5_", -1},        {"10:75", "10:75", -1},        {"0130", "01:30", 5400000},
      {"01:30", "01:30", 5400000}, {"99:59", "99:59", 359940000}, {"00:25", "00:25", 1500000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::int32_t before = run->getTotalTime();
    prompts.shown.clear();
    bool refused = false;
    ScriptedDialogs dialogs;
    dialogs.onDialog([&](QDialog& d) {
      d.show();
      QCoreApplication::processEvents();
      dialog->dtRunDuration->setFocus();
      QTest::keyClick(dialog->dtRunDuration, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(dialog->dtRunDuration, QString::fromLatin1(c.keys));
      EXPECT_EQ(dialog->dtRunDuration->displayText(), QString::fromLatin1(c.shown));
      dialog->setResult(QDialog::Rejected);
      QTest::mouseClick(dialog->Button1, Qt::LeftButton);
      refused = d.isVisible();
      d.hide();
      return refused ? int(QDialog::Rejected) : d.result();
    });
    form->bEditRunClick();
    if (c.stored < 0) {
      EXPECT_TRUE(refused);
      ASSERT_EQ(prompts.shown.size(), 1u);
      EXPECT_EQ(prompts.shown[0].text, ansi("Неверно указано время заезда: введите часы и минуты как ЧЧ:ММ, "
                                            "от 00:00 до 99:59"));
      EXPECT_EQ(prompts.shown[0].caption, ansi("Ошибка"));
      EXPECT_EQ(run->getTotalTime(), before);
    } else {
      EXPECT_FALSE(refused);
      EXPECT_TRUE(prompts.shown.empty());
      EXPECT_EQ(run->getTotalTime(), c.stored);
    }
  }
}

// A run whose points schema the store no longer has shows the empty entry; picking that
// entry clears the schema, leaving the list alone keeps it.
TEST_F(RunDialogTest, PickingTheEmptySchemaClearsOneTheStoreNoLongerHas) {
  TRun* run = selectedRun();
  struct Case {
    const char* how;
    std::function<void(QComboBox*)> pick;
    const char* stored;
  };
  const Case cases[] = {
      {"left alone", [](QComboBox*) {}, "Gone"},
      {"the empty entry chosen in the open list",
       [](QComboBox* list) {
         QTest::keyClick(list, Qt::Key_F4);
         ASSERT_TRUE(list->view()->isVisible());
         QTest::keyClick(list->view(), Qt::Key_Return);
       },
       ""},
      {"down to A and back up",
       [](QComboBox* list) {
         QTest::keyClick(list, Qt::Key_Down);
         QTest::keyClick(list, Qt::Key_Up);
       },
       ""},
      {"down to A", [](QComboBox* list) { QTest::keyClick(list, Qt::Key_Down); }, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    run->pointsSchemaName = "Gone";
    ScriptedDialogs dialogs;
    dialogs.onDialog([&](QDialog& d) {
      d.show();
      QCoreApplication::processEvents();
      EXPECT_EQ(dialog->cbPointsSchemas->currentText(), QString());
      dialog->cbPointsSchemas->setFocus();
      c.pick(dialog->cbPointsSchemas);
      QTest::mouseClick(dialog->Button1, Qt::LeftButton);
      d.hide();
      return d.result();
    });
    form->bEditRunClick();
    EXPECT_EQ(run->pointsSchemaName, c.stored);
  }
}

// Every new run has no qualification requirement: neither its number nor its time shows,
// so the two are never drawn over each other; a requirement shows the one it uses.
TEST_F(RunDialogTest, WithoutAQualificationRequirementNeitherNumberNorTimeShows) {
  dialog->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog->cbQualRequirements->currentIndex(), -1);
  EXPECT_TRUE(dialog->eQualNumber->isHidden());
  EXPECT_TRUE(dialog->dtQualTime->isHidden());
  EXPECT_TRUE(dialog->lQualTime->isHidden());
  renderToPng(*dialog, QStringLiteral("runSettingsForm_noQualReq"));
  dialog->hide();
  for (int req : {1, 2}) {
    SCOPED_TRACE(req);
    dialog->cbQualRequirements->setCurrentIndex(req);
    dialog->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->eQualNumber->isHidden(), req == 2);
    EXPECT_EQ(dialog->dtQualTime->isHidden(), req != 2);
    EXPECT_EQ(dialog->lQualTime->isHidden(), req != 2);
    renderToPng(*dialog, QStringLiteral("runSettingsForm_qualReq%1").arg(req));
    dialog->hide();
  }
}
