// Display modes on the X server through XRandR, and the watcher process that
// gives the original mode back when the application ends without doing so.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/display_modes.h"
#include "platform/geometry.h"

namespace plumet::platform::desktop {

// A control on a connection of its own to the X server `displayName`: the
// primary output's CRTC takes the first of its modes of the asked size, and
// the screen follows (screenChanged hears its new size). Null when the
// server has no RandR 1.2 or no output to change. X keeps the colour depth,
// so only 24 and 32 bits per pixel are offered; exclusive mode is kept as
// bookkeeping only.
std::unique_ptr<DisplayModeControl> openDisplayModes(const std::string& displayName,
                                                     std::function<void(Size)> screenChanged = {});

// The first argument of a program started as the watcher.
inline constexpr char kDisplayModeWatcherArgument[] = "--plumet-display-mode-watcher";

// Programs that may change the display mode call this first thing: when
// the arguments are those of the watcher, it runs it and answers the exit
// status; otherwise nullopt.
std::optional<int> runDisplayModeWatcher(int argc, char** argv);

}  // namespace plumet::platform::desktop
