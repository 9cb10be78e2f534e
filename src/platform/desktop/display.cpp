/*
 * Opens GTK on X11 once and sends every GDK event through a filter. While any EventHold is alive,
 * that filter copies events for windows marked by holdEventsOf into a queue instead of dispatching
 * them. When the last hold ends, an idle callback replays the queue in order. The hold count, the
 * queue and the pending idle id are file-level state shared by these functions.
 */
#include "platform/desktop/display.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <deque>

namespace plumet::platform::desktop {

namespace {

constexpr char kHeldKey[] = "plumet-events-held";
int holds = 0;
std::deque<GdkEvent*> held;
guint replay = 0;

bool isHeld(GdkEvent* event) {
  GtkWidget* widget = gtk_get_event_widget(event);
  return widget && g_object_get_data(G_OBJECT(gtk_widget_get_toplevel(widget)), kHeldKey);
}

void route(GdkEvent* event, gpointer) {
  if (holds > 0 && isHeld(event)) {
    held.push_back(gdk_event_copy(event));
    return;
  }
  gtk_main_do_event(event);
}

// Stops early when a handler holds events again; that hold's end resumes.
gboolean replayHeld(gpointer) {
  replay = 0;
  while (holds == 0 && !held.empty()) {
    GdkEvent* event = held.front();
    held.pop_front();
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

bool openDisplay() {
  static const bool opened = [] {
    // The backend speaks X11: shapes, frame extents and foreign windows.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) return false;
    gdk_event_handler_set(route, nullptr, nullptr);
    return true;
  }();
  return opened;
}

EventHold::EventHold() {
  ++holds;
}

EventHold::~EventHold() {
  // At most one idle replay is pending at a time. replayHeld resets replay to zero when it runs.
  if (--holds == 0 && !held.empty() && !replay) replay = g_idle_add(replayHeld, nullptr);
}

void holdEventsOf(GtkWidget* window) {
  g_object_set_data(G_OBJECT(window), kHeldKey, GINT_TO_POINTER(1));
}

}  // namespace plumet::platform::desktop
