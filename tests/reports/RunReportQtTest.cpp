// The run results and starting grid reports at the program's font: every shipped template
// painted for a race, pages written as PNG to be looked at, and a PDF read back by poppler.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QString>
#include <random>

#include "controls/QtText.h"
#include "report_templates/RunReportFixture.h"
#include "reports/PageReplay.h"
#include "reports/QtMetrics.h"

namespace runreport {
namespace {

// Index k ties each name to a number, transponder and class in SetUp, whose loop runs to a fixed
// 12, so the list must keep at least twelve entries. The tests then look for each name in the
// printed text.
const char* const kNames[] = {"Иванов Пётр",     "Сидорова Анна",  "Кузнецов Илья",  "Smith John",
                              "Петров Василий",  "Орлова Елена",   "Волков Дмитрий", "Зайцева Мария",
                              "Морозов Алексей", "Лебедев Сергей", "Новикова Ольга", "Фёдоров Константин"};

class RunReportQt : public RunReportTest {
 protected:
  // Builds one race that every test here starts from: templates, event data, twelve competitors,
  // laps, comments, then the classification. A failed ASSERT in SetUp keeps the test body from
  // running on a half-built race.
  void SetUp() override {
    RunReportTest::SetUp();
    ASSERT_EQ(reports::installShippedTemplates(), 5);
    event.setEventName(platform::ansi("Кубок области по картингу"));
    event.setEventPlace(platform::ansi("г. Тверь, картодром «Мигалово»"));
    event.setDates(*platform::encodeDate(2024, 3, 1), *platform::encodeDate(2024, 3, 2));
    event.setRaceMainArbiter(platform::ansi("Петров В. С."));
    event.setRaceMainSecr(platform::ansi("Орлова Е. Н."));
    run->setPrintHeader(platform::ansi("Результаты заезда"));
    run->setStartDate(*platform::encodeDate(2024, 3, 1));
    run->setPrintFlag(1);
    const std::int32_t classes[] = {addClass("Мини"), addClass("Супер"), addClass("Юниор")};
    green();
    // A fixed seed gives the same lap times on every run, so the pages and text widths can be
    // compared from one run to the next.
    std::mt19937 rng(7);
    for (int k = 0; k < 12; ++k) {
      const auto transponder = static_cast<std::uint32_t>(200 + k);
      // Start numbers step by four: k = 0 gets number 3 and k = 11 gets number 47. The classes go
      // round in threes.
      seat(k + 1, 3 + k * 4, kNames[k], transponder, classes[k % 3]);
      // The skip comes after seat(), so the twelfth competitor belongs to the run without a single
      // lap, and the reports still have to print that name.
      if (k == 11) continue;  // registered, never on track
      // Each place further back drives one lap fewer and 4 s slower: k = 0 has 22 laps of 45.000
      // to 50.999 s, k = 10 has 12 laps of 85.000 to 90.999 s. At k = 3 the laps fall on both
      // sides of a minute.
      std::vector<std::uint32_t> laps;
      // Kart laps under a minute for the front, car laps past a minute further back.
      for (int lap = 0; lap < 22 - k; ++lap) laps.push_back(45000 + static_cast<std::uint32_t>(k * 4000 + rng() % 6000));
      drive(transponder, laps, 2);
    }
    for (const char* comment : {"Старт дан с задержкой 2 минуты", "Жёлтый флаг, 3-й поворот",
                                "№ 11: штраф 5 с за фальстарт", "Финиш лидера"}) {
      // The size is read before the push, so in an empty list the four comments get offsets 0, 60,
      // 120 and 180 from kStart / 1000.
      run->comments.push_back(
          {static_cast<std::uint32_t>(kStart / 1000 + 60 * run->comments.size()), platform::ansi(comment)});
    }
    // Comes after all the laps are driven, since the results are worked out from them.
    classify();
    run->setPrintDetailedLaps(1);
  }

  // A document at the program's font.
  reports::QtMetrics qtMetrics;
  // Has to stay declared below qtMetrics: members are built in order and destroyed in reverse, so
  // the metrics outlive the document that was given them.
  platform::TPrintDocument qtDocument{qtMetrics};

  // The page index counts from zero. A failed write is reported with the picture's name and does
  // not stop the test.
  void writePng(const std::string& name, int page) {
    QDir().mkpath(QStringLiteral(KESTROVA_RENDER_DIR));
    const QString file = QStringLiteral(KESTROVA_RENDER_DIR "/") + kqt::fromUtf8Bytes(name) + QStringLiteral(".png");
    EXPECT_TRUE(reports::writePng(qtDocument, page, file, qtMetrics, 100)) << name;
  }
  // A line break follows each drawn text, so a search finds a phrase only when the report drew it
  // as one piece.
  std::u16string pageText(int page) const {
    std::u16string all;
    for (const DrawnText& text : drawnTexts(qtDocument.page(page))) all += text.text + u"\n";
    return all;
  }
};

// Laps below and past a minute and a total with a time penalty: every text fits its cell.
TEST_F(RunReportQt, EveryShippedTemplatePaintsTheRaceWithNothingCut) {
  // SetUp classified the race without this penalty, so classify() has to run again before
  // printing.
  run->competitors[1]->setTimePenalty(5000);
  classify();
  for (const std::string& name : reports::listTemplates()) {
    run->setReportTemplate(name);
    run->printResults(qtDocument);
    ASSERT_TRUE(qtDocument.isFinished()) << name;
    std::u16string all;
    for (int page = 0; page < qtDocument.pageCount(); ++page) all += pageText(page);
    for (const char* pilot : kNames) {
      EXPECT_NE(all.find(platform::utf8ToUtf16(pilot)), std::u16string::npos) << name << ": " << pilot;
    }
    // Table cells, lap rows and heads fit their cells at the program's font.
    for (const platform::TPrintPage& page : qtDocument.pages()) {
      for (const platform::TDrawOp& op : page.ops) {
        const auto* text = std::get_if<platform::TTextOp>(&op);
        // Only texts drawn into a cell carry a clip rectangle; free texts have no edge to be
        // measured against.
        if (text == nullptr || !text->clip) continue;
        EXPECT_LE(text->line.x + text->line.width, text->clip->right)
            << name << ": " << platform::utf16ToUtf8(text->line.text);
        EXPECT_GE(text->line.x, text->clip->left) << name << ": " << platform::utf16ToUtf8(text->line.text);
      }
    }
    // Dropping the last four characters removes ".xml": "default.xml" gives run_results_default.
    // Only the first page is pictured.
    writePng("run_results_" + name.substr(0, name.size() - 4), 0);
  }
}

TEST_F(RunReportQt, ResultsLapGridAndCommentPagesAsPng) {
  run->setReportTemplate("default.xml");
  run->competitors[2]->setTimePenalty(5000);
  run->setSplitClasses(1);
  run->classGaps();
  run->printResults(qtDocument);
  // Guards the access to page index 1 below. With exactly two pages the lap grid and the last page
  // are the same page.
  ASSERT_GE(qtDocument.pageCount(), 2);
  writePng("run_results_split_p1", 0);
  writePng("run_results_lap_grid_p2", 1);
  writePng("run_results_last_page", qtDocument.pageCount() - 1);
  EXPECT_NE(pageText(qtDocument.pageCount() - 1).find(u"Финиш лидера"), std::u16string::npos);
  // Ends what classGaps() set up for the split print, before the same run is printed again with
  // another template.
  run->clearClassGaps();

  run->printSelection = 1;
  run->setReportTemplate("race_laps.xml");
  run->printResults(qtDocument);
  writePng("run_lap_grid_only_landscape", 0);
}

TEST_F(RunReportQt, GridVariantsAndPoleSidesAsPng) {
  run->setReportTemplate("starting_grid.xml");
  for (TRunCompetitor* c : run->competitors) run->startingGrid.push_back(c);
  // A null entry is an empty grid slot. It goes in at index 3, so the competitor from there moves
  // to index 4 and the grid has 13 entries for 12 drivers.
  run->startingGrid.insert(run->startingGrid.begin() + 3, nullptr);
  // Two variants by two pole sides give four pictures, from run_grid_variant0_pole1 to
  // run_grid_variant1_pole0.
  for (int variant : {0, 1}) {
    for (int pole : {1, 0}) {
      run->gridVariant = variant;
      run->poleSide = pole;
      run->printGrid(qtDocument);
      ASSERT_TRUE(qtDocument.isFinished());
      EXPECT_NE(pageText(0).find(u"Стартовая решётка"), std::u16string::npos);
      writePng("run_grid_variant" + std::to_string(variant) + "_pole" + std::to_string(pole), 0);
    }
  }
}

TEST_F(RunReportQt, PdfHoldsEveryCompetitor) {
  run->setReportTemplate("default.xml");
  run->printResults(qtDocument);
  const std::filesystem::path pdf = dir.path() / "results.pdf";
  ASSERT_TRUE(reports::writePdf(qtDocument, kqt::fromUtf8Bytes(pdf.string()), QStringLiteral("results"), qtMetrics));
  QProcess process;
  // The "-" makes pdftotext write to standard output, where the test reads it. If the tool cannot
  // be started, waitForFinished() returns false and the test fails there.
  process.start(QStringLiteral("pdftotext"), {kqt::fromUtf8Bytes(pdf.string()), QStringLiteral("-")});
  ASSERT_TRUE(process.waitForFinished(30000));
  const QString text = QString::fromUtf8(process.readAllStandardOutput());
  for (const char* pilot : kNames) EXPECT_TRUE(text.contains(kqt::fromUtf8Bytes(pilot))) << pilot;
  EXPECT_TRUE(text.contains(QStringLiteral("Теор:")));
}

}  // namespace
}  // namespace runreport
