#pragma once
// One printout written on a thread of its own, so the window, its clock and the run's
// passings go on while a long document goes to a PDF file or a printer. The recorded pages
// are plain data: the job holds the document (shared with the preview that shows it, which
// never changes a document a job holds) and frees it on its thread when done.
// Created, told and destroyed on the user-interface thread; the writer reports its end
// through a queued call, so finished arrives on that thread. Its progress is read, not sent:
// a page a few milliseconds is more than a window needs to be told. The window never waits
// for a writer's thread to end: a thread that handed its print over is joined by the next
// writer when it starts, or at the program's end (joinEndedWriters).

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/TPrintDocument.h"
#include "reports/PageReplay.h"

namespace reports {

class QtMetrics;

// Started: the writer runs and reports when done. The others are the end of a print.
enum class TPrintOutcome { Started, Printed, Cancelled, Failed };

class TPrintJob : public QObject {
  Q_OBJECT

 public:
  // Writes the document with metrics made on the writing thread, telling progress after each
  // page; true when every page was written. Runs on the job's thread.
  using TWriter = std::function<bool(const platform::TPrintDocument&, const QtMetrics&, const TPageProgress& progress)>;

  TPrintJob(std::shared_ptr<const platform::TPrintDocument> document, TWriter writer, QObject* parent = nullptr);
  // Stops the writer at its next page and waits for it while it still writes; finished is
  // not emitted then.
  ~TPrintJob() override;
  TPrintJob(const TPrintJob&) = delete;
  TPrintJob& operator=(const TPrintJob&) = delete;

  // Starts the writer; once only. A job cancelled before it started finishes as Cancelled
  // without writing.
  void start();
  bool isStarted() const { return running_; }
  // The writer stops after the page it is on; the job then finishes as Cancelled.
  void cancel();
  bool cancelled() const { return cancelled_.load(); }
  // Waits for the writer to end (after cancel: a page at most). finished is still delivered
  // by the event loop. For the end of the program and for tests: the window never waits on
  // a print otherwise.
  void wait();
  // Joins every writer thread that handed its print over and has not been joined yet. For
  // the end of the program, and for tests.
  static void joinEndedWriters();

  int pageCount() const { return pageCount_; }
  // Any thread.
  int pagesWritten() const { return pagesWritten_.load(); }

 signals:
  void finished(reports::TPrintOutcome outcome);

 private:
  void write(std::shared_ptr<const platform::TPrintDocument> document, const TWriter& writer);
  void deliver(TPrintOutcome outcome);

  std::shared_ptr<const platform::TPrintDocument> document_;  // until start hands it over
  TWriter writer_;                                            // until start hands it over
  const int pageCount_;
  std::atomic<int> pagesWritten_{0};
  std::atomic<bool> cancelled_{false};
  bool running_ = false;  // from start on
  std::thread thread_;
};

}  // namespace reports
