/*
 * Builds a tray icon for a GTK program and turns what the user does to it into Windows-style mouse
 * messages passed to a TrayMouse callback. makeTrayItem first tries to publish a
 * StatusNotifierItem on the session bus. That needs a running watcher, a bus name owned by this
 * item, a registered object and the watcher's acceptance; when any of these fails, it falls back
 * to a GtkStatusIcon. Both kinds keep the last tip. The bus item also holds the last image and
 * answers the host's property reads from them, so its show() only emits change signals.
 */
#include "platform/desktop/tray_item.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/windows.h"

namespace plumet::platform::desktop {

namespace {

// Themed icon name used whenever show() gets a null image.
constexpr char kGenericIcon[] = "application-x-executable";
// A missing service answers at once; a stuck one must not stall the window.
constexpr int kCallTimeoutMs = 2000;

// ---- the X11 system tray

class StatusIcon final : public TrayItem {
 public:
  explicit StatusIcon(TrayMouse mouse) : mouse_(std::move(mouse)) {
    // GtkStatusIcon is deprecated in GTK 3; the macros silence the warnings for these calls only.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    status_ = gtk_status_icon_new_from_icon_name(kGenericIcon);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_connect(status_, "button-press-event", G_CALLBACK(onPress), this);
    g_signal_connect(status_, "button-release-event", G_CALLBACK(onRelease), this);
    g_signal_connect(status_, "query-tooltip", G_CALLBACK(onHover), this);
  }
  ~StatusIcon() override { g_object_unref(status_); }

  void show(GdkPixbuf* image, const std::string& tip) override {
    tip_ = tip;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (image) {
      gtk_status_icon_set_from_pixbuf(status_, image);
    } else {
      gtk_status_icon_set_from_icon_name(status_, kGenericIcon);
    }
    gtk_status_icon_set_tooltip_text(status_, tip.c_str());
    gtk_status_icon_set_visible(status_, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

 private:
  static gboolean onPress(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    uint32_t message = 0;
    // Only buttons 1 and 3 report anything. GDK delivers a double click as press, release, press,
    // double press, release, which gives down, up, down, double click, up; a triple press maps to
    // 0 and is dropped.
    if (event->button == 1) {
      message = event->type == GDK_2BUTTON_PRESS  ? wm::kLButtonDblClk
                : event->type == GDK_BUTTON_PRESS ? wm::kLButtonDown
                                                  : 0;
    } else if (event->button == 3) {
      message = event->type == GDK_2BUTTON_PRESS  ? wm::kRButtonDblClk
                : event->type == GDK_BUTTON_PRESS ? wm::kRButtonDown
                                                  : 0;
    }
    if (message) static_cast<StatusIcon*>(self)->mouse_(message);
    // FALSE lets other handlers see the event too.
    return FALSE;
  }
  static gboolean onRelease(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    // A release carries no click count, so every release of buttons 1 or 3 reports a plain up.
    const uint32_t message = event->button == 1 ? wm::kLButtonUp : event->button == 3 ? wm::kRButtonUp : 0;
    if (message) static_cast<StatusIcon*>(self)->mouse_(message);
    return FALSE;
  }
  // The tray tells of the pointer over the icon only by asking for its tip.
  static gboolean onHover(GtkStatusIcon*, gint, gint, gboolean keyboard, GtkTooltip* tooltip, gpointer self) {
    auto& icon = *static_cast<StatusIcon*>(self);
    // A keyboard tooltip query moves no pointer, so no move is reported.
    if (!keyboard) icon.mouse_(wm::kMouseMove);
    gtk_tooltip_set_text(tooltip, icon.tip_.c_str());
    // An empty tip returns FALSE so no tooltip shows, though the move was already reported.
    return !icon.tip_.empty();
  }

  TrayMouse mouse_;
  GtkStatusIcon* status_ = nullptr;
  std::string tip_;
};

// ---- a status notifier item on the session bus

constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kItemPath[] = "/StatusNotifierItem";
// Introspection data for the item: only these properties and methods reach onProperty and
// onMethod.
constexpr char kItemXml[] =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='WindowId' type='i' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<method name='Activate'><arg type='i' direction='in'/><arg type='i' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg type='i' direction='in'/><arg type='i' direction='in'/></method>"
    "<method name='ContextMenu'><arg type='i' direction='in'/><arg type='i' direction='in'/></method>"
    "<method name='Scroll'><arg type='i' direction='in'/><arg type='s' direction='in'/></method>"
    "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewToolTip'/>"
    "</interface></node>";

GVariant* callBus(GDBusConnection* bus, const char* service, const char* path, const char* interface,
                  const char* method, GVariant* arguments, const GVariantType* reply) {
  // Blocks for up to kCallTimeoutMs and returns null on error or time-out, with the error
  // discarded; a null reply type accepts any reply.
  return g_dbus_connection_call_sync(bus, service, path, interface, method, arguments, reply, G_DBUS_CALL_FLAGS_NONE,
                                     kCallTimeoutMs, nullptr, nullptr);
}

// One answer of the bus itself, the first field of its reply.
template <typename T>
std::optional<T> askBus(GDBusConnection* bus, const char* method, GVariant* arguments, const char* reply) {
  // reply is both the expected type and the g_variant_get format, so T must match its single
  // field, e.g. "(u)" with guint32.
  GVariant* answer = callBus(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                             arguments, G_VARIANT_TYPE(reply));
  if (!answer) return std::nullopt;
  T value{};
  g_variant_get(answer, reply, &value);
  g_variant_unref(answer);
  return value;
}

// The image as the protocol carries it: ARGB32 pixels in network order.
GVariant* pixmaps(GdkPixbuf* image) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  // With no image the list stays empty, e.g. for the tooltip.
  if (image) {
    const int width = gdk_pixbuf_get_width(image);
    const int height = gdk_pixbuf_get_height(image);
    const int channels = gdk_pixbuf_get_n_channels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const guchar* pixels = gdk_pixbuf_read_pixels(image);
    std::vector<guchar> argb;
    argb.reserve(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Rows are addressed by rowstride, which may exceed width times channels because of
        // padding.
        const guchar* pixel = pixels + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * channels;
        // An RGB pixel 10,20,30 becomes bytes 255,10,20,30: opaque alpha first, then red, green,
        // blue.
        argb.insert(argb.end(), {channels == 4 ? pixel[3] : guchar{255}, pixel[0], pixel[1], pixel[2]});
      }
    }
    g_variant_builder_add(&list, "(ii@ay)", width, height,
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
  }
  return g_variant_builder_end(&list);
}

class StatusNotifierItem final : public TrayItem {
 public:
  // Null where no host runs or the item cannot be published.
  static std::unique_ptr<StatusNotifierItem> publish(TrayMouse mouse) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // g_bus_get_sync blocks; any failure to reach the session bus means no item.
    if (!bus) return nullptr;
    auto item = std::unique_ptr<StatusNotifierItem>(new StatusNotifierItem(bus, std::move(mouse)));
    // A constructor that stopped early leaves accepted_ false, and the destructor undoes only the
    // steps that succeeded.
    return item->registered() ? std::move(item) : nullptr;
  }
  ~StatusNotifierItem() override {
    // The object is removed before the name is released.
    if (object_) g_dbus_connection_unregister_object(bus_, object_);
    // The host drops the item when its name goes.
    if (owned_) askBus<guint32>(bus_, "ReleaseName", g_variant_new("(s)", name_.c_str()), "(u)");
    if (node_) g_dbus_node_info_unref(node_);
    if (image_) g_object_unref(image_);
    g_object_unref(bus_);
  }

  void show(GdkPixbuf* image, const std::string& tip) override {
    // Referencing the new image before dropping the old keeps a repeated show() with the same
    // image from freeing it.
    if (image) g_object_ref(image);
    if (image_) g_object_unref(image_);
    image_ = image;
    tip_ = tip;
    for (const char* changed : {"NewIcon", "NewToolTip", "NewTitle"}) {
      // The signals carry no data and go to no particular destination; the host rereads the
      // properties through onProperty.
      g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, kItemInterface, changed, nullptr, nullptr);
    }
  }

 private:
  StatusNotifierItem(GDBusConnection* bus, TrayMouse mouse) : bus_(bus), mouse_(std::move(mouse)) {
    static std::atomic<int> published{0};
    // The process id keeps names apart across processes and the counter keeps them apart within
    // one, e.g. "org.kde.StatusNotifierItem-4242-2" for a second item.
    name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++published);
    // Without a watcher there is no host to accept the item, so construction stops with accepted_
    // false.
    if (!askBus<gboolean>(bus_, "NameHasOwner", g_variant_new("(s)", kWatcher), "(b)").value_or(false)) return;
    // 4: do not queue; 1: the name is ours.
    owned_ = askBus<guint32>(bus_, "RequestName", g_variant_new("(su)", name_.c_str(), 4u), "(u)") == 1u;
    if (!owned_) return;
    node_ = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    // Static because GDBus keeps using the vtable for as long as the object stays registered.
    static const GDBusInterfaceVTable vtable{onMethod, onProperty, nullptr, {}};
    // kItemXml declares exactly one interface.
    object_ = g_dbus_connection_register_object(bus_, kItemPath, node_->interfaces[0], &vtable, this, nullptr, nullptr);
    if (!object_) return;
    GVariant* done = callBus(bus_, kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem",
                             g_variant_new("(s)", name_.c_str()), nullptr);
    if (done) g_variant_unref(done);
    // Any reply at all counts as acceptance.
    accepted_ = done != nullptr;
  }
  bool registered() const { return accepted_; }

  // The host's gestures: activation (a click on most panels) is what a
  // double click is on Windows, which opens an application from its icon.
  static void onMethod(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                       GDBusMethodInvocation* invocation, gpointer self) {
    const TrayMouse& mouse = static_cast<StatusNotifierItem*>(self)->mouse_;
    const std::string_view name = method;
    if (name == "Activate") {
      // Activate replays what Windows sends for a double click: down, up, double click, up.
      for (uint32_t message : {wm::kLButtonDown, wm::kLButtonUp, wm::kLButtonDblClk, wm::kLButtonUp}) mouse(message);
    } else if (name == "ContextMenu") {
      for (uint32_t message : {wm::kRButtonDown, wm::kRButtonUp}) mouse(message);
    }
    // SecondaryActivate and Scroll report nothing but, like every method here, get an empty reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* onProperty(GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
                              gpointer self) {
    const auto& item = *static_cast<StatusNotifierItem*>(self);
    const std::string_view name = property;
    const char* program = g_get_prgname() ? g_get_prgname() : "plumet";
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(program);
    if (name == "Title") return g_variant_new_string(item.tip_.empty() ? program : item.tip_.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    // An empty name with an image set makes the host use IconPixmap instead.
    if (name == "IconName") return g_variant_new_string(item.image_ ? "" : kGenericIcon);
    if (name == "IconPixmap") return pixmaps(item.image_);
    if (name == "ToolTip") {
      // Tooltip fields: no icon name, no images, the tip as title, no body.
      return g_variant_new("(s@a(iiay)ss)", "", pixmaps(nullptr), item.tip_.c_str(), "");
    }
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    // Null for any property not declared in kItemXml.
    return nullptr;
  }

  GDBusConnection* bus_;
  TrayMouse mouse_;
  std::string name_;
  // Set only when RequestName answered 1; the destructor releases the name only then.
  bool owned_ = false;
  bool accepted_ = false;
  GDBusNodeInfo* node_ = nullptr;
  // Registration id, 0 while the object is not registered.
  guint object_ = 0;
  GdkPixbuf* image_ = nullptr;
  std::string tip_;
};

}  // namespace

std::unique_ptr<TrayItem> makeTrayItem(TrayMouse mouse) {
  // publish takes its own copy of mouse, so the original is still there for the fallback.
  if (auto item = StatusNotifierItem::publish(mouse)) return item;
  return std::make_unique<StatusIcon>(std::move(mouse));
}

}  // namespace plumet::platform::desktop
