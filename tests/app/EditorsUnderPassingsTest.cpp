// The lists beside the run window whose rows are the run's standings: the event editor's run
// competitors list and the points window. A cell is opened and typed in by hand while the run
// window takes a batch of passings that moves the competitor to another row, in the whole
// program; the run window's controller is a fake the test fills.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "RaceUnderwayFixture.h"
#include "ScriptedDialogs.h"
#include "app/TEventForm.h"
#include "app/TassignPointsForm.h"
#include "controls/TEditableListView.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"

namespace {

enum class Open { F2, DoubleClick };

class EditorsUnderPassings : public RaceUnderway {
 protected:
  // The names and points of every competitor of the run.
  std::map<const TRunCompetitor*, std::pair<std::string, float>> entries() const {
    std::map<const TRunCompetitor*, std::pair<std::string, float>> all;
    for (const TRunCompetitor* c : run->competitors) all[c] = {c->getName(), c->getPoints()};
    return all;
  }

  // Opens the cell of the last row, types `keys` over its text, lets a batch bring that
  // competitor to the top, checks the editor stands on the top row and presses Enter.
  // Returns the competitor whose cell was opened.
  TRunCompetitor* typeWhilePassingsMoveIt(TEditableListView* list, int column, Open open, const QString& keys) {
    const int last = list->itemCount() - 1;
    EXPECT_EQ(last, 3);
    TRunCompetitor* edited = run->competitors[static_cast<std::size_t>(last)];
    const QPoint cell = list->visualRect(list->model()->index(last, column)).center();
    if (open == Open::F2) {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
      QTest::keyClick(list, Qt::Key_F2);
    } else {
      // A hand's double click: the first press and release, then the second press.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell);
    }
    EXPECT_EQ(QApplication::focusWidget(), list->EditControl);
    QTest::keyClick(list->EditControl, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(list->EditControl, keys);

    const auto leaderLaps = run->competitors.front()->getLaps();
    batch(std::vector<std::uint32_t>(static_cast<std::size_t>(leaderLaps - edited->getLaps() + 1),
                                     edited->getTransponder()));
    EXPECT_EQ(run->competitors.front(), edited);
    // The list shows the run's new order the next time it is painted (any expose does it):
    // the editor goes with its competitor.
    list->viewport()->update();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(list->isEditing());
    EXPECT_TRUE(list->EditControl->isVisible());
    EXPECT_EQ(list->EditControl->geometry().topLeft(), list->cellBounds(0, column).topLeft());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(list->isEditing());
    return edited;
  }
};

}  // namespace

TEST_F(EditorsUnderPassings, ANameTypedInTheEventEditorsRunListGoesWithItsCompetitor) {
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
  activate(mainForm);
  EventForm->tvEvent->setCurrentItem(EventForm->nodeOfRun(run));
  TEditableListView* list = EventForm->lvRunCompetitorsList;
  for (const Open open : {Open::F2, Open::DoubleClick}) {
    SCOPED_TRACE(open == Open::F2 ? "F2" : "double click");
    const auto before = entries();
    const TRunCompetitor* edited = typeWhilePassingsMoveIt(list, 3, open, QStringLiteral("55"));
    for (const auto& [competitor, was] : before)
      EXPECT_EQ(competitor->getName(), competitor == edited ? "55" : was.first) << competitor->getTransponder();
  }
}

TEST_F(EditorsUnderPassings, PointsTypedInThePointsWindowGoWithTheirCompetitor) {
  // The run has no points schema: "Назначить очки" opens the window on it.
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
  activate(mainForm);
  auto* assign = runForm->findChild<QPushButton*>(QStringLiteral("bAssignPoints"));
  ASSERT_NE(assign, nullptr);
  ScriptedDialogs dialogs;
  dialogs.onDialog([this](QDialog& window) {
    EXPECT_EQ(&window, assignPointsForm);
    EXPECT_EQ(assignPointsForm->run, run);
    activate(&window);
    TEditableListView* list = assignPointsForm->lvCompetitorsList;
    for (const Open open : {Open::F2, Open::DoubleClick}) {
      SCOPED_TRACE(open == Open::F2 ? "F2" : "double click");
      const auto before = entries();
      const TRunCompetitor* edited = typeWhilePassingsMoveIt(list, 3, open, QStringLiteral("12"));
      for (const auto& [competitor, was] : before)
        EXPECT_EQ(competitor->getPoints(), competitor == edited ? 12.0f : was.second) << competitor->getTransponder();
    }
    window.hide();
    return int(QDialog::Rejected);
  });
  QTest::mouseClick(assign, Qt::LeftButton);
  EXPECT_TRUE(dialogs.done());
}
