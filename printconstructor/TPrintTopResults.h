#pragma once
// "printTopResults": the best times of the day, a numbered list of place, model, time and
// name closed by the track record. Fixed columns; nothing is clipped to the element.

#include <vector>

#include "printconstructor/TPrintElement.h"

// One line of the best-times table.
struct TTopValue {
  QString time;
  QString name;
  QString model;
  QString place;
  bool operator==(const TTopValue&) const = default;
};

class TPrintTopResults : public TPrintElement {
 public:
  TPrintTopResults();
  void draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) override;

  // Entry 0 is the track record (its time only); entries 1, 2, ... fill the rows.
  std::vector<TTopValue> values;
  int titleFontSize = 340;
  int tableFontSize = 270;
  int TopCount = 30;
  int timeDigits = 3;  // kept with the element; the times are shown as given
};
