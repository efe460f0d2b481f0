#pragma once
// Helpers for the RMonitor tests: a loopback client that reads CR LF lines, a running
// server on a free port, and a way to collect exactly the records one batch produced.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "outputs/TRMonitorThread.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"

namespace rmtest {

// How long a test waits for something that must happen before it calls it a hang.
constexpr int kHangGuardSeconds = 20;

// Polls a condition until it holds; false only when the hang guard ran out.
template <typename Condition>
bool waitUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHangGuardSeconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A blocking TCP client on 127.0.0.1.
class TLineClient {
 public:
  // receiveBuffer > 0 sets SO_RCVBUF before connecting (a small window for slow-reader tests).
  explicit TLineClient(std::uint16_t port, int receiveBuffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    timeval guard{kHangGuardSeconds, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~TLineClient() { close(); }
  TLineClient(const TLineClient&) = delete;
  TLineClient& operator=(const TLineClient&) = delete;

  bool connected() const { return connected_; }

  // Sends bytes to the server (which has no use for them).
  bool sendText(std::string_view text) {
    return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }

  // The next line without its CR LF; nothing at end of stream or when the guard ran out.
  // A line that does not end in CR LF is reported as a test failure.
  std::optional<std::string> readLine() {
    for (;;) {
      std::size_t lf = buffer_.find('\n');
      if (lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf + 1);
        buffer_.erase(0, lf + 1);
        raw_ += line;
        if (line.size() < 2 || line[line.size() - 2] != '\r') ADD_FAILURE() << "line without CR LF: " << line;
        line.resize(line.size() >= 2 ? line.size() - 2 : 0);
        return line;
      }
      if (!fill()) return std::nullopt;
    }
  }

  // Reads lines until one starts with prefix; returns the lines before it (the match is
  // dropped). Fails the test when the stream ends first.
  std::vector<std::string> readUntil(const std::string& prefix) {
    std::vector<std::string> lines;
    for (;;) {
      auto line = readLine();
      if (!line) {
        ADD_FAILURE() << "stream ended before a line starting with " << prefix;
        return lines;
      }
      if (line->rfind(prefix, 0) == 0) return lines;
      lines.push_back(*line);
    }
  }

  // True when the server closed the connection; what came before the end (and was not read
  // as lines yet) goes to *rest.
  bool readsToEnd(std::string* rest = nullptr) {
    for (;;) {
      char chunk[4096];
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n > 0) {
        buffer_.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (rest) *rest = buffer_;
      buffer_.clear();
      return n == 0 || errno == ECONNRESET;
    }
  }

  // Every byte read so far as whole lines, CR LF included.
  const std::string& raw() const { return raw_; }

  // Closes with a reset instead of an orderly close.
  void reset() {
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close();
  }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  bool fill() {
    char chunk[65536];
    ssize_t n;
    do {
      n = ::recv(fd_, chunk, sizeof chunk, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
  std::string raw_;
};

// A server on a free port, running until the object goes.
inline std::unique_ptr<TRMonitorThread> startServer() {
  auto server = std::make_unique<TRMonitorThread>(0);
  EXPECT_TRUE(waitUntil([&] { return server->listeningPort() != 0; })) << "the server never listened";
  return server;
}

// A client that has been greeted (so the server has it in a slot).
inline std::unique_ptr<TLineClient> connectGreeted(const TRMonitorThread& server) {
  auto client = std::make_unique<TLineClient>(server.listeningPort());
  EXPECT_TRUE(client->connected());
  auto init = client->readLine();
  auto run = client->readLine();
  EXPECT_TRUE(init && init->rfind("$I,", 0) == 0);
  EXPECT_TRUE(run && run->rfind("$B,", 0) == 0);
  return client;
}

// Everything the server sends after the calls made so far, and nothing of later batches:
// a first marker heartbeat goes out on a pass that also takes any pending commit; a second
// one, set after the first arrived, goes out on a later pass, after all of it. The
// markers are dropped from the result. A heartbeat the test set itself and that was not
// sent yet is replaced by the first marker.
inline std::vector<std::string> collect(TRMonitorThread& server, TLineClient& client) {
  static int serial = 0;
  std::vector<std::string> lines;
  for (int i = 0; i < 2; ++i) {
    const int marker = 900000 + ++serial;
    server.setHeartbeat(marker, 0, 0, 0);
    auto part = client.readUntil("$F," + std::to_string(marker) + ",");
    lines.insert(lines.end(), part.begin(), part.end());
  }
  return lines;
}

// A clock standing at one local date-time.
class TFixedClock : public platform::TClock {
 public:
  explicit TFixedClock(platform::TDateParts parts) : now_(*platform::encodeDateTime(parts)) {}
  platform::TDateTime localNow() const override { return now_; }

 private:
  platform::TDateTime now_;
};

// Installs a clock for the test's life.
class TClockGuard {
 public:
  explicit TClockGuard(platform::TClock* clock) { platform::setClock(clock); }
  ~TClockGuard() { platform::setClock(nullptr); }
  TClockGuard(const TClockGuard&) = delete;
  TClockGuard& operator=(const TClockGuard&) = delete;
};

}  // namespace rmtest
