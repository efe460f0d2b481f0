// The windows beside the run window that list the shown run's data, on every road that closes
// the open event or takes its shown run away: the comments window and the results list, each
// with a cell being typed in, in the whole program.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/TEventForm.h"
#include "app/TRaceArchive.h"
#include "controls/QtText.h"
#include "controls/TEditableListView.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "tests/QtRender.h"
#include "tests/ScriptedDialogs.h"
#include "tests/app/AppFixture.h"
#include "timing/TpenalizationListForm.h"

namespace fs = std::filesystem;

namespace {

class EventRoads : public MainFormTest {
 protected:
  // A stored event "<name>": three registrations in one run "<name> run" (timed when active)
  // with `comments` comments "<name> comment <i>".
  fs::path makeEvent(const std::string& guid, const std::string& name, bool active, int comments) {
    const fs::path folder = events() / guid;
    fs::create_directories(events());
    TSportEvent event(name, root / "Data", nullptr, folder.string());
    event.setEventName(name);
    for (std::int32_t id = 1; id <= 3; ++id) {
      auto* info = new TCompetitorInfo(id);
      info->setNumber(10 + id);
      info->setTransponder(static_cast<std::uint32_t>(100 + id));
      event.appendCompetitor(info);
    }
    TRun* run = event.addRun(event.addGroup("G"), name + " run");
    for (std::int32_t id = 1; id <= 3; ++id) run->addCompetitor(id, "Pilot " + std::to_string(id));
    for (int i = 1; i <= comments; ++i) run->comments.push_back({1u, name + " comment " + std::to_string(i)});
    if (active) run->setRunState(RUN_ACTIVE);
    event.save(std::string(), 0);
    return folder;
  }

  static void activate(QWidget* window) {
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
  }

  // The race list's step: the row of folder picked, then "Загрузить".
  static std::function<int(QDialog&)> pick(const fs::path& folder) {
    return [folder](QDialog&) {
      for (std::size_t row = 0; row < selectRaceForm->races.size(); ++row) {
        if (fs::path(selectRaceForm->races[row].folder) == folder) {
          selectRaceForm->lvRacesList->SelectItem(static_cast<int>(row), 0);
        }
      }
      return int(QDialog::Accepted);
    };
  }

  // Ctrl+O on the main window, the race list picking the folder.
  void open(const fs::path& folder) {
    activate(mainForm);
    ScriptedDialogs dialogs;
    dialogs.onDialog(pick(folder));
    QTest::keyClick(mainForm, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(dialogs.done());
    ASSERT_EQ(fs::path(mainForm->currentEvent->getEventFolder()), folder);
  }

  // "Комментарии" of the results list's pop-up menu.
  void showComments() {
    ScriptedDialogs dialogs;
    dialogs.onMenu([](QMenu& menu) {
      for (QAction* item : menu.actions()) {
        if (item->text() == QStringLiteral("Комментарии")) {
          item->trigger();
          return item;
        }
      }
      return static_cast<QAction*>(nullptr);
    });
    QWidget* results = runForm->lvResults()->viewport();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), results->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(results, &click);
    ASSERT_TRUE(dialogs.done());
    ASSERT_NE(penalizationListForm, nullptr);
    ASSERT_TRUE(penalizationListForm->isVisible());
  }

  // Neither "-2" (typed into a comment) nor "Z" (typed into a name) reached the run.
  static void expectUntyped(const TRun& run) {
    for (const TCommentItem& comment : run.comments) EXPECT_EQ(comment.text.find("-2"), std::string::npos);
    for (const TRunCompetitor* entry : run.competitors) EXPECT_EQ(entry->getName().find('Z'), std::string::npos);
  }

  // F2 on the cell and the keys typed into its editor, in the list's own window.
  static void typeInto(TEditableListView* list, int row, int column, const QString& keys) {
    activate(list->window());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(row, column)).center());
    QTest::keyClick(list, Qt::Key_F2);
    ASSERT_TRUE(list->isEditing());
    QTest::keyClicks(list->EditControl, keys);
  }
};

}  // namespace

TEST_F(EventRoads, TheCommentsAndResultsOfAShownRunThatWentAreListedNoMore) {
  // A: its run timed and shown, three comments. B: no run timed. C: only as an archive, its
  // run timed with one comment.
  const fs::path a = makeEvent("{AAAAAAAA-0000-0000-0000-000000000001}", "A", true, 3);
  const fs::path b = makeEvent("{BBBBBBBB-0000-0000-0000-000000000002}", "B", false, 0);
  const fs::path c = makeEvent("{CCCCCCCC-0000-0000-0000-000000000003}", "C", true, 1);
  const fs::path archive = temp.path() / "c.sr";
  std::string error;
  ASSERT_TRUE(raceArchive::exportFolder(c.string(), archive.string(), error)) << error;
  const fs::path notAnArchive = temp.path() / "text.sr";
  std::ofstream(notAnArchive) << "no archive";
  mainForm->FormShow();
  mainForm->resize(1008, 677);

  struct Road {
    const char* name;
    std::function<void()> take;
    bool eventStays;  // the event and its shown run stay: so do the rows and the open cells
  };
  const auto menu = [](const char* item) {
    activate(mainForm);
    mainForm->findChild<QAction*>(QString::fromLatin1(item))->trigger();
  };
  const Road roads[] = {
      {"Загрузить гонку", [&] { open(b); }, false},
      {"Новая гонка, без данных",
       [&] {
         activate(mainForm);
         ScriptedDialogs dialogs;
         prompts.answer = platform::TPromptAnswer::No;
         dialogs.onDialog(int(QDialog::Accepted));
         QTest::keyClick(mainForm, Qt::Key_N, Qt::ControlModifier);
       },
       false},
      {"Новая гонка, из открытой",
       [&] {
         activate(mainForm);
         ScriptedDialogs dialogs;
         prompts.answer = platform::TPromptAnswer::Yes;
         dialogs.onDialog(pick(a));
         dialogs.onDialog(int(QDialog::Accepted));
         QTest::keyClick(mainForm, Qt::Key_N, Qt::ControlModifier);
       },
       false},
      {"Импорт данных гонки",
       [&] {
         fs::remove_all(c);
         ScriptedDialogs dialogs;
         dialogs.onFile(kqt::fromUtf8Bytes(archive.string()));
         menu("N4");
       },
       false},
      {"Импорт данных гонки, не архив",
       [&] {
         ScriptedDialogs dialogs;
         dialogs.onFile(kqt::fromUtf8Bytes(notAnArchive.string()));
         menu("N4");
       },
       true},
      {"Импорт регистрационных данных",
       [&] {
         ScriptedDialogs dialogs;
         dialogs.onDialog(pick(b));
         menu("N8");
       },
       false},
      {"the shown run deleted in the event editor",
       [&] {
         mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
         activate(mainForm);
         EventForm->tvEvent->setCurrentItem(EventForm->nodeOfRun(runForm->displayedRun()));
         prompts.answer = platform::TPromptAnswer::Yes;
         QTest::mouseClick(EventForm->bDeleteRun, Qt::LeftButton);
       },
       false},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    // A afresh, as the roads before may have changed it.
    mainForm->openEventFolder(defaultFolder().string());
    fs::remove_all(a);
    makeEvent(a.filename().string(), "A", true, 3);
    open(a);
    TRun* shown = runForm->displayedRun();
    ASSERT_NE(shown, nullptr);
    mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
    TEditableListView* results = runForm->lvResults();
    typeInto(results, 0, 3, QStringLiteral("Z"));
    showComments();
    TEditableListView* comments = penalizationListForm->lvPenalizations;
    typeInto(comments, 0, 2, QStringLiteral("-2"));

    road.take();
    if (&road == &roads[0]) renderToPng(*penalizationListForm, QStringLiteral("penalizationListForm_eventClosed"));
    // The comments window lists the comments of the run shown now, none without one; a cell
    // typed in for a run that went is closed without writing anywhere.
    const TRun* now = runForm->displayedRun();
    EXPECT_EQ(now == shown, road.eventStays);
    EXPECT_EQ(comments->itemCount(), now != nullptr ? static_cast<int>(now->comments.size()) : 0);
    EXPECT_EQ(comments->isEditing(), road.eventStays);
    EXPECT_EQ(results->itemCount(), now != nullptr ? now->competitorCount() : 0);
    EXPECT_EQ(results->isEditing(), road.eventStays);
    for (TEditableListView* list : {comments, results}) {
      if (list->isEditing()) QTest::keyClick(list->EditControl, Qt::Key_Escape);
    }
    // Neither in the run shown now nor in A as it is stored.
    if (now != nullptr) expectUntyped(*now);
    const fs::path copy = temp.path() / "stored-a";
    fs::remove_all(copy);
    fs::copy(a, copy);
    TSportEvent stored(std::string(), root / "Data", nullptr, copy.string());
    for (int g = 0; g < stored.groupCount(); ++g) {
      for (const TRun* run : stored.getGroup(g)->runs()) expectUntyped(*run);
    }
    penalizationListForm->hide();
  }
}
