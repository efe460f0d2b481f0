#include "event/TPointsSchemas.h"

#include <cmath>
#include <cstdint>

#include "platform/TextFormat.h"

std::string formatPoints(float points) {
  const double x = points;
  // Truncation toward zero to a 32-bit integer; values beyond its range are not whole here.
  if (std::isfinite(x) && x > -2147483649.0 && x < 2147483648.0) {
    const std::int32_t whole = static_cast<std::int32_t>(x);
    if (x == whole) return platform::formatText("%d", whole);
  }
  const double tenfold = x * 10;
  if (std::isfinite(tenfold) && tenfold == std::trunc(tenfold)) return platform::formatText("%.1f", x);
  return platform::formatText("%.2f", x);
}
