#include <gtest/gtest.h>

#include <QImage>

#include "ListViewFixture.h"
#include "QtRender.h"
#include "controls/ListColours.h"
#include "controls/QtText.h"
#include "controls/TRunListView.h"
#include "core/RunFlags.h"

namespace {

// The run log of one short run, one entry of each look, as the run window shows it.
struct Entry {
  const char* text;
  std::uint32_t flags;
};
const Entry kLog[] = {
    {"Прогрев", HIT_WARMUP},
    {"Прохождение", HIT_PASSING | HIT_STATE_WARMUP},
    {"Старт", HIT_GREEN},
    {"Прохождение", HIT_PASSING | HIT_STATE_GREEN},
    {"Короткий, удалён", HIT_PASSING | HIT_STATE_GREEN | HIT_TOO_SHORT | HIT_DELETED},
    {"Новый круг лидера", HIT_PASSING | HIT_STATE_GREEN | HIT_LEAD_LAP},
    {"Удалён", HIT_PASSING | HIT_STATE_GREEN | HIT_DELETED},
    {"Финиш", HIT_FINISH},
    {"После финиша", HIT_PASSING | HIT_STATE_FINISH | HIT_AFTER_FINISH},
    {"Закрытие", HIT_CLOSED | HIT_STATE_FINISH},
    {"Ручной", HIT_MANUAL_PASSING | HIT_STATE_GREEN},
};
constexpr int kRows = static_cast<int>(std::size(kLog));
constexpr int kLapColumn = 3;

std::vector<TListColumn> runLogColumns() {
  return {{QStringLiteral("№"), 36, taLeftJustify, 0},
          {QStringLiteral("Поз"), 40, taLeftJustify, COL_HIT_POSITION},
          {QStringLiteral("Номер"), 60, taLeftJustify, COL_HIT_NUMBER},
          {QStringLiteral("Круг"), 90, taLeftJustify, COL_HIT_LAP_TIME},
          {QStringLiteral("Событие"), 170, taLeftJustify, COL_HIT_TEXT}};
}

struct RunLogWindow : ListWindow<TRunListView> {
  RunLogWindow() : ListWindow<TRunListView>(kRows, runLogColumns(), QSize(440, 300)) {
    list->OnData = [](TListItem& item) {
      item.Caption = QString::number(item.Index + 1);
      item.SubItems << QStringLiteral("1") << QStringLiteral("17") << QStringLiteral("1:02.345")
                    << QString::fromUtf8(kLog[item.Index].text);
    };
    list->OnGetItemType = [](int row, std::uint32_t& type) { type = kLog[row].flags; };
    QApplication::processEvents();
  }

  QImage pixels() const { return list->viewport()->grab().toImage(); }

  // A point of a cell clear of its text: left of the 2-pixel inset, low in the row (away
  // from the separator on the top edge and the strike-through in the middle).
  QColor fillAt(const QImage& image, int row, int column) const {
    const QRect cell = list->cellBounds(row, column);
    return image.pixelColor(cell.left() + 1, cell.top() + cell.height() * 3 / 4);
  }
};

QColor c(std::uint32_t colour) { return kqt::toQColor(colour); }

}  // namespace

TEST(TRunListView, RowsTakeTheColoursOfTheirTypeWord) {
  RunLogWindow w;
  renderToPng(w.window, QStringLiteral("run_list_states"));
  const QImage image = w.pixels();
  for (int row = 0; row < kRows; ++row) {
    const kqt::TRunRowColours expected = kqt::runRowColours(kLog[row].flags);
    EXPECT_EQ(w.fillAt(image, row, 0), c(expected.firstCells)) << kLog[row].text;
    EXPECT_EQ(w.fillAt(image, row, 1), c(expected.firstCells)) << kLog[row].text;
    EXPECT_EQ(w.fillAt(image, row, 2), c(expected.row)) << kLog[row].text;
    EXPECT_EQ(w.fillAt(image, row, kLapColumn), c(expected.lapCell)) << kLog[row].text;
    EXPECT_EQ(w.fillAt(image, row, 4), c(expected.row)) << kLog[row].text;
  }
  // The looks the operator reads: a green start, a black finish and close, warm-up colour.
  EXPECT_EQ(w.fillAt(image, 2, 4), c(0x00E212));
  EXPECT_EQ(w.fillAt(image, 7, 4), QColor(Qt::black));
  EXPECT_EQ(w.fillAt(image, 9, 4), QColor(Qt::black));
  EXPECT_EQ(w.fillAt(image, 1, 0), c(0xF780AA));
  EXPECT_EQ(w.fillAt(image, 1, 4), QColor(Qt::white));
  EXPECT_EQ(w.fillAt(image, 6, 4), c(0xF0F0F0));
}

TEST(TRunListView, DeletedEntriesAreStruckThroughAndNewLeadingLapsSeparated) {
  RunLogWindow w;
  const QImage image = w.pixels();
  const auto pixel = [&](int row, int y) {
    const QRect cell = w.list->cellBounds(row, 2);  // a cell whose text stays left of its right end
    return image.pixelColor(cell.right() - 2, y);
  };
  for (int row : {3, 4, 5, 6}) {
    const QRect bounds = w.list->itemBounds(row);
    const int middle = bounds.top() + bounds.height() / 2;
    const bool deleted = kLog[row].flags & HIT_DELETED;
    const bool leadLap = kLog[row].flags & HIT_LEAD_LAP;
    EXPECT_EQ(pixel(row, middle) == QColor(Qt::black), deleted) << kLog[row].text;
    EXPECT_EQ(pixel(row, bounds.top()) == QColor(Qt::black), leadLap) << kLog[row].text;
  }
}

TEST(TRunListView, TextColoursFollowTheRegions) {
  RunLogWindow w;
  // Wide text in every cell, so the cells' text colours can be read off the pixels.
  w.list->OnData = [](TListItem& item) {
    item.Caption = QStringLiteral("███");
    for (int i = 0; i < 4; ++i) item.SubItems << QStringLiteral("███");
  };
  w.list->viewport()->repaint();
  const QImage image = w.pixels();
  const auto textAt = [&](int row, int column) {
    const QRect cell = w.list->cellBounds(row, column);
    return image.pixelColor(cell.left() + 5, cell.top() + cell.height() / 2 + 1);
  };
  for (int row : {0, 4, 6, 7, 8, 9}) {
    const kqt::TRunRowColours expected = kqt::runRowColours(kLog[row].flags);
    EXPECT_EQ(textAt(row, 0), c(expected.firstFont)) << kLog[row].text;
    EXPECT_EQ(textAt(row, 1), c(expected.firstFont)) << kLog[row].text;
    EXPECT_EQ(textAt(row, kLapColumn), c(expected.lapFont)) << kLog[row].text;
    EXPECT_EQ(textAt(row, 4), c(expected.otherFont)) << kLog[row].text;
  }
  EXPECT_EQ(textAt(6, 4), QColor(Qt::red));           // a deleted passing
  EXPECT_EQ(textAt(7, 4), QColor(Qt::white));         // the finish entry
  EXPECT_EQ(textAt(8, kLapColumn), c(kqt::kSilver));  // after the finish
}

TEST(TRunListView, CellColoursFromTheOwnerOverrideTheLapCell) {
  RunLogWindow w;
  std::vector<std::pair<int, int>> asked;
  w.list->OnGetSubItemColor = [&](int row, int column, std::uint32_t& bk, std::uint32_t& text) {
    if (row == 3) asked.emplace_back(row, column);
    EXPECT_EQ(bk, kNoCellColour);
    EXPECT_EQ(text, kNoCellColour);
    if (row == 3 && column == kLapColumn) bk = 0x00FFFF;
    // A text colour alone: the lap cell is not filled with its own colour then.
    if (row == 2 && column == kLapColumn) text = 0x0000FF;
    if (row == 5 && column == 2) bk = 0xFF00FF;
  };
  w.list->viewport()->repaint();
  const QImage image = w.pixels();
  // Once a cell for each sub-item column, with the 1-based column (the grab paints again).
  ASSERT_GE(asked.size(), 4u);
  EXPECT_EQ(std::vector(asked.begin(), asked.begin() + 4),
            (std::vector<std::pair<int, int>>{{3, 1}, {3, 2}, {3, 3}, {3, 4}}));
  EXPECT_EQ(w.fillAt(image, 3, kLapColumn), c(0x00FFFF));
  EXPECT_EQ(w.fillAt(image, 2, kLapColumn), c(0x00E212));  // the start row's colour
  EXPECT_EQ(w.fillAt(image, 5, 2), c(0xFF00FF));
  renderToPng(w.window, QStringLiteral("run_list_cell_colours"));
}

TEST(TRunListView, ASelectedRowShowsNoTypeColours) {
  RunLogWindow w;
  w.list->SelectItem(7, 2);  // the finish entry
  w.list->OnGetSubItemColor = [](int row, int column, std::uint32_t& bk, std::uint32_t&) {
    if (row == 7 && column == 4) bk = 0x00FFFF;  // no cell fill on a selected row either
  };
  w.list->viewport()->repaint();
  const QImage image = w.pixels();
  renderToPng(w.window, QStringLiteral("run_list_selected"));
  EXPECT_EQ(w.fillAt(image, 7, 0), c(kqt::kSelectedRowColour));
  EXPECT_EQ(w.fillAt(image, 7, 2), c(kqt::kCurrentCellColour));
  EXPECT_EQ(w.fillAt(image, 7, kLapColumn), c(kqt::kSelectedRowColour));
  EXPECT_EQ(w.fillAt(image, 7, 4), c(kqt::kSelectedRowColour));

  // With a second row selected the current cell is no longer marked.
  w.list->selectionModel()->select(w.list->model()->index(8, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  w.list->viewport()->repaint();
  EXPECT_EQ(w.fillAt(w.pixels(), 7, 2), c(kqt::kSelectedRowColour));
}

TEST(TRunListView, CellImagesTakeTheZeroBasedSubItem) {
  RunLogWindow w;
  w.list->OnData = [](TListItem& item) { item.SubItems << QString() << QString() << QString() << QString(); };
  QPixmap red(6, 6);
  red.fill(Qt::red);
  w.list->setSmallImages({red});
  std::vector<int> subItems;
  w.list->OnGetSubItemImageIndex = [&](int row, int subItem, int& indx) {
    EXPECT_EQ(indx, -1);
    if (row == 0) subItems.push_back(subItem);
    if (row == 3 && subItem == 2) indx = 0;  // the lap-time column
  };
  w.list->viewport()->repaint();
  EXPECT_EQ(subItems, (std::vector<int>{0, 1, 2, 3}));
  const QRect cell = w.list->cellBounds(3, kLapColumn);
  EXPECT_EQ(w.pixels().pixelColor(cell.left() + 4, cell.top() + 4), QColor(Qt::red));
}
