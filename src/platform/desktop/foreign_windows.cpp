/*
 * Reads and changes the top-level windows of other processes through GDK's Xlib connection, using
 * EWMH and ICCCM properties and messages. Each server query runs under a GDK error trap, so a
 * window that vanished meanwhile yields an empty, null or false result instead of a fatal X error.
 * property is the common reader the other queries build on. list takes the window manager's client
 * list, or the root's children when none is kept, then drops this process's own windows. State
 * changes and activation are client messages to the root for the window manager to carry out.
 */
#include "platform/desktop/foreign_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/desktop/client_process.h"

namespace plumet::platform::desktop {

namespace {

// Properties longer than this are read no further (in 32-bit units).
constexpr long kMaxPropertyLength = 1 << 16;

::Display* xDisplay(GdkDisplay* display) {
  return GDK_DISPLAY_XDISPLAY(display);
}

// X errors of windows that went meanwhile are expected here, not faults.
class ErrorTrap {
 public:
  // Errors are collected while the trap is pushed. The destructor pops without waiting unless
  // failed() has already popped.
  explicit ErrorTrap(GdkDisplay* display) : display_(display) { gdk_x11_display_error_trap_push(display); }
  ~ErrorTrap() {
    if (!popped_) gdk_x11_display_error_trap_pop_ignored(display_);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // Ends the trap: whether a request failed (waits for the server's answer).
  bool failed() {
    popped_ = true;
    // This pop waits for the server's answers, so errors of earlier requests are known. popped_
    // keeps the destructor from popping again.
    return gdk_x11_display_error_trap_pop(display_) != 0;
  }

 private:
  GdkDisplay* display_;
  bool popped_ = false;
};

Atom atom(GdkDisplay* display, const char* name) {
  return gdk_x11_get_xatom_by_name_for_display(display, name);
}

}  // namespace

std::optional<std::vector<uint8_t>> ForeignWindows::property(WindowHandle window, const char* name, const char* type,
                                                             int format) const {
  ErrorTrap trap(display_);
  Atom actualType = 0;
  int actualFormat = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  // A null type accepts any property type; the format must still match.
  const Atom wanted = type ? atom(display_, type) : AnyPropertyType;
  // Reads at most 65536 32-bit units; longer properties come back cut at that length.
  if (XGetWindowProperty(xDisplay(display_), window, atom(display_, name), 0, kMaxPropertyLength, False, wanted,
                         &actualType, &actualFormat, &count, &remaining, &data) != Success ||
      !data) {
    return std::nullopt;
  }
  std::optional<std::vector<uint8_t>> bytes;
  // A wrong format or type gives nullopt, and the data is still freed.
  if (actualFormat == format && (wanted == AnyPropertyType || actualType == wanted)) {
    // Xlib hands 32-bit items over as longs.
    const size_t size = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    bytes.emplace(data, data + count * size);
  }
  XFree(data);
  return bytes;
}

std::vector<unsigned long> ForeignWindows::windowList(const char* name) const {
  const auto bytes = property(gdk_x11_get_default_root_xwindow(), name, "WINDOW", 32);
  // Dividing the byte count by sizeof(long) gives the window count. A missing property gives an
  // empty list.
  std::vector<unsigned long> windows(bytes ? bytes->size() / sizeof(long) : 0);
  if (!windows.empty()) std::memcpy(windows.data(), bytes->data(), windows.size() * sizeof(long));
  return windows;
}

std::vector<WindowHandle> ForeignWindows::list() const {
  ::Display* display = xDisplay(display_);
  const ::Window root = gdk_x11_get_default_root_xwindow();
  std::vector<unsigned long> windows;
  // The stacking list is preferred, as it carries stacking order. Each list is read once to test
  // for it and again in windowList.
  if (property(root, "_NET_CLIENT_LIST_STACKING", "WINDOW", 32)) {
    windows = windowList("_NET_CLIENT_LIST_STACKING");
  } else if (property(root, "_NET_CLIENT_LIST", "WINDOW", 32)) {
    windows = windowList("_NET_CLIENT_LIST");
  } else {
    // No window manager keeps a list: the screen's own top-level windows.
    ErrorTrap trap(display_);
    ::Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
      for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // Skips windows that cannot be queried, override-redirect windows and input-only windows.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.override_redirect ||
            attributes.c_class != InputOutput) {
          continue;
        }
        // A child counts as a client only if it has a WM_CLASS or WM_NAME property.
        if (property(children[i], "WM_CLASS", nullptr, 8) || property(children[i], "WM_NAME", nullptr, 8)) {
          windows.push_back(children[i]);
        }
      }
      XFree(children);
    }
  }
  // Both lists run from the bottom of the stack up.
  std::reverse(windows.begin(), windows.end());
  // After the reverse, the topmost window comes first.
  std::vector<WindowHandle> foreign;
  const auto self = static_cast<uint32_t>(getpid());
  for (const unsigned long window : windows) {
    // Ids above 32 bits cannot become a WindowHandle and are dropped. A window with no known
    // process compares unequal to self and is kept.
    if (window <= UINT32_MAX && processId(static_cast<WindowHandle>(window)) != self) {
      foreign.push_back(static_cast<WindowHandle>(window));
    }
  }
  return foreign;
}

bool ForeignWindows::contains(WindowHandle window) const {
  // Builds the whole list afresh, so each call queries the server again.
  const std::vector<WindowHandle> windows = list();
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

std::string ForeignWindows::title(WindowHandle window) const {
  // Prefers the EWMH UTF-8 name and falls back to WM_NAME converted to UTF-8.
  if (const auto name = property(window, "_NET_WM_NAME", "UTF8_STRING", 8)) return {name->begin(), name->end()};
  ErrorTrap trap(display_);
  XTextProperty text{};
  if (!XGetWMName(xDisplay(display_), window, &text) || !text.value) return {};
  std::string title;
  char** lines = nullptr;
  int count = 0;
  // A non-negative result means the conversion succeeded, perhaps with unconvertible characters.
  // Only the first line is kept.
  if (Xutf8TextPropertyToTextList(xDisplay(display_), &text, &lines, &count) >= Success && lines) {
    if (count > 0 && lines[0]) title = lines[0];
    XFreeStringList(lines);
  }
  XFree(text.value);
  return title;
}

bool ForeignWindows::setTitle(WindowHandle window, std::string_view title) {
  const std::string text(title);
  ErrorTrap trap(display_);
  ::Display* display = xDisplay(display_);
  // Both _NET_WM_NAME and WM_NAME are written, so readers of either see the new title. The result
  // reports whether any of these requests raised an X error.
  XChangeProperty(display, window, atom(display_, "_NET_WM_NAME"), atom(display_, "UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  char* list[] = {const_cast<char*>(text.c_str())};
  XTextProperty property{};
  if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property) >= Success) {
    XSetWMName(display, window, &property);
    XFree(property.value);
  }
  return !trap.failed();
}

std::string ForeignWindows::className(WindowHandle window) const {
  ErrorTrap trap(display_);
  XClassHint hint{};
  if (!XGetClassHint(xDisplay(display_), window, &hint)) return {};
  // Only the class part is returned; both strings allocated by Xlib are freed.
  std::string name = hint.res_class ? hint.res_class : "";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return name;
}

Rect ForeignWindows::client(WindowHandle window) const {
  ErrorTrap trap(display_);
  ::Display* display = xDisplay(display_);
  XWindowAttributes attributes;
  // A window that cannot be queried gives an empty rect.
  if (!XGetWindowAttributes(display, window, &attributes)) return {};
  int x = 0, y = 0;
  ::Window child = 0;
  // The window's own position is relative to its parent, often a window manager frame, so its
  // origin is translated to root coordinates.
  XTranslateCoordinates(display, window, gdk_x11_get_default_root_xwindow(), 0, 0, &x, &y, &child);
  return Rect::fromPositionAndSize({x, y}, {attributes.width, attributes.height});
}

// The frame takes in the window's X border, as X places the window by it.
Rect ForeignWindows::frame(WindowHandle window) const {
  const Rect inside = client(window);
  const int border = borderWidth(window);
  // A client at 100,100–200,150 with a border of 2 gives 98,98–202,152.
  return {inside.left - border, inside.top - border, inside.right + border, inside.bottom + border};
}

int ForeignWindows::borderWidth(WindowHandle window) const {
  ErrorTrap trap(display_);
  XWindowAttributes attributes;
  return XGetWindowAttributes(xDisplay(display_), window, &attributes) ? attributes.border_width : 0;
}

bool ForeignWindows::moveResize(WindowHandle window, const Rect& frame) {
  const int border = borderWidth(window);
  ErrorTrap trap(display_);
  ::Display* display = xDisplay(display_);
  // X places a window by the outer corner of its border but sizes it inside the border, so twice
  // the border is subtracted. A frame 204 wide with border 2 gives width 200. Sizes stay at least
  // 1, because X rejects zero.
  XMoveResizeWindow(display, window, frame.left, frame.top,
                    static_cast<unsigned>(std::max(1, frame.width() - 2 * border)),
                    static_cast<unsigned>(std::max(1, frame.height() - 2 * border)));
  return !trap.failed();
}

bool ForeignWindows::viewable(WindowHandle window) const {
  ErrorTrap trap(display_);
  XWindowAttributes attributes;
  // A window that is unmapped, or has an unmapped ancestor, is not viewable; so is one that cannot
  // be queried.
  return XGetWindowAttributes(xDisplay(display_), window, &attributes) && attributes.map_state == IsViewable;
}

bool ForeignWindows::hasState(WindowHandle window, const char* state) const {
  const auto bytes = property(window, "_NET_WM_STATE", "ATOM", 32);
  if (!bytes) return false;
  const Atom wanted = atom(display_, state);
  // Walks the atoms in long-sized steps, matching how property stores 32-bit items.
  for (size_t i = 0; i + sizeof(long) <= bytes->size(); i += sizeof(long)) {
    unsigned long item = 0;
    std::memcpy(&item, bytes->data() + i, sizeof(long));
    if (item == wanted) return true;
  }
  return false;
}

bool ForeignWindows::iconic(WindowHandle window) const {
  // Checks the EWMH hidden state first, then ICCCM WM_STATE, whose first item is the state. A
  // missing WM_STATE leaves 0, which is not IconicState.
  if (hasState(window, "_NET_WM_STATE_HIDDEN")) return true;
  const auto state = property(window, "WM_STATE", "WM_STATE", 32);
  long value = 0;
  if (state && state->size() >= sizeof(long)) std::memcpy(&value, state->data(), sizeof(long));
  return value == IconicState;
}

bool ForeignWindows::maximized(WindowHandle window) const {
  // Both axes must be maximised.
  return hasState(window, "_NET_WM_STATE_MAXIMIZED_VERT") && hasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ");
}

// Requests to the window manager about a client window go to the root.
void ForeignWindows::sendToRoot(WindowHandle window, const char* message, std::initializer_list<long> data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atom(display_, message);
  event.xclient.format = 32;
  // A client message holds five longs, so extra values are dropped and missing ones stay zero.
  std::copy_n(data.begin(), std::min<size_t>(data.size(), 5), event.xclient.data.l);
  // The substructure masks are what make the window manager receive the request at the root.
  XSendEvent(xDisplay(display_), gdk_x11_get_default_root_xwindow(), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void ForeignWindows::changeState(WindowHandle window, bool add, const char* first, const char* second) {
  constexpr long kSourceApplication = 1;
  // The data is the action (1 to add, 0 to remove), the two state atoms, and source indication 1
  // for an application.
  sendToRoot(window, "_NET_WM_STATE",
             {add ? 1 : 0, static_cast<long>(atom(display_, first)), static_cast<long>(atom(display_, second)),
              kSourceApplication});
}

bool ForeignWindows::show(WindowHandle window, int command) {
  // The result is whether the window was viewable before the command, not whether the command
  // worked.
  const bool wasViewable = viewable(window);
  ErrorTrap trap(display_);
  ::Display* display = xDisplay(display_);
  const int screen = DefaultScreen(display);
  switch (command) {
    case sw::kHide:
      XWithdrawWindow(display, window, screen);
      break;
    case sw::kMinimize:
    case sw::kShowMinimized:
    case sw::kShowMinNoActive:
      XIconifyWindow(display, window, screen);
      break;
    case sw::kShowMaximized:
      XMapWindow(display, window);
      // Maximising maps the window first and then adds the states; restoring removes the states
      // before mapping.
      changeState(window, true, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
      break;
    case sw::kRestore:
    case sw::kShowNormal:
    case sw::kShowDefault:
      changeState(window, false, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
      XMapWindow(display, window);
      break;
    default:
      XMapWindow(display, window);
      break;
  }
  // Flushing sends the requests without waiting for the server. Their errors are ignored when the
  // trap ends.
  XFlush(display);
  return wasViewable;
}

bool ForeignWindows::activate(WindowHandle window) {
  ErrorTrap trap(display_);
  constexpr long kSourceApplication = 1;
  // The data is source 1 for an application, timestamp CurrentTime, and 0 for the requester's
  // currently active window.
  sendToRoot(window, "_NET_ACTIVE_WINDOW", {kSourceApplication, CurrentTime, 0});
  // Where no window manager takes the request.
  XRaiseWindow(xDisplay(display_), window);
  return !trap.failed();
}

bool ForeignWindows::close(WindowHandle window) {
  ErrorTrap trap(display_);
  ::Display* display = xDisplay(display_);
  Atom* protocols = nullptr;
  int count = 0;
  // A window that lists no protocols, or not WM_DELETE_WINDOW, gets nothing sent and false
  // returned.
  if (!XGetWMProtocols(display, window, &protocols, &count)) return false;
  const Atom deleteWindow = atom(display_, "WM_DELETE_WINDOW");
  const bool takesDelete = std::find(protocols, protocols + count, deleteWindow) != protocols + count;
  XFree(protocols);
  if (!takesDelete) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atom(display_, "WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(deleteWindow);
  event.xclient.data.l[1] = CurrentTime;
  // ICCCM sends this message to the window itself. Its client then decides whether to close.
  XSendEvent(display, window, False, NoEventMask, &event);
  return !trap.failed();
}

std::optional<uint32_t> ForeignWindows::processId(WindowHandle window) const {
  const auto bytes = property(window, "_NET_WM_PID", "CARDINAL", 32);
  if (!bytes || bytes->size() < sizeof(long)) {
    ErrorTrap trap(display_);
    // Without a usable _NET_WM_PID, the answer comes from clientProcessId.
    return clientProcessId(xDisplay(display_), window);
  }
  unsigned long pid = 0;
  std::memcpy(&pid, bytes->data(), sizeof(long));
  // Only the first item is used, cut to 32 bits.
  return static_cast<uint32_t>(pid);
}

}  // namespace plumet::platform::desktop
