#pragma once
// The socket calls of the results server. send and recv go through a seam that tests
// replace to inject short sends, would-block and failures; set it before a server starts
// and restore it (resetResultsSocketOps) after the server is gone.

#include <sys/types.h>

#include <cstdint>

namespace resultsfeed {

struct TResultsSocketOps {
  ssize_t (*send)(int fd, const void* buf, size_t len, int flags);
  ssize_t (*recv)(int fd, void* buf, size_t len, int flags);
};

TResultsSocketOps& resultsSocketOps();
void resetResultsSocketOps();

// A non-blocking IPv4 socket of the type (SOCK_DGRAM or SOCK_STREAM) bound to any local
// address and the port (0: one the system picks); -1 when it cannot be had.
int bindAnyAddress(int type, std::uint16_t port);
// The local port a bound socket has; 0 on failure.
std::uint16_t localPort(int fd);
// Accepts one waiting connection as a non-blocking socket; -1 when none is waiting.
int acceptNonBlocking(int listener);
void closeSocket(int fd);
// Shuts both directions down, then closes.
void shutdownAndClose(int fd);

}  // namespace resultsfeed
