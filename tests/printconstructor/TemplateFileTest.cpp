// The template file: its scrambled lines, what a save keeps and a load brings back, and
// damaged files under the sanitizers.

#include <gtest/gtest.h>

#include <QFile>
#include <cerrno>
#include <climits>
#include <fstream>
#include <random>
#include <sstream>

#include "SampleHost.h"
#include "SheetTestSupport.h"
#include "TempDir.h"
#include "controls/QtText.h"
#include "platform/Sys.h"
#include "printconstructor/TemplateFile.h"

using samplehost::clearSheet;

namespace {

// Binary mode keeps CR and LF bytes as they are on disk, so comparisons are byte for byte. A file
// that cannot be opened reads as an empty string, so a comparison with expected text fails instead
// of throwing.
std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file of these lines, each scrambled and ended in a line feed.
std::string scrambled(std::initializer_list<std::string> lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    // Each char goes through uint8_t first, since a plain char may be signed and bytes from 0x80
    // up would then be negative. The line feed is added unscrambled, as it is the separator
    // between lines.
    for (char c : line) bytes.push_back(char(templatefile::scramble(std::uint8_t(c))));
    bytes.push_back('\n');
  }
  return bytes;
}

// The lines of a file, unscrambled.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Splitting before unscrambling works because no scrambled text byte equals a line feed. A
    // tail without a closing line feed is left out: "ab\ncd" gives one line.
    if (bytes[i] != '\n') continue;
    lines.push_back(templatefile::unscrambleLine(std::string_view(bytes).substr(start, i - start)));
    start = i + 1;
  }
  return lines;
}

QString qpath(const std::filesystem::path& p) { return QFile::decodeName(QByteArray::fromStdString(p.string())); }

// A designer that has just loaded the given bytes. Members are built in this order and destroyed
// in reverse, so the folder exists before the constructor body writes into it and outlives the
// designer. A new designer already holds its sample sheet, so finding only the file's elements
// also shows that the load replaced the old ones.
struct Loaded {
  TempDir dir;
  TPrintConstructor designer;
  explicit Loaded(const std::string& bytes) {
    writeBytes(dir.path() / "t.tpl", bytes);
    designer.loadFromFile(qpath(dir.path() / "t.tpl"));
  }
};

}  // namespace

TEST(TemplateFile, EveryByteScramblesBijectivelyAndNoTextByteBreaksALine) {
  std::vector<bool> seen(256);
  for (int b = 0; b < 256; ++b) {
    const std::uint8_t c = templatefile::scramble(std::uint8_t(b));
    // 256 inputs with no output seen twice must fill all 256 values, so this check alone proves
    // the mapping is one to one; the unscramble check then proves the inverse.
    EXPECT_FALSE(seen[c]) << b;
    seen[c] = true;
    EXPECT_EQ(templatefile::unscramble(c), b);
    // Bytes below 0x20 are exempt from the rule. A text that holds one cannot be relied on to stay
    // on its line, which is why a tab in an image path makes a save fail further down.
    if (b >= 0x20) {
      for (std::uint8_t forbidden : {0x00, 0x0A, 0x0D, 0x1A}) EXPECT_NE(c, forbidden) << b;
    }
  }
}

TEST(TemplateFile, ASheetIsWrittenAsTheFormatTableSays) {
  TempDir dir;
  TPrintConstructor designer;
  clearSheet(designer);
  designer.addElement(QStringLiteral("printText"));
  // addElement appends, so back() is the new element, and the cast is right only because the kind
  // named just before is printText.
  auto* text = static_cast<TPrintText*>(designer.elements.back());
  text->Value = QStringLiteral("AB");
  designer.addElement(QStringLiteral("printHeader"));
  static_cast<TPrintHeader*>(designer.elements.back())->CenterText = QStringLiteral("Я");
  designer.addElement(QStringLiteral("printImage"));
  designer.addElement(QStringLiteral("printRunResults"));
  designer.addElement(QStringLiteral("printRaceResults"));
  // Only x is changed, so y keeps its default of 5000. The expected line "-7,5000" shows that a
  // position left of the page is written as it is, not clamped.
  designer.elements.back()->x = -7;
  designer.saveToFile(qpath(dir.path() / "a.tpl"));
  EXPECT_EQ(designer.modified, 0);
  // The sheet's own settings come first, then one block per element in list order: the
  // PrintElement line, Position, Size, then the keys of that kind. Texts are written as 0x and two
  // hex digits per ANSI byte, so "AB" gives 0x4142 and the Cyrillic letter gives the single byte
  // DF. An image path stays readable between quotes. Both the order and the exact spelling are
  // part of the format, so a change here means a change to existing files.
  const std::vector<std::string> expected = {"UpdatedFromDB:0",
                                             "PrintOrientation:1",
                                             "PrintElement:printText",
                                             "Position:0,0",
                                             "Size:5000,1000",
                                             "Value:0x4142",
                                             "FontSize:500",
                                             "PrintElement:printHeader",
                                             "Position:1500,1500",
                                             "Size:26700,600",
                                             "LeftText:0x436C75624E616D65",
                                             "RightText:0x50686F6E654E756D",
                                             "CenterText:0xDF",
                                             "PrintElement:printImage",
                                             "Position:23700,2300",
                                             "Size:4500,2200",
                                             "ImagePath:\"\"",
                                             "PrintElement:printRunResults",
                                             "Position:1500,5000",
                                             "Size:21500,13600",
                                             "ColCount:10",
                                             "LapsPerPage:25",
                                             "PrintElement:printRaceResults",
                                             "Position:-7,5000",
                                             "Size:21500,13600",
                                             "RaceResultsPerPage:20"};
  EXPECT_EQ(linesOf(readBytes(dir.path() / "a.tpl")), expected);
}

TEST(TemplateFile, TheSampleSheetComesBackWithoutItsData) {
  TempDir dir;
  TPrintConstructor saved;
  // Set by hand so that the 0 after the save shows that saving cleared it. The same is done before
  // the load below.
  saved.modified = 1;
  saved.saveToFile(qpath(dir.path() / "s.tpl"));
  EXPECT_EQ(saved.modified, 0);
  TPrintConstructor loaded;
  // Emptied first, so that the four elements found after the load can only come from the file.
  clearSheet(loaded);
  loaded.clubName = QStringLiteral("Мой клуб");
  loaded.modified = 1;
  loaded.loadFromFile(qpath(dir.path() / "s.tpl"));
  EXPECT_EQ(loaded.modified, 0);
  ASSERT_EQ(loaded.elements.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(loaded.elements[i]->kind, saved.elements[i]->kind);
    // Comparing whole vectors prints all four numbers when one differs.
    EXPECT_EQ((std::vector<int>{loaded.elements[i]->x, loaded.elements[i]->y, loaded.elements[i]->width,
                                loaded.elements[i]->height}),
              (std::vector<int>{saved.elements[i]->x, saved.elements[i]->y, saved.elements[i]->width,
                                saved.elements[i]->height}));
  }
  // topResults must point into the freshly loaded list, not at an element of the earlier sheet.
  // The results, competitors and start text are data, not layout, so they come back empty.
  EXPECT_EQ(loaded.topResults, loaded.elements[1]);
  EXPECT_TRUE(loaded.topResults->values.empty());
  EXPECT_TRUE(loaded.runResults->competitors.empty());
  EXPECT_TRUE(loaded.runResults->startText.isEmpty());
  // UpdatedFromDB 0: the header takes the designer's club name, not the file's.
  EXPECT_EQ(static_cast<TPrintHeader*>(loaded.elements[3])->LeftText, QStringLiteral("Мой клуб"));
}

TEST(TemplateFile, WithUpdatedFromDbTheHeaderTextsComeFromTheFile) {
  TempDir dir;
  TPrintConstructor saved;
  // With this flag set the file's texts win over the designer's own, and the load also copies them
  // into clubName and phoneNumber, which is checked below.
  saved.UpdatedFromDB = 1;
  auto* header = static_cast<TPrintHeader*>(saved.elements[3]);
  header->LeftText = QStringLiteral("Клуб");
  // The text holds a colon, the character that also parts key from value. Hex digits keep the two
  // apart.
  header->RightText = QStringLiteral("+7 (900) 1:2");
  saved.saveToFile(qpath(dir.path() / "h.tpl"));
  TPrintConstructor loaded;
  loaded.loadFromFile(qpath(dir.path() / "h.tpl"));
  EXPECT_EQ(loaded.UpdatedFromDB, 1);
  const auto* back = static_cast<TPrintHeader*>(loaded.elements[3]);
  EXPECT_EQ(back->LeftText, QStringLiteral("Клуб"));
  EXPECT_EQ(loaded.clubName, QStringLiteral("Клуб"));
  EXPECT_EQ(back->RightText, QStringLiteral("+7 (900) 1:2"));
  EXPECT_EQ(loaded.phoneNumber, QStringLiteral("+7 (900) 1:2"));
}

TEST(TemplateFile, LinesReadAsTheyShould) {
  struct Case {
    const char* name;
    std::string bytes;
    std::function<void(const TPrintConstructor&)> check;
  };
  auto text = [](const TPrintConstructor& d) { return static_cast<const TPrintText*>(d.elements.at(0)); };
  const std::string element = "PrintElement:printText";
  // Each case starts with a printText element, whose defaults are the value "text", position 0,0
  // and font size 500; a refused line leaves the default standing. A value without 0x is taken as
  // plain text. With an odd number of digits the last one counts as a byte of its own, so 0x414
  // gives 41 and 04. One wrong digit refuses the whole value, so 0x4G41 does not even yield its
  // first part.
  const Case cases[] = {
      {"empty value", scrambled({element, "Value:0x"}), [&](auto& d) { EXPECT_EQ(text(d)->Value, QString()); }},
      {"hex value", scrambled({element, "Value:0x41"}),
       [&](auto& d) { EXPECT_EQ(text(d)->Value, QStringLiteral("A")); }},
      {"plain value", scrambled({element, "Value:Hello"}),
       [&](auto& d) { EXPECT_EQ(text(d)->Value, QStringLiteral("Hello")); }},
      {"lone last digit", scrambled({element, "Value:0x414"}),
       [&](auto& d) { EXPECT_EQ(text(d)->Value, QStringLiteral("A\x04")); }},
      {"not hexadecimal", scrambled({element, "Value:0x4G41"}),
       [&](auto& d) { EXPECT_EQ(text(d)->Value, QStringLiteral("text")); }},
      {"beyond int", scrambled({element, "Position:2147483648,5", "FontSize:-2147483649"}),
       [&](auto& d) {
         // 2147483648 is INT_MAX + 1 and -2147483649 is INT_MIN - 1. Such numbers must be refused,
         // not wrapped or cut to the nearest int, so both fields keep their defaults. The next
         // case shows that the limits themselves are accepted.
         EXPECT_EQ(text(d)->x, 0);
         EXPECT_EQ(text(d)->FontSize, 500);
       }},
      {"int extremes", scrambled({element, "Position:2147483647,-2147483648"}),
       [&](auto& d) { EXPECT_EQ(text(d)->y, INT_MIN); }},
      {"CR LF",
       [&] {
         std::string b = scrambled({element, "FontSize:123"});
         // The carriage returns go in raw, after scrambling, just before each line feed. find and
         // rfind hit the two line ends because no scrambled text byte looks like a line feed.
         b.insert(b.find('\n'), "\r");
         b.insert(b.rfind('\n'), "\r");
         return b;
       }(),
       [&](auto& d) { EXPECT_EQ(text(d)->FontSize, 123); }},
      {"last line without line feed",
       scrambled({element, "FontSize:123"}).substr(0, scrambled({element, "FontSize:123"}).size() - 1),
       [&](auto& d) { EXPECT_EQ(text(d)->FontSize, 123); }},
      {"a zero byte cuts the line",
       [&] {
         std::string b = scrambled({element, "FontSize:12x3"});
         // Counting from the end, the bytes are the line feed, "3" and "x", so size - 3 replaces
         // the "x" with a scrambled zero. After unscrambling the line ends there: "FontSize:12",
         // and the "3" is lost.
         b[b.size() - 3] = char(templatefile::scramble(0));
         return b;
       }(),
       [&](auto& d) { EXPECT_EQ(text(d)->FontSize, 12); }},
      {"value of another kind", scrambled({element, "LapsPerPage:7", "TopCount:9", "LeftText:0x41"}),
       [&](auto& d) { EXPECT_EQ(text(d)->kind, QStringLiteral("printText")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded file(c.bytes);
    // An ASSERT, since the checks look at element 0. A failure ends the whole test, so later cases
    // are then not run.
    ASSERT_EQ(file.designer.elements.size(), 1u);
    c.check(file.designer);
  }
}

TEST(TemplateFile, DamagedFilesLoadWhatTheyCan) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<QString> kinds;
  };
  // kinds lists the elements that must survive, in file order. A load never rejects a file as a
  // whole here: lines that make no sense, or that come before any element, are passed over, and a
  // file with nothing usable gives an empty sheet. Unlike the designer's own saves, a file may
  // also hold two run results.
  const Case cases[] = {
      {"empty file", "", {}},
      {"orientation only", scrambled({"PrintOrientation:0"}), {}},
      {"unknown kind skipped, its lines with it",
       scrambled({"PrintElement:printText", "PrintElement:printBogus", "Position:5,5", "PrintElement:printHeader"}),
       {QStringLiteral("printText"), QStringLiteral("printHeader")}},
      {"no kind word", scrambled({"PrintElement:", "Size:1,1"}), {}},
      {"value before any element", scrambled({"Position:1,2", "Value:0x41", "TopCount:3"}), {}},
      {"two run results",
       scrambled({"PrintElement:printRunResults", "PrintElement:printRunResults"}),
       {QStringLiteral("printRunResults"), QStringLiteral("printRunResults")}},
      {"foreign scrambling",
       [] {
         std::string b;
         // A different formula from the real one: "P" is 0x50, which becomes 0x05 and then 0x16.
         // For ASCII letters the sum is at least 0x11, so no line feed appears by accident and the
         // file stays one line.
         for (char c : std::string("PrintElement:printText")) b.push_back(char((std::uint8_t(c) ^ 0x55) + 0x11));
         return b + "\n";
       }(),
       {}},
      {"unscrambled text", "PrintElement:printText\nPosition:1,1\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded file(c.bytes);
    std::vector<QString> kinds;
    for (const TPrintElement* e : file.designer.elements) kinds.push_back(e->kind);
    EXPECT_EQ(kinds, c.kinds);
    // The drawing has no expectation of its own. It makes the designer walk every loaded element,
    // so a bad pointer or size would show under the sanitizers. At this scale a page 29700 wide
    // takes 1024 pixels, which is 1088 less 32 on either side.
    TRecordingCanvas canvas(platform::TRect{0, 0, 1088, 806});
    file.designer.drawTo(canvas, 1088, 806, 32, 40, 1024.0f / 29700.0f, 0);
  }
  // A new designer has orientation 1, so a width of 21000 shows that the line was read and the
  // page size recomputed from it.
  Loaded upright(scrambled({"PrintOrientation:0"}));
  EXPECT_EQ(upright.designer.pageWidth, 21000);
  // Each element gets a key that belongs to another kind. What counts is the element the line
  // stands under: TopCount under run results sets ColCount, ColCount under top results sets
  // TopCount, and the competitors' page length sets that of the race results.
  Loaded shared(scrambled({"PrintElement:printRunResults", "TopCount:4", "PrintElement:printTopResults", "ColCount:6",
                           "PrintElement:printRaceResults", "RaceCompetitorsPerPage:3"}));
  EXPECT_EQ(shared.designer.runResults->ColCount, 4);  // the two keys share one branch
  EXPECT_EQ(shared.designer.topResults->TopCount, 6);
  EXPECT_EQ(static_cast<TPrintRaceResults*>(shared.designer.elements[2])->RaceResultsPerPage, 3);
}

// Loading is not held to the limit of 30 that addElement applies, so all 40 arrive. Adding one
// more by hand is then refused without a change to the list.
TEST(TemplateFile, FortyElementsLoadAndTheSheetIsThenFull) {
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) lines.push_back("PrintElement:printText");
  std::string bytes;
  for (const std::string& l : lines) bytes += scrambled({l});
  Loaded file(bytes);
  EXPECT_EQ(file.designer.elements.size(), 40u);
  file.designer.addElement(QStringLiteral("printHeader"));
  EXPECT_EQ(file.designer.elements.size(), 40u);
}

TEST(TemplateFile, LoadingEmptiesTheSelectionAndEndsTheDrag) {
  TempDir dir;
  TPrintConstructor designer;
  designer.saveToFile(qpath(dir.path() / "s.tpl"));
  // At scale 1 mouse distances equal page units. For a header at 1500,1500 measuring 26700 by 600,
  // the first point is its centre, and the later one lies 50 units inside its bottom right corner.
  designer.viewScale = 1.0f;
  designer.MouseMove(Qt::NoButton, 1500 + 13350, 1500 + 300);
  designer.MouseDown(Qt::LeftButton, Qt::LeftButton, 1500 + 13350, 1500 + 300);  // the header
  ASSERT_EQ(designer.selection.size(), 1u);
  designer.MouseMove(Qt::NoButton, 1500 + 26650, 1500 + 550);
  // Set directly to something other than the default, so that the reset by the load can be seen.
  designer.handle = TSheetCursor::crSizeNWSE;
  designer.loadFromFile(qpath(dir.path() / "s.tpl"));
  EXPECT_TRUE(designer.selection.empty());
  EXPECT_EQ(designer.dragging, 0);
  EXPECT_EQ(designer.handle, TSheetCursor::crDefault);
  // The load deletes the elements that the selection and the drag referred to. If either survived
  // the load, this move with the button held would reach a deleted element.
  designer.MouseMove(Qt::LeftButton, 20000, 20000);  // touches no freed element
  // A file that cannot be read leaves the sheet as it was.
  const TPrintElement* first = designer.elements.front();
  designer.loadFromFile(qpath(dir.path() / "missing.tpl"));
  // The same pointer, not just an equal element, shows that the sheet was neither emptied nor
  // rebuilt before the read failed.
  EXPECT_EQ(designer.elements.front(), first);
}

namespace {

// The number of bytes, not of calls, that failingWrite still lets through. It is shared state, so
// a test sets it before installing the function.
int writesLeft = 0;
ssize_t failingWrite(int fd, const void* buf, size_t count) {
  if (writesLeft <= 0) {
    errno = ENOSPC;
    return -1;
  }
  // A short write comes before the error. With 10 left and 200 asked for, the first call writes 10
  // and returns 10, and the next one fails with ENOSPC. The saver therefore meets both a partial
  // result and a full disk.
  const size_t n = std::min<size_t>(count, size_t(writesLeft));
  writesLeft -= int(n);
  return ::write(fd, buf, n);
}

}  // namespace

TEST(TemplateFile, AFailedSaveKeepsTheOldFileAndModified) {
  TempDir dir;
  const auto target = dir.path() / "t.tpl";
  writeBytes(target, "previous");
  TPrintConstructor designer;
  designer.modified = 1;
  writesLeft = 10;
  // The replacement acts on the whole process, so it is undone right after the save; otherwise the
  // second save below, and later tests, would run into the same full disk.
  platform::sysOps().write = failingWrite;
  designer.saveToFile(qpath(target));
  platform::resetSysOps();
  EXPECT_EQ(designer.modified, 1);
  // A save that wrote straight into the target would have left it cut short or holding the first
  // ten new bytes. The old content must survive whole, and modified must stay set so the user's
  // changes still count as unsaved.
  EXPECT_EQ(readBytes(target), "previous");

  // A path holding a control byte would break its line: the save fails likewise.
  auto* image = static_cast<TPrintImage*>(designer.elements[0]);
  image->setImagePath(QStringLiteral("logo\tname.png"));
  designer.saveToFile(qpath(target));
  // modified is still 1 from the first failure, so a save that wrongly reported success would show
  // here as 0.
  EXPECT_EQ(designer.modified, 1);
  EXPECT_EQ(readBytes(target), "previous");
}

TEST(TemplateFile, LongTextsAndAnyPathComeBackWhole) {
  TempDir dir;
  TPrintConstructor saved;
  clearSheet(saved);
  // Needed for the comparison below: with 0 the loaded header would take the designer's club name
  // instead of the long text.
  saved.UpdatedFromDB = 1;
  saved.addElement(QStringLiteral("printHeader"));
  QString longText;
  // Cycles through 32 Cyrillic capitals. Each takes one ANSI byte and so two hex digits, which
  // makes a line of 11 + 6000 = 6011 characters, long enough to show up a fixed line buffer.
  for (int i = 0; i < 3000; ++i) longText += QChar(u'А' + i % 32);
  static_cast<TPrintHeader*>(saved.elements[0])->LeftText = longText;
  saved.addElement(QStringLiteral("printImage"));
  // The inner quotes and spaces matter: the path is written between quotes, so a reader that
  // stopped at the next quote would lose the rest.
  const QString path = QStringLiteral("/tmp/папка с пробелами/\"логотип\" 1.bmp");
  static_cast<TPrintImage*>(saved.elements[1])->setImagePath(path);
  saved.saveToFile(qpath(dir.path() / "l.tpl"));
  TPrintConstructor loaded;
  loaded.loadFromFile(qpath(dir.path() / "l.tpl"));
  ASSERT_EQ(loaded.elements.size(), 2u);
  EXPECT_EQ(static_cast<TPrintHeader*>(loaded.elements[0])->LeftText, longText);
  EXPECT_EQ(static_cast<TPrintImage*>(loaded.elements[1])->ImagePath, path);
}

TEST(TemplateFile, SeededSheetsRoundTrip) {
  const char16_t* kinds[] = {u"printImage",      u"printText",       u"printHeader",
                             u"printTopResults", u"printRunResults", u"printRaceCompetitors",
                             u"printRaceResults"};
  const int extremes[] = {INT_MIN, -1, 0, 1, 400, 29700, INT_MAX};
  const QString paths[] = {QString(), QStringLiteral("/tmp/logo.bmp"), QStringLiteral("C:/Мои документы/лого 1.bmp"),
                           QStringLiteral("a:b \"c\" 0x41")};
  for (unsigned seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    // One call in three gives an extreme, the others a number from -5000 to 34999. The sequence
    // depends only on the seed, which SCOPED_TRACE prints on failure.
    auto number = [&] { return random() % 3 == 0 ? extremes[random() % 7] : int(random() % 40000) - 5000; };
    // Up to 39 bytes of any value, including zero and line feed, which only survive because texts
    // are stored as hex. One text in four also ends in characters the format itself uses. Starting
    // from ANSI bytes keeps out characters that the one-byte form could not hold.
    auto text = [&] {
      std::string bytes;
      const int length = int(random() % 40);
      for (int i = 0; i < length; ++i) bytes.push_back(char(random() % 256));
      if (random() % 4 == 0) bytes += ":\"0x";
      return kqt::fromAnsi(bytes);
    };
    TempDir dir;
    TPrintConstructor saved;
    clearSheet(saved);
    saved.UpdatedFromDB = int(random() % 2);
    saved.setOrientation(int(random() % 2));
    const int count = int(random() % 41);
    for (int i = 0; i < count; ++i) {
      const char16_t* kind = kinds[random() % 7];
      // The designer has one topResults and one runResults pointer, so a second element of either
      // kind is swapped for a text.
      if (QString::fromUtf16(kind) == QStringLiteral("printTopResults") && saved.topResults) kind = u"printText";
      if (QString::fromUtf16(kind) == QStringLiteral("printRunResults") && saved.runResults) kind = u"printText";
      if (saved.elements.size() < 30) {
        saved.addElement(QString::fromUtf16(kind));
      } else {
        // Past the 30 of addElement, as a file may hold: the designer owns what it lists.
        saved.elements.push_back(new TPrintText);
      }
      TPrintElement* e = saved.elements.back();
      e->x = number();
      e->y = number();
      e->width = number();
      e->height = number();
      if (auto* t = dynamic_cast<TPrintText*>(e)) {
        t->Value = text();
        t->FontSize = number();
      } else if (auto* h = dynamic_cast<TPrintHeader*>(e)) {
        h->LeftText = text();
        h->RightText = text();
        h->CenterText = text();
      } else if (auto* im = dynamic_cast<TPrintImage*>(e)) {
        im->setImagePath(paths[random() % 4]);
      } else if (auto* top = dynamic_cast<TPrintTopResults*>(e)) {
        top->TopCount = number();
      } else if (auto* run = dynamic_cast<TPrintRunResults*>(e)) {
        run->ColCount = number();
        run->LapsPerPage = number();
      } else if (auto* list = dynamic_cast<TPrintRaceCompetitors*>(e)) {
        list->RaceCompetitorsPerPage = number();
      } else if (auto* table = dynamic_cast<TPrintRaceResults*>(e)) {
        table->RaceResultsPerPage = number();
      }
    }
    saved.saveToFile(qpath(dir.path() / "r.tpl"));
    ASSERT_EQ(saved.modified, 0);
    TPrintConstructor loaded;
    loaded.loadFromFile(qpath(dir.path() / "r.tpl"));
    ASSERT_EQ(loaded.elements.size(), saved.elements.size());
    EXPECT_EQ(loaded.UpdatedFromDB, saved.UpdatedFromDB);
    EXPECT_EQ(loaded.PrintOrientation, saved.PrintOrientation);
    EXPECT_EQ(loaded.pageWidth, saved.pageWidth);
    // The LeftText expected in a loaded header. With UpdatedFromDB it follows each saved header;
    // without it, it stays the name a new designer starts with.
    QString club = QStringLiteral("ClubName");
    for (std::size_t i = 0; i < saved.elements.size(); ++i) {
      const TPrintElement* a = saved.elements[i];
      const TPrintElement* b = loaded.elements[i];
      // Must stop the test on a mismatch, because the static_casts below rely on both elements
      // having the same kind.
      ASSERT_EQ(b->kind, a->kind);
      EXPECT_EQ((std::vector<int>{b->x, b->y, b->width, b->height}),
                (std::vector<int>{a->x, a->y, a->width, a->height}));
      if (auto* t = dynamic_cast<const TPrintText*>(a)) {
        EXPECT_EQ(static_cast<const TPrintText*>(b)->Value, t->Value);
        EXPECT_EQ(static_cast<const TPrintText*>(b)->FontSize, t->FontSize);
        // The font name is not changed above, nor is it a line of a text element in the file, so
        // it must come from the defaults of a newly made element.
        EXPECT_EQ(static_cast<const TPrintText*>(b)->fontName, QStringLiteral("Tahoma"));
      } else if (auto* h = dynamic_cast<const TPrintHeader*>(a)) {
        const auto* hb = static_cast<const TPrintHeader*>(b);
        if (saved.UpdatedFromDB) club = h->LeftText;
        EXPECT_EQ(hb->LeftText, club);
        EXPECT_EQ(hb->CenterText, h->CenterText);
      } else if (auto* im = dynamic_cast<const TPrintImage*>(a)) {
        EXPECT_EQ(static_cast<const TPrintImage*>(b)->ImagePath, im->ImagePath);
      } else if (auto* top = dynamic_cast<const TPrintTopResults*>(a)) {
        EXPECT_EQ(static_cast<const TPrintTopResults*>(b)->TopCount, top->TopCount);
        EXPECT_EQ(static_cast<const TPrintTopResults*>(b)->titleFontSize, 340);
      } else if (auto* run = dynamic_cast<const TPrintRunResults*>(a)) {
        EXPECT_EQ(static_cast<const TPrintRunResults*>(b)->ColCount, run->ColCount);
        EXPECT_EQ(static_cast<const TPrintRunResults*>(b)->LapsPerPage, run->LapsPerPage);
      } else if (auto* list = dynamic_cast<const TPrintRaceCompetitors*>(a)) {
        EXPECT_EQ(static_cast<const TPrintRaceCompetitors*>(b)->RaceCompetitorsPerPage, list->RaceCompetitorsPerPage);
      } else if (auto* table = dynamic_cast<const TPrintRaceResults*>(a)) {
        EXPECT_EQ(static_cast<const TPrintRaceResults*>(b)->RaceResultsPerPage, table->RaceResultsPerPage);
      }
    }
  }
}

TEST(TemplateFile, RandomAndMutatedFilesLoadAndDrawSafely) {
  TempDir dir;
  TPrintConstructor source;
  samplehost::fill(source);
  source.saveToFile(qpath(dir.path() / "valid.tpl"));
  const std::string valid = readBytes(dir.path() / "valid.tpl");
  std::mt19937 random(4242);
  for (int round = 0; round < 150; ++round) {
    std::string bytes;
    // Three kinds of damage take turns, 50 rounds each: pure noise of up to 599 bytes, a valid
    // file with one to eight single-bit flips, and a valid file with whole lines disturbed.
    switch (round % 3) {
      case 0:
        for (std::size_t i = random() % 600; i > 0; --i) bytes.push_back(char(random() % 256));
        break;
      case 1:
        bytes = valid;
        for (int flips = 1 + int(random() % 8); flips > 0; --flips)
          bytes[random() % bytes.size()] ^= char(1 << (random() % 8));
        break;
      default: {
        std::vector<std::string> lines;
        std::istringstream in(valid);
        // Splitting the scrambled bytes at line feeds is sound, since they occur only as line
        // ends.
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        std::vector<std::string> mutated;
        for (const std::string& l : lines) {
          const unsigned what = random() % 6;
          if (what == 0) continue;                                                   // dropped
          // A cut line does not replace the whole one: the shortened copy, possibly empty, goes in
          // first and the full line follows. Values 3 to 5 keep the line once.
          if (what == 1) mutated.push_back(l.substr(0, random() % (l.size() + 1)));  // cut
          if (what == 2) mutated.push_back(l);                                       // repeated
          mutated.push_back(l);
        }
        for (const std::string& l : mutated) bytes += l + "\n";
      }
    }
    Loaded file(bytes);
    TRecordingCanvas canvas(platform::TRect{0, 0, 1088, 806});
    file.designer.drawTo(canvas, 1088, 806, 32, 40, 1024.0f / 29700.0f, 0);
    // A damaged count can be close to the limits of int. The bound checks that such a number does
    // not turn into a matching number of drawing operations.
    EXPECT_LT(canvas.ops().size(), 50000u) << round;
  }
}
