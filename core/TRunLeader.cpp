// The leader of a run and the run's laps and time to go.

#include <algorithm>

#include "core/TRun.h"
#include "platform/Clock.h"

std::int32_t TRun::leaderLaps() const {
  // -1 means no leader, which differs from a leader with 0 crossings.
  const TRunCompetitor* first = leader();
  return first != nullptr ? first->getCrossings() : -1;
}

std::int32_t TRun::lapsToGo() const {
  if ((runState_ & RUN_FINISHED) != 0) return 0;
  if (flagState() == 4) return totalLaps_;
  const TRunCompetitor* first = leader();
  // The first crossing only opens lap 1, so n crossings leave TOTALLAPS - n + 1 laps to drive.
  std::int64_t remaining = static_cast<std::int64_t>(totalLaps_) - leaderLaps();
  // With 10 laps, 1 crossing leaves 10, 10 crossings leave 1 and 11 leave 0.
  if (first != nullptr && first->getCrossings() > 0) ++remaining;
  remaining = std::max<std::int64_t>(remaining, 0);
  // Without a leader, leaderLaps() is -1 and the sum is one too high (11 of 10); this cap brings
  // it back.
  remaining = std::min<std::int64_t>(remaining, totalLaps_);
  return static_cast<std::int32_t>(remaining);
}

std::int32_t TRun::elapsedTime() const {
  if (waitingForFirstCompetitor_ != 0) return 0;
  const std::uint64_t start = startHitTime();
  if (start == 0) return 0;
  const std::uint64_t now = platform::nowWholeSecondMs();
  // The times are unsigned, so a start later than the clock would wrap to a huge difference.
  if (now < start) return 0;
  // Capped at INT32_MAX ms, about 24.8 days, to fit the return type.
  return static_cast<std::int32_t>(std::min<std::uint64_t>(now - start, INT32_MAX));
}

std::int32_t TRun::timeToGo() const {
  if ((runState_ & RUN_FINISHED) != 0) return 0;
  const std::int32_t elapsed = elapsedTime();
  // While the run waits for its first competitor, elapsed is 0 and the full time remains.
  return elapsed < totalTime_ ? totalTime_ - elapsed : 0;
}

std::int32_t TRun::hasPoints() const {
  return std::any_of(competitors.begin(), competitors.end(),
                     [](const TRunCompetitor* c) { return c->getPoints() != 0; })
             ? 1
             : 0;
}
