// Client handling of the RMonitor server: slots, slow and vanished clients, sends the
// socket takes only in part.

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "outputs/TRMonitorThread.h"
#include "platform/TcpSocket.h"
#include "tests/outputs/RMonitorTestSupport.h"

using Lines = std::vector<std::string>;

namespace {

// Restores the real socket calls when a test ends (after its server has stopped).
struct NetOpsGuard {
  ~NetOpsGuard() { platform::resetNetOps(); }
};

// Queues count passings numbered from first (lap time = number), commits, and returns the
// "$J" lines they give.
Lines feedPassings(TRMonitorThread& server, int first, int count) {
  Lines lines;
  for (int i = first; i < first + count; ++i) {
    server.addPassing(1, "Runner", 100, i, i);
    const std::string t = TRMonitorThread::formatMilliseconds(i);
    lines.push_back("$J,\"1\",\"" + t + "\",\"" + t + "\"");
  }
  server.commitRecords();
  return lines;
}

// Ends a feed with a run record the readers wait for.
void feedEnd(TRMonitorThread& server, int runNumber) {
  server.newRun(runNumber, "END");
  server.commitRecords();
}

// The "$J" lines of a stream up to the end run. (The first passing of a run also gives its
// competitor's "$A" before it and its "$G" and "$H" after its batch.)
Lines passingsUntilEnd(rmtest::TLineClient& client, int runNumber) {
  Lines passings;
  for (std::string& line : client.readUntil("$B," + std::to_string(runNumber) + ","))
    if (line.rfind("$J,", 0) == 0) passings.push_back(std::move(line));
  return passings;
}

}  // namespace

TEST(RMonitorClients, The33rdClientIsTurnedAwayAndAFreedSlotIsTakenAgain) {
  auto server = rmtest::startServer();
  std::vector<std::unique_ptr<rmtest::TLineClient>> clients;
  for (int i = 0; i < TRMonitorThread::kMaxClients; ++i) clients.push_back(rmtest::connectGreeted(*server));

  rmtest::TLineClient extra(server->listeningPort());
  ASSERT_TRUE(extra.connected());
  std::string got;
  EXPECT_TRUE(extra.readsToEnd(&got));
  EXPECT_EQ(got, "") << "a turned-away client gets no greeting";

  // A client goes away; the server learns of it from a failed send, then takes a newcomer.
  clients[5]->close();
  int heartbeat = 0;
  std::unique_ptr<rmtest::TLineClient> newcomer;
  ASSERT_TRUE(rmtest::waitUntil([&] {
    server->setHeartbeat(++heartbeat, 0, 0, 0);
    auto candidate = std::make_unique<rmtest::TLineClient>(server->listeningPort());
    auto line = candidate->readLine();
    if (!line) return false;
    EXPECT_EQ(line->rfind("$I,", 0), 0u);
    newcomer = std::move(candidate);
    return true;
  }));
  EXPECT_EQ(newcomer->readLine().value_or("").rfind("$B,0,", 0), 0u);

  // Full again.
  rmtest::TLineClient another(server->listeningPort());
  EXPECT_TRUE(another.readsToEnd(&got));
  EXPECT_EQ(got, "");

  // Everybody still in gets what is sent to all, the newcomer included.
  server->setHeartbeat(-1, -1, 12345, 0);
  clients[5] = std::move(newcomer);
  for (auto& client : clients) {
    // Earlier heartbeats of the loop above come first.
    for (const std::string& line : client->readUntil("$F,4294967295,\"99:99:99\"")) EXPECT_EQ(line.rfind("$F,", 0), 0u);
  }
}

// While nothing is sent (no run active), clients come and go: each one that leaves frees
// its slot, so newcomers are never turned away. What a client sends is thrown away.
TEST(RMonitorClients, DepartedClientsFreeTheirSlotsWhileNothingIsSent) {
  auto server = rmtest::startServer();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::unique_ptr<rmtest::TLineClient>> clients;
    for (int i = 0; i < TRMonitorThread::kMaxClients; ++i) clients.push_back(rmtest::connectGreeted(*server));
    ASSERT_TRUE(clients[0]->sendText("hello"));
    for (int i = 1; i < TRMonitorThread::kMaxClients; ++i) clients[static_cast<std::size_t>(i)]->close();
    // Every slot but the talker's comes free without a record sent; the last newcomer is
    // turned away.
    std::vector<std::unique_ptr<rmtest::TLineClient>> newcomers;
    for (int i = 1; i < TRMonitorThread::kMaxClients; ++i) {
      ASSERT_TRUE(rmtest::waitUntil([&] {
        auto candidate = std::make_unique<rmtest::TLineClient>(server->listeningPort());
        auto line = candidate->readLine();
        if (!line) return false;
        EXPECT_EQ(line->rfind("$I,", 0), 0u);
        newcomers.push_back(std::move(candidate));
        return true;
      })) << "newcomer "
          << i;
    }
    rmtest::TLineClient extra(server->listeningPort());
    std::string got;
    EXPECT_TRUE(extra.readsToEnd(&got));
    EXPECT_EQ(got, "");
    // The talker is still served (after the last round's heartbeat, which its greeting held).
    server->setHeartbeat(round, 0, 0, 0);
    for (const std::string& line : clients[0]->readUntil("$F," + std::to_string(round) + ",")) {
      EXPECT_EQ(line.rfind("$F,", 0), 0u) << line;
    }
  }
}

namespace {

std::atomic<int> refusedSends{0};

// The real send, counting the sends the socket took only in part or not at all.
ssize_t countingSend(int fd, const void* data, size_t size, int flags) {
  ssize_t n = ::send(fd, data, size, flags);
  if ((n >= 0 && static_cast<size_t>(n) < size) || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
    refusedSends.fetch_add(1);
  return n;
}

}  // namespace

TEST(RMonitorClients, AClientThatStopsReadingHoldsUpNobodyAndLaterGetsEverythingInOrder) {
  NetOpsGuard restore;
  refusedSends = 0;
  platform::netOps().send = countingSend;
  auto server = rmtest::startServer();
  // A small receive window, and nothing read after the greeting until the end.
  auto slow = std::make_unique<rmtest::TLineClient>(server->listeningPort(), 4096);
  ASSERT_TRUE(slow->readLine());
  ASSERT_TRUE(slow->readLine());
  auto fast = rmtest::connectGreeted(*server);

  Lines fastGot;
  std::thread reader([&] { fastGot = passingsUntilEnd(*fast, 99); });
  Lines expected;
  // Until the slow client's socket has refused data, then as much again; all well below
  // the backlog cap.
  int next = 1;
  while (refusedSends.load() == 0 && next < 200000) {
    Lines more = feedPassings(*server, next, 500);
    expected.insert(expected.end(), more.begin(), more.end());
    next += 500;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Lines more = feedPassings(*server, next, 2000);
  expected.insert(expected.end(), more.begin(), more.end());
  feedEnd(*server, 99);
  reader.join();
  ASSERT_GT(refusedSends.load(), 0) << "the slow client never filled its socket; the test proves nothing";
  EXPECT_EQ(fastGot.size(), expected.size());
  EXPECT_TRUE(fastGot == expected);

  Lines slowGot = passingsUntilEnd(*slow, 99);
  EXPECT_EQ(slowGot.size(), expected.size());
  EXPECT_TRUE(slowGot == expected);
}

namespace {

// Takes a few bytes at a time, and now and then nothing (EAGAIN) or an interruption.
// Called by the server's worker thread only.
ssize_t choppySend(int fd, const void* data, size_t size, int flags) {
  static std::mt19937 random(20240305);
  switch (random() % 16) {
    case 0:
      errno = EAGAIN;
      return -1;
    case 1:
      errno = EINTR;
      return -1;
    default:
      return ::send(fd, data, std::min<size_t>(size, 1 + random() % 64), flags);
  }
}

}  // namespace

TEST(RMonitorClients, SendsTakenInPartAreCompletedInOrder) {
  NetOpsGuard restore;
  platform::netOps().send = choppySend;
  auto server = rmtest::startServer();
  std::vector<std::unique_ptr<rmtest::TLineClient>> clients;
  for (int i = 0; i < 3; ++i) clients.push_back(rmtest::connectGreeted(*server));

  Lines expected;
  for (int batch = 0; batch < 10; ++batch) {
    Lines more = feedPassings(*server, 1 + batch * 40, 40);
    expected.insert(expected.end(), more.begin(), more.end());
    server->setHeartbeat(batch, 0, 0, 3);
  }
  feedEnd(*server, 98);
  for (auto& client : clients) {
    // Every line is checked for its CR LF as it is read; heartbeats interleave with the
    // batches.
    Lines passings = passingsUntilEnd(*client, 98);
    EXPECT_EQ(passings.size(), expected.size());
    EXPECT_TRUE(passings == expected);
  }
}

namespace {

std::atomic<int> stalledSocket{-1};
std::atomic<int> firstAccepted{-1};

ssize_t stallingSend(int fd, const void* data, size_t size, int flags) {
  if (fd == stalledSocket.load()) {
    errno = EAGAIN;
    return -1;
  }
  return ::send(fd, data, size, flags);
}

int recordingAccept(int fd, sockaddr* address, socklen_t* length, int flags) {
  int socket = ::accept4(fd, address, length, flags);
  int none = -1;
  if (socket >= 0) firstAccepted.compare_exchange_strong(none, socket);
  return socket;
}

}  // namespace

TEST(RMonitorClients, ABacklogIsKeptUpToTheCapThenTheClientIsDropped) {
  NetOpsGuard restore;
  stalledSocket = -1;
  firstAccepted = -1;
  platform::netOps().send = stallingSend;
  platform::netOps().accept4 = recordingAccept;
  auto server = rmtest::startServer();
  auto stuck = rmtest::connectGreeted(*server);
  auto other = rmtest::connectGreeted(*server);
  ASSERT_NE(firstAccepted.load(), -1);

  // Half the cap while the first client's socket takes nothing: kept, and delivered later.
  stalledSocket = firstAccepted.load();
  const int perRecord = 36;  // bytes of one "$J" line here, give or take
  const int half = static_cast<int>(TRMonitorThread::kClientBacklogCapBytes / 2 / perRecord);
  Lines expected = feedPassings(*server, 1, half);
  feedEnd(*server, 90);
  Lines otherGot = passingsUntilEnd(*other, 90);
  stalledSocket = -1;
  Lines stuckGot = passingsUntilEnd(*stuck, 90);
  EXPECT_EQ(stuckGot.size(), expected.size());
  EXPECT_TRUE(stuckGot == expected);
  EXPECT_TRUE(otherGot == expected);

  // Past the cap: dropped, while the other client gets everything.
  stalledSocket = firstAccepted.load();
  Lines more = feedPassings(*server, 1, 2 * half + 1000);
  feedEnd(*server, 91);
  otherGot = passingsUntilEnd(*other, 91);
  EXPECT_TRUE(otherGot == more);
  std::string rest;
  EXPECT_TRUE(stuck->readsToEnd(&rest));
  EXPECT_EQ(rest, "");
  stalledSocket = -1;
  // Its slot is free again.
  auto next = rmtest::connectGreeted(*server);
}

TEST(RMonitorClients, APeerThatWentAwayDoesNotKillTheProgram) {
  // A write to a closed connection raises SIGPIPE unless the send says not to; the default
  // action ends the process, and with it this test.
  std::signal(SIGPIPE, SIG_DFL);
  for (bool hardReset : {false, true}) {
    SCOPED_TRACE(hardReset ? "reset" : "orderly close");
    auto server = rmtest::startServer();
    auto gone = rmtest::connectGreeted(*server);
    auto stays = rmtest::connectGreeted(*server);
    if (hardReset)
      gone->reset();
    else
      gone->close();
    for (int i = 1; i <= 10; ++i) {
      server->setHeartbeat(i, 0, 0, 0);
      auto line = stays->readLine();
      ASSERT_TRUE(line);
      EXPECT_EQ(line->rfind("$F," + std::to_string(i) + ",", 0), 0u);
    }
  }
}

TEST(RMonitorServer, ABusyPortIsTriedAgainUntilItIsFree) {
  const int blocker = platform::openTcpListener(0, 1);
  ASSERT_GE(blocker, 0);
  const std::uint16_t port = platform::localPort(blocker);
  TRMonitorThread server(port);
  // It cannot listen while another socket does.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server.listeningPort(), 0);
  platform::closeSocket(blocker);
  ASSERT_TRUE(rmtest::waitUntil([&] { return server.listeningPort() == port; }));
  rmtest::connectGreeted(server);
}

TEST(RMonitorServer, StopsWhileItStillWaitsForItsPort) {
  const int blocker = platform::openTcpListener(0, 1);
  ASSERT_GE(blocker, 0);
  {
    TRMonitorThread server(platform::localPort(blocker));
    server.newRun(1, "never sent");
    server.commitRecords();
    server.terminate();
    server.waitFor();
    EXPECT_EQ(server.listeningPort(), 0);
  }
  platform::closeSocket(blocker);
}
