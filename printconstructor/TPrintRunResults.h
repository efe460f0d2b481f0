#pragma once
// "printRunResults": one run as a grid, one column per competitor (places 1, 2, ...), one
// row per lap, closed by the gap, average and total rows. Nothing is clipped to the element.

#include <vector>

#include "printconstructor/TPrintElement.h"

// One column of the grid; times in ms.
struct TPrintConstructorRunCompetitor {
  QString name;
  QString number;
  int bestLap = 0;  // the lap cell holding this value is framed
  int gap = 0;      // below 0 laps behind (negated), above 0 ms behind, 0 none
  std::vector<int> laps;
  bool operator==(const TPrintConstructorRunCompetitor&) const = default;
};

class TPrintRunResults : public TPrintElement {
 public:
  TPrintRunResults();
  void draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) override;
  // Takes the competitors and sets each one's bestLap to its smallest lap, the largest int
  // without laps.
  void setCompetitors(std::vector<TPrintConstructorRunCompetitor> list);

  std::vector<TPrintConstructorRunCompetitor> competitors;
  int titleFontSize = 340;
  int tableFontSize = 270;
  int ColCount = 10;
  int LapsPerPage = 25;
  QString startText;
  int runNumber = 0;
  int isRace = 0;
  int firstLap = 0;  // index of the lap in the first lap row
  int timeDigits = 3;
};
