// Printing while a race is timed. The K24 race, 23 hours in, goes to PDF with its lap grid
// (about 1,250 landscape pages) while its passings keep arriving: one every 10 ms is taken into
// the same run and the run classified again, as the run window does for each batch.
//  - at once: the PDF written on the user-interface thread, as printing was; the window
//    stalls for the whole of it;
//  - in the background: through the print service, as "Печать" on the PDF entry does now,
//    twice in a row (the second asked while the first is written, so it waits its turn),
//    while the preview of the pages turns a page and repaints every 50 ms. A 1 ms timer on
//    the user-interface thread measures the gaps between two of its ticks while the pages are
//    written (target: every gap under 50 ms);
//  - through the save dialog: the same print answered in the program's own file dialog, as
//    the operator answers it; the gaps after the answer are counted on their own.
// Counters: pages, the writing's seconds, the gaps' median, 99th percentile and longest (ms),
// of the longest the part the thread slept (asleep_ms: neither working nor waiting for a
// processor, so waiting on something), the start of the print on the window's thread (ms), the passings taken meanwhile
// and the longest of those (ms). A gap past 100 ms is looked at while it lasts (StallWatch):
// its length, the thread's state, kernel wait and call stack go to stderr.
//
// Opening the lap grid while the race is timed: the results preview ("Результаты с
// покруговкой") opened on the K24 race from the running event loop, its passings going on
// into the same run. Counters: the longest gap of the 1 ms probe while it opens (target under
// 50 ms), the show handler's own time before the modal loop, the time until the pages show,
// and the heap in use (all arenas, MB) with the preview open and after it closed, each less
// the heap before it opened; the resident set after closing likewise.
//
// Making the combined protocol of the K24 race with every lap on the protocols page while the
// race is timed ("Сформировать"): the same probe's longest gap, before (made on the window's
// thread) and now (laid out on a thread of its own), and the heap once the page is left.
//
//   cmake --build build-rel --target bench_print_while_timing
//   build-rel/bench/qt/runreport/bench_print_while_timing --benchmark_repetitions=13

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/QtBenchMain.h"
#include "bench/RaceScenario.h"
#include "bench/qt/runreport/ReportRace.h"
#include "bench/qt/runreport/StallWatch.h"
#include "controls/TDialogs.h"
#include "controls/TEditableListView.h"
#include "event/TGroup.h"
#include "platform/DataRoot.h"
#include "reports/PageReplay.h"
#include "reports/TPageView.h"
#include "reports/TPrintService.h"
#include "reports/TemplateFolder.h"
#include "reports/TprintPreview.h"
#include "reports/TprotocolsForm.h"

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
  reports::TPageView preview;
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

// The window's thread while the race is timed: a 1 ms probe timer, a passing every 10 ms and,
// with a preview, a page turned and repainted every 50 ms, until the loop is told to quit.
struct TTimedLoop {
  struct TGap {
    qint64 end;     // ns on clock
    qint64 length;  // ns
    qint64 asleep;  // ns of it the thread neither ran nor waited for a processor
  };

  explicit TTimedLoop(TReportRace& timed, reports::TPageView* shown = nullptr)
      : TTimedLoop(*timed.run, timed.rest, shown) {}
  TTimedLoop(TRun& timed, const std::vector<TFeedItem>& held, reports::TPageView* shown = nullptr)
      : timedRun(timed), rest(held), preview(shown) {}
  TRun& timedRun;
  const std::vector<TFeedItem>& rest;
  reports::TPageView* preview;
  std::size_t nextPassing = 0;
  QElapsedTimer clock;
  std::vector<TGap> gaps;
  qint64 longestPassing = 0;
  std::size_t longestAt = 0;
  int passings = 0;
  int repaints = 0;
  qint64 excluded = 0;  // the benchmark's own measuring since the last tick, ns

  // The calling thread's time on a processor plus its time waiting for one (ns), as the
  // scheduler counts them: the rest of a gap the thread slept.
  static qint64 threadBusyNs() {
    std::FILE* in = std::fopen("/proc/thread-self/schedstat", "r");
    if (in == nullptr) return 0;
    long long running = 0;
    long long waiting = 0;
    const int read = std::fscanf(in, "%lld %lld", &running, &waiting);
    std::fclose(in);
    return read == 2 ? running + waiting : 0;
  }

  // Runs loop; atStart is called from it once it runs (a print asked with its dialog open in a
  // loop of its own is timed as well).
  void run(QEventLoop& loop, const std::function<void()>& atStart = {}) {
    TStallWatch watch;
    qint64 lastTick = clock.nsecsElapsed();
    qint64 lastBusy = threadBusyNs();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      watch.tick();
      const qint64 now = clock.nsecsElapsed();
      const qint64 busy = threadBusyNs();
      const qint64 length = now - lastTick - excluded;
      gaps.push_back({now, length, std::max<qint64>(0, length - (busy - lastBusy))});
      lastTick = now;
      lastBusy = busy;
      excluded = 0;
    });
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
      if (nextPassing >= rest.size()) return;
      const qint64 from = clock.nsecsElapsed();
      addEntry(timedRun, rest[nextPassing++], 0);
      timedRun.sortCompetitors();
      if (clock.nsecsElapsed() - from > longestPassing) {
        longestPassing = clock.nsecsElapsed() - from;
        longestAt = nextPassing - 1;
      }
      ++passings;
    });
    QTimer painter;
    QObject::connect(&painter, &QTimer::timeout, [&] {
      if (preview == nullptr || preview->pageCount() == 0) return;
      preview->setCurrentPage((preview->currentPage() + 7) % preview->pageCount());
      preview->repaint();
      ++repaints;
    });
    probe.start(1);
    feeder.start(10);
    painter.start(50);
    if (atStart) QTimer::singleShot(0, &loop, atStart);
    loop.exec();
    for (const TStallWatch::TLook& stall : watch.stalls()) {
      std::fprintf(stderr, "stall past %lld ms: %.1f ms; thread %c, kernel wait '%s'; stack:%s\n",
                   static_cast<long long>(TStallWatch::lookAfterNs / 1'000'000), milliseconds(stall.stallNs),
                   stall.state, stall.wchan.c_str(), stall.stack.c_str());
    }
  }

  // The gaps' figures; from: only the gaps that ended after it (ns on clock).
  void report(benchmark::State& state, qint64 from = 0, const std::string& prefix = {}) {
    std::vector<TGap> counted;
    for (const TGap& gap : gaps) {
      if (gap.end > from) counted.push_back(gap);
    }
    std::sort(counted.begin(), counted.end(), [](const TGap& a, const TGap& b) { return a.length < b.length; });
    const auto at = [&](std::size_t permille) {
      return counted.empty()
                 ? 0.0
                 : milliseconds(counted[std::min(counted.size() - 1, counted.size() * permille / 1000)].length);
    };
    state.counters[prefix + "stall_ms"] = counted.empty() ? 0.0 : milliseconds(counted.back().length);
    state.counters[prefix + "asleep_ms"] = counted.empty() ? 0.0 : milliseconds(counted.back().asleep);
    state.counters[prefix + "p99_ms"] = at(990);
    state.counters[prefix + "median_ms"] = at(500);
    if (!prefix.empty()) return;
    state.counters["passings"] = passings;
    state.counters["passing_ms"] = milliseconds(longestPassing);
    state.counters["passing_no"] = static_cast<double>(longestAt);
    if (preview != nullptr) state.counters["repaints"] = repaints;
  }
};

// Runs the timed loop until the prints atStart asks for (expected of them) have ended; false
// unless each one was printed.
bool printedAll(TTimedLoop& timed, int expected, const std::function<void()>& atStart) {
  QEventLoop loop;
  bool allPrinted = true;
  int ended = 0;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!reports::printService().busy() && ended >= expected) loop.quit();
  });
  look.start(20);
  // Every job the service starts from now on reports its end here.
  QTimer follow;
  QObject::connect(&follow, &QTimer::timeout, [&] {
    for (reports::TPrintJob* job : reports::printService().jobs()) {
      if (job->property("followed").toBool()) continue;
      job->setProperty("followed", true);
      QObject::connect(job, &reports::TPrintJob::finished, [&](reports::TPrintOutcome outcome) {
        ++ended;
        allPrinted = allPrinted && outcome == reports::TPrintOutcome::Printed;
      });
    }
  });
  follow.start(5);
  timed.run(loop, atStart);
  return allPrinted && ended == expected;
}

// The PDF entry as the only printer and the preview shown, for the time of a benchmark.
struct TPdfPrinting {
  TPdfPrinting() {
    reports::printService().setBackend(&pdfOnly);
    printed->preview.resize(1000, 700);
    printed->preview.show();
  }
  ~TPdfPrinting() {
    printed->preview.hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    reports::printService().setBackend(nullptr);
  }
  TPdfPrinting(const TPdfPrinting&) = delete;
  TPdfPrinting& operator=(const TPdfPrinting&) = delete;

  // A new file's name for the next print.
  QString nextFile() { return QString::fromStdString(out.str() + "/k24-" + std::to_string(++files) + ".pdf"); }

  TBenchFolder out;
  NoPrinters pdfOnly;
  int files = 0;
};

void BM_PrintK24InBackgroundWhileTiming(benchmark::State& state) {
  TPdfPrinting pdf;
  for (auto _ : state) {
    TTimedLoop timed(printed->race, &printed->preview);
    timed.clock.start();
    qint64 startCost = 0;
    const auto ask = [&] {
      AnswerFile dialogs(pdf.nextFile());
      return reports::printService().print(printed->preview.sharedDocument(), nullptr,
                                           QString::fromStdString(printed->race.run->getRunName()));
    };
    bool started = true;
    const bool printed2 = printedAll(timed, 2, [&] {
      const qint64 from = timed.clock.nsecsElapsed();
      started = ask() == reports::TPrintOutcome::Started;
      startCost = timed.clock.nsecsElapsed() - from;
      // Another copy asked a second later, while the first is written.
      QTimer::singleShot(1000, [&] { started = started && ask() == reports::TPrintOutcome::Started; });
    });
    state.counters["seconds"] = static_cast<double>(timed.clock.nsecsElapsed()) / 1e9;
    if (!started || !printed2) state.SkipWithError("a print did not start or failed");
    timed.report(state);
    state.counters["start_ms"] = milliseconds(startCost);
  }
  state.counters["pages"] = printed->preview.pageCount();
}
BENCHMARK(BM_PrintK24InBackgroundWhileTiming)->Iterations(1)->Unit(benchmark::kMillisecond);

// The program's own save dialog, answered with a new file's name once it shows.
void BM_PrintK24ThroughTheSaveDialogWhileTiming(benchmark::State& state) {
  TPdfPrinting pdf;
  for (auto _ : state) {
    TTimedLoop timed(printed->race, &printed->preview);
    timed.clock.start();
    // The dialog opens in the benchmark's folder; it reads the folder in the background and
    // may put back the name it was opened with after ours: the name is given until it stays.
    const QString file = pdf.nextFile();
    reports::printService().rememberSaveFolder(file);
    qint64 answeredAt = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || answeredAt != 0) return;
      // As typed: a name given while the name field has the focus goes there.
      if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(file);
      if (dialog->selectedFiles() != QStringList{file}) return;
      answeredAt = timed.clock.nsecsElapsed();
      static_cast<QDialog*>(dialog)->accept();  // as its "Сохранить" does
    });
    answer.start(100);
    bool started = false;
    const bool done = printedAll(timed, 1, [&] {
      started = reports::printService().print(printed->preview.sharedDocument(), &printed->preview,
                                              QString::fromStdString(printed->race.run->getRunName())) ==
                reports::TPrintOutcome::Started;
    });
    state.counters["seconds"] = static_cast<double>(timed.clock.nsecsElapsed()) / 1e9;
    if (!started || !done) state.SkipWithError("the print did not start or failed");
    timed.report(state);
    timed.report(state, answeredAt, "after_answer_");
  }
}
BENCHMARK(BM_PrintK24ThroughTheSaveDialogWhileTiming)->Iterations(1)->Unit(benchmark::kMillisecond);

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

// K24 as the protocols page finds it: its run in a group of the open event, the last
// heldBack entries kept aside to be timed, and a combined protocol over the run with every
// lap listed, on the shipped protocol template.
struct TProtocolRace {
  TProtocolRace() {
    event = std::make_unique<TSportEvent>("Bench", std::filesystem::path(), nullptr, (folder.path() / "event").string());
    Vantor::TGroup* group = event->addGroup("G");
    run = event->addRun(group, "K24");
    feedAllButTheLast(k24(), *event, *run, heldBack, rest);
    event->rebuildSchedule();
    protocol = event->addProtocol("K24");
    protocol->setTemplate("protocol.xml");
    protocol->addSourceRun(run);
    protocol->setSortMode(1);
    protocol->setPrintAllLaps(1);
  }
  ~TProtocolRace() { event.reset(); }
  TProtocolRace(const TProtocolRace&) = delete;
  TProtocolRace& operator=(const TProtocolRace&) = delete;

  TBenchFolder folder;
  std::unique_ptr<TSportEvent> event;
  TRun* run = nullptr;
  TComplexProtocol* protocol = nullptr;
  std::vector<TFeedItem> rest;
};

// The protocols page making K24's combined protocol with every lap while the race's passings
// go on. Arg 1: "Сформировать" as the page does it now (the event saved, the runs copied, the
// pages laid out on a thread of their own), then the page left, which lets the pages go. Arg 0:
// the same made as the page made it before, collected and laid out on the window's thread
// (the pages were kept after the page was left). Counters: the longest gap of the 1 ms probe
// (target under 50 ms) with its 99th percentile and median, the click's own time on the
// window's thread, the time until the pages show, the pages, the heap in use with the pages
// shown and after the page was left, each less the heap before the click.
void BM_MakeK24ProtocolWhileTiming(benchmark::State& state) {
  const bool onTheWindowsThread = state.range(0) == 0;
  TProtocolRace race;
  TprotocolsForm page;
  page.resize(1280, 800);
  page.calls.currentEvent = [&race] { return race.event.get(); };
  page.FormCreate(nullptr);
  page.refreshDataForuse();
  page.lvProtocols()->setItemCount(race.event->protocolCount());
  page.show();
  // The row selected, its protocol made once and the page's pages let go: the click below
  // makes it again, as "Сформировать" does.
  page.lvProtocols()->SelectItem(0, 0);
  reports::TPageView& preview = *page.ppProtocols();
  while (preview.layingOut()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  preview.release();
  QThread::msleep(500);
  QCoreApplication::processEvents();
  for (auto _ : state) {
    const double heapBefore = heapInUseMb();
    TTimedLoop timed(*race.run, race.rest);
    timed.clock.start();
    QEventLoop loop;
    qint64 clicked = 0;
    qint64 clickCost = 0;
    qint64 pagesAt = 0;
    int pages = 0;
    double heapShown = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      if (clicked == 0 || pagesAt != 0 || preview.layingOut() || preview.pageCount() == 0) return;
      pagesAt = timed.clock.nsecsElapsed();
      pages = preview.pageCount();
      QElapsedTimer measuring;
      measuring.start();
      heapShown = heapInUseMb();
      timed.excluded += measuring.nsecsElapsed();
      // The operator looks for a moment, then goes back to the run window.
      QTimer::singleShot(300, [&] {
        if (!onTheWindowsThread) page.hide();
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
      });
    });
    look.start(1);
    // The operator's click, 200 ms into the race's passings.
    QTimer::singleShot(200, [&] {
      clicked = timed.clock.nsecsElapsed();
      if (onTheWindowsThread) {
        race.event->save(std::string(), 0);
        reports::printService().preparePaper(preview);
        preview.paint([&race](platform::TPrintDocument& document) { race.protocol->makeReport(document); }, &page);
      } else {
        page.bMakeReportClick();
      }
      clickCost = timed.clock.nsecsElapsed() - clicked;
    });
    timed.run(loop);
    // What the page let go of is freed on threads of its own: give them a moment.
    QThread::msleep(500);
    QCoreApplication::processEvents();
    timed.report(state);
    state.counters["click_ms"] = milliseconds(clickCost);
    state.counters["pages_ms"] = milliseconds(pagesAt - clicked);
    state.counters["pages"] = pages;
    state.counters["heap_shown_mb"] = heapShown - heapBefore;
    state.counters["heap_left_mb"] = heapInUseMb() - heapBefore;
    page.show();
    preview.release();
  }
}
BENCHMARK(BM_MakeK24ProtocolWhileTiming)->ArgName("background")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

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
