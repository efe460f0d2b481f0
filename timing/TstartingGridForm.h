#pragma once
// "Стартовая решетка": the modal editor of one run's starting grid. The opener sets `run` and
// calls ShowModal; the working grid, the source runs and every move, variant and fill are
// TGridModel's, this form reads its controls, calls the model and repaints. The grid is
// stored into the run when the editor closes or prints; nothing is saved to disk here.
// User-interface thread only.

#include <QDialog>
#include <QPixmap>
#include <memory>
#include <vector>

#include "timing/TGridModel.h"

class QAction;
class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class TEditableListView;
class TRun;
class TRunCompetitor;
struct TListItem;

namespace Ui {
class TstartingGridForm;
}

class TstartingGridForm : public QDialog {
  Q_OBJECT

 public:
  explicit TstartingGridForm(QWidget* parent = nullptr);
  ~TstartingGridForm() override;

  // Controls, named as the form's controls.
  QGroupBox* GroupBox1 = nullptr;
  TEditableListView* lvSourceList = nullptr;
  QMenu* pmSourceRuns = nullptr;
  QAction* mUseResults = nullptr;
  QPushButton* Button6 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  // "Вариант сетки": the group box; its items are the buttons of rgGridVariantItems, ids 0..2.
  QGroupBox* rgGridVariant = nullptr;
  QButtonGroup* rgGridVariantItems = nullptr;
  QLineEdit* eReverseN = nullptr;
  TEditableListView* lvStartingGrid = nullptr;
  QPushButton* bPrintStartGrid = nullptr;
  QPushButton* Button1 = nullptr;  // "Сдвинуть выше"
  QPushButton* Button2 = nullptr;  // "Сдвинуть ниже"
  QPushButton* Button3 = nullptr;  // "Вставить пустое место"
  QPushButton* Button4 = nullptr;  // "Удалить пустое место"
  QPushButton* Button5 = nullptr;  // "Сбросить имена"
  // The buttons' 48 x 48 pictures.
  std::vector<QPixmap> buttonImages;

  // The working state; the names below are views of it. The grid survives from one showing
  // to the next (reloaded when a run is set, emptied when none is).
  TGridModel gridModel;
  std::vector<TRun*>& sourceRuns = gridModel.sourceRuns;
  std::vector<TRunCompetitor*>& grid = gridModel.grid;
  // The run whose grid is edited, set by the opener before ShowModal; null = none.
  TRun*& run = gridModel.run;

  // The chosen item of "Вариант сетки".
  int gridVariant() const;
  // Loads, runs the modal loop through the dialogs seam, then stores the grid (FormClose).
  int ShowModal();
  // The chosen grid variant on the working grid (nothing without a run).
  void applyGridVariant();

 public slots:
  void FormShow();
  void FormClose();
  void lvSourceListData(TListItem& item) const;
  void lvStartingGridData(TListItem& item) const;
  void mUseResultsClick();
  void lvSourceListDblClick();
  void Button6Click();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void rgGridVariantClick();
  void bPrintStartGridClick();

 private:
  void showPlaces();

  std::unique_ptr<Ui::TstartingGridForm> ui_;
};

// The one editor, made 18th at start-up; null before and after.
extern TstartingGridForm* startingGridForm;
