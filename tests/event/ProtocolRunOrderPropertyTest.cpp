// A combined protocol "Круги/суммарное время" of a run under way lists the competitors as the
// run classifies them, with the gaps the run gives: for a generated race cut after every
// passing, over one run and over twenty copies of it (whose laps, sectors and times add up,
// so the order stays and every gap is twenty times the run's). Seeded: a failure names its
// seed and the passing the race was cut after.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "event/TComplexProtocol.h"
#include "event/TSportEvent.h"
#include "sim/SimScript.h"
#include "tests/event/ProtocolFixture.h"

namespace {

using protocoltest::kT0;
using protocoltest::ProtocolRows;

constexpr std::int32_t kSortLapsTime = 1;

class ProtocolRunOrder : public ProtocolRows {
 protected:
  void SetUp() override {
    ProtocolRows::SetUp();
    // Registered, so that one competitor is one row over every copy of the run.
    for (std::int32_t id = 1; id <= 12; ++id) registerCompetitor(id, 1 + id % 2, 100 + id);
  }

  TRun* startRun(const std::string& name) {
    TRun* run = event->addRun(group, name);
    run->hitCount();
    run->setSortMode(kSortLapsTime);
    return run;
  }

  // Feeds one played event to the run as the run window takes it; false for what is no entry.
  static bool feed(TRun& run, const sim::SimEvent& played) {
    if (played.kind != sim::SimEvent::Kind::Passing) return false;
    const auto time = static_cast<std::int64_t>(kT0) + played.at;
    const ControllerPassing& p = played.passing;
    if (p.transponder == TRANSPONDER_SIGNAL) {
      const bool start = p.kind == 1 || p.kind == 4;
      run.addHit(time, 0, start ? HIT_GREEN : HIT_FINISH, "", 0, 0, 0, 0);
    } else {
      run.addHit(time, static_cast<std::uint32_t>(p.transponder), HIT_PASSING, "", 0, 0, p.kind, 0);
    }
    run.sortCompetitors();
    return true;
  }

  // The protocol's rows against the run's classification: the same competitors in the same
  // order, each gap `copies` times the run's. Empty when they agree.
  static std::string disagreement(const TComplexProtocol& protocol, const TRun& run, std::int32_t copies) {
    std::ostringstream out;
    const std::vector<TPC*>& rows = protocol.rows();
    if (rows.size() != run.classification.size()) {
      out << rows.size() << " rows for " << run.classification.size() << " competitors";
      return out.str();
    }
    const TRunCompetitor* leader = run.competitors.empty() ? nullptr : run.competitors.front();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const TRunCompetitor& c = *run.classification[i];
      const std::int64_t runGap = std::int64_t{c.competitorGap(kSortLapsTime, leader)} * copies;
      if (rows[i]->registeredId != c.getId() || rows[i]->gap != runGap) {
        out << "place " << i + 1 << ": the run has competitor " << c.getId() << " (" << c.getLaps() << " laps, gap "
            << runGap << "), the protocol " << rows[i]->registeredId << " (" << rows[i]->lapCount() << " laps, gap "
            << rows[i]->gap << ")";
        return out.str();
      }
    }
    return {};
  }
};

TEST_F(ProtocolRunOrder, OneRunCutAfterAnyPassingIsListedInItsOwnOrder) {
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TRun* run = startRun("race " + std::to_string(seed));
    TComplexProtocol protocol(event.get());
    protocol.addSourceRun(run);
    protocol.setSortMode(kSortLapsTime);
    const std::vector<sim::SimEvent> race = sim::generateRace(seed, {});
    std::size_t passings = 0;
    for (const sim::SimEvent& played : race) {
      if (!feed(*run, played)) continue;
      ++passings;
      protocol.collectResults();
      const std::string wrong = disagreement(protocol, *run, 1);
      ASSERT_TRUE(wrong.empty()) << "cut after passing " << passings << ": " << wrong;
    }
    EXPECT_GT(passings, 400u);
    EXPECT_EQ(protocol.rows().size(), 12u);
  }
}

TEST_F(ProtocolRunOrder, TwentyCopiesOfARunCutAnywhereAreListedInItsOrderWithTwentyfoldGaps) {
  constexpr std::int32_t kCopies = 20;
  for (const std::uint32_t seed : {6u, 7u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<TRun*> runs;
    TComplexProtocol protocol(event.get());
    protocol.setSortMode(kSortLapsTime);
    for (std::int32_t i = 0; i < kCopies; ++i) {
      runs.push_back(startRun("copy " + std::to_string(i)));
      protocol.addSourceRun(runs.back());
    }
    const std::vector<sim::SimEvent> race = sim::generateRace(seed, {});
    std::size_t passings = 0;
    for (const sim::SimEvent& played : race) {
      bool fed = false;
      for (TRun* run : runs) fed = feed(*run, played);
      if (!fed) continue;
      // Every seventh cut: twenty runs are fed every passing, and seven is prime to the laps.
      if (++passings % 7 != 0) continue;
      protocol.collectResults();
      const std::string wrong = disagreement(protocol, *runs.front(), kCopies);
      ASSERT_TRUE(wrong.empty()) << "cut after passing " << passings << ": " << wrong;
    }
    EXPECT_EQ(protocol.rows().size(), 12u);
  }
}

}  // namespace
