// The page designer's design-view paint: drawTo of a sheet holding one element of each kind
// (a 4000 x 3000 picture loaded) onto a 1088 x 806 image, with both data lists 100, 10,000
// and 100,000 rows long. Each paint shares the lists into their elements; that is timed
// alone too.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "controls/ProgramFont.h"
#include "printconstructor/TPrintConstructor.h"
#include "printconstructor/TPrintHeader.h"
#include "printconstructor/TPrintImage.h"
#include "printconstructor/TPrintRunResults.h"
#include "printconstructor/TPrintText.h"
#include "printconstructor/TPrintTopResults.h"
#include "bench/QtBenchMain.h"

namespace {

// The picture is drawn and saved on the first call only; later calls return the same path. The
// folder is static because QTemporaryDir deletes its directory when destroyed, and the file has to
// outlast every benchmark that loads it.
QString picturePath() {
  static QTemporaryDir folder;
  static const QString path = [] {
    const QString file = folder.filePath(QStringLiteral("logo.png"));
    QImage picture(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    }
    picture.save(file);
    return file;
  }();
  return path;
}

// Returns one row more than asked for, since the loop includes r == rows: 100 gives 101 rows. Row
// 0 therefore exists even for a count of zero, and BM_ShareDataLists writes to it.
std::vector<TTableRow> resultsTable(int rows) {
  std::vector<TTableRow> table;
  table.reserve(std::size_t(rows) + 1);
  for (int r = 0; r <= rows; ++r) {
    TTableRow row;
    for (int c = 0; c < 5; ++c) {
      TTableCell cell;
      // Column 2 carries coded text, the others a plain name: row 26 gets PTS:1,2 there, from 26 %
      // 25 and 26 % 3.
      cell.text = c == 2 ? QStringLiteral("PTS:%1,%2").arg(r % 25).arg(r % 3) : QStringLiteral("Пилот %1").arg(r);
      cell.format = platform::tfLeft | platform::tfSingleLine | platform::tfVerticalCenter;
      cell.width = c < 4 ? 2000 : -1;
      row.cells.push_back(cell);
    }
    table.push_back(std::move(row));
  }
  return table;
}

// Empties the designer first, then adds the elements before their data, because the picture,
// topResults and runResults are reached through the designer once the elements are there.
void fill(TPrintConstructor& designer, int rows) {
  while (!designer.elements.empty()) designer.deleteElement(designer.elements.back());
  // The order matters: the code below picks elements by position, 1 being the picture (cast
  // without a check) and 6 the race results.
  for (const char16_t* kind : {u"printHeader", u"printImage", u"printText", u"printTopResults", u"printRunResults",
                               u"printRaceCompetitors", u"printRaceResults"}) {
    designer.addElement(QString::fromUtf16(kind));
  }
  static_cast<TPrintImage*>(designer.elements[1])->setImagePath(picturePath());
  auto* top = designer.topResults;
  for (int i = 0; i <= 30; ++i) {
    top->values.push_back({QStringLiteral("1:0%1.123").arg(i % 10), QStringLiteral("Пилот %1").arg(i),
                           QStringLiteral("Mygale"), QString::number(i)});
  }
  auto* run = designer.runResults;
  for (int c = 0; c < 10; ++c) {
    TPrintConstructorRunCompetitor competitor;
    competitor.name = QStringLiteral("Пилот %1").arg(c);
    competitor.number = QString::number(c + 1);
    // Lap times run from 61000 to 61370 in steps of 37; competitor 0 has 61259 on lap 1. As 7 and
    // 11 share no factor, any eleven laps in a row take every step once, so each competitor does
    // reach the 61000 set as bestLap below.
    for (int lap = 0; lap < 30; ++lap) competitor.laps.push_back(61000 + 37 * ((lap * 7 + c) % 11));
    competitor.bestLap = 61000;
    run->competitors.push_back(competitor);
  }
  std::vector<TPrintConsturctorRaceCompetitor> list;
  for (int i = 0; i < rows; ++i) list.push_back({QStringLiteral("Гонщик %1").arg(i), QString(), 0, 0, 0, 0});
  designer.setRaceCompetitors(list);
  designer.setRaceResults(resultsTable(rows));
  // The element's own flag and the designer's selection list are set together so that they agree.
  designer.elements[6]->selected = 1;
  designer.selection = {designer.elements[6]};
}

void BM_DesignViewPaint(benchmark::State& state) {
  TPrintConstructor designer;
  fill(designer, int(state.range(0)));
  QImage image(1088, 806, QImage::Format_RGB32);
  const TSheetFit fit = fitSheet(image.width(), image.height(), designer.pageWidth, designer.pageHeight, 1);
  for (auto _ : state) {
    image.fill(Qt::lightGray);
    // The painter lives for one pass, so it has finished with the image before the next pass fills
    // it again.
    QPainter painter(&image);
    designer.drawTo(&painter, image.width(), image.height(), fit.offsetX, fit.offsetY, fit.scale, 0);
  }
  state.counters["rows"] = double(state.range(0));
}
BENCHMARK(BM_DesignViewPaint)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// What a paint spends on the two lists: sharing them into the elements, then the results
// table's own copy of its row list when the draw writes the cells' rectangles.
void BM_ShareDataLists(benchmark::State& state) {
  TPrintConstructor designer;
  fill(designer, int(state.range(0)));
  for (auto _ : state) {
    TCowList<TPrintConsturctorRaceCompetitor> list = designer.raceCompetitors;
    TCowList<TTableRow> table = designer.raceResults;
    // Both copies are made anew in each pass, so this write has to part the table from
    // designer.raceResults every time; with a copy kept across passes only the first write would
    // pay for it. The competitor list is only read.
    table[0].cells[0].rect = platform::TRect{0, 0, 1, 1};
    benchmark::DoNotOptimize(list.size());
    benchmark::DoNotOptimize(table.size());
  }
}
BENCHMARK(BM_ShareDataLists)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runQtBenchmarks(argc, argv); }
