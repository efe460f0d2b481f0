/*
 * Wraps the socket calls so that callers get plain results: a descriptor or -1, a byte count, or
 * true and false. The open functions close a half-made socket before they report failure. The
 * transfer and accept loops repeat a call only when a signal interrupted it, and the stream
 * transfers return 0 for "would block" to keep it apart from a real error.
 */
#include "platform/TcpSocket.h"

#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

TNetOps defaultOps() {
  return TNetOps{.socket = ::socket,
                 .setsockopt = ::setsockopt,
                 .bind = ::bind,
                 .listen = ::listen,
                 .accept4 = ::accept4,
                 .send = ::send,
                 .recv = ::recv,
                 .shutdown = ::shutdown,
                 .close = ::close,
                 .recvfrom = ::recvfrom,
                 .sendto = ::sendto};
}

}  // namespace

TNetOps& netOps() {
  // Filled once, on first use. Later changes to the entries are not synchronised and reach the
  // whole process.
  static TNetOps ops = defaultOps();
  return ops;
}

void resetNetOps() { netOps() = defaultOps(); }

int openTcpListener(std::uint16_t port, int backlog) {
  const TNetOps& ops = netOps();
  // Both flags are part of the creating call, so there is no moment when the descriptor is
  // blocking or could be inherited by a program that another thread starts.
  int fd = ops.socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A restarted program must get its port back while old connections linger in TIME_WAIT.
  int on = 1;
  ops.setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  // The port is stored in network byte order: 8080 (0x1F90) becomes the bytes 1F 90.
  address.sin_port = htons(port);
  if (ops.bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ops.listen(fd, backlog) != 0) {
    ops.close(fd);
    return -1;
  }
  return fd;
}

int openUdpSocket(std::uint16_t port) {
  const TNetOps& ops = netOps();
  int fd = ops.socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  if (ops.bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ops.close(fd);
    return -1;
  }
  return fd;
}

ssize_t receiveDatagram(int fd, char* data, std::size_t size, sockaddr_storage& from, socklen_t& fromLength) {
  for (;;) {
    // recvfrom overwrites this with the length of the sender's address, so the full capacity is
    // set again before each try.
    fromLength = sizeof from;
    // MSG_TRUNC makes the result the datagram's real length, so an oversized one is seen.
    const ssize_t n =
        netOps().recvfrom(fd, data, size, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n >= 0 || errno != EINTR) return n < 0 ? -1 : n;
  }
}

bool sendDatagram(int fd, const char* data, std::size_t size, const sockaddr_storage& to, socklen_t toLength) {
  for (;;) {
    const ssize_t n =
        netOps().sendto(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), toLength);
    // A datagram goes whole or not at all, so a result other than size counts as not sent.
    if (n >= 0 || errno != EINTR) return n == static_cast<ssize_t>(size);
  }
}

std::uint16_t localPort(int fd) {
  sockaddr_in address;
  socklen_t length = sizeof address;
  std::memset(&address, 0, sizeof address);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET) return 0;
  return ntohs(address.sin_port);
}

int acceptConnection(int listenFd) {
  for (;;) {
    int fd = netOps().accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd < 0 ? -1 : fd;
  }
}

ssize_t sendAvailable(int fd, const char* data, std::size_t size) {
  if (size == 0) return 0;
  for (;;) {
    ssize_t n = netOps().send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    // The send buffer is full: nothing was taken, and the same bytes can be offered again.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

ssize_t receiveAvailable(int fd, char* data, std::size_t size) {
  for (;;) {
    // size must be above 0: recv into an empty buffer returns 0, which would be taken below for a
    // closed connection.
    ssize_t n = netOps().recv(fd, data, size, MSG_DONTWAIT);
    if (n > 0) return n;
    if (n == 0) return -1;  // the peer closed
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

void closeConnection(int fd) {
  if (fd < 0) return;
  // shutdown ends the connection itself even if another copy of the descriptor is open; close
  // alone would only drop this one.
  netOps().shutdown(fd, SHUT_RDWR);
  netOps().close(fd);
}

void closeSocket(int fd) {
  if (fd >= 0) netOps().close(fd);
}

}  // namespace platform
