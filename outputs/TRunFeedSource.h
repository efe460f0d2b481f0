#pragma once
// The run being timed as the results server reads it. Rows follow the run's result list
// (TRun::getCompetitor order); only registered competitors (id 0 or more) get one; a
// competitor's class is that of its registration in the run's event. The best-lap holder is
// the first of the run's best-lap list. User-interface thread only, like the run itself;
// the run must outlive the source.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "outputs/TResultsFeedSource.h"
#include "outputs/TRunInfo.h"

class TClassInfo;
class TRun;
class TRunCompetitor;

class TRunFeedSource : public TResultsFeedSource {
 public:
  explicit TRunFeedSource(TRun& run);

  // The summary that REFRESH carries: group and run name, flag, clock, laps, modes.
  static TRunInfo runInfo(const TRun& run);
  // The holder's best lap (ms, without penalty) and "<number> - <name>"; empty when the
  // run's best-lap list is.
  static TBestLap bestLapOf(const TRun& run);

  TBestLap bestLap() const override;
  std::size_t competitorCount() const override;
  bool isRegistered(std::size_t index) const override;
  std::int32_t gapToPrevious(std::size_t index) const override;
  void setFeedGap(std::size_t index, std::int32_t gap) override;
  Tresults values(std::size_t index, const std::string& key) const override;

 private:
  TRunCompetitor& competitor(std::size_t index) const;
  // Looked up once per competitor: every client asks for the same rows.
  const TClassInfo* classOf(std::size_t index) const;

  TRun& run_;
  const TRunCompetitor* bestLapHolder_;
  mutable std::vector<std::optional<const TClassInfo*>> classes_;
};
