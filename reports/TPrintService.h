#pragma once
// The one printer of the program, shared by every print form as the original shared one
// printer object: the installed printers, the current one and the copies. Every printer list
// offers, after the installed printers, the entry "PDF", which writes a PDF file chosen in a
// save dialog. What a printer does with a document goes through a backend: the program uses
// the installed printers, tests install a recorder. User-interface thread only.

#include <QSizeF>
#include <QString>
#include <QStringList>

#include "platform/TPrintDocument.h"

class QComboBox;
class QWidget;

namespace reports {

class QtMetrics;

class TPrinterBackend {
 public:
  virtual ~TPrinterBackend() = default;
  virtual QStringList printerNames() const = 0;
  // The default printer's index in printerNames(); -1 when there is none.
  virtual int defaultPrinter() const = 0;
  // The printer's default paper in portrait, in mm; empty when unknown.
  virtual QSizeF paperSize(int index) const = 0;
  // Prints every page on printer index (-1: the system's default printer object), whole
  // pages, each in its own orientation. False when the printer could not be opened.
  virtual bool print(int index, int copies, const QString& title, const platform::TPrintDocument& document,
                     const QtMetrics& metrics) = 0;
};

// The installed printers through QPrinterInfo and QPrinter.
class TSystemPrinters : public TPrinterBackend {
 public:
  QStringList printerNames() const override;
  int defaultPrinter() const override;
  QSizeF paperSize(int index) const override;
  bool print(int index, int copies, const QString& title, const platform::TPrintDocument& document,
             const QtMetrics& metrics) override;
};

enum class TPrintOutcome { Printed, Cancelled, Failed };

class TPrintService {
 public:
  TPrintService();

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

  // The current printer's default paper (A4 without a printer) for pages added afterwards.
  void preparePaper(platform::TPrintDocument& document) const;

  // Prints on the current printer, or for the PDF entry writes the file chosen in a save
  // dialog offered as pdfName + ".pdf". A failure is shown (caption "Ошибка"); a cancelled
  // dialog writes nothing and says nothing.
  TPrintOutcome print(const platform::TPrintDocument& document, QWidget* parent, const QString& pdfName,
                      const QString& title = QStringLiteral("Kestrova"));

  // A form's printer list at show: keeps the list's chosen index (making it current), or
  // chooses the current printer when none was chosen. Emits no signal.
  void refillPrinterList(QComboBox& list);

  // The "PDF" command: prints on the first entry whose upper-cased name contains "PDF" (an
  // installed PDF printer, else the PDF entry), then makes the previous printer current
  // again. Copies are not changed.
  TPrintOutcome printOnPdfPrinter(const platform::TPrintDocument& document, QWidget* parent, const QString& pdfName);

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

  TPrinterBackend* installed_ = nullptr;
  int index_ = -1;
  int copies_ = 1;
  QString saveFolder_;  // empty: none chosen yet
};

TPrintService& printService();

}  // namespace reports
