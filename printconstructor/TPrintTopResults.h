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

// Whether a comes before b: by model text, then by time. A time that reads as a duration
// (whole ms, "ss.fff" or "m:ss.fff" with 0 to 3 decimals) compares by its value, then by
// its text; other times come after every duration, by text. Texts compare by UTF-16 units.
bool compareTopValues(const TTopValue& a, const TTopValue& b);

class TPrintTopResults : public TPrintElement {
 public:
  TPrintTopResults();
  void draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) override;
  // Takes the rows (entry 0 the record), sorts entries 1 on by compareTopValues, keeps at
  // most TopCount of them by dropping the slowest of the largest model group, orders the
  // groups by model and numbers the places within each group.
  void setTopValues(std::vector<TTopValue> rows);

  // Entry 0 is the track record (its time only); entries 1, 2, ... fill the rows.
  std::vector<TTopValue> values;
  int titleFontSize = 340;
  int tableFontSize = 270;
  int TopCount = 30;
  int timeDigits = 3;  // kept with the element; the times are shown as given
};
