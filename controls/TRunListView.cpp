/*
 * Paints a row in layers: background, band of the first cells, then each cell's fill and text, and
 * last the two lines, which therefore cross the texts. The row's type word picks the palette and
 * the lines, while the per-cell callback can override single cells. Both callbacks are asked anew
 * on each paint, and an unset one leaves the presets in force.
 */
#include "controls/TRunListView.h"

#include <QPainter>

#include "controls/ListColours.h"
#include "controls/QtText.h"

TRunListView::TRunListView(QWidget* parent) : TEditableListView(parent) {}

TRunListView::~TRunListView() = default;

void TRunListView::DrawItem(QPainter& painter, const TListItem& item, const QRect& rowRect, bool selected,
                            int selectedCount) {
  const int row = item.Index;
  std::uint32_t type = 0;
  if (OnGetItemType) OnGetItemType(row, type);

  // A selected row shows no type colours: its texts stay black.
  kqt::TRunRowColours colours;
  if (selected) {
    painter.fillRect(rowRect, kqt::toQColor(kqt::kSelectedRowColour));
    fillCurrentCell(painter, row, selectedCount, kqt::toQColor(kqt::kCurrentCellColour));
  } else {
    colours = kqt::runRowColours(type);
    painter.fillRect(rowRect, kqt::toQColor(colours.row));
    // Columns 0 and 1: from the row's left edge to column 1's right edge.
    const QRect last = cellBounds(row, 1).isNull() ? cellBounds(row, 0) : cellBounds(row, 1);
    // With only column 1 null the band ends at column 0; with both null there is no band.
    if (!last.isNull())
      painter.fillRect(QRect(QPoint(rowRect.left(), rowRect.top()), QPoint(last.right(), rowRect.bottom())),
                       kqt::toQColor(colours.firstCells));
  }

  painter.setFont(font());
  painter.setPen(kqt::toQColor(colours.firstFont));
  drawCell(painter, cellBounds(row, 0), row, -1, 0, item.Caption);

  const std::vector<TListColumn> columns = Columns();
  const int width = viewport()->width();
  for (int column = 1; column < static_cast<int>(columns.size()); ++column) {
    const QRect cell = cellBounds(row, column);
    // Cells outside the viewport are skipped before the colour callback runs, so it is not asked
    // about them.
    if (cell.isNull() || cell.right() < 0 || cell.left() >= width) continue;
    std::uint32_t bkColor = kNoCellColour;
    std::uint32_t textColor = kNoCellColour;
    if (OnGetSubItemColor) OnGetSubItemColor(row, column, bkColor, textColor);
    std::uint32_t pen = textColor;
    // A text colour from the callback also suppresses the lap cell's own fill, which happens only
    // in this branch.
    if (textColor == kNoCellColour) {
      if (column == 1) {
        pen = colours.firstFont;
      } else if (columns[column].Tag == COL_HIT_LAP_TIME) {
        pen = colours.lapFont;
        if (!selected) painter.fillRect(cell, kqt::toQColor(colours.lapCell));
      } else {
        pen = colours.otherFont;
      }
    }
    // Follows the lap fill so that the callback's background wins; a selected row keeps its
    // highlight but still takes the callback's text colour.
    if (bkColor != kNoCellColour && !selected) painter.fillRect(cell, kqt::toQColor(bkColor));
    painter.setPen(kqt::toQColor(pen));
    drawCell(painter, cell, row, column - 1, column, item.SubItems.value(column - 1));
  }

  // Both lines in the canvas's pen as it stands: black.
  painter.setPen(QColor(Qt::black));
  if (type & HIT_LEAD_LAP) painter.drawLine(rowRect.left(), rowRect.top(), rowRect.right(), rowRect.top());
  if (type & HIT_DELETED) {
    const int middle = rowRect.top() + rowRect.height() / 2;
    painter.drawLine(rowRect.left(), middle, rowRect.right(), middle);
  }
}
