// Activation, focus, capture, the cursor and the input a test injects.
#include <algorithm>

#include "platform/headless/headless_platform.h"

namespace plumet::platform {

using headless::WindowState;

namespace {

// The wParam values of the activate message: kWaInactive goes to the window losing activation,
// kWaActive marks activation by a call, and kWaClickActive marks activation by a mouse press.
constexpr uintptr_t kWaInactive = 0;
constexpr uintptr_t kWaActive = 1;
constexpr uintptr_t kWaClickActive = 2;

// messagesOf indexes this table by the MouseButton value, so each row must sit at the index of its
// button's enum value.
constexpr ButtonMessages kButtons[] = {
    {vk::kLButton, wm::kLButtonDown, wm::kLButtonUp, wm::kLButtonDblClk},
    {vk::kRButton, wm::kRButtonDown, wm::kRButtonUp, wm::kRButtonDblClk},
    {vk::kMButton, wm::kMButtonDown, wm::kMButtonUp, wm::kMButtonDblClk},
};

// Key message lParam: repeat count 1, the Alt context bit, the previous key
// state and the transition bit.
intptr_t keyData(bool alt, bool wasDown, bool down) {
  // A first press of a plain key gives 1; a plain release gives 1 | 1<<30 | 1<<31, with wasDown
  // always true from keyUp; an Alt-held first press gives 1 | 1<<29.
  return 1 | (alt ? intptr_t{1} << 29 : 0) | (wasDown ? intptr_t{1} << 30 : 0) | (down ? 0 : intptr_t{1} << 31);
}

}  // namespace

const ButtonMessages& messagesOf(MouseButton button) {
  return kButtons[static_cast<size_t>(button)];
}

// Activating the window that is already active sends nothing, and active_ changes before any
// message so handlers see the new state.
void HeadlessPlatform::activate(WindowHandle topLevel, uintptr_t how) {
  if (topLevel == active_) return;
  const WindowHandle previous = active_;
  // Focus inside the window losing activation is dropped first, so its kill-focus arrives before
  // its deactivate message.
  if (focus_ && isWithin(focus_, previous)) changeFocus(0);
  active_ = topLevel;
  if (WindowState* window = findLive(topLevel)) placeInZOrder(*window, swp::kTop);
  // A null target means the whole application goes inactive, and every top-level window hears that
  // before the old window's deactivate.
  if (!topLevel) announceApplicationActive(false);
  sendMessage(previous, wm::kActivate, kWaInactive, static_cast<intptr_t>(topLevel));
  // A deactivate handler may itself activate another window; then that newer activation stands and
  // the rest is skipped.
  if (active_ != topLevel) return;
  // A null previous window means activation is entering the application from outside.
  if (!previous) announceApplicationActive(true);
  sendMessage(topLevel, wm::kActivate, how, static_cast<intptr_t>(previous));
}

// Every top-level window hears when activation enters or leaves the
// application as a whole.
void HeadlessPlatform::announceApplicationActive(bool active) {
  // Handles are gathered first so that handlers creating or destroying windows cannot disturb the
  // walk over windows_.
  std::vector<WindowHandle> topLevels;
  for (const auto& window : windows_) {
    if (!window->destroyed && !window->destroying && !window->parent) topLevels.push_back(window->handle);
  }
  for (WindowHandle window : topLevels) sendMessage(window, wm::kActivateApp, active ? 1 : 0);
}

void HeadlessPlatform::deactivateApplication() {
  activate(0);
}

void HeadlessPlatform::activate(WindowHandle topLevel) {
  activate(topLevel, kWaActive);
}

// Windows passes activation to the owner, else to the next window down.
void HeadlessPlatform::activateNextAfter(const WindowState& leaving) {
  // A candidate is a live, visible, enabled, non-minimized window other than the leaving one and
  // not owned by it.
  auto candidate = [&](WindowHandle handle) {
    const WindowState* window = findLive(handle);
    return window && handle != leaving.handle && !window->destroying && window->visible() && window->enabled() &&
           !window->iconic() && window->owner != leaving.handle;
  };
  WindowHandle next = candidate(leaving.owner) ? leaving.owner : 0;
  if (!next) {
    // With no usable owner, the first candidate in zOrder_ wins; if none qualifies, activate(0)
    // deactivates the application.
    const auto found = std::find_if(zOrder_.begin(), zOrder_.end(), candidate);
    next = found == zOrder_.end() ? 0 : *found;
  }
  activate(next);
}

void HeadlessPlatform::changeFocus(WindowHandle window) {
  const WindowHandle previous = focus_;
  if (window == previous) return;
  focus_ = window;
  sendMessage(previous, wm::kKillFocus, window);
  // If the kill-focus handler moved focus again, the set-focus for the now stale target is not
  // sent.
  if (focus_ == window) sendMessage(window, wm::kSetFocus, previous);
}

// A null window clears focus, and a dead handle changes nothing and answers 0; the previous focus
// is read before activation can clear it.
WindowHandle HeadlessPlatform::setFocus(WindowHandle window) {
  if (window && !isWindow(window)) return 0;
  const WindowHandle previous = focus_;
  if (window && root(window) != active_) activate(root(window));
  changeFocus(window);
  return previous;
}

bool HeadlessPlatform::setForegroundWindow(WindowHandle window) {
  if (!isWindow(window)) return false;
  activate(root(window));
  return true;
}

WindowHandle HeadlessPlatform::setCapture(WindowHandle window) {
  const WindowHandle previous = capture_;
  // A dead handle leaves the capture as it was, but the old capture is still returned.
  if (isWindow(window)) capture_ = window;
  return previous;
}

bool HeadlessPlatform::releaseCapture() {
  capture_ = 0;
  return true;
}

int16_t HeadlessPlatform::keyState(uint32_t virtualKey) const {
  // Only the high bit is reported, so a held key reads as -32768 and no toggle state exists.
  return keysDown_.contains(virtualKey) ? static_cast<int16_t>(0x8000) : 0;
}

bool HeadlessPlatform::setCursorPos(Point screen) {
  // The point is clamped onto the screen, e.g. on a 1024-wide screen x = 2000 becomes 1023 and x =
  // -5 becomes 0.
  cursor_ = {std::clamp(screen.x, 0, options_.screen.width - 1), std::clamp(screen.y, 0, options_.screen.height - 1)};
  return true;
}

int HeadlessPlatform::showCursor(bool show) {
  // Calls nest: the new count is returned, and two hides need two shows to bring it back to where
  // it was.
  return cursorCount_ += show ? 1 : -1;
}

CursorHandle HeadlessPlatform::setCursor(CursorHandle cursor) {
  return std::exchange(currentCursor_, cursor);
}

uintptr_t HeadlessPlatform::mouseKeys() const {
  uintptr_t keys = 0;
  // These bits form the wParam of mouse messages, e.g. left button with Shift held gives
  // mk::kLButton | mk::kShift.
  if (keysDown_.contains(vk::kLButton)) keys |= mk::kLButton;
  if (keysDown_.contains(vk::kRButton)) keys |= mk::kRButton;
  if (keysDown_.contains(vk::kMButton)) keys |= mk::kMButton;
  if (keysDown_.contains(vk::kShift)) keys |= mk::kShift;
  if (keysDown_.contains(vk::kControl)) keys |= mk::kControl;
  return keys;
}

// Points over a frame but outside its client area are non-client input,
// which the projector never sees; a capture takes every point.
void HeadlessPlatform::postMouse(Point screen, uint32_t message) {
  const WindowHandle target = capture_ ? capture_ : hitTest(screen, true);
  if (!target) return;
  const Point client = screenToClient(target, screen);
  if (!capture_ && !clientRect(target).contains(client)) return;
  // Mouse input is queued, not sent, so it arrives in order with other posted messages.
  queue(target, message, mouseKeys(), makeLParam(client.x, client.y));
}

// The window under the mouse chooses the cursor before it hears the move.
void HeadlessPlatform::mouseMove(Point screen) {
  // Unlike setCursorPos, the point is stored without clamping.
  cursor_ = screen;
  if (const WindowHandle target = capture_ ? capture_ : hitTest(screen, true)) {
    // The set-cursor message is sent at once, with the client hit code and the move message packed
    // into lParam, before the move itself is queued.
    sendMessage(target, wm::kSetCursor, target, makeLParam(kHitClient, static_cast<int>(wm::kMouseMove)));
  }
  postMouse(screen, wm::kMouseMove);
}

void HeadlessPlatform::mouseDown(Point screen, MouseButton button) {
  // A press elsewhere first moves the cursor there, so the window under it has chosen the cursor
  // before the press.
  if (screen != cursor_) mouseMove(screen);
  // The button is marked down before posting, so the press message's wParam already includes it.
  keysDown_.insert(messagesOf(button).virtualKey);
  const WindowHandle target = capture_ ? capture_ : hitTest(screen, true);
  // A press on an inactive top-level window activates it as a click activation before the press is
  // queued.
  if (target && root(target) != active_) activate(root(target), kWaClickActive);
  postMouse(screen, messagesOf(button).down);
}

void HeadlessPlatform::mouseUp(Point screen, MouseButton button) {
  if (screen != cursor_) mouseMove(screen);
  // The button is released first, so the up message's wParam no longer includes it.
  keysDown_.erase(messagesOf(button).virtualKey);
  postMouse(screen, messagesOf(button).up);
}

void HeadlessPlatform::click(Point screen, MouseButton button) {
  mouseDown(screen, button);
  mouseUp(screen, button);
}

// The second press of a double click arrives as the double-click message.
void HeadlessPlatform::doubleClick(Point screen, MouseButton button) {
  click(screen, button);
  // The sequence is down, up, double-click, up; the button is held again so the double-click's
  // wParam shows it.
  keysDown_.insert(messagesOf(button).virtualKey);
  postMouse(screen, messagesOf(button).doubleClick);
  mouseUp(screen, button);
}

// Alt without Ctrl makes system keys; with no focus window the active
// window gets them as system keys too. A press brings the characters
// TranslateMessage makes of it.
std::vector<Message> HeadlessPlatform::keyMessages(uint32_t virtualKey, bool wasDown, bool down) const {
  const WindowHandle target = focus_ ? focus_ : active_;
  if (!target) return {};
  // Ctrl+Alt does not count as Alt, so Ctrl+Alt+key yields ordinary key messages when a window has
  // focus.
  const bool alt = keysDown_.contains(vk::kMenu) && !keysDown_.contains(vk::kControl);
  // E.g. Alt held and F pressed gives a system key-down with bit 29; the Alt key alone is always a
  // system key.
  const bool system = alt || virtualKey == vk::kMenu || !focus_;
  const uint32_t kind = system ? (down ? wm::kSysKeyDown : wm::kSysKeyUp) : (down ? wm::kKeyDown : wm::kKeyUp);
  std::vector<Message> messages{message(target, kind, virtualKey, keyData(alt, wasDown, down))};
  if (down) {
    if (auto character = characterMessage(target, virtualKey, alt, wasDown)) messages.push_back(*character);
  }
  return messages;
}

std::optional<Message> HeadlessPlatform::characterMessage(WindowHandle target, uint32_t virtualKey, bool alt,
                                                          bool wasDown) const {
  const bool shift = keysDown_.contains(vk::kShift);
  const bool control = keysDown_.contains(vk::kControl);
  uint32_t character = 0;
  if (virtualKey >= 'A' && virtualKey <= 'Z') {
    // Ctrl turns letters into control codes ('C' gives 3), Shift keeps the uppercase code, and
    // otherwise the letter is lowered ('A' gives 'a').
    character = control ? virtualKey - 'A' + 1 : shift ? virtualKey : virtualKey - 'A' + 'a';
  } else if ((virtualKey >= '0' && virtualKey <= '9') || virtualKey == vk::kSpace || virtualKey == vk::kBack ||
             virtualKey == vk::kTab || virtualKey == vk::kReturn || virtualKey == vk::kEscape) {
    // Digits and these keys map to themselves, unchanged by Shift or Ctrl; any other key yields no
    // character.
    character = virtualKey;
  }
  if (!character) return std::nullopt;
  return message(target, alt ? wm::kSysChar : wm::kChar, character, keyData(alt, wasDown, true));
}

Message HeadlessPlatform::message(WindowHandle window, uint32_t kind, uintptr_t wParam, intptr_t lParam) const {
  // Each message is stamped with the current tick and cursor, as the queue does.
  return {window, kind, wParam, lParam, tickCount(), cursor_};
}

void HeadlessPlatform::keyDown(uint32_t virtualKey) {
  // When the key is already held, insert fails, and the press is reported as an auto-repeat.
  const bool wasDown = !keysDown_.insert(virtualKey).second;
  for (const Message& m : keyMessages(virtualKey, wasDown, true)) posted_.push_back(m);
}

void HeadlessPlatform::keyUp(uint32_t virtualKey) {
  keysDown_.erase(virtualKey);
  for (const Message& m : keyMessages(virtualKey, true, false)) posted_.push_back(m);
}

// A swallowed key press is not translated into characters either.
bool HeadlessPlatform::deliverKey(uint32_t virtualKey, bool down) {
  // wasDown is read before noteButton records the new state, and a release always counts as
  // previously down.
  const bool wasDown = !down || keysDown_.contains(virtualKey);
  noteButton(virtualKey, down);
  for (const Message& m : keyMessages(virtualKey, wasDown, down)) {
    // Once the filter takes a message, later ones, the character included, are not delivered.
    if (dispatch(m)) return true;
  }
  return false;
}

void HeadlessPlatform::noteButton(uint32_t virtualKey, bool down) {
  if (down) {
    keysDown_.insert(virtualKey);
  } else {
    keysDown_.erase(virtualKey);
  }
}

bool HeadlessPlatform::deliverMouse(Point screen, uint32_t kind, WindowHandle target) {
  // The cursor moves even when delivery fails, and unlike postMouse no client-area check is made.
  cursor_ = screen;
  if (capture_) target = capture_;
  if (!isWindow(target)) return false;
  const Point client = screenToClient(target, screen);
  return dispatch(message(target, kind, mouseKeys(), makeLParam(client.x, client.y)));
}

}  // namespace plumet::platform
