#pragma once
// "printRaceCompetitors": a numbered list of the race's competitors, RaceCompetitorsPerPage
// ruled rows a page; the numbering runs on across pages.

#include <vector>

#include "printconstructor/TCowList.h"
#include "printconstructor/TPrintElement.h"

// One entry of the list; only the name is printed, the rest is carried with it.
struct TPrintConsturctorRaceCompetitor {
  QString name;
  QString text2;
  int value1 = 0;
  int value2 = 0;
  int value3 = 0;
  int value4 = 0;
  bool operator==(const TPrintConsturctorRaceCompetitor&) const = default;
};

class TPrintRaceCompetitors : public TPrintElement {
 public:
  TPrintRaceCompetitors();
  void draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) override;

  TCowList<TPrintConsturctorRaceCompetitor> competitors;  // shared in before each draw
  int RaceCompetitorsPerPage = 20;                        // 0 or less: no entries and no further page
  int titleFontSize = 340;
  int tableFontSize = 270;  // kept with the element, not drawn with
};
