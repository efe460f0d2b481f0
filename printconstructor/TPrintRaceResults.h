#pragma once
// "printRaceResults": a free-form table of rows and cells; row 0 is the header and heads
// every page, then RaceResultsPerPage data rows of the page.

#include <vector>

#include "platform/TCanvas.h"
#include "printconstructor/TCowList.h"
#include "printconstructor/TPrintElement.h"
#include "printconstructor/TSheetCanvas.h"

struct TTableCell {
  QString text;  // "PTS:a,b" makes a points cell: a top left, b bottom right
  platform::TTextFormat format;
  // Page units; -1 stretches to the element's right edge, -2 is the element's width shared
  // by the header row's cells.
  int width = 0;
  platform::TRect rect;  // page units, written by each draw
  TColor fontColor = clBlack;
  TColor backColor = clWhite;
  bool operator==(const TTableCell&) const = default;
};

struct TTableRow {
  int height = 400;
  TCowList<TTableCell> cells;
  bool operator==(const TTableRow&) const = default;
};

class TPrintRaceResults : public TPrintElement {
 public:
  TPrintRaceResults();
  void draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) override;

  TCowList<TTableRow> rows;     // shared in before each draw
  int RaceResultsPerPage = 20;  // 0 or less: the header alone and no further page
  int titleFontSize = 340;
  int tableFontSize = 270;  // kept with the element, not drawn with

 private:
  // Stores the cells' rectangles of the row at top; drawn: draws its cells too.
  void layOutRow(TSheetCanvas* canvas, TTableRow& row, std::int64_t top, std::int64_t headerCells, float scale,
                 int originX, int originY, bool drawn);
  void drawCell(TSheetCanvas* canvas, const TTableCell& cell, float scale, int originX, int originY);
};
