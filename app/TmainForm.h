#pragma once
// The main window: the pages "Регистрация", "Хронометраж" and "Протоколы" into whose panels
// the docked windows place themselves, the event menus, the function keys that drive the run
// window from any page, the schedule list, and the one open event with the two data paths.
// User-interface thread only.

#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/TRaceCopier.h"
#include "controls/TDialogs.h"
#include "controls/TFormCalls.h"

class QAction;
class QActionGroup;
class QColor;
class QFont;
class QFrame;
class QGroupBox;
class QMenu;
class QSplitter;
class QTabWidget;
class QTimer;
class TRun;
class TSportEvent;
class TEditableListView;
struct TListItem;
struct TConfigContents;
struct TConfigSettings;

namespace Ui {
class TmainForm;
}

// What the main window asks of the other windows, bound by the program's wiring. An unbound
// call is skipped; an unbound query answers null / false.
struct TmainFormCalls {
  // ---- The run window ----
  std::function<void(int virtualKey)> formKeyDown;  // TrunForm::FormKeyDown(nullptr, key, {})
  std::function<void(const std::string& portName, const std::string& baudRate)> setComPort;
  // The open event's run to time and the run to show (the run window learns the event too).
  std::function<void(TRun* run)> setTimedRun;
  std::function<void(TRun* run)> showRun;
  std::function<TRun*()> activeRun;
  std::function<TRun*()> displayedRun;
  std::function<bool()> showSectors;
  std::function<void(bool checked)> setShowSectors;
  std::function<void()> bringRunWindowToFront;
  // The result list refreshed and the run log given the displayed run's hit count again.
  std::function<void(TRun* displayed)> refreshRun;
  // "Изображение": the scoreboard picture dialog on the run window's board, modeless.
  std::function<void()> showScoreboardPicture;

  // ---- Opening and closing an event ----
  // The open event is about to be deleted: every window drops its pointers into it now (the
  // event editor empties itself, the run window lets its runs go, the registration and
  // protocols pages show no rows).
  std::function<void()> currentEventClosing;
  // The event editor shows the event: tree, its schedule list and this window's.
  std::function<void(TSportEvent* event)> loadEvent;
  // After the save: the registration page refilled (classes, class submenu, competitors,
  // free competitors, their result columns rebuilt), then the protocols page's rows.
  std::function<void()> registrationEventOpened;
  std::function<void()> protocolsEventOpened;

  // ---- The pages ----
  std::function<void()> registrationPageShown;  // TEventForm::tvEventChange
  std::function<void()> protocolsPageShown;     // TprotocolsForm::FormShow
  // Selects the event tree's node of the run and opens its settings; false when no node has it.
  std::function<bool(TRun* run)> openRunSettings;

  std::array<kqt::TFormCall, 18> every() const {
    return {{{"formKeyDown", formKeyDown},
             {"setComPort", setComPort},
             {"setTimedRun", setTimedRun},
             {"showRun", showRun},
             {"activeRun", activeRun},
             {"displayedRun", displayedRun},
             {"showSectors", showSectors},
             {"setShowSectors", setShowSectors},
             {"bringRunWindowToFront", bringRunWindowToFront},
             {"refreshRun", refreshRun},
             {"showScoreboardPicture", showScoreboardPicture},
             {"currentEventClosing", currentEventClosing},
             {"loadEvent", loadEvent},
             {"registrationEventOpened", registrationEventOpened},
             {"protocolsEventOpened", protocolsEventOpened},
             {"registrationPageShown", registrationPageShown},
             {"protocolsPageShown", protocolsPageShown},
             {"openRunSettings", openRunSettings}}};
  }
};
static_assert(kqt::listsEveryCall<TmainFormCalls>);

class TmainForm : public QMainWindow {
  Q_OBJECT

 public:
  // Works out the data root (unless one was set already) and publishes it.
  explicit TmainForm(QWidget* parent = nullptr);
  // Leaves the open event alone: it is closed through closeCurrentEvent.
  ~TmainForm() override;

  // UTF-8 paths without a trailing slash.
  std::string applicationDataRoot;
  std::string eventsRoot;  // empty until FormShow
  TSportEvent* currentEvent = nullptr;

  QTabWidget* mainPageControl = nullptr;
  QWidget* tsRegPage = nullptr;
  QWidget* tsTimingPage = nullptr;
  QWidget* tsReports = nullptr;
  QFrame* regPanel = nullptr;
  QFrame* eventPanel = nullptr;
  QFrame* schedulePanel = nullptr;
  QFrame* timingPanel = nullptr;
  QFrame* protPanel = nullptr;
  QSplitter* Splitter1 = nullptr;
  QSplitter* Splitter2 = nullptr;
  QGroupBox* gbSchedule = nullptr;
  TEditableListView* lvSchedule = nullptr;
  QMenu* lvSchedulePopup = nullptr;
  QAction* mRunSettings = nullptr;
  QActionGroup* ActionList1 = nullptr;
  // The race archive's save and open dialogs, shown through the dialogs seam.
  kqt::TFileRequest sdExportRace;
  kqt::TFileRequest odImportRace;

  TmainFormCalls calls;

  // Start-up steps 5 to 8, once (main calls it after show): the data folders, config.ini,
  // the last event (or Default) opened, the serial settings handed to the RMonitor server.
  void FormShow();
  // Writes config.ini; the program then ends.
  void FormClose();
  // Whether the program may end now. While prints are written or wait their turn the
  // operator chooses: wait for them, or call them off and lose what is not printed yet.
  // Either way the window closes by itself once the last print ended and the operator is in
  // the middle of nothing (operatorBusy), and this says no.
  bool printsEnded();
  // Whether the operator is in the middle of something the program's end would cut short: a
  // dialog, message box, file dialog, input box or menu open (the end would close its loop
  // as if cancelled), any other nested event loop, or a list cell edited in place in sight.
  bool operatorBusy() const;

  void saveConfig();
  void loadConfig();
  void migrateEventFolders();

  // Makes the event stored in folder (UTF-8) the open event and shows it in every window.
  void openEventFolder(const std::string& folder);
  // Fills the race list from the events folder and shows it; QDialog::Accepted or Rejected.
  int selectRace();
  // The one path that deletes the open event: tells every holder of event or run pointers
  // (calls.currentEventClosing), then deletes the event, which saves it. Nothing when none is open.
  void closeCurrentEvent();
  void setActiveRun(TRun* run);

  // The schedule list shows rowCount rows of the open event's schedule.
  void setScheduleRowCount(int rowCount);
  void lvScheduleData(TListItem& item) const;
  void lvScheduleGetFontForItem(int row, QFont& font, QColor& color) const;
  // The selected schedule row, -1 for none.
  int selectedScheduleRow() const;

 public slots:
  void lvScheduleDblClick();
  void lvScheduleKeyDown(int& key, Qt::KeyboardModifiers shift);
  void mRunSettingsClick();
  void mainPageControlChange(int index);
  void mLoadEventClick();
  void mNewEventClick();
  void mEditEventClick();
  void N8Click();
  void N2Click();
  void N4Click();
  void D1Click();
  void N7Click();
  void Y1Click();
  void actionF4Execute();
  void actionF5Execute();
  void actionF8Execute();
  void actionF9Execute();
  void actionF10Execute();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildScheduleList();
  void connectHandlers();
  std::string dataFolderPath() const;
  std::string defaultEventPath() const;
  // The controls whose geometry config.ini keeps: level 1, then level 3 (splitters left out).
  std::vector<QWidget*> configControls() const;
  QWidget* findConfigControl(const std::string& name) const;
  TConfigSettings configSettings() const;
  void applyConfig(const TConfigContents& contents);
  void callRunWindowKey(int virtualKey);
  // The selected race of the race list after it closed with OK; empty otherwise.
  std::string chooseRace(bool showCopyChoices);
  // The files of the stored race in folder source that the race list's boxes ask for.
  raceCopy::TSource readStoredRace(const std::string& source) const;
  // The copy from a stored race into the open event, which is deleted on the way; the caller
  // opens its folder again. keepReplacedEvent: the event file that the groups and runs
  // replace is kept as a numbered backup beside it. Returns the file that could not be
  // written (UTF-8), empty when the copy was made; the event's files are then as they were.
  std::string copyStoredRaceIntoCurrentEvent(const raceCopy::TSource& source, bool keepReplacedEvent);
  void showEventCaption();
  // Sets sizes of a splitter's panes (by pane: pixels along the splitter), all at once. A
  // splitter on a page not shown yet has no real width, and one laid out before the window
  // took its size (maximised, on its screen) has another: the sizes wait, and are given again
  // at each new size of the splitter until every stored pane has its own, or the operator
  // moves the handle.
  void setPaneSizes(QSplitter* splitter, const std::map<int, int>& sizes);
  void applyPaneSizes(QSplitter* splitter);
  // The pane's size as it is, or as it will be once its splitter has its size.
  int paneSize(const QSplitter* splitter, int pane) const;

  std::unique_ptr<Ui::TmainForm> ui_;
  bool started_ = false;
  // The stored sizes not given whole yet, by splitter and pane.
  std::map<const QSplitter*, std::map<int, int>> pendingPaneSizes_;
  // The show-sectors switch as read, written back while no run window holds it.
  bool showSectors_ = false;
  // The close once the prints ended, when the operator is busy with nothing; looked at again
  // after a while until then.
  void closeWhenFree();

  // A close waits for the prints to end.
  bool closeAfterPrints_ = false;
  QTimer* closeRetry_ = nullptr;
};

extern TmainForm* mainForm;
