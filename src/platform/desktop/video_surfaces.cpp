// Video sinks draw through X connections of their own, straight into X
// windows: a child window that shows video gets a native drawing area that
// follows it, which GTK leaves unpainted.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "platform/desktop/desktop_platform.h"

namespace plumet::platform::desktop {

namespace {

GtkWidget* surfaceWidget(GtkWidget* widget) {
  // The sinks draw for the screen's default visual, not a see-through one.
  gtk_widget_set_visual(widget, gdk_screen_get_system_visual(gdk_screen_get_default()));
  // Whatever GTK painted would cover the picture until the sink's next.
  g_signal_connect(widget, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) { return TRUE; }), nullptr);
  return widget;
}

uintptr_t nativeId(GtkWidget* widget) {
  gtk_widget_realize(widget);
  GdkWindow* own = gtk_widget_get_window(widget);
  if (!own || !gdk_window_ensure_native(own)) return 0;
  // The sink asks the X server about the window over its own connection:
  // the server must have made it by then.
  gdk_display_sync(gdk_window_get_display(own));
  return GDK_WINDOW_XID(own);
}

}  // namespace

uintptr_t DesktopPlatform::videoSurface(WindowHandle window) {
  const headless::WindowState* state = windowState(window);
  if (!state || state->destroyed || !state->parent) return 0;
  if (const auto found = videoSurfaces_.find(window); found != videoSurfaces_.end()) return nativeId(found->second);
  GtkWidget* area = surfaceWidget(gtk_drawing_area_new());
  attach(window, area);
  if (!attached_.contains(window)) {
    g_object_ref_sink(area);
    g_object_unref(area);
    return 0;
  }
  videoSurfaces_[window] = area;
  return nativeId(area);
}

uintptr_t DesktopPlatform::hiddenVideoSurface() {
  if (!hiddenVideo_) hiddenVideo_ = surfaceWidget(gtk_window_new(GTK_WINDOW_POPUP));
  return nativeId(hiddenVideo_);
}

void DesktopPlatform::dropVideoSurface(WindowHandle window) {
  const auto found = videoSurfaces_.find(window);
  if (found == videoSurfaces_.end()) return;
  gtk_widget_destroy(found->second);
  videoSurfaces_.erase(found);
}

}  // namespace plumet::platform::desktop
