// The event editor's run competitors list in the whole program: rows, colours, name edit,
// delete, reset, and the run window's results and the registration page following it.

#include <gtest/gtest.h>

#include <QColor>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDataStream>
#include <QDropEvent>
#include <QFont>
#include <QHeaderView>
#include <QIODevice>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <tuple>

#include "QtRender.h"
#include "ScriptedDialogs.h"
#include "app/TEventForm.h"
#include "app/TregistrationForm.h"
#include "controls/TCompetitorDragObject.h"
#include "controls/TEditableListView.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/DataRoot.h"
#include "platform/FileSystem.h"
#include "tests/app/AppFixture.h"
#include "timing/TstartingGridForm.h"

namespace fs = std::filesystem;

namespace {

void sendKey(QWidget* widget, int key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(widget, &release);
}

void typeText(QWidget* widget, const QString& text) {
  for (QChar c : text) sendKey(widget, Qt::Key_unknown, QString(c));
}

void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos) {
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, pos, widget->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

void click(QWidget* widget, QPoint pos) {
  sendMouse(widget, QEvent::MouseButtonPress, pos);
  sendMouse(widget, QEvent::MouseButtonRelease, pos);
}

// A drag that comes over the viewport and ends at the position, as Qt delivers it: enter,
// move, drop. True when the drop was taken; a refused drag gets no drop.
bool dragAndDrop(QWidget* viewport, QPoint at, const QMimeData& data) {
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &move);
  if (!move.isAccepted()) {
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(viewport, &leave);
    return false;
  }
  QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &drop);
  return drop.isAccepted();
}

// The data of a drag object as another copy of the program writes it: the same fields, that
// process's stamp.
std::unique_ptr<QMimeData> fromAnotherProcess(const QString& format, const std::vector<std::int32_t>& ids,
                                              const QStringList& names) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << static_cast<qint64>(QCoreApplication::applicationPid() + 1) << false << static_cast<qint32>(ids.size());
  for (std::int32_t id : ids) out << static_cast<qint32>(id);
  out << names;
  auto data = std::make_unique<QMimeData>();
  data->setData(format, bytes);
  return data;
}

// A click on a column header, as the user makes it.
void clickHeader(TEditableListView* list, int column) {
  QHeaderView* header = list->horizontalHeader();
  const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
  sendMouse(header->viewport(), QEvent::MouseButtonPress, at);
  sendMouse(header->viewport(), QEvent::MouseButtonRelease, at);
}

class RunCompetitorsListTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    clock.setSystemMs(1700000000000ULL);
    platform::setClock(&clock);
    mainForm->FormShow();
    event = mainForm->currentEvent;
    Vantor::TGroup* group = event->addGroup("G");
    run = event->addRun(group, "R");
    run->hitCount();
    // Registrations 1..3 (3 has a class), a passing for 2, an unknown transponder's entry.
    for (std::int32_t id = 1; id <= 3; ++id) {
      auto* info = new TCompetitorInfo(id);
      info->setNumber(10 + id);
      info->setTransponder(100 + id);
      event->appendCompetitor(info);
      run->addCompetitor(id, platform::ansi(id == 1 ? "Борисов" : "Ан"));
    }
    const std::int64_t t0 = 1700000000000;
    run->addHit(t0, 0, HIT_GREEN, "flag", 1, 0, 0, 0);
    run->addHit(t0 + 10000, 102, HIT_PASSING, "", 1, 0, 0, 0);
    run->addHit(t0 + 20000, 555, HIT_PASSING, "", 1, 0, 0, 0);
    run->recalculate(1);
    event->save("", 0);
    form = EventForm;
    form->loadEvent(event);
    form->tvEvent->setCurrentItem(form->tvEvent->topLevelItem(0)->child(0));
    // The run window shows the run, as it does when the operator picks it in the schedule.
    watchRunWindow(run);
    mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
    mainForm->resize(1008, 677);
    mainForm->show();
  }
  void TearDown() override {
    MainFormTest::TearDown();
    platform::setClock(nullptr);
  }
  // The event as it is stored in its folder.
  std::unique_ptr<TSportEvent> stored() const {
    return std::make_unique<TSportEvent>("ev", root / "Data", nullptr, defaultFolder().string());
  }
  // The run as the event files hold it.
  std::vector<std::string> storedNames(const TRun* of) const {
    TSportEvent stored("ev", root / "Data", nullptr, defaultFolder().string());
    std::vector<std::string> names;
    if (const TRun* read = stored.findRunById(of->getRunId()))
      for (const TRunCompetitor* c : read->competitors) names.push_back(c->getName());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<std::string> sortedNames(const TRun* of) {
    std::vector<std::string> sorted = names(of);
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }
  static std::vector<std::string> names(const TRun* of) {
    std::vector<std::string> names;
    for (const TRunCompetitor* c : of->competitors) names.push_back(c->getName());
    return names;
  }
  void clickNode(const TRun* of) {
    click(form->tvEvent->viewport(), form->tvEvent->visualItemRect(form->nodeOfRun(of)).center());
  }
  // A point of the list's viewport below its last row.
  QPoint belowTheRows() const {
    TEditableListView* lv = form->lvRunCompetitorsList;
    return {20, lv->cellBounds(lv->itemCount() - 1, 1).bottom() + 20};
  }
  int rowOf(std::int32_t id) const {
    for (int row = 0; row < run->competitorCount(); ++row)
      if (run->competitors[static_cast<std::size_t>(row)]->getId() == id) return row;
    return -1;
  }
  void selectRows(std::initializer_list<int> rows) {
    form->lvRunCompetitorsList->clearSelection();
    for (int row : rows)
      form->lvRunCompetitorsList->selectionModel()->select(form->lvRunCompetitorsList->model()->index(row, 0),
                                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  platform::TManualClock clock;
  TEventForm* form = nullptr;
  TSportEvent* event = nullptr;
  TRun* run = nullptr;
};

TEST_F(RunCompetitorsListTest, RowsShowTheRunAndGreyUntilThePassing) {
  TEditableListView* lv = form->lvRunCompetitorsList;
  ASSERT_EQ(lv->itemCount(), 4);
  const TListItem first = lv->itemData(rowOf(1));
  EXPECT_EQ(first.SubItems, (QStringList{QStringLiteral("11"), QString(), QStringLiteral("Борисов")}));
  QFont font;
  QColor colour;
  lv->OnGetFontForItem(rowOf(1), font, colour);
  EXPECT_EQ(colour, QColor(128, 128, 128));
  lv->OnGetFontForItem(rowOf(2), font, colour);
  EXPECT_EQ(colour, QColor(Qt::black));
  // A row past the end shows only its number.
  TListItem past;
  past.Index = 9;
  form->lvRunCompetitorsListData(past);
  EXPECT_EQ(past.Caption, QStringLiteral("10"));
  EXPECT_TRUE(past.SubItems.isEmpty());
  // A group node empties the list.
  form->tvEvent->setCurrentItem(form->tvEvent->topLevelItem(0));
  EXPECT_EQ(lv->itemCount(), 0);
  form->tvEvent->setCurrentItem(form->tvEvent->topLevelItem(0)->child(0));
  renderToPng(*form, QStringLiteral("run_competitors_list"));
}

TEST_F(RunCompetitorsListTest, DeleteTakesOnlySelectedNotStartedEntriesAndRefreshesTheRunWindow) {
  // A second entry of registration 1, as a transponder change after seating leaves it.
  run->competitors[static_cast<std::size_t>(rowOf(3))]->setId(1);
  run->startingGrid = {run->competitors[0]};
  selectRows({});
  prompts.answer = platform::TPromptAnswer::No;
  form->mDeleteCompetitorClick();
  EXPECT_EQ(run->competitorCount(), 4);
  EXPECT_EQ(run->startingGrid.size(), 1u) << "No changes nothing";
  prompts.answer = platform::TPromptAnswer::Yes;
  form->mDeleteCompetitorClick();
  EXPECT_TRUE(run->startingGrid.empty()) << "emptied even with nothing selected";
  EXPECT_EQ(run->competitorCount(), 4);
  // Select the second entry of registration 1 (the former 3) and the one with a passing.
  int second = -1;
  for (int row = 0; row < run->competitorCount(); ++row)
    if (run->competitors[static_cast<std::size_t>(row)]->getId() == 1 && row != rowOf(1)) second = row;
  ASSERT_GE(second, 0);
  const TRunCompetitor* firstEntry = run->competitors[static_cast<std::size_t>(rowOf(1))];
  selectRows({second, rowOf(2)});
  runWindowRefreshed();
  form->mDeleteCompetitorClick();
  EXPECT_EQ(run->competitorCount(), 3);
  EXPECT_NE(std::find(run->competitors.begin(), run->competitors.end(), firstEntry), run->competitors.end());
  EXPECT_NE(run->findCompetitor(2), nullptr) << "a passing keeps it";
  EXPECT_EQ(form->lvRunCompetitorsList->itemCount(), 3);
  EXPECT_TRUE(runWindowRefreshed());
  EXPECT_EQ(runForm->lvResults()->itemCount(), 3) << "the run window shows no entry that went";
  EXPECT_EQ(stored()->findRunById(run->getRunId())->competitorCount(), 3) << "saved";
}

TEST_F(RunCompetitorsListTest, ANameEditChangesOnlyTheEntryOfItsRow) {
  const int row = rowOf(1);
  form->lvRunCompetitorsListDataChanged(row, 3, QStringLiteral("Новое"), 0);
  EXPECT_EQ(run->findCompetitor(1)->getName(), platform::ansi("Новое"));
  EXPECT_EQ(event->findCompetitorById(1)->getNumber(), 11);
  EXPECT_TRUE(runWindowRefreshed());
  const std::vector<std::string> after = names(run);
  EXPECT_EQ(std::count(after.begin(), after.end(), platform::ansi("Новое")), 1);
  // A row past the run's entries takes nothing.
  form->lvRunCompetitorsListDataChanged(run->competitorCount(), 3, QStringLiteral("Поздно"), 0);
  for (const TRunCompetitor* c : run->competitors) EXPECT_NE(c->getName(), platform::ansi("Поздно"));
  EXPECT_FALSE(runWindowRefreshed());
}

TEST_F(RunCompetitorsListTest, ResetMakesSeatsAndTheModeItemsSetTheMode) {
  run->competitors[0]->freeCompetitorId = 4;
  prompts.answer = platform::TPromptAnswer::Yes;
  form->N5Click();
  for (const TRunCompetitor* c : run->competitors) {
    EXPECT_EQ(c->getName(), "");
    EXPECT_EQ(c->freeCompetitorId, -1);
  }
  EXPECT_FALSE(runWindowRefreshed()) << "the reset removes nothing";
  form->N7Click();
  EXPECT_EQ(form->seatsArrangeMode, 1);
  form->N6Click();
  EXPECT_EQ(form->seatsArrangeMode, 0);
}

TEST_F(RunCompetitorsListTest, RegisteredDropsRefuseASharedTransponderAndSave) {
  for (auto [id, transponder] : {std::pair{4, 5}, {5, 5}, {6, 0}, {7, 0}}) {
    auto* info = new TCompetitorInfo(id);
    info->setTransponder(transponder);
    event->appendCompetitor(info);
  }
  run->startingGrid = {run->competitors[0]};
  TCompetitorDragObject shared({4, 5}, {QStringLiteral("A"), QStringLiteral("B")});
  form->lvRunCompetitorsListDragDrop(nullptr, &shared, 1, 1);
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, platform::ansi("Одновременное участие\r\nв заезде с одинаковыми\r\nдатчиками недопустимо."));
  EXPECT_EQ(run->competitorCount(), 4);
  EXPECT_EQ(run->startingGrid.size(), 1u) << "a refused drop keeps the grid";
  EXPECT_FALSE(runWindowRefreshed());
  TCompetitorDragObject zero({6, 7, 1}, {QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("Б2")});
  form->lvRunCompetitorsListDragDrop(nullptr, &zero, 1, 1);
  EXPECT_EQ(run->competitorCount(), 6);
  EXPECT_EQ(run->findCompetitor(1)->getName(), platform::ansi("Б2"));
  EXPECT_EQ(form->lvRunCompetitorsList->itemCount(), 6);
  EXPECT_TRUE(runWindowRefreshed());
  EXPECT_EQ(runForm->lvResults()->itemCount(), 6);
  EXPECT_EQ(stored()->findRunById(run->getRunId())->competitorCount(), 6) << "saved at once";
}

TEST_F(RunCompetitorsListTest, FreeDropsAskTheModeAndWarnWhenSeatsRunOut) {
  prompts.answer = platform::TPromptAnswer::Yes;
  form->N5Click();  // four seats
  ScriptedDialogs dialogs;
  dialogs.onMenu([](QMenu&) { return nullptr; });  // closed without a choice: the mode stays
  TFreeCompetitorDragObject five(nullptr, {1, 2, 3, 4, 5},
                                 {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                  QStringLiteral("E")});
  form->lvRunCompetitorsListDragDrop(nullptr, &five, 1, 1);
  EXPECT_EQ(form->seatsArrangeMode, 0);
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(run->competitors[static_cast<std::size_t>(row)]->freeCompetitorId, row + 1);
  ASSERT_EQ(prompts.shown.size(), 2u);
  EXPECT_EQ(prompts.shown[1].text, platform::ansi("Не хватило мест!"));
  // One on the current row replaces it.
  TFreeCompetitorDragObject one(nullptr, {9}, {QStringLiteral("Z")});
  form->lvRunCompetitorsList->SelectItem(2, -1);
  form->lvRunCompetitorsListDragDrop(nullptr, &one, 1, 1);
  EXPECT_EQ(run->competitors[2]->freeCompetitorId, 9);
  EXPECT_EQ(run->competitors[2]->getName(), "Z");
}

TEST_F(RunCompetitorsListTest, ARunDeletedWhileTheMenuIsOpenEndsTheDrop) {
  const std::int32_t runId = run->getRunId();
  ScriptedDialogs dialogs;
  dialogs.onMenu([this](QMenu& menu) {
    form->tvEvent->setCurrentItem(form->tvEvent->topLevelItem(0));
    prompts.answer = platform::TPromptAnswer::Yes;
    form->tvEvent->setCurrentItem(form->tvEvent->topLevelItem(0)->child(0));
    form->bDeleteRunClick();
    return menu.actions().value(1);
  });
  TFreeCompetitorDragObject two(nullptr, {1, 2}, {QStringLiteral("A"), QStringLiteral("B")});
  form->lvRunCompetitorsListDragDrop(nullptr, &two, 1, 1);
  EXPECT_EQ(form->seatsArrangeMode, 1);
  EXPECT_EQ(event->findRunById(runId), nullptr);
}

TEST_F(RunCompetitorsListTest, DragFromTheListCarriesFreeCompetitorsWhenOneIsSeated) {
  run->competitors[0]->freeCompetitorId = 3;
  selectRows({0, 1});
  QMimeData data;
  form->lvRunCompetitorsListStartDrag(data);
  const auto free = TFreeCompetitorDragObject::fromMime(&data);
  ASSERT_TRUE(free.has_value());
  EXPECT_TRUE(free->fromRunList);
  EXPECT_EQ(free->ids, (std::vector<std::int32_t>{3, -1}));
}

TEST_F(RunCompetitorsListTest, TheTreeTakesDropsOnRunNodesOnly) {
  QWidget* viewport = form->tvEvent->viewport();
  form->show();
  const QPoint group = form->tvEvent->visualItemRect(form->tvEvent->topLevelItem(0)).center();
  const QPoint runNode = form->tvEvent->visualItemRect(form->tvEvent->topLevelItem(0)->child(0)).center();
  TCompetitorDragObject zero({}, {});
  QMimeData plain;
  plain.setText(QStringLiteral("x"));
  QDragEnterEvent foreign(runNode, Qt::CopyAction, &plain, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &foreign);
  EXPECT_FALSE(foreign.isAccepted());
  QDragEnterEvent enter(runNode, Qt::CopyAction, &zero, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent overGroup(group, Qt::CopyAction, &zero, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &overGroup);
  EXPECT_FALSE(overGroup.isAccepted());
  QDragMoveEvent overRun(runNode, Qt::CopyAction, &zero, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &overRun);
  EXPECT_TRUE(overRun.isAccepted());
  // A free competitor dropped on the tree takes the run's first seat; the result columns stay.
  run->competitors[1]->setName(std::string());
  TFreeCompetitorDragObject one(nullptr, {8}, {QStringLiteral("Y")});
  form->tvEvent->setCurrentItem(form->tvEvent->topLevelItem(0));
  QDropEvent drop(QPointF(runNode), Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &drop);
  EXPECT_EQ(run->competitors[1]->freeCompetitorId, 8);
  EXPECT_EQ(run->competitors[1]->getName(), "Y");
}

TEST_F(RunCompetitorsListTest, StartingGridEditsTheSelectedRunAndTheListTakesItsNewRows) {
  TstartingGridForm editor;
  startingGridForm = &editor;
  ScriptedDialogs script;
  // A group node: nothing is opened (the script has no step for it).
  form->tvEvent->setCurrentItem(form->tvEvent->topLevelItem(0));
  form->N9->trigger();
  // An empty run of the group filled from the finished run R.
  run->setRunState(RUN_FINISHED);
  TRun* empty = event->addRun(run->group, "E");
  form->loadEvent(event);
  form->tvEvent->setCurrentItem(form->nodeOfRun(empty));
  ASSERT_EQ(form->lvRunCompetitorsList->itemCount(), 0);
  script.onDialog([&](QDialog& dialog) {
    EXPECT_EQ(&dialog, &editor);
    EXPECT_EQ(editor.run, empty);
    editor.lvSourceList->SelectItem(0, 0);
    editor.Button6Click();
    return static_cast<int>(QDialog::Rejected);
  });
  form->N9->trigger();
  EXPECT_EQ(empty->competitorCount(), 3) << "the registered competitors of R";
  EXPECT_EQ(form->lvRunCompetitorsList->itemCount(), 3);
  EXPECT_EQ(empty->startingGrid.size(), 3u);
  startingGridForm = nullptr;
}

TEST_F(RunCompetitorsListTest, AHeaderClickSortsTheShownRunBeforeAnyPassing) {
  // A run nobody has passed in: the results are equal, the clicked column orders the rows.
  TRun* fresh = event->addRun(event->getGroup(0), "S");
  for (auto [id, number, name] : {std::tuple{4, 0, "Ягодин"}, {5, 7, ""}, {6, 2, "Акимов"}, {7, 9, "Бобров"}}) {
    auto* info = new TCompetitorInfo(id);
    info->setNumber(number);
    info->setTransponder(200 + id);
    event->appendCompetitor(info);
    fresh->addCompetitor(id, platform::ansi(name));
  }
  form->loadEvent(event);
  form->show();
  QCoreApplication::processEvents();
  TEditableListView* lv = form->lvRunCompetitorsList;
  const auto shownIds = [&] {
    std::vector<std::int32_t> ids;
    for (int row = 0; row < lv->itemCount(); ++row) {
      const QString number = lv->itemData(row).SubItems.value(0);
      ids.push_back(fresh->competitors[static_cast<std::size_t>(row)]->getId());
      EXPECT_EQ(number.toInt(), fresh->competitors[static_cast<std::size_t>(row)]->getNumber());
    }
    return ids;
  };
  // A group node: a header click changes nothing.
  form->tvEvent->setCurrentItem(form->tvEvent->topLevelItem(0));
  const std::vector<TRunCompetitor*> before = fresh->competitors;
  clickHeader(lv, 1);
  EXPECT_EQ(fresh->competitors, before);
  form->tvEvent->setCurrentItem(form->nodeOfRun(fresh));
  ASSERT_EQ(lv->itemCount(), 4);
  struct Case {
    int column;
    std::vector<std::int32_t> ids;
  };
  // "Ст. №": positive numbers first, rising; "Фамилия, Имя": by name, the empty one last.
  for (const Case& c : {Case{1, {6, 5, 7, 4}}, Case{3, {6, 7, 4, 5}}}) {
    clickHeader(lv, c.column);
    EXPECT_EQ(shownIds(), c.ids) << "column " << c.column;
  }
  fresh->setSortColumn(0);  // the sort column is program-wide
}

TEST_F(RunCompetitorsListTest, ATypedNameGoesToTheEntryWhoseCellWasOpened) {
  form->show();
  TEditableListView* lv = form->lvRunCompetitorsList;
  TRunCompetitor* opened = run->findCompetitor(3);
  const int row = rowOf(3);
  lv->SelectItem(row, 3);
  lv->startEditCell();
  ASSERT_TRUE(lv->EditControl->isVisible());
  lv->EditControl->selectAll();
  typeText(lv->EditControl, QStringLiteral("Новиков"));
  // Passings of 103 move its entry to the top while the editor is open.
  const std::int64_t t0 = 1700000000000;
  run->addHit(t0 + 30000, 103, HIT_PASSING, "", 1, 0, 0, 0);
  run->addHit(t0 + 40000, 103, HIT_PASSING, "", 1, 0, 0, 0);
  run->recalculate(0);
  run->sortCompetitors();
  ASSERT_NE(rowOf(3), row);
  const TRunCompetitor* nowAtRow = run->competitors[static_cast<std::size_t>(row)];
  const std::string otherName = nowAtRow->getName();
  sendKey(lv->EditControl, Qt::Key_Return);
  EXPECT_EQ(opened->getName(), platform::ansi("Новиков"));
  EXPECT_EQ(nowAtRow->getName(), otherName);
  EXPECT_TRUE(runWindowRefreshed());

  // The entry removed while its editor was open: the typed name goes nowhere.
  TRunCompetitor* doomed = run->findCompetitor(1);
  ASSERT_EQ(doomed->getState(), 0);
  lv->SelectItem(rowOf(1), 3);
  lv->startEditCell();
  ASSERT_TRUE(lv->EditControl->isVisible());
  lv->EditControl->selectAll();
  typeText(lv->EditControl, QStringLiteral("Поздно"));
  prompts.answer = platform::TPromptAnswer::Yes;
  form->mDeleteCompetitorClick();
  ASSERT_EQ(run->findCompetitor(1), nullptr);
  runWindowRefreshed();
  sendKey(lv->EditControl, Qt::Key_Return);
  for (const TRunCompetitor* c : run->competitors) EXPECT_NE(c->getName(), platform::ansi("Поздно"));
  EXPECT_FALSE(runWindowRefreshed());
}

TEST_F(RunCompetitorsListTest, ADoubleClickShowsTheRegistrationAndNothingForAnUnknownTransponder) {
  // Enough registrations ahead of the seated one that its row lies below the visible part.
  for (std::int32_t id = 100; id < 180; ++id) {
    auto* info = new TCompetitorInfo(id);
    info->setTransponder(1000 + id);
    event->appendCompetitor(info);
  }
  run->addCompetitor(179, platform::ansi("Дальний"));
  form->tvEventChange();
  // The registration page beside the editor lists them, as after opening the event.
  TregistrationForm& page = *registrationForm;
  page.eventOpened();
  QCoreApplication::processEvents();
  TEditableListView* lv = form->lvRunCompetitorsList;
  const auto doubleClick = [&](int row) {
    const QPoint at = lv->cellBounds(row, 0).center();
    sendMouse(lv->viewport(), QEvent::MouseButtonPress, at);
    sendMouse(lv->viewport(), QEvent::MouseButtonRelease, at);
    sendMouse(lv->viewport(), QEvent::MouseButtonDblClick, at);
    sendMouse(lv->viewport(), QEvent::MouseButtonRelease, at);
  };
  doubleClick(rowOf(179));
  const int index = event->competitorIndexById(179);
  EXPECT_EQ(page.lvCompetitors->getSelectedItem(), index);
  EXPECT_EQ(page.lvCompetitors->getSelectedSubItem(), 1);
  EXPECT_TRUE(page.lvCompetitors->viewport()->rect().contains(page.lvCompetitors->cellBounds(index, 1).center()))
      << "scrolled into view";

  // The entry made for transponder 555 has no registration: the page keeps its selection.
  int unknown = -1;
  for (int row = 0; row < run->competitorCount(); ++row)
    if (event->findCompetitorById(run->competitors[static_cast<std::size_t>(row)]->getId()) == nullptr) unknown = row;
  ASSERT_GE(unknown, 0);
  page.lvCompetitors->SelectItem(1, 2);
  doubleClick(unknown);
  EXPECT_EQ(page.lvCompetitors->getSelectedItem(), 1);
  EXPECT_EQ(page.lvCompetitors->getSelectedSubItem(), 2);
}

// The operator clicks a row of run R, then selects run B and drops one free competitor
// below B's rows: nobody in B was pointed at, so the first seat is taken, or the warning.
TEST_F(RunCompetitorsListTest, AChangeOfRunClearsTheCursorAndADropBelowTheRowsTakesTheFirstSeat) {
  TRun* other = event->addRun(run->group, "B");
  other->addCompetitor(1, "b1");
  other->addCompetitor(2, "");
  other->addCompetitor(3, "b3");
  form->loadEvent(event);
  form->show();
  QCoreApplication::processEvents();
  TEditableListView* lv = form->lvRunCompetitorsList;
  clickNode(run);
  click(lv->viewport(), lv->cellBounds(2, 1).center());
  ASSERT_EQ(lv->getSelectedItem(), 2);
  clickNode(other);
  ASSERT_EQ(lv->itemCount(), 3);
  EXPECT_EQ(lv->getSelectedItem(), -1) << "a row of R is no row of B";

  ASSERT_LT(lv->rowAt(belowTheRows().y()), 0);
  TFreeCompetitorDragObject z(nullptr, {9}, {QStringLiteral("Z")});
  EXPECT_TRUE(dragAndDrop(lv->viewport(), belowTheRows(), z));
  EXPECT_EQ(other->findCompetitor(2)->getName(), "Z");
  EXPECT_EQ(other->findCompetitor(2)->freeCompetitorId, 9);
  EXPECT_EQ(other->findCompetitor(1)->getName(), "b1");
  EXPECT_EQ(other->findCompetitor(3)->getName(), "b3");
  EXPECT_TRUE(prompts.shown.empty());

  // No seat left: the warning, and nobody loses a seat.
  TFreeCompetitorDragObject y(nullptr, {8}, {QStringLiteral("Y")});
  dragAndDrop(lv->viewport(), belowTheRows(), y);
  EXPECT_EQ(names(other), (std::vector<std::string>{"b1", "Z", "b3"}));
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, platform::ansi("Не хватило мест!"));

  // Dropped on a row, it takes that row, whatever it holds.
  dragAndDrop(lv->viewport(), lv->cellBounds(0, 1).center(), y);
  EXPECT_EQ(names(other), (std::vector<std::string>{"Y", "Z", "b3"}));
}

// A free competitor dropped on the tree points at a run, not at a row: whatever row the list's
// cursor was left on in the shown run, the first empty seat is taken, or the warning comes.
TEST_F(RunCompetitorsListTest, AFreeDropOnTheShownRunsNodeTakesTheFirstEmptySeatWhateverTheCursor) {
  auto* fourth = new TCompetitorInfo(4);
  fourth->setTransponder(104);
  event->appendCompetitor(fourth);
  form->show();
  TEditableListView* lv = form->lvRunCompetitorsList;
  TFreeCompetitorDragObject x(nullptr, {8}, {QStringLiteral("X")});
  struct Case {
    const char* how;
    std::function<void()> leaveTheCursor;
    std::vector<std::string> expected;  // after Y is dropped on the node
  };
  const std::vector<Case> cases = {
      {"an earlier drop on the first seat's row",
       [&] { ASSERT_TRUE(dragAndDrop(lv->viewport(), lv->cellBounds(1, 1).center(), x)); },
       {"P", "X", "Q", "Y"}},
      {"a drag that crossed P's row on its way to the tree",
       [&] {
         const QPoint at = lv->cellBounds(0, 1).center();
         QDragEnterEvent enter(at, Qt::CopyAction, &x, Qt::LeftButton, Qt::NoModifier);
         QCoreApplication::sendEvent(lv->viewport(), &enter);
         QDragMoveEvent move(at, Qt::CopyAction, &x, Qt::LeftButton, Qt::NoModifier);
         QCoreApplication::sendEvent(lv->viewport(), &move);
         QDragLeaveEvent leave;
         QCoreApplication::sendEvent(lv->viewport(), &leave);
       },
       {"P", "Y", "Q", ""}},
      {"the first seat deleted from the list (Q moves up to its row)",
       [&] {
         click(lv->viewport(), lv->cellBounds(1, 1).center());
         prompts.answer = platform::TPromptAnswer::Yes;
         sendKey(lv, Qt::Key_Delete);
         prompts.shown.clear();
       },
       {"P", "Q", "Y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TRun* shown = event->addRun(run->group, c.how);
    for (auto [id, name] : {std::pair{1, "P"}, {2, ""}, {3, "Q"}, {4, ""}}) shown->addCompetitor(id, name);
    form->loadEvent(event);
    QCoreApplication::processEvents();
    clickNode(shown);
    ASSERT_EQ(names(shown), (std::vector<std::string>{"P", "", "Q", ""}));
    c.leaveTheCursor();
    TFreeCompetitorDragObject y(nullptr, {9}, {QStringLiteral("Y")});
    const QPoint node = form->tvEvent->visualItemRect(form->nodeOfRun(shown)).center();
    EXPECT_TRUE(dragAndDrop(form->tvEvent->viewport(), node, y));
    EXPECT_EQ(names(shown), c.expected);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(storedNames(shown), sortedNames(shown)) << "saved as it is";
  }
  // Every seat taken: the warning, and nobody loses a seat.
  TRun* full = event->getGroup(0)->runs().back();
  const std::vector<std::string> before = names(full);
  TFreeCompetitorDragObject z(nullptr, {7}, {QStringLiteral("Z")});
  dragAndDrop(form->tvEvent->viewport(), form->tvEvent->visualItemRect(form->nodeOfRun(full)).center(), z);
  EXPECT_EQ(names(full), before);
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, platform::ansi("Не хватило мест!"));
}

// The run's stored grid goes only when a drop seats somebody.
TEST_F(RunCompetitorsListTest, AFreeDropThatSeatsNobodyKeepsTheStoredGrid) {
  for (TRunCompetitor* c : run->competitors)
    if (c->getName().empty()) c->setName("X");  // no seat anywhere
  form->show();
  QCoreApplication::processEvents();
  ScriptedDialogs dialogs;
  struct Case {
    std::vector<std::int32_t> ids;
    QStringList names;
  };
  for (const Case& c : {Case{{9}, {QStringLiteral("Z")}}, Case{{8, 9}, {QStringLiteral("Y"), QStringLiteral("Z")}}}) {
    SCOPED_TRACE(c.ids.size());
    if (c.ids.size() > 1) dialogs.onMenu([](QMenu& menu) { return menu.actions().value(0); });
    run->startingGrid = {run->competitors[1], run->competitors[0]};
    prompts.shown.clear();
    const std::vector<std::string> before = names(run);
    TFreeCompetitorDragObject dropped(nullptr, c.ids, c.names);
    dragAndDrop(form->lvRunCompetitorsList->viewport(), belowTheRows(), dropped);
    EXPECT_EQ(names(run), before);
    EXPECT_EQ(run->startingGrid.size(), 2u);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, platform::ansi("Не хватило мест!"));
  }
}

// A name typed in the list, the names' reset and a seat drawing are in the event files as
// soon as they are made: a crash after a shuffled drawing must not lose it.
TEST_F(RunCompetitorsListTest, NameEditsResetsAndDrawingsAreSavedAtOnce) {
  form->show();
  QCoreApplication::processEvents();
  TEditableListView* lv = form->lvRunCompetitorsList;
  lv->SelectItem(rowOf(1), 3);
  lv->startEditCell();
  ASSERT_TRUE(lv->EditControl->isVisible());
  lv->EditControl->selectAll();
  typeText(lv->EditControl, QStringLiteral("Новиков"));
  sendKey(lv->EditControl, Qt::Key_Return);
  ASSERT_EQ(run->findCompetitor(1)->getName(), platform::ansi("Новиков"));
  EXPECT_EQ(storedNames(run), sortedNames(run));

  // "Сбросить имена" from the list's menu, answered Yes.
  ScriptedDialogs dialogs;
  dialogs.onMenu([this](QMenu& menu) {
    EXPECT_EQ(&menu, form->puCompetitors);
    return form->N5;
  });
  prompts.answer = platform::TPromptAnswer::Yes;
  const QPoint at = lv->cellBounds(0, 1).center();
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, lv->viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(lv->viewport(), &menu);
  ASSERT_EQ(names(run), std::vector<std::string>(4, std::string()));
  EXPECT_EQ(storedNames(run), sortedNames(run));

  // Four free competitors drawn at random onto the four seats.
  dialogs.onMenu([this](QMenu&) { return form->N7; });
  TFreeCompetitorDragObject four(nullptr, {1, 2, 3, 4},
                                 {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
  ASSERT_TRUE(dragAndDrop(lv->viewport(), lv->cellBounds(0, 1).center(), four));
  ASSERT_EQ(form->seatsArrangeMode, 1);
  EXPECT_EQ(storedNames(run), sortedNames(run));
  for (const std::string& name : names(run)) EXPECT_EQ(name.size(), 1u);
}

// Qt carries the private formats between processes: a drag from a second copy of the
// program, holding another event, names nobody here.
TEST_F(RunCompetitorsListTest, DragsFromAnotherCopyOfTheProgramAreRefused) {
  prompts.answer = platform::TPromptAnswer::Yes;
  form->N5Click();  // four seats a foreign drop could fill
  form->show();
  QCoreApplication::processEvents();
  const std::string evt = [&] {
    std::string bytes;
    platform::readFile(defaultFolder() / "default.evt", bytes);
    return bytes;
  }();
  const std::vector<std::string> before = names(run);
  const int count = run->competitorCount();
  TEditableListView* lv = form->lvRunCompetitorsList;
  const QPoint runNode = form->tvEvent->visualItemRect(form->nodeOfRun(run)).center();
  for (const auto& data :
       {fromAnotherProcess(TCompetitorDragObject::mimeFormat(), {1, 4}, {QStringLiteral("A"), QStringLiteral("B")}),
        fromAnotherProcess(TFreeCompetitorDragObject::mimeFormat(), {9}, {QStringLiteral("Z")})}) {
    SCOPED_TRACE(data->formats().value(0).toStdString());
    EXPECT_FALSE(dragAndDrop(lv->viewport(), lv->cellBounds(1, 1).center(), *data));
    EXPECT_FALSE(dragAndDrop(form->tvEvent->viewport(), runNode, *data));
    // Even a drop that came without its drag over reads nothing.
    QDropEvent drop(QPointF(lv->cellBounds(1, 1).center()), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(lv->viewport(), &drop);
  }
  EXPECT_EQ(run->competitorCount(), count);
  EXPECT_EQ(names(run), before);
  std::string after;
  platform::readFile(defaultFolder() / "default.evt", after);
  EXPECT_EQ(after, evt) << "nothing saved";
  // The program's own drag is still taken.
  TFreeCompetitorDragObject own(nullptr, {9}, {QStringLiteral("Z")});
  EXPECT_TRUE(dragAndDrop(lv->viewport(), lv->cellBounds(1, 1).center(), own));
  EXPECT_EQ(run->competitors[1]->getName(), "Z");
}

}  // namespace
