// Printouts are written off the window's thread: the PDF is the one written at once, the
// event loop goes on while the pages are written (its timers fire, the progress window
// follows the pages), "Отмена" and the program's end stop a print without a word, the
// preview may paint anew while its pages are still being printed, and the window hears a
// print ended without waiting for its thread to end.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "CommandOutput.h"
#include "PromptRecorder.h"
#include "QtRender.h"
#include "RecordingPrinters.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "controls/QtText.h"
#include "platform/Cp1251.h"
#include "reports/PageReplay.h"
#include "reports/TPageView.h"
#include "reports/TPrintProgress.h"
#include "reports/TPrintService.h"

namespace {

// pages pages of a results table: a caption naming the page and 40 framed rows.
void paintPages(platform::TPrintDocument& document, int pages, const std::u16string& caption) {
  document.setOrientation(platform::TOrientation::Landscape);
  document.beginDoc();
  for (int page = 0; page < pages; ++page) {
    if (page > 0) document.newPage();
    platform::TCanvas& canvas = document.canvas();
    canvas.setFontSize(10);
    canvas.textOut(1500, 1200, caption + u" " + platform::cp1251ToUtf16(std::to_string(page + 1)));
    canvas.setFontSize(8);
    const int rowHeight = canvas.textHeight(u" ");
    for (int row = 0; row < 40; ++row) {
      const int y = 2000 + row * rowHeight;
      canvas.line(1500, y, 28000, y);
      canvas.textOut(1700, y, platform::cp1251ToUtf16(std::to_string(page * 40 + row + 1)));
      canvas.textOut(3000, y, row % 2 == 0 ? u"Иванов Пётр" : u"Smith John");
      canvas.textOut(9000, y, u"1:05.123");
    }
  }
  document.endDoc();
}

// A disk that fills: no file of the process grows past bytes while it lives (writes beyond
// fail as on a full disk instead of raising SIGXFSZ).
class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, signal_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit before_{};
  void (*signal_)(int) = nullptr;
};

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The page count in pdfinfo's output; -1 when it gives none.
int pdfPages(const std::string& info) {
  const std::size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

class BackgroundPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    preview_.resize(600, 500);
    preview_.paint([](platform::TPrintDocument& d) { paintPages(d, pages, u"Протокол, страница"); });
    ASSERT_EQ(preview_.pageCount(), pages);
  }
  void TearDown() override { EXPECT_TRUE(waitForPrints()); }

  // The print's progress window, once it shows.
  static reports::TPrintProgress* progressWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* progress = qobject_cast<reports::TPrintProgress*>(window); progress && progress->isVisible()) {
        return progress;
      }
    }
    return nullptr;
  }
  // Runs the event loop until the progress window shows; the ticks of a 10 ms timer that
  // fired meanwhile are counted.
  reports::TPrintProgress* loopUntilTheProgressShows(int& ticks) {
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    const QDeadlineTimer deadline(30000);
    while (progressWindow() == nullptr && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return progressWindow();
  }

  static constexpr int pages = 12;
  PromptRecorder prompts_;
  reports::QtMetrics metrics_;
  reports::TPageView preview_{metrics_};
};

}  // namespace

TEST_F(BackgroundPrint, ThePdfIsTheOneWrittenAtOnce) {
  RecordingPrinters none;  // the PDF entry is the printer
  TempDir out;
  const auto atOnce = out.path() / "at_once.pdf";
  const auto background = out.path() / "background.pdf";
  ASSERT_TRUE(reports::writePdf(preview_.document(), kqt::fromUtf8Bytes(atOnce.string()), QStringLiteral("Kestrova"),
                                metrics_));
  {
    ScriptedDialogs dialogs;
    dialogs.onFile(kqt::fromUtf8Bytes(background.string()));
    EXPECT_EQ(reports::printService().print(preview_.sharedDocument(), &preview_, QStringLiteral("Протокол")),
              reports::TPrintOutcome::Started);
  }
  ASSERT_TRUE(waitForPrints());
  EXPECT_TRUE(prompts_.shown.empty());
  const std::string infoAtOnce = commandOutput("pdfinfo " + quoted(atOnce));
  const std::string infoBackground = commandOutput("pdfinfo " + quoted(background));
  EXPECT_EQ(pdfPages(infoBackground), pages) << infoBackground;
  EXPECT_EQ(pdfPages(infoAtOnce), pages) << infoAtOnce;
  const std::string textAtOnce = commandOutput("pdftotext -layout " + quoted(atOnce) + " -");
  const std::string textBackground = commandOutput("pdftotext -layout " + quoted(background) + " -");
  EXPECT_EQ(textBackground, textAtOnce);
  EXPECT_NE(textBackground.find("Протокол, страница 12"), std::string::npos) << textBackground;
  EXPECT_NE(textBackground.find("Иванов Пётр"), std::string::npos);
}

TEST_F(BackgroundPrint, TheEventLoopGoesOnWhileThePagesAreWritten) {
  RecordingPrinters office({QStringLiteral("Office")}, 0);
  office.held = true;  // the printer takes its time: until the test lets it go
  ASSERT_EQ(reports::printService().print(preview_.sharedDocument(), &preview_, QStringLiteral("Протокол")),
            reports::TPrintOutcome::Started);
  EXPECT_TRUE(reports::printService().busy());
  int ticks = 0;
  reports::TPrintProgress* progress = loopUntilTheProgressShows(ticks);
  ASSERT_NE(progress, nullptr);
  // The window's timers fired while the printer was busy with the pages.
  EXPECT_GT(ticks, 0);
  EXPECT_TRUE(reports::printService().busy());
  // No dialog: the window behind it takes the operator's clicks and keys.
  EXPECT_EQ(progress->windowModality(), Qt::NonModal);
  EXPECT_EQ(progress->bar()->maximum(), pages);
  const QString what = progress->findChild<QLabel*>(QStringLiteral("lWhat"))->text();
  EXPECT_NE(what.indexOf(QStringLiteral("Office")), -1) << what.toStdString();
  EXPECT_NE(what.indexOf(QStringLiteral("Протокол")), -1) << what.toStdString();
  renderToPng(*progress, QStringLiteral("print_progress"));

  office.held = false;
  ASSERT_TRUE(waitForPrints());
  ASSERT_EQ(office.jobs.size(), 1u);
  EXPECT_EQ(office.jobs[0].pages, pages);
  EXPECT_EQ(progressWindow(), nullptr);
  EXPECT_TRUE(prompts_.shown.empty());
}

TEST_F(BackgroundPrint, CancelStopsThePrintAndSaysNothing) {
  RecordingPrinters office({QStringLiteral("Office")}, 0);
  office.held = true;
  ASSERT_EQ(reports::printService().print(preview_.sharedDocument(), &preview_, QStringLiteral("Протокол")),
            reports::TPrintOutcome::Started);
  int ticks = 0;
  reports::TPrintProgress* progress = loopUntilTheProgressShows(ticks);
  ASSERT_NE(progress, nullptr);
  reports::TPrintOutcome outcome = reports::TPrintOutcome::Started;
  QObject::connect(reports::printService().jobs().front(), &reports::TPrintJob::finished,
                   [&](reports::TPrintOutcome ended) { outcome = ended; });
  QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(waitForPrints());
  EXPECT_EQ(outcome, reports::TPrintOutcome::Cancelled);
  EXPECT_TRUE(office.jobs.empty());
  EXPECT_EQ(progressWindow(), nullptr);
  EXPECT_TRUE(prompts_.shown.empty());
}

TEST_F(BackgroundPrint, PrintsGoOutOneAfterAnotherInTheOrderAsked) {
  RecordingPrinters office({QStringLiteral("Office")}, 0);
  office.held = true;
  reports::TPrintService& service = reports::printService();
  ASSERT_EQ(service.print(preview_.sharedDocument(), &preview_, QStringLiteral("Протокол")),
            reports::TPrintOutcome::Started);
  preview_.paint([](platform::TPrintDocument& d) { paintPages(d, 3, u"Второй"); });
  ASSERT_EQ(service.print(preview_.sharedDocument(), &preview_, QStringLiteral("Второй")),
            reports::TPrintOutcome::Started);
  preview_.paint([](platform::TPrintDocument& d) { paintPages(d, 5, u"Третий"); });
  ASSERT_EQ(service.print(preview_.sharedDocument(), &preview_, QStringLiteral("Третий")),
            reports::TPrintOutcome::Started);
  ASSERT_EQ(service.jobs().size(), 3u);
  EXPECT_TRUE(service.jobs()[0]->isStarted());
  EXPECT_FALSE(service.jobs()[1]->isStarted());
  // The third is called off while it waits: it never reaches the printer.
  service.jobs()[2]->cancel();
  office.held = false;
  ASSERT_TRUE(waitForPrints());
  ASSERT_EQ(office.jobs.size(), 2u);
  EXPECT_EQ(office.jobs[0].pages, pages);
  EXPECT_EQ(office.jobs[1].pages, 3);
  EXPECT_TRUE(prompts_.shown.empty());
}

TEST_F(BackgroundPrint, PrintsWaitingInTurnShowOneAboveAnotherEachWithItsOwnCancel) {
  RecordingPrinters office({QStringLiteral("Office")}, 0);
  office.held = true;
  reports::TPrintService& service = reports::printService();
  for (const QString& name : {QStringLiteral("Первый"), QStringLiteral("Второй"), QStringLiteral("Третий")}) {
    ASSERT_EQ(service.print(preview_.sharedDocument(), &preview_, name), reports::TPrintOutcome::Started);
  }
  const std::vector<reports::TPrintJob*> jobs = service.jobs();
  ASSERT_EQ(jobs.size(), 3u);
  // Every window once it shows, in the order asked.
  std::vector<reports::TPrintProgress*> windows;
  const QDeadlineTimer deadline(30000);
  QTimer tick;
  tick.start(10);
  while (windows.size() < 3 && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    windows.clear();
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* progress = qobject_cast<reports::TPrintProgress*>(window);
      if (progress && progress->isVisible()) windows.push_back(progress);
    }
  }
  ASSERT_EQ(windows.size(), 3u);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    for (std::size_t j = i + 1; j < windows.size(); ++j) {
      EXPECT_FALSE(windows[i]->frameGeometry().intersects(windows[j]->frameGeometry())) << i << " " << j;
    }
  }
  // The second one's "Отмена", clicked where the operator sees it, calls off the second print.
  QPointer<reports::TPrintProgress> second;
  for (reports::TPrintProgress* window : windows) {
    if (window->findChild<QLabel*>(QStringLiteral("lWhat"))->text().contains(QStringLiteral("Второй"))) second = window;
  }
  ASSERT_NE(second, nullptr);
  QPushButton* cancel = second->cancelButton();
  const QPoint at = cancel->mapToGlobal(cancel->rect().center());
  QWidget* hit = QApplication::widgetAt(at);
  EXPECT_EQ(hit, cancel);
  if (hit) QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFromGlobal(at));
  EXPECT_FALSE(jobs[0]->cancelled());
  EXPECT_TRUE(jobs[1]->cancelled());
  EXPECT_FALSE(jobs[2]->cancelled());
  // Waiting, it had nothing to stop: it ends at once, not after the print before it.
  QCoreApplication::processEvents();
  EXPECT_EQ(service.jobs(), (std::vector<reports::TPrintJob*>{jobs[0], jobs[2]}));
  EXPECT_TRUE(second.isNull());
  office.held = false;
  ASSERT_TRUE(waitForPrints());
  EXPECT_EQ(office.jobs.size(), 2u);
}

TEST_F(BackgroundPrint, ThePreviewPaintsAnewWhileItsPagesArePrinted) {
  RecordingPrinters office({QStringLiteral("Office")}, 0);
  office.held = true;
  const platform::TPrintDocument* printed = &preview_.document();
  ASSERT_EQ(reports::printService().print(preview_.sharedDocument(), &preview_, QStringLiteral("Протокол")),
            reports::TPrintOutcome::Started);
  // An option changed meanwhile: the preview shows the new pages, the print keeps its own.
  preview_.paint([](platform::TPrintDocument& d) { paintPages(d, 3, u"Другой отчёт"); });
  EXPECT_EQ(preview_.pageCount(), 3);
  EXPECT_NE(&preview_.document(), printed);
  EXPECT_EQ(printed->pageCount(), pages);
  // Then no pages at all.
  preview_.clearPages();
  EXPECT_EQ(preview_.pageCount(), 0);
  EXPECT_EQ(printed->pageCount(), pages);

  office.held = false;
  ASSERT_TRUE(waitForPrints());
  ASSERT_EQ(office.jobs.size(), 1u);
  EXPECT_EQ(office.jobs[0].pages, pages);
  // Printed alone, the preview's document is its own again and is painted in place.
  const platform::TPrintDocument* shown = &preview_.document();
  preview_.paint([](platform::TPrintDocument& d) { paintPages(d, 2, u"Ещё"); });
  EXPECT_EQ(&preview_.document(), shown);
  EXPECT_EQ(preview_.pageCount(), 2);
}

TEST_F(BackgroundPrint, TheProgramQuittingStopsAPrintStillRunning) {
  RecordingPrinters office({QStringLiteral("Office")}, 0);
  office.held = true;
  ASSERT_EQ(reports::printService().print(preview_.sharedDocument(), &preview_, QStringLiteral("Протокол")),
            reports::TPrintOutcome::Started);
  ASSERT_TRUE(reports::printService().busy());
  // What the application says when its event loop ends.
  ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
  EXPECT_FALSE(reports::printService().busy());
  QCoreApplication::processEvents();
  EXPECT_TRUE(office.jobs.empty());
  EXPECT_EQ(progressWindow(), nullptr);
  EXPECT_TRUE(prompts_.shown.empty());
}

TEST_F(BackgroundPrint, AStoppedPdfLeavesNoFileAndAnUnopenedOneIsLeftAlone) {
  TempDir out;
  const auto pdf = out.path() / "stopped.pdf";
  int told = 0;
  EXPECT_FALSE(
      reports::writePdf(preview_.document(), kqt::fromUtf8Bytes(pdf.string()), QString(), metrics_, [&](int written) {
        told = written;
        return written < 3;
      }));
  EXPECT_EQ(told, 3);
  EXPECT_FALSE(std::filesystem::exists(pdf));
  // A file that cannot be opened for writing is someone else's: it stays as it was.
  const auto locked = out.path() / "locked.pdf";
  std::ofstream(locked) << "kept";
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
  if (::access(locked.c_str(), W_OK) != 0) {  // root may write anyway
    EXPECT_FALSE(reports::writePdf(preview_.document(), kqt::fromUtf8Bytes(locked.string()), QString(), metrics_));
    EXPECT_TRUE(std::filesystem::exists(locked));
  }
}

TEST_F(BackgroundPrint, APdfNotWrittenWholeFailsAndLeavesThePreviousFileAsItWas) {
  TempDir out;
  const auto fresh = out.path() / "fresh.pdf";
  const auto previous = out.path() / "previous.pdf";
  // The disk fills half way through the document.
  ASSERT_TRUE(reports::writePdf(preview_.document(), kqt::fromUtf8Bytes(fresh.string()), QString(), metrics_));
  const auto halfway = static_cast<rlim_t>(std::filesystem::file_size(fresh) / 2);
  std::filesystem::remove(fresh);
  struct Case {
    const char* what;
    std::filesystem::path file;
    bool diskFull;  // else "Отмена" after the second page
  };
  const std::vector<Case> cases = {
      {"a new file on a full disk", fresh, true},
      {"over a file on a full disk", previous, true},
      {"over a file, stopped", previous, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(fresh);
    std::ofstream(previous, std::ios::trunc) << "yesterday's results";
    bool whole = true;
    {
      std::optional<FullDisk> full;
      if (c.diskFull) full.emplace(halfway);
      whole = reports::writePdf(preview_.document(), kqt::fromUtf8Bytes(c.file.string()), QString(), metrics_,
                                [&](int written) { return c.diskFull || written < 2; });
    }
    EXPECT_FALSE(whole) << c.what;
    EXPECT_TRUE(fileText(previous) == "yesterday's results") << c.what;
    EXPECT_FALSE(std::filesystem::exists(fresh)) << c.what;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), {}), 1) << c.what;
  }

  // Through "Печать" on the PDF entry: the disk fills while the pages are written in the
  // background, and the operator is told.
  RecordingPrinters none;
  reports::TPrintOutcome outcome = reports::TPrintOutcome::Started;
  {
    FullDisk full(halfway);
    ScriptedDialogs dialogs;
    dialogs.onFile(kqt::fromUtf8Bytes(fresh.string()));
    ASSERT_EQ(reports::printService().print(preview_.sharedDocument(), &preview_, QStringLiteral("Протокол")),
              reports::TPrintOutcome::Started);
    QObject::connect(reports::printService().jobs().front(), &reports::TPrintJob::finished,
                     [&](reports::TPrintOutcome ended) { outcome = ended; });
    ASSERT_TRUE(waitForPrints());
  }
  EXPECT_EQ(outcome, reports::TPrintOutcome::Failed);
  EXPECT_FALSE(std::filesystem::exists(fresh));
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0].caption, platform::ansi("Ошибка"));
  EXPECT_NE(kqt::fromAnsi(prompts_.shown[0].text).indexOf(QStringLiteral("fresh.pdf")), -1);
}

TEST_F(BackgroundPrint, TheWindowHearsAPrintEndedWithoutWaitingForItsThreadToEnd) {
  // The writer's thread goes on after it handed its print over (its fonts and caches go
  // then); here the last of that is held until the test lets it go. Should the window wait
  // for the thread, only the guard below would let it go on.
  std::atomic<bool> gate{false};
  std::atomic<bool> forced{false};
  struct THeldEnd {
    explicit THeldEnd(std::atomic<bool>& opened) : gate(opened) {}
    THeldEnd(const THeldEnd&) = delete;
    THeldEnd& operator=(const THeldEnd&) = delete;
    std::atomic<bool>& gate;
    ~THeldEnd() {
      while (!gate.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  std::thread guard([&] {
    for (int i = 0; i < 2000 && !gate.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!gate.exchange(true)) forced.store(true);
  });
  std::optional<reports::TPrintOutcome> outcome;
  {
    auto heldEnd = std::make_shared<THeldEnd>(gate);
    reports::TPrintJob job(
        preview_.sharedDocument(),
        [heldEnd](const platform::TPrintDocument& document, const reports::QtMetrics&,
                  const reports::TPageProgress& progress) { return progress(document.pageCount()); });
    heldEnd.reset();  // the writer holds the only one: it goes with the writer's thread
    QObject::connect(&job, &reports::TPrintJob::finished, [&](reports::TPrintOutcome ended) { outcome = ended; });
    job.start();
    QTimer tick;
    tick.start(10);
    const QDeadlineTimer deadline(60000);
    while (!outcome && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_FALSE(forced.load()) << "the window waited for the writer's thread to end";
    EXPECT_EQ(outcome, reports::TPrintOutcome::Printed);
    gate.store(true);
  }
  guard.join();
  reports::TPrintJob::joinEndedWriters();
}
