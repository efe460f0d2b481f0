#pragma once
// The registration page "Регистрация": the open event's classes and registered competitors
// on the tab "Основная", its free competitors with one result column per run series on the
// tab "Дополнительная". Borderless, it places itself into the main window's regPanel. Its
// lists answer from the main window's open event (calls.currentEvent); edits go straight to
// the event model. The page keeps only resultRuns (not owned), emptied whenever the runs may
// go away. User-interface thread only.

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/TRegistrationRules.h"
#include "controls/TFormCalls.h"

class QAction;
class QDialog;
class QGroupBox;
class QMenu;
class QMimeData;
class QPushButton;
class QSplitter;
class QTabWidget;
class TEditableListView;
class TRun;
class TSportEvent;
struct TFreeCompetitor;
struct TListItem;

namespace Ui {
class TregistrationForm;
}

// What the page asks of the windows around it, bound by the program's wiring. An unbound call
// is skipped; an unbound query answers null.
struct TRegistrationPageCalls {
  // The main window's open event; null while none is open.
  std::function<TSportEvent*()> currentEvent;
  std::function<void()> refreshResults;  // TrunForm::refreshResults of runForm
  // The event editor's run competitors list: when a run node is selected, its row count
  // becomes that run's competitor count; repainted.
  std::function<void()> refreshRunCompetitors;
  // The points schema dialog without a run (TassignPointsForm::run := null), to be shown
  // modally; null while there is none.
  std::function<QDialog*()> pointsSchemasDialogWithoutRun;

  std::array<kqt::TFormCall, 4> every() const {
    return {{{"currentEvent", currentEvent},
             {"refreshResults", refreshResults},
             {"refreshRunCompetitors", refreshRunCompetitors},
             {"pointsSchemasDialogWithoutRun", pointsSchemasDialogWithoutRun}}};
  }
};
static_assert(kqt::listsEveryCall<TRegistrationPageCalls>);

class TregistrationForm : public QWidget {
  Q_OBJECT

 public:
  explicit TregistrationForm(QWidget* parent = nullptr);
  ~TregistrationForm() override;

  QMenu* mClassesPopup = nullptr;
  QMenu* mCompetitorsPopup = nullptr;
  QAction* N1 = nullptr;
  QAction* N2 = nullptr;
  QAction* L1 = nullptr;
  QAction* N3 = nullptr;
  QAction* N4 = nullptr;
  QMenu* mSetClass = nullptr;
  QAction* smSetClass = nullptr;  // the design-time item "1", replaced when an event opens
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  QGroupBox* gbCompetitors = nullptr;
  TEditableListView* lvCompetitors = nullptr;
  QPushButton* bAddCompetitor = nullptr;
  QPushButton* bRemoveCompetitor = nullptr;
  QSplitter* Splitter1 = nullptr;
  QGroupBox* gbClasses = nullptr;
  TEditableListView* lvClasses = nullptr;
  QPushButton* bAddClass = nullptr;
  QPushButton* bRemoveClass = nullptr;
  QPushButton* bPointsSchemas = nullptr;
  QWidget* Дополнительная = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  TEditableListView* lvFreeCompetitors = nullptr;
  QPushButton* bAddFreeCompetitor = nullptr;
  QPushButton* bRemoveFreeCompetitor = nullptr;
  QMenu* pmFreeCompetitorsPopup = nullptr;
  QAction* N5 = nullptr;
  QAction* N6 = nullptr;
  QAction* N7 = nullptr;
  QPushButton* bResultsRecalc = nullptr;
  QAction* N8 = nullptr;

  // The runs of the result columns, column i + 2 showing resultRuns[i] (not owned).
  std::vector<TRun*> resultRuns;

  TRegistrationPageCalls calls;

  // The refill when the main window has opened an event: class rows and the class
  // submenu, the row counts of all three lists, then the result columns rebuilt.
  void eventOpened();
  // The event (its destructor, the event editor deleting a group or run) is about to
  // destroy these runs: they leave the result columns at once, which are rebuilt without
  // them. Install it with TSportEvent::setRunsDestroyedListener.
  void runsDestroyed(const std::vector<TRun*>& runs);
  // The open event is being closed: no result column may keep a run of it.
  void currentEventClosing();

  // The cell of a free competitor in the column of `column` (Windows-1251).
  static std::string freeCompetitorRunResult(const TFreeCompetitor& competitor, const TRun& column);

  void lvClassesData(TListItem& item) const;
  void lvClassesDataChanged(int itemIndex, int subItemIndex, const QString& data, int dataIndex);
  void lvClassesGetDropDownListItems(int itemIndex, int subItemIndex, QStringList& items) const;
  void lvClassesKeyDown(int& key, Qt::KeyboardModifiers shift);
  void lvCompetitorsData(TListItem& item) const;
  void lvCompetitorsDataChanged(int itemIndex, int subItemIndex, const QString& data, int dataIndex);
  void lvCompetitorsGetDropDownListItems(int itemIndex, int subItemIndex, QStringList& items) const;
  void lvCompetitorsKeyDown(int& key, Qt::KeyboardModifiers shift);
  void lvCompetitorsColumnClick(int column);
  // The selected registrations' ids and names in row order (what the drag carries).
  std::vector<registration::TDragRow> lvCompetitorsStartDrag() const;
  void lvFreeCompetitorsData(TListItem& item) const;
  void lvFreeCompetitorsDataChanged(int itemIndex, int subItemIndex, const QString& data, int dataIndex);
  void lvFreeCompetitorsKeyDown(int& key, Qt::KeyboardModifiers shift);
  void lvFreeCompetitorsColumnClick(int column);
  std::vector<registration::TDragRow> lvFreeCompetitorsStartDrag() const;

 public slots:
  // Places the page into the main window's registration panel (none: it stays where it is).
  void FormCreate(QWidget* regPanel);
  void bAddClassClick();
  void bRemoveClassClick();
  void bPointsSchemasClick();
  void bAddCompetitorClick();
  void bRemoveCompetitorClick();
  void smSetClassClick();
  void N1Click();
  void N2Click();
  void L1Click();
  void N3Click();
  void bAddFreeCompetitorClick();
  void bRemoveFreeCompetitorClick();
  void N5Click();
  void N6Click();
  void N7Click();
  void N8Click();
  void bResultsRecalcClick();

 private:
  void buildLists();
  void buildMenus();
  void connectHandlers();
  // The class submenu refilled from the classes list.
  void fillSetClassMenu(TSportEvent& event);
  QAction* addSetClassItem(const QString& caption, int classId);
  // Rebuilds resultRuns (leaving out `leaving`) and the result columns to match.
  void rebuildResultColumns(const std::vector<TRun*>& leaving);
  void setResultColumns();
  std::vector<int> selectedRows(const TEditableListView* list) const;
  // Closes an open cell editor in any of the page's lists without writing.
  void dropEdits();
  void repaintList(TEditableListView* list) const;
  TSportEvent* event() const;

  std::unique_ptr<Ui::TregistrationForm> ui_;
};

extern TregistrationForm* registrationForm;
