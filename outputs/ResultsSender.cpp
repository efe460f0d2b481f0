#include "outputs/ResultsSender.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "outputs/ResultsJson.h"
#include "outputs/TRunFeedSource.h"
#include "platform/Cp1251.h"
#include "platform/DebugOutput.h"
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

namespace {

// The keys of a client that get values, each with its text as the source reads it
// (Windows-1251): each distinct key once, and no more than a results table could use (a list
// of thousands would otherwise hold the user-interface thread for seconds). In key order,
// which is the order of a row's members, so lists that differ only in order give one build.
std::vector<std::pair<std::u16string, std::string>> effectiveKeys(const std::vector<std::u16string>& keys) {
  std::vector<std::pair<std::u16string, std::string>> taken;
  for (const std::u16string& key : keys) {
    if (taken.size() == ResultsSender::kMaxKeysPerClient) break;
    const bool repeated = std::any_of(taken.begin(), taken.end(), [&key](const auto& t) { return t.first == key; });
    if (!repeated) taken.emplace_back(key, platform::utf16ToCp1251(key));
  }
  std::sort(taken.begin(), taken.end());
  return taken;
}

// One row per registered competitor, in result order. Rows already there are written over:
// their maps already hold these keys in this order, and a value copied onto the one it
// replaces keeps its blocks where the sizes allow.
void fillRows(TResultsFeedSource& source, const std::vector<std::pair<std::u16string, std::string>>& keys,
              std::vector<TResultsItem>& rows) {
  const std::size_t count = source.competitorCount();
  std::size_t used = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!source.isRegistered(i)) continue;
    if (used < rows.size()) {
      auto value = rows[used].values.begin();
      for (const auto& [key, ansiKey] : keys) {
        const Tresults fresh = source.values(i, ansiKey);
        value->second = fresh;
        ++value;
      }
    } else {
      TResultsItem row;
      // The keys come in the map's own order.
      for (const auto& [key, ansiKey] : keys) row.values.emplace_hint(row.values.end(), key, source.values(i, ansiKey));
      rows.push_back(std::move(row));
    }
    ++used;
  }
  rows.resize(used);
}

}  // namespace

void ResultsSender::setRows(TResultsFeedSource& source) {
  std::lock_guard lock(mutex_);
  bestLap_ = source.bestLap();
  const std::size_t count = source.competitorCount();
  const bool anyClient =
      std::any_of(clients_.begin(), clients_.end(), [](const TClientItem& c) { return c.socket != -1; });
  if (anyClient) {
    for (std::size_t i = 0; i < count; ++i) {
      // Relative to the competitor one place earlier, registered or not.
      if (source.isRegistered(i)) source.setFeedGap(i, i == 0 ? 0 : source.gapToPrevious(i));
    }
  }
  // Clients nearly always ask for the same keys: each distinct list's rows are built once and
  // shared. A list sent exactly as an earlier client sent it is matched without looking
  // further.
  using TRows = std::shared_ptr<const std::vector<TResultsItem>>;
  std::vector<std::pair<const std::vector<std::u16string>*, TRows>> sentLists;
  std::vector<TBuiltRows> built;
  for (TClientItem& client : clients_) client.rows.reset();
  for (TClientItem& client : clients_) {
    if (client.socket == -1) continue;
    auto sent =
        std::find_if(sentLists.begin(), sentLists.end(), [&client](const auto& l) { return *l.first == client.keys; });
    if (sent != sentLists.end()) {
      client.rows = sent->second;
      continue;
    }
    auto keys = effectiveKeys(client.keys);
    auto same = std::find_if(built.begin(), built.end(), [&keys](const TBuiltRows& b) { return b.keys == keys; });
    if (same != built.end()) {
      client.rows = same->rows;
    } else {
      // The rows of the same keys are written over where no one else holds them any more:
      // the same blocks every batch, instead of thousands freed and taken again (late in a long
      // race that churn cost the user-interface thread up to half a second). Two sets take
      // turns, so the one the worker is making a frame of stays ours: rebuilt from nothing
      // instead, and freed later by the worker, the rows' blocks would go back to the allocator
      // from the wrong thread and scatter the heap a little more each time.
      auto last =
          std::find_if(lastBuilt_.begin(), lastBuilt_.end(), [&keys](const TBuiltRows& b) { return b.keys == keys; });
      std::shared_ptr<std::vector<TResultsItem>> rows;
      std::shared_ptr<std::vector<TResultsItem>> spare;
      if (last != lastBuilt_.end()) {
        if (last->rows.use_count() == 1) {
          rows = std::move(last->rows);
          spare = std::move(last->spare);
        } else if (last->spare != nullptr && last->spare.use_count() == 1) {
          rows = std::move(last->spare);
          spare = std::move(last->rows);
        } else {
          spare = std::move(last->rows);
        }
      }
      if (rows != nullptr) {
        // The worker drops its copies outside the mutex: what it read before happens before
        // what is written here.
        std::atomic_thread_fence(std::memory_order_acquire);
      } else {
        rows = std::make_shared<std::vector<TResultsItem>>();
        rows->reserve(count);
      }
      fillRows(source, keys, *rows);
      client.rows = rows;
      built.push_back(TBuiltRows{std::move(keys), std::move(rows), std::move(spare)});
    }
    sentLists.emplace_back(&client.keys, client.rows);
  }
  // Rows no client asks for any more go now, as they did when they were rebuilt every time.
  lastBuilt_ = std::move(built);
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
    std::vector<std::u16string>().swap(clients_[slot].keys);
    clients_[slot].rows.reset();
  }
  wires_[slot] = std::make_unique<TClientWire>();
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
    debugOutput(slot, received_.data(), static_cast<std::size_t>(n));
    auto lists = wires_[slot]->reader.feed(std::string_view(received_.data(), static_cast<std::size_t>(n)));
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
  const TFrame frame =
      std::make_shared<const std::string>(resultsfeed::frame("REFRESH", resultsfeed::refreshBody(info)));
  for (std::size_t slot = 0; slot < kClientSlots; ++slot) {
    if (clients_[slot].socket == -1 || (onlySlot && *onlySlot != slot)) continue;
    queueFrame(slot, frame);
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
  // One frame for each distinct set of rows (a client without rows yet gets an empty list).
  std::vector<std::pair<const std::vector<TResultsItem>*, TFrame>> frames;
  static const std::vector<TResultsItem> kNoRows;
  for (const auto& [slot, rows] : copies) {
    const std::vector<TResultsItem>* key = rows ? rows.get() : &kNoRows;
    auto made = std::find_if(frames.begin(), frames.end(), [key](const auto& f) { return f.first == key; });
    if (made == frames.end()) {
      frames.emplace_back(key, std::make_shared<const std::string>(
                                   resultsfeed::frame("UPDATE", resultsfeed::updateBody(bestLap, *key))));
      made = frames.end() - 1;
    }
    queueFrame(slot, made->second);
  }
}

void ResultsSender::queueFrame(std::size_t slot, const TFrame& frame) {
  TClientWire& wire = *wires_[slot];
  wire.frames.push_back(frame);
  wire.backlog += frame->size();
}

void ResultsSender::flushClients() {
  for (std::size_t slot = 0; slot < kClientSlots; ++slot) {
    if (clients_[slot].socket == -1) continue;
    if (!flushClient(slot)) freeSlot(slot, true);
  }
  keepWithinServerLimit();
}

// Sends what the socket takes; false when the client has to go: its connection failed or
// it has fallen further behind than the limit allows.
bool ResultsSender::flushClient(std::size_t slot) {
  TClientWire& wire = *wires_[slot];
  const int fd = clients_[slot].socket;
  while (!wire.frames.empty()) {
    const std::string& frame = *wire.frames.front();
    const ssize_t n = platform::sendAvailable(fd, frame.data() + wire.sent, frame.size() - wire.sent);
    if (n < 0) return false;
    if (n == 0) break;
    wire.sent += static_cast<std::size_t>(n);
    wire.backlog -= static_cast<std::size_t>(n);
    if (wire.sent == frame.size()) {
      wire.frames.pop_front();
      wire.sent = 0;
    }
  }
  return wire.backlog <= backlogLimit_;
}

// Clients that share their frames hold them once; only clients with frames of their own (other
// keys) can together hold more than one client may. Then the one furthest behind goes, until
// what is held is within the server's limit.
void ResultsSender::keepWithinServerLimit() {
  for (;;) {
    std::size_t owed = 0;
    for (std::size_t slot = 0; slot < kClientSlots; ++slot) {
      if (clients_[slot].socket != -1) owed += wires_[slot]->backlog;
    }
    if (owed <= kServerBacklogLimit) return;  // what is held is never more than what is owed
    std::unordered_set<const std::string*> counted;
    std::size_t held = 0;
    std::size_t furthest = kClientSlots;
    for (std::size_t slot = 0; slot < kClientSlots; ++slot) {
      if (clients_[slot].socket == -1) continue;
      for (const TFrame& frame : wires_[slot]->frames) {
        if (counted.insert(frame.get()).second) held += frame->size();
      }
      if (furthest == kClientSlots || wires_[slot]->backlog > wires_[furthest]->backlog) furthest = slot;
    }
    if (held <= kServerBacklogLimit) return;
    freeSlot(furthest, true);
  }
}

void ResultsSender::freeSlot(std::size_t slot, bool shutdownFirst) {
  int fd = -1;
  std::shared_ptr<const std::vector<TResultsItem>> rows;
  {
    std::lock_guard lock(mutex_);
    fd = std::exchange(clients_[slot].socket, -1);
    std::vector<std::u16string>().swap(clients_[slot].keys);
    rows = std::move(clients_[slot].rows);
  }
  if (shutdownFirst) {
    platform::closeConnection(fd);
  } else {
    platform::closeSocket(fd);
  }
  // Everything the client held goes with it (rows it shared with others stay theirs).
  wires_[slot].reset();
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

// A developer watching standard error sees one short line for each text a client sends:
// its slot, its size and how it begins. The line never waits for standard error, so a
// client that sends a lot, or a standard error nobody reads, cannot hold up the feed.
void ResultsSender::debugOutput(std::size_t slot, const char* text, std::size_t size) {
  constexpr std::size_t kShown = 80;
  std::string line = platform::formatText("results client %zu: %zu bytes: ", slot, size);
  for (std::size_t i = 0; i < size && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    line += c < 0x20 || c == 0x7f ? '.' : static_cast<char>(c);
  }
  if (size > kShown) line += "...";
  platform::debugOutput(line);
}
