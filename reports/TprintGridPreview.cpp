/*
 * Shows a run's starting grid in a modal dialog and sends the painted pages to a printer or a PDF.
 * ShowModal() brings the controls and the run into line, paints, and only then enters the modal
 * loop. From there each option handler stores its control's value in the run or the print service
 * and calls paint(), which draws afresh with the opener's painter. Both print buttons pass on the
 * document held by the page view.
 */
#include "reports/TprintGridPreview.h"

#include <QButtonGroup>

#include "controls/QtText.h"
#include "controls/TDialogs.h"
#include "core/TRun.h"
#include "reports/PreviewFormSupport.h"
#include "reports/TPageView.h"
#include "reports/TPrintService.h"
#include "ui_TprintGridPreview.h"

TprintGridPreview* printGridPreview = nullptr;

TprintGridPreview::TprintGridPreview(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TprintGridPreview>()) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("printGridPreview"));
  ppMain_ = reports::addPreview(*ui->previewHost, QStringLiteral("ppMain"));

  // checkedId() gives these ids back to the handlers: 0 is the left pole and 1 the right; in the
  // next group 0 is two in a row and 1 staggered.
  rgPoleSide_ = new QButtonGroup(this);
  rgPoleSide_->addButton(ui->rbPoleLeft, 0);
  rgPoleSide_->addButton(ui->rbPoleRight, 1);
  rgGridVariant_ = new QButtonGroup(this);
  rgGridVariant_->addButton(ui->rbTwoInRow, 0);
  rgGridVariant_->addButton(ui->rbStaggered, 1);

  connect(ui->cbPrintersList, &QComboBox::activated, this, &TprintGridPreview::cbPrintersListChange);
  connect(ui->cbReportTemplate, &QComboBox::activated, this, &TprintGridPreview::cbReportTemplateChange);
  connect(rgPoleSide_, &QButtonGroup::idClicked, this, &TprintGridPreview::rgPoleSideClick);
  connect(rgGridVariant_, &QButtonGroup::idClicked, this, &TprintGridPreview::rgGridVariantClick);
  connect(ui->Button1, &QPushButton::clicked, this, &TprintGridPreview::Button1Click);
  connect(ui->Button3, &QPushButton::clicked, this, &TprintGridPreview::Button3Click);
  connect(ui->SpeedButton1, &QToolButton::clicked, this, &TprintGridPreview::SpeedButton1Click);
  connect(ui->SpeedButton2, &QToolButton::clicked, this, &TprintGridPreview::SpeedButton2Click);
}

// Defined here because the unique_ptr needs the complete Ui type to delete it, and the header only
// declares it.
TprintGridPreview::~TprintGridPreview() = default;

int TprintGridPreview::ShowModal() {
  FormShow();
  return kqt::dialogs().execDialog(*this);
}

void TprintGridPreview::paint() {
  if (!previewPainter) return;
  reports::printService().preparePaper(*ppMain_);
  ppMain_->paint(previewPainter, this);
}

// Requires a run: the caller checks for null.
void TprintGridPreview::takeGridOptions() {
  // The side is stored the other way round from the button id: left (0) gives 1, right (1) gives
  // 0. With nothing checked, checkedId() is -1, which also gives 0.
  run->poleSide = rgPoleSide_->checkedId() == 0 ? 1 : 0;
  run->gridVariant = rgGridVariant_->checkedId() == 1 ? 1 : 0;
}

QString TprintGridPreview::documentName() const {
  return run ? kqt::fromAnsi(run->getRunName()) : QStringLiteral("Kestrova");
}

void TprintGridPreview::FormShow() {
  setResult(0);
  // The variant as well as the side: the form shows one grid after another, and the
  // radio group must be what the grid is drawn with.
  if (run) takeGridOptions();
  reports::fillTemplateList(*ui->cbReportTemplate);
  if (run) reports::chooseTemplate(*ui->cbReportTemplate, run->getReportTemplate());
  reports::printService().refillPrinterList(*ui->cbPrintersList);
  paint();
}

void TprintGridPreview::cbPrintersListChange() {
  reports::printService().setPrinterIndex(ui->cbPrintersList->currentIndex());
  paint();
}

void TprintGridPreview::cbReportTemplateChange() {
  if (!run) return;
  run->setReportTemplate(kqt::toAnsi(ui->cbReportTemplate->currentText()));
  paint();
}

void TprintGridPreview::rgPoleSideClick() {
  if (!run) return;
  run->poleSide = rgPoleSide_->checkedId() == 0 ? 1 : 0;
  paint();
}

void TprintGridPreview::rgGridVariantClick() {
  if (!run) return;
  run->gridVariant = rgGridVariant_->checkedId() == 1 ? 1 : 0;
  paint();
}

// The form closes only when printing has started; after any other outcome it stays open with its
// settings, so the operator can try again.
void TprintGridPreview::Button1Click() {
  reports::TPrintService& service = reports::printService();
  service.setCopies(ui->eNumCopies->value());
  // The pages go on being written in the background; the form is not needed for that.
  if (service.print(ppMain_->sharedDocument(), this, documentName()) == reports::TPrintOutcome::Started) accept();
}

void TprintGridPreview::Button3Click() {
  reports::printService().printOnPdfPrinter(ppMain_->sharedDocument(), this, documentName());
}

void TprintGridPreview::SpeedButton1Click() { ppMain_->previousPage(); }

void TprintGridPreview::SpeedButton2Click() { ppMain_->nextPage(); }
