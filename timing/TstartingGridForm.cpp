/*
 * Connects the controls of the starting grid editor to gridModel. ShowModal loads the model, runs
 * the dialog and stores the grid whatever way it was closed; in between, the button handlers call
 * the model and refresh the list. Both lists are given a row count and fill their rows through
 * OnData, which reads sourceRuns and grid directly. A change in the size of grid must therefore be
 * followed by showPlaces, while a change of order or content needs only a repaint. Printing stores
 * the grid first, opens the preview and then closes the editor.
 */
#include "timing/TstartingGridForm.h"

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <optional>
#include <string>

#include "controls/ProgramFont.h"
#include "controls/QtPrompts.h"
#include "controls/QtText.h"
#include "controls/TDialogs.h"
#include "controls/TEditableListView.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "reports/TprintGridPreview.h"
// The generated setupUi names its parameter like the form's global instance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_TstartingGridForm.h"
#pragma GCC diagnostic pop

TstartingGridForm* startingGridForm = nullptr;

namespace {

// The shapes below use fixed coordinates within this 48 x 48 square, so changing the constant
// alone would not scale them.
constexpr int kPicture = 48;

// The pictures of buttonImages: 0 move down, 1 move up, 2 insert an empty place, 3 remove
// an empty place, 4 reset the names, 5 print, 6 use the results.
QPixmap drawGridButtonImage(int index) {
  QPixmap pixmap(kPicture, kPicture);
  // A new pixmap has undefined content, so it is cleared before drawing; an index outside 0..6
  // returns it fully transparent.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor blue(0x20, 0x60, 0xC0);
  const QColor green(0x10, 0x90, 0x30);
  const QColor red(0xC0, 0x20, 0x20);
  const QColor dark(0x40, 0x40, 0x40);
  auto arrow = [&p](const QPolygon& shape, const QColor& colour) {
    p.setPen(QPen(colour.darker(130), 1));
    p.setBrush(colour);
    p.drawPolygon(shape);
  };
  auto emptyPlace = [&p, &dark] {
    p.setPen(QPen(dark, 2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(8, 14, 24, 20));
  };
  switch (index) {
    case 0:
      arrow(QPolygon({QPoint(18, 8), QPoint(30, 8), QPoint(30, 24), QPoint(38, 24), QPoint(24, 40), QPoint(10, 24),
                      QPoint(18, 24)}),
            blue);
      break;
    case 1:
      // The arrow of case 0 mirrored by y = 48 - y: the tip moves from 40 to 8 and the end of the
      // shaft from 8 to 40.
      arrow(QPolygon({QPoint(18, 40), QPoint(30, 40), QPoint(30, 24), QPoint(38, 24), QPoint(24, 8), QPoint(10, 24),
                      QPoint(18, 24)}),
            blue);
      break;
    case 2:
      emptyPlace();
      p.setPen(QPen(green, 4));
      p.drawLine(36, 26, 36, 42);
      p.drawLine(28, 34, 44, 34);
      break;
    case 3:
      emptyPlace();
      p.setPen(QPen(red, 4));
      p.drawLine(29, 28, 43, 42);
      p.drawLine(43, 28, 29, 42);
      break;
    case 4:
      p.setPen(QPen(dark, 3));
      // Four lines, at y = 12, 20, 28 and 36; the shapes drawn after them cover the right ends of
      // the lower two.
      for (int y = 12; y <= 36; y += 8) p.drawLine(8, y, 36, y);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xF0, 0x90, 0xA0));
      p.drawPolygon(QPolygon({QPoint(24, 40), QPoint(36, 22), QPoint(44, 28), QPoint(32, 46)}));
      p.setBrush(QColor(0x50, 0x70, 0xD0));
      p.drawPolygon(QPolygon({QPoint(36, 22), QPoint(40, 16), QPoint(48, 22), QPoint(44, 28)}));
      break;
    case 5:
      p.setPen(QPen(dark, 2));
      p.setBrush(Qt::white);
      p.drawRect(QRect(14, 6, 20, 14));
      p.setBrush(QColor(0xB0, 0xB0, 0xB0));
      p.drawRoundedRect(QRect(6, 18, 36, 16), 3, 3);
      p.setBrush(Qt::white);
      p.drawRect(QRect(14, 28, 20, 14));
      p.setPen(QPen(dark, 1));
      p.drawLine(17, 33, 31, 33);
      p.drawLine(17, 37, 31, 37);
      p.setBrush(green);
      p.drawEllipse(QRect(35, 21, 4, 4));
      break;
    case 6:
      arrow(QPolygon({QPoint(6, 18), QPoint(24, 18), QPoint(24, 8), QPoint(42, 24), QPoint(24, 40), QPoint(24, 30),
                      QPoint(6, 30)}),
            green);
      break;
    default:
      break;
  }
  return pixmap;
}

}  // namespace

TstartingGridForm::TstartingGridForm(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TstartingGridForm>()) {
  // Must come first: it creates the controls whose pointers are copied below.
  ui_->setupUi(this);
  QFont font(kqt::programFontFamily());
  font.setPixelSize(11);
  setFont(font);
  setFixedSize(728, 713);

  GroupBox1 = ui_->GroupBox1;
  lvSourceList = ui_->lvSourceList;
  Button6 = ui_->Button6;
  GroupBox2 = ui_->GroupBox2;
  rgGridVariant = ui_->rgGridVariant;
  eReverseN = ui_->eReverseN;
  lvStartingGrid = ui_->lvStartingGrid;
  bPrintStartGrid = ui_->bPrintStartGrid;
  Button1 = ui_->Button1;
  Button2 = ui_->Button2;
  Button3 = ui_->Button3;
  Button4 = ui_->Button4;
  Button5 = ui_->Button5;

  pmSourceRuns = new QMenu(this);
  pmSourceRuns->setObjectName(QStringLiteral("pmSourceRuns"));
  mUseResults = pmSourceRuns->addAction(QStringLiteral("Использовать результаты"));
  mUseResults->setObjectName(QStringLiteral("mUseResults"));

  rgGridVariantItems = new QButtonGroup(this);
  rgGridVariantItems->setObjectName(QStringLiteral("rgGridVariantItems"));
  // The GRID_ constants serve as button ids, so the checked id can go to the model as the variant.
  rgGridVariantItems->addButton(ui_->rbGridDirect, GRID_DIRECT);
  rgGridVariantItems->addButton(ui_->rbGridReversed, GRID_REVERSED);
  rgGridVariantItems->addButton(ui_->rbGridReverseFirstN, GRID_REVERSE_FIRST_N);

  for (int i = 0; i < 7; ++i) buttonImages.push_back(drawGridButtonImage(i));
  // Each number is an index into buttonImages, not the number of the button: Button1 takes picture
  // 1, but Button2 takes picture 0.
  const std::pair<QPushButton*, int> pictures[] = {{bPrintStartGrid, 5}, {Button1, 1}, {Button2, 0}, {Button5, 4},
                                                   {Button3, 2},         {Button4, 3}, {Button6, 6}};
  for (const auto& [button, picture] : pictures) {
    button->setIcon(QIcon(buttonImages[static_cast<std::size_t>(picture)]));
    button->setIconSize(QSize(kPicture - 8, kPicture - 8));
  }

  lvSourceList->setColumns({{QStringLiteral("#"), 30, taLeftJustify, 0}, {QStringLiteral("Имя"), 200, taLeftJustify, 0}});
  lvSourceList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvSourceList->setShowGrid(true);
  lvSourceList->setPopupMenu(pmSourceRuns);
  lvSourceList->OnData = [this](TListItem& item) { lvSourceListData(item); };
  lvSourceList->OnDblClick = [this] { lvSourceListDblClick(); };

  lvStartingGrid->setColumns({{QStringLiteral("Поз."), 40, taLeftJustify, 0},
                              {QStringLiteral("№"), 50, taRightJustify, 0},
                              {QStringLiteral("Имя"), 200, taLeftJustify, 0}});
  lvStartingGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  lvStartingGrid->setShowGrid(true);
  lvStartingGrid->OnData = [this](TListItem& item) { lvStartingGridData(item); };

  connect(mUseResults, &QAction::triggered, this, &TstartingGridForm::mUseResultsClick);
  connect(Button6, &QPushButton::clicked, this, &TstartingGridForm::Button6Click);
  connect(Button1, &QPushButton::clicked, this, &TstartingGridForm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TstartingGridForm::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TstartingGridForm::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TstartingGridForm::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &TstartingGridForm::Button5Click);
  connect(bPrintStartGrid, &QPushButton::clicked, this, &TstartingGridForm::bPrintStartGridClick);
  // A choice, not a click on the item already chosen: choosing "Перевернутая" again must
  // not turn the grid back.
  connect(rgGridVariantItems, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    // idToggled is sent for the button switched off as well as for the one switched on; this test
    // runs the handler once per change. The connection is made after setupUi, so a button checked
    // there does not trigger it.
    if (checked) rgGridVariantClick();
  });
}

// Defined here, where Ui::TstartingGridForm is complete: unique_ptr cannot delete a type that the
// header only declares.
TstartingGridForm::~TstartingGridForm() = default;

// Gives -1 when no item is checked.
int TstartingGridForm::gridVariant() const { return rgGridVariantItems->checkedId(); }

int TstartingGridForm::ShowModal() {
  FormShow();
  const int result = kqt::dialogs().execDialog(*this);
  // Runs for any result, so closing the window without printing stores the edits too.
  FormClose();
  return result;
}

void TstartingGridForm::showPlaces() {
  lvStartingGrid->setItemCount(static_cast<int>(grid.size()));
  // Asked for explicitly because the row count may be unchanged while the places in the rows
  // differ.
  lvStartingGrid->viewport()->update();
}

void TstartingGridForm::FormShow() {
  // Drops the result of an earlier showing, such as the 1 that printing leaves.
  setResult(0);
  // Without a run the places of an earlier showing are dropped: their run may be gone.
  gridModel.load(run);
  setWindowTitle(run != nullptr ? QStringLiteral("Стартовая решетка - ") + kqt::fromAnsi(run->getRunName())
                                : QStringLiteral("Стартовая решетка"));
  lvSourceList->setItemCount(static_cast<int>(sourceRuns.size()));
  // A selection left from the last showing would mark rows that may now stand for other runs.
  lvSourceList->clearSelection();
  lvSourceList->viewport()->update();
  showPlaces();
}

void TstartingGridForm::FormClose() { gridModel.store(); }

void TstartingGridForm::lvSourceListData(TListItem& item) const {
  item.Caption = QString::number(item.Index + 1);
  if (item.Index < 0 || item.Index >= static_cast<int>(sourceRuns.size())) return;
  item.SubItems << kqt::fromAnsi(sourceRuns[static_cast<std::size_t>(item.Index)]->getRunName());
}

void TstartingGridForm::lvStartingGridData(TListItem& item) const {
  item.Caption = QString::number(item.Index + 1);
  if (item.Index < 0 || item.Index >= static_cast<int>(grid.size())) return;
  const TRunCompetitor* place = grid[static_cast<std::size_t>(item.Index)];
  // A null entry is an empty place, not an error; it still takes up a position number.
  if (place == nullptr) {
    item.SubItems << QStringLiteral("--") << QStringLiteral("Пусто");
  } else {
    item.SubItems << kqt::fromAnsi(place->numberText()) << kqt::fromAnsi(place->getName());
  }
}

void TstartingGridForm::applyGridVariant() {
  gridModel.applyGridVariant(gridVariant(), kqt::toAnsi(eReverseN->text()));
}

void TstartingGridForm::mUseResultsClick() {
  if (run == nullptr) return;
  std::vector<bool> selected(sourceRuns.size());
  const QItemSelectionModel* selection = lvSourceList->selectionModel();
  // The flags share their index with sourceRuns; without a selection model they all stay false.
  for (std::size_t i = 0; i < selected.size(); ++i)
    selected[i] = selection != nullptr && selection->isRowSelected(static_cast<int>(i), QModelIndex());
  // Passed as a callback, so the model decides whether the user is asked at all. Cancelling gives
  // nullopt; typed text is handed over unparsed.
  const auto askStart = [this]() -> std::optional<std::string> {
    QString text = QStringLiteral("1");
    if (!kqt::dialogs().inputText(this, QStringLiteral("Ввод"), QStringLiteral("Введите начальную позицию исходных результатов"),
                                  text))
      return std::nullopt;
    return kqt::toAnsi(text);
  };
  const TGridModel::FillOutcome outcome =
      gridModel.useResults(selected, askStart, gridVariant(), kqt::toAnsi(eReverseN->text()));
  // Only Mixed brings up a message; after any other outcome the list is refreshed.
  if (outcome == TGridModel::FillOutcome::Mixed) {
    kqt::showPrompt(this, QStringLiteral("Не допускается частичное заполнение"), QStringLiteral("Ошибка"),
                    platform::TPromptIcon::Error);
    return;
  }
  showPlaces();
}

void TstartingGridForm::lvSourceListDblClick() { mUseResultsClick(); }

void TstartingGridForm::Button6Click() { mUseResultsClick(); }

void TstartingGridForm::Button1Click() {
  // A value is the row where the moved place now stands. Selecting it keeps the same place
  // selected, so repeated clicks carry it further up.
  if (const std::optional<std::int32_t> row = gridModel.moveUp(lvStartingGrid->getSelectedItem())) {
    lvStartingGrid->SelectItem(*row, 0);
    lvStartingGrid->viewport()->update();
  }
}

void TstartingGridForm::Button2Click() {
  // As in Button1Click, the selection follows the place; without a value neither the selection nor
  // the list is touched.
  if (const std::optional<std::int32_t> row = gridModel.moveDown(lvStartingGrid->getSelectedItem())) {
    lvStartingGrid->SelectItem(*row, 0);
    lvStartingGrid->viewport()->update();
  }
}

void TstartingGridForm::Button3Click() {
  const int row = lvStartingGrid->getSelectedItem();
  // With no row selected the index passed is the end of the grid: 5 when there are five places.
  gridModel.insertEmpty(row >= 0 ? row : static_cast<std::int32_t>(grid.size()));
  showPlaces();
}

void TstartingGridForm::Button4Click() {
  const int row = lvStartingGrid->getSelectedItem();
  if (!gridModel.removeEmpty(row)) return;
  showPlaces();
  // The cursor must not stay on a row that went with the place.
  if (row >= static_cast<int>(grid.size())) lvStartingGrid->SelectItem(-1, -1);
}

void TstartingGridForm::Button5Click() {
  if (kqt::showPrompt(this, QStringLiteral("Точно очистить?"), QStringLiteral("Подтверждение"),
                      platform::TPromptIcon::Question, platform::TPromptButtons::YesNo) != platform::TPromptAnswer::Yes)
    return;
  gridModel.resetNames();
  lvStartingGrid->viewport()->update();
}

void TstartingGridForm::rgGridVariantClick() {
  // The edit is open only for the variant that reverses the first N; the chosen variant is then
  // applied at once, with the text as it stands.
  eReverseN->setEnabled(gridVariant() == GRID_REVERSE_FIRST_N);
  applyGridVariant();
  lvStartingGrid->viewport()->update();
}

void TstartingGridForm::bPrintStartGridClick() {
  if (TRun* printed = run) {
    // Stored before the preview because printGrid is called on the run, not on the working grid in
    // gridModel.
    gridModel.store();
    // While set, the report's race date is the run's own.
    printed->setPrintFlag(1);
    if (printGridPreview != nullptr) {
      printGridPreview->run = printed;
      // The pointer is captured by value, so the painter keeps to this run even if the member run
      // is changed.
      printGridPreview->previewPainter = [printed](platform::TPrintDocument& document) {
        printed->printGrid(document);
      };
      printGridPreview->ShowModal();
      // The preview outlives this run; it must not paint it once it is gone.
      printGridPreview->previewPainter = nullptr;
      printGridPreview->run = nullptr;
    }
  }
  // Also reached without a run or a preview, so the button closes the editor in each case.
  // ShowModal then goes on to FormClose, which stores the grid again.
  done(1);
}
