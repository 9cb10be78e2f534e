#include "platform/desktop/display.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace plumet::platform::desktop {

bool openDisplay() {
  static const bool opened = [] {
    // The backend speaks X11: shapes, frame extents and foreign windows.
    gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return opened;
}

}  // namespace plumet::platform::desktop
