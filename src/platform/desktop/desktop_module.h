// The desktop backend as the plumet runtime carries it: a shared module,
// loaded only when the desktop is wanted, so that a headless start never
// loads GTK, WebKitGTK and X11. These are its entry points; the platform
// layer below it is the runtime's own, found in the executable.
#pragma once

namespace plumet::platform {
class HeadlessPlatform;
}

extern "C" {

// The desktop on the display $DISPLAY names, owned by the caller; null when
// no display opens.
plumet::platform::HeadlessPlatform* plumet_open_desktop();

// The display-mode watcher's exit status (the program was started with
// kDisplayModeWatcherArgument first).
int plumet_run_display_mode_watcher(int argc, char** argv);
}
