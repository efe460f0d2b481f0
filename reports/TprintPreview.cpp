/*
 * Previews a run's results or the event schedule, and prints, saves as PDF or exports from there.
 * Option handlers change the displayed run and then lay its results out again; a bound painter is
 * used instead by redraw(), which serves the opening and a change of printer. Laying out may still
 * be under way when a print is asked for, so such commands wait in waitingCommands_ until the page
 * view signals pagesSettled(), or until ShowModal() reports them as not done. closed_ stops
 * painting between two showings, and FormShow() must clear it before anything can be drawn.
 */
#include "reports/TprintPreview.h"

#include <QButtonGroup>
#include <QEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "controls/QtText.h"
#include "controls/TDialogs.h"
#include "core/TRun.h"
#include "platform/Cp1251.h"
#include "platform/Prompts.h"
#include "reports/PreviewFormSupport.h"
#include "reports/TPageView.h"
#include "reports/TPrintService.h"
#include "reports/TRunResultsLayout.h"
#include "reports/TXlsxExport.h"
#include "ui_TprintPreview.h"

TprintPreview* printPreview = nullptr;
int TprintPreview::headerEdited = 0;

TprintPreview::TprintPreview(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TprintPreview>()) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("printPreview"));
  ppMain_ = reports::addPreview(*ui->previewHost, QStringLiteral("ppMain"));
  runResultsLayout = [](TRun& shown) { return reports::takeResultsLayout(shown); };

  rgWhatPrint_ = new QButtonGroup(this);
  rgWhatPrint_->addButton(ui->rbResults, 0);
  rgWhatPrint_->addButton(ui->rbResultsLaps, 1);
  rgWhatPrint_->addButton(ui->rbLapsOnly, 2);

  // Only what the user does runs the handlers: filling the controls must not write back.
  connect(ui->cbPrintersList, &QComboBox::activated, this, &TprintPreview::cbPrintersListChange);
  connect(ui->cbSortType, &QComboBox::activated, this, &TprintPreview::cbSortTypeChange);
  // Unlike the signals around it, textChanged also fires when FormShow() fills the memo. Its
  // handler only sets a flag; storing the header waits for the focus to leave, which
  // QPlainTextEdit has no signal for, hence the event filter.
  connect(ui->mRunHeader, &QPlainTextEdit::textChanged, this, &TprintPreview::mRunHeaderChange);
  ui->mRunHeader->installEventFilter(this);
  connect(ui->cbReportTemplate, &QComboBox::activated, this, &TprintPreview::cbReportTemplateChange);
  connect(ui->cbSplitClasses, &QCheckBox::clicked, this, &TprintPreview::cbSplitClassesClick);
  connect(rgWhatPrint_, &QButtonGroup::idClicked, this, &TprintPreview::rgWhatPrintClick);
  connect(ui->Button1, &QPushButton::clicked, this, &TprintPreview::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TprintPreview::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &TprintPreview::Button3Click);
  connect(ui->SpeedButton1, &QToolButton::clicked, this, &TprintPreview::SpeedButton1Click);
  connect(ui->SpeedButton2, &QToolButton::clicked, this, &TprintPreview::SpeedButton2Click);
  connect(ppMain_, &reports::TPageView::layingOutChanged, this, &TprintPreview::pagesSettled);
}

TprintPreview::~TprintPreview() = default;

int TprintPreview::ShowModal() {
  FormShow();
  const int result = kqt::dialogs().execDialog(*this);
  // A lap grid holds a hundred megabytes: not kept for a preview nobody looks at.
  closed_ = true;
  // Taken first: the pages that go now are no pages to print on.
  const std::vector<void (TprintPreview::*)()> notPrinted = std::exchange(waitingCommands_, {});
  ppMain_->release();
  // The boxes come last, after the pages are released, so the memory is not held while the
  // operator reads them.
  tellNotPrinted(notPrinted);
  return result;
}

// Shows one box per command. For a run named "Финал", a waiting Button3Click gives "PDF «Финал» не
// записан" and a waiting Button1Click gives "«Финал» не напечатан", each followed by the same
// reason.
void TprintPreview::tellNotPrinted(const std::vector<void (TprintPreview::*)()>& commands) {
  for (const auto command : commands) {
    const QString what = command == &TprintPreview::Button3Click ? QStringLiteral("PDF «%1» не записан")
                                                                 : QStringLiteral("«%1» не напечатан");
    const QString text =
        (what + QStringLiteral(": окно просмотра закрыто до того, как были готовы страницы.")).arg(documentName());
    platform::showPrompt(this, kqt::toAnsi(text), platform::ansi("Предупреждение"), platform::TPromptIcon::Warning);
  }
}

void TprintPreview::waitForPages(void (TprintPreview::*command)()) {
  if (std::find(waitingCommands_.begin(), waitingCommands_.end(), command) == waitingCommands_.end()) {
    waitingCommands_.push_back(command);
  }
}

// Only observes the event: the base class's answer is returned, so the memo still handles its own
// loss of focus.
bool TprintPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->mRunHeader && event->type() == QEvent::FocusOut) mRunHeaderExit();
  return QDialog::eventFilter(watched, event);
}

// Asked anew at each use and may be null, so callers test the result and do not keep it between
// events.
TRun* TprintPreview::run() const { return calls.displayedRun ? calls.displayedRun() : nullptr; }

void TprintPreview::paintWith(const TPainter& painter) {
  if (!painter || closed_) return;
  reports::printService().preparePaper(*ppMain_);
  ppMain_->paint(painter, this);
}

// The run must already hold the changed options when this is called, because the layout is taken
// from its state at that moment. The paper is prepared first each time, as the printer may have
// changed since the last layout.
void TprintPreview::paintRun(TRun& shown) {
  if (!runResultsLayout || closed_) return;
  reports::printService().preparePaper(*ppMain_);
  ppMain_->layOut([&] { return runResultsLayout(shown); }, this);
}

// A bound painter wins over the run. For the schedule the run counts as absent, so a schedule
// without a painter draws nothing rather than some run's results.
void TprintPreview::redraw() {
  TRun* shown = showsSchedule ? nullptr : run();
  if (previewPainter) {
    paintWith(previewPainter);
  } else if (shown) {
    paintRun(*shown);
  }
}

void TprintPreview::updateWidgets() {
  const bool runOptions = !showsSchedule && run();
  for (QWidget* control : {static_cast<QWidget*>(ui->cbSortType), static_cast<QWidget*>(ui->mRunHeader),
                           static_cast<QWidget*>(ui->cbReportTemplate), static_cast<QWidget*>(ui->cbSplitClasses),
                           static_cast<QWidget*>(ui->rgWhatPrint), static_cast<QWidget*>(ui->Button2)}) {
    control->setEnabled(runOptions);
  }
  // No pages to turn while they are made. The options may change meanwhile (the layout under
  // way gives way to the new one); a print waits for the pages.
  const bool pagesReady = !ppMain_->layingOut();
  ui->SpeedButton1->setEnabled(pagesReady);
  ui->SpeedButton2->setEnabled(pagesReady);
}

void TprintPreview::pagesSettled(bool layingOut) {
  updateWidgets();
  if (layingOut || waitingCommands_.empty()) return;
  // The list is emptied before any command runs. A command that finds a new layout under way puts
  // itself back in the list, and adding to the vector being looped over would invalidate the loop.
  const std::vector<void (TprintPreview::*)()> commands = std::exchange(waitingCommands_, {});
  if (ppMain_->pageCount() == 0) {
    // A template that failed has said why in its box; otherwise the command says there is
    // nothing to print, once.
    if (!ppMain_->failureTold()) (this->*commands.front())();
    return;
  }
  // With a print and a PDF waiting, both are carried out: accept() in the first ends the modal
  // loop only after control returns to it, so this loop still reaches the second.
  for (const auto command : commands) (this->*command)();
}

QString TprintPreview::documentName() const {
  // The schedule's caption, as its page heads it.
  if (showsSchedule) return QStringLiteral("Расписание");
  TRun* shown = run();
  return shown ? kqt::fromAnsi(shown->getRunName()) : QStringLiteral("Kestrova");
}

void TprintPreview::FormShow() {
  closed_ = false;
  // The form is reused, so commands and the dialog result left from an earlier showing must not
  // carry over.
  waitingCommands_.clear();
  setResult(0);
  reports::fillTemplateList(*ui->cbReportTemplate);
  TRun* shown = showsSchedule ? nullptr : run();
  if (shown) {
    const QSignalBlocker sortBlocker(ui->cbSortType);
    const QSignalBlocker templateBlocker(ui->cbReportTemplate);
    const QSignalBlocker splitBlocker(ui->cbSplitClasses);
    // The sort mode is used directly as the list index, here and in cbSortTypeChange(), so the
    // order of the entries must match the run's mode numbers.
    ui->cbSortType->setCurrentIndex(shown->getSortMode());
    ui->mRunHeader->setPlainText(kqt::captionFromAnsi(shown->getPrintHeader()));
    headerEdited = 1;
    reports::chooseTemplate(*ui->cbReportTemplate, shown->getReportTemplate());
    ui->cbSplitClasses->setChecked(shown->getSplitClasses() != 0);
  }
  reports::printService().refillPrinterList(*ui->cbPrintersList);
  updateWidgets();
  // The schedule keeps its own painter: the run's print selection is not touched for it.
  if (shown) takePrintChoice(*shown);
  // One layout for the opening, so a template with a bad number says so once.
  redraw();
}

void TprintPreview::cbPrintersListChange() {
  reports::printService().setPrinterIndex(ui->cbPrintersList->currentIndex());
  redraw();
}

// Sorting comes before painting, since the layout takes the competitors in the order they stand in
// then.
void TprintPreview::cbSortTypeChange() {
  TRun* shown = run();
  if (!shown || showsSchedule) return;
  shown->setSortMode(ui->cbSortType->currentIndex());
  shown->sortCompetitors();
  paintRun(*shown);
}

void TprintPreview::mRunHeaderChange() { headerEdited = 1; }

// The header is stored even when the form is closed; paintRun() alone checks closed_.
void TprintPreview::mRunHeaderExit() {
  TRun* shown = run();
  if (!shown || showsSchedule || headerEdited != 1) return;
  shown->setPrintHeader(kqt::toAnsi(reports::memoText(*ui->mRunHeader)));
  paintRun(*shown);
}

void TprintPreview::cbReportTemplateChange() {
  TRun* shown = run();
  if (!shown || showsSchedule) return;
  shown->setReportTemplate(kqt::toAnsi(ui->cbReportTemplate->currentText()));
  paintRun(*shown);
}

// The class gaps are made or removed together with the flag, and both before painting, so the
// layout sees them agree.
void TprintPreview::cbSplitClassesClick() {
  TRun* shown = run();
  if (!shown || showsSchedule) return;
  const bool split = ui->cbSplitClasses->isChecked();
  shown->setSplitClasses(split ? 1 : 0);
  if (split) {
    shown->classGaps();
  } else {
    shown->clearClassGaps();
  }
  paintRun(*shown);
}

// Turns one choice into two settings, selection and detailed laps: results (0) give 0 and 0,
// results with laps (1) give 0 and 1, laps only (2) give 1 and 1. With nothing checked the id is
// -1, which gives 0 and 0, as for results.
void TprintPreview::takePrintChoice(TRun& shown) {
  const int chosen = rgWhatPrint_->checkedId();
  shown.printSelection = chosen == 2 ? 1 : 0;
  shown.setPrintDetailedLaps(chosen >= 1 ? 1 : 0);
}

void TprintPreview::rgWhatPrintClick() {
  TRun* shown = run();
  if (!shown || showsSchedule) return;
  takePrintChoice(*shown);
  paintRun(*shown);
}

// When it has to wait, pagesSettled() calls it again from the start, so the copies are read at
// that later moment: pressed at 2 and changed to 3 before the pages come, it prints 3.
void TprintPreview::Button1Click() {
  if (ppMain_->layingOut()) {
    waitForPages(&TprintPreview::Button1Click);
    return;
  }
  reports::TPrintService& service = reports::printService();
  service.setCopies(ui->eNumCopies->value());
  // The pages go on being written in the background; the form is not needed for that.
  if (service.print(ppMain_->sharedDocument(), this, documentName()) == reports::TPrintOutcome::Started) accept();
}

// Exports from the run itself and not from the pages, so it need not wait for a layout.
void TprintPreview::Button2Click() {
  TRun* shown = run();
  if (!shown || showsSchedule) return;
  kqt::TFileRequest request;
  request.mode = kqt::TFileRequest::TMode::Save;
  request.directory =
      reports::printService().saveDialogPath(kqt::fromAnsi(shown->getRunName()) + QStringLiteral(".xlsx"));
  request.filter = QStringLiteral("Excel (*.xlsx)");
  request.defaultSuffix = QStringLiteral("xlsx");
  const QString path = kqt::dialogs().chooseFile(this, request);
  // An empty path means the operator cancelled. The folder is remembered only after this check,
  // but before the export, so it is kept even when writing fails.
  if (path.isEmpty()) return;
  reports::printService().rememberSaveFolder(path);
  std::string error;
  if (!reports::TXlsxExport::exportRun(*shown, kqt::toUtf8Bytes(path), &error)) {
    const QString text = QStringLiteral("Не удалось сохранить файл «%1»: %2").arg(path, kqt::fromUtf8Bytes(error));
    platform::showPrompt(this, kqt::toAnsi(text), platform::ansi("Ошибка"), platform::TPromptIcon::Error);
  }
}

// Waits for pages as Button1Click() does, but sets no number of copies and leaves the form open.
void TprintPreview::Button3Click() {
  if (ppMain_->layingOut()) {
    waitForPages(&TprintPreview::Button3Click);
    return;
  }
  reports::printService().printOnPdfPrinter(ppMain_->sharedDocument(), this, documentName());
}

// No check for a layout under way is needed here: updateWidgets() disables both page buttons while
// pages are being made.
void TprintPreview::SpeedButton1Click() { ppMain_->previousPage(); }

void TprintPreview::SpeedButton2Click() { ppMain_->nextPage(); }
