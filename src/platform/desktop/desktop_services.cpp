// The tray, documents and the work area on the real desktop.
#include <gtk/gtk.h>

#include "platform/desktop/desktop_platform.h"

namespace plumet::platform::desktop {

// ---- tray icons: status icons whose clicks come back as the callback
// message, with the mouse message in lParam as on Windows

gboolean DesktopPlatform::onTrayButton(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  const auto& target = *static_cast<const NativeTrayIcon*>(data);
  uint32_t message = 0;
  if (event->button == 1) {
    message = event->type == GDK_2BUTTON_PRESS  ? wm::kLButtonDblClk
              : event->type == GDK_BUTTON_PRESS ? wm::kLButtonDown
                                                : 0;
  } else if (event->button == 3 && event->type == GDK_BUTTON_PRESS) {
    message = wm::kRButtonDown;
  }
  if (message) target.desktop->postMessage(target.icon.window, target.icon.callbackMessage, target.icon.id, message);
  return FALSE;
}

gboolean DesktopPlatform::onTrayRelease(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  const auto& target = *static_cast<const NativeTrayIcon*>(data);
  const uint32_t message = event->button == 1 ? wm::kLButtonUp : event->button == 3 ? wm::kRButtonUp : 0;
  if (message) target.desktop->postMessage(target.icon.window, target.icon.callbackMessage, target.icon.id, message);
  return FALSE;
}

DesktopPlatform::NativeTrayIcon::~NativeTrayIcon() {
  if (status) g_object_unref(status);
}

void DesktopPlatform::showTrayIcon(const TrayIcon& icon) {
  std::unique_ptr<NativeTrayIcon>& native = trayIcons_[{icon.window, icon.id}];
  if (!native) {
    native = std::make_unique<NativeTrayIcon>();
    // GtkStatusIcon is the tray that X11 desktops still carry.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    native->status = gtk_status_icon_new_from_icon_name("application-x-executable");
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_connect(native->status, "button-press-event", G_CALLBACK(onTrayButton), native.get());
    g_signal_connect(native->status, "button-release-event", G_CALLBACK(onTrayRelease), native.get());
  }
  native->desktop = this;
  native->icon = icon;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_status_icon_set_tooltip_text(native->status, icon.tip.c_str());
  gtk_status_icon_set_visible(native->status, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

bool DesktopPlatform::addTrayIcon(const TrayIcon& icon) {
  if (!HeadlessPlatform::addTrayIcon(icon)) return false;
  showTrayIcon(icon);
  return true;
}

bool DesktopPlatform::modifyTrayIcon(const TrayIcon& icon) {
  if (!HeadlessPlatform::modifyTrayIcon(icon)) return false;
  showTrayIcon(icon);
  return true;
}

bool DesktopPlatform::removeTrayIcon(WindowHandle window, uint32_t id) {
  trayIcons_.erase({window, id});
  return HeadlessPlatform::removeTrayIcon(window, id);
}

// ---- documents and the screen

bool DesktopPlatform::openDocument(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  const bool opened = g_file_query_exists(file, nullptr) && g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  g_free(uri);
  g_object_unref(file);
  return opened;
}

Rect DesktopPlatform::workArea() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return HeadlessPlatform::workArea();
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return Rect::fromPositionAndSize({area.x, area.y}, {area.width, area.height});
}

}  // namespace plumet::platform::desktop
