// Editing the registry as the registration page does: typed numbers and their messages, the
// transponder-conflict list, unique short names, sorting, removal and free competitors.

#include <gtest/gtest.h>

#include <set>

#include "event/TSportEvent.h"
#include "platform/FileSystem.h"
#include "tests/PromptRecorder.h"
#include "tests/TempDir.h"
#include "tests/event/EventTestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::ansi;

int kOwner = 0;  // its address stands for the owner window

// Each test gets its own directory, event and prompt recorder, so a file or message seen in a test
// comes from that test alone.
class RegistryEditing : public ::testing::Test {
 protected:
  // The last argument names the directory in which evtBytes() later looks for default.evt. It is
  // built from dir, so dir must already exist when event is constructed.
  RegistryEditing() : event("", fs::path(), &kOwner, (dir.path() / "event").string()) {}

  // A registration with the given start number, name and transponder; returns its row.
  int registerCompetitor(const std::string& number, const std::string& name, const std::string& transponder) {
    // A new competitor goes to the end of the registry, so its row is the count less one.
    event.addCompetitor();
    const int row = event.competitorCount() - 1;
    event.setCompetitorField(number, row, 1, -1);
    event.setCompetitorField(ansi(name), row, 2, -1);
    // The transponder is typed last because this edit can raise the conflict message, which lists
    // the start number and name; both must be set by then.
    event.setCompetitorField(transponder, row, 5, -1);
    return row;
  }

  // The result of readFile is not looked at: bytes starts empty, so a missing file reads as empty
  // text. The tests take empty to mean that nothing was saved.
  std::string evtBytes() const {
    std::string bytes;
    platform::readFile(dir.path() / "event" / "default.evt", bytes);
    return bytes;
  }

  // Members are initialised in declaration order, whatever the constructor lists, so dir has to
  // stay above event.
  TempDir dir;
  PromptRecorder prompts;
  TSportEvent event;
};

TEST_F(RegistryEditing, TypedNumbersAreCheckedAndTheEventIsSavedEitherWay) {
  struct Case {
    int column;
    const char* text;
    bool accepted;
    int value;  // the field afterwards
  };
  // The cases run in order on one competitor, so a refused text must leave the value of the case
  // before: "ab" still shows the 5 typed as "+5". A leading blank or sign is accepted, a trailing
  // blank is not. 2147483648 is one above the largest 32-bit int; the smallest is written as
  // -2147483647 - 1 because the literal 2147483648 does not fit an int.
  const Case cases[] = {
      {1, "12", true, 12},
      {1, " 7", true, 7},
      {1, "-3", true, -3},
      {1, "+5", true, 5},
      {1, "ab", false, 5},
      {1, "", false, 5},
      {1, "12 ", false, 5},
      {1, "2147483648", false, 5},
      {1, "0x10", false, 5},
      {5, "4711", true, 4711},
      {5, "47a", false, 4711},
      {5, "-2147483648", true, -2147483647 - 1},
      {5, "99999999999", false, -2147483647 - 1},
  };
  event.addCompetitor();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in column " + std::to_string(c.column));
    prompts.shown.clear();
    // Without the file of the previous case, any bytes found below were written by this edit.
    fs::remove(dir.path() / "event" / "default.evt");
    // The return value tells only that the row was valid: it is 0 for a refused text too, and the
    // refusal shows in the message.
    EXPECT_EQ(event.setCompetitorField(c.text, 0, c.column, -1), 0);
    const TCompetitorInfo* competitor = event.getCompetitor(0);
    EXPECT_EQ(c.column == 1 ? competitor->getNumber() : competitor->getTransponder(), c.value);
    EXPECT_FALSE(evtBytes().empty());  // saved in every case
    if (c.accepted) {
      EXPECT_TRUE(prompts.shown.empty());
      continue;
    }
    // Stops the test here if no message came, since the lines below read element 0.
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text,
              ansi(c.column == 1 ? "Неверно указан стартовый номер!" : "Неверно указан номер датчика!"));
    EXPECT_EQ(prompts.shown[0].caption, ansi("Ошибка"));
    EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Error);
    EXPECT_EQ(prompts.shown[0].owner, &kOwner);
  }
}

TEST_F(RegistryEditing, RowsOutOfRangeChangeAndSaveNothing) {
  event.addCompetitor();
  event.addClass("c");
  // With one competitor and one class only row 0 exists; 1 is the first row past the end.
  for (int row : {-1, 1, 1000}) {
    EXPECT_EQ(event.setCompetitorField("5", row, 1, -1), -1);
    EXPECT_EQ(event.setClassField("x", row, 1, -1), -1);
    EXPECT_EQ(event.removeClass(row), -1);
    event.removeCompetitor(row);
  }
  EXPECT_EQ(event.competitorCount(), 1);
  EXPECT_EQ(event.classCount(), 1);
  // Empty although addCompetitor and addClass ran above, so adding a row does not write the file
  // by itself.
  EXPECT_TRUE(evtBytes().empty());
  // Indexes from the page's drop-down lists must be valid: a bad one changes nothing.
  EXPECT_THROW(event.setCompetitorField("", 0, 4, 1), std::out_of_range);
  // In column 4 the last argument is an index into the class list, not a class id, so -1 is
  // refused here although it is the id of "no class".
  EXPECT_THROW(event.setCompetitorField("", 0, 4, -1), std::out_of_range);
  EXPECT_THROW(event.setClassField("", 0, 4, 0), std::out_of_range);  // the store is empty
  EXPECT_EQ(event.getCompetitor(0)->getClassId(), -1);
  EXPECT_TRUE(evtBytes().empty());
  // There are no free competitors yet, so even index 0 throws.
  EXPECT_THROW(event.freeCompetitor(0), std::out_of_range);
}

TEST_F(RegistryEditing, TransponderConflictsAreListed) {
  registerCompetitor("7", "Иванов", "55");
  EXPECT_TRUE(prompts.shown.empty());
  // The second holder of 55 triggers the message; the first one alone did not.
  registerCompetitor("12", "Петров", "55");
  ASSERT_EQ(prompts.shown.size(), 1u);
  const std::string head = ansi("Датчик № 55 зарегистрирован для участников:\r\n\r\n");
  const std::string tail = ansi("\r\nОдновременное участние в заезде с одинаковыми датчиками недопустимо");
  // One line for each holder, in registry order and each ended by a line break; the tail adds the
  // blank line.
  EXPECT_EQ(prompts.shown[0].text, head + ansi("7 - Иванов\r\n12 - Петров\r\n") + tail);
  EXPECT_EQ(prompts.shown[0].caption, ansi("Внимание!"));
  EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Warning);
  EXPECT_EQ(prompts.shown[0].owner, &kOwner);
  // The conflicting value stays.
  EXPECT_EQ(event.getCompetitor(1)->getTransponder(), 55);

  registerCompetitor("3", "Сидоров", "55");
  ASSERT_EQ(prompts.shown.size(), 2u);
  // The list names every holder of the number, not just the newest pair.
  EXPECT_EQ(prompts.shown[1].text, head + ansi("7 - Иванов\r\n12 - Петров\r\n3 - Сидоров\r\n") + tail);
}

// Transponder 0 means none, so any number of competitors may share it. The rule holds when 0 is
// typed over 0 and when the check is called directly for row 0.
TEST_F(RegistryEditing, NoTransponderIsNoConflict) {
  for (int i = 0; i < 3; ++i) registerCompetitor(std::to_string(i), "N", "0");
  event.setCompetitorField("0", 2, 5, -1);
  event.checkTransponderConflict(0, &kOwner);
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(RegistryEditing, ShortNamesAreMadeUnique) {
  for (const char* name : {"a", "b", "c", "d"}) event.addClass(name);
  // Column 1 is the name and column 2 the short name. All three names derive SK; the first keeps
  // it and later ones get the lowest free number from 2 on.
  event.setClassField("Super Kart", 0, 1, -1);
  event.setClassField("Speed King", 1, 1, -1);
  event.setClassField("Sprint Kids", 2, 1, -1);
  EXPECT_EQ(event.getClass(0)->getShortName(), u"SK");
  EXPECT_EQ(event.getClass(1)->getShortName(), u"SK2");
  EXPECT_EQ(event.getClass(2)->getShortName(), u"SK3");

  // A typed short name is kept as typed, even when another class has it.
  event.setClassField("SK", 3, 2, -1);
  EXPECT_EQ(event.getClass(3)->getShortName(), u"SK");
  EXPECT_EQ(event.getClass(3)->isShortNameCustom(), 1);
  // Renaming drops the protection and makes it unique again.
  event.setClassField("Small Kart", 3, 1, -1);
  // SK, SK2 and SK3 belong to the other classes by now, so the next free one is SK4.
  EXPECT_EQ(event.getClass(3)->getShortName(), u"SK4");
  EXPECT_EQ(event.getClass(3)->isShortNameCustom(), 0);
  // Clearing the cell restores the derived, unique short name.
  event.setClassField("X", 1, 2, -1);
  event.setClassField("", 1, 2, -1);
  // SK is still held by class 0, but SK2 became free when X was typed, so the class gets it back.
  EXPECT_EQ(event.getClass(1)->getShortName(), u"SK2");
  EXPECT_EQ(event.getClass(1)->isShortNameCustom(), 0);
  // Empty names are valid classes; their short names are made unique as well.
  EXPECT_EQ(event.setClassField("", 0, 1, -1), 0);
  EXPECT_EQ(event.getClass(0)->getShortName(), u"");
  event.setClassField("", 2, 1, -1);
  // Class 0 already holds the empty short name, so the number is added to an empty text and only
  // "2" remains.
  EXPECT_EQ(event.getClass(2)->getShortName(), u"2");
}

TEST_F(RegistryEditing, ClassesSortByIdDescending) {
  // Nothing to sort gives -1; the four classes below give 3.
  EXPECT_EQ(event.sortClasses(), -1);
  event.addClass("0");
  event.addClass("1");
  event.addClass("2");
  event.addClass("3");
  // Leaves a gap in the ids, so the expected order can only come from the ids themselves.
  event.removeClass(2);
  event.load(std::string());  // brings "Без класса"
  std::vector<int> ids;
  EXPECT_EQ(event.sortClasses(), 3);
  for (int i = 0; i < event.classCount(); ++i) ids.push_back(event.getClass(i)->getId());
  EXPECT_EQ(ids, (std::vector<int>{3, 1, 0, -1}));
}

TEST_F(RegistryEditing, RemovingAClassKeepsItsCompetitorsClassId) {
  event.addClass("a");
  event.addClass("b");
  event.addCompetitor();
  // Picks the class at index 1, whose id is also 1; the competitor stores the id.
  event.setCompetitorField("", 0, 4, 1);
  EXPECT_EQ(event.removeClass(1), 1);
  EXPECT_EQ(event.getCompetitor(0)->getClassId(), 1);
  // The competitor now refers to an id that no class has, and the name lookup answers with this
  // fixed text.
  EXPECT_EQ(event.getClassName(1), "UNKNWN");
  EXPECT_NE(evtBytes(), "");
}

TEST_F(RegistryEditing, SortingCompetitors) {
  struct Row {
    const char* number;
    const char* name;
    const char* model;
    int classIndex;  // -1: no class
    const char* transponder;
  };
  const Row rows[] = {{"5", "борис", "Tony", 1, "30"},
                      {"2", "Елена", "", -1, "10"},
                      {"9", "ёлка", "tony", 0, "20"},
                      {"1", "Алексей", "Birel", 1, "40"},
                      {"4", "", "Tony", -1, "0"}};
  event.addClass("A");
  event.addClass("B");
  for (const Row& r : rows) {
    const int row = registerCompetitor(r.number, r.name, r.transponder);
    event.setCompetitorField(r.model, row, 3, -1);
    // Rows without a class skip this edit and keep the default id -1, because index -1 would
    // throw.
    if (r.classIndex >= 0) event.setCompetitorField("", row, 4, r.classIndex);
  }
  // The start numbers are all different, so the list of them identifies the row order after each
  // sort.
  const auto numbers = [&] {
    std::vector<int> result;
    for (int i = 0; i < event.competitorCount(); ++i) result.push_back(event.getCompetitor(i)->getNumber());
    return result;
  };
  event.sortCompetitors(1);
  EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 4, 5, 9}));
  // Case is ignored and ё follows е; the empty name comes first.
  event.sortCompetitors(2);
  EXPECT_EQ(numbers(), (std::vector<int>{4, 1, 5, 2, 9}));
  // Models: empty first, Tony and tony alike (then by number).
  event.sortCompetitors(3);
  EXPECT_EQ(numbers(), (std::vector<int>{2, 1, 4, 5, 9}));
  // No class (-1) first, each class by start number.
  event.sortCompetitors(4);
  // Numbers 2 and 4 have no class, 9 is in class A, and 1 and 5 are in class B.
  EXPECT_EQ(numbers(), (std::vector<int>{2, 4, 9, 1, 5}));
  event.sortCompetitors(5);
  // By transponder: 0, 10, 20, 30, 40.
  EXPECT_EQ(numbers(), (std::vector<int>{4, 2, 9, 5, 1}));
  fs::remove(dir.path() / "event" / "default.evt");
  // Column 0 sorts nothing, so the order of the previous sort must remain.
  event.sortCompetitors(0);
  EXPECT_EQ(numbers(), (std::vector<int>{4, 2, 9, 5, 1}));
  EXPECT_FALSE(evtBytes().empty());  // saved all the same
  // The lookups follow the new order.
  EXPECT_EQ(event.competitorIndexById(event.findCompetitorByTransponder(30)->getId()), 3);
  EXPECT_EQ(event.competitorIndexById(99), -1);
}

TEST_F(RegistryEditing, RemovingACompetitorTakesItOutOfEveryRun) {
  registerCompetitor("1", "A", "101");
  registerCompetitor("2", "B", "102");
  Vantor::TGroup* group = event.addGroup("g");
  TRun* first = event.addRun(group, "r1");
  // The second run sits in another group, so the removal has to reach beyond one group.
  TRun* second = event.addRun(event.addGroup("h"), "r2");
  for (TRun* run : {first, second}) {
    run->addCompetitor(0, "A");
    run->addCompetitor(1, "B");
  }
  EXPECT_EQ(event.isCompetitorInAnyRun(0), 1);
  event.removeCompetitor(0);
  EXPECT_EQ(event.competitorCount(), 1);
  // The question is asked by id, not by row: row 0 now holds B, who is still in both runs, yet id
  // 0 is found in none.
  EXPECT_EQ(event.isCompetitorInAnyRun(0), 0);
  EXPECT_EQ(first->competitorCount(), 1);
  EXPECT_EQ(second->competitorCount(), 1);
  EXPECT_EQ(second->getCompetitor(0)->getId(), 1);
}

TEST_F(RegistryEditing, UpdatingRunsRefreshesEntriesAndKeepsTheirNames) {
  registerCompetitor("1", "A", "101");
  TRun* first = event.addRun(event.addGroup("g"), "r1");
  TRun* second = event.addRun(event.getGroup(0), "r2");
  // The entry gets a name other than the registry's "A", so an update that copied the name too
  // would show.
  first->addCompetitor(0, "Seat name");
  second->addCompetitor(0, "Other");
  event.setCompetitorField("77", 0, 1, -1);
  event.setCompetitorField("202", 0, 5, -1);
  // Carries the number and transponder of registry row 0 into its entry in both runs.
  event.updateCompetitorInRuns(0);
  for (TRun* run : {first, second}) {
    ASSERT_EQ(run->competitorCount(), 1);
    EXPECT_EQ(run->getCompetitor(0)->getNumber(), 77);
    EXPECT_EQ(run->getCompetitor(0)->getTransponder(), 202u);
  }
  EXPECT_EQ(first->getCompetitor(0)->getName(), "Seat name");
  EXPECT_EQ(second->getCompetitor(0)->getName(), "Other");
}

TEST_F(RegistryEditing, FreeCompetitorsGetIdsNoOtherHas) {
  for (const char* name : {"A", "B", "C"}) event.addNamedFreeCompetitor(name);
  event.addFreeCompetitor();
  ASSERT_EQ(event.freeCompetitorCount(), 4);
  EXPECT_EQ(event.freeCompetitor(3).name, ansi("Новый участник"));
  std::set<int> ids;
  for (int i = 0; i < 4; ++i) ids.insert(event.freeCompetitor(i).id);
  // A set drops duplicates, so four elements mean four different ids.
  EXPECT_EQ(ids.size(), 4u);

  EXPECT_EQ(event.removeFreeCompetitor(3), 3);
  // The index comes back unchanged even when no such row exists, so the result does not tell
  // whether anything was removed.
  EXPECT_EQ(event.removeFreeCompetitor(7), 7);
  EXPECT_EQ(event.removeFreeCompetitor(-1), -1);
  event.addNamedFreeCompetitor("D");
  // D takes row 3 again, while ids still contains the id of the competitor removed from there.
  EXPECT_EQ(ids.count(event.freeCompetitor(3).id), 0u);  // the removed id is not given again

  event.setFreeCompetitorName(0, "renamed");
  // A row out of range is ignored.
  event.setFreeCompetitorName(9, "nothing");
  EXPECT_EQ(event.freeCompetitor(0).name, "renamed");
}

TEST_F(RegistryEditing, FreeCompetitorsSortByNameBytes) {
  for (const char* name : {"b", "B", "", "ab", "a", "Я"}) event.addNamedFreeCompetitor(ansi(name));
  event.sortFreeCompetitors(0, nullptr);  // no sort
  EXPECT_EQ(event.freeCompetitor(0).name, "b");
  // Bytes compare as unsigned; as signed values the Cyrillic letter would be negative and come
  // before the Latin ones.
  event.sortFreeCompetitors(1, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < event.freeCompetitorCount(); ++i) names.push_back(event.freeCompetitor(i).name);
  // Upper case before lower case, Cyrillic (bytes above 0x7F) after Latin.
  EXPECT_EQ(names, (std::vector<std::string>{"", "B", "a", "ab", "b", ansi("Я")}));
  event.sortFreeCompetitors(2, nullptr);  // a result sort without a run does nothing
  // The order of the name sort is still in place, with the empty name first.
  EXPECT_EQ(event.freeCompetitor(0).name, "");
}

}  // namespace
