// Costs of the report canvas on Qt: every table cell is measured, and the preview replays a
// whole page whenever it turns to it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>

#include "controls/ProgramFont.h"
#include "platform/TPrintDocument.h"
#include "reports/PageReplay.h"
#include "reports/QtMetrics.h"
#include "bench/QtBenchMain.h"

namespace {

void BM_QtMetricsWidth10Characters(benchmark::State& state) {
  reports::QtMetrics metrics;
  platform::TFont font;
  font.size = 10;
  const std::u16string text = u"Иванов 1:0";
  benchmark::DoNotOptimize(metrics.textWidth(font, text));
  for (auto _ : state) benchmark::DoNotOptimize(metrics.textWidth(font, text));
}
BENCHMARK(BM_QtMetricsWidth10Characters);

// A page of lap cards as the lap grid draws them: five columns of 75 lap rows, each row
// framed with its number, lap time and two sector times in cells. 1,500 texts.
void paintLapGridPage(platform::TPrintDocument& document) {
  document.beginDoc();
  platform::TCanvas& canvas = document.canvas();
  canvas.setFontSize(8);
  const int rowHeight = canvas.textHeight(u" ");
  const int cell = 700;
  const int cardWidth = 4 * cell;
  const platform::TTextFormat right = platform::tfRight | platform::tfSingleLine;
  for (int column = 0; column < 5; ++column) {
    const int left = 1000 + column * (cardWidth + 300);
    for (int row = 0; row < 75; ++row) {
      const int y = 1500 + row * rowHeight;
      canvas.moveTo(left, y);
      canvas.lineTo(left, y + rowHeight);
      canvas.lineTo(left + cardWidth, y + rowHeight);
      canvas.lineTo(left + cardWidth, y);
      canvas.lineTo(left, y);
      canvas.textRect({left + 100, y, left + cell, y + rowHeight}, std::u16string(u"") + char16_t(u'0' + row % 10),
                      platform::tfLeft | platform::tfSingleLine | platform::tfEndEllipsis);
      canvas.setFontBold(row % 7 == 0);
      canvas.textRect({left + cell, y, left + 2 * cell - 50, y + rowHeight}, u"1:05.123", right);
      canvas.setFontBold(false);
      canvas.textRect({left + 2 * cell, y, left + 3 * cell - 50, y + rowHeight}, u"21.456", right);
      canvas.textRect({left + 3 * cell, y, left + 4 * cell - 50, y + rowHeight}, u"22.789", right);
      for (int k = 1; k < 4; ++k) canvas.line(left + k * cell, y, left + k * cell, y + rowHeight);
    }
  }
  document.endDoc();
}

void BM_ReplayLapGridPage100Dpi(benchmark::State& state) {
  reports::QtMetrics metrics;
  platform::TPrintDocument document(metrics);
  paintLapGridPage(document);
  const platform::TPrintPage& page = document.page(0);
  benchmark::DoNotOptimize(reports::renderPage(page, metrics, 100));
  for (auto _ : state) benchmark::DoNotOptimize(reports::renderPage(page, metrics, 100));
  std::size_t texts = 0;
  for (const platform::TDrawOp& op : page.ops) texts += std::holds_alternative<platform::TTextOp>(op) ? 1 : 0;
  state.counters["texts"] = static_cast<double>(texts);
}
BENCHMARK(BM_ReplayLapGridPage100Dpi)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runQtBenchmarks(argc, argv); }
