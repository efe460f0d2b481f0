// Large printouts while the race goes on. The first print's writer is held in the middle of
// its document, with its fonts loaded and its PDF open, while the window takes passings into
// the run and classifies it, paints the run's lap grid anew and repaints the preview, asks
// for more prints and calls one of them off. The window waits for the writer in none of
// that: all of it happens while the writer is held, and only then does the test let it go
// (a guard thread would, should the window wait, and the test then fails). Afterwards every
// print not called off is in its file whole, with the pages it was asked with.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommandOutput.h"
#include "PromptRecorder.h"
#include "RecordingPrinters.h"
#include "controls/QtText.h"
#include "report_templates/RunReportFixture.h"
#include "reports/PageReplay.h"
#include "reports/QtMetrics.h"
#include "reports/TPageView.h"
#include "reports/TPrintProgress.h"
#include "reports/TPrintService.h"

namespace {

// An installed printer that writes each print to a PDF file of its own through the program's
// PDF writer, on the print's thread. The first print stops after its second page until the
// gate opens (or it is called off).
class HeldPdfPrinter : public reports::TPrinterBackend {
 public:
  explicit HeldPdfPrinter(std::filesystem::path folder) : folder_(std::move(folder)) {
    reports::printService().setBackend(this);
  }
  ~HeldPdfPrinter() override { reports::printService().setBackend(nullptr); }
  HeldPdfPrinter(const HeldPdfPrinter&) = delete;
  HeldPdfPrinter& operator=(const HeldPdfPrinter&) = delete;

  QStringList printerNames() const override { return {QStringLiteral("Office")}; }
  int defaultPrinter() const override { return 0; }
  QSizeF paperSize(int) const override { return {}; }
  bool print(int, int, const QString& title, const platform::TPrintDocument& document,
             const reports::QtMetrics& metrics, const reports::TPageProgress& progress) override {
    const int number = calls_++;
    const std::filesystem::path file = folder_ / ("print-" + std::to_string(number) + ".pdf");
    return reports::writePdf(document, kqt::fromUtf8Bytes(file.string()), title, metrics, [&](int pages) {
      if (number == 0 && pages == 2) {
        held.store(true);
        while (!gate.load() && progress(pages)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        held.store(false);
      }
      return progress(pages);
    });
  }

  std::atomic<bool> gate{false};
  std::atomic<bool> held{false};  // the first print waits at the gate

 private:
  std::filesystem::path folder_;
  std::atomic<int> calls_{0};
};

class PrintWhileTiming : public runreport::RunReportTest {
 protected:
  void SetUp() override {
    RunReportTest::SetUp();
    ASSERT_EQ(reports::installShippedTemplates(), 5);
    run->setReportTemplate("default.xml");
    green();
    for (int k = 0; k < kCars; ++k) {
      seat(k + 1, 3 + k, "Пилот " + std::to_string(k + 1), transponder(k));
      drive(transponder(k), std::vector<std::uint32_t>(60, 40000 + static_cast<std::uint32_t>(k) * 700));
      lastCrossing_.push_back(runreport::kStart + 10000 + transponder(k) % 1000 + 60ULL * (40000 + k * 700));
    }
    classify();
    run->printSelection = 0;
    run->setPrintDetailedLaps(1);
    preview_.resize(900, 640);
    preview_.show();
    paintTheRun();
    ASSERT_GT(preview_.pageCount(), 4);
  }
  void TearDown() override {
    preview_.hide();
    RunReportTest::TearDown();
  }

  static std::uint32_t transponder(int car) { return 300 + static_cast<std::uint32_t>(car); }
  void paintTheRun() {
    preview_.paint([this](platform::TPrintDocument& pages) { run->printResults(pages); });
  }
  // The next passing of the next car, a lap after its last one, classified as the run
  // window does.
  void takeAPassing() {
    const int car = passings_++ % kCars;
    lastCrossing_[static_cast<std::size_t>(car)] += 41000;
    run->addHit(static_cast<std::int64_t>(lastCrossing_[static_cast<std::size_t>(car)]), transponder(car), HIT_PASSING,
                "", 0, 0, 0, 1);
    classify();
  }
  reports::TPrintOutcome askToPrint(int number) {
    asked_.push_back(preview_.pageCount());
    return reports::printService().print(preview_.sharedDocument(), &preview_,
                                         QStringLiteral("Протокол %1").arg(number));
  }

  static constexpr int kCars = 24;
  PromptRecorder prompts_;
  reports::QtMetrics qtMetrics_;
  reports::TPageView preview_{qtMetrics_};
  std::vector<std::uint64_t> lastCrossing_;
  int passings_ = 0;
  std::vector<int> asked_;  // the pages of each print asked, in order
};

}  // namespace

TEST_F(PrintWhileTiming, TheWindowWaitsForNoWriterWhilePassingsFlowAndThePreviewRepaints) {
  HeldPdfPrinter printer(dir.path() / "out");
  std::filesystem::create_directories(dir.path() / "out");
  std::thread guard([&] {
    for (int i = 0; i < 6000 && !printer.gate.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    printer.gate.store(true);
  });
  ASSERT_EQ(askToPrint(1), reports::TPrintOutcome::Started);
  int paints = 0;
  QTimer passings;
  QObject::connect(&passings, &QTimer::timeout, [this] { takeAPassing(); });
  QTimer painter;
  QObject::connect(&painter, &QTimer::timeout, [&] {
    paintTheRun();
    preview_.setCurrentPage((preview_.currentPage() + 3) % preview_.pageCount());
    preview_.repaint();
    ++paints;
  });
  QTimer asker;
  QObject::connect(&asker, &QTimer::timeout, [&] {
    if (asked_.size() < 4) {
      EXPECT_EQ(askToPrint(static_cast<int>(asked_.size()) + 1), reports::TPrintOutcome::Started);
    }
  });
  passings.start(10);
  painter.start(40);
  asker.start(150);
  const QDeadlineTimer deadline(60000);
  while (!(printer.held.load() && asked_.size() == 4 && passings_ >= 30 && paints >= 10) && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  asker.stop();
  // The third print is called off where the operator sees it, while the first is held.
  reports::TPrintProgress* third = nullptr;
  const QDeadlineTimer shown(30000);
  while (third == nullptr && !shown.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* progress = qobject_cast<reports::TPrintProgress*>(widget);
      if (progress && progress->isVisible() &&
          progress->findChild<QLabel*>(QStringLiteral("lWhat"))->text().contains(QStringLiteral("Протокол 3"))) {
        third = progress;
      }
    }
  }
  ASSERT_NE(third, nullptr);
  QTest::mouseClick(third->cancelButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  // All of it while the first writer stayed held: nothing above waited for it.
  EXPECT_TRUE(printer.held.load());
  EXPECT_FALSE(printer.gate.load());
  EXPECT_EQ(reports::printService().jobs().size(), 3u);
  EXPECT_GE(passings_, 30);
  EXPECT_GE(paints, 10);

  printer.gate.store(true);
  passings.stop();
  painter.stop();
  ASSERT_TRUE(waitForPrints());
  guard.join();
  EXPECT_TRUE(prompts_.shown.empty());
  // The printer got the first, second and fourth, each whole with its own pages.
  const std::vector<int> printed = {asked_[0], asked_[1], asked_[3]};
  for (std::size_t i = 0; i < printed.size(); ++i) {
    const std::string info =
        commandOutput("pdfinfo " + quoted(dir.path() / "out" / ("print-" + std::to_string(i) + ".pdf")));
    const std::size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(at + 6)), printed[i]) << i;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "print-3.pdf"));
}
