#include "platform/desktop/desktop_platform.h"

#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

#include "platform/desktop/display.h"
#include "platform/desktop/menu_widgets.h"
#include "platform/desktop/player_files.h"
#include "platform/desktop/ruffle_player.h"

namespace plumet::platform::desktop {

using headless::WindowState;

namespace {

HeadlessOptions optionsOfTheScreen() {
  GdkRectangle monitor{0, 0, 1024, 768};
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(gdk_display_get_default())) {
    gdk_monitor_get_geometry(primary, &monitor);
  } else if (GdkMonitor* first = gdk_display_get_monitor(gdk_display_get_default(), 0)) {
    gdk_monitor_get_geometry(first, &monitor);
  }
  HeadlessOptions options;
  options.screen = {monitor.width, monitor.height};
  options.realTime = true;
  // Real output and input, unless the environment names other elements
  // (CI runs the desktop with fake sinks).
  options.media = {};
  const auto fromEnvironment = [](const char* name, std::string& element) {
    if (const char* value = std::getenv(name); value && *value) element = value;
  };
  fromEnvironment("PLUMET_AUDIO_SINK", options.media.audioSink);
  fromEnvironment("PLUMET_VIDEO_SINK", options.media.videoSink);
  fromEnvironment("PLUMET_AUDIO_SOURCE", options.media.audioSource);
  return options;
}

bool decorated(const WindowState& window) {
  return (window.style & ws::kCaption) == ws::kCaption || (window.style & ws::kThickFrame);
}

// Windows lists unowned windows and application windows on the task bar.
bool onTaskBar(const WindowState& window) {
  if (window.exStyle & ws_ex::kAppWindow) return true;
  return !window.owner && !(window.exStyle & ws_ex::kToolWindow);
}

cairo_region_t* cairoRegion(const Region& region) {
  cairo_region_t* result = cairo_region_create();
  for (const Rect& rect : region.rects) {
    const cairo_rectangle_int_t r{rect.left, rect.top, rect.width(), rect.height()};
    cairo_region_union_rectangle(result, &r);
  }
  return result;
}

// Windows can be see-through where a compositor blends them with what lies
// below; they need its visual with an alpha channel.
GdkVisual* seeThroughVisual() {
  GdkScreen* screen = gdk_screen_get_default();
  return gdk_screen_is_composited(screen) ? gdk_screen_get_rgba_visual(screen) : nullptr;
}

// Shapes go to X directly. GDK's bookkeeping of a top-level window's shape
// also clips what the widgets inside draw, and kept an earlier shape's clip:
// parts of the view that a grown shape uncovered stayed unpainted.
void setShape(GtkWidget* window, int kind, const cairo_region_t* shape) {
  gtk_widget_realize(window);
  GdkWindow* native = gtk_widget_get_window(window);
  ::Display* display = GDK_WINDOW_XDISPLAY(native);
  const ::Window id = GDK_WINDOW_XID(native);
  if (!shape) {
    XShapeCombineMask(display, id, kind, 0, 0, None, ShapeSet);
    return;
  }
  std::vector<XRectangle> rects(cairo_region_num_rectangles(shape));
  for (size_t i = 0; i < rects.size(); ++i) {
    cairo_rectangle_int_t rect;
    cairo_region_get_rectangle(shape, static_cast<int>(i), &rect);
    // Within a window, which X bounds to 16 bits.
    rects[i] = {static_cast<short>(rect.x), static_cast<short>(rect.y), static_cast<unsigned short>(rect.width),
                static_cast<unsigned short>(rect.height)};
  }
  XShapeCombineRectangles(display, id, kind, 0, 0, rects.data(), static_cast<int>(rects.size()), ShapeSet, Unsorted);
}

// The pixels of an image that are not wholly transparent.
cairo_region_t* visiblePixels(const Bitmap& image) {
  cairo_region_t* result = cairo_region_create();
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width;) {
      if ((image.at(x, y) >> 24) == 0) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < image.width && (image.at(x, y) >> 24) != 0) ++x;
      const cairo_rectangle_int_t run{start, y, x - start, 1};
      cairo_region_union_rectangle(result, &run);
    }
  }
  return result;
}

// Pause in the window manager's reports that ends a move or resize.
constexpr guint kSizeMovePause = 250;

bool anyButtonDown() {
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkModifierType state{};
  gdk_window_get_device_position(gdk_get_default_root_window(), pointer, nullptr, nullptr, &state);
  return state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK);
}

}  // namespace

// What was last asked of GTK, so that only changes are passed on, and the
// geometries requested but not yet reported back by the X server.
struct DesktopPlatform::NativeWindow {
  DesktopPlatform* desktop = nullptr;
  WindowHandle handle = 0;
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;  // the menu bar, when there is one, above the content
  GtkWidget* content = nullptr;
  GtkWidget* menuBar = nullptr;
  MenuHandle menu = 0;
  std::deque<Rect> requested;
  Rect frame;
  std::string title;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  std::optional<Region> region;
  IconHandle icon = 0;
  bool shown = false;
  // Ends the move or resize that the window manager is making.
  guint sizeMoveEnd = 0;
};

DesktopPlatform::DesktopPlatform() : HeadlessPlatform(optionsOfTheScreen()) {}

DesktopPlatform::~DesktopPlatform() {
  closeMedia();
  while (!natives_.empty()) forget(natives_.begin()->first);
  if (hiddenVideo_) gtk_widget_destroy(hiddenVideo_);
  if (activityCheck_) g_source_remove(activityCheck_);
  for (const auto& [handle, image] : iconImages_) g_object_unref(image);
  for (const auto& [handle, cursor] : fileCursors_) g_object_unref(cursor);
  if (hiddenCursor_) g_object_unref(hiddenCursor_);
  setScreenSaverInhibited(false);
}

GtkWindow* DesktopPlatform::nativeWindow(WindowHandle window) const {
  const auto native = natives_.find(window);
  return native == natives_.end() ? nullptr : GTK_WINDOW(native->second->window);
}

WindowHandle DesktopPlatform::handleOf(GtkWidget* widget) const {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  for (const auto& [handle, native] : natives_) {
    if (native->window == top) return handle;
  }
  return 0;
}

// ---- the model, shown

// Hidden windows that were never shown (the projector's owner window) need
// no GtkWindow at all.
void DesktopPlatform::windowChanged(const WindowState& window) {
  if (window.destroyed) dropVideoSurface(window.handle);
  if (window.parent) return placeAttached(window);
  if (window.destroyed) return forget(window.handle);
  if (!natives_.contains(window.handle) && !window.visible()) return;
  apply(nativeFor(window), window);
}

DesktopPlatform::NativeWindow& DesktopPlatform::nativeFor(const WindowState& window) {
  if (const auto found = natives_.find(window.handle); found != natives_.end()) return *found->second;
  auto* native = new NativeWindow;
  native->desktop = this;
  native->handle = window.handle;
  native->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  holdEventsOf(native->window);
  if (GdkVisual* visual = seeThroughVisual()) gtk_widget_set_visual(native->window, visual);
  g_signal_connect(native->window, "draw", G_CALLBACK(onDraw), nullptr);
  // Positions name the area the application draws in, not the decorations.
  gtk_window_set_gravity(GTK_WINDOW(native->window), GDK_GRAVITY_STATIC);
  native->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(native->window), native->box);
  gtk_widget_show(native->box);
  native->content = gtk_fixed_new();
  gtk_widget_set_has_window(native->content, TRUE);
  gtk_box_pack_end(GTK_BOX(native->box), native->content, TRUE, TRUE, 0);
  gtk_widget_add_events(native->window, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_STRUCTURE_MASK);
  g_signal_connect(native->window, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(native->window, "delete-event", G_CALLBACK(onDelete), this);
  g_signal_connect(native->window, "window-state-event", G_CALLBACK(onWindowState), this);
  g_signal_connect(native->window, "focus-in-event", G_CALLBACK(onFocusIn), this);
  g_signal_connect(native->window, "focus-out-event", G_CALLBACK(onFocusOut), this);
  g_signal_connect(native->window, "key-press-event", G_CALLBACK(onKey), this);
  g_signal_connect(native->window, "key-release-event", G_CALLBACK(onKey), this);
  connectInput(native->content);
  gtk_widget_show(native->content);
  natives_.emplace(window.handle, native);
  return *native;
}

void DesktopPlatform::apply(NativeWindow& native, const WindowState& window) {
  GtkWindow* gtkWindow = GTK_WINDOW(native.window);
  if (window.menu != native.menu) applyMenuBar(native, window);
  if (window.title != native.title || !native.shown) {
    native.title = window.title;
    gtk_window_set_title(gtkWindow, window.title.c_str());
  }
  if (window.style != native.style || window.exStyle != native.exStyle) {
    native.style = window.style;
    native.exStyle = window.exStyle;
    gtk_window_set_decorated(gtkWindow, decorated(window));
    gtk_window_set_keep_above(gtkWindow, window.topMost());
    gtk_window_set_skip_taskbar_hint(gtkWindow, !onTaskBar(window));
    gtk_window_set_type_hint(
        gtkWindow, (window.exStyle & ws_ex::kToolWindow) ? GDK_WINDOW_TYPE_HINT_UTILITY : GDK_WINDOW_TYPE_HINT_NORMAL);
    gtk_widget_set_sensitive(native.window, window.enabled());
    gtk_widget_set_app_paintable(native.window, (window.exStyle & ws_ex::kLayered) && supportsLayeredWindows());
    gtk_widget_queue_draw(native.window);
  }
  if (const auto owner = natives_.find(window.owner); owner != natives_.end()) {
    gtk_window_set_transient_for(gtkWindow, GTK_WINDOW(owner->second->window));
  }
  if (window.icon != native.icon) {
    native.icon = window.icon;
    const auto image = iconImages_.find(window.icon);
    gtk_window_set_icon(gtkWindow, image != iconImages_.end() ? image->second : nullptr);
  }
  applyGeometry(native, window);
  if (window.region != native.region) {
    native.region = window.region;
    cairo_region_t* shape = window.region ? cairoRegion(*window.region) : nullptr;
    // A window shaped down to nothing is never drawn, and its view stops
    // making the frames that could show it again (a transparent window whose
    // movie draws nothing for a moment): one pixel of it stays.
    if (shape && cairo_region_is_empty(shape)) {
      const cairo_rectangle_int_t pixel{0, 0, 1, 1};
      cairo_region_union_rectangle(shape, &pixel);
    }
    setShape(native.window, ShapeBounding, shape);
    setShape(native.window, ShapeInput, shape);
    if (shape) cairo_region_destroy(shape);
  }
  applyShowState(native, window);
}

// Minimized windows sit far off screen in the model; the real one keeps its
// place and is iconified instead.
void DesktopPlatform::applyGeometry(NativeWindow& native, const WindowState& window) {
  if (window.iconic() || window.zoomed() || window.frame == native.frame) return;
  const Size before{std::max(1, native.frame.width()), std::max(1, native.frame.height())};
  native.frame = window.frame;
  const Size size{std::max(1, window.frame.width()), std::max(1, window.frame.height())};
  const Point position{window.frame.left, window.frame.top};
  // A window the user cannot resize has its size as both the least and the
  // most the window manager may give it. GTK's own non-resizable windows
  // would take the size of what they hold instead, which the model decides.
  gtk_widget_set_size_request(native.content, 1, 1);
  GdkGeometry hints{};
  hints.min_width = hints.max_width = size.width;
  hints.min_height = hints.max_height = size.height;
  const bool fixed = !(window.style & ws::kThickFrame);
  gtk_window_set_geometry_hints(GTK_WINDOW(native.window), nullptr, fixed ? &hints : nullptr,
                                fixed ? GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE) : GdkWindowHints(0));
  placeAttachedChildren(window.handle);
  // GTK moves a shown window at once and sizes it at its next layout: the
  // step between is reported too, and is no more the user's than the end.
  if (gtk_widget_get_mapped(native.window)) native.requested.push_back(Rect::fromPositionAndSize(position, before));
  gtk_window_move(GTK_WINDOW(native.window), position.x, position.y);
  gtk_window_resize(GTK_WINDOW(native.window), size.width, size.height);
  native.requested.push_back(Rect::fromPositionAndSize(position, size));
}

void DesktopPlatform::applyShowState(NativeWindow& native, const WindowState& window) {
  GtkWindow* gtkWindow = GTK_WINDOW(native.window);
  if (!window.visible()) {
    if (native.shown) gtk_widget_hide(native.window);
    native.shown = false;
    return;
  }
  if (!native.shown) {
    gtk_widget_show(native.window);
    native.shown = true;
    applyCursor();
  }
  const GdkWindowState state = gtk_widget_get_window(native.window)
                                   ? gdk_window_get_state(gtk_widget_get_window(native.window))
                                   : GdkWindowState{};
  const bool iconified = state & GDK_WINDOW_STATE_ICONIFIED;
  const bool maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
  if (window.iconic() && !iconified) gtk_window_iconify(gtkWindow);
  if (!window.iconic() && iconified) gtk_window_deiconify(gtkWindow);
  if (window.zoomed() && !maximized) gtk_window_maximize(gtkWindow);
  if (!window.zoomed() && maximized) gtk_window_unmaximize(gtkWindow);
}

// ---- the menu bar: its top-level items follow the model; each popup is
// built as it opens, once its owner heard so, and shows the states of then.

constexpr const char* kBarSubmenu = "plumet-bar-submenu";

int DesktopPlatform::menuBarHeight() const {
  static const int height = [] {
    GtkWidget* bar = gtk_menu_bar_new();
    g_object_ref_sink(bar);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), gtk_menu_item_new_with_label("File"));
    gtk_widget_show_all(bar);
    int natural = 0;
    gtk_widget_get_preferred_height(bar, nullptr, &natural);
    gtk_widget_destroy(bar);
    g_object_unref(bar);
    return natural;
  }();
  return height;
}

void DesktopPlatform::applyMenuBar(NativeWindow& native, const WindowState& window) {
  if (native.menuBar) gtk_widget_destroy(native.menuBar);
  native.menuBar = nullptr;
  native.menu = window.menu;
  if (!window.menu) return;
  native.menuBar = gtk_menu_bar_new();
  gtk_widget_set_size_request(native.menuBar, -1, menuBarHeight());
  for (const ShownMenuItem& shown : snapshot(window.menu)) {
    const MenuItem& item = shown.item;
    if (item.flags & mf::kSeparator) continue;
    GtkWidget* widget = gtk_menu_item_new_with_mnemonic(validText(mnemonicLabel(item.text)).c_str());
    gtk_widget_set_sensitive(widget, !(item.flags & (mf::kGrayed | mf::kDisabled)));
    if (item.flags & mf::kPopup) {
      // Filled now as well, so that GTK sizes the popup for its items.
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), buildMenu(shown.submenu, G_CALLBACK(onMenuBarItem), &native));
      g_object_set_data(G_OBJECT(widget), kBarSubmenu, GUINT_TO_POINTER(item.submenu));
      g_signal_connect(widget, "select", G_CALLBACK(onMenuBarSelect), &native);
    } else {
      setMenuItemId(widget, item.id);
      g_signal_connect(widget, "activate", G_CALLBACK(onMenuBarItem), &native);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(native.menuBar), widget);
  }
  gtk_box_pack_start(GTK_BOX(native.box), native.menuBar, FALSE, FALSE, 0);
  gtk_widget_show_all(native.menuBar);
}

void DesktopPlatform::onMenuBarSelect(GtkMenuItem* item, gpointer data) {
  auto& native = *static_cast<NativeWindow*>(data);
  const auto submenu = static_cast<MenuHandle>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kBarSubmenu)));
  native.desktop->announcePopups(submenu, native.handle);
  GtkWidget* popup = gtk_menu_item_get_submenu(item);
  native.desktop->fillMenu(popup, native.desktop->snapshot(submenu), G_CALLBACK(onMenuBarItem), data);
  gtk_widget_queue_resize(popup);
}

void DesktopPlatform::onMenuBarItem(GtkMenuItem* item, gpointer data) {
  auto& native = *static_cast<NativeWindow*>(data);
  native.desktop->postMessage(native.handle, wm::kCommand, menuItemId(item));
}

// A native widget standing for a child window (the player) sits in its
// parent's GtkWindow where the model puts the child.
void DesktopPlatform::attach(WindowHandle child, GtkWidget* widget) {
  const WindowState* window = windowState(child);
  const WindowState* parent = window ? windowState(window->parent) : nullptr;
  if (!parent) return;
  NativeWindow& native = nativeFor(*parent);
  attached_[child] = widget;
  // The widget's owner may destroy it before the model forgets the child.
  g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget* destroyed, gpointer self) {
                     std::erase_if(static_cast<DesktopPlatform*>(self)->attached_,
                                   [&](const auto& entry) { return entry.second == destroyed; });
                   }),
                   this);
  gtk_fixed_put(GTK_FIXED(native.content), widget, window->frame.left, window->frame.top);
  connectInput(widget);
  // The widget (a web view) sets cursors of its own; a held one wins.
  gtk_widget_realize(widget);
  if (GdkWindow* own = gtk_widget_get_window(widget)) {
    g_signal_connect(own, "notify::cursor", G_CALLBACK(onCursorChanged), this);
  }
  placeAttached(*window);
}

void DesktopPlatform::placeAttached(const WindowState& window) {
  const auto found = attached_.find(window.handle);
  if (found == attached_.end()) return;
  GtkWidget* widget = found->second;
  if (window.destroyed) {
    attached_.erase(found);
    return;
  }
  GtkWidget* content = gtk_widget_get_parent(widget);
  if (!content) return;
  gtk_fixed_move(GTK_FIXED(content), widget, window.frame.left, window.frame.top);
  // Only the part inside the parent's client area is asked for: a child
  // asking for more would hold the window at that size.
  const Size client = clientRect(window.parent).size();
  const int width = std::min(window.frame.right, client.width) - window.frame.left;
  const int height = std::min(window.frame.bottom, client.height) - window.frame.top;
  gtk_widget_set_size_request(widget, std::max(1, width), std::max(1, height));
  gtk_widget_set_visible(widget, window.visible());
}

void DesktopPlatform::placeAttachedChildren(WindowHandle parent) {
  for (const auto& [child, widget] : attached_) {
    const WindowState* state = windowState(child);
    if (state && state->parent == parent) placeAttached(*state);
  }
}

void DesktopPlatform::forget(WindowHandle handle) {
  const auto found = natives_.find(handle);
  if (found == natives_.end()) return;
  NativeWindow* native = found->second;
  natives_.erase(found);
  if (native->sizeMoveEnd) g_source_remove(native->sizeMoveEnd);
  gtk_widget_destroy(native->window);
  delete native;
}

// ---- the user's doing, told to the model

gboolean DesktopPlatform::onConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self) {
  auto& desktop = *static_cast<DesktopPlatform*>(self);
  const WindowHandle handle = desktop.handleOf(widget);
  const auto found = desktop.natives_.find(handle);
  if (found == desktop.natives_.end()) return FALSE;
  NativeWindow& native = *found->second;
  const Rect reported = Rect::fromPositionAndSize({event->x, event->y}, {event->width, event->height});
  // Reports of what the model asked for arrive in the order it asked.
  const auto echo = std::find(native.requested.begin(), native.requested.end(), reported);
  if (echo != native.requested.end()) {
    native.requested.erase(native.requested.begin(), echo + 1);
    return FALSE;
  }
  native.requested.clear();
  const WindowState* window = desktop.windowState(handle);
  if (!window || window->iconic() || window->zoomed() || window->frame == reported) return FALSE;
  native.frame = reported;
  desktop.continueSizeMove(native);
  // The window manager has already moved the window: a correction the
  // window asks for is made after the fact.
  const Rect frame = desktop.draggedFrame(handle, window->frame, reported);
  desktop.setWindowPos(handle, 0, frame.left, frame.top, frame.width(), frame.height(),
                       swp::kNoZOrder | swp::kNoActivate);
  return FALSE;
}

// The window manager moves and sizes a window without saying when the user
// lets go: a pause in its reports with no mouse button down ends the move,
// as letting go does on Windows (keep-ratio sizing waits for that end).
void DesktopPlatform::continueSizeMove(NativeWindow& native) {
  if (native.sizeMoveEnd) {
    g_source_remove(native.sizeMoveEnd);
  } else {
    sendMessage(native.handle, wm::kEnterSizeMove);
  }
  native.sizeMoveEnd = g_timeout_add(kSizeMovePause, endSizeMove, &native);
}

gboolean DesktopPlatform::endSizeMove(gpointer data) {
  auto& native = *static_cast<NativeWindow*>(data);
  if (anyButtonDown()) return G_SOURCE_CONTINUE;
  native.sizeMoveEnd = 0;
  native.desktop->sendMessage(native.handle, wm::kExitSizeMove);
  return G_SOURCE_REMOVE;
}

// The close button is the system menu's close command, as on Windows.
gboolean DesktopPlatform::onDelete(GtkWidget* widget, GdkEvent*, gpointer self) {
  auto& desktop = *static_cast<DesktopPlatform*>(self);
  if (const WindowHandle handle = desktop.handleOf(widget)) {
    desktop.sendMessage(handle, wm::kSysCommand, sc::kClose);
  }
  return TRUE;
}

// The state the model asked for comes back too, and then changes nothing.
gboolean DesktopPlatform::onWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer self) {
  auto& desktop = *static_cast<DesktopPlatform*>(self);
  const WindowHandle handle = desktop.handleOf(widget);
  const WindowState* window = desktop.windowState(handle);
  // A hidden window keeps its show state: hiding a minimized one must not
  // restore it.
  if (!window || !window->visible() || (event->new_window_state & GDK_WINDOW_STATE_WITHDRAWN)) return FALSE;
  const bool iconified = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  const bool maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  if (iconified && !window->iconic()) {
    desktop.showWindow(handle, sw::kMinimize);
  } else if (maximized && !window->zoomed() && !iconified) {
    desktop.showWindow(handle, sw::kShowMaximized);
  } else if (!iconified && !maximized && (window->iconic() || window->zoomed())) {
    desktop.showWindow(handle, sw::kRestore);
  }
  return FALSE;
}

gboolean DesktopPlatform::onFocusIn(GtkWidget* widget, GdkEvent*, gpointer self) {
  auto& desktop = *static_cast<DesktopPlatform*>(self);
  const WindowHandle handle = desktop.handleOf(widget);
  if (handle && desktop.activeWindow() != handle) desktop.setForegroundWindow(handle);
  return FALSE;
}

// Focus moving between our own windows (or into a dialog or menu of ours)
// passes through none of them, so the application only counts as left once
// the moves of this turn are over.
gboolean DesktopPlatform::onFocusOut(GtkWidget*, GdkEvent*, gpointer self) {
  auto& desktop = *static_cast<DesktopPlatform*>(self);
  if (!desktop.activityCheck_) desktop.activityCheck_ = g_idle_add(checkApplicationActive, self);
  return FALSE;
}

gboolean DesktopPlatform::checkApplicationActive(gpointer self) {
  auto& desktop = *static_cast<DesktopPlatform*>(self);
  desktop.activityCheck_ = 0;
  GList* windows = gtk_window_list_toplevels();
  bool active = false;
  for (GList* window = windows; window && !active; window = window->next) {
    active = gtk_window_is_active(GTK_WINDOW(window->data));
  }
  g_list_free(windows);
  if (!active && desktop.activeWindow()) desktop.deactivateApplication();
  return G_SOURCE_REMOVE;
}

// ---- the player

bool DesktopPlatform::isPlayerInstallation(const std::filesystem::path& path) const {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path / "ruffle.js", error);
}

std::unique_ptr<PlayerControl> DesktopPlatform::createPlayer(WindowHandle parent, uint32_t childId,
                                                             const PlayerSource& source) {
  std::shared_ptr<const PlayerFiles> files;
  if (source.package) {
    if (PlayerPackage package = source.package()) files = PlayerFiles::fromPackage(std::move(package));
  } else if (isPlayerInstallation(source.folder)) {
    files = PlayerFiles::fromFolder(source.folder);
  }
  if (!files) return nullptr;
  const WindowHandle window = createPlayerWindow(parent, childId);
  if (!window) return nullptr;
  auto player = std::make_unique<RufflePlayer>(window, std::move(files), source.storage);
  // A windowless player is drawn by its window, which is told to draw again
  // for every frame, as the control asks for its paints.
  player->onRedraw = [this, parent] { invalidate(parent); };
  ruffle_ = player.get();
  player->onDestroy = [this](const RufflePlayer& released) {
    lastRuffleReport_ = released.report();
    if (ruffle_ == &released) ruffle_ = nullptr;
  };
  attach(window, player->widget());
  return player;
}

nlohmann::json DesktopPlatform::playerReport() const {
  return ruffle_ ? ruffle_->report() : lastRuffleReport_;
}

// ---- cursor

int DesktopPlatform::showCursor(bool show) {
  const int count = HeadlessPlatform::showCursor(show);
  if ((count < 0) != (cursorCount_ < 0)) {
    cursorCount_ = count;
    applyCursor();
  }
  cursorCount_ = count;
  return count;
}

CursorHandle DesktopPlatform::setCursor(CursorHandle cursor) {
  const CursorHandle previous = HeadlessPlatform::setCursor(cursor);
  const auto found = fileCursors_.find(cursor);
  customCursor_ = found != fileCursors_.end() ? found->second : nullptr;
  applyCursor();
  return previous;
}

CursorHandle DesktopPlatform::loadCursorFile(const std::string& path) {
  const CursorHandle cursor = HeadlessPlatform::loadCursorFile(path);
  if (cursor == 0 || fileCursors_.contains(cursor)) return cursor;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (image == nullptr) return 0;
  const auto hotSpot = [&](const char* option) {
    const char* value = gdk_pixbuf_get_option(image, option);
    return value ? std::atoi(value) : 0;
  };
  GdkCursor* loaded = gdk_cursor_new_from_pixbuf(gdk_display_get_default(), image, hotSpot("x_hot"), hotSpot("y_hot"));
  g_object_unref(image);
  if (loaded == nullptr) return 0;
  fileCursors_.emplace(cursor, loaded);
  return cursor;
}

GdkCursor* DesktopPlatform::heldCursor() const {
  return cursorCount_ < 0 ? hiddenCursor_ : customCursor_;
}

// Only a change is applied: the model asks for the cursor at every move.
void DesktopPlatform::applyCursor() {
  if (cursorCount_ < 0 && hiddenCursor_ == nullptr) {
    hiddenCursor_ = gdk_cursor_new_from_name(gdk_display_get_default(), "none");
  }
  GdkCursor* held = heldCursor();
  if (held == appliedCursor_) return;
  appliedCursor_ = held;
  for (const auto& [handle, native] : natives_) {
    if (GdkWindow* window = gtk_widget_get_window(native->window)) gdk_window_set_cursor(window, held);
  }
  for (const auto& [handle, widget] : attached_) {
    if (GdkWindow* window = gtk_widget_get_window(widget)) gdk_window_set_cursor(window, held);
  }
}

void DesktopPlatform::onCursorChanged(GdkWindow* window, GParamSpec*, gpointer self) {
  GdkCursor* held = static_cast<DesktopPlatform*>(self)->heldCursor();
  if (held != nullptr && gdk_window_get_cursor(window) != held) gdk_window_set_cursor(window, held);
}

IconHandle DesktopPlatform::loadIconFile(const std::string& path, int size) {
  const IconHandle icon = HeadlessPlatform::loadIconFile(path, size);
  if (icon == 0 || iconImages_.contains(icon)) return icon;
  GdkPixbuf* image = gdk_pixbuf_new_from_file_at_size(path.c_str(), size, size, nullptr);
  if (image == nullptr) return 0;
  iconImages_.emplace(icon, image);
  return icon;
}

bool DesktopPlatform::supportsLayeredWindows() const {
  return seeThroughVisual() != nullptr;
}

// The window shows its view, live and blended by the compositor; the image
// tells where the movie draws, and clicks fall through wherever it does not,
// as they do through a layered window's transparent pixels.
bool DesktopPlatform::updateLayeredWindow(WindowHandle window, const Bitmap& image, Point at) {
  if (!HeadlessPlatform::updateLayeredWindow(window, image, at)) return false;
  if (const auto native = natives_.find(window); native != natives_.end()) {
    cairo_region_t* visible = visiblePixels(image);
    setShape(native->second->window, ShapeInput, visible);
    cairo_region_destroy(visible);
  }
  return true;
}

// A layered window paints nothing of its own, not even a background: what
// its view leaves transparent stays so.
gboolean DesktopPlatform::onDraw(GtkWidget* widget, cairo_t* cairo, gpointer) {
  if (!gtk_widget_get_app_paintable(widget)) return FALSE;
  cairo_save(cairo);
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cairo, 0, 0, 0, 0);
  cairo_paint(cairo);
  cairo_restore(cairo);
  return FALSE;
}

// ---- the loop on GLib's

void DesktopPlatform::setWindowOpacity(WindowHandle window, double opacity) {
  if (GtkWindow* native = nativeWindow(window)) gtk_widget_set_opacity(GTK_WIDGET(native), opacity);
}

void DesktopPlatform::sleep(uint32_t milliseconds) {
  gdk_display_flush(gdk_display_get_default());
  HeadlessPlatform::sleep(milliseconds);
}

void DesktopPlatform::pollEvents() {
  // Bounded: a source that is always ready must not starve the model.
  for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

bool DesktopPlatform::waitForEvents(std::optional<uint64_t> nextTimerDue) {
  struct WakeUp {
    guint source = 0;
    bool fired = false;
  } wakeUp;
  if (nextTimerDue) {
    const uint64_t time = now();
    const auto delay = static_cast<guint>(*nextTimerDue > time ? *nextTimerDue - time : 0);
    wakeUp.source = g_timeout_add(
        delay,
        [](gpointer data) {
          static_cast<WakeUp*>(data)->fired = true;
          return G_SOURCE_REMOVE;
        },
        &wakeUp);
  }
  g_main_context_iteration(nullptr, TRUE);
  if (wakeUp.source && !wakeUp.fired) g_source_remove(wakeUp.source);
  return true;
}

}  // namespace plumet::platform::desktop
