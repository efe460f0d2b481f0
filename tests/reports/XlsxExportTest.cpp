// The xlsx export read back by another library (openpyxl under Debian's Python): sheets,
// header, one row per competitor in result-list order with the best lap as a time, the
// number format and the column widths; the same numbers under a Russian desktop; an empty
// run; writer and file failures reported with an earlier file left whole.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "CommandOutput.h"
#include "core/RunFixture.h"
#include "platform/FileSystem.h"
#include "platform/Sys.h"
#include "reports/TXlsxExport.h"

namespace {

using platform::ansi;

std::string readBack(const std::filesystem::path& file) {
  return commandOutput("/usr/bin/python3 " + std::string(KESTROVA_TEST_DATA) + "/../reports/xlsx_dump.py " + quoted(file));
}

// The locale of a program started on a Russian desktop: taken from the environment, as the
// application object does at start-up. Both go back as they were.
class TRussianDesktop {
 public:
  TRussianDesktop() {
    if (const char* all = std::getenv("LC_ALL")) previousAll_ = all;
    previousLocale_ = std::setlocale(LC_ALL, nullptr);
    setenv("LC_ALL", "ru_RU.UTF-8", 1);
    set_ = std::setlocale(LC_ALL, "") != nullptr;
  }
  ~TRussianDesktop() {
    if (previousAll_) {
      setenv("LC_ALL", previousAll_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
    std::setlocale(LC_ALL, previousLocale_.c_str());
  }
  TRussianDesktop(const TRussianDesktop&) = delete;
  TRussianDesktop& operator=(const TRussianDesktop&) = delete;
  bool set() const { return set_; }

 private:
  std::optional<std::string> previousAll_;
  std::string previousLocale_;
  bool set_ = false;
};

std::string printed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

bool hasDecimalComma(const std::string& text) {
  const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == ',' && digit(i - 1) && digit(i + 1)) return true;
  }
  return false;
}

std::string fileBytes(const std::filesystem::path& file) {
  std::string bytes;
  platform::readFile(file, bytes);
  return bytes;
}

class XlsxExport : public ::testing::Test {
 protected:
  void SetUp() override {
    registerCompetitor(event, 1, 7, "Иванов Пётр", 11);
    registerCompetitor(event, 2, 12, "Smith John", 22);
    registerCompetitor(event, 3, 3, "Ким", 33);
    run = std::make_unique<TRun>(1, ansi("Финал"), dir.path().string(), &event, nullptr);
    run->hitCount();
  }
  void race() {
    auto at = [&](std::uint64_t ms, std::uint32_t transponder, std::uint32_t flags) {
      run->addHit(static_cast<std::int64_t>(kT0 + ms), transponder, flags, "", 1, 0, 0, 0);
    };
    at(0, 0, HIT_GREEN);
    at(10000, 11, HIT_PASSING);
    at(12000, 22, HIT_PASSING);
    at(14000, 33, HIT_PASSING);
    at(10000 + 83456, 11, HIT_PASSING);
    at(12000 + 95001, 22, HIT_PASSING);
    at(10000 + 83456 + 90000, 11, HIT_PASSING);
  }
  // What the reader shows of the raced run's workbook.
  std::string racedDump() const {
    std::ostringstream expected;
    expected << "sheets Результаты|Покруговка\nlaps-rows 0\nrow Поз.|Номер|Имя|Лучший круг|Кол-во кругов\n";
    // The number 0 of a competitor without a best lap reads back as a time too.
    const char* bestLaps[] = {"0:01:23.456", "0:01:35.001", "0:00:00.000"};
    const int bestMs[] = {83456, 95001, 0};
    for (std::size_t i = 0; i < run->competitors.size(); ++i) {
      const TRunCompetitor* c = run->competitors[i];
      const int which = c->getNumber() == 7 ? 0 : c->getNumber() == 12 ? 1 : 2;
      EXPECT_EQ(c->getBestLapTime(), bestMs[which]);
      expected << "row " << i + 1 << '|' << c->getNumber() << '|' << platform::cp1251ToUtf8(c->getName()) << '|'
               << bestLaps[which] << '|' << c->getLaps() << "\nformat mm:ss.000\n";
    }
    expected << "width C 23.71\nwidth D 16.71\nwidth E 16.71\n";
    return expected.str();
  }

  ClockGuard clock;
  TempDir dir;
  TempDir out;
  TSportEvent event;
  std::unique_ptr<TRun> run;
};

}  // namespace

TEST_F(XlsxExport, ThreeCompetitorsReadBackAsWritten) {
  race();
  ASSERT_EQ(run->competitors.size(), 3u);
  const auto file = out.path() / "Финал.xlsx";
  std::string error = "unset";
  ASSERT_TRUE(reports::TXlsxExport::exportRun(*run, file, &error)) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(readBack(file), racedDump());
}

TEST_F(XlsxExport, NumbersReadTheSameUnderARussianDesktop) {
  race();
  ASSERT_EQ(run->competitors.size(), 3u);
  const auto file = out.path() / "Финал.xlsx";
  {
    TRussianDesktop desktop;
    ASSERT_TRUE(desktop.set()) << "the ru_RU.UTF-8 locale is not installed (scripts/deps.sh generates it)";
    ASSERT_EQ(printed(12.5), "12,50") << "the locale does not use a decimal comma";
    std::string error;
    ASSERT_TRUE(reports::TXlsxExport::exportRun(*run, file, &error)) << error;
    // The program's own numbers still follow the desktop.
    EXPECT_EQ(printed(12.5), "12,50");
  }
  EXPECT_EQ(readBack(file), racedDump());
  // No number of the sheet (values, widths, margins) carries a decimal comma.
  const std::string sheet = commandOutput("unzip -p " + quoted(file) + " xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<v>"), std::string::npos) << sheet;
  EXPECT_FALSE(hasDecimalComma(sheet)) << sheet;
}

TEST_F(XlsxExport, AnEmptyRunGivesTheHeaderOnly) {
  TRun empty(2, ansi("Пусто"), dir.path().string(), &event, nullptr);
  empty.hitCount();
  const auto file = out.path() / "empty.xlsx";
  ASSERT_TRUE(reports::TXlsxExport::exportRun(empty, file));
  EXPECT_EQ(readBack(file),
            "sheets Результаты|Покруговка\nlaps-rows 0\nrow Поз.|Номер|Имя|Лучший круг|Кол-во кругов\n"
            "width C 23.71\nwidth D 16.71\nwidth E 16.71\n");
}

TEST_F(XlsxExport, NamesAreCutToTheLimitAtACharacter) {
  const std::string latin(1200, 'x');
  std::string twoByte;
  for (int i = 0; i < 600; ++i) twoByte += "Ж";
  const struct {
    std::string in;
    std::size_t length;
  } cases[] = {{"Ким", 6}, {latin, 1023}, {twoByte, 1022}, {"a" + twoByte, 1023}, {std::string(1023, 'y'), 1023}};
  for (const auto& c : cases) {
    const std::string cut = reports::TXlsxExport::cutUtf8(c.in, reports::TXlsxExport::maxNameBytes);
    EXPECT_EQ(cut.size(), c.length);
    EXPECT_EQ(c.in.compare(0, cut.size(), cut), 0);
    EXPECT_EQ(platform::utf8ToCp1251(cut), platform::utf8ToCp1251(c.in.substr(0, cut.size())));
  }

  // A long name written whole up to the limit, readable back.
  race();
  run->competitors[0]->setName(platform::utf8ToCp1251(twoByte));
  const auto file = out.path() / "long.xlsx";
  ASSERT_TRUE(reports::TXlsxExport::exportRun(*run, file));
  const std::string dump = readBack(file);
  EXPECT_NE(dump.find("|" + twoByte.substr(0, 1022) + "|"), std::string::npos);
}

TEST_F(XlsxExport, FailuresAreReportedAndLeaveAnEarlierFileWhole) {
  race();
  // A missing folder, and a "folder" that is a plain file.
  std::ofstream(out.path() / "plain") << "x";
  for (const auto& bad : {out.path() / "missing" / "r.xlsx", out.path() / "plain" / "r.xlsx"}) {
    std::string error;
    EXPECT_FALSE(reports::TXlsxExport::exportRun(*run, bad, &error)) << bad;
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(bad));
  }

  // The disk fills while the workbook is stored: the earlier export stays as it was.
  const auto file = out.path() / "r.xlsx";
  ASSERT_TRUE(reports::TXlsxExport::exportRun(*run, file));
  const std::string before = fileBytes(file);
  run->competitors[0]->setName(ansi("Другое имя"));
  platform::sysOps().write = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  std::string error;
  const bool stored = reports::TXlsxExport::exportRun(*run, file, &error);
  platform::resetSysOps();
  EXPECT_FALSE(stored);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(fileBytes(file), before);
  for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
    EXPECT_FALSE(platform::isAtomicSaveTemporary(entry.path())) << entry.path();
  }
}
