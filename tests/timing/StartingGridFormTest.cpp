// The starting-grid editor as the operator drives it: its lists, buttons, variants and the
// fill from results through the form's handlers, the modal showings through the dialogs
// seam, and the two openers in the run window.

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <iterator>
#include <numeric>

#include "QtRender.h"
#include "RunWindowFixture.h"
#include "ScriptedDialogs.h"
#include "controls/TEditableListView.h"
#include "reports/TprintGridPreview.h"
#include "timing/TrunForm.h"
#include "timing/TstartingGridForm.h"

using namespace rwtest;
using ::testing::ElementsAre;

namespace {

// The scripted dialogs, also keeping what each input box asked.
struct InputRecordingDialogs : ScriptedDialogs {
  // The request is stored before it is forwarded because text is passed by reference and the
  // scripted answer may replace it; the record must keep the initial value.
  bool inputText(QWidget* parent, const QString& caption, const QString& label, QString& text) override {
    inputs.push_back({caption, label, text});
    return ScriptedDialogs::inputText(parent, caption, label, text);
  }
  std::vector<QStringList> inputs;  // caption, prompt, initial text
};

class StartingGridFormTest : public RunWindowTest {
 protected:
  // The form is also published through the global startingGridForm, which the run window tests
  // below rely on to reach this same object.
  StartingGridFormTest() {
    form = std::make_unique<TstartingGridForm>();
    startingGridForm = form.get();
  }
  // The global is cleared before the form is freed, so it never points at a deleted form.
  ~StartingGridFormTest() override {
    startingGridForm = nullptr;
    form.reset();
  }

  // A run of the group whose competitors are named by the letters, in that order, with grid
  // positions 1..n; '_' in a layout stores an empty place in the run's grid.
  TRun* gridRun(const std::string& layout) {
    // Only letters need a competitor; underscores become null places. "A_BC_D" gives a run of four
    // competitors and a grid of six places.
    const auto letters = static_cast<int>(std::count_if(layout.begin(), layout.end(), [](char c) { return c != '_'; }));
    TRun* run = newRun(letters);
    std::size_t next = 0;
    for (const char ch : layout) {
      if (ch == '_') {
        run->startingGrid.push_back(nullptr);
        continue;
      }
      TRunCompetitor* c = run->competitors[next++];
      c->setName(std::string(1, ch));
      // The index has already moved on, so the first letter gets position 1. Empty places take no
      // number: in "A_B", A is 1 and B is 2.
      c->setGridPosition(static_cast<std::int32_t>(next));
      run->startingGrid.push_back(c);
    }
    return run;
  }
  // A finished race of the group with the given registrations (101...) and points.
  TRun* finishedRace(const std::vector<std::pair<std::int32_t, float>>& entries) {
    TRun* run = event->addRun(group, "race " + std::to_string(event->lastRunId() + 1));
    run->setRunMode(RUN_MODE_RACE);
    std::int32_t place = 0;
    for (const auto& [id, points] : entries) {
      // The name follows the registration: 101 becomes "Pilot 1", 104 becomes "Pilot 4".
      TRunCompetitor* c = run->addCompetitor(id, "Pilot " + std::to_string(id - 100));
      c->setPoints(points);
      // Places are given in entry order from 1, whatever the points are; a test that needs another
      // order overwrites them afterwards.
      c->listPlace = ++place;
    }
    run->setRunState(RUN_FINISHED);
    return run;
  }
  // Calls the show handler directly instead of running the dialog modally, so a test can go on to
  // call the button handlers one by one and look at the form between them.
  void open(TRun* run) {
    form->run = run;
    form->FormShow();
  }
  // Writes the grid as one string, with "_" for a null place, so a result can be compared with a
  // layout given to gridRun. Longer names simply run together.
  std::string places() const {
    std::string text;
    for (const TRunCompetitor* c : form->grid) text += c == nullptr ? std::string("_") : c->getName();
    return text;
  }
  // Empty places are skipped, so a correctly numbered grid gives 1, 2, 3 and so on without gaps
  // even when it has holes.
  std::vector<std::int32_t> positions() const {
    std::vector<std::int32_t> result;
    for (const TRunCompetitor* c : form->grid)
      if (c != nullptr) result.push_back(c->getGridPosition());
    return result;
  }
  static std::vector<std::int32_t> oneTo(std::size_t n) {
    std::vector<std::int32_t> result(n);
    std::iota(result.begin(), result.end(), 1);
    return result;
  }
  QStringList gridRow(int row) const {
    const TListItem item = form->lvStartingGrid->itemData(row);
    return QStringList{item.Caption} + item.SubItems;
  }
  // The variant constants double as button ids in the group. A real click is used, so choosing the
  // variant that is already checked behaves as it does for the operator.
  void choose(int variant) { form->rgGridVariantItems->button(variant)->click(); }
  // The old selection is cleared first, so an empty list of rows leaves nothing selected. Whole
  // rows are added one at a time, which allows several sources at once.
  void selectSources(const std::vector<int>& rows) {
    form->lvSourceList->clearSelection();
    for (int r : rows)
      form->lvSourceList->selectionModel()->select(form->lvSourceList->model()->index(r, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  PromptRecorder prompts;
  std::unique_ptr<TstartingGridForm> form;
};

TEST_F(StartingGridFormTest, TheWindowHasItsControlsAndAnUneditedRunShowsItsListInOrder) {
  EXPECT_EQ(form->size(), QSize(728, 713));
  EXPECT_EQ(form->font().pixelSize(), 11);
  EXPECT_EQ(form->objectName(), QStringLiteral("startingGridForm"));
  for (const char* name : {"GroupBox1", "lvSourceList", "Button6", "GroupBox2", "rgGridVariant", "eReverseN",
                           "lvStartingGrid", "bPrintStartGrid", "Button1", "Button2", "Button3", "Button4", "Button5"})
    EXPECT_NE(form->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  EXPECT_EQ(form->pmSourceRuns->objectName(), QStringLiteral("pmSourceRuns"));
  EXPECT_EQ(form->mUseResults->text(), QStringLiteral("Использовать результаты"));
  EXPECT_EQ(form->rgGridVariant->title(), QStringLiteral("Вариант сетки"));
  EXPECT_EQ(form->gridVariant(), GRID_DIRECT);
  EXPECT_EQ(form->eReverseN->text(), QStringLiteral("8"));
  EXPECT_FALSE(form->eReverseN->isEnabled());
  EXPECT_EQ(form->Button6->toolTip(), QStringLiteral("Удалить незаполненные"));
  EXPECT_EQ(form->Button1->toolTip(), QStringLiteral("Сдвинуть выше"));
  EXPECT_EQ(form->Button4->toolTip(), QStringLiteral("Удалить пустое место"));
  EXPECT_EQ(form->buttonImages.size(), 7u);

  TRun* finished = finishedRace({{101, 3}});
  TRun* run = newRun(3);
  run->competitors[0]->setNumber(0);
  open(run);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Стартовая решетка - ") + QString::fromStdString(run->getRunName()));
  // The run being edited is not offered as a source for itself; only the finished race is listed.
  EXPECT_EQ(form->sourceRuns, std::vector<TRun*>{finished});
  EXPECT_EQ(form->lvSourceList->itemCount(), 1);
  const TListItem source = form->lvSourceList->itemData(0);
  EXPECT_EQ(QStringList({source.Caption}) + source.SubItems,
            QStringList({QStringLiteral("1"), QString::fromStdString(finished->getRunName())}));
  ASSERT_EQ(form->lvStartingGrid->itemCount(), 3);
  // Number 0 is shown as an empty cell, while the first column still counts the place. The third
  // competitor keeps its number 3.
  EXPECT_EQ(gridRow(0), QStringList({QStringLiteral("1"), QString(), QStringLiteral("Pilot 1")}));
  EXPECT_EQ(gridRow(2), QStringList({QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("Pilot 3")}));
  // A stored grid takes precedence over the plain competitor list: its first place is null, so the
  // first row now shows the empty-place texts instead of "Pilot 1".
  run->startingGrid = {nullptr, run->competitors[1]};
  open(run);
  EXPECT_EQ(gridRow(0), QStringList({QStringLiteral("1"), QStringLiteral("--"), QStringLiteral("Пусто")}));
}

TEST_F(StartingGridFormTest, VariantsChosenInTheRadioGroupActOnTheGrid) {
  struct Case {
    const char* layout;
    int variant;
    const char* n;
    const char* expected;
  };
  // Full reversal turns the empty places round as well. The first-N variant counts competitors,
  // not places: in "_AB_C" with N 2, A and B swap and both holes stay. An N above the count is
  // limited to it, so 8 reverses all of "ABC", while 0 or text that is no number changes nothing.
  const Case cases[] = {
      {"A_BC_D", GRID_REVERSED, "8", "D_CB_A"},    {"ABC", GRID_REVERSE_FIRST_N, "2", "BAC"},
      {"ABC", GRID_REVERSE_FIRST_N, "8", "CBA"},   {"ABC", GRID_REVERSE_FIRST_N, "x", "ABC"},
      {"ABC", GRID_REVERSE_FIRST_N, "0", "ABC"},   {"_AB_C", GRID_REVERSE_FIRST_N, "2", "_BA_C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " N " + c.n);
    // Back to direct before each case: several cases in a row use the same variant, and a click on
    // the one already chosen would not act on the new grid.
    choose(GRID_DIRECT);
    TRun* run = gridRun(c.layout);
    open(run);
    // N has to be in the field before the variant is chosen, because the choice reorders the grid
    // at once.
    form->eReverseN->setText(QString::fromLatin1(c.n));
    choose(c.variant);
    EXPECT_EQ(form->eReverseN->isEnabled(), c.variant == GRID_REVERSE_FIRST_N);
    EXPECT_EQ(places(), c.expected);
    // After any reordering the competitors are numbered afresh in grid order, from 1 and past the
    // holes.
    EXPECT_EQ(positions(), oneTo(positions().size()));
    // The run's list follows the grid, so its results list shows the grid order.
    std::vector<TRunCompetitor*> onGrid;
    std::copy_if(form->grid.begin(), form->grid.end(), std::back_inserter(onGrid), [](auto* p) { return p; });
    EXPECT_EQ(run->competitors, onGrid);
  }
}

TEST_F(StartingGridFormTest, DirectAfterReversedKeepsTheReversedOrder) {
  open(gridRun("ABC"));
  choose(GRID_REVERSED);
  EXPECT_EQ(places(), "CBA");
  // A click on the item already chosen is no new choice: the grid is not turned back.
  choose(GRID_REVERSED);
  EXPECT_EQ(places(), "CBA");
  // Direct is not an undo: it leaves the current order as it is and does not bring "ABC" back.
  choose(GRID_DIRECT);
  EXPECT_EQ(places(), "CBA");
  EXPECT_FALSE(form->eReverseN->isEnabled());
  // The variant stays chosen for the next showing, which applies nothing by itself.
  choose(GRID_REVERSED);
  open(gridRun("XYZ"));
  EXPECT_EQ(form->gridVariant(), GRID_REVERSED);
  EXPECT_EQ(places(), "XYZ");
}

TEST_F(StartingGridFormTest, MovesFollowTheCurrentRowAndStopAtTheEdges) {
  TRun* run = gridRun("A_B");
  open(run);
  // Row 2 is B. Moving it up swaps it with the hole, "A_B" to "AB_", and the cursor goes along to
  // row 1, so a second click carries B on past A.
  form->lvStartingGrid->SelectItem(2, 0);
  form->Button1Click();
  EXPECT_EQ(places(), "AB_");
  EXPECT_EQ(form->lvStartingGrid->getSelectedItem(), 1);
  form->Button1Click();
  EXPECT_EQ(places(), "BA_");
  EXPECT_EQ(form->lvStartingGrid->getSelectedItem(), 0);
  EXPECT_THAT(positions(), ElementsAre(1, 2));
  // The run's own list is reordered together with the grid, so B now comes first there too.
  EXPECT_THAT(run->competitors, ElementsAre(form->grid[0], form->grid[1]));
  // B is already on the top row, so a further move up must leave grid and cursor alone. The next
  // move down then swaps it with A.
  form->Button1Click();
  EXPECT_EQ(places(), "BA_");
  form->Button2Click();
  EXPECT_EQ(places(), "AB_");
  // The last row is the lower edge; even an empty place there has nowhere to go.
  form->lvStartingGrid->SelectItem(2, 0);
  form->Button2Click();
  EXPECT_EQ(places(), "AB_");
  // Without a current row neither move has anything to act on.
  form->lvStartingGrid->SelectItem(-1, -1);
  form->Button1Click();
  form->Button2Click();
  EXPECT_EQ(places(), "AB_");
}

TEST_F(StartingGridFormTest, EmptyPlacesAreInsertedBeforeTheCurrentRowOrAtTheEndAndOnlyTheyAreRemoved) {
  open(gridRun("AB"));
  // With no current row the new place is appended at the end.
  form->lvStartingGrid->SelectItem(-1, -1);
  form->Button3Click();
  EXPECT_EQ(places(), "AB_");
  // Row 1 is B, so the hole goes in before it: "AB_" becomes "A_B_".
  form->lvStartingGrid->SelectItem(1, 0);
  form->Button3Click();
  EXPECT_EQ(places(), "A_B_");
  EXPECT_EQ(form->lvStartingGrid->itemCount(), 4);
  // Row 0 holds A. Removal works on empty places only, so an occupied place and its competitor
  // stay.
  form->lvStartingGrid->SelectItem(0, 0);
  form->Button4Click();
  EXPECT_EQ(places(), "A_B_");
  form->lvStartingGrid->SelectItem(3, 0);
  form->Button4Click();
  EXPECT_EQ(places(), "A_B");
  EXPECT_EQ(form->lvStartingGrid->itemCount(), 3);
  form->Button4Click();  // the cursor row went with the place
  EXPECT_EQ(places(), "A_B");
  EXPECT_THAT(positions(), ElementsAre(1, 2));
}

TEST_F(StartingGridFormTest, ResetNamesAsksAndOnlyYesClearsEveryPlace) {
  TRun* run = gridRun("AB_C");
  // Any value other than -1 will do here: it lets the test see whether the field was reset.
  for (TRunCompetitor* c : run->competitors) c->freeCompetitorId = 40;
  open(run);
  // The recorder's answer is not Yes at this point, so this first click must ask and then change
  // nothing.
  form->Button5Click();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(u8(prompts.shown[0].text), "Точно очистить?");
  EXPECT_EQ(u8(prompts.shown[0].caption), "Подтверждение");
  EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Question);
  EXPECT_EQ(prompts.shown[0].buttons, platform::TPromptButtons::YesNo);
  EXPECT_EQ(places(), "AB_C");
  EXPECT_EQ(run->competitors[2]->freeCompetitorId, 40);
  prompts.answer = platform::TPromptAnswer::Yes;
  form->Button5Click();
  for (const TRunCompetitor* c : run->competitors) {
    EXPECT_EQ(c->getName(), "");
    EXPECT_EQ(c->freeCompetitorId, -1);
  }
  // Names are cleared but places stay: the competitors remain in the grid, and the hole is still a
  // hole, so the size is 4 as before.
  EXPECT_EQ(form->grid.size(), 4u);
  // The last row still has a competitor with an empty name, so the name cell is blank and not the
  // text of an empty place.
  EXPECT_EQ(gridRow(3)[2], QString());
}

TEST_F(StartingGridFormTest, ReopeningShowsTheSamePlacesAndWithoutARunTheGridIsEmptied) {
  ScriptedDialogs script;
  TRun* run = gridRun("ABC");
  // A hole goes in at row 1, "A_BC", and becomes the current row, so moving down swaps it with B
  // and leaves "AB_C". The expectation after the showing checks just that order.
  script.onDialog([&](QDialog&) {
    form->lvStartingGrid->SelectItem(1, 0);
    form->Button3Click();
    form->Button2Click();
    // Closing with Rejected still stores the grid in the run: the editor has no way here to
    // discard the moves.
    return static_cast<int>(QDialog::Rejected);
  });
  form->run = run;
  form->ShowModal();
  EXPECT_EQ(run->startingGrid, (std::vector<TRunCompetitor*>{run->competitors[0], run->competitors[1], nullptr,
                                                              run->competitors[2]}));
  script.onDialog(QDialog::Rejected);
  form->run = run;
  form->ShowModal();
  // The second showing starts from the grid stored by the first one, hole included.
  EXPECT_EQ(places(), "AB_C");
  EXPECT_EQ(script.dialogsShown, (std::vector<QString>{QStringLiteral("startingGridForm"),
                                                        QStringLiteral("startingGridForm")}));

  // Opened without a run: nothing of the last run is shown or touched, and closing stores
  // nothing anywhere.
  script.onDialog([&](QDialog&) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Стартовая решетка"));
    EXPECT_EQ(form->lvStartingGrid->itemCount(), 0);
    EXPECT_EQ(form->lvSourceList->itemCount(), 0);
    // Answering Yes in advance makes the reset as strong as it can be: even a confirmed one must
    // not reach the run shown before.
    prompts.answer = platform::TPromptAnswer::Yes;
    form->Button5Click();
    choose(GRID_REVERSED);
    form->Button6Click();
    return static_cast<int>(QDialog::Rejected);
  });
  form->run = nullptr;
  form->ShowModal();
  EXPECT_TRUE(form->grid.empty());
  // The four places and the name "A" of the previous run show that neither the buttons nor the
  // closing wrote to it.
  EXPECT_EQ(run->startingGrid.size(), 4u);
  EXPECT_EQ(run->competitors[0]->getName(), "A");
}

TEST_F(StartingGridFormTest, PrintStoresTheGridShowsThePreviewAndClosesTheEditor) {
  TprintGridPreview preview;
  // The global refers to a local object, so it is set back to null at the end of the test, before
  // the preview goes out of scope.
  printGridPreview = &preview;
  ScriptedDialogs script;
  TRun* run = gridRun("A_B");
  script.onDialog([&](QDialog&) {
    // An unsaved move is made first, "A_B" to "AB_", to prove that printing takes the edited grid
    // and not the stored one.
    form->lvStartingGrid->SelectItem(2, 0);
    form->Button1Click();
    form->bPrintStartGridClick();
    // Printing has already set the dialog's result; handing it back lets ShowModal return the
    // value the editor closed with.
    return form->result();
  });
  // Steps are used in the order in which dialogs appear, so this one answers the preview. It looks
  // at the run while the preview is up, when the grid and the print flag must already be in place.
  script.onDialog([&](QDialog& dialog) {
    EXPECT_EQ(&dialog, &preview);
    EXPECT_EQ(preview.run, run);
    EXPECT_EQ(run->getPrintFlag(), 1);
    EXPECT_EQ(run->startingGrid, (std::vector<TRunCompetitor*>{run->competitors[0], run->competitors[1], nullptr}));
    return static_cast<int>(QDialog::Rejected);
  });
  form->run = run;
  EXPECT_EQ(form->ShowModal(), 1);
  EXPECT_EQ(script.dialogsShown, (std::vector<QString>{QStringLiteral("startingGridForm"),
                                                        QStringLiteral("printGridPreview")}));
  EXPECT_EQ(run->startingGrid.size(), 3u);
  EXPECT_EQ(preview.run, nullptr) << "the preview keeps no pointer to the run";

  // Without a run no preview is shown, and the editor closes all the same.
  script.onDialog([&](QDialog&) {
    // Only one step is queued, for the editor alone, because no preview is expected.
    form->bPrintStartGridClick();
    return form->result();
  });
  form->run = nullptr;
  EXPECT_EQ(form->ShowModal(), 1);
  printGridPreview = nullptr;
}

TEST_F(StartingGridFormTest, EachOfTheThreeCommandsFillsAnEmptyRunFromTheSelectedSources) {
  // Points 102 10, 104 8; 103 and 101 without points by their places (1 before 3).
  const std::vector<std::pair<std::int32_t, float>> race = {{101, 0}, {102, 10}, {103, 0}, {104, 8}};
  const std::function<void()> commands[] = {[&] { form->Button6Click(); },
                                            [&] { form->lvSourceListDblClick(); },
                                            [&] { form->mUseResults->trigger(); }};
  for (const auto& command : commands) {
    TRun* source = finishedRace(race);
    // The places are changed after the race is built: 101 gets 3 and 103 gets 1. With equal points
    // of 0, 103 therefore ranks ahead of 101.
    source->competitors[0]->listPlace = 3;
    source->competitors[2]->listPlace = 1;
    TRun* run = event->addRun(group, "empty");
    open(run);
    // Each pass adds another finished race to the same event, so the list of sources grows and the
    // row of the new one has to be looked up.
    const auto sourceRow = static_cast<int>(std::find(form->sourceRuns.begin(), form->sourceRuns.end(), source) -
                                            form->sourceRuns.begin());
    selectSources({});
    command();
    EXPECT_EQ(run->competitorCount(), 0) << "nothing selected, nothing to take";
    selectSources({sourceRow});
    command();
    ASSERT_EQ(form->lvStartingGrid->itemCount(), 4);
    std::vector<QString> names;
    for (int row = 0; row < 4; ++row) names.push_back(gridRow(row)[2]);
    EXPECT_THAT(names, ElementsAre(QStringLiteral("Pilot 2"), QStringLiteral("Pilot 4"), QStringLiteral("Pilot 3"),
                                   QStringLiteral("Pilot 1")));
    EXPECT_EQ(positions(), oneTo(4));
  }
  // With "Перевернутая" chosen the fill is reversed at once: the winner starts last.
  choose(GRID_REVERSED);
  // The races left by the loop are identical, so whichever is in row 0 gives the same order: 102,
  // 104, 103, 101. Reversed, 102 is in the last row.
  TRun* run = event->addRun(group, "reversed");
  open(run);
  selectSources({0});
  form->Button6Click();
  EXPECT_EQ(gridRow(3)[2], QStringLiteral("Pilot 2"));
}

// Enter in "N" or on a variant presses no button: "Использовать результаты" would fill the
// grid again (asking for the start position) and rename the places.
TEST_F(StartingGridFormTest, EnterInNOrOnAVariantPressesNoButton) {
  finishedRace({{101, 0}, {102, 10}, {103, 8}});
  TRun* run = event->addRun(group, "grid");
  open(run);
  selectSources({0});
  form->Button6Click();
  // The form must be visible for its fields to take focus and for the key to arrive as it does in
  // use.
  form->show();
  QApplication::processEvents();
  // N is still 8 and the grid has three places, so this choice reverses all of them. The order to
  // compare with is therefore taken afterwards.
  choose(GRID_REVERSE_FIRST_N);
  const std::string before = places();
  ASSERT_EQ(form->grid.size(), 3u);
  InputRecordingDialogs script;  // no step: an input box asked for fails the test
  std::vector<QWidget*> fields{form->eReverseN};
  for (QAbstractButton* variant : form->rgGridVariantItems->buttons()) fields.push_back(variant);
  for (QWidget* field : fields) {
    SCOPED_TRACE(field->objectName().toStdString());
    field->setFocus();
    // A QDialog passes Return on to its default button, so a button marked as default would be
    // pressed from any of these fields.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(places(), before);
  }
  EXPECT_TRUE(script.inputs.empty());
  // This is checked while the form is shown, because QDialog can promote an auto-default button to
  // default when it becomes visible.
  for (QPushButton* button : form->findChildren<QPushButton*>()) EXPECT_FALSE(button->isDefault());
  form->hide();
}

TEST_F(StartingGridFormTest, SeatsAskForTheStartPositionAndCancelChangesNothing) {
  finishedRace({{101, 1}, {102, 10}, {103, 5}, {104, 8}});  // 102, 104, 103, 101
  TRun* run = gridRun("ab_c");
  // Positions 11 to 13 differ from the usual numbering, so a renumbering after the cancelled
  // question would be noticed.
  for (TRunCompetitor* c : run->competitors) c->setGridPosition(c->getGridPosition() + 10);
  open(run);
  selectSources({0});
  InputRecordingDialogs script;
  script.onTextCancelled();
  form->Button6Click();
  ASSERT_EQ(script.inputs.size(), 1u);
  EXPECT_EQ(script.inputs[0], QStringList({QStringLiteral("Ввод"),
                                           QStringLiteral("Введите начальную позицию исходных результатов"),
                                           QStringLiteral("1")}));
  EXPECT_EQ(places(), "ab_c");
  EXPECT_THAT(positions(), ElementsAre(11, 12, 13));
  for (const TRunCompetitor* c : run->competitors) EXPECT_EQ(c->freeCompetitorId, -1);

  // Starting at 2 skips the winner 102. The seats take 104, 103 and 101 in turn, the hole stays
  // where it was, and the positions become 1 to 3.
  script.onText(QStringLiteral("2"));
  form->Button6Click();
  EXPECT_EQ(places(), std::string("Pilot 4Pilot 3_Pilot 1"));
  EXPECT_THAT(positions(), ElementsAre(1, 2, 3));
}

TEST_F(StartingGridFormTest, AMixedGridIsRefusedWithAMessageAndNothingAsked) {
  finishedRace({{101, 1}});
  TRun* run = gridRun("abc");
  // One seat now has a freeCompetitorId and the other two still have -1. That mixture is what the
  // fill refuses.
  run->competitors[1]->freeCompetitorId = 7;
  open(run);
  selectSources({0});
  ScriptedDialogs script;  // an input box would fail the test
  form->Button6Click();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(u8(prompts.shown[0].text), "Не допускается частичное заполнение");
  EXPECT_EQ(u8(prompts.shown[0].caption), "Ошибка");
  EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Error);
  EXPECT_EQ(places(), "abc");
  EXPECT_THAT(positions(), ElementsAre(1, 2, 3));
}

TEST_F(StartingGridFormTest, ACompetitorRemovedFromTheRegistrationLeavesAnEmptyPlace) {
  TRun* run = gridRun("ABC");
  // 102 is B. The run's list closes up, so competitors[1] is C afterwards, but the grid keeps
  // three places with a null in the middle and nobody moves forward.
  event->removeCompetitor(event->competitorIndexById(102));
  EXPECT_EQ(run->startingGrid, (std::vector<TRunCompetitor*>{run->competitors[0], nullptr, run->competitors[1]}));
  open(run);
  EXPECT_EQ(gridRow(1)[2], QStringLiteral("Пусто"));
}

TEST_F(StartingGridFormTest, RendersARealisticGrid) {
  for (int i = 0; i < 3; ++i) finishedRace({{101, 3}, {102, 5}});
  TRun* run = newRun(12);
  const char* names[] = {"Соколов Андрей", "Петров Иван", "Кузнецов Дмитрий", "Васильев Сергей",
                         "Морозов Алексей", "Новиков Павел", "Волков Максим", "Лебедев Николай",
                         "Козлов Артём", "Егоров Михаил", "Орлов Владимир", "Фёдоров Константин"};
  for (int i = 0; i < 12; ++i) run->competitors[static_cast<std::size_t>(i)]->setName(platform::ansi(names[i]));
  run->startingGrid = run->competitors;
  // The hole goes in as the fifth place, after the first four competitors, which makes thirteen
  // rows.
  run->startingGrid.insert(run->startingGrid.begin() + 4, nullptr);
  open(run);
  form->lvSourceList->SelectItem(1, 0);
  form->lvStartingGrid->SelectItem(2, 0);
  // N is still 8, so the picture shows the first eight competitors reversed and the N field
  // enabled.
  choose(GRID_REVERSE_FIRST_N);
  renderToPng(*form, QStringLiteral("TstartingGridForm"));
}

// ---- The run window's button ----

class RunWindowGridButtonTest : public StartingGridFormTest {
 protected:
  // The base fixture has already created the editor and set its global, so the window's button
  // opens the form that the tests hold.
  RunWindowGridButtonTest() {
    window = std::make_unique<TrunForm>(nullptr, TrunForm::TPorts{0, 0}, controllers.path());
    window->setEvent(event.get());
    runForm = window.get();
  }
  // The window is destroyed while the base fixture's form still exists, and events that are still
  // queued are handled before that form goes as well.
  ~RunWindowGridButtonTest() override {
    window.reset();
    QApplication::processEvents();
  }
  TempDir controllers;
  std::unique_ptr<TrunForm> window;
};

TEST_F(RunWindowGridButtonTest, TheButtonEditsTheShownRunAndTheResultsListTakesItsNewCompetitors) {
  finishedRace({{101, 3}, {102, 5}, {103, 1}});
  TRun* run = event->addRun(group, "empty");
  window->showRun(run);
  ScriptedDialogs script;
  // The step has to be queued before the click, because the modal showing runs inside the button's
  // handler.
  script.onDialog([&](QDialog& dialog) {
    EXPECT_EQ(&dialog, form.get());
    EXPECT_EQ(form->run, run);
    selectSources({0});
    form->Button6Click();
    return static_cast<int>(QDialog::Rejected);
  });
  QPushButton* button = window->findChild<QPushButton*>(QStringLiteral("bStartingGrid"));
  EXPECT_EQ(button->toolTip(), QStringLiteral("Стартовая решетка"));
  button->click();
  // The step returned Rejected, yet the three competitors stay in the run. The window's results
  // list must have been refreshed after the editor closed, as the run was empty when it was shown.
  EXPECT_EQ(run->competitorCount(), 3);
  EXPECT_EQ(window->lvResults()->itemCount(), 3);
  EXPECT_EQ(run->startingGrid.size(), 3u);

  // Nothing shown: the editor opens without a run.
  window->showRun(nullptr);
  script.onDialog([&](QDialog&) {
    EXPECT_EQ(form->run, nullptr);
    return static_cast<int>(QDialog::Rejected);
  });
  window->bStartingGridClick();
}

TEST_F(RunWindowGridButtonTest, ACompetitorDeletedFromTheResultsListLeavesAnEmptyPlace) {
  TRun* run = gridRun("A_BC");
  window->showRun(run);
  // Place 2 of "A_BC" is B. Its row in the results list is taken from its index in the run's list,
  // which has no holes and so differs from the grid index.
  const auto rowOfB = static_cast<int>(std::find(run->competitors.begin(), run->competitors.end(), run->startingGrid[2]) -
                                       run->competitors.begin());
  window->lvResults()->clearSelection();
  window->lvResults()->selectionModel()->select(window->lvResults()->model()->index(rowOfB, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Deleting asks first, and only Yes lets it go on.
  prompts.answer = platform::TPromptAnswer::Yes;
  window->mDeleteCompetitorClick();
  ASSERT_EQ(run->competitorCount(), 2);
  // The run loses a competitor but the grid does not shrink: B's place turns null beside the
  // existing hole, giving "A__C".
  ASSERT_EQ(run->startingGrid.size(), 4u);
  EXPECT_EQ(run->startingGrid[2], nullptr);
  open(run);
  EXPECT_EQ(places(), "A__C");
}

}  // namespace
