// The connection to the X11 display that the desktop backend draws on.
#pragma once

namespace plumet::platform::desktop {

// Initialises GTK on the display named by $DISPLAY, once per process; false
// when there is none to open (the caller then runs headless).
bool openDisplay();

}  // namespace plumet::platform::desktop
