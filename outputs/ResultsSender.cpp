#include "outputs/ResultsSender.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "outputs/ResultsJson.h"
#include "outputs/TRunFeedSource.h"
#include "platform/Cp1251.h"
#include "platform/TcpSocket.h"
#include "platform/TextFormat.h"

namespace {

constexpr int kLoopPeriodMs = 10;
constexpr int kBindRetryMs = 300;
constexpr int kListenBacklog = 64;
constexpr std::size_t kDatagramSize = 16384;
constexpr std::size_t kReceiveSize = 65535;
constexpr std::string_view kProbe = "RESULTSPICKER";

}  // namespace

ResultsSender::ResultsSender(platform::TPostMessage post, std::uint16_t port, std::size_t backlogLimit)
    : post_(std::move(post)),
      requestedPort_(port),
      backlogLimit_(backlogLimit),
      datagram_(kDatagramSize),
      received_(kReceiveSize) {
  thread_ = std::thread([this] {
    try {
      execute();
    } catch (...) {
      // Out of memory is all that can land here; the feed goes silent rather than take the
      // program down.
    }
    closeAll();
  });
}

ResultsSender::~ResultsSender() {
  terminate();
  waitFor();
}

void ResultsSender::terminate() { terminated_ = true; }

void ResultsSender::waitFor() {
  if (thread_.joinable()) thread_.join();
}

void ResultsSender::setRunInfo(const TRun& run) {
  setRunSummary(TRunFeedSource::runInfo(run), TRunFeedSource::bestLapOf(run));
}

void ResultsSender::setResults(TRun& run) {
  TRunFeedSource source(run);
  setRows(source);
}

void ResultsSender::setRunSummary(const TRunInfo& info, const TBestLap& bestLap) {
  std::lock_guard lock(mutex_);
  runInfo_ = info;
  bestLap_ = bestLap;
  refreshPending_ = true;
}

void ResultsSender::setRows(TResultsFeedSource& source) {
  // The rows are built without the mutex, so the worker, sending the previous rows, never
  // holds up the user-interface thread, nor the other way round.
  struct TWanted {
    std::size_t slot;
    int socket;
    std::vector<std::u16string> keys;
    std::shared_ptr<std::vector<TResultsItem>> rows;
  };
  std::vector<TWanted> wanted;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t slot = 0; slot < kClientSlots; ++slot) {
      if (clients_[slot].socket != -1) wanted.push_back({slot, clients_[slot].socket, clients_[slot].keys, nullptr});
    }
  }
  const TBestLap bestLap = source.bestLap();
  const std::size_t count = source.competitorCount();
  for (TWanted& client : wanted) {
    client.rows = std::make_shared<std::vector<TResultsItem>>();
    // The source reads keys as Windows-1251, the way the model's texts are. Each distinct key
    // once, and no more than a results table could use: a list of thousands of keys would
    // otherwise make every rebuild hold the user-interface thread for seconds.
    std::vector<std::pair<const std::u16string*, std::string>> keys;
    for (const std::u16string& key : client.keys) {
      if (keys.size() == kMaxKeysPerClient) break;
      const bool repeated =
          std::any_of(keys.begin(), keys.end(), [&key](const auto& taken) { return *taken.first == key; });
      if (!repeated) keys.emplace_back(&key, platform::utf16ToCp1251(key));
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (!source.isRegistered(i)) continue;
      // Relative to the competitor one place earlier, registered or not.
      source.setFeedGap(i, i == 0 ? 0 : source.gapToPrevious(i));
      TResultsItem row;
      for (const auto& [key, ansiKey] : keys) row.values.emplace(*key, source.values(i, ansiKey));
      client.rows->push_back(std::move(row));
    }
  }
  std::lock_guard lock(mutex_);
  bestLap_ = bestLap;
  for (TWanted& client : wanted) {
    TClientItem& item = clients_[client.slot];
    // A client that left, or sent other keys meanwhile, keeps what it has: a new key list
    // asks the owner for rows again.
    if (item.socket == client.socket && item.keys == client.keys) item.rows = std::move(client.rows);
  }
  updatePending_ = true;
}

std::size_t ResultsSender::clientCount() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const TClientItem& client : clients_) count += client.socket != -1 ? 1 : 0;
  return count;
}

void ResultsSender::execute() {
  if (!bindSockets()) return;
  for (;;) {
    answerProbe();
    acceptClient();
    pollClients();
    if (terminated_) return;
    bool refresh = false;
    bool update = false;
    {
      std::lock_guard lock(mutex_);
      refresh = std::exchange(refreshPending_, false);
      update = std::exchange(updatePending_, false);
    }
    if (refresh) sendRefresh(std::nullopt);
    if (update) sendUpdate();
    flushClients();
    std::this_thread::sleep_for(std::chrono::milliseconds(kLoopPeriodMs));
  }
}

bool ResultsSender::sleepUnlessTerminated(int ms) {
  for (int slept = 0; slept < ms && !terminated_; slept += kLoopPeriodMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kLoopPeriodMs));
  }
  return !terminated_;
}

int ResultsSender::bindWithRetry(int type, std::uint16_t port) {
  for (;;) {
    const int fd = type == SOCK_DGRAM ? platform::openUdpSocket(port) : platform::openTcpListener(port, kListenBacklog);
    if (fd >= 0) return fd;
    // The port is taken (another copy of the program?): keep trying, the feed stays silent.
    if (!sleepUnlessTerminated(kBindRetryMs)) return -1;
  }
}

bool ResultsSender::bindSockets() {
  for (;;) {
    udpSocket_ = bindWithRetry(SOCK_DGRAM, requestedPort_);
    if (udpSocket_ < 0) return false;
    const std::uint16_t port = platform::localPort(udpSocket_);
    if (requestedPort_ != 0) {
      tcpSocket_ = bindWithRetry(SOCK_STREAM, port);
      if (tcpSocket_ < 0) return false;
    } else {
      // A port the system picked for UDP may be taken for TCP: then pick another.
      tcpSocket_ = platform::openTcpListener(port, kListenBacklog);
      if (tcpSocket_ < 0) {
        platform::closeSocket(std::exchange(udpSocket_, -1));
        if (terminated_) return false;
        continue;
      }
    }
    port_ = port;
    return true;
  }
}

void ResultsSender::answerProbe() {
  sockaddr_storage from{};
  socklen_t fromLength = 0;
  const ssize_t n = platform::receiveDatagram(udpSocket_, datagram_.data(), datagram_.size(), from, fromLength);
  if (n < static_cast<ssize_t>(kProbe.size()) || n > static_cast<ssize_t>(datagram_.size())) return;
  if (std::memcmp(datagram_.data(), kProbe.data(), kProbe.size()) != 0) return;
  std::string answer = platform::formatText("RESULTSPORT:%d", static_cast<int>(port_.load()));
  answer.push_back('\0');
  platform::sendDatagram(udpSocket_, answer.data(), answer.size(), from, fromLength);
}

void ResultsSender::acceptClient() {
  const int fd = platform::acceptConnection(tcpSocket_);
  if (fd < 0) return;
  std::size_t slot = 0;
  while (slot < kClientSlots && clients_[slot].socket != -1) ++slot;
  if (slot == kClientSlots) {
    platform::closeConnection(fd);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    clients_[slot].socket = fd;
    clients_[slot].keys.clear();
    clients_[slot].rows.reset();
  }
  wires_[slot] = TClientWire{};
  sendRefresh(slot);
  postClientsChanged();
}

void ResultsSender::pollClients() {
  for (std::size_t slot = 0; slot < kClientSlots; ++slot) {
    const int fd = clients_[slot].socket;
    if (fd == -1) continue;
    const ssize_t n = platform::receiveAvailable(fd, received_.data(), received_.size());
    if (n == 0) continue;
    if (n < 0) {
      freeSlot(slot, false);
      continue;
    }
    debugOutput(received_.data(), static_cast<std::size_t>(n));
    auto lists = wires_[slot].reader.feed(std::string_view(received_.data(), static_cast<std::size_t>(n)));
    if (lists.empty()) continue;
    {
      std::lock_guard lock(mutex_);
      clients_[slot].keys = std::move(lists.back());
    }
    postClientsChanged();
  }
}

void ResultsSender::sendRefresh(std::optional<std::size_t> onlySlot) {
  TRunInfo info;
  {
    std::lock_guard lock(mutex_);
    info = runInfo_;
  }
  const std::string frame = resultsfeed::frame("REFRESH", resultsfeed::refreshBody(info));
  for (std::size_t slot = 0; slot < kClientSlots; ++slot) {
    if (clients_[slot].socket == -1 || (onlySlot && *onlySlot != slot)) continue;
    wires_[slot].output += frame;
  }
}

void ResultsSender::sendUpdate() {
  TBestLap bestLap;
  std::vector<std::pair<std::size_t, std::shared_ptr<const std::vector<TResultsItem>>>> copies;
  {
    std::lock_guard lock(mutex_);
    bestLap = bestLap_;
    for (std::size_t slot = 0; slot < kClientSlots; ++slot) {
      if (clients_[slot].socket != -1) copies.emplace_back(slot, clients_[slot].rows);
    }
  }
  static const std::vector<TResultsItem> kNoRows;
  for (const auto& [slot, rows] : copies) {
    wires_[slot].output += resultsfeed::frame("UPDATE", resultsfeed::updateBody(bestLap, rows ? *rows : kNoRows));
  }
}

void ResultsSender::flushClients() {
  for (std::size_t slot = 0; slot < kClientSlots; ++slot) {
    if (clients_[slot].socket == -1) continue;
    if (!flushClient(slot)) freeSlot(slot, true);
  }
}

// Sends what the socket takes; false when the client has to go: its connection failed or
// it has fallen further behind than the limit allows.
bool ResultsSender::flushClient(std::size_t slot) {
  TClientWire& wire = wires_[slot];
  const int fd = clients_[slot].socket;
  while (wire.sent < wire.output.size()) {
    const ssize_t n = platform::sendAvailable(fd, wire.output.data() + wire.sent, wire.output.size() - wire.sent);
    if (n > 0) {
      wire.sent += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else {
      return false;
    }
  }
  if (wire.sent == wire.output.size()) {
    wire.output.clear();
    wire.sent = 0;
    return true;
  }
  if (wire.output.size() - wire.sent > backlogLimit_) return false;
  // Drop what went out once it is the larger part, so appending stays cheap.
  if (wire.sent > wire.output.size() / 2) {
    wire.output.erase(0, wire.sent);
    wire.sent = 0;
  }
  return true;
}

void ResultsSender::freeSlot(std::size_t slot, bool shutdownFirst) {
  int fd = -1;
  {
    std::lock_guard lock(mutex_);
    fd = std::exchange(clients_[slot].socket, -1);
    clients_[slot].keys.clear();
    clients_[slot].rows.reset();
  }
  if (shutdownFirst) {
    platform::closeConnection(fd);
  } else {
    platform::closeSocket(fd);
  }
  wires_[slot] = TClientWire{};
}

void ResultsSender::closeAll() {
  for (std::size_t slot = 0; slot < kClientSlots; ++slot) {
    if (clients_[slot].socket != -1) freeSlot(slot, true);
  }
  platform::closeSocket(std::exchange(udpSocket_, -1));
  platform::closeSocket(std::exchange(tcpSocket_, -1));
}

void ResultsSender::postClientsChanged() {
  if (post_) post_(WM_RESULTS_CLIENTS_CHANGED, 0, 1);
}

// Each text a client sends goes to standard error, where a developer watching the feed
// sees it.
void ResultsSender::debugOutput(const char* text, std::size_t size) {
  std::string line(text, size);
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}
