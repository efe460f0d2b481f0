#pragma once
// The dialog "Список гонок": the stored events newest first, to open one, to take one as the
// source of a new event or of a registration import, or to delete one. The main window fills
// races (selectRace); the two check boxes are shown and read by the callers and keep their
// state from one showing to the next.

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "app/TRaceList.h"

class QCheckBox;
class QPushButton;
class TEditableListView;
struct TListItem;

namespace Ui {
class TselectRaceForm;
}

class TselectRaceForm : public QDialog {
  Q_OBJECT

 public:
  explicit TselectRaceForm(QWidget* parent = nullptr);
  ~TselectRaceForm() override;

  TEditableListView* lvRacesList = nullptr;
  QPushButton* Button1 = nullptr;  // "Загрузить"
  QPushButton* Button2 = nullptr;  // "Отмена"
  QPushButton* Button3 = nullptr;  // "Удалить"
  QCheckBox* cbRegistration = nullptr;
  QCheckBox* cbGroupsAndRuns = nullptr;

  std::vector<TRaceItem> races;
  // The open event's folder (UTF-8): deleting it would make every later save of the open
  // event fail, so "Удалить" refuses it.
  std::string currentEventFolder;

  // Sorts races newest first, lists them and clears the selection. Called before each showing.
  void FormShow();
  // The selected row, -1 for none.
  int selectedRow() const;
  static bool compareRacesByTime(const TRaceItem& a, const TRaceItem& b);

 public slots:
  void lvRacesListData(TListItem& item) const;
  void lvRacesListDblClick();
  void Button3Click();

 private:
  std::unique_ptr<Ui::TselectRaceForm> ui_;
};

extern TselectRaceForm* selectRaceForm;
