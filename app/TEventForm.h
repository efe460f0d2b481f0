#pragma once
// "Группы и заезды": the tree of the open event's groups and their runs, the buttons and
// menu that add, rename, edit and delete them, and the event's schedule with its print
// button. Lives in the main window's registration page for the whole program run. Every
// change of groups or runs rebuilds the schedule and saves the event at once; loading a
// tree saves nothing. User-interface thread only.

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "controls/TFormCalls.h"

class QAction;
class QGroupBox;
class QMenu;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TEditableListView;
class TRun;
class TRunCompetitor;
class TSportEvent;
struct TListItem;
class QMimeData;
class QColor;
class QFont;
class TrunSettingsForm;
namespace Vantor {
class TGroup;
}
namespace platform {
class TPrintDocument;
}

// What the editor asks of the windows around it, bound by the program's wiring. An unbound
// call is skipped, so the editor works (and is tested) alone.
struct TEventFormCalls {
  // ---- The run window ----
  // The run being timed (TrunForm::activeRun); null when none.
  std::function<TRun*()> timedRun;
  // Shows the run (TrunForm::showRun) and brings the run window to the front.
  std::function<void(TRun* run)> showRun;
  // TrunForm::refreshResults.
  std::function<void()> refreshResults;
  // The event is about to destroy these runs: the run window drops a timed or shown run
  // among them, the registration page its result columns of them.
  std::function<void(const std::vector<TRun*>& runs)> runsDestroyed;

  // ---- The main window ----
  // Makes "Хронометраж" the active page.
  std::function<void()> showTimingPage;
  // The row count of its schedule list (repainted), and its selected row.
  std::function<void(int rows)> mainScheduleRows;
  std::function<void(int row)> mainScheduleSelect;
  // The end of the program: the main window closes (and so saves) the event this form shows.
  std::function<void()> closeOpenEvent;

  // ---- The registration page ----
  // TregistrationForm::bResultsRecalcClick: the free competitors' result columns rebuilt.
  std::function<void()> recalcFreeCompetitorResults;
  // The registration at index selected (cell column 1) and scrolled into view in lvCompetitors.
  std::function<void(int index)> showRegistration;

  // ---- The protocols page and the print preview ----
  // TprotocolsForm::refreshDataForuse: its list of source runs.
  std::function<void()> refreshProtocolSources;
  // Binds the preview's page painter to the painter given and shows the preview modally,
  // telling it that it shows the schedule.
  std::function<void(const std::function<void(platform::TPrintDocument& page)>& painter)> previewSchedule;

  std::array<kqt::TFormCall, 12> every() const {
    return {{{"timedRun", timedRun},
             {"showRun", showRun},
             {"refreshResults", refreshResults},
             {"runsDestroyed", runsDestroyed},
             {"showTimingPage", showTimingPage},
             {"mainScheduleRows", mainScheduleRows},
             {"mainScheduleSelect", mainScheduleSelect},
             {"closeOpenEvent", closeOpenEvent},
             {"recalcFreeCompetitorResults", recalcFreeCompetitorResults},
             {"showRegistration", showRegistration},
             {"refreshProtocolSources", refreshProtocolSources},
             {"previewSchedule", previewSchedule}}};
  }
};
static_assert(kqt::listsEveryCall<TEventFormCalls>);

class TEventForm : public QWidget {
  Q_OBJECT

 public:
  explicit TEventForm(QWidget* parent = nullptr);
  // The end of the open event: the main window's is closed through calls.closeOpenEvent
  // (it saves); one handed over without a main window is deleted, which saves it too. The
  // program deletes this form before the main window and after the run window has stopped
  // timing.
  ~TEventForm() override;

  // Controls, named as the form's controls.
  QMenu* puEventTree;
  QAction* N1;
  QAction* N2;
  QAction* N3;
  QAction* N4;
  QGroupBox* gbSchedule;
  TEditableListView* lvSchedule;
  QGroupBox* GroupBox5;
  QPushButton* Button5;
  QSplitter* Splitter1;
  QGroupBox* gbGroups;
  QGroupBox* GroupBox2;
  QPushButton* bAddGroup;
  QPushButton* bEditGroup;
  QPushButton* bDeleteGroup;
  QGroupBox* GroupBox3;
  QPushButton* bAddRun;
  QPushButton* bEditRun;
  QPushButton* bDeleteRun;
  QWidget* Panel1;
  QSplitter* Splitter2;
  QTreeWidget* tvEvent;
  TEditableListView* lvRunCompetitorsList;
  QMenu* puCompetitors;
  QAction* MenuItem1;
  QAction* mDeleteCompetitor;
  QAction* N5;
  QMenu* pmSeatsArrange;
  QAction* N6;
  QAction* N7;
  QAction* N8;
  QAction* N9;

  // 0: free competitors take the empty seats in order; 1: shuffled.
  int seatsArrangeMode = 0;
  // The event shown, the main window's; the main window closes it, at the end of the program
  // through this form's destructor. Null while no event is open.
  TSportEvent* currentEvent = nullptr;
  // Draws the shuffles; seeded once from the clock, replaceable by tests.
  std::mt19937 seatRandom;

  TEventFormCalls calls;

  // The run window's timed run (bold in the tree and the schedule); null when none.
  TRun* timedRun() const;

  // Shows the event: tree, both schedule lists; writes no file. The event tells the run
  // window and the registration page before it destroys runs.
  void loadEvent(TSportEvent* event);
  // Empties the views and forgets the event (its caller deletes or has deleted it). The
  // main window closing its event calls it.
  void clearEvent();
  // Re-sorts the group of the node by start, relabels its run nodes and saves.
  void refreshGroupRuns(QTreeWidgetItem* groupNode);
  // The group text of the run's schedule entry; empty when none.
  QString runGroupName(const TRun* run) const;

  // A node's label for a run: "hh:nn - name".
  static QString runLabel(const TRun& run);
  static Vantor::TGroup* nodeGroup(const QTreeWidgetItem* node);
  static TRun* nodeRun(const QTreeWidgetItem* node);
  // The selected node; null when none.
  QTreeWidgetItem* selectedNode() const;
  // The node of the run; null when the tree has none.
  QTreeWidgetItem* nodeOfRun(const TRun* run) const;

 public slots:
  void FormCreate();
  void bAddGroupClick();
  void bEditGroupClick();
  void tvEventEdited(QTreeWidgetItem* node, const QString& text);
  void bDeleteGroupClick();
  void bDeleteRunClick();
  void N3Click();
  void N4Click();
  void tvEventDblClick();
  // Returns true when the key started an edit.
  bool tvEventKeyDown(int key);
  void tvEventClick();
  void tvEventMouseDown(Qt::MouseButton button, QPoint pos);
  void lvScheduleSelectItem(int row, bool selected);
  void lvScheduleDblClick();
  void Button5Click();
  void bAddRunClick();
  void bEditRunClick();

  // The run competitors list beside the tree.
  void tvEventChange();
  void lvRunCompetitorsListData(TListItem& item);
  void lvRunCompetitorsListGetFontForItem(int itemIndex, QFont& font, QColor& fontColor);
  void lvRunCompetitorsListDataChanged(int itemIndex, int subItemIndex, const QString& text, int dataIndex);
  void lvRunCompetitorsListColumnClick(int column);
  void lvRunCompetitorsListDblClick();
  void lvRunCompetitorsListKeyDown(int& key, Qt::KeyboardModifiers shift);
  void MenuItem1Click();
  void mDeleteCompetitorClick();
  void N5Click();
  void N6Click();
  void N7Click();
  // "Стартовая решетка": the grid editor for the selected run, modal.
  void N9Click();

  // Seating by drag and drop: the run list as source and target, the tree as target.
  void lvRunCompetitorsListStartDrag(QMimeData& mime);
  void lvRunCompetitorsListDragOver(QObject* source, const QMimeData* mime, int x, int y, bool& accept);
  void lvRunCompetitorsListDragDrop(QObject* source, const QMimeData* mime, int x, int y);
  // The tree: only a run node under the pointer takes a drop.
  bool tvEventDragOver(const QMimeData* mime, QPoint pos) const;
  void tvEventDragDrop(const QMimeData* mime, QPoint pos);
  // The drop on the run of node; globalPos places the arrangement menu. pointedRow: the
  // entry a single free competitor takes, -1 when the drop points at none (below the list's
  // rows, or on the tree, which names a run and no row): then the run's first seat.
  void dropOnNode(QTreeWidgetItem* node, const QMimeData* mime, QPoint globalPos, bool onList, std::int32_t pointedRow);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void connectRunCompetitorsList();
  // The run of the selected node when it is a run node; else null.
  TRun* selectedRun() const;
  // The entries of the selected rows, first row to last.
  std::vector<TRunCompetitor*> selectedEntries(TRun& run) const;
  // The common tail of every change of groups or runs: schedule, both schedule lists and
  // the protocols page's source runs. Does not save.
  void refreshSchedule();
  void saveEvent();
  void startEditing(QTreeWidgetItem* node);
  void* ownerWindow();
};

// The program's one groups-and-runs editor; null until the program entry creates it.
extern TEventForm* EventForm;
