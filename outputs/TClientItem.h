#pragma once
// One client slot of the results server, guarded by the server's mutex. A free slot has
// socket -1 and no keys or rows. The worker owns the socket; the user-interface thread
// only reads it to see whether the slot is in use.

#include <memory>
#include <string>
#include <vector>

#include "outputs/TResultsItem.h"

struct TClientItem {
  std::vector<std::u16string> keys;  // in the order the client sent them
  int socket = -1;
  // One per registered competitor, in result order; null until the first rows after the key
  // list. Clients with the same keys share one set, built once per rebuild. A set is written
  // over by a later rebuild only when nothing but the server's own list holds it, so the
  // worker may keep a copy after the mutex is released and read it unchanged.
  std::shared_ptr<const std::vector<TResultsItem>> rows;
};
