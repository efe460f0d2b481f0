#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace platform {

namespace {

void* systemOpen(const char* path) {
  void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    ::dlerror();  // clear the error so a later symbol lookup reports only its own
  }
  return library;
}

void* systemSymbol(void* library, const char* name) {
  ::dlerror();
  void* address = ::dlsym(library, name);
  ::dlerror();
  return address;
}

constexpr TLibraryOps kSystemOps{systemOpen, systemSymbol};

TLibraryOps& currentOps() {
  static TLibraryOps ops = kSystemOps;
  return ops;
}

}  // namespace

TLibraryOps& libraryOps() { return currentOps(); }

void resetLibraryOps() { currentOps() = kSystemOps; }

void* openLibrary(const std::filesystem::path& path) {
  // A relative name without a slash would make the loader search its own paths; a library
  // of that name elsewhere on the system is not ours.
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error || path.empty()) {
    return nullptr;
  }
  return currentOps().open(absolute.c_str());
}

void* librarySymbol(void* library, const char* name) {
  if (library == nullptr) {
    return nullptr;
  }
  return currentOps().symbol(library, name);
}

}  // namespace platform
