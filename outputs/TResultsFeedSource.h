#pragma once
// What the results server reads from the run being timed when it rebuilds its clients'
// rows. The server calls it on the user-interface thread while it holds its own mutex, so
// an implementation may read the model but must not call back into the server.
//
// Competitors are addressed by their index in the run's result list (0 = first place).

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Tresults.h"
#include "outputs/TRunInfo.h"

class TResultsFeedSource {
 public:
  virtual ~TResultsFeedSource() = default;

  virtual TBestLap bestLap() const = 0;
  // Competitors in the run's result list, registered or not.
  virtual std::size_t competitorCount() const = 0;
  // Only registered competitors get a row; those made for unknown transponders do not.
  virtual bool isRegistered(std::size_t index) const = 0;
  // The gap of the competitor at index (>= 1) to the one at index - 1, whether that one is
  // registered or not, in the units of the run's gap values.
  virtual std::int32_t gapToPrevious(std::size_t index) const = 0;
  // Stores the competitor's feed gap, which the key "gap" reads back.
  virtual void setFeedGap(std::size_t index, std::int32_t gap) = 0;
  // The values of one key (Windows-1251) for the competitor; empty for an unknown key.
  virtual Tresults values(std::size_t index, const std::string& key) const = 0;
};
