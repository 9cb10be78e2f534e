// The main window's filters on mouse and keyboard messages bound for the
// player: each decides whether the player receives the message and lists
// what the frame window must do about it (drag the window, show the
// context menu, close). No platform calls, so every rule is a table case.
#pragma once

#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

#include "package/settings.h"
#include "platform/geometry.h"
#include "platform/windows.h"

namespace plumet::projector {

struct BeginCapture {  // capture the mouse for the player window
  bool operator==(const BeginCapture&) const = default;
};
struct ReleaseCapture {
  bool operator==(const ReleaseCapture&) const = default;
};
struct MoveWindowTo {  // move the frame only: size and z-order stay
  platform::Point topLeft;
  bool operator==(const MoveWindowTo&) const = default;
};
struct ShowContextMenu {  // the main window's system menu as a popup
  platform::Point screen;
  bool operator==(const ShowContextMenu&) const = default;
};
// A left press and release handed straight to the player, past the filter.
struct SendLeftClickToPlayer {
  platform::Point client;
  bool operator==(const SendLeftClickToPlayer&) const = default;
};
struct PostClose {  // post a close request to the main window
  bool operator==(const PostClose&) const = default;
};
struct ContextMenuRequest {  // wm::kContextMenu from the keyboard, to the player
  bool operator==(const ContextMenuRequest&) const = default;
};

using FilterAction = std::variant<BeginCapture, ReleaseCapture, MoveWindowTo, ShowContextMenu, SendLeftClickToPlayer,
                                  PostClose, ContextMenuRequest>;

enum class Verdict {
  Pass,     // the player receives the message
  Swallow,  // it does not
  // Decided after the actions ran: the player receives the message only if
  // it then holds the mouse capture (see passesAfterActions).
  PassIfPlayerHoldsCapture,
};

struct FilterResult {
  Verdict verdict = Verdict::Pass;
  std::vector<FilterAction> actions;
  bool operator==(const FilterResult&) const = default;
};

// The frame's answer once it carried out the actions.
bool passesAfterActions(Verdict verdict, bool playerHoldsCapture);

// What the mouse filter reads besides the message.
struct MouseSituation {
  uint32_t leftButton = package::kLbSend;
  uint32_t rightButton = package::kRbSend;
  // In player client coordinates; null: the whole player drags.
  const platform::Region* dragRegion = nullptr;
  platform::Point cursor;      // screen position of the cursor now
  platform::Rect windowFrame;  // the main window's frame now
};

// Window dragging by the left button: a qualifying press makes it pending,
// the first move with the button down captures the mouse and drags.
struct DragState {
  enum class Phase { Idle, Pending, Dragging };
  Phase phase = Phase::Idle;
  platform::Rect pressFrame;    // the window frame at the press
  platform::Point pressCursor;  // the cursor's screen position at the press
  bool operator==(const DragState&) const = default;
};

class MouseFilter {
 public:
  // message: a mouse message to the player, client coordinates in lParam.
  FilterResult filter(const platform::Message& message, const MouseSituation& situation);
  const DragState& drag() const { return drag_; }

 private:
  FilterResult leftPress(const platform::Message& message, const MouseSituation& situation);
  FilterResult mouseMove(const platform::Message& message, const MouseSituation& situation);
  FilterResult leftRelease(uint32_t leftButton);
  FilterResult endDrag();

  DragState drag_;
};

// Exit hot-key modifier bits, as the settings store them.
namespace hot_key {
inline constexpr uint16_t kShift = 1;
inline constexpr uint16_t kControl = 2;
inline constexpr uint16_t kAlt = 4;
}  // namespace hot_key

// The hot_key bits of the modifiers held down, from GetKeyState answers.
uint16_t heldModifiers(const std::function<int16_t(uint32_t virtualKey)>& keyState);

// What the keyboard filter reads besides the message.
struct KeySituation {
  uint32_t keyPress = 0;  // settings field: $KPIGNORE keeps keys from the player
  uint32_t exitKeys = 0;
  uint16_t hotKeyCode = 0;
  uint16_t hotKeyModifiers = 0;
  platform::WindowHandle frameWindow = 0;  // key messages to it are the frame's own
  uint16_t heldModifiers = 0;              // hot_key bits
};

// message: a key, character or system key message to the player or to the
// frame window itself.
FilterResult filterKey(const platform::Message& message, const KeySituation& situation);

}  // namespace plumet::projector
