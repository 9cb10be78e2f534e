/*
 * Turns each mouse or key message bound for the player into a verdict plus a list of actions,
 * reading only the message and a situation struct that the caller fills from the settings and
 * window state. MouseFilter is the one part with state: its DragState carries a left-button window
 * drag from the press, through the moves, to the release, and a new press or a move without the
 * button ends any drag still open. The caller carries out the actions first and then resolves the
 * verdict with passesAfterActions.
 */
#include "projector/input_filter.h"

namespace plumet::projector {

using platform::Message;
namespace wm = platform::wm;
namespace vk = platform::vk;

namespace {

// Button settings outside the table act as "send".
uint32_t buttonSetting(uint32_t value) {
  return value <= package::kLbIgnore ? value : package::kLbSend;
}

platform::Point clientPoint(const Message& message) {
  return {platform::lParamX(message.lParam), platform::lParamY(message.lParam)};
}

FilterResult passUnless(bool swallow) {
  return {swallow ? Verdict::Swallow : Verdict::Pass, {}};
}

// Context menu: the player never sees the press, and the menu opens at the cursor's screen
// position. Any other setting passes the press with no action.
FilterResult rightPress(const Message& message, const MouseSituation& situation) {
  switch (buttonSetting(situation.rightButton)) {
    case package::kRbContextMenu:
      return {Verdict::Swallow, {ShowContextMenu{situation.cursor}}};
    case package::kRbIgnore:
      // A player that captures the mouse on its left press waits for the
      // matching release; the right press keeps that pairing intact.
      return {Verdict::PassIfPlayerHoldsCapture, {SendLeftClickToPlayer{clientPoint(message)}}};
    default:
      return {};
  }
}

bool isKeyMessage(uint32_t message) {
  switch (message) {
    case wm::kKeyDown:
    case wm::kKeyUp:
    case wm::kChar:
    case wm::kSysKeyDown:
    case wm::kSysKeyUp:
    case wm::kSysChar:
      return true;
    default:
      return false;
  }
}

// Esc counts only when kEkEsc is set. For the hot key, every known modifier the settings require
// must be held, extra held ones do not matter, and unknown bits are dropped: required
// kControl|kAlt with only kControl held leaves kAlt missing, so there is no exit.
bool isExitKey(uintptr_t key, const KeySituation& situation) {
  constexpr uint16_t kKnownModifiers = hot_key::kShift | hot_key::kControl | hot_key::kAlt;
  if ((situation.exitKeys & package::kEkEsc) && key == vk::kEscape) return true;
  const uint16_t missing = situation.hotKeyModifiers & kKnownModifiers & ~situation.heldModifiers;
  return (situation.exitKeys & package::kEkHotKey) && key == situation.hotKeyCode && missing == 0;
}

}  // namespace

bool passesAfterActions(Verdict verdict, bool playerHoldsCapture) {
  switch (verdict) {
    case Verdict::Pass:
      return true;
    case Verdict::PassIfPlayerHoldsCapture:
      return playerHoldsCapture;
    default:
      return false;
  }
}

FilterResult MouseFilter::filter(const Message& message, const MouseSituation& situation) {
  switch (message.message) {
    case wm::kMouseMove:
      return mouseMove(message, situation);
    case wm::kLButtonDown:
      return leftPress(message, situation);
    case wm::kLButtonUp:
      // A release still reaches the player when it ends a drag, unless the left button is set to
      // ignore.
      return leftRelease(situation.leftButton);
    case wm::kLButtonDblClk:
      return passUnless(buttonSetting(situation.leftButton) == package::kLbIgnore);
    case wm::kRButtonDown:
      return rightPress(message, situation);
    case wm::kRButtonUp:
      return passUnless(buttonSetting(situation.rightButton) != package::kRbSend);
    case wm::kRButtonDblClk:
      return passUnless(buttonSetting(situation.rightButton) == package::kRbIgnore);
    default:
      return {};
  }
}

FilterResult MouseFilter::leftPress(const Message& message, const MouseSituation& situation) {
  // A press always starts over: a drag still open lost its release.
  FilterResult result = endDrag();
  const uint32_t setting = buttonSetting(situation.leftButton);
  if (setting == package::kLbIgnore) result.verdict = Verdict::Swallow;
  // For kLbDrag the press still reaches the player; the drag only becomes pending, and only when
  // the press falls inside the drag region.
  const bool inRegion = !situation.dragRegion || situation.dragRegion->contains(clientPoint(message));
  if (setting == package::kLbDrag && inRegion)
    drag_ = {DragState::Phase::Pending, situation.windowFrame, situation.cursor};
  return result;
}

// Follows a drag once begun even if a script changed the left button
// setting meanwhile, so the capture is always given back.
FilterResult MouseFilter::mouseMove(const Message& message, const MouseSituation& situation) {
  if (drag_.phase == DragState::Phase::Idle) return {};
  // The button was let go where the filter did not see it, so the drag ends here and this move
  // passes.
  if (!(message.wParam & platform::mk::kLButton)) return endDrag();
  FilterResult result{Verdict::Swallow, {}};
  if (drag_.phase == DragState::Phase::Pending) {
    result.actions.push_back(BeginCapture{});
    drag_.phase = DragState::Phase::Dragging;
  }
  const platform::Point& press = drag_.pressCursor;
  // The frame keeps its offset from the cursor at the press: frame left 100, press at x 300 and
  // cursor now at 350 give left 150.
  result.actions.push_back(MoveWindowTo{
      {drag_.pressFrame.left + situation.cursor.x - press.x, drag_.pressFrame.top + situation.cursor.y - press.y}});
  return result;
}

FilterResult MouseFilter::leftRelease(uint32_t leftButton) {
  FilterResult result = endDrag();
  if (buttonSetting(leftButton) == package::kLbIgnore) result.verdict = Verdict::Swallow;
  return result;
}

// Only a drag that reached Dragging holds the capture; a pending one is simply forgotten.
FilterResult MouseFilter::endDrag() {
  FilterResult result;
  if (drag_.phase == DragState::Phase::Dragging) result.actions.push_back(ReleaseCapture{});
  drag_ = {};
  return result;
}

uint16_t heldModifiers(const std::function<int16_t(uint32_t virtualKey)>& keyState) {
  uint16_t held = 0;
  // GetKeyState sets the sign bit while the key is down; kMenu is Alt.
  if (keyState(vk::kShift) < 0) held |= hot_key::kShift;
  if (keyState(vk::kControl) < 0) held |= hot_key::kControl;
  if (keyState(vk::kMenu) < 0) held |= hot_key::kAlt;
  return held;
}

FilterResult filterKey(const Message& message, const KeySituation& situation) {
  if (!isKeyMessage(message.message)) return {};
  // The Apps key goes to the player as a context-menu request, whichever window received it.
  if (message.message == wm::kKeyDown && message.wParam == vk::kApps) return {Verdict::Swallow, {ContextMenuRequest{}}};
  const bool ownMessage = message.window == situation.frameWindow;
  const bool release = message.message == wm::kKeyUp || message.message == wm::kSysKeyUp;
  const bool ownPress = ownMessage && (message.message == wm::kKeyDown || message.message == wm::kSysKeyDown);
  // Only keys sent to the player are kept from it; the frame's own keys always pass.
  FilterResult result = passUnless(!ownMessage && (situation.keyPress & package::kKpIgnore));
  // An exit key fires on a release to either window but on a press only to the frame, so a press
  // sent to the player fires on its release; character messages never fire.
  if ((release || ownPress) && isExitKey(message.wParam, situation)) result.actions.push_back(PostClose{});
  return result;
}

}  // namespace plumet::projector
