#pragma once
// The run window: the operator's screen during a race. It shows one run (displayedRun) and
// times at most one (activeRun); the decisions are TRunWindowLogic's, this form draws them,
// owns the RMonitor and results servers and the companion libraries, and receives the
// window messages they post. Created once by the program inside the main window's timing
// panel. Its dialogs (manual passing, penalty, comments list, scoreboard picture, starting
// grid) are the program's, made in the program's order; a missing one is skipped.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "controls/TFormCalls.h"
#include "timing/TRunWindowLogic.h"

class QLabel;
class QMimeData;
class QPushButton;
class QSlider;
class QMenu;
class QAction;
class QTimer;
class QToolButton;
class ResultsSender;
class TControllerHost;
class TRMonitorThread;
class TRun;
class TRunCompetitor;
class TRunHit;
class TRunListView;
class TRunLogRetimer;
struct TPassingItemDragObject;
class TEditableListView;
struct TListItem;
class TSportEvent;
namespace kqt {
class TPostedMessageReceiver;
}
namespace Ui {
class TrunForm;
}

// What the run window asks of the windows of the layers above it, bound by the program's
// wiring. An unbound call is skipped, so the window works (and is tested) alone.
struct TrunFormCalls {
  // TmainForm::setActiveRun: the event remembers the timed run and is saved. Unbound, the
  // run window tells the event itself.
  std::function<void(TRun* run)> setActiveRun;
  // The timed or shown run changed: the schedule lists and the event tree repainted, so the
  // bold and coloured rows follow.
  std::function<void()> repaintSchedules;
  // The points window (assignPointsForm) on the run, modal.
  std::function<void(TRun* run)> showPointsDialog;
  // TregistrationForm::bResultsRecalcClick: the free competitors' result columns rebuilt.
  std::function<void()> recalcFreeCompetitorResults;
  // The print preview of the run's results, modal (through the dialogs seam).
  std::function<void(TRun* run)> showPrintPreview;
  // Competitors dropped from the registration page into the run are no longer picked there.
  std::function<void()> clearRegistrationSelection;

  std::array<kqt::TFormCall, 6> every() const {
    return {{{"setActiveRun", setActiveRun},
             {"repaintSchedules", repaintSchedules},
             {"showPointsDialog", showPointsDialog},
             {"recalcFreeCompetitorResults", recalcFreeCompetitorResults},
             {"showPrintPreview", showPrintPreview},
             {"clearRegistrationSelection", clearRegistrationSelection}}};
  }
};
static_assert(kqt::listsEveryCall<TrunFormCalls>);

class TrunForm : public QWidget, private TRunWindowView {
  Q_OBJECT

 public:
  struct TPorts {
    std::uint16_t rMonitor = 50000;
    std::uint16_t results = 10309;
  };

  // Starts the RMonitor server. FormCreate follows at once: the results server, then the
  // companion libraries from controllerFolder.
  TrunForm(QWidget* parent, TPorts ports, std::filesystem::path controllerFolder);
  ~TrunForm() override;

  void FormCreate();
  void FormDestroy();
  void Dispatch(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);

  // The main window's calls.
  void setEvent(TSportEvent* event);
  void setTimedRun(TRun* run);
  void showRun(TRun* run);
  void FormKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
  void setComPort(const std::string& portName, const std::string& baudRate);
  // The open event is about to be deleted: every run pointer goes.
  void closeCurrentEvent();
  // Runs about to be destroyed: a timed or shown run among them is dropped.
  void dropRuns(const std::vector<TRun*>& runs);
  // The sector switch, as the main window's settings keep it.
  bool showSectorsChecked() const;
  void setShowSectorsChecked(bool checked);
  // lvRun's row count again from the shown run.
  void refreshRunRows();

  // Handlers.
  void sbShowActiveClick();
  void sbWarmupClick();
  void sbGreenFlagClick();
  void sbYellowFlagClick();
  void sbRedFlagClick();
  void sbFinishClick();
  void sbStopClick();
  void sbClearRunClick();
  void updateRunTimerTimer();
  // The results list, labels and feed, then the run log's rows and the scoreboard.
  void refreshResults();
  void bAssignPointsClick();
  // "Стартовая решетка": the grid editor for the shown run, modal.
  void bStartingGridClick();
  void checkboxShowSectorsClick();
  void onControllerEvent(std::uintptr_t code, std::intptr_t value);
  void onScoreboardEvent(std::uintptr_t code, std::intptr_t value);
  void onResultsClientsChanged();
  std::int32_t pendingPassings() const { return logic_->pendingPassings(); }
  void fetchPassing(ControllerPassing* passing) { logic_->fetchPassing(passing); }
  void bLightsOffClick() { logic_->bLightsOffClick(); }
  void bStopLightsClick() { logic_->bStopLightsClick(); }
  void bStartLightsClick() { logic_->bStartLightsClick(); }
  void scoreboardStartCountdown() { logic_->scoreboardStartCountdown(); }
  void scoreboardFinish() { logic_->scoreboardFinish(); }

  // Fields other windows read.
  TRun* activeRun() const { return logic_->activeRun(); }
  TRun* displayedRun() const { return logic_->displayedRun(); }
  TRMonitorThread* rMonitorThread = nullptr;
  ResultsSender* resultsSender = nullptr;
  TabrixController* scoreboard() const { return logic_->scoreboard(); }
  ExchangeController* exchangeController() const { return logic_->exchangeController(); }
  ExchangeController* secondController() const { return logic_->secondController(); }
  int controllerConnected() const { return logic_->controllerConnected(); }
  int displayType() const { return logic_->displayType(); }
  const std::array<RepeaterSlot, 16>& repeaters() const { return logic_->repeaters(); }
  // The texts the run-state box shows (its bitmap holds them only as pixels).
  const TRunStateBox& runState() const { return runState_; }
  // Module handles of the three libraries (null when not loaded).
  void* exchangeModule() const;
  void* secondModule() const;
  void* scoreboardModule() const;
  TRunCompetitor* penalizedCompetitor = nullptr;
  TRunWindowLogic& logic() { return *logic_; }

  // The run log and the results list: rows, edits, filter and pop-up menus.
  TRunListView* lvRun() const;
  TEditableListView* lvResults() const;
  QToolButton* sbUnfilter() const;
  void lvRunData(TListItem& item);
  void lvRunGetItemType(int row, std::uint32_t& type);
  void lvRunGetSubItemColor(int row, int column, std::uint32_t& bkColor, std::uint32_t& textColor);
  void lvRunGetSubItemImageIndex(int row, int subItem, int& index);
  void lvRunKeyDown(int& key, Qt::KeyboardModifiers shift);
  void lvRunMouseMove(Qt::KeyboardModifiers shift);
  void lvRunDblClick();
  void mDeleteItemClick();
  void mUndeleteItemClick();
  void N4Click();
  void N5Click();
  void N10Click();
  void N8Click();
  void sbUnfilterClick();
  void lvResultsMouseDown(Qt::KeyboardModifiers shift);
  void lvResultsDblClick();
  void lvResultsData(TListItem& item);
  void lvResultsGetImageIndex(TListItem& item);
  void lvResultsGetSubItemImageIndex(int row, int subItem, int& index);
  void lvResultsGetFontForItem(int row, QFont& font, QColor& colour);
  void lvResultsDataChanged(int row, int subItem, const QString& text, int dataIndex);
  void lvResultsColumnClick(int column);
  void lvResultsKeyDown(int& key, Qt::KeyboardModifiers shift);
  void N2Click();
  void mDeleteCompetitorClick();
  void N6Click();
  void bPrintRunResultsClick();
  QMenu* puRun = nullptr;
  QMenu* puCompetitors = nullptr;
  QAction* mDeleteItem = nullptr;
  QAction* mUndeleteItem = nullptr;
  QAction* N4 = nullptr;
  QAction* N5 = nullptr;
  QAction* N10 = nullptr;
  QAction* N2 = nullptr;
  QAction* mDeleteCompetitor = nullptr;
  QAction* mCompetiorPenalization = nullptr;
  QAction* N6 = nullptr;
  QAction* N8 = nullptr;
  // The Ctrl key at the last pointer move over lvRun, at the last press over lvResults.
  bool runLogCtrlDown = false;
  bool resultsCtrlDown = false;

  // The image index a flag button shows (buttonImages).
  int buttonImage(TRunButton button) const;
  QToolButton* flagButton(TRunButton button) const;
  // The status-bar panels, left to right.
  const std::vector<QLabel*>& statusPanels() const { return statusPanels_; }
  // Where the libraries' messages go (the posted-message receiver).
  platform::TPostMessage poster() const;

  TrunFormCalls calls;

  // ---- Devices and manual passings ----
  // F10 or the button: a passing by hand, at the moment of the press, to the run timed then.
  void sbManualPassClick();
  // "Пенализация" of the results list's menu: the penalty dialog for the current row.
  void mCompetiorPenalizationClick();
  // WM_PENALIZATION_UPDATE: the results follow the penalized competitor.
  void onPenalizationUpdate();
  // "Табло и светофор".
  void Button1Click();
  void Button2Click();
  void tbScoreboardBrightnessChange();
  void tbLightsBrightnessChange();
  void scBrightTimerTimer();
  void Timer1Timer();
  // Fills one status-bar panel with its lamp colour; the panels left to right from 0.
  void statusBarDrawPanel(int panel);
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QSlider* tbScoreboardBrightness = nullptr;
  QPushButton* bLightsOff = nullptr;
  QPushButton* bStopLights = nullptr;
  QPushButton* bStartLights = nullptr;
  QSlider* tbLightsBrightness = nullptr;

  // ---- Drag and drop ----
  // A run-log entry is dragged to another place in the log (re-timed there), or registered
  // competitors are dropped on either list (added to the shown run).
  void lvRunStartDrag(QMimeData& dragData);
  void lvRunDragOver(TEditableListView* list, const QMimeData* dragData, int x, int y, bool& accept);
  void lvRunDragDrop(TEditableListView* list, const QMimeData* dragData, int x, int y);
  // lvRun's drag has ended; a run-log drag that no list took puts the entry back.
  void lvRunEndDrag(Qt::DropAction action);
  // The run-log drag under way, null when none.
  const TPassingItemDragObject* passingDrag() const { return passingDrag_.get(); }
  // The rows of the drag, found by pointer: the dragged entry's shown row, and the row it was
  // last dropped over (-1 until it is over a row).
  int dragRow() const;
  int dropRow() const;

  QTimer* updateRunTimer = nullptr;
  QTimer* scBrightTimer = nullptr;
  QTimer* Timer1 = nullptr;
  QRect runStateRect;
  QPixmap runStateBitmap;

 private:
  class TServers;

  // TRunWindowView.
  void setButton(TRunButton button, const TRunButtonState& state) override;
  void setTimingCaption(const std::string& caption) override;
  bool runListAtEnd() override;
  void setRunRows(std::int32_t count, bool scrollToLast) override;
  std::int32_t runColumnCount() override;
  void rebuildRunColumns() override;
  bool showSectors() override;
  void repaintRunList() override;
  void focusRunList() override;
  void showUnfilter(bool visible) override;
  void showResults(TRun* run) override;
  void repaintResults() override;
  void showComments(TRun* run) override;
  void setActiveRunInEvent(TRun* run) override;
  void repaintSchedules() override;
  void openPointsDialog(TRun* run) override;
  void refreshScoreboard() override;
  void recalcRegistrationResults() override;
  void setControllerStatus(const std::string& text) override;
  void setScoreboardStatus(const std::string& text) override;
  void addRepeaterPanel(int slot) override;
  void setRepeaterText(int slot, const std::string& text) override;
  void setCurrentTime(const std::string& text) override;
  void drawRunState(const TRunStateBox& box) override;
  void startCloseWait(TRun* run, int ms) override;

  void makeButtonImages();
  void bindLists();
  void bindDevices();
  void drawStatusBar();
  TRunHit* shownHit(int row) const;
  int firstSelectedRunRow() const;
  TRunCompetitor* shownCompetitor(int row) const;
  // After a log edit: rows, results, schedules, scoreboard.
  void afterLogEdit();
  void filterBy(std::uint32_t transponder);
  void bindDrag();
  void dropCompetitors(TRun* run, const std::vector<std::int32_t>& ids, const QStringList& names);
  // Ends a run-log drag: put back (restore) or left as it is.
  void endPassingDrag(bool restore);

  std::unique_ptr<Ui::TrunForm> ui;
  std::unique_ptr<TServers> servers_;
  std::unique_ptr<TRunWindowLogic> logic_;
  std::unique_ptr<kqt::TPostedMessageReceiver> receiver_;
  std::unique_ptr<TControllerHost> host_;
  std::filesystem::path controllerFolder_;
  TPorts ports_;
  TSportEvent* event_ = nullptr;
  std::vector<QPixmap> buttonImages_;
  std::array<int, kRunButtonCount> images_{};
  std::vector<QLabel*> statusPanels_;
  std::array<QLabel*, 16> repeaterPanels_{};
  TRunStateBox runState_;
  bool destroyed_ = false;
  std::unique_ptr<TPassingItemDragObject> passingDrag_;
  std::unique_ptr<TRunLogRetimer> retimer_;
};

// The one run window, made by the main window; null until then and after it goes.
extern TrunForm* runForm;
