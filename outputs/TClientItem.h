#pragma once
// One client slot of the results server, guarded by the server's mutex. A free slot has
// socket -1 and no keys or rows. The worker owns the socket; the user-interface thread
// only reads it to see whether the slot is in use.

#include <string>
#include <vector>

#include "outputs/TResultsItem.h"

struct TClientItem {
  std::vector<std::u16string> keys;  // in the order the client sent them
  int socket = -1;
  std::vector<TResultsItem> rows;  // one per registered competitor, in result order
};
