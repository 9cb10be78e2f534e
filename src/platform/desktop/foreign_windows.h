// The top-level windows of other programs on the X display, for scripts
// that find, move or close them. They are known by their X window ids, which
// lie above every handle of the window model.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/windows.h"

namespace plumet::platform::desktop {

class ForeignWindows {
 public:
  explicit ForeignWindows(GdkDisplay* display) : display_(display) {}

  // Topmost first: the window manager's list of client windows where one
  // keeps it, else the screen's top-level windows that carry a name or a
  // class. Windows of this process are left out.
  std::vector<WindowHandle> list() const;
  bool contains(WindowHandle window) const;

  std::string title(WindowHandle window) const;
  bool setTitle(WindowHandle window, std::string_view title);
  // The class part of WM_CLASS.
  std::string className(WindowHandle window) const;
  // The window on the screen with its X border, without the window
  // manager's frame; client() is the area inside the border.
  Rect frame(WindowHandle window) const;
  Rect client(WindowHandle window) const;
  bool moveResize(WindowHandle window, const Rect& frame);
  bool viewable(WindowHandle window) const;
  bool iconic(WindowHandle window) const;
  bool maximized(WindowHandle window) const;
  // A show command (sw::); answers whether the window was viewable before.
  bool show(WindowHandle window, int command);
  bool activate(WindowHandle window);
  // Asks the window to close as a window manager's close button does;
  // false when it does not take that request.
  bool close(WindowHandle window);
  // _NET_WM_PID, else what the X server knows of the window's client;
  // nullopt when neither says.
  std::optional<uint32_t> processId(WindowHandle window) const;

 private:
  std::optional<std::vector<uint8_t>> property(WindowHandle window, const char* name, const char* type,
                                               int format) const;
  std::vector<unsigned long> windowList(const char* name) const;
  int borderWidth(WindowHandle window) const;
  bool hasState(WindowHandle window, const char* state) const;
  void changeState(WindowHandle window, bool add, const char* first, const char* second);
  void sendToRoot(WindowHandle window, const char* message, std::initializer_list<long> data);

  GdkDisplay* display_;
};

}  // namespace plumet::platform::desktop
