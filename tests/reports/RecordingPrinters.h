#pragma once
// Installed printers for the print forms' tests: named printers that record every job
// instead of printing; installed into the print service for its lifetime. Printing on no
// printer (index -1) fails as the system's default printer object does without a printer.

#include <QSizeF>
#include <QStringList>
#include <vector>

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
  bool print(int index, int copies, const QString& title, const platform::TPrintDocument& document,
             const reports::QtMetrics&) override {
    if (index < 0 || index >= names.size() || refuse) return false;
    Job job{index, copies, title, document.pageCount(), {}};
    for (const platform::TPrintPage& page : document.pages()) job.orientations.push_back(page.orientation);
    jobs.push_back(job);
    return true;
  }

  QStringList names;
  QSizeF paper;         // mm; empty: unknown
  bool refuse = false;  // the printer cannot be opened
  std::vector<Job> jobs;

 private:
  int defaultIndex_;
};
