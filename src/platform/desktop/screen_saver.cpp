// The screen saver held off through the freedesktop.org screen saver service
// on the session bus, which desktops (and their idle daemons) offer.
#include <gio/gio.h>

#include "platform/desktop/desktop_platform.h"

namespace plumet::platform::desktop {

namespace {

constexpr char kService[] = "org.freedesktop.ScreenSaver";
constexpr char kPath[] = "/org/freedesktop/ScreenSaver";
// A missing service answers at once; a stuck one must not stall the window.
constexpr int kCallTimeoutMs = 2000;

// A connection of our own: the inhibition is the connection's, and ends
// when it closes, whatever else in the process uses the bus.
GDBusConnection* connectSessionBus() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  return bus;
}

GVariant* callScreenSaver(GDBusConnection* bus, const char* method, GVariant* arguments, const GVariantType* reply) {
  return g_dbus_connection_call_sync(bus, kService, kPath, kService, method, arguments, reply, G_DBUS_CALL_FLAGS_NONE,
                                     kCallTimeoutMs, nullptr, nullptr);
}

}  // namespace

bool DesktopPlatform::setScreenSaverInhibited(bool inhibited) {
  if (inhibited == (screenSaverBus_ != nullptr)) return true;
  if (!inhibited) {
    if (GVariant* done =
            callScreenSaver(screenSaverBus_, "UnInhibit", g_variant_new("(u)", screenSaverCookie_), nullptr))
      g_variant_unref(done);
    g_object_unref(screenSaverBus_);
    screenSaverBus_ = nullptr;
    return true;
  }
  GDBusConnection* bus = connectSessionBus();
  if (!bus) return false;
  const char* application = g_get_prgname();
  GVariant* cookie =
      callScreenSaver(bus, "Inhibit", g_variant_new("(ss)", application ? application : "plumet", "Playing a movie"),
                      G_VARIANT_TYPE("(u)"));
  if (!cookie) {
    g_object_unref(bus);
    return false;
  }
  g_variant_get(cookie, "(u)", &screenSaverCookie_);
  g_variant_unref(cookie);
  screenSaverBus_ = bus;
  return true;
}

}  // namespace plumet::platform::desktop
