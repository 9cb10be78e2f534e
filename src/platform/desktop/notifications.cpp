// Tray balloons as desktop notifications (the freedesktop.org notification
// service on the session bus, which every desktop and notification daemon
// offers). One per icon at a time, as Windows shows them.
#include <gio/gio.h>

#include <algorithm>

#include "platform/desktop/desktop_platform.h"

namespace plumet::platform::desktop {

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
// A missing service answers at once; a stuck one must not stall the window.
constexpr int kCallTimeoutMs = 2000;

const char* themedIcon(int balloonIcon) {
  switch (balloonIcon) {
    case kBalloonInfo:
      return "dialog-information";
    case kBalloonWarning:
      return "dialog-warning";
    case kBalloonError:
      return "dialog-error";
    default:
      return "";
  }
}

// The tray icon's own image, for a balloon without an icon of its kind.
void addImageHint(GVariantBuilder& hints, GdkPixbuf* image) {
  if (!image) return;
  const gsize size = static_cast<gsize>(gdk_pixbuf_get_rowstride(image)) * (gdk_pixbuf_get_height(image) - 1) +
                     gdk_pixbuf_get_width(image) *
                         ((gdk_pixbuf_get_n_channels(image) * gdk_pixbuf_get_bits_per_sample(image) + 7) / 8);
  GVariant* pixels = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, gdk_pixbuf_read_pixels(image), size, 1);
  g_variant_builder_add(&hints, "{sv}", "image-data",
                        g_variant_new("(iiibii@ay)", gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image),
                                      gdk_pixbuf_get_rowstride(image), gdk_pixbuf_get_has_alpha(image),
                                      gdk_pixbuf_get_bits_per_sample(image), gdk_pixbuf_get_n_channels(image), pixels));
}

GVariant* callNotifications(const char* method, GVariant* arguments, const GVariantType* reply) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    g_variant_unref(g_variant_ref_sink(arguments));
    return nullptr;
  }
  GVariant* answer = g_dbus_connection_call_sync(bus, kService, kPath, kService, method, arguments, reply,
                                                 G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  g_object_unref(bus);
  return answer;
}

}  // namespace

// An empty text takes the icon's balloon away, as on Windows.
bool DesktopPlatform::showTrayBalloon(WindowHandle window, uint32_t id, const TrayBalloon& balloon) {
  if (!HeadlessPlatform::showTrayBalloon(window, id, balloon)) return false;
  uint32_t& shown = balloons_[{window, id}];
  if (balloon.text.empty()) {
    if (shown != 0) {
      if (GVariant* done = callNotifications("CloseNotification", g_variant_new("(u)", shown), nullptr)) {
        g_variant_unref(done);
      }
    }
    shown = 0;
    return true;
  }
  const auto icon = std::find_if(trayIcons().begin(), trayIcons().end(),
                                 [&](const TrayIcon& t) { return t.window == window && t.id == id; });
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (balloon.icon == kBalloonNone && icon != trayIcons().end()) addImageHint(hints, iconImage(icon->icon));
  const char* program = g_get_prgname() ? g_get_prgname() : "plumet";
  const gchar* const noActions[] = {nullptr};
  GVariant* answer = callNotifications(
      "Notify",
      g_variant_new("(susss^asa{sv}i)", program, shown, themedIcon(balloon.icon), validText(balloon.title).c_str(),
                    validText(balloon.text).c_str(), noActions, &hints, balloon.timeout > 0 ? balloon.timeout : -1),
      G_VARIANT_TYPE("(u)"));
  if (!answer) return false;
  g_variant_get(answer, "(u)", &shown);
  g_variant_unref(answer);
  return true;
}

}  // namespace plumet::platform::desktop
