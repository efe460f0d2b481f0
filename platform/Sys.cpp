/*
 * Keeps one process-wide table of file calls, filled with the system's own functions on the first
 * sysOps() and again by resetSysOps().
 */
#include "platform/Sys.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace platform {
namespace {

int sysOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

TSysOps defaultOps() { return TSysOps{sysOpen, ::read, ::write, ::fsync, ::close, ::rename, ::unlink, ::dup}; }

}  // namespace

TSysOps& sysOps() {
  static TSysOps ops = defaultOps();
  return ops;
}

void resetSysOps() { sysOps() = defaultOps(); }

}  // namespace platform
