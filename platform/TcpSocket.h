#pragma once
// Non-blocking TCP server sockets and a UDP socket for the live outputs. Every socket call goes through
// one seam (TNetOps) that tests replace to inject short sends, EAGAIN and failures.
// Sends never raise SIGPIPE: a peer that went away is an error result, not a signal.

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace platform {

struct TNetOps {
  int (*socket)(int domain, int type, int protocol);
  int (*setsockopt)(int fd, int level, int name, const void* value, socklen_t length);
  int (*bind)(int fd, const sockaddr* address, socklen_t length);
  int (*listen)(int fd, int backlog);
  int (*accept4)(int fd, sockaddr* address, socklen_t* length, int flags);
  ssize_t (*send)(int fd, const void* data, size_t size, int flags);
  ssize_t (*recv)(int fd, void* data, size_t size, int flags);
  int (*shutdown)(int fd, int how);
  int (*close)(int fd);
  ssize_t (*recvfrom)(int fd, void* data, size_t size, int flags, sockaddr* from, socklen_t* fromLength);
  ssize_t (*sendto)(int fd, const void* data, size_t size, int flags, const sockaddr* to, socklen_t toLength);
};

// Replace entries only while no thread uses sockets (before a server starts, after it
// ended); resetNetOps() restores the real calls.
TNetOps& netOps();
void resetNetOps();

// An IPv4 listening socket on every local address (port 0: any free port), non-blocking,
// address reuse on. -1 when it cannot be had; nothing stays open then.
int openTcpListener(std::uint16_t port, int backlog);

// A non-blocking IPv4 datagram socket bound to every local address (port 0: any free
// port); -1 when it cannot be had.
int openUdpSocket(std::uint16_t port);

// One waiting datagram, taken without blocking into data (at most size bytes), with its
// sender's address. Returns the datagram's whole length, which is above size when it did not
// fit (the rest is lost), or -1 when none waits or the receive failed.
ssize_t receiveDatagram(int fd, char* data, std::size_t size, sockaddr_storage& from, socklen_t& fromLength);

// Sends one datagram without blocking; false when it did not go.
bool sendDatagram(int fd, const char* data, std::size_t size, const sockaddr_storage& to, socklen_t toLength);

// The port a socket is bound to; 0 when unknown.
std::uint16_t localPort(int fd);

// One waiting connection as a non-blocking socket, or -1 when none waits (or accept failed).
int acceptConnection(int listenFd);

// Hands the socket what it takes now without blocking: the byte count taken (0 when it
// would block, or when size is 0), or -1 on a real error (peer gone, reset, bad socket).
// EINTR is retried.
ssize_t sendAvailable(int fd, const char* data, std::size_t size);

// Takes what has arrived without blocking: the byte count (> 0), 0 when nothing waits,
// or -1 when the peer closed the connection or it failed. EINTR is retried.
ssize_t receiveAvailable(int fd, char* data, std::size_t size);

// Shuts a connection down in both directions and closes it.
void closeConnection(int fd);

// Closes a socket (the listener) without shutting it down.
void closeSocket(int fd);

}  // namespace platform
