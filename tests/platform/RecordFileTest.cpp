/*
 * Tests how record lines are read from memory or a file and written back as bytes. The reader
 * tests take line ends, zero bytes, a missing or unreadable file and stepping back one line; the
 * writer tests compare whole byte strings. Failing file calls are simulated by replacing entries
 * of sysOps(), a table shared by the process, so a test that changes it has to call resetSysOps()
 * afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/RecordFile.h"
#include "platform/Sys.h"
#include "tests/TempDir.h"

using namespace platform;

namespace {

struct Line {
  std::string text;
  bool terminated;
  bool operator==(const Line&) const = default;
};

// Copies each view into a string, because the views do not own their bytes and the reader is gone
// when the result is returned.
std::vector<Line> readAll(std::string bytes) {
  TRecordReader reader(std::move(bytes));
  std::vector<Line> lines;
  std::string_view line;
  bool terminated = false;
  while (reader.next(line, &terminated)) lines.push_back({std::string(line), terminated});
  return lines;
}

}  // namespace

TEST(RecordReader, Lines) {
  const std::string longLine(5000, 'z');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Line> expected;
  };
  // Data with zero bytes needs an explicit length, since a string built from a bare literal ends
  // at the first zero. Here the two records take 6 and 7 bytes, 13 together.
  const std::vector<Case> cases = {
      {"crlf", "A:1\r\nB:2\r\n", {{"A:1", true}, {"B:2", true}}},
      {"lf", "A:1\nB:2\n", {{"A:1", true}, {"B:2", true}}},
      {"zero bytes kept",
       std::string("N:x\0\r\nM:\0y\0\r\n", 13),
       {{std::string("N:x\0", 4), true}, {std::string("M:\0y\0", 5), true}}},
      {"5000-byte line", "L:" + longLine + "\r\nE\r\n", {{"L:" + longLine, true}, {"E", true}}},
      {"last line without line feed", "A:1\r\nB:2", {{"A:1", true}, {"B:2", false}}},
      {"empty lines", "\r\n\nX\r\n", {{"", true}, {"", true}, {"X", true}}},
      {"bare CR stays", "A\rB\n", {{"A\rB", true}}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(readAll(c.bytes), c.expected) << c.name;
}

TEST(RecordReader, FromFileAndMissingFile) {
  TempDir dir;
  const auto path = dir.path() / "default.evt";
  ASSERT_TRUE(saveFileAtomically(path, std::string("EVENT:x\0\r\nENDEVENT\0\r\n", 21)));
  TRecordReader reader;
  ASSERT_TRUE(reader.open(path));
  std::string_view line;
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, std::string("EVENT:x\0", 8));
  // The ENDEVENT line is still unread at this point. A failed open must drop it, so the next call
  // finds nothing instead of a line of the earlier file.
  EXPECT_FALSE(reader.open(dir.path() / "missing.evt"));
  EXPECT_FALSE(reader.next(line));
}

namespace {

// The errno that failingOpen reports; set it before installing that function.
int failOpenWith = 0;
int failingOpen(const char*, int, mode_t) {
  errno = failOpenWith;
  return -1;
}
ssize_t failingRead(int, void*, size_t) {
  errno = EIO;
  return -1;
}

}  // namespace

TEST(RecordReader, TellsAMissingFileFromOneThatCannotBeRead) {
  TempDir dir;
  const auto path = dir.path() / "00000001.run";
  ASSERT_TRUE(saveFileAtomically(path, "HIT:1\r\n"));
  struct Case {
    const char* name;
    std::filesystem::path file;
    int openErrno;  // 0: the real open
    bool failRead;
    TReadResult expected;
  };
  const Case cases[] = {
      {"read", path, 0, false, TReadResult::Read},
      {"no such file", dir.path() / "00000002.run", 0, false, TReadResult::Missing},
      {"open fails with EIO", path, EIO, false, TReadResult::Failed},
      {"open fails with EACCES", path, EACCES, false, TReadResult::Failed},
      {"read fails with EIO", path, 0, true, TReadResult::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.openErrno != 0) {
      failOpenWith = c.openErrno;
      sysOps().open = failingOpen;
    }
    if (c.failRead) sysOps().read = failingRead;
    TRecordReader reader;
    // Starts as Read so that a failing open which forgets to write the result is noticed.
    TReadResult result = TReadResult::Read;
    EXPECT_EQ(reader.open(c.file, &result), c.expected == TReadResult::Read);
    // Reset before the next case: "read fails with EIO" needs an open that works, and would
    // otherwise still get the EACCES of the case before it.
    resetSysOps();
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(reader.bytes().empty(), c.expected != TReadResult::Read);
  }
}

TEST(RecordReader, UnreadGivesTheSameLineAgain) {
  TRecordReader reader("A:1\r\nB:2\r\nC:3");
  std::string_view line;
  reader.unread();  // before the first line: nothing to step back over
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "A:1");
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "B:2");
  reader.unread();
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "B:2");
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "C:3");
  reader.unread();
  // Starts as true, so the false below must have been written by next() for the last line, even
  // when that line is given a second time.
  bool terminated = true;
  ASSERT_TRUE(reader.next(line, &terminated));
  EXPECT_EQ(line, "C:3");
  EXPECT_FALSE(terminated);
  EXPECT_FALSE(reader.next(line));
}

TEST(RecordWriter, LineEnds) {
  TRecordWriter crlf(TLineEnd::CrLf);
  crlf.print("RUNNAME:%s%c\n", "A", 0);
  crlf.print("RUNID:%d\n", 7);
  // A line feed inside the text becomes a full line end too, while the closing zero byte comes
  // once, after the last part. The bytes add up to 12 + 9 + 11 + 8 = 40.
  crlf.textLine("EVENT:", "two\nlines");
  EXPECT_EQ(crlf.bytes(), std::string("RUNNAME:A\0\r\nRUNID:7\r\nEVENT:two\r\nlines\0\r\n", 40));

  TRecordWriter lf(TLineEnd::Lf);
  lf.print("LASTID:%d\n", 3);
  lf.textLine("N:", "x");
  EXPECT_EQ(lf.bytes(), std::string("LASTID:3\nN:x\0\n", 14));
}

TEST(RecordFile, TextValue) {
  EXPECT_EQ(textValue(std::string_view("NAME:abc\0", 9), "NAME:"), "abc");
  EXPECT_EQ(textValue("NAME:abc", "NAME:"), "abc");  // zero byte missing: up to the end
  // A line shorter than the key gives an empty value and must not be cut beyond its end.
  EXPECT_EQ(textValue("NA", "NAME:"), "");
  EXPECT_TRUE(hasKey("RUNID:5", "RUNID:"));
  EXPECT_FALSE(hasKey("RUNI", "RUNID:"));
}
