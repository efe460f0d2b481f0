#pragma once
// The window "Начисление очков": the points schemas of the data folder (shared by every
// event), the schema of each class of `run`, and the points of the run's competitors, awarded
// from the schemas, cleared or typed by hand. The lists answer from the main window's open
// event (calls.currentEvent) and `run` at every paint and command, so passings that arrive while the window is open are
// seen at once. User-interface thread only.

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "controls/TFormCalls.h"

class QMimeData;
class QPushButton;
class QSplitter;
class TEditableListView;
class TRun;
class TRunCompetitor;
class TSportEvent;
struct TListItem;

namespace Ui {
class TassignPointsForm;
}

// What the window asks of the others, bound by the program's wiring; an unbound call is
// skipped, an unbound query answers null.
struct TassignPointsCalls {
  // The main window's open event; null while none is open.
  std::function<TSportEvent*()> currentEvent;
  // TrunForm::refreshResults of the run window.
  std::function<void()> refreshResults;

  std::array<kqt::TFormCall, 2> every() const {
    return {{{"currentEvent", currentEvent}, {"refreshResults", refreshResults}}};
  }
};
static_assert(kqt::listsEveryCall<TassignPointsCalls>);

class TassignPointsForm : public QDialog {
  Q_OBJECT

 public:
  // What a schema row dragged out of lvSchemasList carries: the row as decimal text.
  static const QString schemaRowMimeType;

  explicit TassignPointsForm(QWidget* parent = nullptr);
  ~TassignPointsForm() override;

  TEditableListView* lvCompetitorsList = nullptr;
  TEditableListView* lvClassesList = nullptr;
  TEditableListView* lvSchemasList = nullptr;
  QPushButton* bAssignPoints = nullptr;
  QPushButton* Button2 = nullptr;  // "Обнулить"
  QPushButton* bClearScheme = nullptr;
  QPushButton* bSelectScheme = nullptr;  // hidden, no handler
  QPushButton* bNewSchema = nullptr;
  QPushButton* bEditSchema = nullptr;
  QPushButton* bDeleteSchema = nullptr;
  QPushButton* Button1 = nullptr;  // "Закрыть"
  QSplitter* Splitter1 = nullptr;
  QSplitter* Splitter2 = nullptr;

  // The run whose classes and competitors are shown (not owned); null: the schemas only.
  // The opener sets it before showing the window.
  TRun* run = nullptr;
  TassignPointsCalls calls;

  void lvSchemasListData(TListItem& item) const;
  void lvClassesListData(TListItem& item) const;
  void lvCompetitorsListData(TListItem& item) const;
  void lvCompetitorsListDataChanged(int itemIndex, int subItemIndex, const QString& text, int dataIndex);
  void lvSchemasListStartDrag(QMimeData& mime) const;
  void lvClassesListDragOver(QObject* source, const QMimeData* mime, int x, int y, bool& accept);
  void lvClassesListDragDrop(QObject* source, const QMimeData* mime, int x, int y);

 public slots:
  void FormShow();
  void bNewSchemaClick();
  void bEditSchemaClick();
  void bDeleteSchemaClick();
  void lvClassesListDblClick();
  void bAssignPointsClick();
  void Button2Click();
  void bClearSchemeClick();

 protected:
  void showEvent(QShowEvent* event) override;
  // Points still being typed go to their competitor when the window closes: it has no
  // cancel, and an editor left open would come back over another run.
  void done(int result) override;

 private:
  void buildLists();
  void connectHandlers();
  std::vector<int> selectedRows(const TEditableListView* list) const;
  // After points changed: the competitors repainted, the run window's results refreshed and,
  // with save, the event saved in full.
  void pointsChanged(bool save);
  TSportEvent* event() const;

  std::unique_ptr<Ui::TassignPointsForm> ui_;
};

extern TassignPointsForm* assignPointsForm;
