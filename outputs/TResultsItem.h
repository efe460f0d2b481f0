#pragma once
// One competitor's row of the results feed: the values of each key a client asked for,
// ordered by the keys' UTF-16 code units (ordinal order, which is how rows go out). A key
// the client listed twice is one entry.

#include <map>
#include <string>

#include "core/Tresults.h"

struct TResultsItem {
  std::map<std::u16string, Tresults> values;

  bool operator==(const TResultsItem&) const = default;
};
