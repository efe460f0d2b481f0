/*
 * Checks the store of points schemes through its file points.sc and through its lookups.
 * Constructing a store loads the file, and adding, updating or deleting a known scheme saves at
 * once. Tests therefore compare the raw bytes with fileOf, or open a second store on the same
 * folder and compare the two with schemasOf. Damaged content has to be planted with writeFile
 * before the store is constructed. The last tests cover the text of numbers, first formatPoints
 * alone and then a store under a locale with a decimal comma.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "event/TPointsSchemas.h"
#include "platform/Cp1251.h"
#include "platform/FileSystem.h"
#include "tests/TempDir.h"

using platform::ansi;

namespace {

using namespace std::string_literals;

std::string fileOf(const TempDir& dir) {
  std::string bytes;
  platform::readFile(dir.path() / "points.sc", bytes);
  return bytes;
}

void writeFile(const TempDir& dir, const std::string& bytes) {
  // ASSERT_TRUE needs a function returning void, and its failure leaves only this helper: the
  // calling test is marked as failed but runs on.
  ASSERT_TRUE(platform::saveFileAtomically(dir.path() / "points.sc", bytes));
}

std::vector<TPointsScheme> schemasOf(const TPointsSchemas& store) {
  std::vector<TPointsScheme> result;
  // The schemes are copied, so the result is a snapshot that later changes to the store do not
  // touch. The index stays below schemaCount, where getSchema does not return null.
  for (std::int32_t i = 0; i < store.schemaCount(); ++i) result.push_back(*store.getSchema(i));
  return result;
}

}  // namespace

// Built by hand from the file's format: LF lines, the name, a zero byte, ",id", ",%.2f" per place.
TEST(PointsSchemas, GoldenBytes) {
  TempDir dir;
  TPointsSchemas store(dir.path());
  // 12.345f is stored as slightly more than 12.345, so two decimals give 12.35.
  store.addSchema("F1", {25, 18, 15.5f, 0.1f, 12.345f});
  store.addSchema(ansi("Кубок, этап 1"), {});
  // The s suffix keeps the zero bytes inside the literals; as plain C strings they would end at
  // the first one. The commas in the second name need no escaping, because the zero byte ends the
  // name and the fields start after it.
  const std::string expected =
      "LASTID:2\n"
      "F1\0,1,25.00,18.00,15.50,0.10,12.35\n"s +
      ansi("Кубок, этап 1") + "\0,2\n"s;
  EXPECT_EQ(fileOf(dir), expected);
  EXPECT_EQ(store.fileBytes(), expected);
}

TEST(PointsSchemas, RoundTripThroughTheFile) {
  TempDir dir;
  TPointsSchemas store(dir.path());
  store.addSchema(ansi("Кубок, этап 1, A,B"), {25, 18.5f, 0.1f});
  store.addSchema("", {});
  store.addSchema("x", {12.345f, -1.5f});
  // Removing the middle scheme leaves ids 1 and 3, so the reread store must take ids from the file
  // and not number the lines.
  store.deleteSchema(2);

  TPointsSchemas reread(dir.path());
  EXPECT_EQ(reread.lastId(), 3);
  const std::vector<TPointsScheme> expected = {
      {1, ansi("Кубок, этап 1, A,B"), {25, 18.5f, 0.1f}},
      {3, "x", {12.35f, -1.5f}},  // values come back rounded to two decimals
  };
  EXPECT_EQ(schemasOf(reread), expected);
}

// Over generated stores: reading back what was saved gives the same store.
TEST(PointsSchemas, PropertySaveThenLoadIsIdentity) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(7051);
  for (int round = 0; round < 200; ++round) {
    TempDir dir;
    TPointsSchemas store(dir.path());
    const int count = std::uniform_int_distribution<int>(0, 6)(rng);
    for (int s = 0; s < count; ++s) {
      std::string name;
      const int length = std::uniform_int_distribution<int>(0, 20)(rng);
      for (int i = 0; i < length; ++i) {
        char c = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(rng));
        // Zero is left out by the range above, and line breaks are replaced here, because the
        // store changes those bytes itself, as NamesCannotBreakTheFile shows. Using a comma
        // instead makes the field separator more frequent in names.
        if (c == '\n' || c == '\r') c = ',';
        name += c;
      }
      std::vector<float> points;
      const int places = std::uniform_int_distribution<int>(0, 12)(rng);
      // Values are whole hundredths from -1000.00 to 1000.00, so the two decimals in the file lose
      // nothing; finer values would come back rounded.
      for (int i = 0; i < places; ++i)
        points.push_back(static_cast<float>(std::uniform_int_distribution<int>(-100000, 100000)(rng)) / 100.0f);
      store.addSchema(name, points);
      // A scheme was just added, so index 0 exists. Deletions leave gaps in the ids and can leave
      // the counter above all remaining ones, which the lastId check below depends on.
      if (rng() % 4 == 0) store.deleteSchema(store.getSchema(0)->id);
    }
    TPointsSchemas reread(dir.path());
    ASSERT_EQ(schemasOf(reread), schemasOf(store)) << "round " << round;
    ASSERT_EQ(reread.lastId(), store.lastId()) << "round " << round;
  }
}

TEST(PointsSchemas, DamagedFilesLoadWithoutFailing) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<TPointsScheme> schemas;
    // The expected counter is the larger of the LASTID value and the highest id loaded: 4 with id
    // 12 gives 12, while 9 with id 3 stays 9.
    std::int32_t lastId;
  };
  const std::string longName(10000, 'n');
  // The zero byte decides what a line is: with one it is a scheme, even if its name looks like the
  // counter; without one, a line that is not the counter is skipped, and its id does not raise
  // lastId. An id that does not scan becomes 0. Values that do not scan, are not finite or
  // overflow a float are dropped and the later ones move up, so "x,2.50,,3" gives places 2.5 and
  // 3.
  const std::vector<Case> cases = {
      {"empty file", "", {}, 0},
      {"counter only", "LASTID:7\n", {}, 7},
      {"counter not a number", "LASTID:abc\n", {}, 0},
      {"negative counter", "LASTID:-5\n", {}, 0},
      {"blank lines", "\n\nLASTID:3\n\n", {}, 3},
      {"line without the zero byte", "No zero byte,4,1.00\nLASTID:2\n", {}, 2},
      {"id not a number", "A\0,abc,1.00,2.00\n"s, {{0, "A", {1, 2}}}, 0},
      {"values that do not scan", "A\0,5,x,2.50,,3\n"s, {{5, "A", {2.5f, 3}}}, 5},
      {"no id at all", "A\0\n"s, {{0, "A", {}}}, 0},
      {"nan, inf and overflow", "A\0,5,nan,inf,1e50,-inf,4\n"s, {{5, "A", {4}}}, 5},
      {"counter above the ids", "LASTID:9\nA\0,3\n"s, {{3, "A", {}}}, 9},
      {"counter below an id", "A\0,12\nLASTID:4\n"s, {{12, "A", {}}}, 12},
      {"name that looks like the counter", "LASTID:1\nLASTID:5\0,3,1.00\n"s, {{3, "LASTID:5", {1}}}, 3},
      {"CR LF lines", "LASTID:2\r\nA\0,2,1.50\r\n"s, {{2, "A", {1.5f}}}, 2},
      {"last line without line feed", "LASTID:1\nA\0,1,2.00"s, {{1, "A", {2}}}, 1},
      {"long line", longName + "\0,1,1.00\n"s, {{1, longName, {1}}}, 1},
      {"zero byte among the values", "A\0,1,2.00\0,3.00\n"s, {{1, "A", {2, 3}}}, 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir, c.bytes);
    TPointsSchemas store(dir.path());
    EXPECT_EQ(schemasOf(store), c.schemas) << c.name;
    EXPECT_EQ(store.lastId(), c.lastId) << c.name;
  }
}

TEST(PointsSchemas, MissingFileOrFolder) {
  TempDir dir;
  TPointsSchemas store(dir.path());
  EXPECT_EQ(store.schemaCount(), 0);
  EXPECT_EQ(store.lastId(), 0);
  store.addSchema("A", {1});  // a save creates the file
  EXPECT_EQ(fileOf(dir), "LASTID:1\nA\0,1,1.00\n"s);

  // A folder that cannot be written: the store changes in memory, nothing is written.
  TPointsSchemas nowhere(dir.path() / "no such folder");
  // The add still takes effect in memory; only saveSchemas reports the failure, and it does not
  // create the folder.
  nowhere.addSchema("B", {2});
  EXPECT_EQ(nowhere.schemaCount(), 1);
  EXPECT_FALSE(nowhere.saveSchemas());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no such folder"));

  // Braces are needed: with parentheses this line would declare a function.
  TPointsSchemas inMemory{std::filesystem::path()};
  inMemory.addSchema("C", {});
  EXPECT_EQ(inMemory.schemaCount(), 1);
  EXPECT_FALSE(inMemory.saveSchemas());
}

TEST(PointsSchemas, IdsAreGivenOnceAndNeverReused) {
  TempDir dir;
  TPointsSchemas store(dir.path());
  store.addSchema("A", {});
  store.addSchema("B", {});
  EXPECT_EQ(store.getSchema(0)->id, 1);
  EXPECT_EQ(store.getSchema(1)->id, 2);
  // "LASTID:2\n" is nine characters long, so this compares just the counter line.
  EXPECT_EQ(fileOf(dir).substr(0, 9), "LASTID:2\n");
  store.deleteSchema(2);
  store.addSchema("C", {});
  EXPECT_EQ(store.getSchema(1)->id, 3);
  // A fresh store reads the file, which shows that the counter was saved and not only kept in
  // memory.
  EXPECT_EQ(TPointsSchemas(dir.path()).lastId(), 3);
  store.deleteSchema(3);
  store.deleteSchema(3);  // unknown now: nothing happens
  EXPECT_EQ(TPointsSchemas(dir.path()).lastId(), 3) << "deleting never lowers the counter";
  EXPECT_EQ(store.schemaCount(), 1);
}

// A damaged counter at the largest id cannot be increased: the new schema takes the
// smallest id that no schema holds.
TEST(PointsSchemas, CounterAtItsEnd) {
  TempDir dir;
  writeFile(dir, "LASTID:1\nA\0,1\nB\0,2147483647\nC\0,3\n"s);
  TPointsSchemas store(dir.path());
  // The counter line says 1, but the id of B lifts it to the maximum on loading.
  ASSERT_EQ(store.lastId(), std::numeric_limits<std::int32_t>::max());
  store.addSchema("D", {});
  EXPECT_EQ(store.getSchema(3)->id, 2);
  store.addSchema("E", {});
  // D took 2, the first gap; now 1, 2 and 3 are held, so E gets 4.
  EXPECT_EQ(store.getSchema(4)->id, 4);
}

TEST(PointsSchemas, NamesCannotBreakTheFile) {
  TempDir dir;
  TPointsSchemas store(dir.path());
  store.addSchema("a\nLASTID:99\r\nb", {1});
  store.addSchema("ab\0cd"s, {2});
  // Each CR or LF becomes one space, hence two before the b. Left as it was, the middle of the
  // name would form a line of its own and load as counter 99; the lastId of 2 at the end rules
  // that out.
  EXPECT_EQ(store.getSchemaName(0), "a LASTID:99  b");
  // A zero byte would end the name early in the file, so the name is cut there in memory too and
  // both agree.
  EXPECT_EQ(store.getSchemaName(1), "ab");
  store.updateSchema({2, "x\ry", {3}});
  EXPECT_EQ(store.getSchemaName(1), "x y");
  TPointsSchemas reread(dir.path());
  EXPECT_EQ(schemasOf(reread), schemasOf(store));
  EXPECT_EQ(reread.lastId(), 2);
}

TEST(PointsSchemas, UpdateAndDelete) {
  TempDir dir;
  TPointsSchemas store(dir.path());
  store.addSchema("A", {1});
  store.addSchema("B", {2});
  store.addSchema("C", {3});

  // An unknown id leaves the file untouched.
  writeFile(dir, "untouched");
  // The store still holds three schemes in memory, so any save would replace the planted text.
  store.updateSchema({9, "Z", {9}});
  EXPECT_EQ(fileOf(dir), "untouched");
  store.deleteSchema(9);
  EXPECT_EQ(fileOf(dir), "untouched");

  store.updateSchema({2, "B2", {5, 4}});
  EXPECT_EQ(schemasOf(store), (std::vector<TPointsScheme>{{1, "A", {1}}, {2, "B2", {5, 4}}, {3, "C", {3}}}));
  // An update keeps the scheme's place in the order and leaves the counter alone. The whole file
  // is rewritten from memory, so nothing of the planted text remains.
  EXPECT_EQ(fileOf(dir), "LASTID:3\nA\0,1,1.00\nB2\0,2,5.00,4.00\nC\0,3,3.00\n"s);
  store.deleteSchema(1);
  EXPECT_EQ(schemasOf(store), (std::vector<TPointsScheme>{{2, "B2", {5, 4}}, {3, "C", {3}}}));
  EXPECT_EQ(schemasOf(TPointsSchemas(dir.path())), schemasOf(store));
}

TEST(PointsSchemas, LookupsAndPointsForPlace) {
  TempDir dir;
  TPointsSchemas store(dir.path());
  store.addSchema("A", {25, 18, 15});
  store.addSchema("B", {0.5f, 1.25f});
  store.addSchema("Empty", {});

  EXPECT_EQ(store.getSchemaName(1), "B");
  // The display text drops needless decimals, unlike the file, which would hold 25.00,18.00,15.00.
  EXPECT_EQ(store.getSchemaPointsText(0), "25,18,15");
  EXPECT_EQ(store.getSchemaPointsText(1), "0.5,1.25");
  EXPECT_EQ(store.getSchemaPointsText(2), "");
  EXPECT_THROW(store.getSchemaName(3), std::out_of_range);
  EXPECT_THROW(store.getSchemaName(-1), std::out_of_range);
  EXPECT_THROW(store.getSchemaPointsText(3), std::out_of_range);
  EXPECT_EQ(store.getSchema(-1), nullptr);
  EXPECT_EQ(store.getSchema(3), nullptr);
  // findSchema takes an id and getSchema an index, so id 2 is the scheme at index 1.
  EXPECT_EQ(store.findSchema(2), store.getSchema(1));
  EXPECT_EQ(store.findSchema(7), nullptr);

  struct Case {
    std::int32_t id;
    std::int32_t place;
    float points;
  };
  // Places count from zero: place 2 of 25, 18, 15 gives 15 and place 3 gives 0. Negative or huge
  // places and unknown ids give 0 as well, without an exception.
  for (const Case& c : {Case{1, 0, 25}, Case{1, 2, 15}, Case{1, 3, 0}, Case{1, -1, 0}, Case{2, 1, 1.25f}, Case{3, 0, 0},
                        Case{7, 0, 0}, Case{-1, 0, 0}, Case{1, 1 << 30, 0}})
    EXPECT_EQ(store.pointsForPlace(c.id, c.place), c.points) << c.id << " " << c.place;
}

TEST(FormatPoints, Texts) {
  struct Case {
    float value;
    const char* text;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Whole values print without decimals, exact tenths with one, and the rest with two. The values
  // around 2147483648 must not be squeezed through a 32-bit integer.
  for (const Case& c : {
           Case{3, "3"},
           Case{0, "0"},
           Case{-0.0f, "0"},
           Case{12, "12"},
           Case{2.5f, "2.5"},
           Case{0.5f, "0.5"},
           Case{-0.5f, "-0.5"},
           Case{1.25f, "1.25"},
           Case{-1.5f, "-1.5"},  // the whole part is truncated toward zero, so not whole
           Case{0.1f, "0.10"},   // one tenth is not exact in a float
           Case{0.3f, "0.30"},
           Case{12.35f, "12.35"},
           Case{-2147483648.0f, "-2147483648"},
           Case{2147483648.0f, "2147483648"},
           Case{3e9f, "3000000000"},
           Case{inf, "inf"},
           Case{-inf, "-inf"},
       })
    EXPECT_EQ(formatPoints(c.value), c.text) << c.value;
  // Only the presence of "nan" is checked, since C libraries may print a sign or more text with
  // it.
  EXPECT_EQ(formatPoints(std::nanf("")).find("nan") != std::string::npos, true);
}

namespace {

// Runs the body under the Russian locale, whose decimal mark is a comma.
class PointsUnderRussianLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "the ru_RU.UTF-8 locale is not installed";
  }
  // The locale belongs to the whole process, so without this reset later tests would run with a
  // decimal comma.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

}  // namespace

TEST_F(PointsUnderRussianLocale, NumbersKeepTheirDot) {
  TempDir dir;
  TPointsSchemas store(dir.path());
  store.addSchema("A", {18.5f, 0.25f});
  // With a decimal comma 18.5 would be written as 18,50 and load as two places, 18 and 50.
  EXPECT_EQ(fileOf(dir), "LASTID:1\nA\0,1,18.50,0.25\n"s);
  EXPECT_EQ(store.getSchemaPointsText(0), "18.5,0.25");
  // The second store loads under the same locale, so parsing is checked as well as writing.
  TPointsSchemas reread(dir.path());
  EXPECT_EQ(schemasOf(reread), schemasOf(store));
}
