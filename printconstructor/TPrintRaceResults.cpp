/*
 * Draws a table whose rows and cells bring their own heights, widths, colours and formats. Row 0
 * comes first on the page, then the page's slice of the later rows, stacked by their heights.
 * layOutRow turns cell widths into rectangles relative to the element and stores them in the
 * cells; drawCell reads them back, so a cell is laid out before it is drawn. Font, pen style and
 * brush style are set once in draw, and drawCell has to leave them as it found them.
 */
#include "printconstructor/TPrintRaceResults.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "controls/QtText.h"
#include "platform/TextFormat.h"
#include "printconstructor/PageDrawing.h"

using namespace platform;

namespace {

// Offsets run in 64 bits but rectangles hold int; a sum past the int range stops at its end
// instead of wrapping.
int clampToInt(std::int64_t value) {
  return static_cast<int>(
      std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The two numbers of a points cell: "PTS:" and two ints, whatever follows them.
bool readPoints(const QString& text, int& first, int& second) {
  // Read wider than int, so that 3000000000 fails the range test below and the cell is drawn as
  // plain text. The outputs are written only on success.
  long long a = 0;
  long long b = 0;
  if (scanText(kqt::toAnsi(text), "PTS:%lld,%lld", &a, &b) != 2) return false;
  constexpr long long lo = std::numeric_limits<int>::min();
  constexpr long long hi = std::numeric_limits<int>::max();
  if (a < lo || a > hi || b < lo || b > hi) return false;
  first = static_cast<int>(a);
  second = static_cast<int>(b);
  return true;
}

}  // namespace

TPrintRaceResults::TPrintRaceResults() {
  kind = QStringLiteral("printRaceResults");
  x = 1500;
  y = 5000;
  width = 21500;
  height = 13600;
}

void TPrintRaceResults::draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) {
  canvas->setFontName(QStringLiteral("Tahoma"));
  canvas->setFontBold(false);
  canvas->setFontHeight(fontHeightFor(titleFontSize, scale));
  canvas->setPenStyle(TPenStyle::psSolid);
  canvas->setPenWidth(1);
  canvas->setPenColor(clBlack);
  canvas->setBrushStyle(TSheetBrushStyle::bsClear);
  // Row 0 is read without a check further down, so a table without rows ends here.
  if (rows.empty()) {
    TPrintElement::draw(canvas, scale, originX, originY, printing);
    return;
  }
  const std::int64_t perPage = std::max(RaceResultsPerPage, 0);
  // The 1 skips the header: at 20 a page, page 0 shows rows 1 to 20 and page 1 rows 21 to 40.
  const std::int64_t first = std::int64_t(page) * perPage + 1;
  const std::int64_t count = std::int64_t(rows.size());
  // Taken from the header for the later rows too, so their -2 cells get the same share even when a
  // row has fewer cells.
  const std::int64_t headerCells = std::int64_t(std::as_const(rows)[0].cells.size());

  std::int64_t top = 0;
  layOutRow(canvas, rows[0], top, headerCells, scale, originX, originY, true);
  top += rows[0].height;
  const std::int64_t end = std::min(first + perPage, count);
  for (std::int64_t r = std::max<std::int64_t>(first, 1); r < end; ++r) {
    // A row that starts below the device shows nothing, but its cells get their rectangles
    // as on any drawing.
    const int rowHeight = std::as_const(rows)[std::size_t(r)].height;
    // A negative height extends the row upwards from top, so it can reach the device even when top
    // lies below it.
    const bool shown = rowHeight < 0 || mapToDevice(originY, y + top, scale) <= canvas->device().bottom;
    layOutRow(canvas, rows[std::size_t(r)], top, headerCells, scale, originX, originY, shown);
    top += rowHeight;
  }

  // count includes the header: with 41 rows at 20 a page, page 1 has first 21, and 41 > 41 fails,
  // so it is the last.
  morePages = perPage > 0 && count > first + perPage ? 1 : 0;
  TPrintElement::draw(canvas, scale, originX, originY, printing);
}

void TPrintRaceResults::layOutRow(TSheetCanvas* canvas, TTableRow& row, std::int64_t top, std::int64_t headerCells,
                                  float scale, int originX, int originY, bool drawn) {
  std::int64_t offset = 0;
  for (TTableCell& cell : row.cells) {
    std::int64_t w = cell.width;
    // A header without cells shares nothing.
    if (cell.width == -2) w = headerCells > 0 ? width / headerCells : 0;
    // Width 21500 and a three-cell header: cells of 1000, -2 and -1 get the edges 0 to 1000, 1000
    // to 8166 and 8166 to 21500.
    std::int64_t right = offset + w;
    if (cell.width == -1) right = width;
    cell.rect = TRect{clampToInt(offset), clampToInt(top), clampToInt(right), clampToInt(top + row.height)};
    // A stretched cell ends the row at the right edge; any cell after it starts there.
    offset = cell.width == -1 ? std::int64_t(width) : offset + w;
    if (drawn) drawCell(canvas, cell, scale, originX, originY);
  }
}

void TPrintRaceResults::drawCell(TSheetCanvas* canvas, const TTableCell& cell, float scale, int originX, int originY) {
  canvas->setFontColor(cell.fontColor);
  canvas->setBrushColor(cell.backColor);
  canvas->setPenColor(clBlack);
  const std::int64_t x0 = x;
  const std::int64_t y0 = y;
  const TPageRect r{x0 + cell.rect.left, y0 + cell.rect.top, x0 + cell.rect.right, y0 + cell.rect.bottom};
  // The fill has to come first, since text, diagonal and frame are drawn over it.
  fillScaledRect(*canvas, r, scale, originX, originY);
  int first = 0;
  int second = 0;
  if (readPoints(cell.text, first, second)) {
    const int fullHeight = canvas->state().fontHeight;
    // Seven tenths of a one-pixel height is 0, the default size: keep it a pixel.
    const int small = static_cast<int>(std::int64_t(fullHeight) * 7 / 10);
    canvas->setFontHeight(small == 0 ? -1 : small);
    const std::int64_t midX = r.left + (r.right - r.left) / 2;
    const std::int64_t midY = r.top + (r.bottom - r.top) / 2;
    const TTextFormat centred = tfCenter | tfVerticalCenter;
    drawScaledText(*canvas, TPageRect{r.left, r.top, midX, midY}, QString::number(first), centred, scale, originX,
                   originY);
    drawScaledText(*canvas, TPageRect{midX, midY, r.right, r.bottom}, QString::number(second), centred, scale, originX,
                   originY);
    // The following cells count on the full height, which draw sets only once.
    canvas->setFontHeight(fullHeight);
    // The diagonal from bottom left to top right parts the two numbers in the other corners.
    drawScaledLine(*canvas, r.left, r.bottom, r.right, r.top, scale, originX, originY);
  } else {
    drawScaledText(*canvas, TPageRect{r.left + 100, r.top, r.right - 100, r.bottom}, cell.text, cell.format, scale,
                   originX, originY);
  }
  drawScaledFrame(*canvas, r, scale, originX, originY);
}
