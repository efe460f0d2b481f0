/*
 * Joins the run window's widgets, timers, timing devices and network outputs to TRunWindowLogic.
 * Clicks, timer ticks and keys are passed down to the logic, which answers through the view
 * methods, where the widgets change, and through TServers, which feeds RMonitor and the results
 * sender. Messages posted by the devices' host and the results sender come in through receiver_
 * and are sorted by Dispatch. The receiver is therefore made before whatever posts to it and
 * dropped after the posters have stopped, and destroyed_ turns away messages that arrive in
 * between.
 */
#include "timing/TrunForm.h"

#include <algorithm>

#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "controls/ProgramFont.h"
#include "controls/QtPostMessage.h"
#include "controls/QtText.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "core/TRunHit.h"
#include "event/TSportEvent.h"
#include "outputs/ResultsSender.h"
#include "outputs/TRMonitorThread.h"
#include "timing/TControllerHost.h"
#include "timing/TPassingItemDragObject.h"
#include "timing/TRunLogRetimer.h"
#include "timing/TcompetitorPenalizationForm.h"
#include "timing/TpenalizationListForm.h"
#include "timing/TstartingGridForm.h"
#include "ui_TrunForm.h"

TrunForm* runForm = nullptr;

// RMonitor and the results server as the logic uses them.
class TrunForm::TServers : public TRunWindowOutputs {
 public:
  // Keeps the form rather than the two outputs: they are made after this object and deleted in
  // FormDestroy, so each call reads the current pointer and does nothing while it is null.
  explicit TServers(TrunForm& form) : form_(form) {}
  void newRun(std::int32_t runNumber, const std::string& description) override {
    if (rm()) rm()->newRun(runNumber, description);
  }
  void announceCompetitor(std::int32_t number, const std::string& name, std::int32_t transponder,
                          std::int32_t lapTime, std::int32_t totalTime) override {
    if (rm()) rm()->announceCompetitor(number, name, transponder, lapTime, totalTime);
  }
  void addPassing(std::int32_t number, const std::string& name, std::int32_t transponder, std::int32_t lapTime,
                  std::int32_t totalTime) override {
    if (rm()) rm()->addPassing(number, name, transponder, lapTime, totalTime);
  }
  void addPassingEx(std::int32_t number, const std::string& name, std::int32_t transponder, std::int32_t lapTime,
                    std::int32_t totalTime, const std::string& text) override {
    if (rm()) rm()->addPassingEx(number, name, transponder, lapTime, totalTime, text);
  }
  void setRacePosition(std::int32_t index, std::int32_t transponder, std::int32_t laps,
                       std::int32_t totalTime) override {
    if (rm()) rm()->setRacePosition(index, transponder, laps, totalTime);
  }
  void setPracticePosition(std::int32_t index, std::int32_t transponder, std::int32_t bestLapNumber,
                           std::int32_t bestLapTime) override {
    if (rm()) rm()->setPracticePosition(index, transponder, bestLapNumber, bestLapTime);
  }
  void commitRecords() override {
    if (rm()) rm()->commitRecords();
  }
  void setHeartbeat(std::int32_t lapsToGo, std::int32_t timeToGo, std::int32_t raceTime,
                    std::int32_t flagState) override {
    if (rm()) rm()->setHeartbeat(lapsToGo, timeToGo, raceTime, flagState);
  }
  void setRunInfo(const TRun& run) override {
    if (form_.resultsSender != nullptr) form_.resultsSender->setRunInfo(run);
  }
  void setResults(TRun& run) override {
    if (form_.resultsSender != nullptr) form_.resultsSender->setResults(run);
  }

 private:
  TRMonitorThread* rm() const { return form_.rMonitorThread; }
  TrunForm& form_;
};

namespace {

// The shapes below use fixed coordinates for this square; a new size does not scale them.
constexpr int kButtonSize = 40;
// Also the highest index: makeButtonImages draws pictures up to and including this one, so a
// picture numbered after it needs that loop extended.
constexpr int kManualPassImage = 12;

// The pictures of buttonImages: 0 warm-up, 1 start, 2 yellow, 3 red, 4 finish, 5 a disabled
// flag, 6 close, 7 close disabled, 8/9 show the active run, 10/11 clear, 12 the manual
// passing (a stopwatch with a passing added by hand).
QPixmap drawButtonImage(int index) {
  QPixmap pixmap(kButtonSize, kButtonSize);
  // A new QPixmap has undefined contents; without the fill, stray pixels would show around the
  // shapes.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // 24 x 16 divides evenly into the 6 x 4 squares of 4 pixels that make up the finish flag.
  const QRect flag(10, 6, 24, 16);
  auto pole = [&p](const QColor& colour) {
    p.setPen(QPen(colour, 2));
    p.drawLine(9, 5, 9, 36);
  };
  const QColor grey(0xA0, 0xA0, 0xA0);
  switch (index) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5: {
      // Indexed by picture number. The empty colour only holds place 4, whose chequered flag has
      // its own case, so that 5 finds the grey.
      static const QColor colours[] = {QColor(0x30, 0x80, 0xE0), QColor(0x10, 0xB0, 0x30), QColor(0xF0, 0xD0, 0x10),
                                       QColor(0xE0, 0x20, 0x20), QColor(), grey};
      pole(index == 5 ? grey : Qt::black);
      p.fillRect(flag, colours[index]);
      if (index == 0) {
        p.setPen(Qt::white);
        p.drawText(flag, Qt::AlignCenter, QStringLiteral("W"));
      }
      break;
    }
    case 4:
      pole(Qt::black);
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
          // Squares with an even x + y are black: (0, 0) is black, (1, 0) and (0, 1) are white.
          p.fillRect(flag.left() + x * 4, flag.top() + y * 4, 4, 4, (x + y) % 2 ? Qt::white : Qt::black);
        }
      }
      p.setPen(Qt::black);
      p.drawRect(flag);
      break;
    case 6:
    case 7:
      p.setPen(QPen(index == 6 ? QColor(0xC0, 0x20, 0x20) : grey, 4));
      p.drawEllipse(QRect(8, 8, 24, 24));
      p.drawLine(14, 14, 26, 26);
      break;
    case 8:
    case 9:
      p.setPen(Qt::NoPen);
      p.setBrush(index == 8 ? QColor(0x10, 0x90, 0x30) : grey);
      p.drawPolygon(QPolygon({QPoint(10, 8), QPoint(32, 20), QPoint(10, 32)}));
      break;
    case 10:
    case 11:
      p.setPen(QPen(index == 10 ? QColor(0x40, 0x40, 0x40) : grey, 3));
      p.drawRect(QRect(12, 12, 18, 22));
      p.drawLine(9, 11, 33, 11);
      p.drawLine(17, 16, 17, 30);
      p.drawLine(24, 16, 24, 30);
      break;
    case kManualPassImage: {
      const QColor dark(0x30, 0x30, 0x30);
      p.setPen(Qt::NoPen);
      p.setBrush(dark);
      p.drawRect(QRect(14, 3, 8, 4));
      p.drawRect(QRect(16, 6, 4, 4));
      p.setPen(QPen(dark, 3));
      p.setBrush(Qt::white);
      p.drawEllipse(QPoint(18, 23), 12, 12);
      p.setPen(QPen(QColor(0xE0, 0x20, 0x20), 2));
      p.drawLine(18, 23, 18, 14);
      p.drawLine(18, 23, 24, 23);
      // The passing added by hand.
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x10, 0xB0, 0x30));
      p.drawEllipse(QPoint(31, 31), 8, 8);
      p.setPen(QPen(Qt::white, 3));
      p.drawLine(27, 31, 35, 31);
      p.drawLine(31, 27, 31, 35);
      break;
    }
    // An index without a picture gives a fully transparent one.
    default:
      break;
  }
  return pixmap;
}

}  // namespace

TrunForm::TrunForm(QWidget* parent, TPorts ports, std::filesystem::path controllerFolder)
    : QWidget(parent),
      ui(std::make_unique<Ui::TrunForm>()),
      controllerFolder_(std::move(controllerFolder)),
      ports_(ports) {
  ui->setupUi(this);
  setFont(QFont(kqt::programFontFamily(), 8));
  // The order counts from here on: the logic takes references to this view and to the servers, and
  // its self-posting needs the receiver.
  servers_ = std::make_unique<TServers>(*this);
  logic_.reset(new TRunWindowLogic(static_cast<TRunWindowView&>(*this), *servers_));
  logic_->setOwner(static_cast<QWidget*>(this));
  receiver_ = std::make_unique<kqt::TPostedMessageReceiver>(
      [this](std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) { Dispatch(msg, wParam, lParam); });
  logic_->setSelfPost(receiver_->poster());
  // Before the first setButton, which takes its pictures from buttonImages_ by index.
  makeButtonImages();
  // The buttons start from the states the logic holds. The cast relies on the TRunButton values
  // running from 0 to kRunButtonCount - 1.
  for (int i = 0; i < kRunButtonCount; ++i) setButton(static_cast<TRunButton>(i), logic_->button(static_cast<TRunButton>(i)));
  // The places have meaning: setControllerStatus writes to 0, setScoreboardStatus to 1, and
  // addRepeaterPanel inserts at 2, which moves the third panel to the right.
  statusPanels_ = {new QLabel(QStringLiteral("Контроллер хронометража: не подключен"), ui->statusBar),
                   new QLabel(QStringLiteral("Табло: не подключено"), ui->statusBar), new QLabel(ui->statusBar)};
  const int widths[] = {250, 180, 50};
  for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
    statusPanels_[i]->setFixedWidth(widths[i]);
    // From the left, the controller's lamp first.
    ui->statusBar->addWidget(statusPanels_[i]);
  }
  // Only made here; FormCreate starts it after the devices are handed to the logic, so no tick
  // comes before them.
  updateRunTimer = new QTimer(this);
  updateRunTimer->setInterval(500);
  connect(updateRunTimer, &QTimer::timeout, this, &TrunForm::updateRunTimerTimer);
  scBrightTimer = new QTimer(this);
  scBrightTimer->setInterval(5000);
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(ui->sbWarmup, &QToolButton::clicked, this, &TrunForm::sbWarmupClick);
  connect(ui->sbGreenFlag, &QToolButton::clicked, this, &TrunForm::sbGreenFlagClick);
  connect(ui->sbYellowFlag, &QToolButton::clicked, this, &TrunForm::sbYellowFlagClick);
  connect(ui->sbRedFlag, &QToolButton::clicked, this, &TrunForm::sbRedFlagClick);
  connect(ui->sbFinish, &QToolButton::clicked, this, &TrunForm::sbFinishClick);
  connect(ui->sbStop, &QToolButton::clicked, this, &TrunForm::sbStopClick);
  connect(ui->sbShowActive, &QToolButton::clicked, this, &TrunForm::sbShowActiveClick);
  connect(ui->sbClearRun, &QToolButton::clicked, this, &TrunForm::sbClearRunClick);
  connect(ui->bAssignPoints, &QPushButton::clicked, this, &TrunForm::bAssignPointsClick);
  connect(ui->bStartingGrid, &QPushButton::clicked, this, &TrunForm::bStartingGridClick);
  connect(ui->checkboxShowSectors, &QCheckBox::clicked, this, &TrunForm::checkboxShowSectorsClick);
  bindLists();
  bindDevices();
  bindDrag();
  rMonitorThread = new TRMonitorThread(ports_.rMonitor);
  // Last, because it starts the timers and connects the devices, whose events may use everything
  // made above.
  FormCreate();
}

TrunForm::~TrunForm() {
  // The outputs stop here, while the members they use still exist. After an earlier FormDestroy
  // this call returns at once.
  FormDestroy();
  if (runForm == this) runForm = nullptr;
}

void TrunForm::FormCreate() {
  // The results sender and the controller host both get a poster of receiver_, so the receiver has
  // to exist by now.
  resultsSender = new ResultsSender(receiver_->poster(), ports_.results);
  host_ = std::make_unique<TControllerHost>(controllerFolder_, receiver_->poster());
  logic_->setDevices(host_->exchangeController(), host_->secondController(), host_->scoreboard());
  // drawRunState paints into this bitmap and returns at once while it is null, so it is made
  // before the first drawing.
  runStateBitmap = QPixmap(ui->pbRunState1->minimumSize());
  runStateRect = QRect(QPoint(0, 0), runStateBitmap.size());
  ui->lvRun->setToolTip(QString());
  drawRunState(TRunStateBox{});
  updateRunTimer->start();
  Timer1->start();
}

void TrunForm::FormDestroy() {
  if (destroyed_) return;
  // Set before the shutdown, so that Dispatch drops messages delivered while the steps below wait,
  // and a second call does nothing.
  destroyed_ = true;
  updateRunTimer->stop();
  scBrightTimer->stop();
  Timer1->stop();
  // The libraries first: once their destroy entries return nothing more is posted or
  // called back; then the servers, which close their clients.
  if (host_) host_->shutdown();
  // The logic must not reach for a device once the host has shut down.
  logic_->setDevices(nullptr, nullptr, nullptr);
  // A null bitmap also turns any later drawRunState into a call without effect.
  runStateBitmap = QPixmap();
  if (rMonitorThread != nullptr) {
    // The wait must come between the request to end and the delete, or the thread could still be
    // running in a freed object. The null afterwards is what TServers and setComPort test for.
    rMonitorThread->terminate();
    rMonitorThread->waitFor();
    delete rMonitorThread;
    rMonitorThread = nullptr;
  }
  if (resultsSender != nullptr) {
    resultsSender->terminate();
    resultsSender->waitFor();
    delete resultsSender;
    resultsSender = nullptr;
  }
  // After the host and the results sender, which were given its posters. From here on poster()
  // returns an empty one.
  receiver_.reset();
}

void* TrunForm::exchangeModule() const { return host_ ? host_->exchangeModule() : nullptr; }
void* TrunForm::secondModule() const { return host_ ? host_->secondModule() : nullptr; }
void* TrunForm::scoreboardModule() const { return host_ ? host_->scoreboardModule() : nullptr; }

platform::TPostMessage TrunForm::poster() const {
  return receiver_ ? receiver_->poster() : platform::TPostMessage();
}

void TrunForm::Dispatch(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
  // A message can still be delivered after FormDestroy has begun; the devices and outputs its
  // handler would use may be gone by then.
  if (destroyed_) return;
  switch (msg) {
    case WM_CONTROLLER_EVENT:
      onControllerEvent(wParam, lParam);
      break;
    case WM_PENALIZATION_UPDATE:
      onPenalizationUpdate();
      break;
    case WM_RESULTS_CLIENTS_CHANGED:
      onResultsClientsChanged();
      break;
    case WM_SCOREBOARD_EVENT:
      onScoreboardEvent(wParam, lParam);
      break;
    default:
      break;
  }
}

void TrunForm::makeButtonImages() {
  for (int i = 0; i <= kManualPassImage; ++i) buttonImages_.push_back(drawButtonImage(i));
  ui->sbManualPass->setIcon(QIcon(buttonImages_[kManualPassImage]));
}

// ---- Calls from the main window and the handlers ----

void TrunForm::setEvent(TSportEvent* event) {
  // Kept here besides the logic's own copy: setActiveRunInEvent falls back on it when no callback
  // is set.
  event_ = event;
  logic_->setEvent(event);
}

void TrunForm::setTimedRun(TRun* run) { logic_->setTimedRun(run); }
void TrunForm::showRun(TRun* run) {
  // A drag works on the passings of the run it began in, so it is ended before another run is
  // shown. Showing the same run again leaves it going.
  if (retimer_->active() && retimer_->run() != run) endPassingDrag(true);
  logic_->showRun(run);
}

void TrunForm::FormKeyDown(QObject* /*sender*/, int& key, Qt::KeyboardModifiers /*shift*/) {
  // The manual passing goes in as a callback, so a key the logic takes for it runs the same
  // handler as the window's own call.
  logic_->formKeyDown(key, [this] { sbManualPassClick(); });
}

void TrunForm::setComPort(const std::string& portName, const std::string& baudRate) {
  if (rMonitorThread != nullptr) rMonitorThread->setComPort(portName, baudRate);
}

void TrunForm::closeCurrentEvent() {
  // From the inside out: the drag, which works on a run, then the runs, then the competitor
  // pointer, and the event last.
  endPassingDrag(false);
  logic_->dropRuns();
  penalizedCompetitor = nullptr;
  setEvent(nullptr);
}

void TrunForm::dropRuns(const std::vector<TRun*>& runs) {
  // Both checks come before the logic drops the runs, while displayedRun() can still name the one
  // that is going. A drag or a penalized competitor of a run that stays is left alone.
  if (std::find(runs.begin(), runs.end(), retimer_->run()) != runs.end()) endPassingDrag(false);
  if (std::find(runs.begin(), runs.end(), displayedRun()) != runs.end()) penalizedCompetitor = nullptr;
  logic_->dropRunsAmong(runs);
}

bool TrunForm::showSectorsChecked() const { return ui->checkboxShowSectors->isChecked(); }

void TrunForm::setShowSectorsChecked(bool checked) {
  ui->checkboxShowSectors->setChecked(checked);
  // setChecked does not emit clicked(), the signal connected in the constructor, so the handler is
  // called by hand.
  checkboxShowSectorsClick();
}

void TrunForm::refreshRunRows() {
  TRun* run = displayedRun();
  // No scroll to the end: the operator keeps his place in the log. The repaint is needed because
  // changed names or times may leave the row count as it was.
  setRunRows(run != nullptr ? run->hitCount() : 0, false);
  repaintRunList();
}

void TrunForm::sbShowActiveClick() { logic_->sbShowActiveClick(); }
void TrunForm::sbWarmupClick() { logic_->sbWarmupClick(); }
void TrunForm::sbGreenFlagClick() { logic_->sbGreenFlagClick(); }
void TrunForm::sbYellowFlagClick() { logic_->sbYellowFlagClick(); }
void TrunForm::sbRedFlagClick() { logic_->sbRedFlagClick(); }
void TrunForm::sbFinishClick() { logic_->sbFinishClick(); }
void TrunForm::sbStopClick() { logic_->sbStopClick(); }
void TrunForm::sbClearRunClick() {
  logic_->sbClearRunClick();
  // A cleared run has no comments left: the comments list must not keep rows past them.
  showComments(displayedRun());
}
void TrunForm::updateRunTimerTimer() { logic_->updateRunTimerTimer(); }
// Other windows call this after they changed a run (competitors dropped in or removed,
// names, points, settings): the run log's names and the scoreboard's lines follow the run as
// the results list does, not only with the next batch of passings.
void TrunForm::refreshResults() {
  logic_->refreshResults();
  refreshRunRows();
  refreshScoreboard();
}
void TrunForm::bAssignPointsClick() { logic_->bAssignPointsClick(); }

void TrunForm::bStartingGridClick() {
  if (startingGridForm == nullptr) return;
  // Remembered across the modal dialog: events still run while it is open and may change the
  // displayed run, whose list must not then get this run's count.
  TRun* run = displayedRun();
  startingGridForm->run = run;
  startingGridForm->ShowModal();
  // The fill from results may have added competitors; the list shows the grid order until
  // the next classification.
  if (run != nullptr && displayedRun() == run) {
    ui->lvResults->setItemCount(run->competitorCount());
    ui->lvResults->viewport()->update();
  }
}
void TrunForm::onControllerEvent(std::uintptr_t code, std::intptr_t value) {
  logic_->onControllerEvent(code, value);
  drawStatusBar();
}
void TrunForm::onScoreboardEvent(std::uintptr_t code, std::intptr_t value) { logic_->onScoreboardEvent(code, value); }
void TrunForm::onResultsClientsChanged() { logic_->onResultsClientsChanged(); }

int TrunForm::buttonImage(TRunButton button) const { return images_[static_cast<std::size_t>(button)]; }

QToolButton* TrunForm::flagButton(TRunButton button) const {
  // No default, so a compiler can warn about a TRunButton value without a case. setButton uses the
  // result without a test, so each button needs one.
  switch (button) {
    case TRunButton::Warmup:
      return ui->sbWarmup;
    case TRunButton::Start:
      return ui->sbGreenFlag;
    case TRunButton::Yellow:
      return ui->sbYellowFlag;
    case TRunButton::Red:
      return ui->sbRedFlag;
    case TRunButton::Finish:
      return ui->sbFinish;
    case TRunButton::Close:
      return ui->sbStop;
    case TRunButton::Clear:
      return ui->sbClearRun;
    case TRunButton::ShowActive:
      return ui->sbShowActive;
  }
  return nullptr;
}

// ---- TRunWindowView ----

void TrunForm::setButton(TRunButton button, const TRunButtonState& state) {
  QToolButton* b = flagButton(button);
  // buttonImage() reads the index back from here; the imageIndex property carries the same number
  // on the widget itself.
  images_[static_cast<std::size_t>(button)] = state.image;
  b->setEnabled(state.enabled);
  b->setProperty("imageIndex", state.image);
  // The disabled picture is a picture of its own: keep Qt from greying it again.
  QIcon icon;
  // state.image follows drawButtonImage's numbering and must lie between 0 and 12.
  const QPixmap& picture = buttonImages_[static_cast<std::size_t>(state.image)];
  icon.addPixmap(picture, QIcon::Normal);
  icon.addPixmap(picture, QIcon::Disabled);
  b->setIcon(icon);
}

void TrunForm::setTimingCaption(const std::string& caption) { ui->gbTiming->setTitle(kqt::fromAnsi(caption)); }

// True when the last row is in view or just below it; an empty list counts as at its end. With 50
// rows of 20 pixels in a view of 300, 15 are visible: top row 34 gives 34 + 15 = 49 >= 49, true,
// and top row 33 gives 48, false. The lower limits turn a negative row into 0 and keep a zero row
// height out of the division.
bool TrunForm::runListAtEnd() {
  const int count = ui->lvRun->itemCount();
  if (count == 0) return true;
  const int top = std::max(0, ui->lvRun->rowAt(0));
  const int rowHeight = std::max(1, ui->lvRun->itemHeight());
  const int visible = ui->lvRun->viewport()->height() / rowHeight;
  return top + visible >= count - 1;
}

void TrunForm::setRunRows(std::int32_t count, bool scrollToLast) {
  // Painting is held back so that the new count and the scroll appear as one change, without a
  // picture of the old position in between.
  ui->lvRun->setUpdatesEnabled(false);
  ui->lvRun->setItemCount(count);
  if (scrollToLast && count > 0) ui->lvRun->scrollToBottom();
  ui->lvRun->setUpdatesEnabled(true);
}

std::int32_t TrunForm::runColumnCount() { return static_cast<std::int32_t>(ui->lvRun->Columns().size()); }
// Same path as a click on the box, so the columns are built in one place.
void TrunForm::rebuildRunColumns() { checkboxShowSectorsClick(); }
bool TrunForm::showSectors() { return ui->checkboxShowSectors->isChecked(); }
void TrunForm::repaintRunList() { ui->lvRun->viewport()->update(); }
void TrunForm::focusRunList() { ui->lvRun->setFocus(); }
void TrunForm::showUnfilter(bool visible) { ui->sbUnfilter->setVisible(visible); }

void TrunForm::showResults(TRun* run) {
  ui->lvResults->setUpdatesEnabled(false);
  ui->lvResults->setItemCount(run != nullptr ? run->competitorCount() : 0);
  ui->lvResults->setUpdatesEnabled(true);
  ui->lvResults->viewport()->update();
  // The front of bestLapList is shown as the best lap, so the list's order decides here. Without
  // an entry both labels are cleared, or the last shown run's best lap would stay.
  if (run != nullptr && !run->bestLapList.empty()) {
    const TRunCompetitor* c = run->bestLapList.front();
    ui->lBestLapTime->setText(kqt::fromAnsi(c->bestLapText()));
    ui->lBestLapName->setText(kqt::fromAnsi(c->numberText() + " - " + c->getName()));
  } else {
    ui->lBestLapTime->setText(QString());
    ui->lBestLapName->setText(QString());
  }
  // followRace and not refreshPenalties: the latter notifies with WM_PENALIZATION_UPDATE, and a
  // message sent at each showing of the results could set off the next one.
  if (competitorPenalizationForm != nullptr) competitorPenalizationForm->followRace();
}

void TrunForm::repaintResults() { ui->lvResults->viewport()->update(); }

void TrunForm::showComments(TRun* run) {
  if (penalizationListForm != nullptr) penalizationListForm->setRun(run);
}

void TrunForm::setActiveRunInEvent(TRun* run) {
  // The callback takes precedence; the event is changed directly only when none is set. The three
  // requests below have no such fallback and do nothing without their callback.
  if (calls.setActiveRun) {
    calls.setActiveRun(run);
  } else if (event_ != nullptr) {
    event_->setActiveRun(run);
  }
}

void TrunForm::repaintSchedules() {
  if (calls.repaintSchedules) calls.repaintSchedules();
}

void TrunForm::openPointsDialog(TRun* run) {
  if (calls.showPointsDialog) calls.showPointsDialog(run);
}

void TrunForm::recalcRegistrationResults() {
  if (calls.recalcFreeCompetitorResults) calls.recalcFreeCompetitorResults();
}

void TrunForm::setControllerStatus(const std::string& text) { statusPanels_[0]->setText(kqt::fromAnsi(text)); }
void TrunForm::setScoreboardStatus(const std::string& text) { statusPanels_[1]->setText(kqt::fromAnsi(text)); }

// The same index 2 is used in the status bar and in statusPanels_, which keeps both in one order.
// Slot 0 added first and slot 1 next stand as controller, scoreboard, slot 1, slot 0, last panel;
// repeaterPanels_ finds a panel by its slot wherever it stands.
void TrunForm::addRepeaterPanel(int slot) {
  auto* panel = new QLabel(ui->statusBar);
  panel->setFixedWidth(200);
  // The newest repeater stands right after the scoreboard panel.
  ui->statusBar->insertWidget(2, panel);
  statusPanels_.insert(statusPanels_.begin() + 2, panel);
  repeaterPanels_[static_cast<std::size_t>(slot)] = panel;
}

void TrunForm::setRepeaterText(int slot, const std::string& text) {
  // Text for a slot that has no panel yet is dropped.
  if (QLabel* panel = repeaterPanels_[static_cast<std::size_t>(slot)]; panel != nullptr) {
    panel->setText(kqt::fromAnsi(text));
  }
}

void TrunForm::setCurrentTime(const std::string& text) { ui->lCurrentTime->setText(kqt::fromAnsi(text)); }

void TrunForm::drawRunState(const TRunStateBox& box) {
  if (runStateBitmap.isNull()) return;
  runState_ = box;
  runStateBitmap.fill(palette().color(QPalette::Button));
  if (box.active) {
    // The painter lives only inside this block, so it has finished with the bitmap before the
    // label takes it below.
    QPainter p(&runStateBitmap);
    p.setPen(palette().color(QPalette::ButtonText));
    const QFont small(kqt::programFontFamily(), 8);
    const QFont large(kqt::programFontFamily(), 16);
    const QFontMetrics smallMetrics(small);
    const QFontMetrics largeMetrics(large);
    // Draws a caption with its value underneath and returns the width used. The narrower of the
    // two is centred: a caption of 90 pixels over a value of 20 puts the caption at x and the
    // value at x + 35.
    auto block = [&](int x, const std::string& caption, const std::string& value) {
      const QString captionText = kqt::fromAnsi(caption);
      const QString valueText = kqt::fromAnsi(value);
      const int valueWidth = largeMetrics.horizontalAdvance(valueText);
      const int captionWidth = smallMetrics.horizontalAdvance(captionText);
      // A caption wider than its value ("Осталось кругов" over "7") widens the block, so the
      // next block starts after it instead of over it.
      const int width = std::max(valueWidth, captionWidth);
      p.setFont(small);
      p.drawText(x + (width - captionWidth) / 2, smallMetrics.ascent(), captionText);
      p.setFont(large);
      p.drawText(x + (width - valueWidth) / 2, 16 + largeMetrics.ascent(), valueText);
      return width;
    };
    // The first block starts at 4 and the second at its width + 12, which leaves 8 pixels between
    // them: a width of 60 ends at 64, and the next block starts at 72.
    const int elapsedWidth = block(4, box.elapsedCaption, box.elapsedValue);
    if (!box.secondCaption.empty()) block(elapsedWidth + 12, box.secondCaption, box.secondValue);
  }
  ui->pbRunState1->setPixmap(runStateBitmap);
}

void TrunForm::startCloseWait(TRun* run, int ms) {
  // With this window as the context object, Qt drops the call if the window is destroyed during
  // the wait. The run is only handed back to the logic; nothing here looks into it.
  QTimer::singleShot(ms, this, [this, run] { logic_->closeAfterWait(run); });
}
