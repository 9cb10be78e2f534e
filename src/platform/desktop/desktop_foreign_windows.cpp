// Other programs' top-level windows, answered through X where the window
// model has no window of that handle. What X offers no way to do to
// another client's window (window procedures, styles, enabling, children,
// most messages) answers as for a window that is not there.
#include "platform/desktop/desktop_platform.h"

namespace plumet::platform::desktop {

// A handle in both the model and foreign_ goes to the model, since madeWindow is tested first;
// handle 0 is never foreign.
bool DesktopPlatform::isForeign(WindowHandle window) const {
  return window && !madeWindow(window) && foreign_.contains(window);
}

bool DesktopPlatform::isWindow(WindowHandle window) const {
  return HeadlessPlatform::isWindow(window) || isForeign(window);
}

// The model's windows come first, followed by foreign_'s list in its own order.
std::vector<WindowHandle> DesktopPlatform::topLevelWindows() const {
  std::vector<WindowHandle> windows = HeadlessPlatform::topLevelWindows();
  const std::vector<WindowHandle> others = foreign_.list();
  windows.insert(windows.end(), others.begin(), others.end());
  return windows;
}

std::string DesktopPlatform::windowText(WindowHandle window) const {
  return isForeign(window) ? foreign_.title(window) : HeadlessPlatform::windowText(window);
}

bool DesktopPlatform::setWindowText(WindowHandle window, std::string_view text) {
  return isForeign(window) ? foreign_.setTitle(window, text) : HeadlessPlatform::setWindowText(window, text);
}

std::string DesktopPlatform::className(WindowHandle window) const {
  return isForeign(window) ? foreign_.className(window) : HeadlessPlatform::className(window);
}

Rect DesktopPlatform::windowRect(WindowHandle window) const {
  return isForeign(window) ? foreign_.frame(window) : HeadlessPlatform::windowRect(window);
}

Rect DesktopPlatform::clientRect(WindowHandle window) const {
  if (!isForeign(window)) return HeadlessPlatform::clientRect(window);
  // Like a model client rect, it has its origin at (0, 0) and only the size of the foreign client
  // area.
  return Rect::fromPositionAndSize({0, 0}, foreign_.client(window).size());
}

Point DesktopPlatform::clientToScreen(WindowHandle window, Point client) const {
  if (!isForeign(window)) return HeadlessPlatform::clientToScreen(window, client);
  const Rect area = foreign_.client(window);
  // The top-left of foreign_.client is taken as the client origin on screen: with area.left 100,
  // client x 5 maps to screen x 105, and screenToClient subtracts it back.
  return {client.x + area.left, client.y + area.top};
}

Point DesktopPlatform::screenToClient(WindowHandle window, Point screen) const {
  if (!isForeign(window)) return HeadlessPlatform::screenToClient(window, screen);
  const Rect area = foreign_.client(window);
  return {screen.x - area.left, screen.y - area.top};
}

// insertAfter and the z-order and activation flags have no effect here; only moving, sizing,
// showing and hiding are passed on.
bool DesktopPlatform::setWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int width, int height,
                                   uint32_t flags) {
  if (!isForeign(window)) return HeadlessPlatform::setWindowPos(window, insertAfter, x, y, width, height, flags);
  Rect frame = foreign_.frame(window);
  // The move keeps the size and the resize keeps the new top-left: frame (10,10)-(110,60) with x
  // 50, y 20 and kNoSize becomes (50,20)-(150,70).
  if (!(flags & swp::kNoMove)) frame = frame.offset(x - frame.left, y - frame.top);
  if (!(flags & swp::kNoSize)) frame = Rect::fromPositionAndSize({frame.left, frame.top}, {width, height});
  if (!foreign_.moveResize(window, frame)) return false;
  // Shown with kShowNA, so showing does not activate; when both flags are set, hiding comes last
  // and wins.
  if (flags & swp::kShowWindow) foreign_.show(window, sw::kShowNA);
  if (flags & swp::kHideWindow) foreign_.show(window, sw::kHide);
  return true;
}

bool DesktopPlatform::moveWindow(WindowHandle window, Rect frame, bool repaint) {
  return isForeign(window) ? foreign_.moveResize(window, frame) : HeadlessPlatform::moveWindow(window, frame, repaint);
}

bool DesktopPlatform::showWindow(WindowHandle window, int command) {
  return isForeign(window) ? foreign_.show(window, command) : HeadlessPlatform::showWindow(window, command);
}

bool DesktopPlatform::isVisible(WindowHandle window) const {
  return isForeign(window) ? foreign_.viewable(window) : HeadlessPlatform::isVisible(window);
}

bool DesktopPlatform::isIconic(WindowHandle window) const {
  return isForeign(window) ? foreign_.iconic(window) : HeadlessPlatform::isIconic(window);
}

bool DesktopPlatform::isZoomed(WindowHandle window) const {
  return isForeign(window) ? foreign_.maximized(window) : HeadlessPlatform::isZoomed(window);
}

bool DesktopPlatform::setForegroundWindow(WindowHandle window) {
  return isForeign(window) ? foreign_.activate(window) : HeadlessPlatform::setForegroundWindow(window);
}

// The messages a window manager can pass on: closing, and the system
// commands that change the show state.
bool DesktopPlatform::messageForeignWindow(WindowHandle window, uint32_t message, uintptr_t wParam) {
  if (message == wm::kClose) return foreign_.close(window);
  // Any message other than close or a system command is reported as not handled.
  if (message != wm::kSysCommand) return false;
  // The low four bits of a system command are masked off, so sc::kClose | 3 still closes.
  switch (wParam & 0xFFF0) {
    case sc::kClose:
      return foreign_.close(window);
    case sc::kMinimize:
      // Show-state commands count as handled whatever show returns.
      foreign_.show(window, sw::kMinimize);
      return true;
    case sc::kMaximize:
      foreign_.show(window, sw::kShowMaximized);
      return true;
    case sc::kRestore:
      foreign_.show(window, sw::kRestore);
      return true;
    default:
      return false;
  }
}

intptr_t DesktopPlatform::sendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!isForeign(window)) return HeadlessPlatform::sendMessage(window, message, wParam, lParam);
  // Whether the message was handled is lost: a foreign window always answers 0, while postMessage
  // returns the handled flag.
  messageForeignWindow(window, message, wParam);
  return 0;
}

bool DesktopPlatform::postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!isForeign(window)) return HeadlessPlatform::postMessage(window, message, wParam, lParam);
  return messageForeignWindow(window, message, wParam);
}

}  // namespace plumet::platform::desktop
