#include "platform/Sys.h"

#include <fcntl.h>
#include <cstdio>
#include <unistd.h>

namespace platform {
namespace {

int sysOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

TSysOps defaultOps() {
  return TSysOps{sysOpen, ::read, ::write, ::fsync, ::close, ::rename, ::unlink};
}

}  // namespace

TSysOps& sysOps() {
  static TSysOps ops = defaultOps();
  return ops;
}

void resetSysOps() { sysOps() = defaultOps(); }

}  // namespace platform
