// The groups-and-runs editor in the whole program: the event the main window opens is shown,
// the one it closes forgotten before it is freed; drags from the registration page seat
// competitors; the program's end saves the event through the editor, in the program's order
// of deletion.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTime>
#include <QTimeEdit>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

#include "AppFixture.h"
#include "QtRender.h"
#include "ScriptedDialogs.h"
#include "app/ProgramForms.h"
#include "app/TEventForm.h"
#include "app/TregistrationForm.h"
#include "app/TrunSettingsForm.h"
#include "controls/TCompetitorDragObject.h"
#include "controls/TEditableListView.h"
#include "controls/TListViewSeams.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "platform/TPrintDocument.h"
#include "reports/TPageView.h"
#include "reports/TprintPreview.h"
#include "reports/TprotocolsForm.h"

namespace fs = std::filesystem;

namespace {

class EventFormInMain : public MainFormTest {
 protected:
  void TearDown() override {
    // As the program ends: the editor closes the open event before the main window goes.
    MainFormTest::TearDown();
    EXPECT_EQ(EventForm, nullptr);
    EXPECT_EQ(mainForm, nullptr);
  }
};

// The windows around the editor in the program: the run window (no companion libraries) and
// the registration page; the Default event open.
class SeatDrawingInProgram : public EventFormInMain {
 protected:
  void SetUp() override {
    EventFormInMain::SetUp();
    mainForm->FormShow();
    event = mainForm->currentEvent;
    // Registrations 1 to 3, free competitors "Фёдоров" and "Юдин", two runs of one group.
    std::int32_t id = 0;
    for (const char* name : {"Антонов", "Белов", "Власов"}) {
      auto* info = new TCompetitorInfo(++id);
      info->setNumber(id);
      info->setName(platform::cp1251ToUtf16(platform::ansi(name)));
      info->setTransponder(300 + id);
      event->appendCompetitor(info);
    }
    event->addNamedFreeCompetitor(platform::ansi("Фёдоров"));
    event->addNamedFreeCompetitor(platform::ansi("Юдин"));
    Vantor::TGroup* group = event->addGroup(platform::ansi("Группа"));
    // Different first words: each run is a result column of its own.
    for (const char* name : {"Квалификация", "Финал"}) {
      TRun* run = event->addRun(group, platform::ansi(name));
      run->setStartTime(static_cast<double>(runs.size() + 10) / 24.0);
      runs.push_back(run);
    }
    event->save("", 0);
    EventForm->loadEvent(event);
    registrationForm->eventOpened();
    mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
    mainForm->resize(1008, 677);
    mainForm->show();
    QApplication::processEvents();
  }

  QTreeWidgetItem* runNode(int index) const { return EventForm->nodeOfRun(runs[static_cast<std::size_t>(index)]); }
  QPoint nodeCentre(int index) const { return EventForm->tvEvent->visualItemRect(runNode(index)).center(); }

  TSportEvent* event = nullptr;
  std::vector<TRun*> runs;
};

// Runs every drag a list starts to its end at once, keeping a copy of what it carried.
class DragCapture : public kqt::TListViewSeams {
 public:
  DragCapture() { kqt::setListViewSeams(this); }
  ~DragCapture() override { kqt::setListViewSeams(nullptr); }
  Qt::DropAction execDrag(QDrag& drag, Qt::DropActions) override {
    carried = std::make_unique<QMimeData>();
    for (const QString& format : drag.mimeData()->formats()) carried->setData(format, drag.mimeData()->data(format));
    return Qt::IgnoreAction;
  }
  void execMenu(QMenu&, const QPoint&) override { ADD_FAILURE() << "no list menu expected"; }
  std::unique_ptr<QMimeData> carried;
};

// The user drags the selected rows of a list: a press on a selected row, then moves.
void dragSelectedRows(TEditableListView* list, int pressedRow) {
  QWidget* viewport = list->viewport();
  const QPoint from = list->cellBounds(pressedRow, 1).center();
  QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  const QPoint to = from + QPoint(QApplication::startDragDistance() + 5, 0);
  for (int i = 0; i < 2; ++i) {
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(viewport, &release);
}

void selectRows(TEditableListView* list, std::initializer_list<int> rows) {
  list->selectionModel()->clearSelection();
  for (int row : rows)
    list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Enter, move and drop at pos of a widget, as Qt delivers a drag that ends there; whether the
// enter was accepted.
bool dropAt(QWidget* target, QPoint pos, const QMimeData* data) {
  QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  if (!move.isAccepted()) return false;
  QDropEvent drop(QPointF(pos), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return true;
}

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

TEST_F(SeatDrawingInProgram, RegisteredCompetitorsDraggedFromTheRegistrationPageAreSeated) {
  DragCapture capture;
  TEditableListView* registrations = registrationForm->lvCompetitors;
  ASSERT_EQ(registrations->itemCount(), 3);
  selectRows(registrations, {0, 2});
  dragSelectedRows(registrations, 2);
  ASSERT_NE(capture.carried, nullptr) << "the drag did not start";
  const auto carried = TCompetitorDragObject::fromMime(capture.carried.get());
  ASSERT_TRUE(carried.has_value());
  EXPECT_EQ(carried->ids, (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(carried->names, (QStringList{QStringLiteral("Антонов"), QStringLiteral("Власов")}));

  // The editor's tree takes it on the second run's node.
  ASSERT_TRUE(dropAt(EventForm->tvEvent->viewport(), nodeCentre(1), capture.carried.get()));
  EXPECT_EQ(runs[0]->competitorCount(), 0);
  ASSERT_EQ(runs[1]->competitorCount(), 2);
  EXPECT_NE(runs[1]->findCompetitor(1), nullptr);
  EXPECT_NE(runs[1]->findCompetitor(3), nullptr);
}

TEST_F(SeatDrawingInProgram, FreeCompetitorsFromThePageTakeSeatsAndAListDropRebuildsTheResultColumns) {
  for (TRun* run : runs)
    for (std::int32_t id = 1; id <= 3; ++id) run->addCompetitor(id, std::string());  // three seats each
  EventForm->tvEvent->setCurrentItem(runNode(0));
  TEditableListView* runList = EventForm->lvRunCompetitorsList;
  ASSERT_EQ(runList->itemCount(), 3);
  EXPECT_TRUE(registrationForm->resultRuns.empty());

  DragCapture capture;
  TEditableListView* free = registrationForm->lvFreeCompetitors;
  ASSERT_EQ(free->itemCount(), 2);
  registrationForm->PageControl1->setCurrentWidget(registrationForm->Дополнительная);
  QApplication::processEvents();
  selectRows(free, {1});
  dragSelectedRows(free, 1);
  ASSERT_NE(capture.carried, nullptr) << "the drag did not start";
  const auto carried = TFreeCompetitorDragObject::fromMime(capture.carried.get());
  ASSERT_TRUE(carried.has_value());
  EXPECT_FALSE(carried->fromRunList);
  const std::int32_t yudin = event->freeCompetitor(1).id;
  EXPECT_EQ(carried->ids, (std::vector<std::int32_t>{yudin}));
  EXPECT_EQ(carried->names, (QStringList{QStringLiteral("Юдин")}));

  // On the list the row under the pointer takes the one free competitor, and the page's
  // result columns are rebuilt with the run.
  ASSERT_TRUE(dropAt(runList->viewport(), runList->cellBounds(2, 1).center(), capture.carried.get()));
  const TRunCompetitor* seat = runs[0]->competitors[2];
  EXPECT_EQ(seat->freeCompetitorId, yudin);
  EXPECT_EQ(seat->getName(), platform::ansi("Юдин"));
  EXPECT_EQ(registrationForm->resultRuns, (std::vector<TRun*>{runs[0]}));
  EXPECT_EQ(registrationForm->lvFreeCompetitors->Columns().size(), 3u);

  // The same drop on the tree seats the competitor in the other run without a rebuild.
  ASSERT_TRUE(dropAt(EventForm->tvEvent->viewport(), nodeCentre(1), capture.carried.get()));
  EXPECT_EQ(runs[1]->competitors[0]->freeCompetitorId, yudin);
  EXPECT_EQ(registrationForm->resultRuns, (std::vector<TRun*>{runs[0]}));
  EXPECT_EQ(registrationForm->lvFreeCompetitors->Columns().size(), 3u);
  registrationForm->bResultsRecalcClick();
  EXPECT_EQ(registrationForm->resultRuns.size(), 2u) << "a rebuild would have shown both runs";
  renderToPng(*mainForm, QStringLiteral("EventForm_seatedFromTheRegistrationPage"));
}

TEST_F(SeatDrawingInProgram, AFreeDropIsSavedAtOnceAndTheProgramsEndSavesOnceMore) {
  for (std::int32_t id = 1; id <= 3; ++id) runs[0]->addCompetitor(id, std::string());
  event->save("", 0);
  EventForm->tvEvent->setCurrentItem(runNode(0));
  // The run window shows and times the run until the end.
  mainForm->calls.showRun(runs[0]);
  mainForm->actionF5Execute();
  ASSERT_EQ(runForm->activeRun(), runs[0]);
  {
    ScriptedDialogs dialogs;
    dialogs.onMenu([](QMenu& menu) { return menu.actions().value(0); });  // "По порядку"
    TFreeCompetitorDragObject both(nullptr, {event->freeCompetitor(0).id, event->freeCompetitor(1).id},
                                   {QStringLiteral("Фёдоров"), QStringLiteral("Юдин")});
    ASSERT_TRUE(dropAt(EventForm->lvRunCompetitorsList->viewport(), QPoint(5, 5), &both));
  }
  ASSERT_EQ(runs[0]->competitors[1]->getName(), platform::ansi("Юдин"));
  const fs::path folder = event->getEventFolder();
  const std::int32_t runId = runs[0]->getRunId();
  const auto storedNames = [&] {
    std::vector<std::string> names;
    TSportEvent stored(std::string(), root / "Data", nullptr, folder.string());
    if (const TRun* run = stored.findRunById(runId))
      for (const TRunCompetitor* c : run->competitors) names.push_back(c->getName());
    return names;
  };
  EXPECT_EQ(storedNames(), (std::vector<std::string>{platform::ansi("Фёдоров"), platform::ansi("Юдин"), std::string()}))
      << "the drawing is in the files at once";

  // A change the model holds only in memory reaches the files through the editor's end.
  runs[0]->competitors[2]->setName(platform::ansi("Зотов"));
  deleteProgramForms();
  EXPECT_EQ(runForm, nullptr);
  EXPECT_EQ(registrationForm, nullptr);
  EXPECT_EQ(EventForm, nullptr);
  EXPECT_EQ(mainForm, nullptr);
  EXPECT_EQ(storedNames(),
            (std::vector<std::string>{platform::ansi("Фёдоров"), platform::ansi("Юдин"), platform::ansi("Зотов")}));
}

TEST_F(SeatDrawingInProgram, ShowingTheRegistrationPageRefillsTheRunList) {
  EventForm->tvEvent->setCurrentItem(runNode(0));
  EXPECT_EQ(EventForm->lvRunCompetitorsList->itemCount(), 0);
  runs[0]->addCompetitor(2, platform::ansi("Белов"));  // seated elsewhere while the page was away
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
  EXPECT_EQ(EventForm->lvRunCompetitorsList->itemCount(), 1);
}

// The editor and the windows around it on the Default event: group "A" with runs at 10:00
// and 10:10, group "B" with one at 10:20; the registration page shown.
class EditorInProgram : public EventFormInMain {
 protected:
  void SetUp() override {
    EventFormInMain::SetUp();
    mainForm->FormShow();
    event = mainForm->currentEvent;
    addGroup("A", {600, 610});
    addGroup("B", {620});
    event->save("", 0);
    EventForm->loadEvent(event);
    mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
    mainForm->resize(1008, 677);
    mainForm->show();
    QApplication::processEvents();
  }

  void addGroup(const char* name, std::initializer_list<int> minutes) {
    Vantor::TGroup* group = event->addGroup(name);
    for (int m : minutes) {
      TRun* run = event->addRun(group, "R" + std::to_string(m));
      run->setStartDate(45000);
      run->setStartTime(m / 1440.0);
    }
  }
  TRun* runAt(int group, int run) const { return event->getGroup(group)->runAt(run); }
  QTreeWidgetItem* node(const TRun* run) const { return EventForm->nodeOfRun(run); }
  void click(QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(EventForm->tvEvent->viewport(), Qt::LeftButton, modifiers,
                      EventForm->tvEvent->visualItemRect(item).center());
  }
  int scheduleRowOf(const TRun* run) const {
    for (int row = 0; row < event->scheduleCount(); ++row)
      if (event->getScheduleRun(row) == run) return row;
    return -1;
  }
  // As the operator times a run: its row of the main window's schedule double-clicked, then
  // F4; back on the registration page.
  void timeRun(TRun* run) {
    mainForm->lvSchedule->SelectItem(scheduleRowOf(run), 0);
    mainForm->lvScheduleDblClick();
    mainForm->actionF4Execute();
    ASSERT_EQ(runForm->activeRun(), run);
    mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
    QApplication::processEvents();
  }
  int protocolSourceRuns() const {
    return protocolsForm->findChild<QListWidget*>(QStringLiteral("cbDataForuse"))->count();
  }

  TSportEvent* event = nullptr;
};

// Counts the paint events of a widget from its creation on.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
  ~PaintCounter() override { widget_->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;

 private:
  QWidget* widget_;
};

TEST_F(EditorInProgram, DeletingRunsAndGroupsReachesEveryWindowThatHoldsThem) {
  timeRun(runAt(0, 1));
  // The registration page's result columns hold the runs of "A" too.
  registrationForm->resultRuns = {runAt(0, 0), runAt(0, 1)};
  ASSERT_EQ(mainForm->lvSchedule->itemCount(), 3);
  ASSERT_EQ(protocolSourceRuns(), 3);
  prompts.answer = platform::TPromptAnswer::Yes;

  click(node(runAt(0, 0)));
  EventForm->bDeleteRun->click();
  ASSERT_EQ(event->getGroup(0)->runCount(), 1);
  EXPECT_EQ(mainForm->lvSchedule->itemCount(), 2);
  EXPECT_EQ(protocolSourceRuns(), 2);
  EXPECT_EQ(runForm->activeRun(), runAt(0, 0)) << "the timed run is still there";

  click(EventForm->tvEvent->topLevelItem(0));
  EventForm->bDeleteGroup->click();
  ASSERT_EQ(event->groupCount(), 1);
  // The run window and the registration page let the timed run go before it was freed.
  EXPECT_EQ(runForm->activeRun(), nullptr);
  EXPECT_EQ(runForm->displayedRun(), nullptr);
  EXPECT_TRUE(registrationForm->resultRuns.empty());
  EXPECT_EQ(mainForm->lvSchedule->itemCount(), 1);
  EXPECT_EQ(protocolSourceRuns(), 1);
  // Repainting every page reads no freed run (ASan would say so).
  for (QWidget* page : {mainForm->tsRegPage, mainForm->tsTimingPage, mainForm->tsReports}) {
    mainForm->mainPageControl->setCurrentWidget(page);
    mainForm->repaint();
  }
}

TEST_F(EditorInProgram, TheTimedRunIsBoldInTheTreeAndTheScheduleAndFollowsTheRunWindow) {
  const QRect row = EventForm->tvEvent->visualItemRect(node(runAt(0, 1)));
  const QImage plain = EventForm->tvEvent->viewport()->grab(row).toImage();
  timeRun(runAt(0, 1));
  EXPECT_NE(EventForm->tvEvent->viewport()->grab(row).toImage(), plain);
  for (int i = 0; i < 3; ++i) {
    QFont font;
    QColor colour;
    EventForm->lvSchedule->OnGetFontForItem(i, font, colour);
    EXPECT_EQ(font.bold(), event->getScheduleRun(i) == runAt(0, 1)) << i;
  }
  runForm->setTimedRun(runAt(0, 0));
  EXPECT_EQ(EventForm->tvEvent->viewport()->grab(row).toImage(), plain) << "the bold text follows the timed run";
}

TEST_F(EditorInProgram, AChangeOfTheTimedRunRepaintsTheSchedulesAndTheTree) {
  struct Case {
    QWidget* page;
    std::vector<QWidget*> repainted;
  };
  const Case cases[] = {
      {mainForm->tsRegPage, {EventForm->tvEvent->viewport(), EventForm->lvSchedule->viewport()}},
      {mainForm->tsTimingPage, {mainForm->lvSchedule->viewport()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page->objectName().toStdString());
    mainForm->mainPageControl->setCurrentWidget(c.page);
    runForm->showRun(runAt(c.page == mainForm->tsRegPage ? 0 : 1, 0));
    QApplication::processEvents();
    std::vector<std::unique_ptr<PaintCounter>> counters;
    for (QWidget* viewport : c.repainted) counters.push_back(std::make_unique<PaintCounter>(viewport));
    // F4 from the page shown: the run window times its run and says so.
    mainForm->actionF4Execute();
    ASSERT_NE(runForm->activeRun(), nullptr);
    QApplication::processEvents();
    for (const auto& counter : counters) EXPECT_GT(counter->paints, 0);
    // Let the run go for the next case.
    runForm->setTimedRun(nullptr);
  }
}

TEST_F(EditorInProgram, PrintingTheScheduleShowsItInThePreview) {
  ScriptedDialogs dialogs;
  dialogs.onDialog([](QDialog& dialog) {
    EXPECT_EQ(&dialog, printPreview);
    const platform::TPrintDocument& document = printPreview->ppMain()->document();
    EXPECT_GT(document.pageCount(), 0);
    std::vector<std::u16string> texts;
    if (document.pageCount() > 0) {
      for (const auto& op : document.page(0).ops)
        if (const auto* text = std::get_if<platform::TTextOp>(&op)) texts.push_back(text->line.text);
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"Расписание"), texts.end());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), u"A"), 2);
    return int(QDialog::Rejected);
  });
  EventForm->Button5->click();
  EXPECT_TRUE(dialogs.done());
}

TEST_F(EditorInProgram, ADoubleClickOnTheSchedulesRowShowsItsRunOnTheTimingPage) {
  EventForm->lvScheduleDblClick();  // no row: nothing
  EXPECT_EQ(runForm->displayedRun(), nullptr);
  EXPECT_EQ(mainForm->mainPageControl->currentWidget(), mainForm->tsRegPage);
  TEditableListView* schedule = EventForm->lvSchedule;
  const QPoint at = schedule->cellBounds(2, 1).center();
  QTest::mouseClick(schedule->viewport(), Qt::LeftButton, {}, at);
  ASSERT_EQ(schedule->getSelectedItem(), 2);
  QTest::mouseDClick(schedule->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(runForm->displayedRun(), event->getScheduleRun(2));
  EXPECT_EQ(mainForm->mainPageControl->currentWidget(), mainForm->tsTimingPage);
  EXPECT_EQ(EventForm->runGroupName(runForm->displayedRun()), QStringLiteral("B"));
}

TEST_F(EditorInProgram, AnEditThatResortsTheGroupKeepsTheEditedRunSelectedAndListed) {
  // "A": R600 without entries, R610 with two.
  for (std::int32_t id = 1; id <= 5; ++id) {
    auto* info = new TCompetitorInfo(id);
    info->setTransponder(100 + id);
    event->appendCompetitor(info);
  }
  TRun* edited = runAt(0, 1);
  edited->addCompetitor(1, "a");
  edited->addCompetitor(2, "b");
  for (std::int32_t id = 3; id <= 5; ++id) runAt(0, 0)->addCompetitor(id, "c");
  click(node(edited));
  TEditableListView* list = EventForm->lvRunCompetitorsList;
  ASSERT_EQ(list->itemCount(), 2);
  // Moved to 09:50, it goes first in its group.
  ScriptedDialogs dialogs;
  dialogs.onDialog([](QDialog&) {
    runSettingsForm->dtStartTime->setTime(QTime(9, 50));
    return int(QDialog::Accepted);
  });
  EventForm->bEditRun->click();
  ASSERT_EQ(runAt(0, 0), edited);
  EXPECT_EQ(EventForm->selectedNode(), node(edited));
  QStringList names{list->itemData(0).SubItems.value(2), list->itemData(1).SubItems.value(2)};
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("b")})) << "the edited run's entries";

  // A Ctrl+click takes the selection off the node: the list shows no run.
  click(node(edited), Qt::ControlModifier);
  ASSERT_EQ(EventForm->selectedNode(), nullptr);
  EXPECT_EQ(list->itemCount(), 0);
  click(node(edited));
  EXPECT_EQ(list->itemCount(), 2);
}

}  // namespace
