#pragma once
// Test helpers for the results server: a blocking TCP client that reads frames the way a
// results client does (the header's count is in UTF-16 code units), a recorder of posted
// messages and a scripted row source.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "outputs/TResultsFeedSource.h"
#include "platform/PostMessage.h"

// Polls until the condition holds or a generous deadline passes (so a fault fails the
// test instead of hanging it); returns the condition.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds deadline = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class TFeedTestClient {
 public:
  struct TFrame {
    std::string kind;
    std::size_t count = 0;  // as the header gives it
    std::string body;
  };

  // Connects to the loopback port; receiveBuffer > 0 shrinks the socket's receive buffer.
  explicit TFeedTestClient(std::uint16_t port, int receiveBuffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    timeval timeout{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~TFeedTestClient() { close(); }
  TFeedTestClient(const TFeedTestClient&) = delete;
  TFeedTestClient& operator=(const TFeedTestClient&) = delete;

  bool connected() const { return connected_; }

  bool sendText(std::string_view text) {
    return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // The next frame; nullopt when the connection ends, times out or the bytes are not a frame.
  std::optional<TFrame> readFrame() {
    static constexpr std::string_view kStart = "\r\nSTARTJSON:";
    if (!fillTo(kStart.size()) || buffer_.compare(0, kStart.size(), kStart) != 0) return std::nullopt;
    std::size_t headerEnd;
    while ((headerEnd = buffer_.find("\r\n", kStart.size())) == std::string::npos) {
      if (buffer_.size() > 64 || !fill()) return std::nullopt;
    }
    const std::string header = buffer_.substr(kStart.size(), headerEnd - kStart.size());
    const std::size_t colon = header.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    TFrame frame;
    frame.count = std::stoul(header.substr(0, colon));
    frame.kind = header.substr(colon + 1);
    std::size_t at = headerEnd + 2;
    // Walk UTF-8 characters until the count of UTF-16 units is reached.
    for (std::size_t units = 0; units < frame.count;) {
      if (!fillTo(at + 1)) return std::nullopt;
      const auto lead = static_cast<unsigned char>(buffer_[at]);
      const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      units += length == 4 ? 2 : 1;
      if (!fillTo(at + length)) return std::nullopt;
      at += length;
    }
    frame.body = buffer_.substr(headerEnd + 2, at - headerEnd - 2);
    buffer_.erase(0, at);
    return frame;
  }

  // Reads frames until one of the kind satisfies the condition.
  std::optional<TFrame> readUntil(std::string_view kind, const std::function<bool(const TFrame&)>& condition) {
    for (;;) {
      auto frame = readFrame();
      if (!frame) return std::nullopt;
      if (frame->kind == kind && condition(*frame)) return frame;
    }
  }

  // True when the server ends the connection (end of stream or reset) before the time-out;
  // whatever arrives before is discarded.
  bool closedByServer() {
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
    }
  }

  std::size_t buffered() const { return buffer_.size(); }

 private:
  bool fill() {
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  bool fillTo(std::size_t size) {
    while (buffer_.size() < size) {
      if (!fill()) return false;
    }
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

// Records WM_RESULTS_CLIENTS_CHANGED posts from the server's worker.
class TPostRecorder {
 public:
  platform::TPostMessage callback() {
    return [this](std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
      std::lock_guard lock(mutex_);
      if (msg == WM_RESULTS_CLIENTS_CHANGED && wParam == 0 && lParam == 1) ++count_;
      else ++others_;
    };
  }
  int count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  int others() const {
    std::lock_guard lock(mutex_);
    return others_;
  }
  bool waitForCount(int n) {
    return waitUntil([&] { return count() >= n; });
  }

 private:
  mutable std::mutex mutex_;  // guards both counts
  int count_ = 0;
  int others_ = 0;
};

// A run's result list made up by the test.
struct TFakeCompetitor {
  bool registered = true;
  std::int32_t gapToPrevious = 0;
  std::map<std::string, Tresults> values;
};

class TFakeFeedSource : public TResultsFeedSource {
 public:
  TBestLap best;
  std::vector<TFakeCompetitor> competitors;
  std::vector<std::pair<std::size_t, std::int32_t>> feedGapsSet;
  mutable std::vector<std::string> keysAsked;

  TBestLap bestLap() const override { return best; }
  std::size_t competitorCount() const override { return competitors.size(); }
  bool isRegistered(std::size_t index) const override { return competitors.at(index).registered; }
  std::int32_t gapToPrevious(std::size_t index) const override { return competitors.at(index).gapToPrevious; }
  void setFeedGap(std::size_t index, std::int32_t gap) override {
    feedGapsSet.emplace_back(index, gap);
    feedGaps_[index] = gap;
  }
  Tresults values(std::size_t index, const std::string& key) const override {
    keysAsked.push_back(key);
    if (key == "gap") {
      const auto it = feedGaps_.find(index);
      return {it == feedGaps_.end() ? 0 : it->second};
    }
    const auto& values = competitors.at(index).values;
    const auto it = values.find(key);
    return it == values.end() ? Tresults{} : it->second;
  }

 private:
  std::map<std::size_t, std::int32_t> feedGaps_;
};
