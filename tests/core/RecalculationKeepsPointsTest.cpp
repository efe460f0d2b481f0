// Recalculating a run recomputes its timing from the log and nothing else: the points and
// penalties given to its competitors stay as they are, also when the log holds a warm-up
// entry (which, added live, starts a new session without them) and in a run read back from
// its files.

#include <functional>

#include "tests/core/RunFixture.h"

namespace {

constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

struct TAwarded {
  float points;
  std::int32_t laps, time, position, order, bestLap;
  bool operator==(const TAwarded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TAwarded& a) {
  return out << "points " << a.points << " laps " << a.laps << " time " << a.time << " position " << a.position
             << " order " << a.order << " best lap " << a.bestLap;
}

TAwarded awardedTo(const TRunCompetitor* c) {
  return {c->getPoints(),          c->getLapsPenalty(),  c->getTimePenalty(),
          c->getPositionPenalty(), c->getPenaltyOrder(), c->getBestLapPenalty()};
}

void award(TRunCompetitor* c, const TAwarded& a) {
  c->setPoints(a.points);
  c->setLapsPenalty(a.laps);
  c->setTimePenalty(a.time);
  c->setPositionPenalty(a.position);
  c->setPenaltyOrder(a.order);
  c->setBestLapPenalty(a.bestLap);
}

class RecalculationKeepsPoints : public RunTest {
 protected:
  void laps(std::uint64_t from) {
    for (std::uint64_t t = from; t < from + 200; t += 60) {
      pass(s(t), 101);
      pass(s(t + 7), 102);
    }
  }
  void expectAwarded(const TRun& r, const char* when) {
    SCOPED_TRACE(when);
    ASSERT_NE(r.findCompetitor(1), nullptr);
    ASSERT_NE(r.findCompetitor(2), nullptr);
    EXPECT_EQ(awardedTo(r.findCompetitor(1)), first);
    EXPECT_EQ(awardedTo(r.findCompetitor(2)), second);
  }

  // Both with a position penalty: a competitor without one has penalty order stamp 0 after
  // every classification.
  const TAwarded first{12.5f, -1, 5000, 2, 1, 300};
  const TAwarded second{7.0f, 1, 0, -1, 2, 0};
  ClockGuard clock;
};

TEST_F(RecalculationKeepsPoints, ThroughEveryRecalculationAndAReload) {
  registerCompetitor(event, 1, 11, "A", 101);
  registerCompetitor(event, 2, 22, "B", 102);
  struct Log {
    const char* what;
    std::function<void()> feed;
  };
  const Log logs[] = {
      {"a start and laps",
       [&] {
         flag(s(0), HIT_GREEN);
         laps(10);
       }},
      {"a warm-up before the start",
       [&] {
         flag(s(0), HIT_WARMUP);
         laps(10);
         flag(s(300), HIT_GREEN);
         laps(310);
       }},
      {"a second session after a warm-up",
       [&] {
         flag(s(0), HIT_GREEN);
         laps(10);
         flag(s(250), HIT_FINISH);
         flag(s(400), HIT_WARMUP);
         laps(410);
         flag(s(700), HIT_GREEN);
         laps(710);
       }},
  };
  for (const Log& log : logs) {
    SCOPED_TRACE(log.what);
    newRun();
    run->addCompetitor(1, "A");
    run->addCompetitor(2, "B");
    log.feed();
    award(run->findCompetitor(1), first);
    award(run->findCompetitor(2), second);
    ASSERT_GT(run->findCompetitor(1)->getLaps(), 0);

    run->recalculate(0);
    expectAwarded(*run, "recalculated");
    run->recalculate(1);
    expectAwarded(*run, "recalculated with saving");
    run = reload();
    expectAwarded(*run, "read back");
    run->recalculate(1);
    expectAwarded(*run, "read back and recalculated");
    EXPECT_GT(run->findCompetitor(1)->getLaps(), 0);
  }
}

}  // namespace
