/*
 * Draws one page of a ruled, numbered list of names below a title band 800 units high. The
 * inherited page number picks the slice of competitors, so it has to be set before draw. Only rows
 * that can reach the device are painted, and morePages is left telling whether entries remain
 * after this page.
 */
#include "printconstructor/TPrintRaceCompetitors.h"

#include <algorithm>
#include <utility>

#include "printconstructor/PageDrawing.h"

using namespace platform;

TPrintRaceCompetitors::TPrintRaceCompetitors() {
  kind = QStringLiteral("printRaceCompetitors");
  x = 1500;
  y = 5000;
  width = 21500;
  height = 13600;
}

void TPrintRaceCompetitors::draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) {
  const std::int64_t x0 = x;
  const std::int64_t y0 = y;
  const std::int64_t x1 = x0 + width;
  const std::int64_t perPage = std::max(RaceCompetitorsPerPage, 0);
  // At 20 a page, page 2 starts at entry 40, which is printed as 41.
  const std::int64_t first = std::int64_t(page) * perPage;
  const std::int64_t count = std::int64_t(competitors.size());

  canvas->setFontName(QStringLiteral("Tahoma"));
  canvas->setFontBold(false);
  canvas->setFontHeight(fontHeightFor(titleFontSize, scale));
  canvas->setPenStyle(TPenStyle::psSolid);
  canvas->setPenWidth(1);
  canvas->setPenColor(clBlack);
  canvas->setBrushStyle(TSheetBrushStyle::bsClear);
  drawScaledText(*canvas, TPageRect{x0, y0, x1, y0 + 800}, QStringLiteral("Список участников гонки"),
                 tfCenter | tfSingleLine | tfVerticalCenter, scale, originX, originY);

  drawScaledLine(*canvas, x0, y0 + 800, x1, y0 + 800, scale, originX, originY);
  const TIndexRange rows = visibleRows(*canvas, originY, scale, y0 + 800, 400, perPage);
  for (std::int64_t i = rows.begin; i < rows.end; ++i) {
    const std::int64_t top = y0 + 800 + 400 * i;
    const std::int64_t entry = first + i;
    // Past the end of the list a row stays empty but still gets its rule, so a short last page
    // shows the full grid.
    if (entry >= 0 && entry < count) {
      drawScaledText(*canvas, TPageRect{x0, top, x0 + 900, top + 400}, QString::number(entry + 1),
                     tfRight | tfSingleLine | tfVerticalCenter, scale, originX, originY);
      drawScaledText(*canvas, TPageRect{x0 + 1100, top, x1, top + 400},
                     std::as_const(competitors)[std::size_t(entry)].name, tfLeft | tfSingleLine | tfVerticalCenter,
                     scale, originX, originY);
    }
    drawScaledLine(*canvas, x0, top + 400, x1, top + 400, scale, originX, originY);
  }

  const std::int64_t bottom = y0 + 800 + 400 * perPage;
  for (std::int64_t at : {x0, x0 + 1000, x1})
    drawScaledLine(*canvas, at, y0 + 800, at, bottom, scale, originX, originY);

  // 45 entries at 20 a page: page 1 ends at 40, so 1; page 2 would end at 60, so 0. Without the
  // perPage test a page size of 0 would announce further pages without end.
  morePages = perPage > 0 && count > first + perPage ? 1 : 0;
  TPrintElement::draw(canvas, scale, originX, originY, printing);
}
