// The state the headless desktop keeps per window and per menu.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/menus.h"
#include "platform/windows.h"

namespace plumet::platform::headless {

// Visibility, minimized, maximized and disabled live in style and top-most
// in exStyle, as on Windows. A window without a parent is top-level.
struct WindowState {
  WindowHandle handle = 0;
  std::string className;
  std::string title;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  uint32_t childId = 0;
  WindowHandle parent = 0;
  WindowHandle owner = 0;
  // Screen pixels for top-level windows, the parent's client pixels for children.
  Rect frame;
  // The frame to return to from minimized or maximized.
  Rect normalFrame;
  // The client size the procedure last heard of through wm::kSize.
  Size announcedClient;
  std::optional<Region> region;
  WindowProcedure procedure;
  std::vector<WindowHandle> children;  // top of the z-order first
  MenuHandle systemMenu = 0;
  MenuHandle menu = 0;
  IconHandle icon = 0;
  CursorHandle cursor = 0;
  bool invalid = false;
  bool destroying = false;
  // A destroyed window keeps the state it had just before, for the report.
  bool destroyed = false;

  bool visible() const { return (style & ws::kVisible) != 0; }
  bool iconic() const { return (style & ws::kMinimize) != 0; }
  bool zoomed() const { return (style & ws::kMaximize) != 0; }
  bool enabled() const { return (style & ws::kDisabled) == 0; }
  bool topMost() const { return (exStyle & ws_ex::kTopMost) != 0; }
};

struct MenuState {
  bool popup = false;
  std::vector<MenuItem> items;
};

}  // namespace plumet::platform::headless
