#pragma once
// Shared helpers of the timing-core tests: an event with registrations, a run in a temporary
// event folder, a manual clock, and short ways to feed passings and flag entries.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/TRun.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/RecordFile.h"
#include "tests/TempDir.h"

// 2024-03-01 12:00:00 UTC, a whole second.
constexpr std::uint64_t kT0 = 1709294400000ULL;

inline TCompetitorInfo* registerCompetitor(TSportEvent& event, std::int32_t id, std::int32_t number,
                                           const std::string& utf8Name, std::int32_t transponder,
                                           const std::string& utf8Model = "Kart") {
  auto* info = new TCompetitorInfo(id);
  info->setNumber(number);
  info->setName(platform::utf8ToUtf16(utf8Name));
  info->setModel(platform::utf8ToUtf16(utf8Model));
  info->setTransponder(transponder);
  event.appendCompetitor(info);
  return info;
}

// Installs a manual clock for the test's lifetime.
class ClockGuard {
 public:
  ClockGuard() {
    clock.setSystemMs(kT0);
    platform::setClock(&clock);
  }
  ~ClockGuard() { platform::setClock(nullptr); }
  platform::TManualClock clock;
};

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override { TRun::resetSaveCounter(); }

  // A fresh run (a new id each time) in the temporary event folder; its (empty) hits are loaded.
  TRun& newRun() {
    run.reset();
    run = std::make_unique<TRun>(++lastRunId, "run", dir.path().string(), &event, nullptr);
    run->hitCount();
    return *run;
  }

  // A run read back from the run block and hits file of the current one (which is
  // destroyed first, as closing an event does).
  std::unique_ptr<TRun> reload() {
    platform::TRecordWriter writer;
    run->saveRun(&writer);
    const std::int32_t id = run->getRunId();
    run.reset();
    return readBack(writer.bytes(), id);
  }

  std::unique_ptr<TRun> readBack(const std::string& block, std::int32_t id) {
    auto copy = std::make_unique<TRun>(id, "run", dir.path().string(), &event, nullptr);
    platform::TRecordReader reader(block);
    std::string_view first;
    reader.next(first);  // "RUNID:" is the group reader's
    copy->loadRun(reader);
    copy->hitCount();
    return copy;
  }

  TRunHit* pass(std::uint64_t t, std::uint32_t transponder, std::uint16_t kind = 0, std::int32_t value = 0) {
    return run->addHit(static_cast<std::int64_t>(t), transponder, HIT_PASSING, "", 1, value, kind, 0);
  }
  TRunHit* flag(std::uint64_t t, std::uint32_t flags, const std::string& text = "") {
    return run->addHit(static_cast<std::int64_t>(t), 0, flags, text, 1, 0, 0, 0);
  }
  TRunHit* manual(std::uint64_t t, std::uint32_t transponder) {
    return run->addHit(static_cast<std::int64_t>(t), transponder, HIT_MANUAL_PASSING, "", 1, 0, 0, 0);
  }
  TRunCompetitor* byTransponder(std::uint32_t transponder) const {
    for (TRunCompetitor* c : run->competitors) {
      if (c->getTransponder() == transponder) return c;
    }
    return nullptr;
  }

  TempDir dir;
  TSportEvent event;
  std::unique_ptr<TRun> run;
  std::int32_t lastRunId = 0;
};
