#pragma once
// Fixtures of the combined-protocol tests: an event in a temporary folder with classes A
// and B, real runs fed with passings, and the two heats of the merge.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "event/TComplexProtocol.h"
#include "event/TSportEvent.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "tests/TempDir.h"

namespace protocoltest {


inline constexpr std::uint64_t kT0 = 1709294400000ULL;  // a whole second
inline constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

class ProtocolRows : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.setSystemMs(kT0);
    platform::setClock(&clock);
    TRun::resetSaveCounter();
    event = std::make_unique<TSportEvent>("E", std::filesystem::path(), nullptr, (dir.path() / "ev").string());
    event->appendClass(new TClassInfo(u"A", 1));
    event->appendClass(new TClassInfo(u"B", 2));
    group = event->addGroup("G");
  }
  void TearDown() override {
    event.reset();
    platform::setClock(nullptr);
  }

  void registerCompetitor(std::int32_t id, std::int32_t classId, std::int32_t transponder) {
    auto* info = new TCompetitorInfo(id);
    info->setNumber(id * 10);
    info->setName(platform::utf8ToUtf16("R" + std::to_string(id)));
    info->setClassId(classId);
    info->setTransponder(transponder);
    event->appendCompetitor(info);
  }

  TRun* newRun(const std::string& name) {
    TRun* run = event->addRun(group, name);
    run->hitCount();
    run->addHit(static_cast<std::int64_t>(s(0)), 0, HIT_GREEN, "", 1, 0, 0, 0);
    return run;
  }

  static TRunHit* pass(TRun* run, std::uint64_t t, std::uint32_t transponder, std::uint16_t kind = 0) {
    return run->addHit(static_cast<std::int64_t>(t), transponder, HIT_PASSING, "", 1, 0, kind, 0);
  }
  // Laps of the given lengths (seconds), starting with a crossing at `from`.
  static void laps(TRun* run, std::uint32_t transponder, std::uint64_t from, std::initializer_list<std::uint64_t> lengths) {
    pass(run, s(from), transponder);
    for (std::uint64_t length : lengths) pass(run, s(from += length), transponder);
  }
  static TRunCompetitor* byTransponder(TRun* run, std::uint32_t transponder) {
    for (TRunCompetitor* c : run->competitors) {
      if (c->getTransponder() == transponder) return c;
    }
    return nullptr;
  }
  static void exclude(TRun* run, TRunHit* hit) {
    hit->flags |= HIT_EXCLUDED;
    run->replayHit(hit);
  }

  TComplexProtocol& protocolOver(std::initializer_list<TRun*> runs, std::int32_t sortMode, std::int32_t split = 0) {
    TComplexProtocol* p = event->addProtocol("P");
    for (TRun* run : runs) p->addSourceRun(run);
    p->setSortMode(sortMode);
    p->setSplitClasses(split);
    p->collectResults();
    return *p;
  }

  static std::vector<std::string> names(const std::vector<TPC*>& rows) {
    std::vector<std::string> out;
    for (const TPC* row : rows) out.push_back(row->name);
    return out;
  }

  platform::TManualClock clock;
  TempDir dir;
  std::unique_ptr<TSportEvent> event;
  Vantor::TGroup* group = nullptr;
};

// The fixture of the merge: two heats; registered 5 (class A) and 6 (class B) in both, 7
// (class A) in the first only; free competitor 5 in both; an unknown transponder in each heat
// under the same run-local id. The second heat is run backwards over two sector loops.
class ProtocolMerge : public ProtocolRows {
 protected:
  void SetUp() override {
    ProtocolRows::SetUp();
    registerCompetitor(5, 1, 105);
    registerCompetitor(6, 2, 106);
    registerCompetitor(7, 1, 107);

    heat1 = newRun("heat 1");
    laps(heat1, 105, 10, {60, 55, 60});
    laps(heat1, 106, 11, {64, 65});
    laps(heat1, 901, 14, {76});  // unknown, the third competitor of the heat
    laps(heat1, 107, 12, {60});
    TRunHit* fast = pass(heat1, s(120), 107);  // 48 s, excluded
    laps(heat1, 905, 13, {67});                // the free competitor
    exclude(heat1, fast);
    freeIn(heat1);
    TRunCompetitor* r5 = byTransponder(heat1, 105);
    r5->setQualificationLaps(2, 2, {});  // only lap 3 counts
    r5->setBestLapPenalty(1000);
    r5->setLapsPenalty(-1);
    r5->setTimePenalty(5000);
    r5->setPoints(10);
    TRunCompetitor* r6 = byTransponder(heat1, 106);
    r6->setQualificationLaps(3, 0, {1});
    r6->setPositionPenalty(2);
    r6->setPenaltyOrder(7);
    r6->setPoints(8);
    byTransponder(heat1, 107)->setTimePenalty(2000);
    byTransponder(heat1, 107)->setPoints(6);
    byTransponder(heat1, 905)->setQualificationLaps(1, 1, {});
    byTransponder(heat1, 905)->setPoints(5);

    heat2 = newRun("heat 2");
    // Loop 2 before loop 1: the heat is run backwards. Lap 1: 20 + 25 + 15; lap 2 (excluded):
    // 16 + 24 + 12; lap 3: 22 + 23 + 15.
    pass(heat2, s(10), 105);
    pass(heat2, s(30), 105, 0x20);
    pass(heat2, s(55), 105, 0x10);
    pass(heat2, s(70), 105);
    pass(heat2, s(86), 105, 0x20);
    pass(heat2, s(110), 105, 0x10);
    TRunHit* excluded = pass(heat2, s(122), 105);
    pass(heat2, s(144), 105, 0x20);
    pass(heat2, s(167), 105, 0x10);
    pass(heat2, s(182), 105);
    laps(heat2, 106, 12, {63});
    laps(heat2, 902, 15, {80});  // another unknown, the third competitor of this heat too
    laps(heat2, 905, 13, {64});
    exclude(heat2, excluded);
    freeIn(heat2);
    byTransponder(heat2, 105)->setName("R5 later");
    byTransponder(heat2, 105)->setPoints(10);
    byTransponder(heat2, 106)->setPoints(7);
  }

  // The competitor of transponder 905 is free competitor 5.
  void freeIn(TRun* run) {
    TRunCompetitor* c = byTransponder(run, 905);
    ASSERT_NE(c, nullptr);
    c->freeCompetitorId = 5;
    c->setName("Free five");
  }

  const TPC* rowOf(const TComplexProtocol& p, const std::string& name) const {
    for (const TPC* row : p.rows()) {
      if (row->name == name) return row;
    }
    return nullptr;
  }

  TRun* heat1 = nullptr;
  TRun* heat2 = nullptr;
};

}  // namespace protocoltest
