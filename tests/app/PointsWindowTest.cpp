// The points window over the Default event of a data root of its own: schemas kept in
// points.sc, a class's schema by drag or double click, points awarded, cleared and typed
// while passings keep re-sorting the run, and the two small dialogs it opens.

#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <clocale>
#include <fstream>
#include <sstream>

#include "app/TassignPointsForm.h"
#include "app/TnewSchemaDialog.h"
#include "app/TselectPointsSchemaForm.h"
#include "controls/QtText.h"
#include "controls/TEditableListView.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "event/TGroup.h"
#include "event/TPointsSchemas.h"
#include "tests/QtRender.h"
#include "tests/ScriptedDialogs.h"
#include "tests/app/AppFixture.h"

namespace fs = std::filesystem;
using platform::ansi;

namespace {

// Base of the times used here: the green flag falls on it and passings are offsets from it, so 101
// passes at kStart + 60000 and 108 at kStart + 67000.
constexpr std::int64_t kStart = 1780300800000LL;
constexpr int kPoints = 3;  // the column "Очки"

// Reads in binary, so that two reads compare byte for byte. A file that cannot be opened gives an
// empty string, the same as an empty file.
std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Replaces the selection rather than adding to it. An empty list of rows would leave nothing
// selected.
void selectRows(TEditableListView* list, std::initializer_list<int> rows) {
  list->selectionModel()->clearSelection();
  for (int row : rows) {
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

// Column 0 is the caption, so column n is sub-item n - 1: kPoints, 3, reads SubItems 2. A sub-item
// that is not there comes back as an empty string, so comparing with QString() does not tell a
// blank cell from a missing one.
QString cell(const TEditableListView* list, int row, int column) {
  const TListItem item = list->itemData(row);
  return column == 0 ? item.Caption : item.SubItems.value(column - 1);
}

// The values follow the current order of the run, not the competitors: after a re-sort the same
// points stand at other positions. After buildRuns positions 0-3 are the juniors and 4-7 the
// adults.
std::vector<float> pointsInRunOrder(const TRun* run) {
  std::vector<float> points;
  for (int row = 0; row < run->competitorCount(); ++row)
    points.push_back(run->getCompetitor(static_cast<std::uint32_t>(row))->getPoints());
  return points;
}

// Changes the run in memory only; a test that compares files has to save the event afterwards.
void setAllPoints(TRun* run, float value) {
  for (int row = 0; row < run->competitorCount(); ++row)
    run->getCompetitor(static_cast<std::uint32_t>(row))->setPoints(value);
}

}  // namespace

// The program's points window, with the run window beside it.
class PointsWindowTest : public MainFormTest {
 protected:
  // The base set-up has to come first, since mainForm and assignPointsForm are used right after
  // it. The form is borrowed: this fixture does not delete it.
  void SetUp() override {
    MainFormTest::SetUp();
    mainForm->FormShow();
    form = assignPointsForm;
  }

  // Looks up the current event at each call instead of keeping a reference from SetUp.
  TSportEvent& event() { return *mainForm->currentEvent; }
  TPointsSchemas& schemas() { return *event().pointsSchemas; }
  // The two event files are compared separately: awarded points show up in default.evt, a class's
  // schema in default.reg.
  fs::path evtFile() const { return defaultFolder() / "default.evt"; }
  fs::path regFile() const { return defaultFolder() / "default.reg"; }
  fs::path schemasFile() const { return root / "Data" / "points.sc"; }

  // Classes "Юниоры" (transponders 101-104) and "Взрослые" (105-108), registered; run
  // `both` holds all eight, run `single` the four juniors. One passing each, in transponder
  // order, so the run and each class keep that order. Saved.
  void buildRuns() {
    TSportEvent& e = event();
    juniors = e.addClass(ansi("Юниоры"));
    adults = e.addClass(ansi("Взрослые"));
    const char* names[] = {"Антонов", "Белов", "Васин", "Горин", "Дронов", "Ершов", "Жуков", "Зотов"};
    // Competitor i gets number 11 + i and transponder 101 + i; i = 4, "Дронов", is number 15 with
    // transponder 105 and the first of the adults.
    for (int i = 0; i < 8; ++i) {
      e.addCompetitor();
      // Takes the competitor just added, relying on addCompetitor putting it last.
      TCompetitorInfo* info = e.getCompetitor(e.competitorCount() - 1);
      info->setNumber(11 + i);
      info->setName(platform::cp1251ToUtf16(ansi(names[i])));
      info->setClassId(i < 4 ? juniors : adults);
      info->setTransponder(101 + i);
    }
    e.registryChanged();
    Vantor::TGroup* group = e.addGroup(ansi("Группа"));
    both = e.addRun(group, ansi("Заезд 1"));
    single = e.addRun(group, ansi("Заезд 2"));
    for (int i = 0; i < 8; ++i) {
      // names[i] belongs to competitor i only if the event held no competitors before the first
      // loop; the id is taken from the record and not assumed.
      const TCompetitorInfo* info = e.getCompetitor(i);
      const std::string name = ansi(names[i]);
      both->addCompetitor(info->getId(), name);
      if (i < 4) single->addCompetitor(info->getId(), name);
    }
    // The green flag goes in before the passings, and the passings lie 1000 apart, so that no two
    // competitors tie. In `single` the loop ends at 104, since that run has four competitors.
    for (TRun* run : {both, single}) {
      run->addHit(kStart, 0, HIT_GREEN, "", 0, 0, 0, 0);
      for (int i = 0; i < run->competitorCount(); ++i)
        run->addHit(kStart + 60000 + i * 1000LL, static_cast<std::uint32_t>(101 + i), HIT_PASSING, "", 0, 0, 0, 0);
      run->sortCompetitors();
    }
    // The tests select class rows by number, so the order is pinned here: row 0 juniors, row 1
    // adults. A failed ASSERT leaves only this helper, before the save, and the calling test goes
    // on.
    ASSERT_EQ(both->classCount(), 2);
    ASSERT_EQ(both->getClassId(0), juniors);
    ASSERT_EQ(both->getClassId(1), adults);
    ASSERT_EQ(single->classCount(), 1);
    e.save(std::string(), 0);
  }

  // The run has to be set before FormShow, which fills the lists from it. A null run is allowed
  // and gives empty lists. A test may call this again with another run while the form is in use.
  void openWith(TRun* run) {
    form->run = run;
    form->FormShow();
  }

  TassignPointsForm* form = nullptr;
  // The runs stay null and the class ids -1 until buildRuns is called; tests of the schemas or
  // dialogs alone do without it.
  TRun* both = nullptr;
  TRun* single = nullptr;
  std::int32_t juniors = -1;
  std::int32_t adults = -1;
};

// Awards one class at a time, then awards again after the schema is deleted. All points start at
// 5, a value the schema does not hold, so both an award and a reset to zero can be seen.
TEST_F(PointsWindowTest, AwardGivesEachClassItsSchemasPointsByPlace) {
  buildRuns();
  schemas().addSchema(ansi("Тройка"), {10, 8, 6});
  // The first schema of a new store gets id 1; the class refers to it by that id, not by its row
  // in the list.
  event().findClassById(juniors)->setPointsSchemaId(1);
  setAllPoints(both, 5);
  openWith(both);
  watchRunWindow(both);
  EXPECT_EQ(cell(form->lvClassesList, 0, 0), QStringLiteral("Юниоры"));
  EXPECT_EQ(cell(form->lvClassesList, 0, 1), QStringLiteral("Тройка"));
  EXPECT_EQ(cell(form->lvClassesList, 1, 1), QString());

  selectRows(form->lvClassesList, {0});
  form->bAssignPointsClick();
  EXPECT_TRUE(runWindowRefreshed());
  selectRows(form->lvClassesList, {1});  // a class without a schema
  form->bAssignPointsClick();
  EXPECT_TRUE(runWindowRefreshed());
  // Places 1 to 3 of the juniors take 10, 8 and 6; the fourth is past the end of the schema and
  // gets 0. The adults have no schema, so their 5s become 0 too: an award overwrites and does not
  // skip.
  EXPECT_EQ(pointsInRunOrder(both), (std::vector<float>{10, 8, 6, 0, 0, 0, 0, 0}));
  EXPECT_EQ(cell(form->lvCompetitorsList, 0, 0), QStringLiteral("1"));
  EXPECT_EQ(cell(form->lvCompetitorsList, 0, 1), QStringLiteral("11"));
  EXPECT_EQ(cell(form->lvCompetitorsList, 0, 2), QStringLiteral("Антонов"));
  EXPECT_EQ(cell(form->lvCompetitorsList, 0, kPoints), QStringLiteral("10"));
  EXPECT_EQ(cell(form->lvCompetitorsList, 0, 4), QStringLiteral("Ю"));
  {
    // What was saved holds the points.
    TSportEvent readBack(std::string(), fs::path(), nullptr, defaultFolder().string());
    // The second event has objects of its own, so the run is found again by id instead of through
    // `both`.
    const TRun* stored = readBack.findRunById(both->getRunId());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(pointsInRunOrder(stored), (std::vector<float>{10, 8, 6, 0, 0, 0, 0, 0}));
  }

  // A deleted schema gives nothing and names nothing.
  schemas().deleteSchema(1);
  selectRows(form->lvClassesList, {0});
  form->bAssignPointsClick();
  EXPECT_EQ(pointsInRunOrder(both), std::vector<float>(8, 0));
  // The class keeps the id of the deleted schema. Code that looks up a class's schema must
  // therefore expect an id that leads nowhere.
  EXPECT_EQ(event().findClassById(juniors)->getPointsSchemaId(), 1);
  EXPECT_EQ(cell(form->lvClassesList, 0, 0), QStringLiteral("Юниоры"));
  EXPECT_EQ(cell(form->lvClassesList, 0, 1), QString());
  // An award to a selected class asks nothing, so none of the three clicks has opened a question.
  EXPECT_TRUE(prompts.shown.empty());
}

// Goes through all sixteen combinations of award or clear, one or two classes, a class selected or
// not, and Yes or No. Each round works out whether a question is due and whether the command then
// acts, and checks points, file and run window against that.
TEST_F(PointsWindowTest, AwardAndClearAskAndSaveAsTheirRowsSay) {
  buildRuns();
  schemas().addSchema(ansi("Тройка"), {10, 8, 6});
  event().findClassById(juniors)->setPointsSchemaId(1);
  event().findClassById(adults)->setPointsSchemaId(1);
  const std::string awardQuestion = ansi("Переначислить очки во всех классах в заезде?");
  const std::string clearQuestion = ansi("Обнулить очки?");
  for (bool award : {true, false}) {
    for (int classes : {1, 2}) {
      for (bool oneSelected : {false, true}) {
        for (bool yes : {true, false}) {
          SCOPED_TRACE(testing::Message() << (award ? "Начислить" : "Обнулить") << ", " << classes << " classes, "
                                          << (oneSelected ? "one" : "none") << " selected, " << (yes ? "Yes" : "No"));
          TRun* run = classes == 1 ? single : both;
          setAllPoints(both, 5);
          setAllPoints(single, 5);
          // Saved with the 5s in place, so that a later difference in the file can come only from
          // the click. Both outcomes, 10 and 0, differ from 5.
          event().save(std::string(), 0);
          const std::string before = fileBytes(evtFile());
          openWith(run);
          // Selects the last class: row 0 of `single`, row 1 of `both`. With two classes the
          // juniors in row 0 then show that an unselected class is left alone.
          const int selectedRow = classes - 1;
          if (oneSelected)
            selectRows(form->lvClassesList, {selectedRow});
          else
            form->lvClassesList->selectionModel()->clearSelection();
          prompts.shown.clear();
          // Set before the click, because the question is asked and answered inside it.
          prompts.answer = yes ? platform::TPromptAnswer::Yes : platform::TPromptAnswer::No;
          watchRunWindow(run);

          if (award)
            form->bAssignPointsClick();
          else
            form->Button2Click();

          // Clearing asks each time. An award asks only when nothing is selected and there is more
          // than one class to recalculate; with one class and no selection it goes ahead on that
          // class.
          const bool asked = award ? classes == 2 && !oneSelected : true;
          ASSERT_EQ(prompts.shown.size(), asked ? 1u : 0u);
          if (asked) {
            EXPECT_EQ(prompts.shown[0].text, award ? awardQuestion : clearQuestion);
            EXPECT_EQ(prompts.shown[0].caption, ansi("Подтверждение"));
            EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Question);
            EXPECT_EQ(prompts.shown[0].buttons, platform::TPromptButtons::YesNo);
          }
          // Where nothing was asked, the prepared No has no effect: those rounds must act just as
          // the Yes rounds do.
          const bool acts = !asked || yes;
          for (int row = 0; row < classes; ++row) {
            // With no row selected the command covers all classes of the run; with one selected,
            // that one only.
            const bool touched = acts && (!oneSelected || row == selectedRow);
            // The first of the class: row 0 of run order for juniors, row 4 for adults.
            const float first = run->getCompetitor(static_cast<std::uint32_t>(row * 4))->getPoints();
            EXPECT_EQ(first, touched ? (award ? 10.0f : 0.0f) : 5.0f) << "class row " << row;
          }
          // The file must change exactly when the command acts, so a refused question may not
          // cause a write either.
          EXPECT_EQ(fileBytes(evtFile()) != before, acts);
          EXPECT_EQ(runWindowRefreshed(), acts);
        }
      }
    }
  }
}

// An open cell editor belongs to a competitor, not to a row number. The run is re-sorted between
// opening and committing, so a commit by row would give the points to somebody else.
TEST_F(PointsWindowTest, TypedPointsGoToTheCompetitorWhoseCellWasOpened) {
  buildRuns();
  openWith(both);
  watchRunWindow(both);
  form->show();
  // Row 7 shows the last of the run, 108.
  ASSERT_EQ(both->getCompetitor(7)->getTransponder(), 108u);
  // Kept as a pointer because the row number stops being his after the re-sort below.
  TRunCompetitor* opened = both->getCompetitor(7);
  form->lvCompetitorsList->SelectItem(7, kPoints);
  form->lvCompetitorsList->startEditCell();
  ASSERT_TRUE(form->lvCompetitorsList->EditControl->isVisible());
  form->lvCompetitorsList->EditControl->setText(QStringLiteral("12,5"));
  // A second lap of 108 puts it first before the value is committed.
  both->addHit(kStart + 120000, 108, HIT_PASSING, "", 0, 0, 0, 0);
  // With two passings against one for the others, 108 moves from row 7 to row 0, and the rest move
  // down a row.
  both->sortCompetitors();
  ASSERT_EQ(both->getCompetitor(0), opened);
  form->lvCompetitorsList->endEdit(1);

  EXPECT_EQ(opened->getPoints(), 12.5f);
  // Row 7 now holds 107, who would have got the 12.5 if the commit went by row.
  EXPECT_EQ(both->getCompetitor(7)->getPoints(), 0.0f);
  EXPECT_EQ(cell(form->lvCompetitorsList, 0, kPoints), QStringLiteral("12.5"));
  EXPECT_TRUE(runWindowRefreshed());
  form->hide();
}

// Typed points are read with a comma or a point and shown with a point, whatever decimal sign the
// C locale has. Text that is not a finite float leaves the old points and does not refresh the run
// window.
TEST_F(PointsWindowTest, TypedPointsUnderARussianLocale) {
  buildRuns();
  openWith(both);
  // The locale holds for the whole process, hence the return to "C" on the last line of the test.
  ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "the ru_RU.UTF-8 locale is not installed";
  struct Case {
    const char16_t* text;
    const char16_t* shown;  // null: unchanged
  };
  // 1e39 is a number, but it is beyond the largest float, about 3.4e38, so it is refused like
  // "inf".
  const Case cases[] = {{u"12,5", u"12.5"}, {u"12.5", u"12.5"}, {u" 7 ", u"7"},     {u"abc", nullptr},
                        {u"nan", nullptr},  {u"inf", nullptr},  {u"1e39", nullptr}, {u"", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    // Put back to 3 in each round, so that a refused text shows as 3 and not as the result of the
    // case before.
    both->getCompetitor(2)->setPoints(3);
    watchRunWindow(both);
    form->lvCompetitorsListDataChanged(2, kPoints, QString::fromUtf16(c.text), 0);
    EXPECT_EQ(cell(form->lvCompetitorsList, 2, kPoints), c.shown ? QString::fromUtf16(c.shown) : QStringLiteral("3"));
    EXPECT_EQ(runWindowRefreshed(), c.shown != nullptr);
  }
  // Another column, or a row past the run, takes nothing.
  form->lvCompetitorsListDataChanged(2, 2, QStringLiteral("9"), 0);
  // The run has rows 0 to 7, so 8 is the first row past its end.
  form->lvCompetitorsListDataChanged(8, kPoints, QStringLiteral("9"), 0);
  EXPECT_EQ(pointsInRunOrder(both), (std::vector<float>{0, 0, 3, 0, 0, 0, 0, 0}));
  std::setlocale(LC_ALL, "C");
}

// Works without a run, as schemas belong to the store and not to a race. It adds, deletes and
// edits through the dialog and at the end reads the file into a second store to compare.
TEST_F(PointsWindowTest, SchemasAreAddedEditedAndDeletedInPointsSc) {
  openWith(nullptr);  // as the registration page opens it
  EXPECT_EQ(form->lvClassesList->itemCount(), 0);
  EXPECT_EQ(form->lvCompetitorsList->itemCount(), 0);
  const std::string evt = fileBytes(evtFile());
  form->bAssignPointsClick();
  form->Button2Click();
  form->bClearSchemeClick();
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(fileBytes(evtFile()), evt);

  // Plays the operator in the new-schema dialog: bNewSchemaClick opens it, the handler types the
  // name, sets the number of places and fills in the values. The script has to be complete before
  // that click, since the handler and the answer to the number of places are used during it.
  const auto addSchema = [this](const QString& name, std::vector<QString> values) {
    ScriptedDialogs dialogs;
    dialogs.onDialog([&](QDialog& dialog) {
      auto& schemaDialog = static_cast<TnewSchemaDialog&>(dialog);
      // The dialog must come up without places for the second and third schema too, not with those
      // of the schema entered before.
      EXPECT_TRUE(schemaDialog.points.empty());
      schemaDialog.FormShow();
      schemaDialog.eName->setText(name);
      // Creates the rows first: a value for a place that does not exist yet would be dropped.
      schemaDialog.Button3Click();
      for (std::size_t i = 0; i < values.size(); ++i)
        schemaDialog.lvSchemaDataChanged(static_cast<int>(i), 1, values[i], 0);
      return int(QDialog::Accepted);
    });
    dialogs.onText(QString::number(values.size()));
    form->bNewSchemaClick();
    EXPECT_EQ(dialogs.dialogsShown, (std::vector<QString>{QStringLiteral("newSchemaDialog")}));
  };
  addSchema(QStringLiteral("Кубок"), {QStringLiteral("10"), QStringLiteral("8"), QStringLiteral("6,5")});
  addSchema(QStringLiteral("Пара"), {QStringLiteral("2"), QStringLiteral("1")});
  ASSERT_EQ(form->lvSchemasList->itemCount(), 2);
  EXPECT_EQ(schemas().getSchema(0)->id, 1);
  EXPECT_EQ(schemas().getSchema(1)->id, 2);
  EXPECT_EQ(cell(form->lvSchemasList, 0, 0), QStringLiteral("Кубок"));
  // The typed "6,5" is shown as 6.5; in this text the comma separates the places.
  EXPECT_EQ(cell(form->lvSchemasList, 0, 1), QStringLiteral("10,8,6.5"));

  // "Удалить" asks; No keeps it, Yes deletes it; the next schema does not take its id.
  selectRows(form->lvSchemasList, {1});
  prompts.answer = platform::TPromptAnswer::No;
  form->bDeleteSchemaClick();
  EXPECT_EQ(schemas().schemaCount(), 2);
  prompts.answer = platform::TPromptAnswer::Yes;
  // Goes through the button itself this time, so its connection to the handler is tested as well.
  form->bDeleteSchema->click();
  ASSERT_EQ(prompts.shown.size(), 2u);
  EXPECT_EQ(prompts.shown[1].text, ansi("Точно удалить?"));
  EXPECT_EQ(prompts.shown[1].caption, ansi("Подтверждение"));
  EXPECT_EQ(form->lvSchemasList->itemCount(), 1);
  addSchema(QStringLiteral("Тройка"), {QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")});
  // Ids 1 and 2 have been given out, so the new one is 3 although 2 is free again. A class may
  // still hold the id of a deleted schema, and reusing it would quietly give that class the new
  // one.
  EXPECT_EQ(schemas().getSchema(1)->id, 3);

  // "Изменить" closed with "Отмена" changes nothing, not even the file.
  const std::string stored = fileBytes(schemasFile());
  selectRows(form->lvSchemasList, {0});
  {
    ScriptedDialogs dialogs;
    dialogs.onDialog([](QDialog& dialog) {
      auto& schemaDialog = static_cast<TnewSchemaDialog&>(dialog);
      EXPECT_EQ(schemaDialog.eName->text(), QStringLiteral("Кубок"));
      EXPECT_EQ(schemaDialog.points, (std::vector<float>{10, 8, 6.5f}));
      schemaDialog.eName->setText(QStringLiteral("Другое"));
      // The dialog edits its own values; the 99 must not reach the store when the dialog is
      // rejected.
      schemaDialog.lvSchemaDataChanged(0, 1, QStringLiteral("99"), 0);
      return int(QDialog::Rejected);
    });
    form->bEditSchemaClick();
  }
  EXPECT_EQ(fileBytes(schemasFile()), stored);
  EXPECT_EQ(cell(form->lvSchemasList, 0, 0), QStringLiteral("Кубок"));
  // With OK it takes the name and points; a double click in the list edits too.
  {
    ScriptedDialogs dialogs;
    dialogs.onDialog([](QDialog& dialog) {
      auto& schemaDialog = static_cast<TnewSchemaDialog&>(dialog);
      schemaDialog.eName->setText(QStringLiteral("Кубок 2"));
      schemaDialog.lvSchemaDataChanged(2, 1, QStringLiteral("7"), 0);
      return int(QDialog::Accepted);
    });
    // Calls the list's event, not the form's method, which also tests that the double click is
    // wired to editing.
    form->lvSchemasList->OnDblClick();
  }
  EXPECT_EQ(cell(form->lvSchemasList, 0, 0), QStringLiteral("Кубок 2"));
  EXPECT_EQ(cell(form->lvSchemasList, 0, 1), QStringLiteral("10,8,7"));
  EXPECT_EQ(schemas().getSchema(0)->id, 1);

  // Another store read from the same file holds what the list shows.
  TPointsSchemas fresh(root / "Data");
  ASSERT_EQ(fresh.schemaCount(), form->lvSchemasList->itemCount());
  for (int row = 0; row < fresh.schemaCount(); ++row) {
    EXPECT_EQ(*fresh.getSchema(row), *schemas().getSchema(row));
    EXPECT_EQ(kqt::fromAnsi(fresh.getSchemaName(row)), cell(form->lvSchemasList, row, 0));
    EXPECT_EQ(kqt::fromAnsi(fresh.getSchemaPointsText(row)), cell(form->lvSchemasList, row, 1));
  }
  EXPECT_EQ(fresh.lastId(), 3);
}

// The number of places is accepted up to 1000, and a negative one counts as 0. An accepted number
// throws the old values away; a refused or cancelled one keeps them.
TEST_F(PointsWindowTest, PlacesReplaceThePointsWithZerosUpToAThousand) {
  TnewSchemaDialog& dialog = *newSchemaDialog;
  struct Case {
    const char16_t* text;
    int rows;  // -1: unchanged
  };
  // 2000000000 fits a 32-bit int and is refused for its size; 99999999999 does not even fit one.
  const Case cases[] = {{u"5", 5},     {u"0", 0},           {u"-3", 0},           {u"x", -1},     {u"5.5", -1},
                        {u"1001", -1}, {u"2000000000", -1}, {u"99999999999", -1}, {u"1000", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    dialog.points = {10, 8, 6};
    dialog.FormShow();
    ScriptedDialogs dialogs;
    dialogs.onText(QString::fromUtf16(c.text));
    dialog.Button3Click();
    if (c.rows < 0) {
      EXPECT_EQ(dialog.points, (std::vector<float>{10, 8, 6}));
      EXPECT_EQ(dialog.lvSchema->itemCount(), 3);
    } else {
      // The old values are not carried over: 5 places after 10, 8, 6 are five zeros, not 10, 8, 6,
      // 0, 0.
      EXPECT_EQ(dialog.points, std::vector<float>(static_cast<std::size_t>(c.rows), 0.0f));
      EXPECT_EQ(dialog.lvSchema->itemCount(), c.rows);
    }
  }
  dialog.points = {10, 8, 6};
  ScriptedDialogs dialogs;
  dialogs.onTextCancelled();
  dialog.Button3->click();
  EXPECT_EQ(dialog.points.size(), 3u);
  // Place and formatted points.
  dialog.FormShow();
  dialog.lvSchemaDataChanged(1, 1, QStringLiteral("7,25"), 0);
  dialog.lvSchemaDataChanged(2, 1, QStringLiteral("nan"), 0);
  dialog.lvSchemaDataChanged(3, 1, QStringLiteral("1"), 0);  // no such place
  // The place shown is the row plus one.
  EXPECT_EQ(cell(dialog.lvSchema, 1, 0), QStringLiteral("2"));
  EXPECT_EQ(cell(dialog.lvSchema, 1, 1), QStringLiteral("7.25"));
  EXPECT_EQ(dialog.points, (std::vector<float>{10, 7.25f, 6}));
}

// Calls the drag handlers directly, in the order a drag would: start, over, drop. The class takes
// the schema in memory, and both event files stay as they were.
TEST_F(PointsWindowTest, ASchemaRowDroppedOnAClassSetsItsSchemaWithoutSaving) {
  buildRuns();
  schemas().addSchema(ansi("Тройка"), {10, 8, 6});
  schemas().addSchema(ansi("Пара"), {2, 1});
  openWith(both);
  form->show();
  const std::string evt = fileBytes(evtFile());
  const std::string reg = fileBytes(regFile());

  selectRows(form->lvSchemasList, {1});
  QMimeData mime;
  form->lvSchemasListStartDrag(mime);
  ASSERT_TRUE(mime.hasFormat(TassignPointsForm::schemaRowMimeType));
  // The drop position is found from the laid-out list, in the middle of the adults' row, so the
  // form is shown first.
  const int y = form->lvClassesList->visualRect(form->lvClassesList->model()->index(1, 0)).center().y();

  // From anywhere else, or anything else, is refused and leaves the selection alone.
  selectRows(form->lvClassesList, {0});
  QMimeData text;
  text.setText(QStringLiteral("1"));
  bool accept = true;
  form->lvClassesListDragOver(form->lvCompetitorsList, &mime, 5, y, accept);
  EXPECT_FALSE(accept);
  // Set back to true before the second try, since the handler writes its answer here and a false
  // left from the first would hide an acceptance.
  accept = true;
  form->lvClassesListDragOver(form->lvSchemasList, &text, 5, y, accept);
  EXPECT_FALSE(accept);
  // The drop checks its source itself and does not rely on the drag-over having refused it.
  form->lvClassesListDragDrop(form->lvCompetitorsList, &mime, 5, y);
  EXPECT_EQ(event().findClassById(juniors)->getPointsSchemaId(), -1);
  EXPECT_EQ(event().findClassById(adults)->getPointsSchemaId(), -1);
  EXPECT_TRUE(form->lvClassesList->selectionModel()->isRowSelected(0, QModelIndex()));

  // Over the adults' row: that row alone becomes selected; the drop gives it "Пара".
  form->lvClassesListDragOver(form->lvSchemasList, &mime, 5, y, accept);
  EXPECT_TRUE(accept);
  EXPECT_FALSE(form->lvClassesList->selectionModel()->isRowSelected(0, QModelIndex()));
  EXPECT_TRUE(form->lvClassesList->selectionModel()->isRowSelected(1, QModelIndex()));
  form->lvClassesListDragDrop(form->lvSchemasList, &mime, 5, y);
  // "Пара" is row 1 of the schemas but has id 2: the drop turns the dragged row into the schema's
  // id.
  EXPECT_EQ(event().findClassById(adults)->getPointsSchemaId(), 2);
  EXPECT_EQ(event().findClassById(juniors)->getPointsSchemaId(), -1);
  EXPECT_EQ(cell(form->lvClassesList, 1, 1), QStringLiteral("Пара"));
  EXPECT_EQ(fileBytes(evtFile()), evt);
  EXPECT_EQ(fileBytes(regFile()), reg);
  form->hide();
}

// The chooser opens only for a selected class and changes its schema only when accepted. The
// rejected round comes first, while the class still has none, so -1 shows that the choice was
// ignored.
TEST_F(PointsWindowTest, DoubleClickChoosesAClassSchemaAndResetClearsIt) {
  buildRuns();
  schemas().addSchema(ansi("Тройка"), {10, 8, 6});
  schemas().addSchema(ansi("Пара"), {2, 1});
  openWith(both);
  {
    ScriptedDialogs dialogs;  // no class row selected: no chooser
    form->lvClassesList->selectionModel()->clearSelection();
    form->lvClassesListDblClick();
  }
  selectRows(form->lvClassesList, {0});
  for (int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
    ScriptedDialogs dialogs;
    dialogs.onDialog([result](QDialog& dialog) {
      QListWidget* list = static_cast<TselectPointsSchemaForm&>(dialog).lbSchemasList;
      // Still two in the second round, so the list must be refilled on each opening and not added
      // to.
      EXPECT_EQ(list->count(), 2);
      EXPECT_EQ(list->item(0)->text(), QStringLiteral("Тройка"));
      list->setCurrentRow(1);
      return result;
    });
    form->lvClassesList->OnDblClick();
    EXPECT_EQ(dialogs.dialogsShown, (std::vector<QString>{QStringLiteral("selectPointsSchemaForm")}));
    EXPECT_EQ(event().findClassById(juniors)->getPointsSchemaId(), result == QDialog::Accepted ? 2 : -1);
  }
  EXPECT_EQ(cell(form->lvClassesList, 0, 1), QStringLiteral("Пара"));
  // Gives the adults a schema as well and saves, so that the reset has two classes to clear and
  // the file a state to differ from.
  event().findClassById(adults)->setPointsSchemaId(1);
  event().save(std::string(), 0);
  const std::string reg = fileBytes(regFile());

  // "Сбросить": nothing without a selection; the selected classes lose their schema, saved.
  form->lvClassesList->selectionModel()->clearSelection();
  form->bClearSchemeClick();
  EXPECT_EQ(event().findClassById(juniors)->getPointsSchemaId(), 2);
  selectRows(form->lvClassesList, {0, 1});
  form->bClearScheme->click();
  EXPECT_EQ(event().findClassById(juniors)->getPointsSchemaId(), -1);
  EXPECT_EQ(event().findClassById(adults)->getPointsSchemaId(), -1);
  EXPECT_NE(fileBytes(regFile()), reg);
  EXPECT_EQ(cell(form->lvClassesList, 1, 1), QString());
}

// The lists may briefly have more rows than the run has classes or competitors. Reading or
// commanding such a row must not reach past the run's own lists.
TEST_F(PointsWindowTest, RowsPastTheRunsListsShowAndTakeNothing) {
  buildRuns();
  openWith(both);
  form->lvClassesList->setItemCount(4);  // as if the run had had more classes
  EXPECT_EQ(cell(form->lvClassesList, 3, 0), QString());
  selectRows(form->lvClassesList, {3});
  // With Yes prepared, a question could not be what keeps the points at 5.
  prompts.answer = platform::TPromptAnswer::Yes;
  setAllPoints(both, 5);
  form->bAssignPointsClick();
  form->bClearSchemeClick();
  EXPECT_EQ(pointsInRunOrder(both), std::vector<float>(8, 5));
  form->lvCompetitorsList->setItemCount(10);
  // The place is made from the row number, so row 9 shows "10" although the run has eight
  // competitors; the name stays blank.
  EXPECT_EQ(cell(form->lvCompetitorsList, 9, 0), QStringLiteral("10"));
  EXPECT_EQ(cell(form->lvCompetitorsList, 9, 2), QString());
}

TEST_F(PointsWindowTest, TheThreeWindowsRendered) {
  buildRuns();
  schemas().addSchema(ansi("Формула"), {25, 18, 15, 12, 10, 8, 6, 4, 2, 1});
  schemas().addSchema(ansi("Тройка"), {10, 8, 6.5f});
  event().findClassById(juniors)->setPointsSchemaId(1);
  event().findClassById(adults)->setPointsSchemaId(2);
  openWith(both);
  // With two classes and none selected the award asks first, hence the Yes prepared below; both
  // classes get their points in one click.
  form->lvClassesList->selectionModel()->clearSelection();
  prompts.answer = platform::TPromptAnswer::Yes;
  form->bAssignPointsClick();
  form->show();
  // The sizes of the three windows are pinned, so a change of layout fails here and not only in
  // the rendered pictures.
  EXPECT_EQ(form->size(), QSize(774, 507));
  EXPECT_FALSE(form->bSelectScheme->isVisible());
  renderToPng(*form, QStringLiteral("assignPointsForm"));
  form->hide();

  newSchemaDialog->eName->setText(QStringLiteral("Формула"));
  newSchemaDialog->points = schemas().getSchema(0)->points;
  newSchemaDialog->show();
  EXPECT_EQ(newSchemaDialog->size(), QSize(315, 437));
  renderToPng(*newSchemaDialog, QStringLiteral("newSchemaDialog"));
  newSchemaDialog->hide();

  selectPointsSchemaForm->lbSchemasList->addItems({QStringLiteral("Формула"), QStringLiteral("Тройка")});
  selectPointsSchemaForm->show();
  EXPECT_EQ(selectPointsSchemaForm->size(), QSize(183, 270));
  renderToPng(*selectPointsSchemaForm, QStringLiteral("selectPointsSchemaForm"));
  selectPointsSchemaForm->hide();
}
