#pragma once
// Window messages without windows: worker threads and plug-in libraries get a callback
// that posts (msg, wParam, lParam) to the user-interface thread, which delivers them in
// order. The callback may be called from any thread and must not block.

#include <cstdint>
#include <functional>

namespace platform {

using TPostMessage = std::function<void(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)>;

constexpr std::uint32_t WM_USER = 0x0400;
constexpr std::uint32_t WM_APP = 0x8000;

}  // namespace platform

// The program's messages to the run window. The companion libraries' C header
// (timing/ControllerInterface.h) defines the same two of them; whichever comes first does.
#ifndef KESTROVA_CONTROLLER_MESSAGES
#define KESTROVA_CONTROLLER_MESSAGES
constexpr std::uint32_t WM_CONTROLLER_EVENT = platform::WM_USER + 4000;
constexpr std::uint32_t WM_SCOREBOARD_EVENT = platform::WM_APP + 7;
#endif
constexpr std::uint32_t WM_PENALIZATION_UPDATE = platform::WM_USER + 6000;
constexpr std::uint32_t WM_RESULTS_CLIENTS_CHANGED = platform::WM_USER + 9000;
