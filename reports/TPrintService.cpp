#include "reports/TPrintService.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <memory>

#include "controls/QtText.h"
#include "controls/TDialogs.h"
#include "platform/Cp1251.h"
#include "platform/Prompts.h"
#include "reports/PageReplay.h"
#include "reports/QtMetrics.h"

namespace reports {

QStringList TSystemPrinters::printerNames() const { return QPrinterInfo::availablePrinterNames(); }

int TSystemPrinters::defaultPrinter() const {
  const QString name = QPrinterInfo::defaultPrinterName();
  return name.isEmpty() ? -1 : static_cast<int>(printerNames().indexOf(name));
}

QSizeF TSystemPrinters::paperSize(int index) const {
  const QStringList names = printerNames();
  if (index < 0 || index >= names.size()) return {};
  const QPageSize size = QPrinterInfo::printerInfo(names.at(index)).defaultPageSize();
  return size.isValid() ? size.size(QPageSize::Millimeter) : QSizeF();
}

bool TSystemPrinters::print(int index, int copies, const QString& title, const platform::TPrintDocument& document,
                            const QtMetrics& metrics) {
  const QStringList names = printerNames();
  std::unique_ptr<QPrinter> printer;
  if (index >= 0 && index < names.size()) {
    printer = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(names.at(index)), QPrinter::HighResolution);
  } else {
    printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  }
  printer->setCopyCount(copies);
  printer->setDocName(title);
  return printDocument(*printer, document, metrics);
}

TPrintService::TPrintService() { index_ = startingPrinter(); }

int TPrintService::startingPrinter() const {
  // "Печать" works at once: without a default printer the PDF entry is chosen.
  const int printer = backend().defaultPrinter();
  return printer >= 0 ? printer : pdfIndex();
}

const QtMetrics& TPrintService::metrics() const {
  static const QtMetrics programMetrics;
  return programMetrics;
}

TPrinterBackend& TPrintService::backend() const {
  static TSystemPrinters system;
  return installed_ ? *installed_ : system;
}

void TPrintService::setBackend(TPrinterBackend* backend) {
  installed_ = backend;
  index_ = startingPrinter();
  copies_ = 1;
  saveFolder_.clear();
}

QString TPrintService::saveDialogPath(const QString& fileName) const {
  QString folder = saveFolder_;
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    folder = qEnvironmentVariable("XDG_DOCUMENTS_DIR");
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  }
  QString name = fileName;
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  return QDir(folder).filePath(name);
}

void TPrintService::rememberSaveFolder(const QString& chosenFile) {
  if (!chosenFile.isEmpty()) saveFolder_ = QFileInfo(chosenFile).absolutePath();
}

QStringList TPrintService::printers() const {
  QStringList names = backend().printerNames();
  names.append(QStringLiteral("PDF"));
  return names;
}

int TPrintService::pdfIndex() const { return static_cast<int>(backend().printerNames().size()); }

void TPrintService::setPrinterIndex(int index) { index_ = (index >= 0 && index <= pdfIndex()) ? index : -1; }

void TPrintService::setCopies(int copies) {
  if (copies >= 1) copies_ = copies;
}

void TPrintService::preparePaper(platform::TPrintDocument& document) const {
  QSizeF paper;
  if (index_ >= 0 && index_ < pdfIndex()) paper = backend().paperSize(index_);
  if (paper.isEmpty()) {
    document.setPaperSize(platform::TPrintDocument::a4Width, platform::TPrintDocument::a4Height);
    return;
  }
  const auto units = [](double mm) { return static_cast<int>(mm * 100.0 + 0.5); };
  document.setPaperSize(units(paper.width()), units(paper.height()));
}

namespace {

void showFailure(QWidget* parent, const QString& text) {
  platform::showPrompt(parent, kqt::toAnsi(text), platform::ansi("Ошибка"), platform::TPromptIcon::Error);
}

}  // namespace

TPrintOutcome TPrintService::print(const platform::TPrintDocument& document, QWidget* parent, const QString& pdfName,
                                   const QString& title) {
  if (document.pageCount() == 0) {
    showFailure(parent, QStringLiteral("Нечего печатать."));
    return TPrintOutcome::Failed;
  }
  if (pdfChosen()) {
    kqt::TFileRequest request;
    request.mode = kqt::TFileRequest::TMode::Save;
    request.directory = saveDialogPath(pdfName + QStringLiteral(".pdf"));
    request.filter = QStringLiteral("PDF (*.pdf)");
    request.defaultSuffix = QStringLiteral("pdf");
    const QString path = kqt::dialogs().chooseFile(parent, request);
    if (path.isEmpty()) return TPrintOutcome::Cancelled;
    rememberSaveFolder(path);
    if (!writePdf(document, path, title, metrics())) {
      showFailure(parent, QStringLiteral("Не удалось записать файл «%1».").arg(path));
      return TPrintOutcome::Failed;
    }
    return TPrintOutcome::Printed;
  }
  if (!backend().print(index_, copies_, title, document, metrics())) {
    const QStringList names = printers();
    const QString name = (index_ >= 0 && index_ < names.size()) ? names.at(index_) : QString();
    showFailure(parent, name.isEmpty() ? QStringLiteral("Принтер не установлен или недоступен.")
                                       : QStringLiteral("Не удалось открыть принтер «%1».").arg(name));
    return TPrintOutcome::Failed;
  }
  return TPrintOutcome::Printed;
}

void TPrintService::refillPrinterList(QComboBox& list) {
  const QSignalBlocker blocker(list);
  const int chosen = list.currentIndex();
  list.clear();
  list.addItems(printers());
  if (chosen >= 0 && chosen < list.count()) {
    list.setCurrentIndex(chosen);
    setPrinterIndex(chosen);
  } else {
    list.setCurrentIndex(index_);
  }
}

TPrintOutcome TPrintService::printOnPdfPrinter(const platform::TPrintDocument& document, QWidget* parent,
                                                const QString& pdfName) {
  const int previous = index_;
  const QStringList names = printers();
  TPrintOutcome outcome = TPrintOutcome::Cancelled;
  for (int i = 0; i < names.size(); ++i) {
    if (names.at(i).toUpper().contains(QStringLiteral("PDF"))) {
      index_ = i;
      outcome = print(document, parent, pdfName);
      break;
    }
  }
  index_ = previous;
  return outcome;
}

TPrintService& printService() {
  static TPrintService service;
  return service;
}

}  // namespace reports
