// The results preview with a long protocol: turning to a page replays that one page whatever
// its number, and the whole protocol goes to PDF once. 800 pages of lap cards stand in for
// a 24-hour race's combined protocol.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "bench/QtBenchMain.h"
#include "controls/ProgramFont.h"
#include "platform/TPrintDocument.h"
#include "reports/PageReplay.h"
#include "reports/TPageView.h"
#include "reports/TPrintService.h"
#include "reports/TprintPreview.h"

namespace {

constexpr int protocolPages = 800;

// One landscape page of lap cards: five columns of 50 framed rows (1,000 texts).
void paintLapCards(platform::TPrintDocument& document, int pages) {
  document.setOrientation(platform::TOrientation::Landscape);
  document.beginDoc();
  for (int page = 0; page < pages; ++page) {
    if (page > 0) document.newPage();
    platform::TCanvas& canvas = document.canvas();
    canvas.setFontSize(8);
    const int rowHeight = canvas.textHeight(u" ");
    for (int column = 0; column < 5; ++column) {
      const int left = 1000 + column * 5400;
      for (int row = 0; row < 50; ++row) {
        const int y = 1500 + row * rowHeight;
        canvas.line(left, y, left + 5000, y);
        canvas.textOut(left + 100, y, std::u16string(1, char16_t(u'0' + row % 10)));
        canvas.textOut(left + 1500, y, u"1:05.123");
        canvas.textOut(left + 3200, y, u"Иванов П.");
        canvas.textOut(left + 4300, y, u"21.456");
      }
    }
  }
  document.endDoc();
}

TprintPreview& previewForm() {
  static TprintPreview* form = [] {
    auto* created = new TprintPreview;
    created->resize(1280, 800);
    created->previewPainter = [](platform::TPrintDocument& d) { paintLapCards(d, protocolPages); };
    created->FormShow();
    return created;
  }();
  return *form;
}

void BM_PreviewTurnToPage(benchmark::State& state) {
  reports::TPageView& preview = *previewForm().ppMain();
  const int target = static_cast<int>(state.range(0));
  for (auto _ : state) {
    preview.setCurrentPage(target == 0 ? 1 : target - 1);
    preview.setCurrentPage(target);
    // The replay happens when the viewport paints.
    benchmark::DoNotOptimize(preview.viewport()->grab());
  }
  state.counters["pages"] = preview.pageCount();
}
BENCHMARK(BM_PreviewTurnToPage)->Arg(0)->Arg(400)->Arg(799)->Unit(benchmark::kMillisecond);

void BM_PreviewProtocolToPdf(benchmark::State& state) {
  TprintPreview& form = previewForm();
  QTemporaryDir folder;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const bool written = reports::writePdf(form.ppMain()->document(), folder.filePath(QStringLiteral("k24.pdf")),
                                           QStringLiteral("Kestrova"), reports::printService().metrics());
    benchmark::DoNotOptimize(written);
    state.counters["seconds"] = timer.elapsed() / 1000.0;
  }
}
BENCHMARK(BM_PreviewProtocolToPdf)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runQtBenchmarks(argc, argv); }
