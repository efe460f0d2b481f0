#include "reports/TprotocolsForm.h"

#include <QAction>
#include <QHideEvent>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "controls/QtText.h"
#include "controls/TEditableListView.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/Prompts.h"
#include "reports/PreviewFormSupport.h"
#include "reports/TPageView.h"
#include "reports/TPrintService.h"
#include "reports/TProtocolLayout.h"
#include "reports/TprintPreview.h"
#include "ui_TprotocolsForm.h"

namespace {

// The settings panel's controls, silent while they are filled from a protocol or emptied:
// their change handlers write into the selected protocol.
struct TSettingsQuiet {
  explicit TSettingsQuiet(Ui::TprotocolsForm& ui)
      : templateBlocker(ui.cbReportTemplate),
        headerBlocker(ui.mReportHeader),
        runsBlocker(ui.cbDataForuse),
        sortBlocker(ui.cbSortCriteria),
        splitBlocker(ui.cbSplitClasses),
        lapsBlocker(ui.cbPrintAllLaps) {}
  const QSignalBlocker templateBlocker;
  const QSignalBlocker headerBlocker;
  const QSignalBlocker runsBlocker;
  const QSignalBlocker sortBlocker;
  const QSignalBlocker splitBlocker;
  const QSignalBlocker lapsBlocker;
};

}  // namespace

TprotocolsForm* protocolsForm = nullptr;

TprotocolsForm::TprotocolsForm(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TprotocolsForm>()) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("protocolsForm"));
  ui->Splitter1->setSizes({185, 330, 600});
  ppProtocols_ = reports::addPreview(*ui->previewHost, QStringLiteral("ppProtocols"));

  TEditableListView* list = ui->lvProtocols;
  list->setColumns({{QStringLiteral("Название"), 150, taLeftJustify, 1}});
  list->setShowGrid(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->OnData = [this](TListItem& item) { lvProtocolsData(item); };
  list->OnSelectItem = [this](int row, bool selected) { lvProtocolsSelectItem(row, selected); };
  list->OnDataChanged = [this](int row, int sub, const QString& text, int index) {
    lvProtocolsDataChanged(row, sub, text, index);
  };
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("lvProtocolsPopup"));
  QAction* add = menu->addAction(QStringLiteral("Добавить"));
  add->setObjectName(QStringLiteral("N6"));
  QAction* rename = menu->addAction(QStringLiteral("Переименовать"));
  rename->setObjectName(QStringLiteral("N7"));
  QAction* remove = menu->addAction(QStringLiteral("Удалить"));
  remove->setObjectName(QStringLiteral("N8"));
  connect(add, &QAction::triggered, this, &TprotocolsForm::N6Click);
  connect(rename, &QAction::triggered, this, &TprotocolsForm::N7Click);
  connect(remove, &QAction::triggered, this, &TprotocolsForm::N8Click);
  list->setPopupMenu(menu);

  // Only what the user does runs the handlers; fills block the signals besides.
  connect(ui->cbDataForuse, &QListWidget::itemChanged, this, &TprotocolsForm::cbDataForuseClickCheck);
  connect(ui->cbReportTemplate, &QComboBox::activated, this, &TprotocolsForm::cbReportTemplateChange);
  connect(ui->mReportHeader, &QPlainTextEdit::textChanged, this, &TprotocolsForm::mReportHeaderChange);
  connect(ui->cbSortCriteria, &QComboBox::activated, this, &TprotocolsForm::cbSortCriteriaChange);
  connect(ui->cbSplitClasses, &QCheckBox::clicked, this, &TprotocolsForm::cbSplitClassesClick);
  connect(ui->cbPrintAllLaps, &QCheckBox::clicked, this, &TprotocolsForm::cbPrintAllLapsClick);
  connect(ui->cbPrintersList, &QComboBox::activated, this, &TprotocolsForm::cbPrintersListChange);
  connect(ui->bMakeReport, &QPushButton::clicked, this, &TprotocolsForm::bMakeReportClick);
  connect(ui->Button1, &QPushButton::clicked, this, &TprotocolsForm::Button1Click);
  connect(ui->SpeedButton1, &QToolButton::clicked, this, &TprotocolsForm::SpeedButton1Click);
  connect(ui->SpeedButton2, &QToolButton::clicked, this, &TprotocolsForm::SpeedButton2Click);
  connect(ppProtocols_, &reports::TPageView::layingOutChanged, this, &TprotocolsForm::pagesSettled);
}

TprotocolsForm::~TprotocolsForm() = default;

TEditableListView* TprotocolsForm::lvProtocols() const { return ui->lvProtocols; }

TSportEvent* TprotocolsForm::event() const { return calls.currentEvent ? calls.currentEvent() : nullptr; }

TComplexProtocol* TprotocolsForm::selectedProtocol() const {
  TSportEvent* open = event();
  return open ? open->getProtocol(ui->lvProtocols->getSelectedItem()) : nullptr;
}

void TprotocolsForm::FormCreate(QWidget* protPanel) {
  if (protPanel) {
    setWindowFlag(Qt::FramelessWindowHint);
    setParent(protPanel);
    QLayout* layout = protPanel->layout();
    if (!layout) layout = new QVBoxLayout(protPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this);
  }
  reports::fillTemplateList(*ui->cbReportTemplate);
}

void TprotocolsForm::FormShow() {
  reports::printService().refillPrinterList(*ui->cbPrintersList);
  const int row = ui->lvProtocols->getSelectedItem();
  // Selecting the row again may or may not report it; it is filled exactly once here.
  reselecting_ = true;
  ui->lvProtocols->SelectItem(row, 0);
  reselecting_ = false;
  lvProtocolsSelectItem(row, true);
}

void TprotocolsForm::eventOpened() {
  TSportEvent* open = event();
  ui->lvProtocols->setItemCount(open ? open->protocolCount() : 0);
  showRow(-1, QStringLiteral("открыто другое соревнование"));
}

void TprotocolsForm::currentEventClosing() {
  ui->lvProtocols->setItemCount(0);
  showRow(-1, QStringLiteral("соревнование закрыто"));
  // The source runs are the closing event's schedule: no tick may reach a run of it.
  const QSignalBlocker blocker(ui->cbDataForuse);
  ui->cbDataForuse->clear();
}

void TprotocolsForm::showRow(int row, const QString& why) {
  // Selecting a row may or may not report it; it is filled exactly once here.
  reselecting_ = true;
  ui->lvProtocols->SelectItem(row, 0);
  reselecting_ = false;
  if (row >= 0) {
    lvProtocolsSelectItem(row, true);
  } else {
    clearSettings();
    showNoPages(why);
  }
  ui->lvProtocols->viewport()->update();
}

void TprotocolsForm::refreshDataForuse() {
  const QSignalBlocker blocker(ui->cbDataForuse);
  ui->cbDataForuse->clear();
  TSportEvent* open = event();
  if (!open) return;
  for (std::int32_t i = 0; i < open->scheduleCount(); ++i) {
    const std::string text = open->getScheduleRunName(i) + " (" + open->getScheduleGroupName(i) + ")";
    auto* item = new QListWidgetItem(kqt::fromAnsi(text), ui->cbDataForuse);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
}

void TprotocolsForm::lvProtocolsData(TListItem& item) {
  TSportEvent* open = event();
  if (open) item.Caption = kqt::fromAnsi(open->getProtocolName(item.Index));
}

void TprotocolsForm::fillFrom(const TComplexProtocol* protocol) {
  const TSettingsQuiet quiet(*ui);
  reports::chooseTemplate(*ui->cbReportTemplate, protocol->getTemplate());
  ui->mReportHeader->setPlainText(kqt::captionFromAnsi(protocol->getHeader()));
  // The memo's change handler is blocked; the fill counts as an edit as it always did.
  TprintPreview::headerEdited = 1;
  TSportEvent* open = event();
  for (int i = 0; i < ui->cbDataForuse->count(); ++i) {
    const bool used = open && i < open->scheduleCount() && protocol->hasSourceRun(open->getScheduleRun(i)) != 0;
    ui->cbDataForuse->item(i)->setCheckState(used ? Qt::Checked : Qt::Unchecked);
  }
  ui->cbSortCriteria->setCurrentIndex(protocol->getSortMode());
  ui->cbSplitClasses->setChecked(protocol->getSplitClasses() != 0);
  ui->cbPrintAllLaps->setChecked(protocol->getPrintAllLaps() != 0);
}

void TprotocolsForm::clearSettings() {
  const TSettingsQuiet quiet(*ui);
  ui->cbReportTemplate->setCurrentIndex(-1);
  ui->mReportHeader->clear();
  for (int i = 0; i < ui->cbDataForuse->count(); ++i) ui->cbDataForuse->item(i)->setCheckState(Qt::Unchecked);
  ui->cbSortCriteria->setCurrentIndex(-1);
  ui->cbSplitClasses->setChecked(false);
  ui->cbPrintAllLaps->setChecked(false);
}

void TprotocolsForm::lvProtocolsSelectItem(int itemIndex, bool selected) {
  // The row losing the selection is not filled: its settings would land in the new row's
  // protocol, and the event would be saved and built twice.
  if (reselecting_ || itemIndex < 0 || !selected) return;
  TSportEvent* open = event();
  if (const TComplexProtocol* protocol = open ? open->getProtocol(itemIndex) : nullptr) fillFrom(protocol);
  bMakeReportClick();
}

void TprotocolsForm::lvProtocolsDataChanged(int itemIndex, int subItemIndex, const QString& text, int) {
  TSportEvent* open = event();
  if (open && subItemIndex == 0) open->renameProtocol(itemIndex, kqt::toAnsi(text));
}

void TprotocolsForm::N6Click() {
  TSportEvent* open = event();
  if (!open) return;
  open->addProtocol(platform::ansi("Новый протокол"));
  TEditableListView* list = ui->lvProtocols;
  list->setItemCount(open->protocolCount());
  const int last = open->protocolCount() - 1;
  list->SelectItem(last, 0);
  list->scrollTo(list->model()->index(last, 0));
  list->startEditCell();
}

void TprotocolsForm::N7Click() { ui->lvProtocols->startEditCell(); }

void TprotocolsForm::N8Click() {
  TSportEvent* open = event();
  if (!open) return;
  if (platform::showPrompt(this, platform::ansi("Точно удалить?"), platform::ansi("Подтверждение"),
                           platform::TPromptIcon::Question,
                           platform::TPromptButtons::YesNo) != platform::TPromptAnswer::Yes) {
    return;
  }
  const int row = ui->lvProtocols->getSelectedItem();
  const int before = open->protocolCount();
  open->deleteProtocol(row);
  const int count = open->protocolCount();
  ui->lvProtocols->setItemCount(count);
  if (count == before) return;
  // The cursor would stay on the deleted row's index, now another protocol, while the
  // settings and the preview still showed the deleted one: the next keystroke there would
  // write the deleted protocol's settings into that one. The row that took its place (or the
  // new last row) is selected and shown instead; with none left, nothing is.
  showRow(count == 0 ? -1 : std::clamp(row, 0, count - 1), QStringLiteral("протокол удалён"));
}

void TprotocolsForm::cbDataForuseClickCheck() {
  TComplexProtocol* protocol = selectedProtocol();
  TSportEvent* open = event();
  if (!protocol || !open) return;
  protocol->clearSourceRuns();
  for (int i = 0; i < ui->cbDataForuse->count() && i < open->scheduleCount(); ++i) {
    if (ui->cbDataForuse->item(i)->checkState() == Qt::Checked) protocol->addSourceRun(open->getScheduleRun(i));
  }
}

void TprotocolsForm::cbReportTemplateChange() {
  if (TComplexProtocol* protocol = selectedProtocol()) {
    protocol->setTemplate(kqt::toAnsi(ui->cbReportTemplate->currentText()));
  }
}

void TprotocolsForm::mReportHeaderChange() {
  TprintPreview::headerEdited = 1;
  if (TComplexProtocol* protocol = selectedProtocol()) {
    protocol->setHeader(kqt::toAnsi(reports::memoText(*ui->mReportHeader)));
  }
}

void TprotocolsForm::cbSortCriteriaChange() {
  if (TComplexProtocol* protocol = selectedProtocol()) protocol->setSortMode(ui->cbSortCriteria->currentIndex());
}

void TprotocolsForm::cbSplitClassesClick() {
  if (TComplexProtocol* protocol = selectedProtocol()) protocol->setSplitClasses(ui->cbSplitClasses->isChecked());
}

void TprotocolsForm::cbPrintAllLapsClick() {
  if (TComplexProtocol* protocol = selectedProtocol()) protocol->setPrintAllLaps(ui->cbPrintAllLaps->isChecked());
}

void TprotocolsForm::showNoPages(const QString& why) {
  const std::vector<TWaitingPrint> calledOff = showingProtocol(nullptr);
  // A combined protocol's pages run to a hundred megabytes: they are freed away from the
  // window's thread.
  ppProtocols_->release();
  tellCalledOff(calledOff, why);
}

std::vector<TprotocolsForm::TWaitingPrint> TprotocolsForm::showingProtocol(const TComplexProtocol* protocol) {
  shownProtocol_ = protocol;
  // The pages that come now are another protocol's, or none: printing them instead, or
  // nothing without a word, would both betray the click.
  std::vector<TWaitingPrint> calledOff;
  std::erase_if(waitingPrints_, [&](const TWaitingPrint& print) {
    if (print.protocol == protocol) return false;
    calledOff.push_back(print);
    return true;
  });
  return calledOff;
}

void TprotocolsForm::tellCalledOff(const std::vector<TWaitingPrint>& prints, const QString& why) {
  const TSportEvent* open = event();
  std::vector<const TComplexProtocol*> told;
  for (const TWaitingPrint& print : prints) {
    // One word for a protocol, however many times "Распечатать" was pressed.
    if (std::find(told.begin(), told.end(), print.protocol) != told.end()) continue;
    told.push_back(print.protocol);
    bool kept = false;
    for (std::int32_t i = 0; open != nullptr && i < open->protocolCount(); ++i) {
      kept = kept || open->getProtocol(i) == print.protocol;
    }
    const QString reason = kept ? why : QStringLiteral("протокол удалён");
    const QString text =
        QStringLiteral("Протокол «%1» не напечатан: пока готовились его страницы, %2.").arg(print.name, reason);
    platform::showPrompt(this, kqt::toAnsi(text), platform::ansi("Предупреждение"), platform::TPromptIcon::Warning);
  }
}

void TprotocolsForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A minimised window keeps its pages; a print waiting for them still gets them.
  if (!event->spontaneous() && waitingPrints_.empty()) ppProtocols_->release();
}

void TprotocolsForm::pagesSettled(bool layingOut) {
  // No pages to turn while they are made.
  ui->SpeedButton1->setEnabled(!layingOut);
  ui->SpeedButton2->setEnabled(!layingOut);
  if (layingOut || waitingPrints_.empty()) return;
  // Each waiting print is of the protocol shown: the others were called off as it came.
  const std::vector<TWaitingPrint> prints = std::exchange(waitingPrints_, {});
  if (ppProtocols_->pageCount() == 0) {
    // A template that failed has said why in its box; otherwise the print says there is
    // nothing to print, once.
    if (!ppProtocols_->failureTold()) printShown(prints.front().name, prints.front().copies);
    return;
  }
  for (const TWaitingPrint& print : prints) printShown(print.name, print.copies);
}

void TprotocolsForm::bMakeReportClick() {
  TSportEvent* open = event();
  if (!open) return;
  open->save(std::string(), 0);
  TComplexProtocol* protocol = selectedProtocol();
  if (!protocol) {
    showNoPages(QStringLiteral("выбор протокола снят"));
    return;
  }
  reports::printService().preparePaper(*ppProtocols_);
  const std::vector<TWaitingPrint> calledOff = showingProtocol(protocol);
  // The pages shown go at once: a template that draws nothing does not leave the previous
  // protocol's pages to be printed.
  ppProtocols_->layOut([protocol] { return reports::takeProtocolLayout(*protocol); }, this);
  tellCalledOff(calledOff, QStringLiteral("выбран другой протокол"));
}

void TprotocolsForm::cbPrintersListChange() {
  reports::printService().setPrinterIndex(ui->cbPrintersList->currentIndex());
  bMakeReportClick();
}

void TprotocolsForm::Button1Click() {
  bool number = false;
  const int copies = ui->eNumCopies->text().trimmed().toInt(&number);
  const std::optional<int> typed = number ? std::optional<int>(copies) : std::nullopt;
  // The protocol of the pages shown or being made.
  const TComplexProtocol* protocol = shownProtocol_;
  const QString name = protocol ? kqt::fromAnsi(protocol->getName()) : QStringLiteral("Kestrova");
  if (ppProtocols_->layingOut()) {
    waitingPrints_.push_back(TWaitingPrint{shownProtocol_, name, typed});
    return;
  }
  printShown(name, typed);
}

void TprotocolsForm::printShown(const QString& name, std::optional<int> copies) {
  reports::TPrintService& service = reports::printService();
  if (copies) service.setCopies(*copies);
  service.print(ppProtocols_->sharedDocument(), this, name);
}

void TprotocolsForm::SpeedButton1Click() { ppProtocols_->previousPage(); }

void TprotocolsForm::SpeedButton2Click() { ppProtocols_->nextPage(); }
