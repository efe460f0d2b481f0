#include "reports/TPrintService.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "controls/QtText.h"
#include "controls/TDialogs.h"
#include "platform/Cp1251.h"
#include "platform/Prompts.h"
#include "reports/PageReplay.h"
#include "reports/QtMetrics.h"
#include "reports/TPageView.h"
#include "reports/TPrintProgress.h"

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
                            const QtMetrics& metrics, const TPageProgress& progress) {
  const QStringList names = printerNames();
  std::unique_ptr<QPrinter> printer;
  if (index >= 0 && index < names.size()) {
    printer = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(names.at(index)), QPrinter::HighResolution);
  } else {
    printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  }
  printer->setCopyCount(copies);
  printer->setDocName(title);
  return printDocument(*printer, document, metrics, progress);
}

TPrintService::TPrintService() { index_ = startingPrinter(); }

// Normally nothing runs by now: the program stops its prints when it quits. Past the
// application no window may be deleted, so only the writers are stopped.
TPrintService::~TPrintService() {
  for (const TRunningPrint& print : prints_) print.job->cancel();
  for (const TRunningPrint& print : prints_) print.job->wait();
}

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
  // A print still writing may be using the backend that goes.
  stopAll();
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

void TPrintService::preparePaper(TPageView& preview) const {
  QSizeF paper;
  if (index_ >= 0 && index_ < pdfIndex()) paper = backend().paperSize(index_);
  if (paper.isEmpty()) {
    preview.setPaperSize(platform::TPrintDocument::a4Width, platform::TPrintDocument::a4Height);
    return;
  }
  const auto units = [](double mm) { return static_cast<int>(mm * 100.0 + 0.5); };
  preview.setPaperSize(units(paper.width()), units(paper.height()));
}

namespace {

void showFailure(QWidget* parent, const QString& text) {
  platform::showPrompt(parent, kqt::toAnsi(text), platform::ansi("Ошибка"), platform::TPromptIcon::Error);
}

// Whether path can take the file without writing a byte: the file is written beside it in
// its folder, which must take a new file, and then takes the place of any file there, which
// must be one that may be written.
bool canWriteFile(const QString& path) {
  const QFileInfo file(path);
  if (file.exists() && !(file.isFile() && file.isWritable())) return false;
  const QFileInfo folder(file.absolutePath());
  return folder.isDir() && folder.isWritable();
}

// The window a print's progress stands over: the program's main window rather than the
// preview, which closes once the print is started.
QWidget* hostWindow(QWidget* parent) {
  QWidget* window = parent ? parent->window() : nullptr;
  while (window && window->parentWidget()) window = window->parentWidget()->window();
  return window;
}

}  // namespace

TPrintOutcome TPrintService::print(std::shared_ptr<const platform::TPrintDocument> document, QWidget* parent,
                                   const QString& pdfName) {
  if (!document || document->pageCount() == 0) {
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
    const QString failure = QStringLiteral("Не удалось записать файл «%1».").arg(path);
    if (!canWriteFile(path)) {
      showFailure(parent, failure);
      return TPrintOutcome::Failed;
    }
    TPrintJob::TWriter writer = [path, pdfName](const platform::TPrintDocument& pages, const QtMetrics& metrics,
                                                const TPageProgress& progress) {
      return writePdf(pages, path, pdfName, metrics, progress);
    };
    return start(std::move(document), std::move(writer), parent, QStringLiteral("«%1» → %2").arg(pdfName, path),
                 failure);
  }
  const QStringList names = printers();
  const QString name = (index_ >= 0 && index_ < names.size()) ? names.at(index_) : QString();
  const QString failure = name.isEmpty() ? QStringLiteral("Принтер не установлен или недоступен.")
                                         : QStringLiteral("Не удалось открыть принтер «%1».").arg(name);
  TPrinterBackend* printer = &backend();
  TPrintJob::TWriter writer = [printer, index = index_, copies = copies_, pdfName](
                                  const platform::TPrintDocument& pages, const QtMetrics& metrics,
                                  const TPageProgress& progress) {
    return printer->print(index, copies, pdfName, pages, metrics, progress);
  };
  const QString what =
      name.isEmpty() ? QStringLiteral("«%1»").arg(pdfName) : QStringLiteral("«%1» → принтер «%2»").arg(pdfName, name);
  return start(std::move(document), std::move(writer), parent, what, failure);
}

TPrintOutcome TPrintService::start(std::shared_ptr<const platform::TPrintDocument> document, TPrintJob::TWriter writer,
                                   QWidget* parent, const QString& what, const QString& failure) {
  if (!quitWatched_ && QCoreApplication::instance() != nullptr) {
    // The writers paint with the application's fonts: they stop before it goes.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [this] { stopAll(); });
    quitWatched_ = true;
  }
  auto job = std::make_unique<TPrintJob>(std::move(document), std::move(writer));
  TPrintJob* started = job.get();
  QWidget* host = hostWindow(parent);
  auto* progress = new TPrintProgress(*started, what, host);
  progress->standOver(parent ? parent->window() : nullptr);
  // A print of a moment ends before its window shows.
  QTimer::singleShot(300, progress, &TPrintProgress::showOverHost);
  QObject::connect(started, &TPrintJob::finished, started,
                   [this, started, owner = QPointer<QWidget>(host), failure](TPrintOutcome outcome) {
                     jobFinished(started, outcome, owner, failure);
                   });
  prints_.push_back(TRunningPrint{std::move(job), progress});
  // One printout at a time: the pages come out in the order asked, and two writers would
  // only share the machine.
  if (prints_.size() == 1) started->start();
  return TPrintOutcome::Started;
}

void TPrintService::jobFinished(TPrintJob* job, TPrintOutcome outcome, const QPointer<QWidget>& owner,
                                const QString& failure) {
  const auto it = std::find_if(prints_.begin(), prints_.end(),
                               [job](const TRunningPrint& print) { return print.job.get() == job; });
  if (it == prints_.end()) return;
  delete it->progress.data();
  // The job is the sender of this call: it goes once the call is over.
  it->job.release()->deleteLater();
  prints_.erase(it);
  if (!prints_.empty()) prints_.front().job->start();
  if (outcome == TPrintOutcome::Failed) showFailure(owner.data(), failure);
  // After the failure's box: what waits for the prints comes once the operator was told.
  if (prints_.empty()) callIdleWaiters();
}

void TPrintService::whenIdle(QObject* context, std::function<void()> then) {
  idleWaiters_.emplace_back(context, std::move(then));
  if (prints_.empty()) callIdleWaiters();
}

void TPrintService::callIdleWaiters() {
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiters;
  waiters.swap(idleWaiters_);
  // Never inside a print's end: a waiter may close windows, the progress window's among them.
  for (auto& [context, then] : waiters) {
    if (context) QTimer::singleShot(0, context.data(), std::move(then));
  }
}

void TPrintService::cancelAll() {
  // Each print ends through a queued call: the list stays as it is meanwhile.
  for (const TRunningPrint& print : prints_) {
    if (print.progress) {
      print.progress->cancelPrint();
    } else {
      print.job->cancel();
      if (!print.job->isStarted()) print.job->start();
    }
  }
}

std::vector<TPrintJob*> TPrintService::jobs() const {
  std::vector<TPrintJob*> running;
  for (const TRunningPrint& print : prints_) running.push_back(print.job.get());
  return running;
}

void TPrintService::stopAll() {
  for (const TRunningPrint& print : prints_) print.job->cancel();
  std::vector<TRunningPrint> stopping;
  stopping.swap(prints_);
  // Each writer stops after the page it is on; a finished call still queued goes with its job.
  for (TRunningPrint& print : stopping) {
    print.job->wait();
    delete print.progress.data();
  }
  TPrintJob::joinEndedWriters();
  callIdleWaiters();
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

TPrintOutcome TPrintService::printOnPdfPrinter(std::shared_ptr<const platform::TPrintDocument> document,
                                               QWidget* parent, const QString& pdfName) {
  const int previous = index_;
  const QStringList names = printers();
  TPrintOutcome outcome = TPrintOutcome::Cancelled;
  for (int i = 0; i < names.size(); ++i) {
    if (names.at(i).toUpper().contains(QStringLiteral("PDF"))) {
      index_ = i;
      outcome = print(std::move(document), parent, pdfName);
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
