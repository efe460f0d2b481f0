/*
 * Lets the user choose a race from a list or delete its folder from disk. The races vector is the
 * source of the rows: FormShow sorts it and sets the row count, and the list gets each name
 * through the OnData callback. A row number is therefore an index into races, and a change to the
 * vector must be followed by a new row count, a cleared selection and a repaint. Double click and
 * deletion both go through selectedRow.
 */
#include "app/TselectRaceForm.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <system_error>

#include "app/TRaceCopier.h"
#include "controls/QtPrompts.h"
#include "controls/QtText.h"
#include "controls/TEditableListView.h"
// The generated setupUi names its parameter like the form's global instance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_TselectRaceForm.h"
#pragma GCC diagnostic pop

TselectRaceForm* selectRaceForm = nullptr;

TselectRaceForm::TselectRaceForm(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TselectRaceForm>()) {
  ui_->setupUi(this);
  lvRacesList = ui_->lvRacesList;
  Button1 = ui_->Button1;
  Button2 = ui_->Button2;
  Button3 = ui_->Button3;
  cbRegistration = ui_->cbRegistration;
  cbGroupsAndRuns = ui_->cbGroupsAndRuns;
  setFixedSize(431, 474);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Needs the fixed size set above: for 431 by 474 the offset from the screen's centre to the
    // corner is (215, 236).
    move(screen->availableGeometry().center() - rect().center());
  }

  lvRacesList->setColumns({{QStringLiteral("Название"), 250, taLeftJustify, 0}});
  lvRacesList->setSelectionMode(QAbstractItemView::SingleSelection);
  lvRacesList->setShowGrid(true);
  lvRacesList->OnData = [this](TListItem& item) { lvRacesListData(item); };
  lvRacesList->OnDblClick = [this] { lvRacesListDblClick(); };

  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button3, &QPushButton::clicked, this, &TselectRaceForm::Button3Click);
}

TselectRaceForm::~TselectRaceForm() = default;

bool TselectRaceForm::compareRacesByTime(const TRaceItem& a, const TRaceItem& b) {
  return raceList::compareRacesByTime(a, b);
}

void TselectRaceForm::FormShow() {
  // Sorted before the rows are set up, because a later sort would put other races behind the same
  // row numbers.
  raceList::sort(races);
  lvRacesList->setItemCount(static_cast<int>(races.size()));
  lvRacesList->SelectItem(-1, -1);
  lvRacesList->viewport()->update();
}

// The row the list reports counts just when it lies inside races and the selection model also has
// it selected; otherwise the result is -1.
int TselectRaceForm::selectedRow() const {
  const int row = lvRacesList->getSelectedItem();
  if (row < 0 || row >= static_cast<int>(races.size())) return -1;
  return lvRacesList->selectionModel()->isRowSelected(row, {}) ? row : -1;
}

void TselectRaceForm::lvRacesListData(TListItem& item) const {
  // Between an erase and the next setItemCount the list still has one row too many; a request for
  // it leaves the item untouched.
  if (item.Index < 0 || item.Index >= static_cast<int>(races.size())) return;
  item.Caption = kqt::fromAnsi(races[static_cast<std::size_t>(item.Index)].name);
}

void TselectRaceForm::lvRacesListDblClick() {
  if (selectedRow() >= 0) accept();
}

void TselectRaceForm::Button3Click() {
  // Without a selection there is nothing to delete.
  const int row = selectedRow();
  if (row < 0) return;
  if (kqt::showPrompt(this, QStringLiteral("Точно удалить?"), QString(), platform::TPromptIcon::Question,
                      platform::TPromptButtons::YesNo) != platform::TPromptAnswer::Yes) {
    return;
  }
  const auto at = races.begin() + row;
  if (!currentEventFolder.empty() && raceCopy::sameFolder(at->folder, currentEventFolder)) {
    kqt::showPrompt(this, QStringLiteral("Открытую гонку удалить нельзя."), QStringLiteral("Ошибка"),
                    platform::TPromptIcon::Error);
    return;
  }
  // With an error_code a failure is reported rather than thrown, so no exception leaves this slot.
  // A folder that is already gone is no error, and its entry is then removed from the list.
  std::error_code error;
  std::filesystem::remove_all(at->folder, error);
  if (error) {
    // A folder still on disk must stay in the list, or it would come back at the next showing.
    kqt::showPrompt(this, QStringLiteral("Не удалось удалить папку\n") + kqt::fromUtf8Bytes(at->folder),
                    QStringLiteral("Ошибка"), platform::TPromptIcon::Error);
    return;
  }
  races.erase(at);
  lvRacesList->setItemCount(static_cast<int>(races.size()));
  // After deleting row 2 the former row 3 takes its number; a selection left in place would offer
  // that race to the next click on delete.
  lvRacesList->SelectItem(-1, -1);
  lvRacesList->viewport()->update();
}
