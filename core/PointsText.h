#pragma once
// Text of a points value, as every list and report shows it.

#include <string>

// "%d" when whole, "%.1f" when one decimal is exact, else "%.2f" (tested on the stored
// single-precision value itself).
std::string formatPoints(float points);
