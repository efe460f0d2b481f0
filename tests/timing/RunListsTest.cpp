// The run window's lists: the run log's rows, edits and filter, the results list's rows, edits
// and commands, the print button and the comments window, on a form made offscreen.

#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <map>
#include <optional>

#include "MenuChoice.h"
#include "QtRender.h"
#include "RunWindowDialogs.h"
#include "RunWindowFixture.h"
#include "ScriptedDialogs.h"
#include "StoredEntries.h"
#include "controls/QtText.h"
#include "controls/TRunListView.h"
#include "outputs/RMonitorTestSupport.h"
#include "timing/TpenalizationListForm.h"
#include "timing/TrunForm.h"
#include "timing/TselectManualPassForm.h"

using namespace rwtest;

namespace {

// Gives the list tests a form without loaded libraries. Tests reach the lists in two ways: entries
// added straight to a run, which is then shown, or passings sent through the fixture's fake
// controller after setDevices. The form's handlers are called directly where the logic matters,
// and real mouse and key events are used where focus, selection or the menu does.
class RunListsTest : public RunWindowTest {
 protected:
  RunWindowDialogs runWindowDialogs;
  RunListsTest() {
    // The folder is a fresh, empty one, so there is no controller library to load.
    form = std::make_unique<TrunForm>(nullptr, TrunForm::TPorts{0, 0}, controllers.path());
    form->resize(1200, 640);
    form->setEvent(event.get());
    runForm = form.get();
  }
  ~RunListsTest() override {
    // Destroyed while the prompts and dialogs it may call are still in place, and before the
    // queued events are run.
    form.reset();
    QApplication::processEvents();
  }

  // A started run: 101 at 10 s, 102 at 12 s, 101 at 40 s, 102 at 45 s (lines), one manual
  // passing of 103 at 50 s. Rows: 0 start, 1..4 controller passings, 5 manual.
  TRun* raceRun() {
    // Writes to the run directly, so the entries exist before the window first shows it and the
    // run does not become the active one. A test that needs it timed has to say so with
    // setTimedRun.
    TRun* run = newRun(3);
    run->addHit(static_cast<std::int64_t>(kT0), 0, HIT_GREEN, platform::ansi("Старт"), 1, 0, 0, 0);
    pass(run, 101, 10000);
    pass(run, 102, 12000);
    pass(run, 101, 40000);
    pass(run, 102, 45000);
    run->addHit(static_cast<std::int64_t>(kT0) + 50000, 103, HIT_MANUAL_PASSING, std::string(), 1, 0, 0, 0);
    run->sortCompetitors();
    form->showRun(run);
    return run;
  }
  // Takes the time in milliseconds from kT0 and returns the log entry, so that a test can look at
  // its flags later.
  static TRunHit* pass(TRun* run, std::uint32_t transponder, std::uint64_t at, std::uint16_t kind = 0) {
    return run->addHit(static_cast<std::int64_t>(kT0 + at), transponder, HIT_PASSING, std::string(), 1, 0, kind, 0);
  }
  // The caption is put before the sub-items, so index 0 is the "#" cell and index k is column k,
  // one more than the sub-item's own index.
  QStringList runRow(int row) const { return texts(form->lvRun()->itemData(row)); }
  static QStringList texts(const TListItem& item) { return QStringList{item.Caption} + item.SubItems; }
  void selectRuns(const std::vector<int>& rows) {
    // The old selection is cleared first, and then whole rows are added. Qt's select() does not
    // move the current row, so afterwards the current row may lie outside the selection.
    form->lvRun()->clearSelection();
    for (int r : rows) {
      form->lvRun()->selectionModel()->select(form->lvRun()->model()->index(r, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  void selectResults(const std::vector<int>& rows) {
    form->lvResults()->clearSelection();
    for (int r : rows) {
      form->lvResults()->selectionModel()->select(form->lvResults()->model()->index(r, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

  // Declared before the form, and so destroyed after it.
  TempDir controllers;
  PromptRecorder prompts;
  std::unique_ptr<TrunForm> form;
};

TEST_F(RunListsTest, TheRunLogHasItsNineColumnsWithTags) {
  const std::vector<TListColumn> columns = form->lvRun()->Columns();
  ASSERT_EQ(columns.size(), 9u);
  // The "#" column has tag 0 and the others carry the codes by which the cells' text and colour
  // are asked for, so the tags and not the positions tie a column to its data.
  const int tags[] = {0, 10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(columns[static_cast<std::size_t>(i)].Tag, tags[i]);
  EXPECT_EQ(columns[3].caption, QStringLiteral("Имя пилота"));
  EXPECT_EQ(form->lvResults()->Columns().size(), 10u);
  EXPECT_EQ(form->lvResults()->columnTag(3), 1);  // "Имя"
  EXPECT_EQ(form->lvResults()->columnTag(8), 1);  // "Очки"
}

TEST_F(RunListsTest, RunLogRowsTypesAndTransponderImages) {
  TRun* run = raceRun();
  ASSERT_EQ(form->lvRun()->itemCount(), 6);
  EXPECT_EQ(runRow(0)[0], QStringLiteral("1"));
  EXPECT_EQ(runRow(0)[3], QStringLiteral("Старт"));
  for (int row = 0; row < 6; ++row) {
    std::uint32_t type = 0;
    form->lvRunGetItemType(row, type);
    // The row's type is the entry's whole flag word, not a reduced code.
    EXPECT_EQ(type, run->getHit(static_cast<std::uint32_t>(row))->flags) << row;
    const QStringList cells = runRow(row);
    ASSERT_EQ(cells.size(), 9) << row;
    EXPECT_EQ(cells[8], kqt::fromAnsi(run->getHit(static_cast<std::uint32_t>(row))->hitCellText(COL_HIT_TRANSPONDER)));
  }
  // The transponder cell's image from the kind code; no image elsewhere or on a flag entry.
  TRunHit* hit = run->getHit(1);
  // The image falls as the kind rises and repeats every five: kind 0 gives 5, kind 4 gives 1, kind
  // 5 gives 5 again. The 7 passed below is a sub-item index and means the transponder column,
  // which is cell 8 of the row.
  for (std::uint32_t kind = 0; kind < 16; ++kind) {
    hit->kind = kind;
    int index = -1;
    form->lvRunGetSubItemImageIndex(1, 7, index);
    EXPECT_EQ(index, 5 - static_cast<int>(kind % 5)) << kind;
    // Set back to -1 before the next question, because the handler leaves the value alone when a
    // cell has no image.
    index = -1;
    form->lvRunGetSubItemImageIndex(1, 6, index);
    EXPECT_EQ(index, -1);
  }
  int index = -1;
  form->lvRunGetSubItemImageIndex(0, 7, index);
  EXPECT_EQ(index, -1);
  // Outside the log nothing is filled.
  TListItem outside;
  // Row 99 lies past the six entries: the handler still writes the number, 99 + 1, and adds no
  // other cells.
  outside.Index = 99;
  form->lvRunData(outside);
  EXPECT_EQ(texts(outside), QStringList{QStringLiteral("100")});
  // Starts from a value of its own, so that an untouched result can be told from a written one.
  std::uint32_t type = 7;
  form->lvRunGetItemType(99, type);
  EXPECT_EQ(type, 7u);
}

TEST_F(RunListsTest, SectorColumnsStandAfterTheLapTime) {
  TRun* run = raceRun();
  // Sets the sector count of one competitor by hand instead of logging sector passings. The
  // largest count in the run decides the columns, so one competitor with 3 adds three: 9 + 3 = 12.
  run->competitors[1]->mostSectorsRecorded = 3;
  const int n = run->maxSectorCount();
  ASSERT_EQ(n, 3);
  form->setShowSectorsChecked(true);
  std::vector<TListColumn> columns = form->lvRun()->Columns();
  ASSERT_EQ(columns.size(), 12u);
  // The sector columns take places 5 to 7 with tags -1 to -3. Being negative, these cannot clash
  // with the other columns' tags, and the lap column moves from place 5 to place 8.
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(columns[static_cast<std::size_t>(5 + k)].caption, QStringLiteral("S%1").arg(k + 1));
    EXPECT_EQ(columns[static_cast<std::size_t>(5 + k)].Tag, -(k + 1));
  }
  EXPECT_EQ(columns[4].Tag, COL_HIT_LAP_TIME);
  EXPECT_EQ(columns[static_cast<std::size_t>(5 + n)].Tag, COL_HIT_LAP);
  // Shown again: not doubled.
  form->checkboxShowSectorsClick();
  // The click handler runs a second time with the box still checked; it has to end at twelve
  // columns again and not at fifteen.
  EXPECT_EQ(form->lvRun()->Columns().size(), columns.size());
  form->setShowSectorsChecked(false);
  EXPECT_EQ(form->lvRun()->Columns().size(), 9u);
  // No run shown: the columns stay.
  form->showRun(nullptr);
  form->setShowSectorsChecked(true);
  EXPECT_EQ(form->lvRun()->Columns().size(), 9u);
}

TEST_F(RunListsTest, SingleDeleteStrikesAControllerPassingAndRemovesAManualOne) {
  TRun* run = raceRun();
  // Ctrl is tracked in a flag of the form, and with it off the command works on a single row.
  form->runLogCtrlDown = false;
  form->lvRun()->SelectItem(1, 0);
  form->mDeleteItemClick();
  EXPECT_EQ(form->lvRun()->itemCount(), 6);
  // A passing from the controller stays in the log and is marked deleted, so the row count is
  // still 6 and the passing can be restored.
  EXPECT_TRUE(run->getHit(1)->flags & HIT_DELETED);
  form->lvRun()->SelectItem(5, 0);
  form->mDeleteItemClick();
  // The hand-entered passing in row 5 is really taken out, so the count falls from 6 to 5 and
  // there is nothing left to restore.
  EXPECT_EQ(form->lvRun()->itemCount(), 5);
  EXPECT_EQ(run->hitCount(), 5);
  // Restore brings the struck passing back.
  form->lvRun()->SelectItem(1, 0);
  form->mUndeleteItemClick();
  EXPECT_FALSE(run->getHit(1)->flags & HIT_DELETED);
  // No selection: nothing.
  form->lvRun()->SelectItem(-1, 0);
  form->mDeleteItemClick();
  EXPECT_EQ(run->hitCount(), 5);
  for (const TRunHit* h : run->runLog()) EXPECT_FALSE(h->flags & HIT_DELETED);
}

TEST_F(RunListsTest, CtrlDeleteTakesExactlyTheSelectedEntriesWithAndWithoutFilter) {
  struct Case {
    bool filter;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.filter ? "filtered" : "unfiltered");
    TRun* run = newRun(3);
    run->addHit(static_cast<std::int64_t>(kT0), 0, HIT_GREEN, platform::ansi("Старт"), 1, 0, 0, 0);
    // Lays the two cars alternately: after the start in row 0 come 101 in rows 1, 3 and 5 and 102
    // in rows 2, 4 and 6, seven entries in all. They are entered by hand, so deleting removes them
    // instead of marking them.
    for (int i = 0; i < 3; ++i) {
      run->addHit(static_cast<std::int64_t>(kT0) + 10000 + 30000 * i, 101, HIT_MANUAL_PASSING, std::string(), 1, 0, 0, 0);
      run->addHit(static_cast<std::int64_t>(kT0) + 11000 + 30000 * i, 102, HIT_MANUAL_PASSING, std::string(), 1, 0, 0, 0);
    }
    form->showRun(run);
    if (c.filter) {
      form->lvResults()->SelectItem(0, 0);
      const std::uint32_t t = run->getCompetitor(0)->getTransponder();
      form->N8Click();
      // Asks isVisibleTo and not isVisible, since the form itself has not been shown.
      ASSERT_TRUE(form->sbUnfilter()->isVisibleTo(form.get()));
      ASSERT_EQ(run->hitCount(), 4);  // the start and three passings of t
      // Rows 1 and 3 of the filtered log: the first and third passings of t.
      std::vector<TRunHit*> expectGone = {run->getHit(1), run->getHit(3)};
      // These are rows of the filtered log. In the full log the same numbers may stand for other
      // entries, so a command that forgot the filter would delete the wrong ones.
      selectRuns({1, 3});
      form->runLogCtrlDown = true;
      form->mDeleteItemClick();
      // The kept pointers serve only for comparing addresses, as their entries have been removed
      // and must not be read.
      for (TRunHit* h : run->runLog()) {
        EXPECT_TRUE(std::find(expectGone.begin(), expectGone.end(), h) == expectGone.end());
      }
      // runLog() is the full log and hitCount() the filtered view: two deletions take the first
      // from 7 to 5 and the second from 4 to 2, the start and the one passing of t that is left.
      EXPECT_EQ(run->runLog().size(), 5u);
      EXPECT_EQ(run->hitCount(), 2);
      int left = 0;
      for (TRunHit* h : run->runLog()) left += h->transponder == t ? 1 : 0;
      EXPECT_EQ(left, 1);
    } else {
      // Unfiltered, the rows match the log: row 2 is the first passing of 102 and row 5 the last
      // of 101, so the deletion crosses competitors.
      std::vector<TRunHit*> expectGone = {run->getHit(2), run->getHit(5)};
      selectRuns({2, 5});
      form->runLogCtrlDown = true;
      form->mDeleteItemClick();
      EXPECT_EQ(run->runLog().size(), 5u);
      for (TRunHit* h : run->runLog()) {
        EXPECT_TRUE(std::find(expectGone.begin(), expectGone.end(), h) == expectGone.end());
      }
      EXPECT_EQ(form->lvRun()->itemCount(), 5);
    }
  }
}

TEST_F(RunListsTest, RestoreMakesATooShortPassingCountAndLeavesANormalOne) {
  TRun* run = newRun(2);
  // The second passing comes 15000 - 10000 = 5000 ms after the first, under the 20000 set here, so
  // it is logged as too short and gives no lap until it is restored.
  run->setMinLapTime(20000);
  run->addHit(static_cast<std::int64_t>(kT0), 0, HIT_GREEN, platform::ansi("Старт"), 1, 0, 0, 0);
  pass(run, 101, 10000);
  TRunHit* shortOne = pass(run, 101, 15000);
  run->sortCompetitors();
  form->showRun(run);
  ASSERT_TRUE(shortOne->flags & HIT_TOO_SHORT);
  const std::int32_t laps = run->competitors[0]->getLaps();
  form->lvRun()->SelectItem(2, 0);
  form->mUndeleteItemClick();
  EXPECT_FALSE(shortOne->flags & HIT_TOO_SHORT);
  EXPECT_EQ(run->getCompetitor(0)->getLaps(), laps + 1);
  // Restoring an ordinary passing must not touch its flag word, so the whole word is compared and
  // not one bit.
  const std::uint32_t before = run->getHit(1)->flags;
  form->lvRun()->SelectItem(1, 0);
  form->mUndeleteItemClick();
  EXPECT_EQ(run->getHit(1)->flags, before);
}

TEST_F(RunListsTest, ExcludeOnAFlagEntryChangesNothingButRewritesTheHitsFile) {
  TRun* run = raceRun();
  // The file is removed first, so finding it again proves that the command wrote it even though
  // the start entry cannot be excluded.
  std::filesystem::remove(run->hitsFilePath());
  const std::uint32_t flags = run->getHit(0)->flags;
  form->lvRun()->SelectItem(0, 0);
  form->N4Click();
  EXPECT_EQ(run->getHit(0)->flags, flags);
  EXPECT_TRUE(std::filesystem::exists(run->hitsFilePath()));
  form->lvRun()->SelectItem(1, 0);
  form->N4Click();
  EXPECT_TRUE(run->getHit(1)->flags & HIT_EXCLUDED);
  form->N5Click();
  EXPECT_FALSE(run->getHit(1)->flags & HIT_EXCLUDED);
}

// Answers questions from a queue, counting them.
struct QueuedPrompts : platform::TPrompts {
  // Puts itself in as the program's prompts for as long as it lives. On destruction it leaves none
  // set and does not bring back an earlier one, so a test that needs prompts afterwards has to set
  // them again.
  explicit QueuedPrompts(std::vector<platform::TPromptAnswer> a) : answers(std::move(a)) { platform::setPrompts(this); }
  ~QueuedPrompts() override { platform::setPrompts(nullptr); }
  platform::TPromptAnswer show(platform::TWindowHandle, std::string_view text, std::string_view, platform::TPromptIcon,
                               platform::TPromptButtons) override {
    texts.emplace_back(text);
    // Past the end of the queue the answer is No and the question is still counted, so an
    // unexpected extra question shows up in asked instead of being agreed to.
    const auto answer = asked < answers.size() ? answers[asked] : platform::TPromptAnswer::No;
    ++asked;
    return answer;
  }
  std::vector<platform::TPromptAnswer> answers;
  std::vector<std::string> texts;
  std::size_t asked = 0;
};

TEST_F(RunListsTest, SetNameOverTwoTranspondersAsksForEachOther) {
  using A = platform::TPromptAnswer;
  struct Case {
    std::vector<A> answers;
    bool typed;
    std::size_t questions;
  };
  // Rows 1, 2 and 4 hold 101, 102 and 102, so each of the two later rows differs from the first
  // and brings a question. A No ends the questions at once: Yes, No asks two, a lone No asks one,
  // and the name box opens only after two times Yes.
  const Case cases[] = {{{A::Yes, A::No}, false, 2}, {{A::Yes, A::Yes}, true, 2}, {{A::No}, false, 1}};
  for (const Case& c : cases) {
    TRun* run = raceRun();
    selectRuns({1, 2, 4});  // 101, 102, 102
    std::vector<std::string> before;
    for (std::uint32_t r : {1u, 2u, 4u}) before.push_back(run->getHit(r)->getText());
    QueuedPrompts questions(c.answers);
    // When no typed text is expected nothing is scripted, so a name box that opened after a No
    // would itself fail the test.
    ScriptedDialogs dialogs;
    if (c.typed) dialogs.onText(QStringLiteral("Новое имя"));
    form->N10Click();
    EXPECT_EQ(questions.asked, c.questions);
    EXPECT_EQ(u8(questions.texts[0]), "Выбраны разные пилоты.\r\nПереименовать?");
    std::size_t i = 0;
    for (std::uint32_t r : {1u, 2u, 4u}) {
      // The index moves on only in the branch that reads the old texts, so it keeps step with the
      // rows when no name was typed.
      EXPECT_EQ(run->getHit(r)->getText(), c.typed ? platform::ansi("Новое имя") : before[i++]);
    }
    if (c.typed) {
      // Recalculating works the entries out anew; a name set by hand has to survive that and not
      // fall back to the competitor's.
      run->recalculate(0);
      for (std::uint32_t r : {1u, 2u, 4u}) EXPECT_EQ(run->getHit(r)->getText(), platform::ansi("Новое имя"));
    }
  }
  // No passing selected: no box (the scripted seam fails on any).
  raceRun();
  selectRuns({0});
  ScriptedDialogs none;
  form->N10Click();
}

TEST_F(RunListsTest, TheFilterStartsFromBothListsAndAnUnstartedCompetitorLeavesFlagEntries) {
  TRun* run = raceRun();
  // From the run log with Ctrl.
  form->lvRun()->SelectItem(2, 0);
  // The same double click is tried without and with Ctrl, because Ctrl alone decides that it
  // filters.
  form->runLogCtrlDown = false;
  form->lvRunDblClick();
  EXPECT_FALSE(run->isLogFilterOn());
  form->runLogCtrlDown = true;
  form->lvRunDblClick();
  EXPECT_TRUE(run->isLogFilterOn());
  EXPECT_EQ(run->getLogFilterTransponder(), 102u);
  // Of the six rows three stay: the start and the passings of 102 at 12 s and 45 s. Entries such
  // as the start belong to no competitor and pass the filter.
  EXPECT_EQ(form->lvRun()->itemCount(), 3);
  EXPECT_TRUE(form->sbUnfilter()->isVisibleTo(form.get()));
  form->sbUnfilterClick();
  EXPECT_FALSE(run->isLogFilterOn());
  EXPECT_FALSE(form->sbUnfilter()->isVisibleTo(form.get()));
  EXPECT_EQ(form->lvRun()->itemCount(), 6);
  // From the results list: a competitor without passings leaves the start entry.
  run->addCompetitor(104, "Pilot 4");
  run->sortCompetitors();
  form->refreshResults();
  // The row has to be searched for, since the sorting decides where the new competitor ends up.
  int row = -1;
  for (int i = 0; i < run->competitorCount(); ++i) {
    if (run->getCompetitor(static_cast<std::uint32_t>(i))->getTransponder() == 104) row = i;
  }
  form->lvResults()->SelectItem(row, 0);
  // The results list has its own Ctrl flag, apart from the run log's.
  form->resultsCtrlDown = true;
  form->lvResultsDblClick();
  EXPECT_EQ(form->lvRun()->itemCount(), 1);
  EXPECT_EQ(runRow(0)[3], QStringLiteral("Старт"));
}

TEST_F(RunListsTest, ResultsRowsImagesAndFonts) {
  TRun* run = raceRun();
  run->addCompetitor(555, "Stranger");
  run->sortCompetitors();
  form->refreshResults();
  TRunCompetitor* third = run->getCompetitor(2);
  // The penalty is shown behind the position in the same cell: the third row with a penalty of 2
  // reads 3 and then (+2). It is taken off again at once, so the checks that follow see plain
  // rows.
  third->setPositionPenalty(2);
  TListItem item = form->lvResults()->itemData(2);
  EXPECT_EQ(item.Caption, QStringLiteral("3          (+2)"));
  third->setPositionPenalty(0);
  // Registered with no class: empty either way; an unregistered one has "Класс" empty.
  for (int r = 0; r < run->competitorCount(); ++r) {
    const TRunCompetitor* c = run->getCompetitor(static_cast<std::uint32_t>(r));
    const QStringList cells = texts(form->lvResults()->itemData(r));
    ASSERT_EQ(cells.size(), 10);
    EXPECT_EQ(cells[3], kqt::fromAnsi(c->getName()));
    if (c->getTransponder() == 555) {
      EXPECT_EQ(cells[2], QString());
    }
    QFont font;
    QColor colour;
    form->lvResultsGetFontForItem(r, font, colour);
    // State 0 is a competitor who has not started, here the added 555; it is grey and the others
    // are black.
    EXPECT_EQ(colour, c->getState() == 0 ? QColor(0x80, 0x80, 0x80) : QColor(Qt::black)) << r;
  }
  // Time: the sum of laps in that mode, the total otherwise; a penalty follows.
  TRunCompetitor* first = run->getCompetitor(0);
  // A penalty of 5000 ms is shown as (+5.000) after the time, in seconds with three decimals. It
  // has to be there whichever of the two times the sort mode selects.
  first->setTimePenalty(5000);
  run->setSortMode(SORT_SUM_OF_LAPS);
  EXPECT_EQ(texts(form->lvResults()->itemData(0))[4], kqt::fromAnsi(first->formatRaceTime(2)));
  EXPECT_THAT(texts(form->lvResults()->itemData(0))[4].toStdString(), testing::HasSubstr("(+5.000)"));
  run->setSortMode(SORT_LAPS_TIME);
  EXPECT_EQ(texts(form->lvResults()->itemData(0))[4], kqt::fromAnsi(first->formatRaceTime(1)));
  // The finish image and the arrows.
  first->setState(1);
  EXPECT_EQ(form->lvResults()->itemData(0).ImageIndex, 1);
  first->setState(2);
  EXPECT_EQ(form->lvResults()->itemData(0).ImageIndex, -1);
  // The direction decides the arrow and not the distance: -1 gives image 3, 2 gives image 4 and no
  // change gives none. The image belongs to sub-item 0 alone.
  for (const auto& [change, image] : std::vector<std::pair<int, int>>{{-1, 3}, {2, 4}, {0, -1}}) {
    first->positionChange = change;
    int index = -1;
    form->lvResultsGetSubItemImageIndex(0, 0, index);
    EXPECT_EQ(index, image);
    index = -1;
    form->lvResultsGetSubItemImageIndex(0, 1, index);
    EXPECT_EQ(index, -1);
  }
}

TEST_F(RunListsTest, PointsTextsAsTyped) {
  TRun* run = raceRun();
  struct Case {
    const char* typed;
    float expected;
  };
  // An expected 7 means that the text was refused and the old points were kept, which is why each
  // turn first sets 7. An empty text counts as 0, comma and point both serve as the decimal sign,
  // spaces around are ignored, and hexadecimal, infinite or overflowing numbers are refused.
  const Case cases[] = {{"", 0.0f}, {"abc", 7.0f}, {"nan", 7.0f}, {"inf", 7.0f}, {"1e999", 7.0f},
                        {"0x10", 7.0f}, {"2,5", 2.5f}, {"2.5", 2.5f}, {" 3 ", 3.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TRunCompetitor* competitor = run->getCompetitor(0);
    competitor->setPoints(7.0f);
    form->lvResultsDataChanged(0, 8, QString::fromUtf8(c.typed), 0);
    EXPECT_EQ(competitor->getPoints(), c.expected);
  }
}

// A hand opens a results cell of the last competitor, types, and a batch of passings moves
// that competitor to the top before Enter; or the run window shows another run meanwhile.
TEST_F(RunListsTest, AnOpenResultsEditorFollowsItsCompetitorAndWritesOnlyToIt) {
  constexpr int kName = 3;
  constexpr int kPoints = 8;
  enum class Open { F2, DoubleClick };
  enum class Meanwhile { PassingsMoveIt, AnotherRunShown };
  struct Case {
    const char* what;
    int column;
    Open open;
    const char* keys;  // typed over the whole cell
    Meanwhile meanwhile;
    // The edited competitor's name and points afterwards; null: unchanged.
    const char* name;
    std::optional<float> points;
  };
  const Case cases[] = {
      {"name, F2", kName, Open::F2, "77", Meanwhile::PassingsMoveIt, "77", std::nullopt},
      {"points, double click", kPoints, Open::DoubleClick, "12", Meanwhile::PassingsMoveIt, nullptr, 12.0f},
      {"points, another run shown", kPoints, Open::F2, "34", Meanwhile::AnotherRunShown, nullptr, std::nullopt},
  };
  TRun* run = newRun(4);
  TRun* other = newRun(4);
  // Puts the fake controller in place of the libraries, so that the batches below reach the run
  // through the window's own intake.
  form->logic().setDevices(controller.object(), nullptr, nullptr);
  form->showRun(run);
  form->sbGreenFlagClick();
  ASSERT_EQ(form->activeRun(), run);
  // Passings 31 s apart, each a lap the run counts.
  std::uint64_t at = kT0;
  // The time runs on across batches, so the same car passing several times in one batch still gets
  // 31 s between crossings. The single message at the end makes the window take the whole batch
  // together.
  const auto batch = [&](const std::vector<std::uint32_t>& transponders) {
    for (const std::uint32_t t : transponders) controller.passing(static_cast<std::int32_t>(t), at += 31000);
    form->onControllerEvent(CONTROLLER_PASSINGS, 0);
  };
  batch({101, 102, 103, 104});
  // The editor needs keyboard focus, which Qt gives only in a shown and active window.
  form->show();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  QApplication::processEvents();
  TEditableListView* list = form->lvResults();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form->showRun(run);
    QApplication::processEvents();
    ASSERT_EQ(list->itemCount(), 4);
    // Row 3 is the last of four, so a batch that makes its competitor lead moves the edited row as
    // far as it can go.
    TRunCompetitor* edited = run->getCompetitor(3);
    // Notes the name and points of the competitors of both runs before the edit, so that a value
    // written to a wrong row or a wrong run is found too. It is taken anew in each turn, as the
    // first case leaves its name "77" behind.
    std::map<const TRunCompetitor*, std::pair<std::string, float>> before;
    for (const TRun* of : {run, other})
      for (const TRunCompetitor* competitor : of->competitors)
        before[competitor] = {competitor->getName(), competitor->getPoints()};

    const QPoint cell = list->visualRect(list->model()->index(3, c.column)).center();
    if (c.open == Open::F2) {
      // F2 edits the current cell, so the click has to come first to choose the column.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
      QTest::keyClick(list, Qt::Key_F2);
    } else {
      // A hand's double click: the first press and release, then the second press.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell);
    }
    ASSERT_EQ(QApplication::focusWidget(), list->EditControl);
    // Selects the old text, so that the typed keys replace it and are not added to it.
    QTest::keyClick(list->EditControl, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(list->EditControl, QString::fromUtf8(c.keys));

    if (c.meanwhile == Meanwhile::PassingsMoveIt) {
      // Enough laps in one batch to lead.
      std::vector<std::uint32_t> laps(
          static_cast<std::size_t>(run->getCompetitor(0)->getLaps() - edited->getLaps() + 1), edited->getTransponder());
      // The batch holds the leader's laps less the competitor's own, plus one: against a leader
      // with 3 laps, a car with 1 gets three passings and ends on 4. With equal laps one passing
      // is enough.
      batch(laps);
      ASSERT_EQ(run->getCompetitor(0), edited);
    } else {
      form->showRun(other);
    }
    // The list paints the new rows, and the editor goes where its competitor went.
    QApplication::processEvents();
    QApplication::processEvents();
    if (c.meanwhile == Meanwhile::PassingsMoveIt) {
      ASSERT_TRUE(list->isEditing());
      // The competitor is now in row 0, so the editor has to stand over that row, in the same
      // column, with its text still uncommitted.
      EXPECT_EQ(list->EditControl->geometry().topLeft(), list->cellBounds(0, c.column).topLeft());
      EXPECT_TRUE(list->EditControl->isVisible());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    } else {
      // Its competitor is in none of the rows: the editor is gone, its text with it.
      EXPECT_FALSE(list->isEditing());
      EXPECT_FALSE(list->EditControl->isVisible());
      // If the editor stayed open by mistake, Return makes it commit, so the checks below also
      // show where its text would have gone.
      if (list->isEditing()) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    EXPECT_FALSE(list->isEditing());

    // A null name or an empty points value in the case means unchanged and falls back to the noted
    // value, so one loop checks the edited competitor and the bystanders alike.
    for (const auto& [competitor, was] : before) {
      const bool target = competitor == edited;
      const std::string name = target && c.name != nullptr ? platform::ansi(c.name) : was.first;
      const float points = target && c.points ? *c.points : was.second;
      EXPECT_EQ(competitor->getName(), name) << competitor->getTransponder();
      EXPECT_EQ(competitor->getPoints(), points) << competitor->getTransponder();
    }
  }
}

TEST_F(RunListsTest, ResultsCommands) {
  TRun* run = raceRun();
  run->addCompetitor(104, "Pilot 4");
  run->sortCompetitors();
  form->refreshResults();
  ASSERT_EQ(run->competitorCount(), 4);
  // Select all.
  form->N2Click();
  EXPECT_EQ(form->lvResults()->countSelected(), 4);
  // A started and the unstarted competitor: only the unstarted one goes; No keeps both.
  int unstarted = -1;
  // Looks for the competitor in state 0, as the place of 104 depends on the sorting.
  for (int i = 0; i < 4; ++i) {
    if (run->getCompetitor(static_cast<std::uint32_t>(i))->getState() == 0) unstarted = i;
  }
  ASSERT_GE(unstarted, 0);
  selectResults({0, unstarted});
  prompts.answer = platform::TPromptAnswer::No;
  form->mDeleteCompetitorClick();
  EXPECT_EQ(run->competitorCount(), 4);
  prompts.answer = platform::TPromptAnswer::Yes;
  form->mDeleteCompetitorClick();
  // Two rows were selected but one competitor goes: the started one in row 0 is kept even after
  // Yes.
  EXPECT_EQ(run->competitorCount(), 3);
  EXPECT_EQ(form->lvResults()->itemCount(), 3);
  EXPECT_EQ(u8(prompts.shown.back().text), "Удалить из списка участников?");
  // No selection still saves the event.
  std::filesystem::remove_all(dir.path() / "event");
  // The event folder is made anew and empty, so a file found in it afterwards can only come from
  // the save that this command does without a selection.
  std::filesystem::create_directories(dir.path() / "event");
  form->lvResults()->clearSelection();
  form->mDeleteCompetitorClick();
  EXPECT_FALSE(std::filesystem::is_empty(dir.path() / "event"));
  // The column click re-sorts, ties broken by that column: three competitors who have not
  // started, by name.
  TRun* tied = newRun(3);
  // The names run against the order of creation, so the order A, B, C can come only from the click
  // on the name column. All three have not started and are equal in the results, which leaves the
  // name to decide.
  tied->competitors[0]->setName("C");
  tied->competitors[1]->setName("A");
  tied->competitors[2]->setName("B");
  form->showRun(tied);
  form->lvResultsColumnClick(3);
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) names.push_back(tied->getCompetitor(static_cast<std::uint32_t>(i))->getName());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(texts(form->lvResults()->itemData(0))[3], QStringLiteral("A"));
  form->lvResultsColumnClick(0);
}

TEST_F(RunListsTest, CommentsAreAddedEditedDeletedAndFollowTheShownRun) {
  TRun* run = raceRun();
  // The command makes the comments window if needed and leaves it in the global
  // penalizationListForm, which the rest of the test uses.
  form->N6Click();
  ASSERT_NE(penalizationListForm, nullptr);
  TpenalizationListForm& comments = *penalizationListForm;
  EXPECT_TRUE(comments.isVisible());
  comments.Button3Click();
  // Comment times are kept in whole seconds, so 61500 ms after kT0 is stored as 61 seconds and the
  // half is dropped.
  clock.setSystemMs(kT0 + 61500);
  comments.Button3Click();
  ASSERT_EQ(run->comments.size(), 2u);
  EXPECT_EQ(run->comments[0].time, kT0 / 1000);
  EXPECT_EQ(run->comments[1].time, kT0 / 1000 + 61);
  EXPECT_EQ(comments.lvPenalizations->itemCount(), 2);
  // The text is column 1 for this handler but the third cell of the row, index 2, when the row is
  // read back below. The edit changes the text and must leave the time as it was.
  comments.lvPenalizationsDataChanged(1, 1, QStringLiteral("второй"), 0);
  EXPECT_EQ(run->comments[1].text, platform::ansi("второй"));
  EXPECT_EQ(run->comments[1].time, kT0 / 1000 + 61);
  comments.Button3Click();
  comments.lvPenalizationsDataChanged(2, 1, QStringLiteral("третий"), 0);
  // Delete the middle one: No keeps it, Yes renumbers.
  comments.lvPenalizations->SelectItem(1, 0);
  prompts.answer = platform::TPromptAnswer::No;
  comments.Button1Click();
  EXPECT_EQ(run->comments.size(), 3u);
  prompts.answer = platform::TPromptAnswer::Yes;
  comments.Button1Click();
  ASSERT_EQ(run->comments.size(), 2u);
  // With the middle comment gone the third moves up, so the second row now shows the number 2 with
  // the third text: numbers come from the place in the list and are not stored.
  EXPECT_EQ(run->comments[1].text, platform::ansi("третий"));
  EXPECT_EQ(texts(comments.lvPenalizations->itemData(1))[0], QStringLiteral("2"));
  EXPECT_EQ(texts(comments.lvPenalizations->itemData(1))[2], QStringLiteral("третий"));
  renderToPng(comments, QStringLiteral("comments"));
  // Another run shown: the list follows it.
  TRun* other = newRun(2);
  form->showRun(other);
  // The new run has no comments, so the open window has to show none; the next addition must then
  // go to this run and leave the two of the first alone.
  EXPECT_EQ(comments.lvPenalizations->itemCount(), 0);
  comments.Button3Click();
  EXPECT_EQ(other->comments.size(), 1u);
  EXPECT_EQ(run->comments.size(), 2u);
}

TEST_F(RunListsTest, ACommentRowPastTheListChangesNothing) {
  TRun* run = raceRun();
  form->N6Click();
  TpenalizationListForm& comments = *penalizationListForm;
  comments.Button3Click();
  comments.Button3Click();
  // The run loses its comments while the window still counts two rows: the edit and the
  // deletion of the second row find no comment and say so.
  run->comments.clear();
  prompts.shown.clear();
  comments.lvPenalizationsDataChanged(1, 1, QStringLiteral("x"), 0);
  EXPECT_TRUE(run->comments.empty());
  // Sets two rows by hand whatever the refused edit left, because the deletion needs a second row
  // to select.
  comments.lvPenalizations->setItemCount(2);
  comments.lvPenalizations->SelectItem(1, 0);
  prompts.answer = platform::TPromptAnswer::Yes;
  comments.Button1Click();
  EXPECT_TRUE(run->comments.empty());
  EXPECT_EQ(comments.lvPenalizations->itemCount(), 0);
  // One message for the edit and one for the deletion: with no comment behind the row, the
  // deletion reports that and does not ask for confirmation first, though Yes is ready as the
  // answer.
  ASSERT_EQ(prompts.shown.size(), 2u);
  EXPECT_EQ(u8(prompts.shown[0].text),
            "Команда «Изменить» не выполнена: комментария «2» больше нет в списке комментариев.");
  EXPECT_EQ(u8(prompts.shown[1].text),
            "Команда «Удалить» не выполнена: комментария «2» больше нет в списке комментариев.");
  TListItem outside;
  // Index 1 is past the empty comments: the row gets its number, 1 + 1, and nothing more.
  outside.Index = 1;
  comments.lvPenalizationsData(outside);
  EXPECT_EQ(texts(outside), QStringList{QStringLiteral("2")});
  // Clearing the shown run resets the count.
  comments.Button3Click();
  // One comment is put in again so that clearing the run has something to remove and the list a
  // count to reset.
  ASSERT_EQ(comments.lvPenalizations->itemCount(), 1);
  prompts.answer = platform::TPromptAnswer::Yes;
  form->sbClearRunClick();
  EXPECT_TRUE(run->comments.empty());
  EXPECT_EQ(comments.lvPenalizations->itemCount(), 0);
}

}  // namespace

namespace {

TEST_F(RunListsTest, RendersMidRaceWithBothListsFilled) {
  TRun* run = newRun(6);
  run->addHit(static_cast<std::int64_t>(kT0), 0, HIT_GREEN, platform::ansi("Старт"), 1, 0, 0, 0);
  // Rounds start 30 s apart, the cars follow each other by 700 ms, and the last term adds the
  // transponder number once for each lap done. So 103 in the second round passes at 60000 + 1400 +
  // 103 = 61503 ms, and the cars' laps differ in length. The kinds vary as well, to fill the
  // transponder images.
  for (int lap = 0; lap < 4; ++lap) {
    for (std::uint32_t t = 101; t <= 106; ++t) {
      pass(run, t, 30000u * static_cast<std::uint64_t>(lap + 1) + (t - 101) * 700 + static_cast<std::uint64_t>(lap * t % 900),
           static_cast<std::uint16_t>(t % 16));
    }
  }
  // Timed at 95 s, between the third round and the fourth, so the picture also has a hand-entered
  // passing.
  run->addHit(static_cast<std::int64_t>(kT0) + 95000, 104, HIT_MANUAL_PASSING, std::string(), 1, 0, 0, 0);
  run->sortCompetitors();
  form->showRun(run);
  form->lvRun()->SelectItem(3, 0);
  form->runLogCtrlDown = false;
  // Strikes one controller passing, so that a deleted row is in the picture too.
  form->mDeleteItemClick();
  run->competitors[0]->mostSectorsRecorded = 2;
  form->setShowSectorsChecked(true);
  form->refreshResults();
  form->lvResults()->SelectItem(1, 0);
  const QString path = renderToPng(*form, QStringLiteral("run_lists_mid_race"));
  // Checks only that a picture was written; how it looks is not compared.
  EXPECT_FALSE(path.isEmpty());
}

}  // namespace

namespace {

TEST_F(RunListsTest, SelectionAndScrollSurviveBatchesOfPassings) {
  TRun* run = newRun(6);
  form->logic().setDevices(controller.object(), nullptr, nullptr);
  form->showRun(run);
  form->sbGreenFlagClick();
  ASSERT_EQ(form->activeRun(), run);
  // Ten milliseconds per transponder number keep the cars apart inside a round: 101 passes 1010 ms
  // and 106 1060 ms after the round's start.
  auto batch = [&](int round) {
    for (std::uint32_t t = 101; t <= 106; ++t) {
      controller.passing(static_cast<std::int32_t>(t), kT0 + 30000u * static_cast<std::uint64_t>(round) + t * 10);
    }
    form->onControllerEvent(CONTROLLER_PASSINGS, 0);
  };
  for (int round = 1; round <= 10; ++round) batch(round);
  form->show();
  QApplication::processEvents();
  ASSERT_EQ(form->lvRun()->itemCount(), run->hitCount());
  // Rows well above the end of the log are chosen, since new passings are added below them.
  selectRuns({3, 7});
  selectResults({1, 4});
  form->lvRun()->scrollToTop();
  // Moves the list a little off its top and away from its end; in that position new rows must not
  // scroll it.
  form->lvRun()->verticalScrollBar()->setValue(2);
  const int top = form->lvRun()->rowAt(0);
  std::vector<TRunHit*> chosen = {run->getHit(3), run->getHit(7)};
  // Three more rounds add 18 passings, each round through one message to the window, so both lists
  // are refreshed three times with the selection in place.
  for (int round = 11; round <= 13; ++round) batch(round);
  EXPECT_EQ(form->lvRun()->itemCount(), run->hitCount());
  EXPECT_EQ(form->lvRun()->rowAt(0), top);
  EXPECT_EQ(form->lvRun()->countSelected(), 2);
  EXPECT_TRUE(form->lvRun()->selectionModel()->isRowSelected(3, QModelIndex()));
  EXPECT_TRUE(form->lvRun()->selectionModel()->isRowSelected(7, QModelIndex()));
  EXPECT_EQ(run->getHit(3), chosen[0]);
  EXPECT_EQ(form->lvResults()->countSelected(), 2);
  EXPECT_TRUE(form->lvResults()->selectionModel()->isRowSelected(4, QModelIndex()));
  // A list at its end follows the new rows.
  form->lvRun()->scrollToBottom();
  QApplication::processEvents();
  batch(14);
  QApplication::processEvents();
  const int last = form->lvRun()->itemCount() - 1;
  // Enough that some part of the last row lies inside the view, so a row cut off at the edge
  // passes as well.
  EXPECT_TRUE(form->lvRun()->viewport()->rect().intersects(form->lvRun()->visualRect(form->lvRun()->model()->index(last, 0))));
  form->hide();
}

}  // namespace

namespace {

TEST_F(RunListsTest, ARenameInTheActiveRunReachesRMonitorClients) {
  TRun* active = newRun(3);
  TRun* other = newRun(3);
  form->logic().setDevices(controller.object(), nullptr, nullptr);
  form->showRun(active);
  form->sbGreenFlagClick();
  ASSERT_EQ(form->activeRun(), active);
  // The server runs in its own thread and its port reads 0 until it listens, so the client can be
  // made only after this wait.
  ASSERT_TRUE(rmtest::waitUntil([&] { return form->rMonitorThread->listeningPort() != 0; }));
  rmtest::TLineClient client(form->rMonitorThread->listeningPort());
  ASSERT_TRUE(client.connected());
  // Another run first: nothing goes out for it.
  form->showRun(other);
  // Renames a competitor of a run that is shown but not the active one; clients follow the active
  // run and must not hear of it.
  form->lvResultsDataChanged(0, 3, QStringLiteral("Чужой Пилот"), 0);
  form->showRun(active);
  const int row = 0;
  const std::uint32_t transponder = active->getCompetitor(row)->getTransponder();
  form->lvResultsDataChanged(row, 3, QStringLiteral("Новый Пилот"), 0);
  // The greeting comes first; then the new name, and never the other run's.
  std::optional<std::string> line;
  bool foreign = false;
  // Reads until a competitor record ($A) with the new name comes or no more lines do. The lines
  // passed over are searched for the other run's name, which was set first and so would have been
  // sent first.
  do {
    line = client.readLine();
    if (line && u8(*line).find("Чужой") != std::string::npos) foreign = true;
  } while (line && !(line->rfind("$A", 0) == 0 && u8(*line).find("Новый") != std::string::npos));
  // An empty line here means that the loop ran out of data without finding the new name.
  ASSERT_TRUE(line.has_value());
  EXPECT_THAT(u8(*line), testing::HasSubstr("," + std::to_string(transponder) + ","));
  EXPECT_FALSE(foreign);
}

}  // namespace

namespace {

TEST_F(RunListsTest, DeleteKeysAndCellColours) {
  TRun* run = raceRun();
  form->runLogCtrlDown = false;
  form->lvRun()->SelectItem(1, 0);
  // The key goes in by reference: the handler sets it to 0 once it has acted, and leaves a key it
  // does not use, such as A, as it was.
  int key = Qt::Key_Delete;
  form->lvRunKeyDown(key, Qt::NoModifier);
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(run->getHit(1)->flags & HIT_DELETED);
  key = Qt::Key_Delete;
  // Delete strikes and Ctrl+Delete restores. The modifier comes with the key here and is separate
  // from the form's own Ctrl flag, which stays off.
  form->lvRunKeyDown(key, Qt::ControlModifier);
  EXPECT_FALSE(run->getHit(1)->flags & HIT_DELETED);
  key = Qt::Key_A;
  form->lvRunKeyDown(key, Qt::NoModifier);
  EXPECT_EQ(key, Qt::Key_A);
  // Cell colours are the entry's own for the column's Tag; the "#" column has none.
  for (int row = 0; row < run->hitCount(); ++row) {
    for (int column = 0; column < 9; ++column) {
      // Both colours start from the mark for "no colour", so a cell that the handler leaves alone
      // compares equal to one that has none.
      std::uint32_t bk = kNoCellColour;
      std::uint32_t text = kNoCellColour;
      form->lvRunGetSubItemColor(row, column, bk, text);
      std::uint32_t expectBk = kNoCellColour;
      std::uint32_t expectText = kNoCellColour;
      if (column > 0) {
        // Mind the order: the entry's method gives the text colour first and the background
        // second, while the form's handler takes them the other way round.
        run->getHit(static_cast<std::uint32_t>(row))->hitCellColor(form->lvRun()->columnTag(column), expectText, expectBk);
      }
      EXPECT_EQ(bk, expectBk);
      EXPECT_EQ(text, expectText);
    }
  }
  // The best lap's time is blue on white.
  std::uint32_t bk = kNoCellColour;
  std::uint32_t text = kNoCellColour;
  // Row 3 is the passing of 101 at 40 s, a lap of 30 s against the 33 s of 102, and column 4 is
  // the lap time. The blue is written 0xFF0000, so these values hold blue in the high byte and red
  // in the low one.
  form->lvRunGetSubItemColor(3, 4, bk, text);
  EXPECT_EQ(text, 0xFF0000u);
  EXPECT_EQ(bk, 0xFFFFFFu);
  // Delete in the results list asks before anything.
  prompts.shown.clear();
  key = Qt::Key_Delete;
  // Holding Shift must not skip the question.
  form->lvResultsKeyDown(key, Qt::ShiftModifier);
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(u8(prompts.shown[0].caption), "Подтверждение");
}

}  // namespace

namespace {

// Clicks the middle of a row as a hand would. The right button goes through rightClickAt, where a
// MenuChoice set up beforehand picks the command, so the command has run when this returns.
void clickRow(TEditableListView* list, int row, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const QPoint at = list->itemBounds(row).center();
  if (button == Qt::RightButton) {
    rightClickAt(*list, at, mods);
    return;
  }
  QTest::mouseClick(list->viewport(), button, mods, at);
  QApplication::processEvents();
}

// With a Shift range and a right click on its last row, the single-entry commands take the
// first selected row, not the row under the pointer.
TEST_F(RunListsTest, TheSingleEntryCommandsTakeTheFirstSelectedRow) {
  struct Case {
    const char* item;
    std::uint32_t before;  // flags both rows carry first
    std::uint32_t flag;    // the flag the command sets or clears
    bool sets;
  };
  // The restoring and including commands need a flag to clear, so their rows start with it set;
  // the other two start from 0.
  const Case cases[] = {
      {"Удалить", 0, HIT_DELETED, true},
      {"Восстановить", HIT_DELETED, HIT_DELETED, false},
      {"Исключить из результатов", 0, HIT_EXCLUDED, true},
      {"Включить в результаты", HIT_EXCLUDED, HIT_EXCLUDED, false},
  };
  MenuChoice menu;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TRun* run = raceRun();
    form->show();
    QApplication::processEvents();
    TRunHit* first = run->getHit(1);
    TRunHit* last = run->getHit(3);
    first->flags |= c.before;
    last->flags |= c.before;
    // A click on row 1 and a Shift click on row 3 select rows 1 to 3 and leave row 3 current. The
    // right click falls inside the range, so the selection stays as it is.
    clickRow(form->lvRun(), 1);
    clickRow(form->lvRun(), 3, Qt::LeftButton, Qt::ShiftModifier);
    menu.choice = QString::fromUtf8(c.item);
    clickRow(form->lvRun(), 3, Qt::RightButton);
    ASSERT_EQ(form->lvRun()->selectionModel()->selectedRows().size(), 3);
    // The current row is the last of the range, so the two rows really differ and a command going
    // by the current row would be caught.
    ASSERT_EQ(form->lvRun()->getSelectedItem(), 3);
    EXPECT_EQ((first->flags & c.flag) != 0, c.sets);
    // The last row has to keep what it started with: no flag where the command sets one, the flag
    // where the command clears it.
    EXPECT_EQ((last->flags & c.flag) != 0, !c.sets);
  }
  // One menu for each of the four cases; a lower count would mean that a right click opened none.
  EXPECT_EQ(menu.shown, 4);
}

// Rows deleted with Ctrl held and a name set are in the hits file when the command returns:
// the run read from the file right then, as by a program killed then, has the live log.
TEST_F(RunListsTest, RowsDeletedWithCtrlAndANameSetAreInTheHitsFileAtOnce) {
  struct Case {
    const char* name;
    std::vector<int> rows;  // clicked, the later ones with Ctrl
    const char* item;       // the pop-up command; null: Ctrl held over the list, then Delete
  };
  // Row 2 is a passing from the controller and row 5 one entered by hand, so the deletion covers
  // both kinds. Rows 2 and 4 are both of 102, so the naming asks no question about different
  // pilots.
  const Case cases[] = {{"a controller and a hand-entered passing deleted", {2, 5}, nullptr},
                        {"a name set on two passings", {2, 4}, "Задать имя"}};
  MenuChoice menu;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRun* run = raceRun();
    form->show();
    QApplication::processEvents();
    const std::string before = storedEntries(*run);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      // The first click replaces the selection and the later ones, with Ctrl, add to it.
      clickRow(form->lvRun(), c.rows[i], Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    }
    const QPoint last = form->lvRun()->itemBounds(c.rows.back()).center();
    if (c.item == nullptr) {
      // The form learns of Ctrl from the mouse moving over the list, so a move with the modifier
      // is sent before the key, which itself carries none.
      QTest::mouseEvent(QTest::MouseMove, form->lvRun()->viewport(), Qt::NoButton, Qt::ControlModifier, last);
      ASSERT_TRUE(form->runLogCtrlDown);
      QTest::keyClick(form->lvRun(), Qt::Key_Delete);
    } else {
      ScriptedDialogs dialogs;
      dialogs.onText(QStringLiteral("Новое имя"));
      menu.choice = QString::fromUtf8(c.item);
      clickRow(form->lvRun(), c.rows.back(), Qt::RightButton);
    }
    // Makes sure that the command changed the log at all; otherwise the comparison with the file
    // would prove nothing.
    ASSERT_NE(storedEntries(*run), before);
    // A second run with the same number and folder reads the hits file that the live run has just
    // written. Nothing is saved or closed in between, so a change still waiting to be written
    // would show as a difference.
    TRun stored(run->getRunId(), "stored", run->hitsFilePath().parent_path().string(), event.get(), nullptr);
    stored.hitCount();
    EXPECT_EQ(storedEntries(stored), storedEntries(*run));
  }
}

// After a manual passing the run log has no selection, but its cursor row is left: Delete and
// Ctrl+Delete do nothing then (a hand-entered passing was once destroyed this way).
TEST_F(RunListsTest, WithoutASelectedRowDeleteAndRestoreDoNothing) {
  for (const Qt::KeyboardModifiers mods :
       {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
    TRun* run = raceRun();
    // Makes the run the timed one, which F10 needs in order to enter a passing into it.
    form->setTimedRun(run);
    form->showRun(run);
    form->show();
    QApplication::processEvents();
    // With this flag on a hand-entered passing, both mistakes can be seen: a restore would clear
    // the flag and a delete would take the entry out.
    run->getHit(5)->flags |= HIT_TOO_SHORT;
    // The click makes row 5 both selected and current; the passing entered next clears the first
    // and leaves the second.
    clickRow(form->lvRun(), 5);
    ASSERT_EQ(form->lvRun()->selectionModel()->selectedRows().size(), 1);
    clock.setSystemMs(kT0 + 90000);
    ScriptedDialogs dialogs;
    dialogs.onDialog([](QDialog& dialog) {
      auto& choice = static_cast<TselectManualPassForm&>(dialog);
      // Fills in the dialog's result directly instead of typing, and returns Accepted without
      // showing it.
      choice.inputUsed = 2;
      choice.eTransponderNum->setText(QStringLiteral("104"));
      return static_cast<int>(QDialog::Accepted);
    });
    int f10 = 121;  // F10, as the main window hands it on
    form->FormKeyDown(nullptr, f10, {});
    ASSERT_EQ(f10, 0);
    // Six entries of the race and the new one of 104.
    ASSERT_EQ(run->hitCount(), 7);
    ASSERT_TRUE(form->lvRun()->selectionModel()->selectedRows().isEmpty());
    // The state the test is about: no row is selected, yet the list still names row 5 as its item.
    // Commands therefore have to go by the selection and not by this number.
    ASSERT_EQ(form->lvRun()->getSelectedItem(), 5);
    const std::vector<std::uint32_t> before = [&] {
      std::vector<std::uint32_t> flags;
      for (const TRunHit* h : run->runLog()) flags.push_back(h->flags);
      return flags;
    }();
    QTest::keyClick(form->lvRun(), Qt::Key_Delete, mods);
    std::vector<std::uint32_t> after;
    for (const TRunHit* h : run->runLog()) after.push_back(h->flags);
    // Comparing the flags of the whole log also catches an entry removed or added, since the
    // lengths would differ.
    EXPECT_EQ(after, before);
    EXPECT_EQ(run->hitCount(), 7);
    // Drops the timed run, so that the next modifier starts with no run active.
    form->closeCurrentEvent();
    form->setEvent(event.get());
  }
}

// The transponder filter belongs to its run: the button "Откл. фильтр" shows with the
// filtered run and hides with another.
TEST_F(RunListsTest, TheUnfilterButtonFollowsTheShownRun) {
  MenuChoice menu;
  menu.choice = QStringLiteral("Фильтр журнала заезда");
  TRun* filtered = raceRun();
  TRun* other = newRun(2);
  form->show();
  QApplication::processEvents();
  // The filter is switched on from the results list, through its menu, for the competitor in the
  // first row.
  clickRow(form->lvResults(), 0, Qt::RightButton);
  ASSERT_TRUE(filtered->isLogFilterOn());
  EXPECT_TRUE(form->sbUnfilter()->isVisible());
  form->showRun(other);
  EXPECT_FALSE(form->sbUnfilter()->isVisible());
  // The filter is kept in the run and not in the window, so showing the run again brings back both
  // the filter and its button without another command.
  form->showRun(filtered);
  EXPECT_TRUE(form->sbUnfilter()->isVisible());
  // Its button takes the filter off the run it shows with.
  QTest::mouseClick(form->sbUnfilter(), Qt::LeftButton);
  EXPECT_FALSE(filtered->isLogFilterOn());
  // With the filter off hitCount() covers the whole log again, and the list has to show as many
  // rows.
  EXPECT_EQ(form->lvRun()->itemCount(), filtered->hitCount());
}

}  // namespace
