// The connection to the X11 display that the desktop backend draws on.
#pragma once

#include <gtk/gtk.h>

namespace plumet::platform::desktop {

// Initialises GTK on the display named by $DISPLAY, once per process; false
// when there is none to open (the caller then runs headless).
bool openDisplay();

// While one lives, the events of the marked windows (input, moves, close
// requests) are held back, and handled in order from the main loop once the
// last one is gone. The player's synchronous operations wait in a nested
// loop: the code that called them must not be entered again from inside, as
// the control's own synchronous calls never enter it. Dialogs and menus are
// not marked: one opened meanwhile still answers.
class EventHold {
 public:
  EventHold();
  ~EventHold();
  EventHold(const EventHold&) = delete;
  EventHold& operator=(const EventHold&) = delete;
};

// Marks a top-level window (and what it holds) for EventHold.
void holdEventsOf(GtkWidget* window);

}  // namespace plumet::platform::desktop
