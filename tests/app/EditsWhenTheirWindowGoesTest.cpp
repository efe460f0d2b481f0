// A cell being typed in when its window closes, in the whole program: the points typed in a
// schema or in the points window and a comment being typed go with the window's closing
// (Cancel drops them); no editor outlives its window into the next schema or run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>

#include "AppFixture.h"
#include "ScriptedDialogs.h"
#include "app/TassignPointsForm.h"
#include "app/TnewSchemaDialog.h"
#include "controls/QtText.h"
#include "controls/TEditableListView.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "event/TGroup.h"
#include "event/TPointsSchemas.h"
#include "platform/Clock.h"
#include "timing/RunWindowFixture.h"
#include "timing/TpenalizationListForm.h"

namespace {

class EditsWhenTheirWindowGoes : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    clock.setSystemMs(rwtest::kT0);
    platform::setClock(&clock);
    mainForm->FormShow();
    event = mainForm->currentEvent;
    // Registrations 1 to 3 with transponders 101 to 103, all in two runs; the first timed.
    registerPilots(3);
    Vantor::TGroup* group = event->addGroup(platform::ansi("Группа"));
    for (const char* name : {"Гонка", "Финал"}) {
      TRun* run = event->addRun(group, platform::ansi(name));
      for (std::int32_t id = 1; id <= 3; ++id) run->addCompetitor(id, "Pilot " + std::to_string(id));
      run->comments.push_back({static_cast<std::uint32_t>(rwtest::kT0 / 1000), platform::ansi(name)});
      runs.push_back(run);
    }
    event->pointsSchemas->addSchema("A", {10, 8, 6});
    event->pointsSchemas->addSchema("B", {5, 4, 3});
    event->save("", 0);
    EventForm->loadEvent(event);
    runForm->logic().setDevices(controller.object(), nullptr, nullptr);
    mainForm->calls.showRun(runs[0]);
    mainForm->actionF5Execute();
    for (const std::int32_t t : {101, 102, 103}) controller.passing(t, rwtest::kT0 + 31000 + t);
    runForm->onControllerEvent(CONTROLLER_PASSINGS, 0);
    mainForm->resize(1008, 677);
    mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
    activate(mainForm);
  }
  void TearDown() override {
    MainFormTest::TearDown();
    platform::setClock(nullptr);
  }

  static void activate(QWidget* window) {
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
  }

  // A click on the cell, F2, and `keys` typed over its whole text; the editor stays open.
  static void typeIntoCell(TEditableListView* list, int row, int column, const QString& keys) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(row, column)).center());
    QTest::keyClick(list, Qt::Key_F2);
    ASSERT_EQ(QApplication::focusWidget(), list->EditControl);
    QTest::keyClick(list->EditControl, Qt::Key_A, Qt::ControlModifier);
    // Key by key, as the keyboard sends the characters (Cyrillic too).
    for (const QChar ch : keys)
      QTest::sendKeyEvent(QTest::Click, list->EditControl, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }

  QStringList commentTexts(const TRun* run) const {
    QStringList texts;
    for (const TCommentItem& comment : run->comments) texts << kqt::fromAnsi(comment.text);
    return texts;
  }

  // The schema of the row opened with "Изменить" in the points window, as the registration
  // page's "Схемы" opens it; `inDialog` works the schema dialog and closes it.
  void editSchema(int schemaRow, std::function<void(TnewSchemaDialog&)> inDialog) {
    mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
    ScriptedDialogs dialogs;
    dialogs.onDialog([&](QDialog& window) {
      activate(&window);
      TEditableListView* schemas = assignPointsForm->lvSchemasList;
      QTest::mouseClick(schemas->viewport(), Qt::LeftButton, {},
                        schemas->visualRect(schemas->model()->index(schemaRow, 0)).center());
      dialogs.onDialog([&](QDialog& dialog) {
        activate(&dialog);
        inDialog(*newSchemaDialog);
        EXPECT_FALSE(dialog.isVisible());
        return dialog.result();
      });
      QTest::mouseClick(assignPointsForm->bEditSchema, Qt::LeftButton);
      QTest::mouseClick(assignPointsForm->Button1, Qt::LeftButton);
      return window.result();
    });
    QTest::mouseClick(registrationForm->bPointsSchemas, Qt::LeftButton);
    EXPECT_TRUE(dialogs.done());
  }

  platform::TManualClock clock;
  rwtest::FakeController controller;
  TSportEvent* event = nullptr;
  std::vector<TRun*> runs;
};

}  // namespace

// Points typed in a place and OK clicked without Enter are the schema's; "Отмена" drops
// them, and the next schema opens with no editor left over from the last one.
TEST_F(EditsWhenTheirWindowGoes, PointsTypedInASchemaGoWithOkAndNeverIntoTheNextSchema) {
  TPointsSchemas& schemas = *event->pointsSchemas;
  editSchema(0, [](TnewSchemaDialog& dialog) {
    typeIntoCell(dialog.lvSchema, 1, 1, QStringLiteral("9,5"));
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
  });
  EXPECT_EQ(schemas.getSchemaPointsText(0), "10,9.5,6");

  editSchema(1, [](TnewSchemaDialog& dialog) {
    typeIntoCell(dialog.lvSchema, 0, 1, QStringLiteral("77"));
    QTest::mouseClick(dialog.Button2, Qt::LeftButton);
  });
  EXPECT_EQ(schemas.getSchemaPointsText(1), "5,4,3");

  // Schema A again: its own points, no editor; a click into the list and Enter change nothing.
  editSchema(0, [](TnewSchemaDialog& dialog) {
    EXPECT_FALSE(dialog.lvSchema->isEditing());
    EXPECT_FALSE(dialog.lvSchema->EditControl->isVisible());
    QTest::mouseClick(dialog.lvSchema->viewport(), Qt::LeftButton, {},
                      dialog.lvSchema->visualRect(dialog.lvSchema->model()->index(0, 0)).center());
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
  });
  EXPECT_EQ(schemas.getSchemaPointsText(0), "10,9.5,6");
  EXPECT_EQ(schemas.getSchemaPointsText(1), "5,4,3");
}

// Points typed for a competitor and "Закрыть" clicked without Enter are the competitor's.
TEST_F(EditsWhenTheirWindowGoes, PointsTypedInThePointsWindowGoWithClosingIt) {
  TRun* run = runs[0];
  const TRunCompetitor* typedFor = run->getCompetitor(1);
  ScriptedDialogs dialogs;
  dialogs.onDialog([&](QDialog& window) {
    activate(&window);
    typeIntoCell(assignPointsForm->lvCompetitorsList, 1, 3, QStringLiteral("12"));
    QTest::mouseClick(assignPointsForm->Button1, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    return window.result();
  });
  QTest::mouseClick(runForm->findChild<QPushButton*>(QStringLiteral("bAssignPoints")), Qt::LeftButton);
  EXPECT_TRUE(dialogs.done());
  EXPECT_FALSE(assignPointsForm->lvCompetitorsList->isEditing());
  for (const TRunCompetitor* c : run->competitors) EXPECT_EQ(c->getPoints(), c == typedFor ? 12.0f : 0.0f);
}

// A comment typed and its window closed without Enter: the comment is the run's, also after
// the run window shows another run.
TEST_F(EditsWhenTheirWindowGoes, ACommentBeingTypedIsKeptWhenItsWindowCloses) {
  runForm->N6Click();
  activate(penalizationListForm);
  typeIntoCell(penalizationListForm->lvPenalizations, 0, 2, QStringLiteral("Фальстарт"));
  penalizationListForm->close();
  EXPECT_FALSE(penalizationListForm->lvPenalizations->isEditing());
  // "Финал" from the schedule: a click on its row and Enter.
  activate(mainForm);
  const int row = event->getScheduleRun(0) == runs[1] ? 0 : 1;
  ASSERT_EQ(event->getScheduleRun(row), runs[1]);
  QTest::mouseClick(mainForm->lvSchedule->viewport(), Qt::LeftButton, {},
                    mainForm->lvSchedule->visualRect(mainForm->lvSchedule->model()->index(row, 1)).center());
  QTest::keyClick(mainForm->lvSchedule, Qt::Key_Return);
  ASSERT_EQ(runForm->displayedRun(), runs[1]);
  EXPECT_EQ(commentTexts(runs[0]), QStringList{QStringLiteral("Фальстарт")});
  EXPECT_EQ(commentTexts(runs[1]), QStringList{QStringLiteral("Финал")});
}
