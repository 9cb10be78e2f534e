// Windows, messages, timers, input state and the screen. Handles, style
// bits, message numbers, show commands and key codes keep their Windows
// values: scripts pass them through as integers.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

namespace plumet::platform {

// 0 is no window. Backends hand out handles that never equal the special
// insert-after values below.
using WindowHandle = uint32_t;
using IconHandle = uint32_t;    // 0: none
using CursorHandle = uint32_t;  // 0: none

// Window procedure: (window, message, wParam, lParam) -> result.
using WindowProcedure = std::function<intptr_t(WindowHandle, uint32_t, uintptr_t, intptr_t)>;

namespace ws {
inline constexpr uint32_t kOverlapped = 0x00000000;
inline constexpr uint32_t kPopup = 0x80000000;
inline constexpr uint32_t kChild = 0x40000000;
inline constexpr uint32_t kMinimize = 0x20000000;
inline constexpr uint32_t kVisible = 0x10000000;
inline constexpr uint32_t kDisabled = 0x08000000;
inline constexpr uint32_t kClipSiblings = 0x04000000;
inline constexpr uint32_t kClipChildren = 0x02000000;
inline constexpr uint32_t kMaximize = 0x01000000;
inline constexpr uint32_t kCaption = 0x00C00000;  // border and dialog frame
inline constexpr uint32_t kBorder = 0x00800000;
inline constexpr uint32_t kDlgFrame = 0x00400000;
inline constexpr uint32_t kVScroll = 0x00200000;
inline constexpr uint32_t kHScroll = 0x00100000;
inline constexpr uint32_t kSysMenu = 0x00080000;
inline constexpr uint32_t kThickFrame = 0x00040000;
inline constexpr uint32_t kMinimizeBox = 0x00020000;
inline constexpr uint32_t kMaximizeBox = 0x00010000;
inline constexpr uint32_t kOverlappedWindow = kCaption | kSysMenu | kThickFrame | kMinimizeBox | kMaximizeBox;
}  // namespace ws

namespace ws_ex {
inline constexpr uint32_t kDlgModalFrame = 0x00000001;
inline constexpr uint32_t kTopMost = 0x00000008;
inline constexpr uint32_t kTransparent = 0x00000020;
inline constexpr uint32_t kToolWindow = 0x00000080;
inline constexpr uint32_t kWindowEdge = 0x00000100;
inline constexpr uint32_t kClientEdge = 0x00000200;
inline constexpr uint32_t kContextHelp = 0x00000400;
inline constexpr uint32_t kAppWindow = 0x00040000;
inline constexpr uint32_t kLayered = 0x00080000;
}  // namespace ws_ex

namespace wm {
inline constexpr uint32_t kNull = 0x0000;
inline constexpr uint32_t kCreate = 0x0001;
inline constexpr uint32_t kDestroy = 0x0002;
inline constexpr uint32_t kMove = 0x0003;
inline constexpr uint32_t kSize = 0x0005;  // wParam size type, lParam client width | height << 16
inline constexpr uint32_t kActivate = 0x0006;
inline constexpr uint32_t kSetFocus = 0x0007;
inline constexpr uint32_t kKillFocus = 0x0008;
inline constexpr uint32_t kEnable = 0x000A;
inline constexpr uint32_t kPaint = 0x000F;
inline constexpr uint32_t kClose = 0x0010;
inline constexpr uint32_t kQueryEndSession = 0x0011;
inline constexpr uint32_t kQuit = 0x0012;
inline constexpr uint32_t kEndSession = 0x0016;
inline constexpr uint32_t kShowWindow = 0x0018;
inline constexpr uint32_t kActivateApp = 0x001C;  // wParam true when the application gains activation
inline constexpr uint32_t kSetCursor = 0x0020;
inline constexpr uint32_t kNcDestroy = 0x0082;
inline constexpr uint32_t kContextMenu = 0x007B;  // wParam window, lParam screen x | y << 16
inline constexpr uint32_t kKeyDown = 0x0100;
inline constexpr uint32_t kKeyUp = 0x0101;
inline constexpr uint32_t kChar = 0x0102;
inline constexpr uint32_t kSysKeyDown = 0x0104;
inline constexpr uint32_t kSysKeyUp = 0x0105;
inline constexpr uint32_t kSysChar = 0x0106;
inline constexpr uint32_t kCommand = 0x0111;        // wParam command id
inline constexpr uint32_t kInitMenuPopup = 0x0117;  // wParam the popup about to show
inline constexpr uint32_t kSysCommand = 0x0112;     // wParam command id
inline constexpr uint32_t kTimer = 0x0113;          // wParam timer id
inline constexpr uint32_t kMouseMove = 0x0200;      // mouse: wParam mk bits, lParam client x | y << 16
inline constexpr uint32_t kLButtonDown = 0x0201;
inline constexpr uint32_t kLButtonUp = 0x0202;
inline constexpr uint32_t kLButtonDblClk = 0x0203;
inline constexpr uint32_t kRButtonDown = 0x0204;
inline constexpr uint32_t kRButtonUp = 0x0205;
inline constexpr uint32_t kRButtonDblClk = 0x0206;
inline constexpr uint32_t kMButtonDown = 0x0207;
inline constexpr uint32_t kMButtonUp = 0x0208;
inline constexpr uint32_t kMButtonDblClk = 0x0209;
inline constexpr uint32_t kMouseWheel = 0x020A;
inline constexpr uint32_t kSizing = 0x0214;  // wParam the wmsz edge, lParam the Rect* being dragged
inline constexpr uint32_t kMoving = 0x0216;  // lParam the Rect* being dragged
inline constexpr uint32_t kEnterSizeMove = 0x0231;
inline constexpr uint32_t kExitSizeMove = 0x0232;
inline constexpr uint32_t kUser = 0x0400;
inline constexpr uint32_t kApp = 0x8000;
}  // namespace wm

// wParam of wm::kSize.
namespace size_type {
inline constexpr uintptr_t kRestored = 0;
inline constexpr uintptr_t kMinimized = 1;
inline constexpr uintptr_t kMaximized = 2;
}  // namespace size_type

// wParam of wm::kSizing: the edge or corner being dragged.
namespace wmsz {
inline constexpr uintptr_t kLeft = 1;
inline constexpr uintptr_t kRight = 2;
inline constexpr uintptr_t kTop = 3;
inline constexpr uintptr_t kTopLeft = 4;
inline constexpr uintptr_t kTopRight = 5;
inline constexpr uintptr_t kBottom = 6;
inline constexpr uintptr_t kBottomLeft = 7;
inline constexpr uintptr_t kBottomRight = 8;
}  // namespace wmsz

// animateWindow flags.
namespace aw {
inline constexpr uint32_t kHorPositive = 0x1;
inline constexpr uint32_t kHorNegative = 0x2;
inline constexpr uint32_t kVerPositive = 0x4;
inline constexpr uint32_t kVerNegative = 0x8;
inline constexpr uint32_t kCenter = 0x10;
inline constexpr uint32_t kHide = 0x10000;
inline constexpr uint32_t kActivate = 0x20000;
inline constexpr uint32_t kSlide = 0x40000;
inline constexpr uint32_t kBlend = 0x80000;
}  // namespace aw

// Show commands.
namespace sw {
inline constexpr int kHide = 0;
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMinimized = 2;
inline constexpr int kShowMaximized = 3;
inline constexpr int kShowNoActivate = 4;
inline constexpr int kShow = 5;
inline constexpr int kMinimize = 6;
inline constexpr int kShowMinNoActive = 7;
inline constexpr int kShowNA = 8;
inline constexpr int kRestore = 9;
inline constexpr int kShowDefault = 10;
}  // namespace sw

// setWindowPos flags and insert-after values.
namespace swp {
inline constexpr uint32_t kNoSize = 0x0001;
inline constexpr uint32_t kNoMove = 0x0002;
inline constexpr uint32_t kNoZOrder = 0x0004;
inline constexpr uint32_t kNoRedraw = 0x0008;
inline constexpr uint32_t kNoActivate = 0x0010;
inline constexpr uint32_t kFrameChanged = 0x0020;
inline constexpr uint32_t kShowWindow = 0x0040;
inline constexpr uint32_t kHideWindow = 0x0080;
inline constexpr WindowHandle kTop = 0;
inline constexpr WindowHandle kBottom = 1;
inline constexpr WindowHandle kTopMost = 0xFFFFFFFF;    // HWND_TOPMOST (-1)
inline constexpr WindowHandle kNoTopMost = 0xFFFFFFFE;  // HWND_NOTOPMOST (-2)
}  // namespace swp

// System commands (wParam of wm::kSysCommand, low four bits masked off).
namespace sc {
inline constexpr uintptr_t kSize = 0xF000;
inline constexpr uintptr_t kMove = 0xF010;
inline constexpr uintptr_t kMinimize = 0xF020;
inline constexpr uintptr_t kMaximize = 0xF030;
inline constexpr uintptr_t kClose = 0xF060;
inline constexpr uintptr_t kKeyMenu = 0xF100;
inline constexpr uintptr_t kRestore = 0xF120;
inline constexpr uintptr_t kScreenSave = 0xF140;
inline constexpr uintptr_t kMonitorPower = 0xF170;
}  // namespace sc

// Key state bits in wParam of mouse messages.
namespace mk {
inline constexpr uintptr_t kLButton = 0x0001;
inline constexpr uintptr_t kRButton = 0x0002;
inline constexpr uintptr_t kShift = 0x0004;
inline constexpr uintptr_t kControl = 0x0008;
inline constexpr uintptr_t kMButton = 0x0010;
}  // namespace mk

// Virtual-key codes (letters and digits are their upper-case ASCII codes).
namespace vk {
inline constexpr uint32_t kLButton = 0x01;
inline constexpr uint32_t kRButton = 0x02;
inline constexpr uint32_t kMButton = 0x04;
inline constexpr uint32_t kBack = 0x08;
inline constexpr uint32_t kTab = 0x09;
inline constexpr uint32_t kReturn = 0x0D;
inline constexpr uint32_t kShift = 0x10;
inline constexpr uint32_t kControl = 0x11;
inline constexpr uint32_t kMenu = 0x12;  // Alt
inline constexpr uint32_t kEscape = 0x1B;
inline constexpr uint32_t kSpace = 0x20;
inline constexpr uint32_t kEnd = 0x23;
inline constexpr uint32_t kHome = 0x24;
inline constexpr uint32_t kLeft = 0x25;
inline constexpr uint32_t kUp = 0x26;
inline constexpr uint32_t kRight = 0x27;
inline constexpr uint32_t kDown = 0x28;
inline constexpr uint32_t kLWin = 0x5B;
inline constexpr uint32_t kRWin = 0x5C;
inline constexpr uint32_t kInsert = 0x2D;
inline constexpr uint32_t kApps = 0x5D;  // the Applications (context menu) key
inline constexpr uint32_t kNumpad0 = 0x60;
inline constexpr uint32_t kF1 = 0x70;
inline constexpr uint32_t kF4 = 0x73;
inline constexpr uint32_t kF24 = 0x87;
}  // namespace vk

// Standard cursor and icon identifiers.
inline constexpr int kCursorArrow = 32512;
inline constexpr int kCursorHand = 32649;
inline constexpr int kIconApplication = 128;  // the projector's own icon
inline constexpr int kIconAlternative = 198;  // the alternative tray icon

// The client-area hit-test code (HTCLIENT) of wm::kSetCursor.
inline constexpr int kHitClient = 1;

// Position or size "let the desktop choose" (CW_USEDEFAULT).
inline constexpr int kUseDefault = INT_MIN;

inline intptr_t makeLParam(int low, int high) {
  return static_cast<intptr_t>(static_cast<uint32_t>((static_cast<uint32_t>(high) & 0xFFFF) << 16) |
                               (static_cast<uint32_t>(low) & 0xFFFF));
}
// The signed coordinates packed by makeLParam (GET_X_LPARAM / GET_Y_LPARAM).
inline int lParamX(intptr_t lParam) {
  return static_cast<int16_t>(static_cast<uint32_t>(lParam) & 0xFFFF);
}
inline int lParamY(intptr_t lParam) {
  return static_cast<int16_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF);
}

struct Message {
  WindowHandle window = 0;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  uint32_t time = 0;  // tick count when queued
  Point cursor;       // screen cursor position when queued
};

// A registered class gives its windows a procedure, an icon and a cursor.
struct WindowClass {
  std::string name;
  WindowProcedure procedure;  // null: the default procedure
  IconHandle icon = 0;
  CursorHandle cursor = 0;
};

struct WindowCreation {
  std::string className;  // a registered class
  std::string title;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  // The frame rectangle (screen pixels; a child's is relative to its
  // parent's client area). kUseDefault lets the desktop choose.
  int x = kUseDefault, y = kUseDefault, width = kUseDefault, height = kUseDefault;
  WindowHandle parent = 0;  // child windows (ws::kChild)
  WindowHandle owner = 0;   // owned top-level windows
  uint32_t childId = 0;
};

// The window manager, as the Windows functions of the same names behave.
// Messages sent by an operation (wm::kCreate, kSize, kMove, kShowWindow,
// kActivate, kSetFocus, kDestroy, ...) reach the window procedure before the
// operation returns.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  virtual bool registerWindowClass(const WindowClass& windowClass) = 0;
  // 0 when the class is unknown or the procedure answered wm::kCreate with -1.
  virtual WindowHandle createWindow(const WindowCreation& creation) = 0;
  // Destroys the window, its children and the windows it owns.
  virtual bool destroyWindow(WindowHandle window) = 0;
  virtual bool isWindow(WindowHandle window) const = 0;

  // Replaces the procedure (subclassing); returns the previous one, which the
  // new one may call for what it does not handle.
  virtual WindowProcedure setWindowProcedure(WindowHandle window, WindowProcedure procedure) = 0;
  virtual intptr_t defaultWindowProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  virtual intptr_t sendMessage(WindowHandle window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) = 0;
  // Window 0 posts a thread message (seen by the loop's filter only).
  virtual bool postMessage(WindowHandle window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) = 0;

  virtual std::string windowText(WindowHandle window) const = 0;
  virtual bool setWindowText(WindowHandle window, std::string_view text) = 0;
  // The name of the class the window was made of; empty for no window.
  virtual std::string className(WindowHandle window) const = 0;
  virtual uint32_t style(WindowHandle window) const = 0;
  virtual uint32_t exStyle(WindowHandle window) const = 0;
  // As SetWindowLong: the frame rectangle stays, the client area follows the
  // new styles. ws::kVisible, kMinimize, kMaximize and ws_ex::kTopMost are
  // state and are changed through showWindow and setWindowPos only.
  virtual uint32_t setStyle(WindowHandle window, uint32_t style) = 0;
  virtual uint32_t setExStyle(WindowHandle window, uint32_t exStyle) = 0;
  virtual uint32_t childId(WindowHandle window) const = 0;
  virtual WindowHandle parent(WindowHandle window) const = 0;
  virtual WindowHandle owner(WindowHandle window) const = 0;
  virtual WindowHandle setParent(WindowHandle window, WindowHandle parent) = 0;
  // Top-level windows from the top of the z-order down.
  virtual std::vector<WindowHandle> topLevelWindows() const = 0;
  virtual std::vector<WindowHandle> childWindows(WindowHandle window) const = 0;
  // The visible window (child windows included) under a screen point.
  virtual WindowHandle windowFromPoint(Point screen) const = 0;

  // The frame in screen pixels, and the client area from 0,0.
  virtual Rect windowRect(WindowHandle window) const = 0;
  virtual Rect clientRect(WindowHandle window) const = 0;
  virtual Point clientToScreen(WindowHandle window, Point client) const = 0;
  virtual Point screenToClient(WindowHandle window, Point screen) const = 0;
  // The frame that holds a client rectangle with these styles.
  virtual Rect adjustWindowRect(Rect client, uint32_t style, uint32_t exStyle) const = 0;
  // x, y: the frame's top-left corner; width, height: its size (swp flags
  // say which of them, and the z-order, to keep).
  virtual bool setWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int width, int height,
                            uint32_t flags) = 0;
  virtual bool moveWindow(WindowHandle window, Rect frame, bool repaint) = 0;
  // Answers whether the window was visible before.
  virtual bool showWindow(WindowHandle window, int command) = 0;
  // Shows or hides the window over `milliseconds`, as the aw flags say;
  // false when it is already so, or the flags name no direction where the
  // animation needs one.
  virtual bool animateWindow(WindowHandle window, uint32_t milliseconds, uint32_t flags) = 0;
  virtual bool isVisible(WindowHandle window) const = 0;
  virtual bool isIconic(WindowHandle window) const = 0;
  virtual bool isZoomed(WindowHandle window) const = 0;
  virtual bool isEnabled(WindowHandle window) const = 0;
  virtual bool enableWindow(WindowHandle window, bool enable) = 0;
  // The window keeps the region (window coordinates); nullopt removes it.
  virtual bool setWindowRegion(WindowHandle window, std::optional<Region> region, bool redraw) = 0;
  virtual std::optional<Region> windowRegion(WindowHandle window) const = 0;
  virtual bool invalidate(WindowHandle window) = 0;
  // Sends wm::kPaint now when part of the window is invalid.
  virtual bool updateWindow(WindowHandle window) = 0;

  // Layered windows: a per-pixel-alpha image pushed to the screen.
  virtual bool supportsLayeredWindows() const = 0;
  virtual bool updateLayeredWindow(WindowHandle window, const Bitmap& image, Point at) = 0;

  // Thread timers: wm::kTimer with wParam id every interval milliseconds.
  virtual uintptr_t setTimer(WindowHandle window, uintptr_t id, uint32_t milliseconds) = 0;
  virtual bool killTimer(WindowHandle window, uintptr_t id) = 0;

  virtual WindowHandle setCapture(WindowHandle window) = 0;
  virtual bool releaseCapture() = 0;
  virtual WindowHandle capture() const = 0;
  virtual WindowHandle setFocus(WindowHandle window) = 0;
  virtual WindowHandle focus() const = 0;
  virtual WindowHandle activeWindow() const = 0;
  virtual bool setForegroundWindow(WindowHandle window) = 0;
  // GetKeyState: the high bit (negative) while the key is down.
  virtual int16_t keyState(uint32_t virtualKey) const = 0;

  virtual Point cursorPos() const = 0;
  virtual bool setCursorPos(Point screen) = 0;
  // The display counter: the cursor shows while it is 0 or more.
  virtual int showCursor(bool show) = 0;
  virtual CursorHandle setCursor(CursorHandle cursor) = 0;
  virtual CursorHandle loadCursor(int standardId) = 0;
  virtual CursorHandle loadCursorFile(const std::string& path) = 0;
  // A size x size icon from an .ico or .png file; 0 when it is not one.
  virtual IconHandle loadIconFile(const std::string& path, int size) = 0;
  // kIconApplication or kIconAlternative.
  virtual IconHandle loadIcon(int resourceId, int size) = 0;
  // The icon of the window's class (SetClassLongPtr GCLP_HICON): every window
  // of the class shows it from now on. False for a window that is not there.
  virtual bool setClassIcon(WindowHandle window, IconHandle icon) = 0;

  virtual Size screenSize() const = 0;
  // The screen less the task bar.
  virtual Rect workArea() const = 0;

  // A native window (an X window id) that video can be drawn into, covering
  // the child window's client area and following it; 0 where the backend
  // has none.
  virtual uintptr_t videoSurface(WindowHandle) { return 0; }
  // A native window that is never shown, for video not yet shown anywhere.
  virtual uintptr_t hiddenVideoSurface() { return 0; }
};

}  // namespace plumet::platform
