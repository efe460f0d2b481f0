#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "outputs/ResultsJson.h"
#include "outputs/ResultsSender.h"
#include "platform/Cp1251.h"
#include "platform/DebugOutput.h"
#include "platform/TcpSocket.h"
#include "tests/outputs/ResultsFeedTestClient.h"

using platform::ansi;

namespace {

const std::string kEmptyRefresh =
    "{\"eventName\":\"\",\"runName\":\"\",\"flagState\":0,\"sortType\":0,\"elapsedTime\":0,\"timeToGo\":0,"
    "\"lapsToGo\":0,\"totalLaps\":0,\"currentLap\":0,\"finishType\":0}";

std::unique_ptr<ResultsSender> startServer(TPostRecorder& posts,
                                           std::size_t backlogLimit = ResultsSender::kDefaultBacklogLimit) {
  auto server = std::make_unique<ResultsSender>(posts.callback(), 0, backlogLimit);
  EXPECT_TRUE(waitUntil([&] { return server->port() != 0; }));
  return server;
}

// A field of registered competitors with a few values each; the best lap time tells
// updates apart.
TFakeFeedSource field(int competitors, std::int32_t bestLapTime) {
  TFakeFeedSource source;
  source.best = TBestLap::ofHolder(bestLapTime, "7", ansi("Сидоров"));
  for (int i = 0; i < competitors; ++i) {
    TFakeCompetitor c;
    c.values["pos"] = {std::int32_t{i + 1}};
    c.values["num"] = {std::int32_t{100 + i}};
    c.values["name"] = {ansi("Пилот №" + std::to_string(i) + " \"Быстрый\" / гонщик команды «Вектор»")};
    c.values["team"] = {std::u16string(u"Команда «Вектор» / Санкт-Петербург")};
    c.values["best_lap_time"] = {std::uint32_t(60000 + i), std::u16string(i == 0 ? u"totalBest" : u"personalBest")};
    source.competitors.push_back(c);
  }
  return source;
}

// Reads the UPDATE that the server sends after the client's key list took effect.
std::optional<TFeedTestClient::TFrame> nextUpdate(TFeedTestClient& client) {
  return client.readUntil("UPDATE", [](const auto&) { return true; });
}

std::string bestLapMarker(std::int32_t time) { return "{\"bestLapTime\":\"" + std::to_string(time) + "\""; }

// Send seam for the fault tests: the real call, or one that takes little at a time,
// fails, or never takes anything.
enum class SendMode { Real, Trickle, Fail, Block };
std::atomic<SendMode> sendMode{SendMode::Real};
std::atomic<int> sendCalls{0};

ssize_t seamSend(int fd, const void* buf, size_t len, int flags) {
  switch (sendMode.load()) {
    case SendMode::Trickle:
      if (sendCalls++ % 3 == 2) {
        errno = EAGAIN;
        return -1;
      }
      return ::send(fd, buf, len < 1000 ? len : 1000, flags);
    case SendMode::Fail:
      errno = EPIPE;
      return -1;
    case SendMode::Block:
      errno = EAGAIN;
      return -1;
    case SendMode::Real:
      break;
  }
  return ::send(fd, buf, len, flags);
}

// Installs the seam for one test; declared before the server, so it outlives it.
struct SendSeam {
  explicit SendSeam(SendMode mode) {
    sendMode = mode;
    platform::netOps().send = seamSend;
  }
  ~SendSeam() {
    platform::resetNetOps();
    sendMode = SendMode::Real;
  }
};

}  // namespace

TEST(ResultsSender, NewClientGetsRefreshThenRowsForItsKeys) {
  TPostRecorder posts;
  auto server = startServer(posts);
  TFeedTestClient client(server->port());
  ASSERT_TRUE(client.connected());

  // Before any summary: two empty strings and eight zeros, sent before the client says anything.
  auto refresh = client.readFrame();
  ASSERT_TRUE(refresh);
  EXPECT_EQ(refresh->kind, "REFRESH");
  EXPECT_EQ(refresh->body, kEmptyRefresh);
  ASSERT_TRUE(posts.waitForCount(1));

  TFakeFeedSource source;
  source.competitors.resize(2);
  source.competitors[0].values["pos"] = {std::int32_t{1}};
  source.competitors[0].values[ansi("имя")] = {std::u16string(u"Значение")};
  server->setRows(source);
  auto update = nextUpdate(client);
  ASSERT_TRUE(update);
  // No keys yet: one empty object per row.
  EXPECT_EQ(update->body, "{\"bestLapTime\":\"0\",\"bestLapName\":\"\",\"results\":[{},{}]}");

  // A key named twice is one member; members come in ordinal order; keys reach the
  // source as Windows-1251.
  ASSERT_TRUE(client.sendText("[\"pos\",\"имя\",\"num\",\"pos\"]"));
  ASSERT_TRUE(posts.waitForCount(2));
  server->setRows(source);
  update = nextUpdate(client);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->body,
            "{\"bestLapTime\":\"0\",\"bestLapName\":\"\",\"results\":["
            "{\"num\":{},\"pos\":{\"0\":\"1\"},\"имя\":{\"0\":\"Значение\"}},{\"num\":{},\"pos\":{},\"имя\":{}}]}");
  EXPECT_EQ(update->count, resultsfeed::utf16Length(update->body));

  TRunInfo info;
  info.runName = TRunInfo::makeRunName(ansi("Группа А"), ansi("Финал"));
  info.totalLaps = 12;
  server->setRunSummary(info, TBestLap{});
  refresh = client.readUntil("REFRESH", [](const auto&) { return true; });
  ASSERT_TRUE(refresh);
  EXPECT_EQ(refresh->body, resultsfeed::refreshBody(info));
  // Cyrillic letters take two bytes but count one.
  EXPECT_LT(refresh->count, refresh->body.size());
  EXPECT_EQ(posts.others(), 0);
}

TEST(ResultsSender, RowsForRegisteredCompetitorsWithGapToThePlaceBefore) {
  TPostRecorder posts;
  auto server = startServer(posts);
  TFeedTestClient client(server->port());
  ASSERT_TRUE(client.sendText("[\"gap\",\"num\"]"));
  ASSERT_TRUE(posts.waitForCount(2));

  TFakeFeedSource source;
  source.best = TBestLap::ofHolder(59876, "12", ansi("Ким"));
  const std::int32_t gaps[] = {999, 500, 700, -2};
  const bool registered[] = {true, false, true, true};
  for (int i = 0; i < 4; ++i) {
    TFakeCompetitor c;
    c.registered = registered[i];
    c.gapToPrevious = gaps[i];
    c.values["num"] = {std::int32_t{10 + i}};
    source.competitors.push_back(c);
  }
  server->setRows(source);
  // The first place has no gap; the unregistered competitor gets no row but the one after
  // it is measured against it.
  EXPECT_EQ(source.feedGapsSet, (std::vector<std::pair<std::size_t, std::int32_t>>{{0, 0}, {2, 700}, {3, -2}}));
  auto update = nextUpdate(client);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->body,
            "{\"bestLapTime\":\"59876\",\"bestLapName\":\"12 - Ким\",\"results\":["
            "{\"gap\":{\"0\":\"0\"},\"num\":{\"0\":\"10\"}},{\"gap\":{\"0\":\"700\"},\"num\":{\"0\":\"12\"}},"
            "{\"gap\":{\"0\":\"-2\"},\"num\":{\"0\":\"13\"}}]}");
}

TEST(ResultsSender, RowsHoldEachKeyOnceAndNoMoreKeysThanTheLimit) {
  TPostRecorder posts;
  auto server = startServer(posts);
  TFeedTestClient client(server->port());
  // "num" twice, then a thousand more keys than any table has columns.
  std::string list = "[\"num\",\"num\"";
  for (int k = 0; k < 1000; ++k) list += ",\"k" + std::to_string(1000 + k) + "\"";
  list += "]";
  ASSERT_TRUE(client.sendText(list));
  ASSERT_TRUE(posts.waitForCount(2));

  TFakeFeedSource source;
  TFakeCompetitor c;
  c.values["num"] = {std::int32_t{7}};
  source.competitors.push_back(c);
  server->setRows(source);
  auto update = nextUpdate(client);
  ASSERT_TRUE(update);
  std::size_t members = 0;
  for (std::size_t at = update->body.find(":{"); at != std::string::npos; at = update->body.find(":{", at + 1)) {
    ++members;
  }
  EXPECT_EQ(members, ResultsSender::kMaxKeysPerClient);
  EXPECT_NE(update->body.find("\"num\":{\"0\":\"7\"}"), std::string::npos);
  EXPECT_NE(update->body.find("\"k1254\""), std::string::npos);
  EXPECT_EQ(update->body.find("\"k1255\""), std::string::npos);
}

TEST(ResultsSender, ClientsWithTheSameKeysShareOneBuildOfTheirRows) {
  TPostRecorder posts;
  auto server = startServer(posts);
  TFeedTestClient a(server->port());
  TFeedTestClient b(server->port());
  TFeedTestClient c(server->port());
  ASSERT_TRUE(a.sendText("[\"pos\",\"num\"]"));
  ASSERT_TRUE(b.sendText("[\"num\",\"pos\",\"num\"]"));  // the same keys, in another order
  ASSERT_TRUE(c.sendText("[\"name\"]"));
  ASSERT_TRUE(posts.waitForCount(6));

  TFakeFeedSource source = field(2, 777);
  server->setRows(source);
  std::multiset<std::string> asked(source.keysAsked.begin(), source.keysAsked.end());
  EXPECT_EQ(asked, (std::multiset<std::string>{"name", "name", "num", "num", "pos", "pos"}));
  EXPECT_EQ(source.feedGapsSet.size(), 2u);

  auto forA = nextUpdate(a);
  auto forB = nextUpdate(b);
  auto forC = nextUpdate(c);
  ASSERT_TRUE(forA && forB && forC);
  EXPECT_EQ(forA->body,
            "{\"bestLapTime\":\"777\",\"bestLapName\":\"7 - Сидоров\",\"results\":["
            "{\"num\":{\"0\":\"100\"},\"pos\":{\"0\":\"1\"}},{\"num\":{\"0\":\"101\"},\"pos\":{\"0\":\"2\"}}]}");
  EXPECT_EQ(forB->body, forA->body);
  EXPECT_NE(forC->body.find("\"name\":{\"0\":\"Пилот №1"), std::string::npos);
  EXPECT_EQ(forC->body.find("\"pos\""), std::string::npos);
}

namespace {

// The UPDATE a new server sends its one client with these keys after one setRows.
std::string freshUpdateBody(TFakeFeedSource source, const std::string& keys) {
  TPostRecorder posts;
  auto server = startServer(posts);
  TFeedTestClient client(server->port());
  EXPECT_TRUE(client.sendText(keys));
  EXPECT_TRUE(posts.waitForCount(2));
  server->setRows(source);
  auto update = nextUpdate(client);
  return update ? update->body : std::string("no UPDATE");
}

}  // namespace

TEST(ResultsSender, RowsRebuiltForTheSameKeysMatchRowsBuiltAfresh) {
  // The server keeps its last rows and writes the next ones over them: after every step the
  // client must read exactly what a new server would send, whatever changed in between.
  const std::string keys = R"(["name","num","pos","best_lap_time","gap"])";
  std::vector<std::pair<const char*, TFakeFeedSource>> steps;
  steps.emplace_back("a field of three", field(3, 700));
  {
    TFakeFeedSource s = field(3, 690);
    s.competitors[0].values["name"] = {ansi("Ким")};                       // a shorter text
    s.competitors[1].values["num"] = {std::u16string(u"101А")};            // another kind of value
    s.competitors[2].values["best_lap_time"] = {std::uint32_t{59000}};     // fewer values
    s.competitors[0].values.erase("pos");                                  // none at all
    s.competitors[2].values["pos"] = {std::int32_t{3}, std::int32_t{-1}};  // more values
    s.competitors[1].gapToPrevious = 1234;
    steps.emplace_back("values changed in kind and number", s);
  }
  {
    TFakeFeedSource s = field(3, 680);
    s.competitors[0].registered = false;
    steps.emplace_back("one competitor fewer registered", s);
  }
  steps.emplace_back("a larger field", field(6, 650));
  steps.emplace_back("no competitors", field(0, 640));
  steps.emplace_back("a field again", field(2, 630));

  TPostRecorder posts;
  auto server = startServer(posts);
  TFeedTestClient client(server->port());
  ASSERT_TRUE(client.sendText(keys));
  ASSERT_TRUE(posts.waitForCount(2));
  for (auto& [what, source] : steps) {
    SCOPED_TRACE(what);
    const std::string expected = freshUpdateBody(source, keys);
    server->setRows(source);
    // Each step's best lap differs, so an earlier frame is never taken for this one.
    const std::string marker = expected.substr(0, expected.find(','));
    auto update = client.readUntil("UPDATE", [&marker](const auto& f) { return f.body.starts_with(marker); });
    ASSERT_TRUE(update);
    EXPECT_EQ(update->body, expected);
  }
}

TEST(ResultsSender, UpdatesMadeWhileRowsAreRewrittenEachShowOneWholeState) {
  // Rows set as fast as they come while the worker makes frames of earlier ones: two sets of
  // rows take turns, and neither may be written while a frame is made of it. Every UPDATE must
  // be exactly one of the states set, never a mixture, and the last must arrive.
  const std::string keys = R"(["name","num","pos","best_lap_time","gap"])";
  const std::vector<TFakeFeedSource> states = {field(150, 500), field(120, 501), field(180, 502), field(0, 503)};
  const TFakeFeedSource final = field(90, 599);
  std::map<std::string, std::string> expected;  // best-lap marker -> body
  for (const TFakeFeedSource& state : {states[0], states[1], states[2], states[3], final}) {
    const std::string body = freshUpdateBody(state, keys);
    expected.emplace(body.substr(0, body.find(',')), body);
  }
  ASSERT_EQ(expected.size(), states.size() + 1);

  TPostRecorder posts;
  auto server = startServer(posts);
  TFeedTestClient client(server->port());
  ASSERT_TRUE(client.sendText(keys));
  ASSERT_TRUE(posts.waitForCount(2));
  constexpr int kSets = 400;
  std::thread setter([&] {
    for (int i = 0; i < kSets; ++i) {
      TFakeFeedSource state = states[static_cast<std::size_t>(i) % states.size()];
      server->setRows(state);
      if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    TFakeFeedSource state = final;
    server->setRows(state);
  });
  int updates = 0;
  bool whole = true;
  auto last = client.readUntil("UPDATE", [&](const auto& f) {
    ++updates;
    const auto known = expected.find(f.body.substr(0, f.body.find(',')));
    whole = whole && known != expected.end() && known->second == f.body;
    return !whole || f.body.starts_with(bestLapMarker(599));
  });
  setter.join();
  EXPECT_TRUE(whole) << "UPDATE " << updates << " is none of the states set";
  ASSERT_TRUE(last);
  EXPECT_GT(updates, 1);
}

TEST(ResultsSender, AnswersDiscoveryProbes) {
  TPostRecorder posts;
  auto server = startServer(posts);
  const std::string answer = "RESULTSPORT:" + std::to_string(server->port()) + std::string(1, '\0');

  struct Case {
    const char* what;
    std::string datagram;
    bool answered;
  };
  const Case cases[] = {
      {"the probe alone", "RESULTSPICKER", true},
      {"with more after it", "RESULTSPICKER and more", true},
      {"the largest datagram", "RESULTSPICKER" + std::string(16384 - 13, 'x'), true},
      {"one byte too large", "RESULTSPICKER" + std::string(16385 - 13, 'x'), false},
      {"another last letter", "RESULTSPICKEX", false},
      {"too short", "RESULTSPICKE", false},
  };
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(server->port());
  for (const Case& c : cases) {
    const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int marker = ::socket(AF_INET, SOCK_DGRAM, 0);
    timeval timeout{20, 0};
    ::setsockopt(marker, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::sendto(probe, c.datagram.data(), c.datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // A probe sent after it from another socket: once that one is answered, the case's
    // datagram has been dealt with too.
    ::sendto(marker, "RESULTSPICKER", 13, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    char reply[64];
    const ssize_t markerReply = ::recv(marker, reply, sizeof reply, 0);
    ASSERT_EQ(std::string(reply, markerReply > 0 ? markerReply : 0), answer) << c.what;
    const ssize_t n = ::recv(probe, reply, sizeof reply, MSG_DONTWAIT);
    if (c.answered) {
      ASSERT_EQ(n, 18) << c.what;
      EXPECT_EQ(std::string(reply, 18), answer) << c.what;
    } else {
      EXPECT_EQ(n, -1) << c.what;
    }
    ::close(probe);
    ::close(marker);
  }
}

TEST(ResultsSender, ReadsKeyListsFromTheStream) {
  TPostRecorder posts;
  auto server = startServer(posts);
  TFeedTestClient client(server->port());
  ASSERT_TRUE(posts.waitForCount(1));
  TFakeFeedSource source = field(1, 1);

  auto keysOfNextUpdate = [&]() -> std::string {
    server->setRows(source);
    auto update = nextUpdate(client);
    if (!update) return "no update";
    const std::size_t results = update->body.find("\"results\":");
    return update->body.substr(results);
  };

  // A list split across two segments.
  ASSERT_TRUE(client.sendText("[\"pos\","));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(client.sendText("\"num\"]"));
  ASSERT_TRUE(posts.waitForCount(2));
  EXPECT_EQ(keysOfNextUpdate(), "\"results\":[{\"num\":{\"0\":\"100\"},\"pos\":{\"0\":\"1\"}}]}");

  // An object is not a key list, not even the array inside it.
  ASSERT_TRUE(client.sendText("{\"keys\":[\"name\"]}[\"num\"]"));
  ASSERT_TRUE(posts.waitForCount(3));
  EXPECT_EQ(keysOfNextUpdate(), "\"results\":[{\"num\":{\"0\":\"100\"}}]}");

  // Garbage is skipped; the connection stays.
  ASSERT_TRUE(client.sendText("hello\x01\xff"));
  ASSERT_TRUE(client.sendText("[\"pos\"]"));
  ASSERT_TRUE(posts.waitForCount(4));
  EXPECT_EQ(keysOfNextUpdate(), "\"results\":[{\"pos\":{\"0\":\"1\"}}]}");
  EXPECT_EQ(server->clientCount(), 1u);
}

TEST(ResultsSender, SixtyFourClientsServedTheNextTurnedAway) {
  TPostRecorder posts;
  auto server = startServer(posts);
  std::vector<std::unique_ptr<TFeedTestClient>> clients;
  for (std::size_t i = 0; i < ResultsSender::kClientSlots; ++i) {
    clients.push_back(std::make_unique<TFeedTestClient>(server->port()));
    auto refresh = clients.back()->readFrame();
    ASSERT_TRUE(refresh && refresh->kind == "REFRESH") << i;
  }
  EXPECT_EQ(server->clientCount(), 64u);

  TFeedTestClient refused(server->port());
  ASSERT_TRUE(refused.connected());  // the system accepts; the server then closes it
  EXPECT_FALSE(refused.readFrame());
  EXPECT_EQ(refused.buffered(), 0u);
  EXPECT_EQ(posts.count(), 64);

  // A freed slot goes to the next connection, silently for the owner.
  clients[10]->close();
  ASSERT_TRUE(waitUntil([&] { return server->clientCount() == 63; }));
  EXPECT_EQ(posts.count(), 64);
  TFeedTestClient next(server->port());
  auto refresh = next.readFrame();
  ASSERT_TRUE(refresh && refresh->kind == "REFRESH");
  ASSERT_TRUE(posts.waitForCount(65));

  // Everyone still connected gets the update.
  TFakeFeedSource source = field(3, 4242);
  server->setRows(source);
  for (std::size_t i = 0; i < clients.size(); ++i) {
    if (i == 10) continue;
    auto update = nextUpdate(*clients[i]);
    ASSERT_TRUE(update) << i;
    EXPECT_EQ(update->body.rfind(bestLapMarker(4242), 0), 0u) << i;
  }
}

TEST(ResultsSender, ClientThatStopsReadingDoesNotHoldUpOthers) {
  TPostRecorder posts;
  auto server = startServer(posts);
  TFeedTestClient stalled(server->port(), 4096);
  TFeedTestClient reader(server->port());
  const char* keys = "[\"pos\",\"num\",\"name\",\"best_lap_time\"]";
  ASSERT_TRUE(stalled.sendText(keys));
  ASSERT_TRUE(reader.sendText(keys));
  ASSERT_TRUE(posts.waitForCount(4));

  // Far more than the socket buffers hold, so the server keeps a backlog for the stalled one.
  constexpr int kUpdates = 60;
  for (int seq = 1; seq <= kUpdates; ++seq) {
    TFakeFeedSource source = field(300, seq);
    server->setRows(source);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  auto last = reader.readUntil("UPDATE", [](const auto& f) { return f.body.rfind(bestLapMarker(kUpdates), 0) == 0; });
  ASSERT_TRUE(last);

  // The stalled client, reading at last, gets whole frames up to the last update.
  int updates = 0;
  auto lastForStalled = stalled.readUntil("UPDATE", [&](const auto& f) {
    ++updates;
    EXPECT_EQ(f.body.back(), '}');
    return f.body.rfind(bestLapMarker(kUpdates), 0) == 0;
  });
  ASSERT_TRUE(lastForStalled);
  EXPECT_EQ(lastForStalled->body, last->body);
  EXPECT_GT(updates, 1);
  EXPECT_EQ(server->clientCount(), 2u);
}

TEST(ResultsSender, ShortSendsStillDeliverWholeFrames) {
  SendSeam seam(SendMode::Trickle);
  TPostRecorder posts;
  auto server = startServer(posts);
  TFeedTestClient client(server->port());
  ASSERT_TRUE(client.sendText("[\"name\",\"num\",\"pos\",\"team\",\"best_lap_time\"]"));
  ASSERT_TRUE(posts.waitForCount(2));
  TRunInfo info;
  info.runName = u"Гонка";
  server->setRunSummary(info, TBestLap{});
  TFakeFeedSource source = field(300, 31337);
  server->setRows(source);

  auto update = nextUpdate(client);
  ASSERT_TRUE(update);
  // Past the 65535 bytes a fixed buffer would have cut it at.
  EXPECT_GT(update->body.size(), 65535u);
  EXPECT_EQ(update->body.rfind(bestLapMarker(31337), 0), 0u);
  EXPECT_EQ(update->body.substr(update->body.size() - 3), "}]}");
  EXPECT_EQ(update->count, resultsfeed::utf16Length(update->body));
  EXPECT_GT(sendCalls.load(), 60);
}

TEST(ResultsSender, FailedSendFreesTheSlot) {
  SendSeam seam(SendMode::Fail);
  TPostRecorder posts;
  auto server = startServer(posts);
  TFeedTestClient failing(server->port());
  ASSERT_TRUE(posts.waitForCount(1));
  EXPECT_TRUE(failing.closedByServer());
  ASSERT_TRUE(waitUntil([&] { return server->clientCount() == 0; }));

  sendMode = SendMode::Real;
  TFeedTestClient next(server->port());
  auto refresh = next.readFrame();
  ASSERT_TRUE(refresh);
  EXPECT_EQ(refresh->body, kEmptyRefresh);
}

TEST(ResultsSender, ClientFallenTooFarBehindIsDropped) {
  SendSeam seam(SendMode::Block);
  TPostRecorder posts;
  auto server = startServer(posts, 200000);
  TFeedTestClient client(server->port());
  ASSERT_TRUE(client.sendText("[\"name\",\"num\",\"pos\"]"));
  ASSERT_TRUE(posts.waitForCount(2));
  TFakeFeedSource source = field(300, 1);
  int rounds = 0;
  ASSERT_TRUE(waitUntil([&] {
    server->setRows(source);
    ++rounds;
    return server->clientCount() == 0;
  }));
  EXPECT_GT(rounds, 1);  // one update is within the limit
  EXPECT_TRUE(client.closedByServer());
}

TEST(ResultsSender, PeerCloseFreesTheSlotWithoutTellingTheOwner) {
  TPostRecorder posts;
  auto server = startServer(posts);
  {
    TFeedTestClient client(server->port());
    ASSERT_TRUE(client.readFrame());
    EXPECT_EQ(server->clientCount(), 1u);
  }
  ASSERT_TRUE(waitUntil([&] { return server->clientCount() == 0; }));
  EXPECT_EQ(posts.count(), 1);
}

TEST(ResultsSender, TerminateClosesEveryConnection) {
  TPostRecorder posts;
  auto server = startServer(posts);
  TFeedTestClient a(server->port());
  TFeedTestClient b(server->port());
  ASSERT_TRUE(a.sendText("[\"pos\"]"));
  ASSERT_TRUE(posts.waitForCount(3));
  TFakeFeedSource source = field(5, 1);
  server->setRows(source);
  server->terminate();
  server->waitFor();
  server.reset();
  EXPECT_TRUE(a.closedByServer());
  EXPECT_TRUE(b.closedByServer());
}

TEST(ResultsSender, KeepsTryingWhileThePortIsTaken) {
  // Hold the port for UDP and for TCP, so the server cannot bind it yet and nothing else
  // (another test's connection) takes the TCP side while the test waits.
  int blocker = -1;
  int tcpBlocker = -1;
  std::uint16_t port = 0;
  for (int attempt = 0; attempt < 100 && tcpBlocker < 0; ++attempt) {
    if (blocker >= 0) ::close(blocker);
    blocker = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    port = platform::localPort(blocker);
    tcpBlocker = ::socket(AF_INET, SOCK_STREAM, 0);
    address.sin_port = htons(port);
    if (::bind(tcpBlocker, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(tcpBlocker);
      tcpBlocker = -1;
    }
  }
  ASSERT_GE(tcpBlocker, 0);

  TPostRecorder posts;
  ResultsSender server(posts.callback(), port);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(server.port(), 0);
  ::close(tcpBlocker);
  ::close(blocker);
  ASSERT_TRUE(waitUntil([&] { return server.port() == port; }));
  TFeedTestClient client(port);
  auto refresh = client.readFrame();
  ASSERT_TRUE(refresh);
  EXPECT_EQ(refresh->kind, "REFRESH");
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count (its interface header is not shipped with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the program has allocated and not freed now (the sanitizer's count when it runs,
// else the C library's over all its arenas).
std::size_t allocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// Standard error turned into a pipe that nobody reads and that is full from the start, for
// a test's life; afterwards everything written to it is handed back.
class TStuckStandardError {
 public:
  TStuckStandardError() {
    ok_ = ::pipe2(pipe_, O_CLOEXEC) == 0;
    if (!ok_) return;
    saved_ = ::dup(2);
    ::fcntl(pipe_[1], F_SETFL, O_NONBLOCK);
    const std::string chunk(4096, 'x');
    ssize_t n;
    while ((n = ::write(pipe_[1], chunk.data(), chunk.size())) > 0) filled_ += static_cast<std::size_t>(n);
    ::fcntl(pipe_[1], F_SETFL, 0);
    ::dup2(pipe_[1], 2);
  }
  ~TStuckStandardError() { release(); }
  TStuckStandardError(const TStuckStandardError&) = delete;
  TStuckStandardError& operator=(const TStuckStandardError&) = delete;

  bool ok() const { return ok_; }

  // Reads the pipe until whatever waits on it has been written, gives standard error back and
  // returns what was written after the filling.
  std::string release() {
    if (!ok_) return {};
    ok_ = false;
    std::atomic<bool> stop{false};
    std::string got;
    std::thread drain([&] {
      char chunk[65536];
      while (!stop.load()) {
        pollfd p{pipe_[0], POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        const ssize_t n = ::read(pipe_[0], chunk, sizeof chunk);
        if (n > 0) got.append(chunk, static_cast<std::size_t>(n));
      }
    });
    platform::waitForDebugOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
    drain.join();
    ::dup2(saved_, 2);
    ::close(saved_);
    ::close(pipe_[1]);
    ::close(pipe_[0]);
    return got.size() > filled_ ? got.substr(filled_) : std::string();
  }

 private:
  bool ok_ = false;
  int pipe_[2] = {-1, -1};
  int saved_ = -1;
  std::size_t filled_ = 0;
};

}  // namespace

TEST(ResultsSender, AClientThatSendsALotCannotStopTheFeedThroughStandardError) {
  TPostRecorder posts;
  auto server = startServer(posts);
  TStuckStandardError stuck;
  ASSERT_TRUE(stuck.ok());
  TFeedTestClient reader(server->port());
  ASSERT_TRUE(reader.sendText("[\"num\"]"));
  TFeedTestClient talker(server->port());
  ASSERT_TRUE(posts.waitForCount(3));

  // A mebibyte of text, while standard error takes nothing.
  std::thread talk([&] {
    const std::string chunk(64 * 1024, 'a');
    for (int i = 0; i < 16; ++i) talker.sendText(chunk);
  });
  TFakeFeedSource first = field(1, 1);
  server->setRows(first);
  EXPECT_TRUE(reader.readUntil("UPDATE", [](const auto& f) { return f.body.rfind(bestLapMarker(1), 0) == 0; }))
      << "the feed stopped";
  talk.join();
  // The talker's last bytes have reached the server once the reader's next update has.
  TFakeFeedSource source = field(1, 99);
  server->setRows(source);
  EXPECT_TRUE(reader.readUntil("UPDATE", [](const auto& f) { return f.body.rfind(bestLapMarker(99), 0) == 0; }));

  const std::string written = stuck.release();
  std::size_t lines = 0;
  for (std::size_t at = 0; at < written.size();) {
    const std::size_t end = written.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = written.substr(at, end - at);
    EXPECT_EQ(line.rfind("results client ", 0), 0u) << line;
    EXPECT_LE(line.size(), 160u);
    ++lines;
    at = end + 1;
  }
  EXPECT_LE(lines, platform::kDebugQueueLines);
}

namespace {

// The socket of the one client that reads; every other socket takes nothing, as a client
// that never reads soon does once the system's buffers are full.
std::atomic<int> readingSocket{-1};

int acceptRecordingFirst(int fd, sockaddr* address, socklen_t* length, int flags) {
  const int socket = ::accept4(fd, address, length, flags);
  int none = -1;
  if (socket >= 0) readingSocket.compare_exchange_strong(none, socket);
  return socket;
}

ssize_t sendToTheReaderOnly(int fd, const void* buf, size_t len, int flags) {
  if (fd != readingSocket.load()) {
    errno = EAGAIN;
    return -1;
  }
  return ::send(fd, buf, len, flags);
}

}  // namespace

TEST(ResultsSender, SixtyFourClientsThatNeverReadStayWithinTheServersLimit) {
  readingSocket = -1;
  platform::netOps().accept4 = acceptRecordingFirst;
  platform::netOps().send = sendToTheReaderOnly;
  struct Restore {
    ~Restore() { platform::resetNetOps(); }
  } restore;
  TPostRecorder posts;
  auto server = startServer(posts);
  TFeedTestClient reader(server->port());
  ASSERT_TRUE(reader.readFrame());
  ASSERT_TRUE(reader.sendText("[\"name\",\"num\"]"));
  // Each client asks for one key of its own, so no two share their frames.
  std::vector<std::unique_ptr<TFeedTestClient>> stalled;
  for (std::size_t i = 0; i + 1 < ResultsSender::kClientSlots; ++i) {
    stalled.push_back(std::make_unique<TFeedTestClient>(server->port()));
    ASSERT_TRUE(stalled.back()->sendText("[\"name\",\"k" + std::to_string(i) + "\"]"));
  }
  ASSERT_TRUE(posts.waitForCount(2 * static_cast<int>(ResultsSender::kClientSlots)));
  const std::size_t baseline = allocatedBytes();

  // Each update is made into frames before the next one comes: the reader has it.
  std::size_t peak = 0;
  bool readerGotAll = true;
  for (std::int32_t seq = 1; seq <= 120 && readerGotAll; ++seq) {
    TFakeFeedSource source = field(100, seq);
    server->setRows(source);
    readerGotAll =
        reader.readUntil("UPDATE", [&](const auto& f) { return f.body.rfind(bestLapMarker(seq), 0) == 0; }).has_value();
    const std::size_t now = allocatedBytes();
    peak = std::max(peak, now > baseline ? now - baseline : 0);
    if (peak > 256u << 20) break;  // far past any bound: stop before the machine suffers
  }
  EXPECT_LE(peak, 48u << 20) << "bytes held for clients that never read";
  EXPECT_TRUE(readerGotAll) << "the client that reads gets every update";
  EXPECT_LT(server->clientCount(), ResultsSender::kClientSlots) << "clients that never read are dropped";

  // What a client held goes with it.
  stalled.clear();
  ASSERT_TRUE(waitUntil([&] { return server->clientCount() == 1; }));
  const std::size_t after = allocatedBytes();
  EXPECT_LE(after > baseline ? after - baseline : 0, 4u << 20);
}
