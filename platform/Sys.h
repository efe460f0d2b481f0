#pragma once
// The one seam through which platform code reaches the operating system's file calls.
// Tests replace entries to inject short writes, EINTR and failures; restore with
// resetSysOps(). Not thread-safe to change while other threads do file I/O.

#include <sys/types.h>

namespace platform {

struct TSysOps {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buf, size_t count);
  ssize_t (*write)(int fd, const void* buf, size_t count);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*dup)(int fd);
};

TSysOps& sysOps();
void resetSysOps();

}  // namespace platform
