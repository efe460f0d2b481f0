#pragma once
// One report laid out on a thread of its own, so that the window, its clock and the run's
// passings go on while a lap grid of a thousand pages is measured and recorded. The layout
// reads only what it was given when it was made (TLayout); it measures with metrics made on
// its thread and records into a document of its own, whose pages come back in the document
// the job was given. Created, told and destroyed on the user-interface thread; finished
// arrives there through a queued call.
//
// TDocumentBin frees documents the same way: a thousand recorded pages take the window's
// thread tens of milliseconds to free.

#include <QObject>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "platform/TPrintDocument.h"
#include "reports/TemplatePaint.h"

namespace reports {

class TLayoutJob : public QObject {
  Q_OBJECT

 public:
  // paper: an empty document (its paper, orientation and printable-area display are the
  // layout's start) that takes the pages when the layout ends its document.
  TLayoutJob(std::unique_ptr<platform::TPrintDocument> paper, TLayout layout, QObject* parent = nullptr);
  // Stops the layout at its next page and waits for it; finished is not emitted then.
  ~TLayoutJob() override;
  TLayoutJob(const TLayoutJob&) = delete;
  TLayoutJob& operator=(const TLayoutJob&) = delete;

  // Starts the layout; once only.
  void start();
  // The layout stops at its next page; finished still comes, with no pages and no error.
  void cancel() { cancelled_.store(true); }
  bool cancelled() const { return cancelled_.load(); }

  // After finished: the document with the pages, or null when the layout ended no document
  // (nothing to show), threw or was cancelled.
  std::unique_ptr<platform::TPrintDocument> takePages();
  // After finished: what the layout threw; null when nothing.
  std::exception_ptr error() const { return error_; }

 signals:
  void finished();

 private:
  void layOut();
  void deliver();

  std::unique_ptr<platform::TPrintDocument> paper_;
  TLayout layout_;
  bool painted_ = false;
  std::exception_ptr error_;
  std::atomic<bool> cancelled_{false};
  bool started_ = false;
  std::thread thread_;
};

class TDocumentBin {
 public:
  TDocumentBin() = default;
  // Waits for the documents still being freed.
  ~TDocumentBin();
  TDocumentBin(const TDocumentBin&) = delete;
  TDocumentBin& operator=(const TDocumentBin&) = delete;

  // Lets go of the document on a thread of its own, where it is freed unless something else
  // (a print being written) still holds it; that frees it when done.
  void drop(std::shared_ptr<const platform::TPrintDocument> document);

 private:
  struct TDrop {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<TDrop> drops_;
};

}  // namespace reports
