// What another X11 client sees of our windows: found by title, their
// geometry and properties read back, and the window manager's requests
// (move, close) sent as a window manager would.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/geometry.h"

namespace plumet::test {

class XClient {
 public:
  XClient() : display_(XOpenDisplay(nullptr)) {}
  ~XClient() {
    if (display_) XCloseDisplay(display_);
  }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool connected() const { return display_ != nullptr; }

  // The mapped top-level window with this title; 0 when there is none.
  Window findByTitle(const std::string& title) {
    XSync(display_, False);
    return search(DefaultRootWindow(display_), title);
  }

  // The root window's children, bottom to top.
  std::vector<Window> topLevelWindows() {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return {};
    std::vector<Window> result(children, children + count);
    if (children) XFree(children);
    return result;
  }
  bool isMapped(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
  }

  // _NET_WM_NAME, else the older WM_NAME that plain X programs set.
  std::string title(Window window) {
    if (const auto name = property(window, "_NET_WM_NAME", "UTF8_STRING")) return {name->begin(), name->end()};
    const auto name = property(window, "WM_NAME", "STRING");
    return name ? std::string(name->begin(), name->end()) : std::string();
  }

  // The window's area on the root window.
  platform::Rect rootGeometry(Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return platform::Rect::fromPositionAndSize({x, y}, {attributes.width, attributes.height});
  }

  platform::Size screenSize() {
    return {DisplayWidth(display_, DefaultScreen(display_)), DisplayHeight(display_, DefaultScreen(display_))};
  }

  bool viewable(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
  }

  // The window manager's hint bits that GTK sets for a fixed size.
  bool fixedSize(Window window) {
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(display_, window, &hints, &supplied);
    return (hints.flags & PMinSize) && (hints.flags & PMaxSize) && hints.min_width == hints.max_width &&
           hints.min_height == hints.max_height;
  }

  // The first icon of _NET_WM_ICON (width, height, then ARGB pixels) and
  // its top-left pixel; nullopt without one.
  std::optional<std::pair<platform::Size, unsigned long>> icon(Window window) {
    const auto data = property(window, "_NET_WM_ICON", "CARDINAL");
    if (!data || data->size() < 3 * sizeof(long)) return std::nullopt;
    const auto* values = reinterpret_cast<const long*>(data->data());
    return std::pair{platform::Size{static_cast<int>(values[0]), static_cast<int>(values[1])},
                     static_cast<unsigned long>(values[2]) & 0xFFFFFFFF};
  }

  bool hasState(Window window, const char* state) {
    const auto atoms = property(window, "_NET_WM_STATE", "ATOM");
    if (!atoms) return false;
    const Atom wanted = XInternAtom(display_, state, False);
    const auto* list = reinterpret_cast<const Atom*>(atoms->data());
    for (size_t i = 0; i < atoms->size() / sizeof(Atom); ++i) {
      if (list[i] == wanted) return true;
    }
    return false;
  }

  // As a user dragging it with no window manager in between.
  void move(Window window, int x, int y) {
    XMoveWindow(display_, window, x, y);
    XSync(display_, False);
  }

  // A resize by another client, as a window manager makes for the user.
  void resize(Window window, unsigned width, unsigned height) {
    XResizeWindow(display_, window, width, height);
    XSync(display_, False);
  }

  // The close button of a window manager.
  void requestClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
  }

  // The rectangles of the window's bounding shape (or, with ShapeInput, the
  // area that takes clicks), in its own coordinates.
  std::vector<platform::Rect> shape(Window window, int kind = ShapeBounding) {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display_, window, kind, &count, &ordering);
    std::vector<platform::Rect> result;
    for (int i = 0; i < count; ++i) {
      result.push_back(
          platform::Rect::fromPositionAndSize({rects[i].x, rects[i].y}, {rects[i].width, rects[i].height}));
    }
    if (rects) XFree(rects);
    return result;
  }

  int depth(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) ? attributes.depth : 0;
  }

  // Whether a compositing manager runs on the screen.
  bool compositing() { return XGetSelectionOwner(display_, XInternAtom(display_, "_NET_WM_CM_S0", False)) != None; }

  // A user's click, through the X server's input.
  void click(int x, int y, unsigned button = 1) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XSync(display_, False);
  }

  void pointTo(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
  }

  // The cursor shown now: its size and its top-left pixel (ARGB).
  std::pair<platform::Size, unsigned long> cursorImage() {
    XFixesCursorImage* image = XFixesGetCursorImage(display_);
    if (!image) return {};
    const std::pair<platform::Size, unsigned long> shown{platform::Size{image->width, image->height},
                                                         image->pixels[0] & 0xFFFFFFFF};
    XFree(image);
    return shown;
  }

  // A user's key press and release (an X keysym such as XK_Return), with
  // the modifier keys held (XK_Control_L).
  void type(KeySym key, std::initializer_list<KeySym> held = {}) {
    for (const KeySym modifier : held)
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, modifier), True, CurrentTime);
    const KeyCode code = XKeysymToKeycode(display_, key);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    for (const KeySym modifier : held)
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, modifier), False, CurrentTime);
    XSync(display_, False);
  }

  // The 0xRRGGBB pixels of a root-window rectangle, row by row; empty when
  // it cannot be read.
  std::vector<uint32_t> pixels(const platform::Rect& area) {
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), area.left, area.top, static_cast<unsigned>(area.width()),
                  static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> values;
    for (int y = 0; y < area.height(); ++y) {
      for (int x = 0; x < area.width(); ++x) values.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    }
    XDestroyImage(image);
    return values;
  }

  // Whether another client holds the keyboard, as an open popup menu does.
  bool keyboardGrabbed() {
    const int result =
        XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (result == GrabSuccess) XUngrabKeyboard(display_, CurrentTime);
    XSync(display_, False);
    return result == AlreadyGrabbed;
  }

  // 0xRRGGBB of a root-window pixel.
  uint32_t pixel(int x, int y) {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFF;
    const auto value = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return value;
  }

  // Whether a root-window pixel of the area has the colour (0xRRGGBB).
  bool showsColour(const platform::Rect& area, uint32_t colour) {
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), area.left, area.top, static_cast<unsigned>(area.width()),
                  static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    if (!image) return false;
    bool found = false;
    for (int y = 0; y < area.height() && !found; ++y) {
      for (int x = 0; x < area.width() && !found; ++x) found = (XGetPixel(image, x, y) & 0xFFFFFF) == colour;
    }
    XDestroyImage(image);
    return found;
  }

 private:
  Window search(Window window, const std::string& title) {
    if (viewable(window) && this->title(window) == title) return window;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = search(children[i], title);
    if (children) XFree(children);
    return found;
  }

  std::optional<std::vector<unsigned char>> property(Window window, const char* name, const char* type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1024, False,
                           XInternAtom(display_, type, False), &actualType, &format, &count, &after,
                           &data) != Success ||
        !data) {
      return std::nullopt;
    }
    const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    std::vector<unsigned char> bytes(data, data + count * unit);
    XFree(data);
    return bytes;
  }

  Display* display_;
};

}  // namespace plumet::test
