// Drag and drop in the run window, driven by the events a drag delivers to the lists'
// viewports (offscreen has no drag loop of its own: the list's drag seam plays the loop).
// A run-log entry re-timed by a drag, with passings arriving inside the loop; drags that are
// refused, cancelled or end outside; and registered competitors dropped on either list.

#include <gmock/gmock.h>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <filesystem>
#include <functional>

#include "QtRender.h"
#include "RunWindowFixture.h"
#include "controls/QtText.h"
#include "controls/TCompetitorDragObject.h"
#include "controls/TListViewSeams.h"
#include "controls/TRunListView.h"
#include "timing/TGridModel.h"
#include "timing/TPassingItemDragObject.h"
#include "timing/TrunForm.h"

using namespace rwtest;

namespace {

// Plays the drag's loop: the test's function sends the events and says how the drag ended.
class DragLoop : public kqt::TListViewSeams {
 public:
  DragLoop() { kqt::setListViewSeams(this); }
  ~DragLoop() override { kqt::setListViewSeams(nullptr); }
  Qt::DropAction execDrag(QDrag& drag, Qt::DropActions) override {
    ++drags;
    return loop ? loop(drag) : Qt::IgnoreAction;
  }
  void execMenu(QMenu&, const QPoint&) override { ADD_FAILURE() << "no menu expected"; }
  std::function<Qt::DropAction(QDrag&)> loop;
  int drags = 0;
};

class RunDragTest : public RunWindowTest {
 protected:
  RunDragTest() {
    // Registrations beyond the fixture's: two without a transponder, two sharing 15.
    for (const auto& [id, transponder] : {std::pair{201, 0}, {202, 0}, {301, 15}, {302, 15}}) {
      auto* info = new TCompetitorInfo(id);
      info->setNumber(id);
      info->setName(platform::utf8ToUtf16("Rider " + std::to_string(id)));
      info->setTransponder(static_cast<std::uint32_t>(transponder));
      event->appendCompetitor(info);
    }
    form = std::make_unique<TrunForm>(nullptr, TrunForm::TPorts{0, 0}, controllers.path());
    form->resize(1200, 640);
    form->setEvent(event.get());
    runForm = form.get();
    form->logic().setDevices(controller.object(), nullptr, nullptr);
  }
  ~RunDragTest() override {
    form.reset();
    QApplication::processEvents();
  }

  // A started run timed by the window: 101 at 10 s, 102 at 12 s, 101 at 40 s, 102 at 45 s from
  // the controller, a hand-entered passing of 103 at 50 s. Rows: 0 start, 1..4, 5 by hand.
  TRun* raceRun() {
    TRun* run = newRun(3);
    form->showRun(run);
    form->sbGreenFlagClick();
    EXPECT_EQ(form->activeRun(), run);
    arrive(101, 10000);
    arrive(102, 12000);
    arrive(101, 40000);
    arrive(102, 45000);
    hand = run->addHit(static_cast<std::int64_t>(kT0) + 50000, 103, HIT_MANUAL_PASSING, std::string(), 1, 0, 0, 0);
    run->sortCompetitors();
    form->refreshRunRows();
    form->show();
    QApplication::processEvents();
    return run;
  }
  // A passing through the controller, as it comes during a drag's loop too.
  void arrive(std::int32_t transponder, std::uint64_t at) {
    controller.passing(transponder, kT0 + at);
    form->onControllerEvent(CONTROLLER_PASSINGS, 0);
  }

  QWidget* runPort() const { return form->lvRun()->viewport(); }
  QWidget* resultsPort() const { return form->lvResults()->viewport(); }
  QPoint rowPoint(int row) const { return form->lvRun()->itemBounds(row).center(); }

  // Presses on a run-log row and moves the mouse until the list starts its drag.
  void dragFromRow(int row) {
    form->lvRun()->SelectItem(row, 0);
    QWidget* port = runPort();
    const QPoint from = rowPoint(row);
    QMouseEvent press(QEvent::MouseButtonPress, from, port->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(port, &press);
    const QPoint to = from + QPoint(QApplication::startDragDistance() + 5, 0);
    for (int i = 0; i < 2; ++i) {
      QMouseEvent move(QEvent::MouseMove, to, port->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(port, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, to, port->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(port, &release);
  }

  // The drag comes over a viewport at a point: whether the list takes it there.
  static bool over(QWidget* port, const QMimeData* data, QPoint at) {
    QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    return move.isAccepted();
  }
  // The pointer leaves the list that took the drag last (Qt sends drops to that one).
  static void leave(QWidget* port) {
    QDragLeaveEvent left;
    QApplication::sendEvent(port, &left);
  }
  static void drop(QWidget* port, const QMimeData* data, QPoint at) {
    QDropEvent dropped(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &dropped);
  }

  std::vector<std::pair<std::int32_t, std::int32_t>> standings(TRun* run) const {
    std::vector<std::pair<std::int32_t, std::int32_t>> result;
    for (const TRunCompetitor* c : run->competitors) result.push_back({c->getLaps(), c->getBestLapTime()});
    return result;
  }
  static bool inTimeOrder(TRun* run) {
    const std::vector<TRunHit*>& log = run->runLog();
    return std::is_sorted(log.begin(), log.end(), [](const TRunHit* a, const TRunHit* b) { return a->time < b->time; });
  }
  void expectSameAsRecalculated(TRun* run) {
    const auto replayed = standings(run);
    run->recalculate(0);
    EXPECT_EQ(standings(run), replayed);
  }

  TempDir controllers;
  PromptRecorder prompts;
  DragLoop loop;
  std::unique_ptr<TrunForm> form;
  TRunHit* hand = nullptr;
};

TEST_F(RunDragTest, AHandEnteredPassingTakesItsDropPlaceAndTheRunIsReplayed) {
  TRun* run = raceRun();
  arrive(103, 55000);  // 103's lap: from the hand-entered passing to this one
  const auto before = standings(run);
  loop.loop = [&](QDrag& drag) {
    const QMimeData* data = drag.mimeData();
    EXPECT_TRUE(TPassingItemDragObject::isIn(data));
    EXPECT_EQ(form->passingDrag()->hit, hand);
    EXPECT_EQ(form->passingDrag()->startRow, 5);
    EXPECT_EQ(form->passingDrag()->startTime, static_cast<std::int64_t>(kT0 + 50000));
    EXPECT_EQ(form->dropRow(), -1);
    // Over the row of 101's first passing: just after the start.
    EXPECT_TRUE(over(runPort(), data, rowPoint(1)));
    EXPECT_EQ(hand->time, kT0 + 1);
    EXPECT_EQ(form->dragRow(), 1);
    EXPECT_EQ(form->dropRow(), 1);
    renderToPng(*form, QStringLiteral("run_window_mid_drag"));
    // Down again, below 102's first passing.
    EXPECT_TRUE(over(runPort(), data, rowPoint(3)));
    EXPECT_EQ(hand->time, kT0 + 12000 + 1);
    EXPECT_EQ(form->dragRow(), 3);
    drop(runPort(), data, rowPoint(3));
    return Qt::MoveAction;
  };
  dragFromRow(5);
  ASSERT_EQ(loop.drags, 1);
  EXPECT_EQ(form->passingDrag(), nullptr);
  EXPECT_EQ(run->getHit(3), hand);
  EXPECT_EQ(form->lvRun()->getSelectedItem(), 3);
  EXPECT_TRUE(inTimeOrder(run));
  // 103's lap now counts from 12 s: the results follow the new time.
  EXPECT_NE(standings(run), before);
  EXPECT_EQ(standings(run)[2], (std::pair<std::int32_t, std::int32_t>{1, 55000 - 12001}));
  // The new time is in the hits file at once: the run read from it right then, as by a program
  // killed then, has the entry where it was dropped.
  {
    TRun stored(run->getRunId(), "stored", run->hitsFilePath().parent_path().string(), event.get(), nullptr);
    ASSERT_EQ(stored.hitCount(), run->hitCount());
    EXPECT_EQ(stored.getHit(3)->time, hand->time);
    EXPECT_EQ(stored.getHit(3)->transponder, 103u);
  }
  expectSameAsRecalculated(run);
}

// Passings keep arriving inside the drag's loop; a late one lands above every row in play.
// The step and the drop still act on the dragged entry and the row it holds.
TEST_F(RunDragTest, PassingsArrivingDuringTheDragDoNotShiftTheEntriesInPlay) {
  TRun* run = raceRun();
  loop.loop = [&](QDrag& drag) {
    const QMimeData* data = drag.mimeData();
    EXPECT_TRUE(over(runPort(), data, rowPoint(2)));  // below 101 at 10 s
    EXPECT_EQ(hand->time, kT0 + 10000 + 1);
    arrive(103, 5000);  // late: row 1 now, the dragged entry at row 3
    arrive(101, 60000);
    EXPECT_EQ(form->dragRow(), 3);
    EXPECT_EQ(run->getHit(3), hand);
    // The pointer has not moved; the drop comes where it is.
    drop(runPort(), data, rowPoint(2));
    return Qt::MoveAction;
  };
  dragFromRow(5);
  EXPECT_EQ(hand->time, kT0 + 5000 + 1);
  EXPECT_EQ(run->getHit(2), hand);
  EXPECT_EQ(form->lvRun()->getSelectedItem(), 2);
  EXPECT_EQ(form->lvRun()->itemCount(), run->hitCount());
  EXPECT_TRUE(inTimeOrder(run));
  expectSameAsRecalculated(run);
}

TEST_F(RunDragTest, ADragThatNoListTakesPutsTheEntryBack) {
  TRun* run = raceRun();
  const std::vector<TRunHit*> log = run->runLog();
  const auto before = standings(run);
  struct Case {
    const char* name;
    bool overResults;  // ends over the results list, which takes no run-log entry
  };
  for (const Case& c : {Case{"outside", false}, Case{"over the results", true}}) {
    SCOPED_TRACE(c.name);
    loop.loop = [&](QDrag& drag) {
      const QMimeData* data = drag.mimeData();
      EXPECT_TRUE(over(runPort(), data, rowPoint(0)));
      EXPECT_EQ(hand->time, kT0 - 1);
      leave(runPort());
      if (c.overResults) {
        EXPECT_FALSE(over(resultsPort(), data, QPoint(20, 10)));
        // Refused at enter, so Qt drops nothing there; the handler would not take it either.
        form->lvRunDragDrop(form->lvResults(), data, 20, 10);
        EXPECT_EQ(hand->time, kT0 - 1);
        EXPECT_NE(form->passingDrag(), nullptr);
      }
      return Qt::IgnoreAction;
    };
    const int drags = loop.drags;
    dragFromRow(5);
    EXPECT_EQ(loop.drags, drags + 1);
    EXPECT_EQ(hand->time, kT0 + 50000);
    EXPECT_EQ(run->runLog(), log);
    EXPECT_EQ(run->getHit(5), hand);
    EXPECT_EQ(standings(run), before);
    EXPECT_EQ(form->passingDrag(), nullptr);
  }
}

// The window may be given another run inside the drag's loop: the entry goes back at once. A
// run about to be destroyed is let go untouched.
TEST_F(RunDragTest, ADragOutlivesNeitherItsRunInTheWindowNorTheRunItself) {
  TRun* run = raceRun();
  TRun* other = newRun(2);
  loop.loop = [&](QDrag& drag) {
    EXPECT_TRUE(over(runPort(), drag.mimeData(), rowPoint(0)));
    EXPECT_EQ(hand->time, kT0 - 1);
    form->showRun(other);
    EXPECT_EQ(hand->time, kT0 + 50000);
    EXPECT_EQ(run->getHit(5), hand);
    EXPECT_EQ(form->passingDrag(), nullptr);
    EXPECT_FALSE(over(runPort(), drag.mimeData(), QPoint(30, 10)));
    leave(runPort());
    return Qt::IgnoreAction;
  };
  dragFromRow(5);
  form->showRun(run);
  loop.loop = [&](QDrag& drag) {
    EXPECT_TRUE(over(runPort(), drag.mimeData(), rowPoint(0)));
    form->dropRuns({run});
    EXPECT_EQ(form->passingDrag(), nullptr);
    leave(runPort());
    return Qt::IgnoreAction;
  };
  dragFromRow(5);
  EXPECT_EQ(hand->time, kT0 - 1);  // not touched after the run was let go
  EXPECT_EQ(form->dragRow(), -1);
}

TEST_F(RunDragTest, ControllerPassingsAndTheTimeOverEntryAreRefusedAndFlagEntriesMove) {
  TRun* run = raceRun();
  TRunHit* timeOver =
      run->addHit(static_cast<std::int64_t>(kT0) + 70000, 0, HIT_TIME_EXPIRED, std::string(), 1, 0, 0, 0);
  form->refreshRunRows();
  TRunHit* start = run->getHit(0);
  struct Case {
    TRunHit* entry;
    bool moves;
  };
  for (const Case& c : {Case{run->getHit(1), false}, Case{timeOver, false}, Case{start, true}}) {
    const int row = static_cast<int>(std::find(run->displayList().begin(), run->displayList().end(), c.entry) -
                                     run->displayList().begin());
    SCOPED_TRACE(row);
    const std::uint64_t time = c.entry->time;
    loop.loop = [&](QDrag& drag) {
      EXPECT_EQ(over(runPort(), drag.mimeData(), rowPoint(2)), c.moves);
      if (c.moves) {
        drop(runPort(), drag.mimeData(), rowPoint(2));
      } else {
        leave(runPort());
      }
      return c.moves ? Qt::MoveAction : Qt::IgnoreAction;
    };
    dragFromRow(row);
    EXPECT_EQ(c.entry->time != time, c.moves);
  }
  // The start below 101's first passing: every competitor counts from the new start.
  EXPECT_EQ(run->getHit(2), start);
  EXPECT_EQ(start->time, kT0 + 12000 + 1);
  EXPECT_TRUE(inTimeOrder(run));
  expectSameAsRecalculated(run);
}

TEST_F(RunDragTest, UnderTheTransponderFilterEachRowIsItsOwnEntry) {
  TRun* run = raceRun();
  arrive(103, 20000);
  run->filterHits(103);
  form->refreshRunRows();
  ASSERT_EQ(run->hitCount(), 3);  // start, 103 at 20 s, the hand-entered 103 at 50 s
  loop.loop = [&](QDrag& drag) {
    EXPECT_TRUE(over(runPort(), drag.mimeData(), rowPoint(1)));
    drop(runPort(), drag.mimeData(), rowPoint(1));
    return Qt::MoveAction;
  };
  dragFromRow(2);
  EXPECT_EQ(hand->time, kT0 + 1);
  EXPECT_EQ(run->getHit(1), hand);
  EXPECT_EQ(form->lvRun()->getSelectedItem(), 1);
  EXPECT_TRUE(inTimeOrder(run));
  expectSameAsRecalculated(run);
}

TEST_F(RunDragTest, RegisteredCompetitorsDroppedOnEitherListJoinTheRun) {
  const std::filesystem::path eventFile = event->getEventFilePath();
  struct Case {
    const char* name;
    std::vector<std::int32_t> ids;
    int added;  // competitors more in the run
    bool refused;
  };
  const Case cases[] = {
      {"transponders 0 and 0", {201, 202}, 2, false},
      {"transponders 15 and 15", {301, 302}, 0, true},
      {"one already in the run", {101, 104}, 1, false},
      {"transponders 15 and 0", {301, 201}, 2, false},
  };
  for (TEditableListView* list : {static_cast<TEditableListView*>(form->lvRun()), form->lvResults()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (list == form->lvRun() ? " on the run log" : " on the results"));
      TRun* run = newRun(3);
      form->showRun(run);
      std::filesystem::remove(eventFile);
      prompts.shown.clear();
      QStringList names;
      for (const std::int32_t id : c.ids) names << QStringLiteral("Гонщик %1").arg(id);
      TCompetitorDragObject data(c.ids, names);
      EXPECT_TRUE(over(list->viewport(), &data, QPoint(30, 10)));
      drop(list->viewport(), &data, QPoint(30, 10));
      EXPECT_EQ(run->competitors.size(), 3u + static_cast<std::size_t>(c.added));
      EXPECT_EQ(std::filesystem::exists(eventFile), !c.refused);
      ASSERT_EQ(prompts.shown.size(), c.refused ? 1u : 0u);
      if (c.refused) {
        EXPECT_EQ(u8(prompts.shown[0].text), "Одновременное участие\r\nв заезде с одинаковыми\r\nдатчиками недопустимо.");
        EXPECT_EQ(u8(prompts.shown[0].caption), "Ошибка");
        EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Error);
      } else {
        EXPECT_EQ(form->lvResults()->itemCount(), static_cast<int>(run->competitors.size()));
        EXPECT_EQ(kqt::fromAnsi(run->competitors.back()->getName()).startsWith(QStringLiteral("Гонщик")), true);
      }
    }
  }
}

TEST_F(RunDragTest, FreeCompetitorsOtherDataAndDropsWithoutARunAreRefused) {
  TCompetitorDragObject registered({201}, {QStringLiteral("A")});
  // No run shown: nothing is taken.
  EXPECT_FALSE(over(runPort(), &registered, QPoint(30, 10)));
  leave(runPort());
  TRun* run = newRun(3);
  form->showRun(run);
  TFreeCompetitorDragObject free(nullptr, {5}, {QStringLiteral("Free")});
  QMimeData text;
  text.setText(QStringLiteral("201"));
  QMimeData foreign;  // a run-log entry of another process
  foreign.setData(TPassingItemDragObject::mimeFormat(), QByteArrayLiteral("1"));
  for (QWidget* port : {runPort(), resultsPort()}) {
    EXPECT_FALSE(over(port, &free, QPoint(30, 10)));
    EXPECT_FALSE(over(port, &text, QPoint(30, 10)));
    EXPECT_FALSE(over(port, &foreign, QPoint(30, 10)));
    EXPECT_TRUE(over(port, &registered, QPoint(30, 10)));
    leave(port);
  }
  EXPECT_EQ(run->competitors.size(), 3u);
}

}  // namespace

namespace {

// A competitor dropped on the run window after the grid was arranged has a place on it: the
// grid editor starts again from the run's competitors, as after a drop in the event editor.
TEST_F(RunDragTest, ADropEmptiesTheArrangedGrid) {
  TRun* run = newRun(3);
  run->startingGrid = {run->competitors[2], nullptr, run->competitors[0], run->competitors[1]};
  form->showRun(run);
  form->show();
  QApplication::processEvents();
  TCompetitorDragObject data({201}, {QStringLiteral("Гонщик 201")});
  ASSERT_TRUE(over(runPort(), &data, rowPoint(0) + QPoint(0, 5)));
  drop(runPort(), &data, QPoint(30, 10));
  ASSERT_EQ(run->competitors.size(), 4u);
  EXPECT_TRUE(run->startingGrid.empty());
  TGridModel editor;
  editor.load(run);
  const auto newcomer = std::find_if(editor.grid.begin(), editor.grid.end(),
                                     [](const TRunCompetitor* c) { return c != nullptr && c->getId() == 201; });
  EXPECT_NE(newcomer, editor.grid.end());
  EXPECT_EQ(editor.grid.size(), 4u);
}

}  // namespace
