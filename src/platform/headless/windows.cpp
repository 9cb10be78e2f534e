// Windows of the headless desktop: creation and destruction, geometry,
// z-order, show states and the default window procedure.
#include <algorithm>

#include "platform/headless/headless_platform.h"

namespace plumet::platform {

using headless::WindowState;

namespace {

// Even handles from here on never meet the special insert-after values.
constexpr WindowHandle kFirstWindow = 0x00010010;
// Handles run kFirstWindow, kFirstWindow + 2, ... by index in windows_, so the third window
// created gets 0x00010014, and find reverses the step.
constexpr WindowHandle kWindowStep = 2;

// Style bits that record state; setStyle keeps them as they are.
constexpr uint32_t kStateStyles = ws::kVisible | ws::kMinimize | ws::kMaximize;

// When the low word of wm::kActivate's wParam equals this, the window is losing activation, and
// defaultWindowProcedure sets no focus.
constexpr uintptr_t kWaInactive = 0;
// Bit 29 of a key message's lParam; defaultWindowProcedure needs it set together with F4 before it
// closes the window.
constexpr intptr_t kAltDown = intptr_t{1} << 29;  // key message context code

// kKeep leaves the minimized or maximized state as it is. kPassOn moves activation on only if the
// window was the active one.
enum class Placement { kKeep, kNormal, kMinimized, kMaximized };
enum class Activation { kNone, kActivate, kPassOn };
// showWindow applies the placement first, then the activation, and activation only for top-level
// windows.
struct ShowCommand {
  Placement placement;
  Activation activation;
};
// Indexed by the sw:: command (kHide is handled apart).
constexpr ShowCommand kShowCommands[] = {
    {Placement::kKeep, Activation::kPassOn},         // kHide
    {Placement::kNormal, Activation::kActivate},     // kShowNormal
    {Placement::kMinimized, Activation::kActivate},  // kShowMinimized
    {Placement::kMaximized, Activation::kActivate},  // kShowMaximized
    {Placement::kNormal, Activation::kNone},         // kShowNoActivate
    {Placement::kKeep, Activation::kActivate},       // kShow
    {Placement::kMinimized, Activation::kPassOn},    // kMinimize
    {Placement::kMinimized, Activation::kNone},      // kShowMinNoActive
    {Placement::kKeep, Activation::kNone},           // kShowNA
    {Placement::kNormal, Activation::kActivate},     // kRestore
    {Placement::kNormal, Activation::kActivate},     // kShowDefault
};

// Grows a client rectangle outward by the frame: client {10, 20, 110, 220} with insets left 4, top
// 30, right 4, bottom 4 becomes {6, -10, 114, 224}.
Rect inflate(Rect rect, const headless::FrameInsets& insets) {
  return {rect.left - insets.left, rect.top - insets.top, rect.right + insets.right, rect.bottom + insets.bottom};
}

}  // namespace

// Rejects handles below the first one or off the even step, such as 0x00010013. It also returns
// states marked destroyed, because forgetWindow only marks a state and never removes it from
// windows_.
const WindowState* HeadlessPlatform::find(WindowHandle window) const {
  if (window < kFirstWindow || (window - kFirstWindow) % kWindowStep != 0) return nullptr;
  const size_t index = (window - kFirstWindow) / kWindowStep;
  return index < windows_.size() ? windows_[index].get() : nullptr;
}

// Shares the lookup with the const overload.
WindowState* HeadlessPlatform::find(WindowHandle window) {
  return const_cast<WindowState*>(std::as_const(*this).find(window));
}

// Treats destroyed windows as absent, so every public query below reads a dead handle like an
// unknown one.
const WindowState* HeadlessPlatform::findLive(WindowHandle window) const {
  const WindowState* state = find(window);
  return state && !state->destroyed ? state : nullptr;
}

WindowState* HeadlessPlatform::findLive(WindowHandle window) {
  return const_cast<WindowState*>(std::as_const(*this).findLive(window));
}

// An empty name is refused, and a name already registered returns false and keeps the first class,
// since emplace does not overwrite.
bool HeadlessPlatform::registerWindowClass(const WindowClass& windowClass) {
  if (windowClass.name.empty()) return false;
  return classes_.emplace(windowClass.name, windowClass).second;
}

// For a child, each kUseDefault coordinate or size becomes 0. For a top-level window the size
// defaults to half the screen (960×540 on 1920×1080), and the position cascades.
Rect HeadlessPlatform::defaultFrame(const WindowCreation& creation) {
  auto given = [](int value, int fallback) { return value == kUseDefault ? fallback : value; };
  if (creation.style & ws::kChild) {
    return Rect::fromPositionAndSize({given(creation.x, 0), given(creation.y, 0)},
                                     {given(creation.width, 0), given(creation.height, 0)});
  }
  Point position{creation.x, creation.y};
  if (creation.x == kUseDefault || creation.y == kUseDefault) {
    // The cascade counter advances only for windows whose position is defaulted. It wraps after
    // kCascadeLength windows, so each wrap starts again at kCascadeStart; a coordinate that was
    // given keeps its value.
    const int step = (cascadeIndex_++ % headless::kCascadeLength) * headless::kCascadeStep;
    position = {given(creation.x, headless::kCascadeStart.x + step),
                given(creation.y, headless::kCascadeStart.y + step)};
  }
  const Size half{options_.screen.width / 2, options_.screen.height / 2};
  return Rect::fromPositionAndSize(position, {given(creation.width, half.width), given(creation.height, half.height)});
}

// Order matters here: the class and the parent or owner are checked, the state is appended and
// linked into the sibling lists, and only then does the procedure hear wm::kCreate. If that
// returns -1, the window is destroyed and 0 is returned. After that come wm::kSize and wm::kMove,
// and finally the requested show state.
WindowHandle HeadlessPlatform::createWindow(const WindowCreation& creation) {
  const auto windowClass = classes_.find(creation.className);
  if (windowClass == classes_.end()) return 0;
  const bool child = (creation.style & ws::kChild) != 0;
  // A child without a live parent is refused and 0 is returned.
  if (child && !findLive(creation.parent)) return 0;
  // A top-level window given a parent is owned by it; owners are top-level.
  WindowHandle owner = child ? 0 : (creation.owner ? creation.owner : creation.parent);
  if (owner && !findLive(owner)) return 0;
  // The owner becomes its top-level ancestor, so naming a child as owner makes that child's root
  // window the owner.
  owner = root(owner);

  auto created = std::make_unique<WindowState>();
  WindowState& window = *created;
  // The handle comes from the index the state is about to take, so it must be computed before the
  // push_back.
  window.handle = kFirstWindow + static_cast<WindowHandle>(windows_.size()) * kWindowStep;
  window.className = creation.className;
  window.title = creation.title;
  // The window starts hidden and in its normal state; the requested visible, minimized or
  // maximized bits are applied at the end through showWindow, maximize or minimize, so the
  // procedure hears those changes.
  window.style = creation.style & ~kStateStyles;
  // Children cannot be top-most; only top-level windows keep that bit.
  window.exStyle = child ? creation.exStyle & ~ws_ex::kTopMost : creation.exStyle;
  window.childId = child ? creation.childId : 0;
  window.parent = child ? creation.parent : 0;
  window.owner = owner;
  // normalFrame starts equal to frame, so a window created maximized or minimized is restored to
  // its creation frame.
  window.frame = window.normalFrame = defaultFrame(creation);
  window.procedure = windowClass->second.procedure;
  window.icon = windowClass->second.icon;
  window.cursor = windowClass->second.cursor;
  // The reference stays valid after the move, because the state lives on the heap behind the
  // unique_ptr even if the vector reallocates.
  windows_.push_back(std::move(created));
  const WindowHandle handle = window.handle;

  // A class without a procedure gets the default window procedure.
  if (!window.procedure) setWindowProcedure(handle, nullptr);
  if (child) {
    // Children lists run top first, so a new child goes under its siblings.
    find(window.parent)->children.push_back(handle);  // new children go to the bottom
  } else {
    // A new top-level window goes to the top of its band, which is the top-most band if creation
    // asked for top-most.
    placeInZOrder(window, swp::kTop);
  }
  if (window.style & ws::kSysMenu) systemMenu(handle, false);

  if (sendMessage(handle, wm::kCreate) == -1) {
    destroyWindow(handle);
    return 0;
  }
  // Sent even though announcedClient still holds its default size, so the procedure always hears
  // its first client size.
  announceClientSize(window, true);
  sendMove(window);
  // The procedure may have destroyed the window while handling wm::kSize or wm::kMove.
  if (window.destroyed) return 0;
  windowChanged(window);
  const bool minimized = creation.style & ws::kMinimize;
  const bool maximized = creation.style & ws::kMaximize;
  // When the window is visible and both bits are set, maximized wins. A hidden window given either
  // bit takes that state without being shown.
  if (creation.style & ws::kVisible) {
    showWindow(handle, maximized ? sw::kShowMaximized : minimized ? sw::kShowMinimized : sw::kShow);
  } else if (maximized) {
    maximize(window);
  } else if (minimized) {
    minimize(window);
  }
  // Show messages may destroy the window too, and then creation reports 0.
  return window.destroyed ? 0 : handle;
}

bool HeadlessPlatform::isWindow(WindowHandle window) const {
  return findLive(window) != nullptr;
}

// Windows' order: owned windows go first, whole; wm::kDestroy reaches the
// window before its children (which still exist while it runs), and
// wm::kNcDestroy reaches the children before the window.
bool HeadlessPlatform::destroyWindow(WindowHandle handle) {
  // The destroying flag makes a second call for the same window, for example from its own
  // wm::kDestroy handler, return false.
  WindowState* window = findLive(handle);
  if (!window || window->destroying) return false;
  window->destroying = true;
  // Owned windows are destroyed whole, together with anything they own, before any message reaches
  // this window. windows_ never shrinks, so indexing stays valid through the recursion.
  for (size_t i = 0; i < windows_.size(); ++i) {
    if (windows_[i]->owner == handle && !windows_[i]->destroyed) destroyWindow(windows_[i]->handle);
  }
  // Activation moves on before the messages are sent, so no procedure sees a dying window as
  // active.
  if (active_ == handle) activateNextAfter(*window);
  sendDestroy(*window);
  finishDestroy(*window);
  return true;
}

void HeadlessPlatform::sendDestroy(WindowState& window) {
  // Marks every window in the subtree, so destroyWindow called on a child during this pass returns
  // false.
  window.destroying = true;
  sendMessage(window.handle, wm::kDestroy);
  // A copy of the children, because a procedure may reparent or destroy children while handling
  // wm::kDestroy.
  const std::vector<WindowHandle> children = window.children;
  for (WindowHandle child : children) {
    if (WindowState* state = findLive(child)) sendDestroy(*state);
  }
}

void HeadlessPlatform::finishDestroy(WindowState& window) {
  // Children are finished first, so each child gets wm::kNcDestroy and is forgotten before its
  // parent.
  const std::vector<WindowHandle> children = window.children;
  for (WindowHandle child : children) {
    if (WindowState* state = findLive(child)) finishDestroy(*state);
  }
  sendMessage(window.handle, wm::kNcDestroy);
  forgetWindow(window);
}

// The window leaves its sibling list before it is marked destroyed. Focus, capture and activation
// are cleared if they point at it, and its timers, posted messages and both menus go with it. The
// state itself stays in windows_ for the report.
void HeadlessPlatform::forgetWindow(WindowState& window) {
  const WindowHandle handle = window.handle;
  auto& list = siblings(window);
  list.erase(std::remove(list.begin(), list.end(), handle), list.end());
  window.children.clear();
  window.destroyed = true;
  windowChanged(window);
  if (capture_ == handle) capture_ = 0;
  if (focus_ == handle) focus_ = 0;
  if (active_ == handle) active_ = 0;
  std::erase_if(timers_, [&](const Timer& timer) { return timer.window == handle; });
  std::erase_if(posted_, [&](const Message& message) { return message.window == handle; });
  destroyMenu(window.systemMenu);
  destroyMenu(window.menu);
}

// A null procedure installs a lambda that calls defaultWindowProcedure. The previous procedure is
// returned through the swap, so the call from createWindow returns an empty one. A dead handle
// returns nullptr and changes nothing.
WindowProcedure HeadlessPlatform::setWindowProcedure(WindowHandle handle, WindowProcedure procedure) {
  WindowState* window = findLive(handle);
  if (!window) return nullptr;
  if (!procedure) {
    procedure = [this](WindowHandle w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
      return defaultWindowProcedure(w, message, wParam, lParam);
    };
  }
  std::swap(window->procedure, procedure);
  return procedure;
}

// Calls the procedure synchronously; for a dead or unknown handle nothing is called and 0 is
// returned.
intptr_t HeadlessPlatform::sendMessage(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const WindowState* window = findLive(handle);
  if (!window) return 0;
  // A copy: the procedure may replace itself while it runs.
  const WindowProcedure procedure = window->procedure;
  return procedure(handle, message, wParam, lParam);
}

// Every message here returns 0 except wm::kSetCursor, which returns 1 to report the cursor as set.
// Messages not listed are ignored.
intptr_t HeadlessPlatform::defaultWindowProcedure(WindowHandle handle, uint32_t message, uintptr_t wParam,
                                                  intptr_t lParam) {
  const WindowState* window = findLive(handle);
  if (!window) return 0;
  switch (message) {
    case wm::kClose:
      destroyWindow(handle);
      break;
    case wm::kSysCommand:
      // The low four bits of the command are cleared before dispatch, so 0x1234 is handled as
      // 0x1230.
      systemCommand(handle, wParam & 0xFFF0);
      break;
    case wm::kRButtonUp: {
      // lParam carries client coordinates; wm::kContextMenu carries screen coordinates and names
      // the window itself in wParam.
      const Point screen = clientToScreen(handle, {lParamX(lParam), lParamY(lParam)});
      sendMessage(handle, wm::kContextMenu, handle, makeLParam(screen.x, screen.y));
      break;
    }
    case wm::kSetCursor:
      // The parent may choose first; otherwise the window's class cursor.
      if (window->parent && sendMessage(window->parent, wm::kSetCursor, wParam, lParam)) return 1;
      setCursor(window->cursor);
      return 1;
    case wm::kContextMenu:
      // Unhandled context menu requests bubble up to the parent.
      if (window->parent) sendMessage(window->parent, wm::kContextMenu, wParam, lParam);
      break;
    case wm::kSysKeyDown:
      // root is used so that Alt+F4 in a child closes its top-level window.
      if (wParam == vk::kF4 && (lParam & kAltDown)) sendMessage(root(handle), wm::kSysCommand, sc::kClose);
      break;
    case wm::kActivate:
      // A minimized window that is activated does not take the focus.
      if ((wParam & 0xFFFF) != kWaInactive && !window->iconic()) setFocus(handle);
      break;
  }
  return 0;
}

// Close goes through wm::kClose, so a procedure can refuse it; the default procedure answers it
// with destroyWindow. Other commands are ignored.
void HeadlessPlatform::systemCommand(WindowHandle handle, uintptr_t command) {
  switch (command) {
    case sc::kClose:
      sendMessage(handle, wm::kClose);
      break;
    case sc::kMinimize:
      showWindow(handle, sw::kMinimize);
      break;
    case sc::kMaximize:
      showWindow(handle, sw::kShowMaximized);
      break;
    case sc::kRestore:
      showWindow(handle, sw::kRestore);
      break;
  }
}

// Dead or unknown handles give an empty string here and in className.
std::string HeadlessPlatform::windowText(WindowHandle handle) const {
  const WindowState* window = findLive(handle);
  return window ? window->title : std::string();
}

std::string HeadlessPlatform::className(WindowHandle handle) const {
  const WindowState* window = findLive(handle);
  return window ? window->className : std::string();
}

bool HeadlessPlatform::setWindowText(WindowHandle handle, std::string_view text) {
  WindowState* window = findLive(handle);
  if (!window) return false;
  window->title = text;
  windowChanged(*window);
  return true;
}

uint32_t HeadlessPlatform::style(WindowHandle handle) const {
  const WindowState* window = findLive(handle);
  return window ? window->style : 0;
}

uint32_t HeadlessPlatform::exStyle(WindowHandle handle) const {
  const WindowState* window = findLive(handle);
  return window ? window->exStyle : 0;
}

// The visible, minimized and maximized bits keep their old values whatever the caller passes;
// those change only through the show and placement code. The previous full style is returned.
uint32_t HeadlessPlatform::setStyle(WindowHandle handle, uint32_t style) {
  WindowState* window = findLive(handle);
  if (!window) return 0;
  const uint32_t previous = window->style;
  window->style = (style & ~kStateStyles) | (previous & kStateStyles);
  windowChanged(*window);
  return previous;
}

// The top-most bit keeps its old value; only placeInZOrder and setParent change it.
uint32_t HeadlessPlatform::setExStyle(WindowHandle handle, uint32_t exStyle) {
  WindowState* window = findLive(handle);
  if (!window) return 0;
  const uint32_t previous = window->exStyle;
  window->exStyle = (exStyle & ~ws_ex::kTopMost) | (previous & ws_ex::kTopMost);
  windowChanged(*window);
  return previous;
}

uint32_t HeadlessPlatform::childId(WindowHandle handle) const {
  const WindowState* window = findLive(handle);
  return window ? window->childId : 0;
}

WindowHandle HeadlessPlatform::parent(WindowHandle handle) const {
  const WindowState* window = findLive(handle);
  return window ? window->parent : 0;
}

WindowHandle HeadlessPlatform::owner(WindowHandle handle) const {
  const WindowState* window = findLive(handle);
  return window ? window->owner : 0;
}

// As SetParent, the frame keeps its numbers, now read in the new parent.
WindowHandle HeadlessPlatform::setParent(WindowHandle handle, WindowHandle newParent) {
  WindowState* window = findLive(handle);
  // Fails with 0 for a dead window, a dead new parent, or a new parent inside the window's own
  // subtree, which includes the window itself, since isWithin matches the window too.
  if (!window || (newParent && (!findLive(newParent) || isWithin(newParent, handle)))) return 0;
  const WindowHandle previous = window->parent;
  auto& oldList = siblings(*window);
  oldList.erase(std::remove(oldList.begin(), oldList.end(), handle), oldList.end());
  window->parent = newParent;
  // A window that becomes a child loses top-most, as children cannot have it.
  if (newParent) window->exStyle &= ~ws_ex::kTopMost;
  // The window goes to the top of its new sibling list.
  siblings(*window).insert(siblings(*window).begin(), handle);
  // A window that becomes top-level is moved again to the top of its band, so the top-most band
  // stays first in zOrder_.
  if (!newParent) placeInZOrder(*window, swp::kTop);
  windowChanged(*window);
  return previous;
}

// A copy of the top-level z-order, top first, including hidden windows.
std::vector<WindowHandle> HeadlessPlatform::topLevelWindows() const {
  return zOrder_;
}

// The children list, top first; a dead handle gives an empty list.
std::vector<WindowHandle> HeadlessPlatform::childWindows(WindowHandle handle) const {
  const WindowState* window = findLive(handle);
  return window ? window->children : std::vector<WindowHandle>{};
}

// Requires the parent's state to exist; top-level windows share zOrder_.
std::vector<WindowHandle>& HeadlessPlatform::siblings(const WindowState& window) {
  return window.parent ? find(window.parent)->children : zOrder_;
}

// Top-most windows stay above the others; kTopMost and kNoTopMost move a
// window between the two bands, kBottom drops it from the top-most band.
void HeadlessPlatform::placeInZOrder(WindowState& window, WindowHandle insertAfter) {
  // Removing the window first keeps it out of the band count below.
  auto& list = siblings(window);
  list.erase(std::remove(list.begin(), list.end(), window.handle), list.end());
  // Only top-level windows change band; for a child, kTopMost and kNoTopMost are simply handles
  // that are never found in the list.
  if (!window.parent) {
    if (insertAfter == swp::kTopMost) window.exStyle |= ws_ex::kTopMost;
    if (insertAfter == swp::kNoTopMost || insertAfter == swp::kBottom) window.exStyle &= ~ws_ex::kTopMost;
  }
  // Each list keeps top-most windows first, so the top-most band is [0, count) and the rest is
  // [count, size).
  const auto topMostCount =
      static_cast<size_t>(std::count_if(list.begin(), list.end(), [&](WindowHandle h) { return find(h)->topMost(); }));
  const size_t bandStart = window.topMost() ? 0 : topMostCount;
  const size_t bandEnd = window.topMost() ? topMostCount : list.size();
  // kTop, and any insertAfter value not found in the list, put the window at the top of its band.
  size_t position = bandStart;
  if (insertAfter == swp::kBottom) {
    position = bandEnd;
  } else if (const auto after = std::find(list.begin(), list.end(), insertAfter); after != list.end()) {
    position = static_cast<size_t>(after - list.begin()) + 1;
  }
  // Keeps the window in its band. With list [T, A, B] where only T is top-most, putting a normal
  // window C after T gives band [1, 3] and position 1, so [T, C, A, B]. Putting a top-most window
  // after B clamps 3 to 1.
  position = std::clamp(position, bandStart, bandEnd);
  list.insert(list.begin() + static_cast<ptrdiff_t>(position), window.handle);
  windowChanged(window);
}

// Follows parent links up; a top-level or unknown handle comes back unchanged.
WindowHandle HeadlessPlatform::root(WindowHandle handle) const {
  for (const WindowState* window = find(handle); window && window->parent; window = find(window->parent)) {
    handle = window->parent;
  }
  return handle;
}

// True when handle is the ancestor itself or lies below it; handle 0 always gives false.
bool HeadlessPlatform::isWithin(WindowHandle handle, WindowHandle ancestor) const {
  for (const WindowState* window = find(handle); window; window = find(window->parent)) {
    if (window->handle == ancestor) return true;
  }
  return false;
}

Rect HeadlessPlatform::screenFrame(const WindowState& window) const {
  if (!window.parent) return window.frame;
  // Recursion through clientOrigin reaches the screen: with the parent's client origin at (100,
  // 50), a child frame {10, 10, 60, 40} becomes {110, 60, 160, 90}.
  const Point origin = clientOrigin(*find(window.parent));
  return window.frame.offset(origin.x, origin.y);
}

// A top-level window's menu bar lies outside its client area.
headless::FrameInsets HeadlessPlatform::insetsOf(const WindowState& window) const {
  headless::FrameInsets insets = frameInsets(window.style, window.exStyle);
  // Children never get the menu-bar inset, even when they hold a menu.
  if (window.menu && !window.parent) insets.top += menuBarHeight();
  return insets;
}

// The client area's top-left corner in screen pixels.
Point HeadlessPlatform::clientOrigin(const WindowState& window) const {
  const Rect frame = screenFrame(window);
  const auto insets = insetsOf(window);
  return {frame.left + insets.left, frame.top + insets.top};
}

// A minimized top-level window has no client area, as on Windows.
Rect HeadlessPlatform::clientArea(const WindowState& window) const {
  // A minimized child keeps its client area.
  if (window.iconic() && !window.parent) return {};
  const auto insets = insetsOf(window);
  // A frame smaller than its insets gives an empty, not negative, client area; a frame 100 wide
  // with 4-pixel side insets is 92 wide.
  return {0, 0, std::max(0, window.frame.width() - insets.left - insets.right),
          std::max(0, window.frame.height() - insets.top - insets.bottom)};
}

Rect HeadlessPlatform::windowRect(WindowHandle handle) const {
  const WindowState* window = findLive(handle);
  return window ? screenFrame(*window) : Rect{};
}

Rect HeadlessPlatform::clientRect(WindowHandle handle) const {
  const WindowState* window = findLive(handle);
  return window ? clientArea(*window) : Rect{};
}

Point HeadlessPlatform::clientToScreen(WindowHandle handle, Point client) const {
  const WindowState* window = findLive(handle);
  if (!window) return client;
  const Point origin = clientOrigin(*window);
  return {client.x + origin.x, client.y + origin.y};
}

Point HeadlessPlatform::screenToClient(WindowHandle handle, Point screen) const {
  const WindowState* window = findLive(handle);
  if (!window) return screen;
  const Point origin = clientOrigin(*window);
  return {screen.x - origin.x, screen.y - origin.y};
}

// Uses only the style insets, without a menu bar, because no window is given.
Rect HeadlessPlatform::adjustWindowRect(Rect client, uint32_t style, uint32_t exStyle) const {
  return inflate(client, frameInsets(style, exStyle));
}

// wm::kMove carries the client area's position: on the screen for top-level
// windows, in the parent's client area for children.
void HeadlessPlatform::sendMove(const WindowState& window) {
  // frame is in screen pixels for a top-level window and in the parent's client pixels for a
  // child, so adding the insets gives the client position in the space the message needs.
  const auto insets = insetsOf(window);
  sendMessage(window.handle, wm::kMove, 0, makeLParam(window.frame.left + insets.left, window.frame.top + insets.top));
}

// Records the size it announces, so later calls without always send wm::kSize only when the client
// size really changed.
void HeadlessPlatform::announceClientSize(WindowState& window, bool always) {
  const Size size = clientArea(window).size();
  if (!always && size == window.announcedClient) return;
  window.announcedClient = size;
  const uintptr_t type = window.iconic()   ? size_type::kMinimized
                         : window.zoomed() ? size_type::kMaximized
                                           : size_type::kRestored;
  sendMessage(window.handle, wm::kSize, type, makeLParam(size.width, size.height));
}

// Sends wm::kMove when the client area moved and wm::kSize when its size
// changed (or always, for a change of show state).
void HeadlessPlatform::setFrame(WindowState& window, Rect frame, bool redraw, bool newState) {
  const Rect old = window.frame;
  window.frame = frame;
  // normalFrame follows the frame only in the normal state. minimize and maximize set their style
  // bits before calling here, so the frame from before still waits for restore.
  if (!window.iconic() && !window.zoomed()) window.normalFrame = frame;
  // Only a change of the frame's top-left corner sends wm::kMove.
  if (frame.left != old.left || frame.top != old.top) sendMove(window);
  // The procedure may destroy the window in wm::kMove.
  if (window.destroyed) return;
  announceClientSize(window, newState);
  // A pure move never invalidates; only a size change with redraw does.
  if (redraw && frame.size() != old.size()) window.invalid = true;
  if (!window.destroyed) windowChanged(window);
}

// The z-order changes first. The visible bit is then set or cleared directly, without
// wm::kShowWindow, before the frame moves; a negative width or height becomes 0. A live, visible
// top-level window is activated unless kNoActivate is given. This returns true even if the
// procedure destroyed the window on the way.
bool HeadlessPlatform::setWindowPos(WindowHandle handle, WindowHandle insertAfter, int x, int y, int width, int height,
                                    uint32_t flags) {
  WindowState* window = findLive(handle);
  if (!window) return false;
  if (!(flags & swp::kNoZOrder)) placeInZOrder(*window, insertAfter);
  if (flags & swp::kShowWindow) window->style |= ws::kVisible;
  if (flags & swp::kHideWindow) window->style &= ~ws::kVisible;
  Rect frame = window->frame;
  // The offset keeps the size, so kNoSize with a move only changes the position.
  if (!(flags & swp::kNoMove)) frame = frame.offset(x - frame.left, y - frame.top);
  if (!(flags & swp::kNoSize)) {
    frame.right = frame.left + std::max(0, width);
    frame.bottom = frame.top + std::max(0, height);
  }
  setFrame(*window, frame, !(flags & swp::kNoRedraw), false);
  if (!(flags & swp::kNoActivate) && !window->destroyed && !window->parent && window->visible()) activate(handle);
  return true;
}

// Never touches the z-order or activation; repaint false leaves the window valid after a resize.
bool HeadlessPlatform::moveWindow(WindowHandle handle, Rect frame, bool repaint) {
  return setWindowPos(handle, 0, frame.left, frame.top, frame.width(), frame.height(),
                      swp::kNoZOrder | swp::kNoActivate | (repaint ? 0 : swp::kNoRedraw));
}

// Both rectangles are in the space the window's frame uses: the parent's client pixels for a
// child, the screen for a top-level window.
Rect HeadlessPlatform::maximizedFrame(const WindowState& window) const {
  return window.parent ? clientArea(*find(window.parent)) : workArea();
}

// A top-level window goes to kMinimizedPosition. A child goes to the bottom-left of its parent's
// client area: with a client bottom of 300 and a minimized height of 30, the child sits at (0,
// 270).
void HeadlessPlatform::minimize(WindowState& window) {
  if (window.iconic()) return;
  window.style = (window.style & ~ws::kMaximize) | ws::kMinimize;
  Point at = headless::kMinimizedPosition;
  if (window.parent) at = {0, clientArea(*find(window.parent)).bottom - headless::kMinimizedSize.height};
  setFrame(window, Rect::fromPositionAndSize(at, headless::kMinimizedSize), true, true);
}

// Maximizing a minimized window clears the minimized bit, and normalFrame keeps the frame from
// before.
void HeadlessPlatform::maximize(WindowState& window) {
  if (window.zoomed()) return;
  window.style = (window.style & ~ws::kMinimize) | ws::kMaximize;
  setFrame(window, maximizedFrame(window), true, true);
}

// A window already in the normal state is left alone; otherwise it returns to normalFrame with a
// forced wm::kSize.
void HeadlessPlatform::restore(WindowState& window) {
  if (!window.iconic() && !window.zoomed()) return;
  window.style &= ~(ws::kMinimize | ws::kMaximize);
  setFrame(window, window.normalFrame, true, true);
}

// Blocks for the animation's time, as AnimateWindow does; the backend draws
// the fading steps. Slides and rolls show or hide at the end.
bool HeadlessPlatform::animateWindow(WindowHandle handle, uint32_t milliseconds, uint32_t flags) {
  const WindowState* window = findLive(handle);
  const bool hide = flags & aw::kHide;
  // Fails when the window is already where the animation would leave it: showing a visible window
  // or hiding a hidden one.
  if (!window || window->visible() != hide) return false;
  constexpr uint32_t kDirections = aw::kHorPositive | aw::kHorNegative | aw::kVerPositive | aw::kVerNegative;
  const bool blend = flags & aw::kBlend;
  if (!blend && !(flags & aw::kCenter) && !(flags & kDirections)) return false;
  // Fading is only for top-level windows.
  if (blend && window->parent) return false;
  if (!hide) {
    // Opacity drops to 0 before the window is shown, so it fades in from nothing.
    if (blend) setWindowOpacity(handle, 0);
    showWindow(handle, (flags & aw::kActivate) ? sw::kShow : sw::kShowNA);
  }
  constexpr uint32_t kStepMs = 16;
  // One step per 16 ms, at least one. For 100 ms that is 6 steps, and the sleeps are the
  // differences of floor(100 × step / 6): 16, 17, 17, 16, 17, 17, which sum to exactly 100. The
  // 64-bit products cannot overflow.
  const uint32_t steps = std::max<uint32_t>(1, milliseconds / kStepMs);
  // The loop stops early if the window is destroyed while it sleeps.
  for (uint32_t step = 1; step <= steps && isWindow(handle); ++step) {
    sleep(static_cast<uint32_t>(uint64_t{milliseconds} * step / steps - uint64_t{milliseconds} * (step - 1) / steps));
    if (blend) setWindowOpacity(handle, hide ? 1.0 - double(step) / steps : double(step) / steps);
  }
  if (hide) {
    showWindow(handle, sw::kHide);
    // Opacity is reset after a faded hide, so a later plain show is not invisible.
    if (blend) setWindowOpacity(handle, 1);
  }
  return true;
}

// The user drags the frame: the window may correct the rectangle, told as a
// move when only the position changes, else as sizing by the edge dragged.
Rect HeadlessPlatform::draggedFrame(WindowHandle handle, const Rect& from, Rect proposed) {
  // The procedure may change the rectangle through the pointer, and the changed rectangle is what
  // is returned.
  if (proposed.size() == from.size()) {
    sendMessage(handle, wm::kMoving, 0, reinterpret_cast<intptr_t>(&proposed));
    return proposed;
  }
  // 1 for the left or top side and 2 for the right or bottom; when both sides moved, left or top
  // wins. From {0, 0, 100, 100} to {0, 0, 120, 80} both values are 2, giving wmsz::kBottomRight.
  const int horizontal = proposed.left != from.left ? 1 : proposed.right != from.right ? 2 : 0;
  const int vertical = proposed.top != from.top ? 1 : proposed.bottom != from.bottom ? 2 : 0;
  // Indexed by the vertical then the horizontal side: none, top, bottom by
  // none, left, right.
  constexpr uintptr_t kEdges[3][3] = {{0, wmsz::kLeft, wmsz::kRight},
                                      {wmsz::kTop, wmsz::kTopLeft, wmsz::kTopRight},
                                      {wmsz::kBottom, wmsz::kBottomLeft, wmsz::kBottomRight}};
  sendMessage(handle, wm::kSizing, kEdges[vertical][horizontal], reinterpret_cast<intptr_t>(&proposed));
  return proposed;
}

bool HeadlessPlatform::dragFrame(WindowHandle handle, Rect to) {
  const WindowState* window = findLive(handle);
  // Only top-level windows can be dragged.
  if (!window || window->parent) return false;
  const Rect from = window->frame;
  sendMessage(handle, wm::kEnterSizeMove);
  const Rect frame = draggedFrame(handle, from, to);
  // The corrected frame is applied without changing the z-order or activation.
  setWindowPos(handle, 0, frame.left, frame.top, frame.width(), frame.height(), swp::kNoZOrder | swp::kNoActivate);
  sendMessage(handle, wm::kExitSizeMove);
  return true;
}

bool HeadlessPlatform::showWindow(WindowHandle handle, int command) {
  WindowState* window = findLive(handle);
  // Commands outside kHide..kShowDefault fail, which keeps the table index in range.
  if (!window || command < sw::kHide || command > sw::kShowDefault) return false;
  const bool wasVisible = window->visible();
  if (command == sw::kHide) {
    // Hiding a hidden window sends nothing and returns false.
    if (!wasVisible) return false;
    // wm::kShowWindow is sent while the window still shows as visible; activation moves on only
    // afterwards.
    sendMessage(handle, wm::kShowWindow, 0);
    window->style &= ~ws::kVisible;
    windowChanged(*window);
    if (active_ == handle) activateNextAfter(*window);
    return true;
  }
  const ShowCommand show = kShowCommands[command];
  if (!wasVisible) {
    // On the way to visible, the message comes first and the procedure may destroy the window;
    // then the window is marked for painting.
    sendMessage(handle, wm::kShowWindow, 1);
    if (window->destroyed) return false;
    window->style |= ws::kVisible;
    window->invalid = true;
  }
  if (show.placement == Placement::kNormal) restore(*window);
  if (show.placement == Placement::kMinimized) minimize(*window);
  if (show.placement == Placement::kMaximized) maximize(*window);
  if (!window->destroyed) windowChanged(*window);
  // Returns the visibility from before; children stop here, since only top-level windows take part
  // in activation.
  if (window->destroyed || window->parent) return wasVisible;
  if (show.activation == Activation::kActivate) activate(handle);
  if (show.activation == Activation::kPassOn && active_ == handle) activateNextAfter(*window);
  return wasVisible;
}

bool HeadlessPlatform::isVisible(WindowHandle handle) const {
  const WindowState* window = findLive(handle);
  return window && window->visible();
}

bool HeadlessPlatform::isIconic(WindowHandle handle) const {
  const WindowState* window = findLive(handle);
  return window && window->iconic();
}

bool HeadlessPlatform::isZoomed(WindowHandle handle) const {
  const WindowState* window = findLive(handle);
  return window && window->zoomed();
}

bool HeadlessPlatform::isEnabled(WindowHandle handle) const {
  const WindowState* window = findLive(handle);
  return window && window->enabled();
}

// Returns whether the window was disabled before. Asking for the state it already has sends
// nothing.
bool HeadlessPlatform::enableWindow(WindowHandle handle, bool enable) {
  WindowState* window = findLive(handle);
  if (!window) return false;
  const bool wasDisabled = !window->enabled();
  if (wasDisabled == !enable) return wasDisabled;
  window->style = enable ? window->style & ~ws::kDisabled : window->style | ws::kDisabled;
  windowChanged(*window);
  // Disabling drops the focus and the capture if they lie anywhere in the window's subtree, before
  // wm::kEnable is sent.
  if (!enable && focus_ && isWithin(focus_, handle)) changeFocus(0);
  if (!enable && capture_ && isWithin(capture_, handle)) capture_ = 0;
  sendMessage(handle, wm::kEnable, enable ? 1 : 0);
  return wasDisabled;
}

bool HeadlessPlatform::setWindowRegion(WindowHandle handle, std::optional<Region> region, bool redraw) {
  WindowState* window = findLive(handle);
  if (!window) return false;
  // nullopt removes the region; a region is read relative to the frame's top-left corner, as
  // containsScreenPoint shows.
  window->region = std::move(region);
  if (redraw) window->invalid = true;
  windowChanged(*window);
  return true;
}

std::optional<Region> HeadlessPlatform::windowRegion(WindowHandle handle) const {
  const WindowState* window = findLive(handle);
  return window ? window->region : std::nullopt;
}

// Only marks the window; updateWindow does the painting.
bool HeadlessPlatform::invalidate(WindowHandle handle) {
  WindowState* window = findLive(handle);
  if (!window) return false;
  window->invalid = true;
  return true;
}

bool HeadlessPlatform::updateWindow(WindowHandle handle) {
  WindowState* window = findLive(handle);
  if (!window) return false;
  // A hidden window stays invalid until it is visible. The flag is cleared before wm::kPaint, so a
  // procedure that invalidates while painting is not lost.
  if (window->invalid && window->visible()) {
    window->invalid = false;
    sendMessage(handle, wm::kPaint);
  }
  return true;
}

// Only layered windows take an image. The image is stored first, then the window is moved and
// resized to match it.
bool HeadlessPlatform::updateLayeredWindow(WindowHandle handle, const Bitmap& image, Point at) {
  const WindowState* window = findLive(handle);
  if (!window || !(window->exStyle & ws_ex::kLayered)) return false;
  layeredImages_[handle] = image;
  return setWindowPos(handle, 0, at.x, at.y, image.width, image.height, swp::kNoZOrder | swp::kNoActivate);
}

std::optional<Bitmap> HeadlessPlatform::layeredImage(WindowHandle window) const {
  const auto image = layeredImages_.find(window);
  return image == layeredImages_.end() ? std::nullopt : std::optional<Bitmap>(image->second);
}

bool HeadlessPlatform::containsScreenPoint(const WindowState& window, Point screen) const {
  const Rect frame = screenFrame(window);
  if (!frame.contains(screen)) return false;
  // The region is tested in frame-relative pixels: with the frame at (200, 100), screen point
  // (210, 130) is tested as (10, 30).
  return !window.region || window.region->contains({screen.x - frame.left, screen.y - frame.top});
}

// Hidden and disabled children are passed through to their parent, as
// WindowFromPoint does; children show only inside the parent's client area.
WindowHandle HeadlessPlatform::hitTestChildren(const WindowState& window, Point screen) const {
  const Point origin = clientOrigin(window);
  // A point on the frame or title bar, outside the client area, belongs to the window itself.
  if (!clientArea(window).offset(origin.x, origin.y).contains(screen)) return window.handle;
  // Children run top first, so the first one that holds the point is the top-most.
  for (WindowHandle handle : window.children) {
    const WindowState& child = *find(handle);
    if (child.visible() && child.enabled() && containsScreenPoint(child, screen)) return hitTestChildren(child, screen);
  }
  return window.handle;
}

// For input a disabled top-level window takes the point and drops it.
WindowHandle HeadlessPlatform::hitTest(Point screen, bool forInput) const {
  // zOrder_ runs top first, so the first visible window holding the point is the top-most, and a
  // disabled one hides those beneath it.
  for (WindowHandle handle : zOrder_) {
    const WindowState& window = *find(handle);
    if (!window.visible() || !containsScreenPoint(window, screen)) continue;
    if (forInput && !window.enabled()) return 0;
    return hitTestChildren(window, screen);
  }
  return 0;
}

WindowHandle HeadlessPlatform::windowFromPoint(Point screen) const {
  // Not for input, so a disabled top-level window is returned like any other.
  return hitTest(screen, false);
}

Rect HeadlessPlatform::workArea() const {
  // The task bar takes the bottom of the screen; the work area is the rest, from the top-left
  // corner.
  return {0, 0, options_.screen.width, options_.screen.height - headless::kTaskBarHeight};
}

}  // namespace plumet::platform
