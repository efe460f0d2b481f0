// The registration page of the whole program over a real event folder: classes,
// registrations, their runs, the free competitors with their result columns, the page letting
// go of runs that go away, and the run window and the event editor following its edits.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/TassignPointsForm.h"
#include "app/TregistrationForm.h"
#include "controls/QtText.h"
#include "controls/TEditableListView.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "tests/QtRender.h"
#include "tests/ScriptedDialogs.h"
#include "tests/app/AppFixture.h"

namespace fs = std::filesystem;
using platform::ansi;

namespace {

// Gives an empty string for a file that cannot be opened. The tests compare whole contents before
// and after an action to see whether it saved anything.
std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Replaces the selection by exactly these rows, selected one after the other in the order given.
// An empty list leaves no row selected, which the tests of the delete buttons rely on.
void selectRows(TEditableListView* list, std::initializer_list<int> rows) {
  list->selectionModel()->clearSelection();
  for (int row : rows) {
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

QStringList columnCaptions(const TEditableListView* list) {
  QStringList captions;
  for (const TListColumn& column : list->Columns()) captions << column.caption;
  return captions;
}

// Column `column` of every row as the list shows it.
QStringList columnTexts(const TEditableListView* list, int column) {
  QStringList texts;
  for (int row = 0; row < list->itemCount(); ++row) {
    const TListItem item = list->itemData(row);
    // Column 0 is the item's caption and column n its sub-item n - 1. QStringList::value returns
    // an empty string for an index beyond the end, so a row with fewer cells reads as blank.
    texts << (column == 0 ? item.Caption : item.SubItems.value(column - 1));
  }
  return texts;
}

QStringList utf8List(const std::vector<const char*>& texts) {
  QStringList list;
  for (const char* text : texts) list << QString::fromUtf8(text);
  return list;
}

// Typed key by key, as the keyboard sends the characters (Cyrillic too).
void typeKeys(QWidget* widget, const QString& text) {
  // The key code says nothing about the letter, so the editor has to go by the text carried in the
  // event.
  for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Mouse events of a header belong to its viewport, so the position is the section's place there,
// five pixels in from its left edge and halfway down.
void clickHeader(TEditableListView* list, int column) {
  QHeaderView* header = list->horizontalHeader();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

// Returns nullptr when no action has this caption; tests use that to see that a class has left the
// submenu. The match is on the whole text.
QAction* menuItem(QMenu* menu, const QString& caption) {
  for (QAction* action : menu->actions()) {
    if (action->text() == caption) return action;
  }
  return nullptr;
}

// The program's registration page, with the run window and the event editor beside it.
class RegistrationPageTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    // The base SetUp creates the windows, so the page can be picked up only after it, and the main
    // window's FormShow is then called by hand.
    page = registrationForm;
    mainForm->FormShow();
  }

  // Classes "Юниоры" (id 0) and "Взрослые" (id 1), four registrations, the third seated in
  // two runs under another name; stored, then opened as the main window opens an event.
  void openRegistrationEvent(const std::string& folderName = "{REGISTRATION}") {
    folder = events() / folderName;
    {
      // The event lives only inside this block. It is saved and destroyed before the main window
      // opens the folder, so the page under test shows what was read from the files and not these
      // objects.
      TSportEvent event(ansi("Кубок"), root / "Data", nullptr, folder.string());
      const std::int32_t juniors = event.addClass(ansi("Юниоры"));
      const std::int32_t adults = event.addClass(ansi("Взрослые"));
      struct Row {
        int number;
        const char* name;
        const char* model;
        std::int32_t classId;
        int transponder;
      };
      // The order follows neither name, number nor class, so that each header sort moves
      // something. Classes are spread as two juniors, one adult and one registration with none
      // (-1).
      const Row rows[] = {{12, "Сидоров", "Ока", juniors, 1001},
                          {3, "Антонов", "Нива", adults, 1002},
                          {7, "Белов", "Лада", juniors, 1003},
                          {5, "Васин", "Ока", -1, 1004}};
      for (const Row& row : rows) {
        event.addCompetitor();
        // addCompetitor appends, so the new registration is fetched as the last one.
        TCompetitorInfo* info = event.getCompetitor(event.competitorCount() - 1);
        info->setNumber(row.number);
        info->setName(platform::cp1251ToUtf16(ansi(row.name)));
        info->setModel(platform::cp1251ToUtf16(ansi(row.model)));
        info->setClassId(row.classId);
        info->setTransponder(row.transponder);
      }
      // The fields were set directly on the registrations, so the event is told of the change
      // once, after the last of them.
      event.registryChanged();
      Vantor::TGroup* group = event.addGroup(ansi("Группа"));
      for (const char* name : {"Заезд 1", "Заезд 2"}) {
        TRun* run = event.addRun(group, ansi(name));
        // Seats the registration at index 2 (Белов) in both runs. The seat's name differs from the
        // registered one, so a test can tell whether an edit on the page overwrote it.
        run->addCompetitor(event.getCompetitor(2)->getId(), ansi("Посадка"));
      }
      event.save(std::string(), 0);
    }
    mainForm->openEventFolder(folder.string());
    // Messages that came up while opening are dropped, so a test counts only those it causes
    // itself.
    prompts.shown.clear();
  }

  TSportEvent& event() { return *mainForm->currentEvent; }
  fs::path evtFile() const { return folder / "default.evt"; }
  fs::path regFile() const { return folder / "default.reg"; }

  // The seated registration's entries in both runs.
  std::vector<TRunCompetitor*> seatedEntries() {
    std::vector<TRunCompetitor*> entries;
    // Белов is the third registration and has id 2. Searching by id keeps working after the page
    // sorts or renumbers the registrations, and gives an empty list once he is deleted.
    const std::int32_t id = 2;
    for (TRun* run : event().getGroup(0)->runs()) {
      for (TRunCompetitor* c : run->competitors) {
        if (c->getId() == id) entries.push_back(c);
      }
    }
    return entries;
  }

  // "Заезд 1" with its one seat (Белов, number 7): shown in the run window, its node selected
  // in the event editor, the seat's row selected there.
  TRun* showSeatedRun() {
    TRun* run = event().getGroup(0)->runs()[0];
    // The editor has to load the event before its tree holds a node for the run, and the node must
    // be chosen before the list beside it can show the run's seat.
    EventForm->loadEvent(&event());
    EventForm->tvEvent->setCurrentItem(EventForm->nodeOfRun(run));
    EventForm->lvRunCompetitorsList->SelectItem(0, 0);
    watchRunWindow(run);
    return run;
  }

  TregistrationForm* page = nullptr;
  fs::path folder;
};

TEST_F(RegistrationPageTest, OpeningAnEventFillsTheListsAndTheClassSubmenu) {
  openRegistrationEvent();
  EXPECT_EQ(page->lvClasses->itemCount(), 2);  // "Без класса" is never listed
  // Classes are listed by name, so "Взрослые" (id 1) stands above "Юниоры" (id 0). The third
  // column counts the registrations in each: one adult and two juniors, Васин belonging to
  // neither.
  EXPECT_EQ(columnTexts(page->lvClasses, 1), (QStringList{QStringLiteral("Взрослые"), QStringLiteral("Юниоры")}));
  EXPECT_EQ(columnTexts(page->lvClasses, 2), (QStringList{QStringLiteral("В"), QStringLiteral("Ю")}));
  EXPECT_EQ(columnTexts(page->lvClasses, 3), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
  EXPECT_EQ(page->lvCompetitors->itemCount(), 4);
  // The caption is the row's position; the sub-items follow as number, name, model, short class
  // name and transponder.
  const TListItem first = page->lvCompetitors->itemData(0);
  EXPECT_EQ(first.Caption, QStringLiteral("1"));
  EXPECT_EQ(first.SubItems, (QStringList{QStringLiteral("12"), QStringLiteral("Сидоров"), QStringLiteral("Ока"),
                                         QStringLiteral("Ю"), QStringLiteral("1001")}));
  EXPECT_EQ(page->lvCompetitors->itemData(3).SubItems.value(3), QString());

  QStringList choices;
  // Column 4 offers the short class names in the order of the class list, and the entry for no
  // class comes last. Its index, 2, is what a commit later passes back.
  page->lvCompetitorsGetDropDownListItems(0, 4, choices);
  EXPECT_EQ(choices, (QStringList{QStringLiteral("В"), QStringLiteral("Ю"), QStringLiteral("Без класса")}));

  QStringList captions;
  QList<int> ids;
  // The submenu shows full names and carries the class id in each action's data. The closing
  // "Сбросить" carries -1, the id of having no class.
  for (QAction* action : page->mSetClass->actions()) {
    captions << action->text();
    ids << action->data().toInt();
  }
  EXPECT_EQ(captions, (QStringList{QStringLiteral("Взрослые"), QStringLiteral("Юниоры"), QStringLiteral("Сбросить")}));
  EXPECT_EQ(ids, (QList<int>{1, 0, -1}));
}

TEST_F(RegistrationPageTest, AddRenameAndDeleteAClass) {
  openRegistrationEvent();
  // Keeps both files as they are before the button is pressed, because adding a class must not
  // write either of them until the class is given a name.
  const std::string evt = fileBytes(evtFile());
  const std::string reg = fileBytes(regFile());

  page->bAddClassClick();
  EXPECT_EQ(page->lvClasses->itemCount(), 3);
  // The new class goes to the top of the list with its name cell open, but to the end of the
  // submenu, so row and menu position do not match.
  EXPECT_EQ(page->lvClasses->getSelectedItem(), 0);
  EXPECT_EQ(page->lvClasses->getSelectedSubItem(), 1);
  EXPECT_TRUE(page->lvClasses->EditControl->isVisibleTo(page->lvClasses));
  EXPECT_EQ(page->lvClasses->itemData(0).SubItems.value(0), QStringLiteral("Новый Класс"));
  QAction* added = page->mSetClass->actions().constLast();
  EXPECT_EQ(added->text(), QStringLiteral("Новый Класс"));
  // Ids 0 and 1 are taken, so the new class gets 2.
  EXPECT_EQ(added->data().toInt(), 2);
  EXPECT_EQ(fileBytes(evtFile()), evt);  // not saved
  EXPECT_EQ(fileBytes(regFile()), reg);
  // Closes the editor that the button opened; the rename below is handed directly to the handler
  // that a finished edit would call.
  page->lvClasses->endEdit(0);

  page->lvClassesDataChanged(0, 1, QStringLiteral("Ветераны"), 0);
  EXPECT_EQ(added->text(), QStringLiteral("Ветераны"));
  // The rename is the point at which the class reaches the registration file.
  EXPECT_NE(fileBytes(regFile()).find(ansi("Ветераны")), std::string::npos);

  page->lvClasses->SelectItem(0, 1);
  // With No as the answer the question must still name the class, and the row has to stay.
  prompts.answer = platform::TPromptAnswer::No;
  page->bRemoveClassClick();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, ansi("Удалить класс 'Ветераны'?"));
  EXPECT_EQ(prompts.shown[0].caption, ansi("Требуется подтверждение"));
  EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Question);
  EXPECT_EQ(prompts.shown[0].buttons, platform::TPromptButtons::YesNo);
  EXPECT_EQ(page->lvClasses->itemCount(), 3);

  prompts.answer = platform::TPromptAnswer::Yes;
  page->bRemoveClassClick();
  EXPECT_EQ(page->lvClasses->itemCount(), 2);
  EXPECT_EQ(page->lvClasses->getSelectedItem(), -1);
  EXPECT_EQ(menuItem(page->mSetClass, QStringLiteral("Ветераны")), nullptr);

  // "Юниоры" goes: its competitors keep the id and show it as unknown.
  page->lvClasses->SelectItem(1, 1);
  page->bRemoveClassClick();
  // Сидоров and Белов belonged to the deleted class and show the placeholder for an id that no
  // longer exists. Антонов keeps his class, and Васин, who never had one, stays blank.
  EXPECT_EQ(columnTexts(page->lvCompetitors, 4),
            (QStringList{QStringLiteral("UNKNWN"), QStringLiteral("В"), QStringLiteral("UNKNWN"), QString()}));
  EXPECT_EQ(menuItem(page->mSetClass, QStringLiteral("Юниоры")), nullptr);
  // What remains is "Взрослые" and the closing "Сбросить".
  EXPECT_EQ(page->mSetClass->actions().size(), 2);
}

// Calls the commit handler as the list would after an edit and follows the effects: the message,
// the cell, the saved file, the seats in the runs and the run window.
TEST_F(RegistrationPageTest, CompetitorCellCommits) {
  openRegistrationEvent();
  using platform::TPromptAnswer;
  // One commit and its outcome. The seat number stands apart from the cell because a registration
  // and its seats change together only when the user agrees.
  struct Case {
    const char* what;
    int row, column;
    QString text;
    int dropDownIndex;
    TPromptAnswer answer;
    std::vector<std::pair<std::string, std::string>> prompts;  // caption, text (start)
    int cellColumn;
    QString cell;
    int seatNumber;      // of both run entries afterwards
    int refreshesAdded;  // of the run window
  };
  const std::string update = ansi("Обновить информацию в заездах?");
  const std::string confirm = ansi("Подтверждение");
  // The cases run in order on the same event, so each starts from what the previous one left. The
  // seat follows 7, 77, 77, 78: the number 78 is refused for the runs at first and reaches them
  // with the later rename, since Yes copies the registration's current number along.
  const Case cases[] = {
      {"a number that is none",
       0,
       1,
       QStringLiteral("ab"),
       0,
       TPromptAnswer::No,
       {{ansi("Ошибка"), ansi("Неверно указан стартовый номер!")}},
       1,
       QStringLiteral("12"),
       7,
       0},
      {"another's transponder",
       1,
       5,
       QStringLiteral("1001"),
       0,
       TPromptAnswer::No,
       {{ansi("Внимание!"), ansi("Датчик № 1001 зарегистрирован для участников:")}},
       5,
       QStringLiteral("1001"),
       7,
       0},
      {"the last class choice", 0, 4, QStringLiteral("Без класса"), 2, TPromptAnswer::No, {}, 4, QString(), 7, 0},
      {"a drop-down without choice",
       1,
       4,
       QStringLiteral("В"),
       -1,
       TPromptAnswer::No,
       {},
       4,
       QStringLiteral("В"),
       7,
       0},
      {"the seated one renumbered, Yes",
       2,
       1,
       QStringLiteral("77"),
       0,
       TPromptAnswer::Yes,
       {{confirm, update}},
       1,
       QStringLiteral("77"),
       77,
       1},
      {"the seated one renumbered, No",
       2,
       1,
       QStringLiteral("78"),
       0,
       TPromptAnswer::No,
       {{confirm, update}},
       1,
       QStringLiteral("78"),
       77,
       0},
      {"the seated one renamed",
       2,
       2,
       QStringLiteral("Белов-Ямской"),
       0,
       TPromptAnswer::Yes,
       {{confirm, update}},
       2,
       QStringLiteral("Белов-Ямской"),
       78,
       1},
  };
  showSeatedRun();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prompts.shown.clear();
    prompts.answer = c.answer;
    // The file is removed before every commit, so finding it afterwards proves that this commit
    // wrote it.
    fs::remove(regFile());
    page->lvCompetitorsDataChanged(c.row, c.column, c.text, c.dropDownIndex);
    ASSERT_EQ(prompts.shown.size(), c.prompts.size());
    for (std::size_t i = 0; i < c.prompts.size(); ++i) {
      EXPECT_EQ(prompts.shown[i].caption, c.prompts[i].first);
      // Only the beginning is compared, because the message about a transponder in use goes on
      // with the names of its holders.
      EXPECT_EQ(prompts.shown[i].text.substr(0, c.prompts[i].second.size()), c.prompts[i].second);
    }
    EXPECT_EQ(page->lvCompetitors->itemData(c.row).SubItems.value(c.cellColumn - 1), c.cell);
    // An index of -1 means the drop-down closed without a choice; that is the one case in which
    // nothing is stored.
    EXPECT_EQ(fs::exists(regFile()), c.dropDownIndex >= 0);  // saved, whatever the message
    const std::vector<TRunCompetitor*> seats = seatedEntries();
    ASSERT_EQ(seats.size(), 2u);
    for (const TRunCompetitor* seat : seats) {
      EXPECT_EQ(seat->getNumber(), c.seatNumber);
      // The seats keep their own name in every case, even after the registration was renamed and
      // the answer was Yes.
      EXPECT_EQ(seat->getName(), ansi("Посадка"));
    }
    // A change of the seats refreshes the run window's results, which show them.
    EXPECT_EQ(runWindowRefreshed(), c.refreshesAdded != 0);
  }
  // The conflict lists both holders.
  EXPECT_EQ(event().getCompetitor(1)->getTransponder(), 1001);
  // Index 2 of the drop-down was "Без класса", so Сидоров's class is now -1.
  EXPECT_EQ(event().getCompetitor(0)->getClassId(), -1);
}

// Follows a deletion from the page into the two other windows that show the seats, first refused
// and then confirmed.
TEST_F(RegistrationPageTest, DeletingAsksOnceAndRemovesExactlyTheSelectedRows) {
  openRegistrationEvent();
  showSeatedRun();
  TEditableListView* runList = EventForm->lvRunCompetitorsList;
  ASSERT_EQ(runList->itemCount(), 1);
  ASSERT_EQ(runForm->lvResults()->itemCount(), 1);
  // Row 3 is Васин, who sits in no run, so the list of the event editor has no seat to lose here.
  selectRows(page->lvCompetitors, {3});
  prompts.answer = platform::TPromptAnswer::No;
  page->bRemoveCompetitorClick();
  ASSERT_EQ(prompts.shown.size(), 1u);
  // One selected row is asked about by name; several get a general question, which is checked
  // further down.
  EXPECT_EQ(prompts.shown[0].text,
            ansi("Удалить данные участника\r\n  'Васин'?") + "\n" + ansi("Все результаты будут утеряны!"));
  EXPECT_EQ(prompts.shown[0].caption, ansi("Требуется подтверждение"));
  EXPECT_EQ(page->lvCompetitors->itemCount(), 4);
  // The editor's run list is refilled whatever the answer; its selection goes.
  EXPECT_EQ(runList->itemCount(), 1);
  EXPECT_TRUE(runList->selectionModel()->selectedRows().isEmpty());

  page->bAddCompetitorClick();
  // The new registration is appended as row 4, with its number cell open for editing. The editor
  // is closed before the rows are selected for deletion.
  EXPECT_EQ(page->lvCompetitors->getSelectedItem(), 4);
  EXPECT_EQ(page->lvCompetitors->getSelectedSubItem(), 1);
  page->lvCompetitors->endEdit(0);
  ASSERT_EQ(page->lvCompetitors->itemCount(), 5);

  // The first and the third (the seated one) of five.
  selectRows(page->lvCompetitors, {0, 2});
  prompts.shown.clear();
  prompts.answer = platform::TPromptAnswer::Yes;
  page->bRemoveCompetitorClick();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, ansi("Удалить данные участников?\nВсе результаты будут утеряны!"));
  // Сидоров and Белов are gone. The rows in between and the new one without a name stay, which
  // would fail if the rows were removed by index from the top without allowing for the shift.
  EXPECT_EQ(columnTexts(page->lvCompetitors, 2),
            (QStringList{QStringLiteral("Антонов"), QStringLiteral("Васин"), QString()}));
  EXPECT_EQ(page->lvCompetitors->getSelectedItem(), -1);
  // Their run entries went with them: the run window and the editor's run list show none.
  EXPECT_TRUE(seatedEntries().empty());
  // Белов had the only seat in the run shown, so both lists go from one row to none.
  EXPECT_EQ(runForm->lvResults()->itemCount(), 0);
  EXPECT_EQ(runList->itemCount(), 0);

  selectRows(page->lvCompetitors, {});
  page->bRemoveCompetitorClick();
  EXPECT_EQ(prompts.shown.size(), 1u);  // nothing selected: no question
}

// Sorting moves the rows but not the user's place: the selected cell has to follow the competitor
// it was on.
TEST_F(RegistrationPageTest, HeaderSortsKeepTheCursorOnItsCompetitor) {
  openRegistrationEvent();
  page->lvCompetitors->SelectItem(2, 3);  // Белов
  struct Case {
    int column;
    QStringList names;
    int cursorRow;
  };
  const QString s = QStringLiteral("Сидоров"), a = QStringLiteral("Антонов"), b = QStringLiteral("Белов"),
                v = QStringLiteral("Васин");
  // The rows are sorted on from one case to the next. By class, Васин (-1) leads, then the juniors
  // by number, Белов (7) before Сидоров (12), and last Антонов (1), so the cursor on Белов is in
  // row 1. By number the order is 3, 5, 7, 12 and he is in row 2.
  const Case cases[] = {
      {0, {s, a, b, v}, 2},  // "#": the order stays
      {2, {a, b, v, s}, 1},  // name
      {4, {v, b, s, a}, 1},  // class id (-1, 0 "Юниоры", 1 "Взрослые"), then number
      {1, {a, v, b, s}, 2},  // number
      {5, {s, a, b, v}, 2},  // transponder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    fs::remove(regFile());
    page->lvCompetitorsColumnClick(c.column);
    EXPECT_EQ(columnTexts(page->lvCompetitors, 2), c.names);
    EXPECT_EQ(page->lvCompetitors->getSelectedItem(), c.cursorRow);
    // The column of the cursor stays 3 whatever column was sorted.
    EXPECT_EQ(page->lvCompetitors->getSelectedSubItem(), 3);
    EXPECT_TRUE(fs::exists(regFile()));  // saved in every case
  }
}

TEST_F(RegistrationPageTest, TheClassSubmenuSetsClassesAndSavesAndDragRowsComeInRowOrder) {
  openRegistrationEvent();
  // The classes as the registration file holds them, row by row.
  const auto storedClasses = [&] {
    // Opens the folder as a separate event, so the classes come from the saved file and not from
    // the event the page is holding.
    TSportEvent stored(std::string(), root / "Data", nullptr, folder.string());
    std::vector<std::int32_t> classes;
    for (int row = 0; row < stored.competitorCount(); ++row) classes.push_back(stored.getCompetitor(row)->getClassId());
    return classes;
  };
  // Row 2 is left out of the selection and must keep "Ю" through both commands; the other rows
  // first lose their class and then all get the same one.
  selectRows(page->lvCompetitors, {0, 1, 3});
  menuItem(page->mSetClass, QStringLiteral("Сбросить"))->trigger();
  EXPECT_EQ(columnTexts(page->lvCompetitors, 4), (QStringList{QString(), QString(), QStringLiteral("Ю"), QString()}));
  EXPECT_EQ(storedClasses(), (std::vector<std::int32_t>{-1, -1, 0, -1}));
  menuItem(page->mSetClass, QStringLiteral("Взрослые"))->trigger();
  EXPECT_EQ(columnTexts(page->lvCompetitors, 4),
            (QStringList{QStringLiteral("В"), QStringLiteral("В"), QStringLiteral("Ю"), QStringLiteral("В")}));
  EXPECT_EQ(storedClasses(), (std::vector<std::int32_t>{1, 1, 0, 1}));

  // The rows are selected bottom first, yet the dragged rows have to come from top to bottom.
  selectRows(page->lvCompetitors, {3, 1});
  EXPECT_EQ(page->lvCompetitorsStartDrag(),
            (std::vector<registration::TDragRow>{{1, QStringLiteral("Антонов")}, {3, QStringLiteral("Васин")}}));
}

// The three lists share the same keys: Ctrl with either Enter key adds a row, Shift with Delete
// asks to remove, and other combinations are left to the list.
TEST_F(RegistrationPageTest, KeysAddAndDeleteInEachList) {
  openRegistrationEvent();
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool consumed;
  };
  const Case cases[] = {
      {Qt::Key_Return, Qt::ControlModifier, true}, {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, true},
      {Qt::Key_Return, Qt::NoModifier, false},  // left to the list: edits the cell
      {Qt::Key_Delete, Qt::ShiftModifier, true},   {Qt::Key_Down, Qt::ControlModifier, false},
  };
  // No keeps the rows, so a deletion shows up as a question and the row counts change only where a
  // key adds.
  prompts.answer = platform::TPromptAnswer::No;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    page->lvClasses->SelectItem(0, 1);
    page->lvCompetitors->SelectItem(0, 1);
    // Nothing is selected in this list, and its deletion asks all the same, while the other two
    // lists need a selected row.
    page->lvFreeCompetitors->SelectItem(-1, -1);
    const int classes = page->lvClasses->itemCount();
    const int competitors = page->lvCompetitors->itemCount();
    const int frees = page->lvFreeCompetitors->itemCount();
    prompts.shown.clear();
    // The handlers take the key by reference and set it to 0 when they have used it. It is
    // therefore filled in again before each of the three calls.
    int key = c.key;
    page->lvClassesKeyDown(key, c.modifiers);
    EXPECT_EQ(key == 0, c.consumed);
    // Adding a row leaves its editor open; it is closed before the next list gets the key.
    page->lvClasses->endEdit(0);
    key = c.key;
    page->lvCompetitorsKeyDown(key, c.modifiers);
    page->lvCompetitors->endEdit(0);
    key = c.key;
    page->lvFreeCompetitorsKeyDown(key, c.modifiers);
    page->lvFreeCompetitors->endEdit(0);
    const bool adds = c.consumed && c.key != Qt::Key_Delete;
    EXPECT_EQ(page->lvClasses->itemCount(), classes + (adds ? 1 : 0));
    EXPECT_EQ(page->lvCompetitors->itemCount(), competitors + (adds ? 1 : 0));
    EXPECT_EQ(page->lvFreeCompetitors->itemCount(), frees + (adds ? 1 : 0));
    // Three questions for Shift+Delete: one from each list.
    EXPECT_EQ(prompts.shown.size(), c.key == Qt::Key_Delete ? 3u : 0u);
  }
}

TEST_F(RegistrationPageTest, PointsSchemasOpenTheDialogWithoutARun) {
  openRegistrationEvent();
  // A run is put in beforehand, so that finding nullptr while the dialog is up proves the button
  // cleared it.
  assignPointsForm->run = event().getGroup(0)->runs()[0];
  ScriptedDialogs dialogs;
  // The callback runs while the dialog is open, which is the moment at which the run must be gone.
  // Handing back the dialog's current result ends it without a choice of its own.
  dialogs.onDialog([](QDialog& dialog) {
    EXPECT_EQ(assignPointsForm->run, nullptr);
    return dialog.result();
  });
  page->bPointsSchemas->click();
  EXPECT_EQ(dialogs.dialogsShown, (std::vector<QString>{QStringLiteral("assignPointsForm")}));
}

// ---- Free competitors ----

class FreeCompetitorPageTest : public RegistrationPageTest {
 protected:
  // Milliseconds at which every run of the fixture gets its green flag; the crossings are given as
  // seconds after it.
  static constexpr std::int64_t kStart = 1780300800000LL;

  // Three registrations carry the seats of "Петров" (1), "Смирнов" (2) and "Орлов" (3):
  // "Квалификация A" (laps 62 s and 60 s), "Финал A" (Петров, 10 points) and "Финал B"
  // (Смирнов, 15 points).
  void SetUp() override {
    RegistrationPageTest::SetUp();
    folder = events() / "{FREE}";
    mainForm->openEventFolder(folder.string());
    TSportEvent& e = event();
    // The transponders are 201, 202 and 203, so a registration's index plus 201 is its
    // transponder. seat counts on this when it adds crossings.
    for (int i = 0; i < 3; ++i) {
      e.addCompetitor();
      e.getCompetitor(i)->setTransponder(201 + i);
    }
    e.registryChanged();
    for (const char* name : {"Петров", "Смирнов", "Орлов"}) e.addNamedFreeCompetitor(ansi(name));
    group = e.addGroup(ansi("Группа"));
    // The two finals differ only in the letter at the end and share one column on the page,
    // "Финал".
    qualification = addRun("Квалификация A", 1, 10);
    finalA = addRun("Финал A", 2, 12);
    finalB = addRun("Финал B", 2, 13);
    // Crossings 10 s and 72 s after the start make one lap of 62 s for Петров; 10 s and 70 s make
    // one of 60 s for Смирнов.
    seat(qualification, 0, 1, {10, 72});
    seat(qualification, 1, 2, {10, 70});
    seat(finalA, 0, 1, {10, 70})->setPoints(10);
    seat(finalB, 1, 2, {10, 70})->setPoints(15);
    // The event was filled after it had been opened, so the page is told again in order to build
    // its rows and result columns.
    page->eventOpened();
    prompts.shown.clear();
  }

  // Makes a run that has started: mode and hour tell the runs apart, and the green flag has to be
  // the first hit so that the crossings added by seat count as laps.
  TRun* addRun(const char* name, int mode, int hour) {
    TRun* run = event().addRun(group, ansi(name));
    run->setRunMode(mode);
    run->setStartDate(*platform::encodeDate(2026, 6, 1));
    run->setStartTime(*platform::encodeTime(hour, 0, 0, 0));
    run->hitCount();
    run->addHit(kStart, 0, HIT_GREEN, "", 0, 0, 0, 0);
    return run;
  }

  // Seats a registration and ties the seat to a free competitor through freeCompetitorId, which is
  // how a result finds its way to a row of the free list. With no crossings the seat exists but
  // has no lap.
  TRunCompetitor* seat(TRun* run, int competitor, int freeId, std::initializer_list<int> crossings) {
    TRunCompetitor* entry = run->addCompetitor(competitor, "");
    entry->freeCompetitorId = freeId;
    for (int s : crossings) {
      run->addHit(kStart + s * 1000LL, static_cast<std::uint32_t>(201 + competitor), HIT_PASSING, "", 0, 0, 0, 0);
    }
    return entry;
  }

  QStringList names() const { return columnTexts(page->lvFreeCompetitors, 1); }
  // The free competitors' names as the event files hold them.
  QStringList storedFreeCompetitors() const {
    // Reads the names back through a separate event, so unsaved changes of the open one do not
    // show.
    TSportEvent stored(std::string(), root / "Data", nullptr, folder.string());
    QStringList storedNames;
    for (int i = 0; i < stored.freeCompetitorCount(); ++i) storedNames << kqt::fromAnsi(stored.freeCompetitor(i).name);
    return storedNames;
  }

  Vantor::TGroup* group = nullptr;
  TRun* qualification = nullptr;
  TRun* finalA = nullptr;
  TRun* finalB = nullptr;
};

TEST_F(FreeCompetitorPageTest, ResultColumnsCopyAndSortByResult) {
  EXPECT_EQ(columnCaptions(page->lvFreeCompetitors),
            (QStringList{QStringLiteral("#"), QStringLiteral("ФИО"), QStringLiteral("Квалификация"),
                         QStringLiteral("Финал")}));
  // One run stands for each column. The final's column is represented by its first run, although
  // Смирнов's points come from "Финал B".
  EXPECT_EQ(page->resultRuns, (std::vector<TRun*>{qualification, finalA}));
  EXPECT_EQ(page->lvFreeCompetitors->Columns()[2].alignment, taRightJustify);

  page->N8Click();
  // Cells are joined by tabs and lines end in CR LF. The heading line has a tab after its last
  // caption as well, while the rows have none; the two tabs after Орлов enclose his empty results.
  // The lap of 62 s reads 1:02.000.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("#\tФИО\tКвалификация\tФинал\t\r\n"
                                                                 "1\tПетров\t1:02.000\t10\r\n"
                                                                 "2\tСмирнов\t1:00.000\t15\r\n"
                                                                 "3\tОрлов\t\t\r\n"));

  // The header handlers are called one after the other, and each sort starts from the order before
  // it. Орлов has no result and comes last for points and for lap time, although one sorts
  // downwards and the other upwards.
  page->lvFreeCompetitorsColumnClick(3);  // points, largest first
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Смирнов"), QStringLiteral("Петров"), QStringLiteral("Орлов")}));
  page->lvFreeCompetitorsColumnClick(1);  // name
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Орлов"), QStringLiteral("Петров"), QStringLiteral("Смирнов")}));
  page->lvFreeCompetitorsColumnClick(2);  // lap time, no result last
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Смирнов"), QStringLiteral("Петров"), QStringLiteral("Орлов")}));
  // The first column has nothing to sort by, so the order of the lap times stays.
  page->lvFreeCompetitorsColumnClick(0);
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Смирнов"), QStringLiteral("Петров"), QStringLiteral("Орлов")}));

  selectRows(page->lvFreeCompetitors, {2, 0});
  // The rows come in list order, and each carries the free competitor's id, not its row: rows 0
  // and 2 give ids 2 and 3.
  EXPECT_EQ(page->lvFreeCompetitorsStartDrag(),
            (std::vector<registration::TDragRow>{{2, QStringLiteral("Смирнов")}, {3, QStringLiteral("Орлов")}}));
}

TEST_F(FreeCompetitorPageTest, PasteAddsNamesAndSavesWithoutRebuilding) {
  // Saves first, so that the file exists and matches the event; otherwise the comparison after the
  // empty paste would have nothing firm to compare with.
  event().save(std::string(), 0);
  const std::string reg = fileBytes(folder / "default.reg");
  const QStringList before = names();
  // The single letter without a line end adds no one, and a paste that adds no one must not write
  // the file.
  QGuiApplication::clipboard()->setText(QStringLiteral("A"));
  page->N7Click();
  EXPECT_EQ(names(), before);
  EXPECT_EQ(fileBytes(folder / "default.reg"), reg) << "nothing pasted, nothing written";

  // Seated after the last rebuild: no column until the next one.
  seat(addRun("Заезд", 0, 8), 2, 3, {});
  // Empty lines are skipped, but a line of three blanks becomes a name, and a tab within a line
  // stays part of the name.
  QGuiApplication::clipboard()->setText(QStringLiteral("Юдин\r\n\r\n   \r\nЗотов\tмл.\r\n"));
  page->N7Click();
  const QStringList pasted{QStringLiteral("Юдин"), QStringLiteral("   "), QStringLiteral("Зотов\tмл.")};
  EXPECT_EQ(names(), before + pasted);
  // Index 5 is the third pasted name after the three of the fixture, so the ids went on from 3 to
  // 6.
  EXPECT_EQ(event().freeCompetitor(5).id, 6);
  // Still four columns: the paste appended rows without looking at the runs again, so the run
  // seated above has not turned up.
  EXPECT_EQ(columnCaptions(page->lvFreeCompetitors).size(), 4);
  EXPECT_EQ(storedFreeCompetitors(), names());
}

// Adding, renaming and removing free competitors reach the event files at once.
TEST_F(FreeCompetitorPageTest, FreeCompetitorEditsAreSavedAtOnce) {
  // Real clicks need a visible page, so both tab controls are switched to it and the window is
  // shown before the first one.
  page->PageControl1->setCurrentWidget(page->Дополнительная);
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
  mainForm->show();
  QApplication::processEvents();
  QTest::mouseClick(page->bAddFreeCompetitor, Qt::LeftButton);
  EXPECT_EQ(page->lvFreeCompetitors->getSelectedItem(), 3);
  EXPECT_EQ(page->lvFreeCompetitors->getSelectedSubItem(), 1);
  EXPECT_EQ(storedFreeCompetitors(), names()) << "the new one";
  QLineEdit* editor = page->lvFreeCompetitors->EditControl;
  ASSERT_TRUE(editor->isVisible());
  // Selects the default name so that the letters replace it and do not follow it.
  editor->selectAll();
  // Letter by letter as a Russian keyboard gives them (QTest types Latin-1 only).
  for (QChar letter : QStringLiteral("Кузнецов"))
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(letter), Qt::NoModifier);
  // Enter commits the edit, and the commit is what saves the new name.
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(names().value(3), QStringLiteral("Кузнецов"));
  EXPECT_EQ(storedFreeCompetitors(), names()) << "renamed";

  // Rows 0 and 3 are Петров and the Кузнецов just added; the two between them must survive in the
  // list and on disk.
  selectRows(page->lvFreeCompetitors, {0, 3});
  prompts.answer = platform::TPromptAnswer::Yes;
  QTest::mouseClick(page->bRemoveFreeCompetitor, Qt::LeftButton);
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Смирнов"), QStringLiteral("Орлов")}));
  EXPECT_EQ(storedFreeCompetitors(), names()) << "removed";
}

TEST_F(FreeCompetitorPageTest, RemovingAsksEvenWithoutSelectionAndRebuilds) {
  seat(addRun("Заезд", 0, 8), 2, 3, {});
  selectRows(page->lvFreeCompetitors, {});
  prompts.answer = platform::TPromptAnswer::Yes;
  // Unlike the registration list, this one asks even when no row is selected. Yes then removes
  // nobody but still rebuilds the columns, which is how the new run comes to be shown.
  page->bRemoveFreeCompetitorClick();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, ansi("Точно удалить?"));
  EXPECT_EQ(prompts.shown[0].caption, ansi("Подтверждение"));
  EXPECT_EQ(page->lvFreeCompetitors->itemCount(), 3);
  // The run was added last, yet its column comes first among the results.
  EXPECT_EQ(columnCaptions(page->lvFreeCompetitors).value(2), QStringLiteral("Заезд"));

  // Петров and Орлов go. Смирнов has results in the qualification and in the final, so those two
  // columns stay.
  selectRows(page->lvFreeCompetitors, {0, 2});
  page->bRemoveFreeCompetitorClick();
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Смирнов")}));
  // Орлов's seat in "Заезд" now shows nowhere: its column went.
  EXPECT_EQ(columnCaptions(page->lvFreeCompetitors),
            (QStringList{QStringLiteral("#"), QStringLiteral("ФИО"), QStringLiteral("Квалификация"),
                         QStringLiteral("Финал")}));
}

// Runs deleted under the page (the event editor deleting a run or a group, the event being
// closed) must leave the result columns before anything repaints them or clicks a header.
TEST_F(FreeCompetitorPageTest, DestroyedRunsLeaveTheResultColumns) {
  // Does everything that reaches a run through a column: reads the rows, sorts by each header and
  // paints the page. A pointer to a deleted run left in the page would be used here.
  const auto touchEveryColumn = [&] {
    for (int row = 0; row < page->lvFreeCompetitors->itemCount(); ++row) page->lvFreeCompetitors->itemData(row);
    const int columns = static_cast<int>(page->lvFreeCompetitors->Columns().size());
    for (int column = 0; column < columns; ++column) page->lvFreeCompetitorsColumnClick(column);
    renderToPng(*page, QStringLiteral("registration_runs_destroyed"));
  };
  // The event editor deletes a run.
  prompts.answer = platform::TPromptAnswer::Yes;
  EventForm->loadEvent(&event());
  // Goes through the editor's own button, so the page learns of the deletion in the way it does in
  // the program.
  EventForm->tvEvent->setCurrentItem(EventForm->nodeOfRun(qualification));
  EventForm->bDeleteRunClick();
  ASSERT_EQ(group->runCount(), 2);
  // Without the qualification just one column is left, still represented by "Финал A".
  EXPECT_EQ(page->resultRuns, (std::vector<TRun*>{finalA}));
  touchEveryColumn();

  // Told afterwards, without a listener: only the pointer values are compared.
  event().setRunsDestroyedListener({});
  group->removeRun(finalA);
  // The run no longer exists at this point, so the pointer passed in may be compared but not
  // followed.
  page->runsDestroyed({finalA});
  // The column "Финал" does not vanish with its first run: "Финал B" takes its place.
  EXPECT_EQ(page->resultRuns, (std::vector<TRun*>{finalB}));
  // The header clicks left Смирнов (15 points in "Финал B") first.
  EXPECT_EQ(columnTexts(page->lvFreeCompetitors, 2), (QStringList{QStringLiteral("15"), QString(), QString()}));
  touchEveryColumn();

  // The event editor deletes the group.
  EventForm->loadEvent(&event());
  // The top-level item is the group, and deleting it takes along the last run that had a column.
  EventForm->tvEvent->setCurrentItem(EventForm->tvEvent->topLevelItem(0));
  EventForm->bDeleteGroupClick();
  ASSERT_EQ(event().groupCount(), 0);
  EXPECT_TRUE(page->resultRuns.empty());
  touchEveryColumn();

  // Closing the event lets go of every run; a rebuild without an event keeps no column.
  group = event().addGroup(ansi("Вторая"));
  // A run gets a column only through a seat tied to a free competitor, so one is added before the
  // rebuild to give the closing event something to let go of.
  seat(addRun("Заезд", 0, 8), 0, 1, {});
  page->bResultsRecalcClick();
  ASSERT_EQ(page->resultRuns.size(), 1u);
  mainForm->closeCurrentEvent();
  EXPECT_TRUE(page->resultRuns.empty());
  // Number and name are the fixed columns and remain without an event.
  EXPECT_EQ(columnCaptions(page->lvFreeCompetitors), (QStringList{QStringLiteral("#"), QStringLiteral("ФИО")}));
  page->bResultsRecalcClick();
  EXPECT_EQ(columnCaptions(page->lvFreeCompetitors), (QStringList{QStringLiteral("#"), QStringLiteral("ФИО")}));
  touchEveryColumn();
}

// The page as it sits in the main window's "Регистрация" page.
// F2 on a cell of one of the page's lists, a few letters typed, then something moves the rows
// (a real click on a button or a header, another event opened) before Enter: the edit lands
// on the class or competitor it was opened on, or nowhere.
TEST_F(RegistrationPageTest, AnOpenCellEditWritesOnlyToTheRowItOpenedOn) {
  enum TList { kClasses, kCompetitors, kFree };
  using platform::TPromptAnswer;
  // What is edited, what happens while the editor is open, and the column's texts at the end, from
  // which one can read where the edit went.
  struct Case {
    const char* what;
    TList list;
    int row, column;
    const char* typed;
    std::function<void()> meanwhile;
    TPromptAnswer answer;
    std::vector<const char*> texts;  // the column afterwards
  };
  // Returns the click as a function to be run later, since the editor must be open before the
  // button is pressed.
  const auto click = [](QPushButton* button) { return [button] { QTest::mouseClick(button, Qt::LeftButton); }; };
  // The click lands while another window is active: the focus does not move with it.
  const auto fromAnotherWindow = [this](std::function<void()> action) {
    // The other window lives only in the inner block, so it is gone before the main window is made
    // active again. Losing the focus therefore cannot be what ends the edit when the click
    // arrives.
    return [this, action] {
      {
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QApplication::setActiveWindow(&elsewhere);
        QApplication::processEvents();
        action();
      }
      mainForm->activateWindow();
      QApplication::setActiveWindow(mainForm);
    };
  };
  // A deleted row takes its edit along, while a refused deletion or a sort keeps it: the text ends
  // in "-Корр" beside the right name wherever the row went. After another event is opened no name
  // may carry it.
  const Case cases[] = {
      {"competitor deleted, Yes",
       kCompetitors,
       0,
       2,
       "-Корр",
       click(page->bRemoveCompetitor),
       TPromptAnswer::Yes,
       {"Антонов", "Белов", "Васин"}},
      {"competitor deleted, No",
       kCompetitors,
       0,
       2,
       "-Корр",
       click(page->bRemoveCompetitor),
       TPromptAnswer::No,
       {"Сидоров-Корр", "Антонов", "Белов", "Васин"}},
      {"sorted by the ФИО header",
       kCompetitors,
       0,
       2,
       "-Корр",
       [this] { clickHeader(page->lvCompetitors, 2); },
       TPromptAnswer::Yes,
       {"Антонов", "Белов", "Васин", "Сидоров-Корр"}},
      {"sorted by the ФИО header from another window",
       kCompetitors,
       0,
       2,
       "-Корр",
       fromAnotherWindow([this] { clickHeader(page->lvCompetitors, 2); }),
       TPromptAnswer::Yes,
       {"Антонов", "Белов", "Васин", "Сидоров-Корр"}},
      {"another event opened",
       kCompetitors,
       0,
       2,
       "-Корр",
       [this] {
         // The same people, stored sorted by name: another competitor in the edited row.
         openRegistrationEvent("{OTHER}");
         // Sorting puts Антонов into row 0, where Сидоров was being edited, and eventOpened makes
         // the list show it. An edit tied to the row number would change the wrong person.
         event().sortCompetitors(2);
         page->eventOpened();
       },
       TPromptAnswer::Yes,
       {"Антонов", "Белов", "Васин", "Сидоров"}},
      {"a class deleted under the class drop-down",
       kCompetitors,
       0,
       4,
       "",
       [this, click] {
         // Clicks the first class, "Взрослые", and then deletes it. Антонов loses his class name,
         // while the edited Сидоров must keep "Ю" although the choices of the drop-down have
         // shifted.
         QTest::mouseClick(page->lvClasses->viewport(), Qt::LeftButton, {},
                           page->lvClasses->visualRect(page->lvClasses->model()->index(0, 1)).center());
         click(page->bRemoveClass)();
       },
       TPromptAnswer::Yes,
       {"Ю", "UNKNWN", "Ю", ""}},
      {"class deleted, Yes", kClasses, 0, 1, "-2", click(page->bRemoveClass), TPromptAnswer::Yes, {"Юниоры"}},
      {"class added above it",
       kClasses,
       0,
       1,
       "-2",
       click(page->bAddClass),
       TPromptAnswer::Yes,
       {"Новый Класс", "Взрослые-2", "Юниоры"}},
      {"free competitor sorted by the ФИО header",
       kFree,
       0,
       1,
       "-Корр",
       [this] { clickHeader(page->lvFreeCompetitors, 1); },
       TPromptAnswer::Yes,
       {"Орлов", "Петров-Корр", "Смирнов"}},
      {"free competitor sorted by the ФИО header from another window",
       kFree,
       0,
       1,
       "-Корр",
       fromAnotherWindow([this] { clickHeader(page->lvFreeCompetitors, 1); }),
       TPromptAnswer::Yes,
       {"Орлов", "Петров-Корр", "Смирнов"}},
      {"free competitor deleted, Yes",
       kFree,
       0,
       1,
       "-Корр",
       click(page->bRemoveFreeCompetitor),
       TPromptAnswer::Yes,
       {"Смирнов", "Орлов"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder of its own for each case, so no edit of an earlier case is read back.
    openRegistrationEvent("{EDIT " + std::to_string(++n) + "}");
    for (const char* name : {"Петров", "Смирнов", "Орлов"}) event().addNamedFreeCompetitor(ansi(name));
    // The free competitors were added to the event behind the page's back, so the page has to be
    // filled again before a cell is clicked.
    page->eventOpened();
    TEditableListView* list = c.list == kClasses       ? page->lvClasses
                              : c.list == kCompetitors ? page->lvCompetitors
                                                       : page->lvFreeCompetitors;
    page->PageControl1->setCurrentWidget(c.list == kFree ? page->Дополнительная : page->TabSheet1);
    mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
    mainForm->show();
    // The checks on the focus below need an active main window, and the pending events have to be
    // handled before the first click.
    mainForm->activateWindow();
    QApplication::setActiveWindow(mainForm);
    QApplication::processEvents();
    prompts.answer = c.answer;

    // The click makes the cell current, and F2 then opens the editor on exactly that cell.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(c.row, c.column)).center());
    QTest::keyClick(list, Qt::Key_F2);
    // Tag 2 marks a column edited through a drop-down; the others use the line editor.
    if (list->columnTag(c.column) == 2) {
      // The drop-down's list closes without a choice (a click beside it): the cell's own
      // item stays chosen.
      list->EditCombo->hidePopup();
      // Closing the drop-down's list may leave the main window inactive, so it is made active
      // again before the focus is checked.
      mainForm->activateWindow();
      QApplication::setActiveWindow(mainForm);
      QApplication::processEvents();
      ASSERT_EQ(QApplication::focusWidget(), list->EditCombo);
    } else {
      ASSERT_EQ(QApplication::focusWidget(), list->EditControl);
      // Nothing is selected first: the letters are added to the text in the cell, which is why the
      // expected names keep their beginning.
      typeKeys(list->EditControl, QString::fromUtf8(c.typed));
    }
    c.meanwhile();
    QApplication::processEvents();
    // Enter in the editor when it is still open; the new class's editor writes its own name.
    if (list->isEditing()) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    // Whatever happened in between, no editor may stay open, since the next case refills the same
    // lists.
    EXPECT_FALSE(list->isEditing());
    EXPECT_EQ(columnTexts(list, c.column), utf8List(c.texts));
  }
}

// The page is laid out only once its tab is in front and the window is shown, so this happens
// before the picture is taken.
QString renderPage(TregistrationForm& page, const QString& name) {
  mainForm->mainPageControl->setCurrentWidget(mainForm->tsRegPage);
  mainForm->show();
  QApplication::processEvents();
  return renderToPng(page, name);
}

TEST_F(FreeCompetitorPageTest, AdditionalTabRendered) {
  page->PageControl1->setCurrentWidget(page->Дополнительная);
  EXPECT_EQ(page->PageControl1->tabText(1), QStringLiteral("Дополнительная"));
  EXPECT_EQ(page->Дополнительная->objectName(), QStringLiteral("Дополнительная"));
  // The picture itself is not compared; the test needs only a result that is not empty.
  EXPECT_FALSE(renderPage(*page, QStringLiteral("registration_additional_tab")).isEmpty());
}

TEST_F(RegistrationPageTest, MainTabRenderedWithAnEvent) {
  openRegistrationEvent();
  // The page is a form of its own that has to sit inside the main window's panel, or the picture
  // would show it apart from the tab.
  EXPECT_EQ(page->parentWidget(), mainForm->regPanel);
  EXPECT_EQ(page->PageControl1->tabText(0), QStringLiteral("Основная"));
  EXPECT_FALSE(renderPage(*page, QStringLiteral("registration_main_tab")).isEmpty());
}

}  // namespace
