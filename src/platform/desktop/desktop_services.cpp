// The tray, documents and the work area on the real desktop.
#include <gtk/gtk.h>

#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/display_modes.h"

namespace plumet::platform::desktop {

// Copies the text with invalid UTF-8 replaced, so GTK calls that need UTF-8 get valid input.
// g_utf8_make_valid allocates a new string, which is freed once it has been copied.
std::string validText(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

// ---- tray icons, whose mouse activity comes back as their callback
// message with the mouse message in lParam, as on Windows

GdkPixbuf* DesktopPlatform::iconImage(IconHandle icon) const {
  const auto found = iconImages_.find(icon);
  return found == iconImages_.end() ? nullptr : found->second;
}

void DesktopPlatform::showTrayIcon(const TrayIcon& icon) {
  // operator[] makes an empty slot for a new window and id pair on first use. Later shows and
  // modifications of the same pair reuse that one TrayItem.
  std::unique_ptr<TrayItem>& item = trayItems_[{icon.window, icon.id}];
  if (!item) {
    // The callback captures a copy of the icon. It posts the callback message to the icon's
    // window, with the id in wParam and the mouse message in lParam.
    item = makeTrayItem(
        [this, icon](uint32_t mouseMessage) { postMessage(icon.window, icon.callbackMessage, icon.id, mouseMessage); });
  }
  item->show(iconImage(icon.icon), validText(icon.tip));
}

bool DesktopPlatform::addTrayIcon(const TrayIcon& icon) {
  // The headless bookkeeping decides success. The visible item is shown only after it accepts the
  // icon.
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
  // The visible item is dropped first, whether or not the headless side knew the icon.
  trayItems_.erase({window, id});
  return HeadlessPlatform::removeTrayIcon(window, id);
}

// ---- documents and the screen, its work area and display modes

bool DesktopPlatform::openDocument(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  // The existence check short-circuits, so a missing path returns false without launching
  // anything.
  const bool opened = g_file_query_exists(file, nullptr) && g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  g_free(uri);
  g_object_unref(file);
  return opened;
}

Rect DesktopPlatform::workArea() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Falls back to the first monitor when none is primary. With no monitor at all, the headless
  // work area is used.
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return HeadlessPlatform::workArea();
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return Rect::fromPositionAndSize({area.x, area.y}, {area.width, area.height});
}

std::unique_ptr<DisplayModeControl> DesktopPlatform::createDisplayModeControl() {
  // Screen sizes reported by the display-mode control are handed to setScreenSize.
  return openDisplayModes(gdk_display_get_name(gdk_display_get_default()), [this](Size size) { setScreenSize(size); });
}

}  // namespace plumet::platform::desktop
