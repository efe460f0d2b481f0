#pragma once
// What the hits file keeps of each entry of a run's log, one entry a line: a run read from the
// file has the live run's log when the two texts are equal.

#include <string>

#include "core/TRun.h"
#include "core/TRunHit.h"

inline std::string storedEntries(const TRun& run) {
  std::string out;
  for (const TRunHit* e : run.runLog()) {
    out += std::to_string(e->time) + " " + std::to_string(e->transponder) + " " + std::to_string(e->flags) + " " +
           std::to_string(e->kind) + " " + std::to_string(e->value) + " " + e->text + "\n";
  }
  return out;
}
