// The process of the X client that owns a window, as the X server knows it
// through its X-Resource extension, for local clients.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>

namespace plumet::platform::desktop {

// Where a program does not say its process id on its windows (plain X
// programs do not), the server knows it; nullopt where it does not (a remote
// client, a server without the extension).
std::optional<uint32_t> clientProcessId(::Display* display, unsigned long window);

}  // namespace plumet::platform::desktop
