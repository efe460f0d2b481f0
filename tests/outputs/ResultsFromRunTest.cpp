// The results server fed from a timed run the way the run window feeds it, read by a client
// over loopback: the run summary, the best lap, one row per registered competitor with its
// class from the event, and feed gaps measured against the place before, registered or not.

#include <gtest/gtest.h>

#include <memory>

#include "event/TGroup.h"
#include "outputs/ResultsJson.h"
#include "outputs/ResultsSender.h"
#include "outputs/TRunFeedSource.h"
#include "tests/core/RunFixture.h"
#include "tests/outputs/ResultsFeedTestClient.h"

namespace {

using platform::ansi;

constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

TCompetitorInfo* registerInClass(TSportEvent& event, std::int32_t id, std::int32_t number, const std::string& name,
                                 std::int32_t transponder, std::int32_t classId) {
  TCompetitorInfo* info = registerCompetitor(event, id, number, name, transponder);
  info->setClassId(classId);
  return info;
}

class ResultsFromRun : public ::testing::Test {
 protected:
  // A race of group "Группа А", run "Финал", 10 laps: competitors of transponders 11, 22, an
  // unregistered 33 and 44, classified in that order (11 ahead by a lap), then a yellow flag.
  void SetUp() override {
    auto* juniors = new TClassInfo(u"Юниоры", 4);
    auto* adults = new TClassInfo(u"Взрослые гонщики", 5);
    event.appendClass(juniors);
    event.appendClass(adults);
    registerInClass(event, 1, 7, "Иванов", 11, 4);
    registerInClass(event, 2, 12, "Ким", 22, 5);
    registerInClass(event, 3, 3, "Дронов", 44, 9);  // a class the event does not have
    run = std::make_unique<TRun>(1, ansi("Финал"), dir.path().string(), &event, &group);
    run->hitCount();
    run->setSortMode(SORT_LAPS_TIME);
    run->setTotalLaps(10);
    run->setFinishMode(1);

    auto pass = [&](std::uint64_t second, std::uint32_t transponder) {
      run->addHit(static_cast<std::int64_t>(s(second)), transponder, HIT_PASSING, "", 1, 0, 0, 0);
    };
    run->addHit(static_cast<std::int64_t>(s(0)), 0, HIT_GREEN, "", 1, 0, 0, 0);
    pass(10, 11);
    pass(12, 22);
    pass(15, 33);
    pass(20, 44);
    pass(70, 11);
    pass(73, 22);
    pass(80, 33);
    pass(81, 44);
    pass(128, 11);
    run->addHit(static_cast<std::int64_t>(s(150)), 0, HIT_YELLOW, "", 1, 0, 0, 0);
    clock.clock.setSystemMs(s(200));

    a = byTransponder(11);
    b = byTransponder(22);
    unknown = byTransponder(33);
    d = byTransponder(44);
    ASSERT_TRUE(a && b && unknown && d);
    ASSERT_LT(unknown->getId(), 0);
    // What the classification leaves.
    run->competitors = {a, b, unknown, d};
    run->classification = {a, b, unknown, d};
    run->bestLapList = {a, b, d, unknown};
    for (std::int32_t i = 0; i < 4; ++i) {
      run->competitors[static_cast<std::size_t>(i)]->setPosition(i + 1);
      run->competitors[static_cast<std::size_t>(i)]->setGapLeader(a);
    }
  }

  TRunCompetitor* byTransponder(std::uint32_t transponder) const {
    for (TRunCompetitor* c : run->competitors) {
      if (c->getTransponder() == transponder) return c;
    }
    return nullptr;
  }

  ClockGuard clock;
  TempDir dir;
  TSportEvent event;
  Vantor::TGroup group{1, ansi("Группа А"), dir.path().string(), &event};
  std::unique_ptr<TRun> run;
  TRunCompetitor* a = nullptr;
  TRunCompetitor* b = nullptr;
  TRunCompetitor* unknown = nullptr;
  TRunCompetitor* d = nullptr;
};

TEST_F(ResultsFromRun, SummaryAndRowsReachAClient) {
  TPostRecorder posts;
  ResultsSender server(posts.callback(), 0);
  ASSERT_TRUE(waitUntil([&] { return server.port() != 0; }));
  TFeedTestClient client(server.port());
  ASSERT_TRUE(
      client.sendText("[\"pos\",\"num\",\"name\",\"short_class_name\",\"gap\",\"diff\",\"laps_count\","
                      "\"best_lap_time\",\"last_lap_time_1\"]"));
  ASSERT_TRUE(posts.waitForCount(2));

  // The run window's answer to the message, and its once-a-second summary.
  server.setRunInfo(*run);
  server.setResults(*run);

  auto refresh = client.readUntil("REFRESH", [](const auto& f) { return f.body.find("Финал") != std::string::npos; });
  ASSERT_TRUE(refresh);
  EXPECT_EQ(refresh->body,
            "{\"eventName\":\"\",\"runName\":\"Группа А       Финал\",\"flagState\":1,\"sortType\":1,"
            "\"elapsedTime\":200000,\"timeToGo\":0,\"lapsToGo\":8,\"totalLaps\":10,\"currentLap\":3,\"finishType\":1}");
  EXPECT_LT(refresh->count, refresh->body.size());

  auto update = client.readUntil("UPDATE", [](const auto& f) { return f.body.find("\"pos\"") != std::string::npos; });
  ASSERT_TRUE(update);
  // 33 is nobody's: no row, but 44 is measured against it (one second behind at the line).
  EXPECT_EQ(
      update->body,
      "{\"bestLapTime\":\"58000\",\"bestLapName\":\"7 - Иванов\",\"results\":["
      "{\"best_lap_time\":{\"0\":\"58000\",\"1\":\"totalBest\"},\"diff\":{\"0\":\"0\"},\"gap\":{\"0\":\"0\"},"
      "\"laps_count\":{\"0\":\"2\"},\"last_lap_time_1\":{\"0\":\"58000\",\"1\":\"totalBest\"},"
      "\"name\":{\"0\":\"Иванов\"},\"num\":{\"0\":\"7\"},\"pos\":{\"0\":\"1\"},\"short_class_name\":{\"0\":\"Ю\"}},"
      "{\"best_lap_time\":{\"0\":\"61000\",\"1\":\"personalBest\"},\"diff\":{\"0\":\"-1\"},\"gap\":{\"0\":\"-1\"},"
      "\"laps_count\":{\"0\":\"1\"},\"last_lap_time_1\":{\"0\":\"61000\",\"1\":\"personalBest\"},"
      "\"name\":{\"0\":\"Ким\"},\"num\":{\"0\":\"12\"},\"pos\":{\"0\":\"2\"},\"short_class_name\":{\"0\":\"Вг\"}},"
      "{\"best_lap_time\":{\"0\":\"61000\",\"1\":\"personalBest\"},\"diff\":{\"0\":\"-1\"},\"gap\":{\"0\":\"1000\"},"
      "\"laps_count\":{\"0\":\"1\"},\"last_lap_time_1\":{\"0\":\"61000\",\"1\":\"personalBest\"},"
      "\"name\":{\"0\":\"Дронов\"},\"num\":{\"0\":\"3\"},\"pos\":{\"0\":\"4\"},\"short_class_name\":{\"0\":\"\"}}"
      "]}");
  EXPECT_EQ(update->count, resultsfeed::utf16Length(update->body));

  server.terminate();
  server.waitFor();
}

TEST_F(ResultsFromRun, NoBestLapWhileTheListIsEmpty) {
  run->bestLapList.clear();
  EXPECT_EQ(TRunFeedSource::bestLapOf(*run), TBestLap{});
  run->bestLapList = {b};
  EXPECT_EQ(TRunFeedSource::bestLapOf(*run), (TBestLap{61000, u"12 - Ким"}));
  // Nobody classified: the current lap is -1.
  run->classification.clear();
  EXPECT_EQ(TRunFeedSource::runInfo(*run).currentLap, -1);
}

}  // namespace
