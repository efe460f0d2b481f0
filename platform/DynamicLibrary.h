#pragma once
// Shared libraries loaded for good: the companion controller libraries are opened once and
// never unloaded, since their objects and threads may live until the program ends. Every
// call reaches the dynamic loader through one seam (TLibraryOps) that tests replace to see
// which files are opened, in which order.

#include <filesystem>

namespace platform {

struct TLibraryOps {
  void* (*open)(const char* path);                   // null when it cannot be loaded
  void* (*symbol)(void* library, const char* name);  // null when not exported
};

// Replace entries only while no other thread loads a library; resetLibraryOps() restores them.
TLibraryOps& libraryOps();
void resetLibraryOps();

// Opens a library with every symbol resolved at once and none of them shared with later
// libraries. Null for a missing file, a file that is no library or one whose dependencies
// are missing; the loader's error text is dropped, since a missing library is no fault.
void* openLibrary(const std::filesystem::path& path);

// The address of an exported symbol; null when the library is null or exports no such name.
void* librarySymbol(void* library, const char* name);

}  // namespace platform
