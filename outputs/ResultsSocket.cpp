/*
 * Thin wrappers over the socket calls that report failure as -1 or 0 instead of throwing, plus one
 * process-wide pair of send and recv pointers that a caller can replace in place.
 */
#include "outputs/ResultsSocket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace resultsfeed {
namespace {

TResultsSocketOps defaultOps() { return TResultsSocketOps{::send, ::recv}; }

}  // namespace

TResultsSocketOps& resultsSocketOps() {
  // Built on the first call, so it is ready even if another file's static initialiser asks for it.
  static TResultsSocketOps ops = defaultOps();
  return ops;
}

void resetResultsSocketOps() { resultsSocketOps() = defaultOps(); }

int bindAnyAddress(int type, std::uint16_t port) {
  const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (type == SOCK_STREAM) {
    // Lets a restarted program listen again while old connections linger in TIME_WAIT;
    // it never lets two listeners share the port.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    // The descriptor is closed first, so a caller that retries in a loop does not leak one each
    // time.
    return -1;
  }
  return fd;
}

std::uint16_t localPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  // After a bind to port 0 this is the port the system picked.
  return ntohs(address.sin_port);
}

int acceptNonBlocking(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }

void closeSocket(int fd) {
  if (fd >= 0) ::close(fd);
}

void shutdownAndClose(int fd) {
  if (fd < 0) return;
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace resultsfeed
