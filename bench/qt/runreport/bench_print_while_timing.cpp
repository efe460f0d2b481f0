// Printing while a race is timed. The K24 race, 23 hours in, goes to PDF with its lap grid
// (about 1,250 landscape pages) while its passings keep arriving: one every 10 ms is taken into
// the same run and the run classified again, as the run window does for each batch.
//  - at once: the PDF written on the user-interface thread, as printing was; the window
//    stalls for the whole of it;
//  - in the background: through the print service, as "Печать" on the PDF entry does now. A
//    1 ms timer on the user-interface thread measures the longest gap between two of its
//    ticks while the pages are written (target under 50 ms).
// Counters: pages, the writing's seconds, the longest gap and the 99th percentile of the gaps
// (ms), the start of the print on the window's thread (ms), the passings taken meanwhile and
// the longest of those (ms).
//
// Opening the lap grid while the race is timed: the results preview ("Результаты с
// покруговкой") opened on the K24 race from the running event loop, its passings going on
// into the same run. Counters: the longest gap of the 1 ms probe while it opens (target under
// 50 ms), the show handler's own time before the modal loop, the time until the pages show,
// and the heap in use (all arenas, MB) with the preview open and after it closed, each less
// the heap before it opened; the resident set after closing likewise.
//
//   cmake --build build-rel --target bench_print_while_timing
//   build-rel/bench/qt/runreport/bench_print_while_timing

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/QtBenchMain.h"
#include "bench/RaceScenario.h"
#include "bench/qt/runreport/ReportRace.h"
#include "controls/TDialogs.h"
#include "platform/DataRoot.h"
#include "reports/PageReplay.h"
#include "reports/TPrintPreview.h"
#include "reports/TPrintService.h"
#include "reports/TemplateFolder.h"
#include "reports/TprintPreview.h"

namespace {

using namespace bench;

// The race's last hour or so, kept back to be timed during the print.
constexpr std::size_t heldBack = 6000;

// The PDF entry as the only printer.
class NoPrinters : public reports::TPrinterBackend {
 public:
  QStringList printerNames() const override { return {}; }
  int defaultPrinter() const override { return -1; }
  QSizeF paperSize(int) const override { return {}; }
  bool print(int, int, const QString&, const platform::TPrintDocument&, const reports::QtMetrics&,
             const reports::TPageProgress&) override {
    return false;
  }
};

// A save dialog that answers the benchmark's file at once.
class AnswerFile : public kqt::TDialogs {
 public:
  explicit AnswerFile(QString path) : path_(std::move(path)) { kqt::setDialogs(this); }
  ~AnswerFile() override { kqt::setDialogs(nullptr); }
  AnswerFile(const AnswerFile&) = delete;
  AnswerFile& operator=(const AnswerFile&) = delete;
  int execDialog(QDialog&) override { return 0; }
  QString chooseFile(QWidget*, const kqt::TFileRequest&) override { return path_; }
  QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
  bool inputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
  QAction* execMenu(QMenu&, const QPoint&) override { return nullptr; }
  Qt::DropAction execDrag(QDrag&, Qt::DropActions, Qt::DropAction) override { return Qt::IgnoreAction; }

 private:
  QString path_;
};

struct TPrintedRace {
  TPrintedRace() : race(k24(), heldBack), preview(reports::printService().metrics()) {
    race.run->setPrintDetailedLaps(1);
    race.run->printSelection = 0;
    preview.paint([this](platform::TPrintDocument& document) { race.run->printResults(document); });
  }
  TReportRace race;
  reports::TPrintPreview preview;
};

TPrintedRace* printed = nullptr;  // made in main, while the application lives

double milliseconds(qint64 ns) { return static_cast<double>(ns) / 1e6; }

void BM_PrintK24AtOnce(benchmark::State& state) {
  TBenchFolder out;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const bool written = reports::writePdf(printed->preview.document(), QString::fromStdString(out.str() + "/k24.pdf"),
                                           QStringLiteral("Kestrova"), reports::printService().metrics());
    benchmark::DoNotOptimize(written);
    state.counters["seconds"] = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    state.counters["stall_ms"] = milliseconds(clock.nsecsElapsed());
  }
  state.counters["pages"] = printed->preview.pageCount();
}
BENCHMARK(BM_PrintK24AtOnce)->Iterations(1)->Unit(benchmark::kMillisecond);

// The window's thread while the race is timed: a 1 ms probe timer and a passing every 10 ms,
// until done() says so. Counters: the longest and the 99th-percentile gap between two probe
// ticks, the passings taken and the longest of them.
struct TTimedLoop {
  explicit TTimedLoop(TReportRace& timed) : race(timed) {}
  TReportRace& race;
  std::size_t nextPassing = 0;
  QElapsedTimer clock;
  std::vector<qint64> gaps;
  qint64 longestPassing = 0;
  std::size_t longestAt = 0;
  int passings = 0;
  qint64 excluded = 0;  // the benchmark's own measuring since the last tick, ns

  void run(QEventLoop& loop) {
    qint64 lastTick = clock.nsecsElapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      gaps.push_back(now - lastTick - excluded);
      lastTick = now;
      excluded = 0;
    });
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
      if (nextPassing >= race.rest.size()) return;
      const qint64 from = clock.nsecsElapsed();
      addEntry(*race.run, race.rest[nextPassing++], 0);
      race.run->sortCompetitors();
      if (clock.nsecsElapsed() - from > longestPassing) {
        longestPassing = clock.nsecsElapsed() - from;
        longestAt = nextPassing - 1;
      }
      ++passings;
    });
    probe.start(1);
    feeder.start(10);
    loop.exec();
  }

  void report(benchmark::State& state) {
    std::sort(gaps.begin(), gaps.end());
    state.counters["stall_ms"] = gaps.empty() ? 0.0 : milliseconds(gaps.back());
    state.counters["p99_ms"] = gaps.empty() ? 0.0 : milliseconds(gaps[gaps.size() * 99 / 100]);
    state.counters["passings"] = passings;
    state.counters["passing_ms"] = milliseconds(longestPassing);
    state.counters["passing_no"] = static_cast<double>(longestAt);
  }
};

void BM_PrintK24InBackgroundWhileTiming(benchmark::State& state) {
  TBenchFolder out;
  NoPrinters pdfOnly;
  reports::printService().setBackend(&pdfOnly);
  AnswerFile dialogs(QString::fromStdString(out.str() + "/k24.pdf"));
  for (auto _ : state) {
    TTimedLoop timed(printed->race);
    timed.clock.start();
    const reports::TPrintOutcome started = reports::printService().print(
        printed->preview.sharedDocument(), nullptr, QString::fromStdString(printed->race.run->getRunName()));
    const qint64 startCost = timed.clock.nsecsElapsed();
    if (started != reports::TPrintOutcome::Started) {
      state.SkipWithError("the print did not start");
      break;
    }
    QEventLoop loop;
    reports::TPrintOutcome outcome = started;
    QObject::connect(reports::printService().jobs().front(), &reports::TPrintJob::finished,
                     [&](reports::TPrintOutcome ended) {
                       outcome = ended;
                       loop.quit();
                     });
    timed.run(loop);
    state.counters["seconds"] = static_cast<double>(timed.clock.nsecsElapsed()) / 1e9;
    if (outcome != reports::TPrintOutcome::Printed) state.SkipWithError("the print failed");
    timed.report(state);
    state.counters["start_ms"] = milliseconds(startCost);
  }
  state.counters["pages"] = printed->preview.pageCount();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  reports::printService().setBackend(nullptr);
}
BENCHMARK(BM_PrintK24InBackgroundWhileTiming)->Iterations(1)->Unit(benchmark::kMillisecond);

// Heap in use over every arena, MB: pages laid out on another thread live in that thread's
// arena, which the main arena's figures leave out.
double heapInUseMb() {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (out == nullptr) return 0;
  malloc_info(0, out);
  std::fclose(out);
  const std::string xml(text, size);
  std::free(text);
  // The totals of all arenas close the report.
  const auto total = [&xml](const std::string& tag) -> double {
    const std::size_t at = xml.rfind(tag);
    if (at == std::string::npos) return 0;
    const std::size_t value = xml.find("size=\"", at);
    return value == std::string::npos ? 0 : std::stod(xml.substr(value + 6));
  };
  const double inUse = total("<system type=\"current\"") - total("<total type=\"fast\"") -
                       total("<total type=\"rest\"") + total("<total type=\"mmap\"");
  return inUse / (1024.0 * 1024.0);
}

double residentMb() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0;
  double resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The preview's modal loop: runs until its pages show, notes them and the heap, then closes
// the preview.
class UntilPagesShow : public kqt::TDialogs {
 public:
  explicit UntilPagesShow(const TprintPreview& form) : form_(form) { kqt::setDialogs(this); }
  ~UntilPagesShow() override { kqt::setDialogs(nullptr); }
  UntilPagesShow(const UntilPagesShow&) = delete;
  UntilPagesShow& operator=(const UntilPagesShow&) = delete;
  int execDialog(QDialog&) override {
    entered.start();
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      pages = form_.ppMain()->pageCount();
      if (pages == 0) return;
      // Reading the heap walks every arena: not a stall of the program's.
      QElapsedTimer measuring;
      measuring.start();
      heapOpen = heapInUseMb();
      if (timed != nullptr) timed->excluded += measuring.nsecsElapsed();
      loop.quit();
    });
    look.start(1);
    loop.exec();
    return QDialog::Rejected;
  }
  int pages = 0;
  double heapOpen = 0;
  QElapsedTimer entered;        // started as the modal loop begins
  TTimedLoop* timed = nullptr;  // told the time the heap took to read
  QString chooseFile(QWidget*, const kqt::TFileRequest&) override { return {}; }
  QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
  bool inputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
  QAction* execMenu(QMenu&, const QPoint&) override { return nullptr; }
  Qt::DropAction execDrag(QDrag&, Qt::DropActions, Qt::DropAction) override { return Qt::IgnoreAction; }

 private:
  const TprintPreview& form_;
};

void BM_OpenK24LapGridWhileTiming(benchmark::State& state) {
  NoPrinters pdfOnly;
  reports::printService().setBackend(&pdfOnly);
  TReportRace race(k24(), heldBack);
  TprintPreview form;
  form.resize(1280, 800);
  form.calls.displayedRun = [&race] { return race.run.get(); };
  form.findChild<QAbstractButton*>(QStringLiteral("rbResultsLaps"))->setChecked(true);
  UntilPagesShow modal(form);
  for (auto _ : state) {
    const double heapBefore = heapInUseMb();
    const double residentBefore = residentMb();
    TTimedLoop timed(race);
    modal.timed = &timed;
    timed.clock.start();
    QEventLoop loop;
    qint64 opened = 0;
    qint64 shown = 0;  // the show handler, before the modal loop
    // The operator's click, 200 ms into the race's passings; 300 ms more after it closed.
    QTimer::singleShot(200, [&] {
      QElapsedTimer click;
      click.start();
      const qint64 from = timed.clock.nsecsElapsed();
      form.ShowModal();
      opened = timed.clock.nsecsElapsed() - from;
      shown = click.nsecsElapsed() - modal.entered.nsecsElapsed();
      QTimer::singleShot(300, &loop, &QEventLoop::quit);
    });
    timed.run(loop);
    // What the preview let go of is freed on threads of its own: give them a moment.
    QThread::msleep(500);
    QCoreApplication::processEvents();
    modal.timed = nullptr;
    timed.report(state);
    state.counters["open_ms"] = milliseconds(opened);
    state.counters["show_ms"] = milliseconds(shown);
    state.counters["pages"] = modal.pages;
    state.counters["heap_open_mb"] = modal.heapOpen - heapBefore;
    state.counters["heap_closed_mb"] = heapInUseMb() - heapBefore;
    state.counters["rss_closed_mb"] = residentMb() - residentBefore;
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  reports::printService().setBackend(nullptr);
}
BENCHMARK(BM_OpenK24LapGridWhileTiming)->Iterations(1)->Unit(benchmark::kMillisecond);

// The control: the same passings into a race of their own, for 4 s with nothing printed, to
// tell the print's share of the gaps from the passings' own and the machine's.
void BM_TimingAloneControl(benchmark::State& state) {
  TReportRace race(k24(), heldBack);
  for (auto _ : state) {
    TTimedLoop timed(race);
    timed.clock.start();
    QEventLoop loop;
    QTimer::singleShot(4000, &loop, &QEventLoop::quit);
    timed.run(loop);
    timed.report(state);
  }
}
BENCHMARK(BM_TimingAloneControl)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TBenchFolder root;
  std::optional<TPrintedRace> race;
  return runQtBenchmarks(
      argc, argv,
      [&] {
        platform::setDataRoot(root.str());
        reports::installShippedTemplates();
        printed = &race.emplace();
      },
      [&] {
        printed = nullptr;
        reports::printService().stopAll();
        race.reset();
      });
}
