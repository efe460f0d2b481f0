#pragma once
// The one printer of the program, shared by every print form as the original shared one
// printer object: the installed printers, the current one and the copies. Every printer list
// offers, after the installed printers, the entry "PDF", which writes a PDF file chosen in a
// save dialog. What a printer does with a document goes through a backend: the program uses
// the installed printers, tests install a recorder. Printouts are written in the background
// (TPrintJob), one after another in the order asked, each with a small progress window; the
// service owns them until they end. The window's thread never waits on a writer while the
// program runs: a print is called off and ends through the event loop; only the program's very
// end waits for a writer to stop. User-interface thread only, but for the backend's print,
// which runs on the job's thread.

#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/TPrintDocument.h"
#include "reports/PageReplay.h"
#include "reports/TPrintJob.h"

class QComboBox;
class QObject;
class QWidget;

namespace reports {

class QtMetrics;
class TPageView;
class TPrintProgress;

class TPrinterBackend {
 public:
  virtual ~TPrinterBackend() = default;
  virtual QStringList printerNames() const = 0;
  // The default printer's index in printerNames(); -1 when there is none.
  virtual int defaultPrinter() const = 0;
  // The printer's default paper in portrait, in mm; empty when unknown.
  virtual QSizeF paperSize(int index) const = 0;
  // Prints every page on printer index (-1: the system's default printer object), whole
  // pages, each in its own orientation, telling progress after each page. False when the
  // printer could not be opened or progress stopped it. Runs on a print job's thread, with
  // that thread's metrics.
  virtual bool print(int index, int copies, const QString& title, const platform::TPrintDocument& document,
                     const QtMetrics& metrics, const TPageProgress& progress) = 0;
};

// The installed printers through QPrinterInfo and QPrinter.
class TSystemPrinters : public TPrinterBackend {
 public:
  QStringList printerNames() const override;
  int defaultPrinter() const override;
  QSizeF paperSize(int index) const override;
  bool print(int index, int copies, const QString& title, const platform::TPrintDocument& document,
             const QtMetrics& metrics, const TPageProgress& progress) override;
};

class TPrintService {
 public:
  TPrintService();
  ~TPrintService();
  TPrintService(const TPrintService&) = delete;
  TPrintService& operator=(const TPrintService&) = delete;

  // The text measurements of every printed page of the program.
  const QtMetrics& metrics() const;

  // The installed printers, then "PDF".
  QStringList printers() const;
  int pdfIndex() const;
  // The current printer: an index of printers(), -1 for none. Starts at the system's default
  // printer, else at the PDF entry.
  int printerIndex() const { return index_; }
  void setPrinterIndex(int index);
  bool pdfChosen() const { return index_ >= 0 && index_ == pdfIndex(); }
  int copies() const { return copies_; }
  void setCopies(int copies);

  // The current printer's default paper (A4 without a printer), in page units, for pages
  // the preview paints afterwards.
  void preparePaper(TPageView& preview) const;

  // Prints on the current printer, or for the PDF entry writes the file chosen in a save
  // dialog offered as pdfName + ".pdf", in the background: Started when the pages are on
  // their way, with a progress window that names pdfName, over the parent's main window (over
  // a modal form it was asked from while that stays open). What can be known at once (nothing
  // to print, a file that cannot be written) is shown at once and gives Failed; a failure of
  // the writing is shown when it happens (caption "Ошибка"). A cancelled dialog writes nothing
  // and says nothing. The document is held, unchanged, until written. pdfName is also the
  // printout's title: the print job's and the PDF's.
  TPrintOutcome print(std::shared_ptr<const platform::TPrintDocument> document, QWidget* parent,
                      const QString& pdfName);

  // A form's printer list at show: keeps the list's chosen index (making it current), or
  // chooses the current printer when none was chosen. Emits no signal.
  void refillPrinterList(QComboBox& list);

  // The "PDF" command: prints on the first entry whose upper-cased name contains "PDF" (an
  // installed PDF printer, else the PDF entry), then makes the previous printer current
  // again. Copies are not changed.
  TPrintOutcome printOnPdfPrinter(std::shared_ptr<const platform::TPrintDocument> document, QWidget* parent,
                                  const QString& pdfName);

  // The prints not ended yet, in the order asked; the first is being written, the others wait
  // for it.
  std::vector<TPrintJob*> jobs() const;
  bool busy() const { return !prints_.empty(); }
  // Calls off every print not ended yet, as its "Отмена" does: the one being written stops
  // after its page, the waiting ones end at once; a PDF file not written whole is removed.
  // Waits for nothing: each print ends through the event loop.
  void cancelAll();
  // Calls then once no print is left, on a later turn of the event loop (at once when none
  // is), unless context is gone by then. A print started meanwhile is waited for too.
  void whenIdle(QObject* context, std::function<void()> then);
  // Cancels every print not ended yet and waits for the writer to stop (a page at most); a
  // PDF file not written whole is removed. For the very end of the program, when its event
  // loop is over.
  void stopAll();

  // Where a save dialog for a printout or an export offers fileName: in the folder a file was
  // last saved into, else in the user's documents folder (XDG_DOCUMENTS_DIR when set), else
  // in the home folder. A "/" in the name would point elsewhere and becomes "_".
  QString saveDialogPath(const QString& fileName) const;
  // The folder of a file the user chose in a save dialog, for the next one.
  void rememberSaveFolder(const QString& chosenFile);

  // Installs a backend (not owned); nullptr brings back the installed printers. The current
  // printer becomes the backend's default (else PDF) and copies 1; the save dialogs forget
  // their folder.
  void setBackend(TPrinterBackend* backend);

 private:
  TPrinterBackend& backend() const;
  int startingPrinter() const;
  TPrintOutcome start(std::shared_ptr<const platform::TPrintDocument> document, TPrintJob::TWriter writer,
                      QWidget* parent, const QString& what, const QString& failure);
  void jobFinished(TPrintJob* job, TPrintOutcome outcome, const QPointer<QWidget>& owner, const QString& failure);
  void callIdleWaiters();

  struct TRunningPrint {
    std::unique_ptr<TPrintJob> job;
    QPointer<TPrintProgress> progress;  // goes with its window when that closes first
  };

  TPrinterBackend* installed_ = nullptr;
  int index_ = -1;
  int copies_ = 1;
  QString saveFolder_;  // empty: none chosen yet
  std::vector<TRunningPrint> prints_;
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> idleWaiters_;
  bool quitWatched_ = false;
};

TPrintService& printService();

}  // namespace reports
