#pragma once
// Installed printers for the print forms' tests: named printers that record every job
// instead of printing; installed into the print service for its lifetime. Printing on no
// printer (index -1) fails as the system's default printer object does without a printer.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSizeF>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "reports/TPageView.h"
#include "reports/TPrintService.h"

class RecordingPrinters : public reports::TPrinterBackend {
 public:
  struct Job {
    int printer = -1;
    int copies = 0;
    QString title;
    int pages = 0;
    std::vector<platform::TOrientation> orientations;
  };

  explicit RecordingPrinters(QStringList installed = {}, int defaultIndex = -1)
      : names(std::move(installed)), defaultIndex_(defaultIndex) {
    reports::printService().setBackend(this);
  }
  ~RecordingPrinters() override { reports::printService().setBackend(nullptr); }
  RecordingPrinters(const RecordingPrinters&) = delete;
  RecordingPrinters& operator=(const RecordingPrinters&) = delete;

  QStringList printerNames() const override { return names; }
  int defaultPrinter() const override { return defaultIndex_; }
  QSizeF paperSize(int) const override { return paper; }
  // Runs on the print's own thread; the test reads jobs once the print finished.
  bool print(int index, int copies, const QString& title, const platform::TPrintDocument& document,
             const reports::QtMetrics&, const reports::TPageProgress& progress) override {
    if (index < 0 || index >= names.size() || refuse) return false;
    Job job{index, copies, title, document.pageCount(), {}};
    for (int page = 0; page < document.pageCount(); ++page) {
      job.orientations.push_back(document.page(page).orientation);
      // Held before the page until the test opens the gate, or the print is cancelled.
      while (held.load() && progress(page)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!progress(page + 1)) return false;
    }
    jobs.push_back(job);
    return true;
  }

  QStringList names;
  QSizeF paper;         // mm; empty: unknown
  bool refuse = false;  // the printer cannot be opened
  std::atomic<bool> held{false};  // the printer waits before each page while set
  std::vector<Job> jobs;

 private:
  int defaultIndex_;
};

// Runs the event loop until every print the service started has ended and its job is gone,
// as the program's loop would. False when that took longer than a minute.
inline bool waitForPrints() {
  const QDeadlineTimer deadline(60000);
  QTimer tick;  // wakes the loop up to look again
  tick.start(10);
  while (reports::printService().busy() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return !reports::printService().busy();
}

// Runs the event loop until the preview's layout has ended and its pages show, as the
// program's loop would. False when that took longer than a minute.
inline bool waitForPages(const reports::TPageView& preview) {
  const QDeadlineTimer deadline(60000);
  QTimer tick;  // wakes the loop up to look again
  tick.start(10);
  while (preview.layingOut() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return !preview.layingOut();
}
