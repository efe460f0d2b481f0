#pragma once
// A table wider than the room it has, made to fit: its columns give up width, and what still
// does not fit goes on in further parts of the table, each printed after the one before with
// the columns that name the row (those before the runs' columns) again. No column is made
// narrower than its widest value needs when that value must print whole (a start number, a
// place, a time, points), nor than a readable width: its caption for such a column, 10 mm for
// a run's column (its run's name cut to its first letters), a few characters for a column of
// names. Widths are page units (0.01 mm). Model code: no Qt.

#include <string_view>
#include <vector>

#include "reports/TemplateReader.h"

namespace reports {

// What the fit knows of one column besides its template width.
struct TColumnNeed {
  // The widths its widest value and its caption need, padding included (0: none).
  int value = 0;
  int caption = 0;
  bool whole = false;  // its values must print whole
};

// The widths below which text columns are not made narrower, padding included.
struct TColumnFloors {
  int readable = 0;  // a few characters and "..."
  int cut = 0;       // "...": a cut that is seen, for a table that cannot be continued
};

// Whether a field key's values must print whole: all but the texts (names, models, classes,
// the event's texts), which may end in "...".
bool keepsValuesWhole(std::string_view key);

// The columns in parts that each fit room, left to right; one part when the table fits. The
// run columns give up width first, then every column down to its floor; when that is still
// too wide, the run columns (and the columns after them) are continued in further parts, each
// led by the columns before the runs' ones. Only columns that cannot be continued (a table
// without run columns, or the leading ones with a single run column) go below their floors,
// text columns first, down to a visible cut. A narrowed column ends what it cannot hold in
// "...". needs holds one entry per column.
std::vector<std::vector<TColumn>> fitColumns(const std::vector<TColumn>& columns, const std::vector<TColumnNeed>& needs,
                                             const TColumnFloors& floors, int room);

}  // namespace reports
