#include "app/TmainForm.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdint>

#include "app/TDataFolders.h"
#include "app/TImportPlan.h"
#include "app/TrMonitorSettingsForm.h"
#include "controls/QtPrompts.h"
#include "controls/QtText.h"
#include "controls/TDialogs.h"
#include "controls/TEditableListView.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "event/TSportEvent.h"
#include "platform/DataRoot.h"
#include "reports/TPrintService.h"
#include "reports/TemplateFolder.h"
// The generated setupUi names its parameter like the form's global instance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_TmainForm.h"
#pragma GCC diagnostic pop

TmainForm* mainForm = nullptr;

namespace {

// The documents folder (XDG) plus "/Kestrova"; the program's folder when there is none.
// KESTROVA_DATA_ROOT points a whole-program test or a demo elsewhere.
std::string workOutDataRoot() {
  const QString chosen = qEnvironmentVariable("KESTROVA_DATA_ROOT");
  if (!chosen.isEmpty()) return kqt::toUtf8Bytes(chosen);
  QString documents = qEnvironmentVariable("XDG_DOCUMENTS_DIR");
  if (documents.isEmpty()) documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (documents.isEmpty()) documents = QCoreApplication::applicationDirPath();
  return kqt::toUtf8Bytes(documents) + "/Kestrova";
}

}  // namespace

TmainForm::TmainForm(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui::TmainForm>()) {
  ui_->setupUi(this);
  // The client area below the menu is 1008 x 677, centred on the screen.
  resize(1008, 677 + menuBar()->sizeHint().height());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  if (platform::dataRoot().empty()) platform::setDataRoot(workOutDataRoot());
  applicationDataRoot = platform::dataRoot();
  // A new user prints at once: the program's own templates go into an empty reports folder
  // before any form lists the templates.
  reports::installShippedTemplates();

  mainPageControl = ui_->mainPageControl;
  tsRegPage = ui_->tsRegPage;
  tsTimingPage = ui_->tsTimingPage;
  tsReports = ui_->tsReports;
  regPanel = ui_->regPanel;
  eventPanel = ui_->eventPanel;
  schedulePanel = ui_->schedulePanel;
  timingPanel = ui_->timingPanel;
  protPanel = ui_->protPanel;
  Splitter1 = ui_->Splitter1;
  Splitter2 = ui_->Splitter2;
  gbSchedule = ui_->gbSchedule;
  ActionList1 = ui_->ActionList1;
  ActionList1->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
  mRunSettings = ui_->mRunSettings;
  for (kqt::TFileRequest* request : {&sdExportRace, &odImportRace}) {
    request->filter = QStringLiteral("Данные гонки (*.sr)");
    request->defaultSuffix = QStringLiteral("sr");
  }
  sdExportRace.mode = kqt::TFileRequest::TMode::Save;

  // The left panes keep their width when the window is resized; the right ones take the rest.
  for (QSplitter* splitter : {Splitter1, Splitter2}) {
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
  }
  setPaneSizes(Splitter1, {{0, 489}});
  setPaneSizes(Splitter2, {{0, 257}});

  closeRetry_ = new QTimer(this);
  closeRetry_->setSingleShot(true);
  closeRetry_->setInterval(200);
  connect(closeRetry_, &QTimer::timeout, this, &TmainForm::closeWhenFree);

  buildScheduleList();
  connectHandlers();
}

void TmainForm::buildScheduleList() {
  lvSchedule = new TEditableListView(gbSchedule);
  lvSchedule->setObjectName(QStringLiteral("lvSchedule"));
  lvSchedule->setColumns({{QStringLiteral("Время"), 60, taLeftJustify, 0},
                          {QStringLiteral("Событие"), 90, taLeftJustify, 0},
                          {QStringLiteral("Группа"), 90, taLeftJustify, 0}});
  lvSchedule->setSelectionMode(QAbstractItemView::SingleSelection);
  lvSchedule->setShowGrid(true);
  gbSchedule->layout()->addWidget(lvSchedule);
  lvSchedulePopup = new QMenu(lvSchedule);
  lvSchedulePopup->setObjectName(QStringLiteral("lvSchedulePopup"));
  lvSchedulePopup->addAction(mRunSettings);
  lvSchedule->setPopupMenu(lvSchedulePopup);
  lvSchedule->OnData = [this](TListItem& item) { lvScheduleData(item); };
  lvSchedule->OnGetFontForItem = [this](int row, QFont& font, QColor& color) {
    lvScheduleGetFontForItem(row, font, color);
  };
  lvSchedule->OnDblClick = [this] { lvScheduleDblClick(); };
  lvSchedule->OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) { lvScheduleKeyDown(key, shift); };
}

void TmainForm::connectHandlers() {
  // The function keys reach the run window whichever page or control has the focus; Qt
  // holds an application shortcut back while a modal dialog blocks this window.
  for (QAction* action : ActionList1->actions()) addAction(action);
  connect(ui_->actionF4, &QAction::triggered, this, &TmainForm::actionF4Execute);
  connect(ui_->actionF5, &QAction::triggered, this, &TmainForm::actionF5Execute);
  connect(ui_->actionF8, &QAction::triggered, this, &TmainForm::actionF8Execute);
  connect(ui_->actionF9, &QAction::triggered, this, &TmainForm::actionF9Execute);
  connect(ui_->actionF10, &QAction::triggered, this, &TmainForm::actionF10Execute);
  connect(mRunSettings, &QAction::triggered, this, &TmainForm::mRunSettingsClick);
  connect(ui_->mLoadEvent, &QAction::triggered, this, &TmainForm::mLoadEventClick);
  connect(ui_->mNewEvent, &QAction::triggered, this, &TmainForm::mNewEventClick);
  connect(ui_->mEditEvent, &QAction::triggered, this, &TmainForm::mEditEventClick);
  connect(ui_->N8, &QAction::triggered, this, &TmainForm::N8Click);
  connect(ui_->N2, &QAction::triggered, this, &TmainForm::N2Click);
  connect(ui_->N4, &QAction::triggered, this, &TmainForm::N4Click);
  connect(ui_->D1, &QAction::triggered, this, &TmainForm::D1Click);
  connect(ui_->N7, &QAction::triggered, this, &TmainForm::N7Click);
  connect(ui_->Y1, &QAction::triggered, this, &TmainForm::Y1Click);
  connect(mainPageControl, &QTabWidget::currentChanged, this, &TmainForm::mainPageControlChange);
}

TmainForm::~TmainForm() = default;

std::string TmainForm::dataFolderPath() const { return dataFolders::dataFolder(applicationDataRoot).string(); }

std::string TmainForm::defaultEventPath() const {
  return dataFolders::defaultEventFolder(applicationDataRoot).string();
}

void TmainForm::FormShow() {
  if (started_) return;
  started_ = true;
  if (!dataFolders::create(applicationDataRoot)) {
    // Without it no event and no setting could ever be saved.
    kqt::showPrompt(this, QStringLiteral("Не удалось создать папку\n") + kqt::fromUtf8Bytes(defaultEventPath()),
                    QStringLiteral("Ошибка"), platform::TPromptIcon::Error);
  }
  eventsRoot = dataFolders::eventsFolder(applicationDataRoot).string();
  currentEvent = nullptr;
  loadConfig();
  if (calls.setComPort && rMonitorSettingsForm != nullptr) {
    calls.setComPort(kqt::toAnsi(rMonitorSettingsForm->cbPortName->currentText()),
                     kqt::toAnsi(rMonitorSettingsForm->cbBaudrate->currentText()));
  }
}

void TmainForm::FormClose() { saveConfig(); }

bool TmainForm::printsEnded() {
  reports::TPrintService& service = reports::printService();
  if (!service.busy()) return true;
  const platform::TPromptAnswer answer = kqt::showPrompt(
      this,
      QStringLiteral("Идёт печать…\nДождаться её окончания? Программа закроется, когда печать закончится.\n"
                     "Нет: печать прервётся, и ненапечатанное будет потеряно."),
      QStringLiteral("Подтверждение"), platform::TPromptIcon::Question, platform::TPromptButtons::YesNo);
  // The prints may have ended while the question was open.
  if (!service.busy()) return true;
  if (answer != platform::TPromptAnswer::Yes) service.cancelAll();
  if (!closeAfterPrints_) {
    closeAfterPrints_ = true;
    service.whenIdle(this, [this] {
      closeAfterPrints_ = false;
      closeWhenFree();
    });
  }
  return false;
}

bool TmainForm::operatorBusy() const {
  if (kqt::openDialogs() > 0 || platform::promptsShown() > 0) return true;
  if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) return true;
  if (QThread::currentThread()->loopLevel() > 1) return true;
  const QWidgetList widgets = QApplication::allWidgets();
  return std::any_of(widgets.begin(), widgets.end(), [](const QWidget* widget) {
    const auto* list = qobject_cast<const TEditableListView*>(widget);
    return list != nullptr && list->isEditing() && list->isVisible();
  });
}

void TmainForm::closeWhenFree() {
  // The last print may have ended inside a dialog's loop: closing now would end that loop as
  // if cancelled (an open penalty put back, a typed passing dropped) and the program with it.
  if (operatorBusy()) {
    closeRetry_->start();
    return;
  }
  close();
}

void TmainForm::closeEvent(QCloseEvent* event) {
  // The timing goes on meanwhile: the window stays until the prints ended.
  if (!printsEnded()) {
    event->ignore();
    return;
  }
  closeRetry_->stop();
  FormClose();
  event->accept();
  // Modeless windows would keep the program running after the main window closed.
  QCoreApplication::quit();
}

void TmainForm::openEventFolder(const std::string& folder) {
  // Closing empties the event editor too, before the next event exists.
  closeCurrentEvent();
  // An import cut short (the program killed half way) is finished before the event is read,
  // so it reads the old files or all the new ones; the temporary files left there go.
  importPlan::tidyFolder(folder);
  // The Data folder keeps the points schemas shared by every event.
  currentEvent = new TSportEvent(std::string(), dataFolderPath(), static_cast<QWidget*>(this), folder);
  // The editor builds the schedule and gives this window's list its rows.
  if (calls.loadEvent) calls.loadEvent(currentEvent);
  showEventCaption();
  TRun* active = currentEvent->getActiveRun();
  if (calls.setTimedRun) calls.setTimedRun(active);
  if (calls.showRun) calls.showRun(active);
  currentEvent->save(std::string(), 0);
  if (calls.registrationEventOpened) calls.registrationEventOpened();
  if (calls.protocolsEventOpened) calls.protocolsEventOpened();
}

void TmainForm::showEventCaption() {
  if (currentEvent == nullptr) return;
  setWindowTitle(QStringLiteral("Kestrova - ") + kqt::captionFromAnsi(currentEvent->getEventName()));
}

void TmainForm::closeCurrentEvent() {
  if (currentEvent == nullptr) return;
  if (calls.currentEventClosing) calls.currentEventClosing();
  setScheduleRowCount(0);
  TSportEvent* closing = currentEvent;
  currentEvent = nullptr;
  closing->save(std::string(), 0);
  delete closing;
}

void TmainForm::setActiveRun(TRun* run) {
  if (currentEvent == nullptr) return;
  currentEvent->setActiveRun(run);
  currentEvent->save(std::string(), 0);
}

void TmainForm::setPaneSizes(QSplitter* splitter, const std::map<int, int>& sizes) {
  if (pendingPaneSizes_.count(splitter) == 0) {
    splitter->installEventFilter(this);
    // The operator's own move of the handle is what stays from then on.
    connect(
        splitter, &QSplitter::splitterMoved, this, [this, splitter] { pendingPaneSizes_.erase(splitter); },
        Qt::UniqueConnection);
  }
  std::map<int, int>& pending = pendingPaneSizes_[splitter];
  for (const auto& [pane, size] : sizes) {
    if (pane >= 0 && pane < splitter->count() && size > 0) pending[pane] = size;
  }
  if (pending.empty()) {
    pendingPaneSizes_.erase(splitter);
    return;
  }
  applyPaneSizes(splitter);
}

void TmainForm::applyPaneSizes(QSplitter* splitter) {
  const auto pending = pendingPaneSizes_.find(splitter);
  if (pending == pendingPaneSizes_.end() || !splitter->isVisible()) return;
  QList<int> sizes = splitter->sizes();
  // Sums in 64 bits: a stored size may be anything an int holds.
  std::int64_t total = 0;
  for (int size : sizes) total += size;
  if (total <= 0) return;
  const std::map<int, int>& stored = pending->second;
  // A stored pane leaves every other pane its smallest size, or its equal share of a splitter
  // too small for that: a damaged settings file must not squeeze the run window out of its page.
  const bool horizontal = splitter->orientation() == Qt::Horizontal;
  auto least = [&](int pane) {
    const QWidget* widget = splitter->widget(pane);
    const QSize hint = widget != nullptr ? widget->minimumSizeHint() : QSize();
    const std::int64_t share = total / sizes.size();
    return std::clamp<std::int64_t>(horizontal ? hint.width() : hint.height(), 1, std::max<std::int64_t>(share, 1));
  };
  // One pane gives or takes what the splitter has more or less than the others' sizes: the
  // last pane with no size stored, else the one that stretches most (the last of equals), as
  // the splitter gives it a change of the window's size. The others never scale: a splitter
  // laid out before the window is maximised, or on another screen, keeps their sizes.
  int rest = -1;
  for (int pane = 0; pane < sizes.size(); ++pane) {
    if (stored.count(pane) == 0) rest = pane;
  }
  if (rest < 0) {
    int most = -1;
    for (int pane = 0; pane < sizes.size(); ++pane) {
      const QSizePolicy policy = splitter->widget(pane)->sizePolicy();
      const int stretch = horizontal ? policy.horizontalStretch() : policy.verticalStretch();
      if (stretch >= most) {
        most = stretch;
        rest = pane;
      }
    }
  }
  std::int64_t others = 0;
  for (int pane = 0; pane < sizes.size(); ++pane) {
    if (pane == rest) continue;
    const auto size = stored.find(pane);
    if (size != stored.end()) {
      std::int64_t room = total;
      for (int other = 0; other < sizes.size(); ++other) {
        if (other != pane) room -= least(other);
      }
      sizes[pane] = static_cast<int>(std::clamp<std::int64_t>(size->second, 1, std::max<std::int64_t>(room, 1)));
    }
    others += sizes[pane];
  }
  sizes[rest] = static_cast<int>(std::clamp<std::int64_t>(total - others, 1, total));
  splitter->setSizes(sizes);
  // Until every pane stored has its size (the window maximised after its panes were laid
  // out, say), each new size of the splitter gives them again.
  const QList<int> given = splitter->sizes();
  const bool whole = std::all_of(stored.begin(), stored.end(),
                                 [&](const auto& pane) { return given.value(pane.first) == pane.second; });
  if (whole) pendingPaneSizes_.erase(pending);
}

int TmainForm::paneSize(const QSplitter* splitter, int pane) const {
  const auto pending = pendingPaneSizes_.find(splitter);
  if (pending != pendingPaneSizes_.end()) {
    const auto stored = pending->second.find(pane);
    if (stored != pending->second.end()) return stored->second;
  }
  return splitter->sizes().value(pane);
}

void TmainForm::setScheduleRowCount(int rowCount) { lvSchedule->setItemCount(std::max(rowCount, 0)); }

void TmainForm::lvScheduleData(TListItem& item) const {
  const int row = item.Index;
  if (currentEvent == nullptr || row < 0 || row >= currentEvent->scheduleCount()) return;
  item.Caption = kqt::fromAnsi(currentEvent->getScheduleTimeText(row));
  item.SubItems << kqt::fromAnsi(currentEvent->getScheduleRunName(row))
                << kqt::fromAnsi(currentEvent->getScheduleGroupName(row));
}

void TmainForm::lvScheduleGetFontForItem(int row, QFont& font, QColor& color) const {
  if (currentEvent == nullptr || row < 0 || row >= currentEvent->scheduleCount()) return;
  const TRun* run = currentEvent->getScheduleRun(row);
  const TRun* active = calls.activeRun ? calls.activeRun() : nullptr;
  const TRun* displayed = calls.displayedRun ? calls.displayedRun() : nullptr;
  font.setBold(run != nullptr && run == active);
  if (run != nullptr && (run->getRunState() & RUN_FINISHED) != 0) {
    color = kqt::toQColor(0x808080);
  } else {
    color = kqt::toQColor(run != nullptr && run == displayed ? 0x008000 : 0x000000);
  }
}

int TmainForm::selectedScheduleRow() const {
  const int row = lvSchedule->getSelectedItem();
  return row >= 0 && lvSchedule->selectionModel()->isRowSelected(row, {}) ? row : -1;
}

void TmainForm::lvScheduleDblClick() {
  const int row = selectedScheduleRow();
  if (currentEvent == nullptr || row < 0 || row >= currentEvent->scheduleCount()) return;
  TRun* run = currentEvent->getScheduleRun(row);
  mainPageControl->setCurrentWidget(tsTimingPage);
  if (calls.showRun) calls.showRun(run);
  if (calls.bringRunWindowToFront) calls.bringRunWindowToFront();
  lvSchedule->viewport()->update();
}

void TmainForm::lvScheduleKeyDown(int& key, Qt::KeyboardModifiers) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  lvScheduleDblClick();
  key = 0;
}

bool TmainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
    auto* splitter = qobject_cast<QSplitter*>(watched);
    if (splitter != nullptr && pendingPaneSizes_.count(splitter) != 0) {
      // After the splitter itself has shared out its new size, which it does after this
      // filter: sizes given now would be scaled by it at once.
      QMetaObject::invokeMethod(
          this,
          [this, guarded = QPointer<QSplitter>(splitter)] {
            if (guarded) applyPaneSizes(guarded);
          },
          Qt::QueuedConnection);
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TmainForm::mRunSettingsClick() {
  const int row = selectedScheduleRow();
  if (currentEvent == nullptr || row < 0 || row >= currentEvent->scheduleCount()) return;
  TRun* run = currentEvent->getScheduleRun(row);
  TRun* displayed = calls.displayedRun ? calls.displayedRun() : nullptr;
  if (!calls.openRunSettings || !calls.openRunSettings(run)) return;
  if (displayed != nullptr && calls.refreshRun) calls.refreshRun(displayed);
}

void TmainForm::mainPageControlChange(int index) {
  QWidget* page = mainPageControl->widget(index);
  if (page == tsRegPage && calls.registrationPageShown) calls.registrationPageShown();
  if (page == tsReports && calls.protocolsPageShown) calls.protocolsPageShown();
}

void TmainForm::D1Click() { close(); }

void TmainForm::N7Click() {
  if (calls.showScoreboardPicture) calls.showScoreboardPicture();
}

void TmainForm::Y1Click() {
  if (rMonitorSettingsForm == nullptr) return;
  QComboBox* port = rMonitorSettingsForm->cbPortName;
  QComboBox* baud = rMonitorSettingsForm->cbBaudrate;
  const QString oldPort = port->currentText();
  const QString oldBaud = baud->currentText();
  rMonitorSettingsForm->listPorts();
  if (kqt::dialogs().execDialog(*rMonitorSettingsForm) != QDialog::Accepted) {
    // A cancelled edit must not be stored at close and opened at the next start.
    port->setEditText(oldPort);
    baud->setEditText(oldBaud);
    return;
  }
  if (calls.setComPort) calls.setComPort(kqt::toAnsi(port->currentText()), kqt::toAnsi(baud->currentText()));
  saveConfig();
}

void TmainForm::callRunWindowKey(int virtualKey) {
  if (calls.formKeyDown) calls.formKeyDown(virtualKey);
}

void TmainForm::actionF4Execute() { callRunWindowKey(115); }
void TmainForm::actionF5Execute() { callRunWindowKey(116); }
void TmainForm::actionF8Execute() { callRunWindowKey(119); }
void TmainForm::actionF9Execute() { callRunWindowKey(120); }
void TmainForm::actionF10Execute() { callRunWindowKey(121); }
