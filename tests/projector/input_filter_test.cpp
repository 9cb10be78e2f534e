/*
 * Tests MouseFilter, filterKey and their helpers, which decide for each window message whether it
 * passes to the player, is swallowed, or passes only if the player holds the capture, plus the
 * actions the frame must carry out. MouseFilter keeps drag state between calls: a left press under
 * the drag setting makes a drag pending, the first move begins it and moves the window, and a
 * release, a buttonless move or a new press ends it. filterKey is stateless and reads everything
 * from a KeySituation. Table-driven cases run each sequence through one filter.
 */
#include "projector/input_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace plumet::projector {

// Readable failures: the verdict and each action by name.
void PrintTo(const FilterResult& result, std::ostream* os) {
  // Indexed by the verdict's integer value, so the names follow the enumerators' order.
  static constexpr const char* kVerdicts[] = {"Pass", "Swallow", "PassIfPlayerHoldsCapture"};
  *os << kVerdicts[static_cast<int>(result.verdict)];
  for (const FilterAction& action : result.actions) {
    // Prints each action by name, with its point where it has one.
    std::visit(
        [os](const auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, MoveWindowTo>) *os << " MoveWindowTo" << a.topLeft.x << "," << a.topLeft.y;
          if constexpr (std::is_same_v<A, ShowContextMenu>)
            *os << " ShowContextMenu" << a.screen.x << "," << a.screen.y;
          if constexpr (std::is_same_v<A, SendLeftClickToPlayer>)
            *os << " SendLeftClickToPlayer" << a.client.x << "," << a.client.y;
          if constexpr (std::is_same_v<A, BeginCapture>) *os << " BeginCapture";
          if constexpr (std::is_same_v<A, ReleaseCapture>) *os << " ReleaseCapture";
          if constexpr (std::is_same_v<A, PostClose>) *os << " PostClose";
          if constexpr (std::is_same_v<A, ContextMenuRequest>) *os << " ContextMenuRequest";
        },
        action);
  }
}

namespace {

using platform::Point;
using platform::Rect;
using platform::Region;
namespace wm = platform::wm;
namespace mk = platform::mk;
namespace vk = platform::vk;

constexpr platform::WindowHandle kFrame = 1;
constexpr platform::WindowHandle kPlayer = 2;
// Frame rectangle whose top-left, (200, 100), is the origin of every window move in the drag
// cases.
constexpr Rect kWindowFrame{200, 100, 856, 619};

// Mouse messages always go to the player window with the client point packed into lParam; the
// screen cursor comes from the situation instead.
platform::Message mouse(uint32_t message, uintptr_t buttons, Point client = {}) {
  platform::Message m;
  m.window = kPlayer;
  m.message = message;
  m.wParam = buttons;
  m.lParam = platform::makeLParam(client.x, client.y);
  return m;
}

platform::Message key(platform::WindowHandle window, uint32_t message, uintptr_t code) {
  platform::Message m;
  m.window = window;
  m.message = message;
  m.wParam = code;
  return m;
}

// A default FilterResult is the plain pass with no actions.
const FilterResult kPass{};
const FilterResult kSwallow{Verdict::Swallow, {}};

// One message of a sequence and the verdict and actions it must produce, with the actions in
// order, for example BeginCapture before the first MoveWindowTo.
struct MouseStep {
  uint32_t message;
  uintptr_t buttons;  // mk bits
  Point client;
  Point cursor;  // screen
  FilterResult expected;
};

// leftButton and rightButton take the package's button settings; 7 stands for a value outside
// them, which acts as send. A missing dragRegion lets a press anywhere begin a drag.
struct MouseCase {
  std::string name;
  uint32_t leftButton;
  uint32_t rightButton;
  std::optional<Region> dragRegion;
  std::vector<MouseStep> steps;
};

// Drag arithmetic: the press at cursor (300, 200) records the frame at (200, 100). A move to (310,
// 195) is offset (10, -5) and moves the window to (210, 95). A later move to (280, 230) is offset
// (-20, 30) from the same press, giving (180, 130), so offsets are not cumulative. A press during
// a drag releases the capture and starts a new pending drag from (305, 200).
const std::vector<MouseCase> kMouseCases = {
    {"SendPassesEveryLeftMessage",
     package::kLbSend,
     package::kRbSend,
     std::nullopt,
     {{wm::kLButtonDown, mk::kLButton, {10, 10}, {300, 200}, kPass},
      {wm::kMouseMove, mk::kLButton, {20, 20}, {310, 210}, kPass},
      {wm::kLButtonUp, 0, {20, 20}, {310, 210}, kPass},
      {wm::kLButtonDblClk, mk::kLButton, {20, 20}, {310, 210}, kPass}}},
    {"IgnoreSwallowsLeftPressReleaseAndDoubleClickButNotMoves",
     package::kLbIgnore,
     package::kRbSend,
     std::nullopt,
     {{wm::kLButtonDown, mk::kLButton, {10, 10}, {300, 200}, kSwallow},
      {wm::kMouseMove, mk::kLButton, {20, 20}, {310, 210}, kPass},
      {wm::kLButtonUp, 0, {20, 20}, {310, 210}, kSwallow},
      {wm::kLButtonDblClk, mk::kLButton, {20, 20}, {310, 210}, kSwallow}}},
    {"DragMovesTheWindowByTheCursorOffset",
     package::kLbDrag,
     package::kRbSend,
     std::nullopt,
     {{wm::kLButtonDown, mk::kLButton, {10, 10}, {300, 200}, kPass},
      {wm::kMouseMove,
       mk::kLButton,
       {11, 9},
       {310, 195},
       {Verdict::Swallow, {BeginCapture{}, MoveWindowTo{{210, 95}}}}},
      {wm::kMouseMove, mk::kLButton, {10, 10}, {280, 230}, {Verdict::Swallow, {MoveWindowTo{{180, 130}}}}},
      {wm::kLButtonUp, 0, {10, 10}, {280, 230}, {Verdict::Pass, {ReleaseCapture{}}}},
      {wm::kMouseMove, mk::kLButton, {10, 10}, {290, 230}, kPass}}},
    {"PressOutsideTheDragRegionReachesThePlayerWithoutDragging",
     package::kLbDrag,
     package::kRbSend,
     Region{{{0, 0, 100, 20}}},
     {{wm::kLButtonDown, mk::kLButton, {50, 50}, {300, 200}, kPass},
      {wm::kMouseMove, mk::kLButton, {60, 60}, {310, 210}, kPass},
      {wm::kLButtonUp, 0, {60, 60}, {310, 210}, kPass}}},
    {"PressInsideTheDragRegionDrags",
     package::kLbDrag,
     package::kRbSend,
     Region{{{0, 0, 100, 20}}},
     {{wm::kLButtonDown, mk::kLButton, {50, 10}, {300, 200}, kPass},
      {wm::kMouseMove,
       mk::kLButton,
       {50, 10},
       {301, 201},
       {Verdict::Swallow, {BeginCapture{}, MoveWindowTo{{201, 101}}}}}}},
    {"MoveWithoutTheButtonEndsTheDrag",
     package::kLbDrag,
     package::kRbSend,
     std::nullopt,
     {{wm::kLButtonDown, mk::kLButton, {10, 10}, {300, 200}, kPass},
      {wm::kMouseMove,
       mk::kLButton,
       {10, 10},
       {305, 200},
       {Verdict::Swallow, {BeginCapture{}, MoveWindowTo{{205, 100}}}}},
      {wm::kMouseMove, 0, {10, 10}, {306, 200}, {Verdict::Pass, {ReleaseCapture{}}}},
      {wm::kMouseMove, mk::kLButton, {10, 10}, {307, 200}, kPass}}},
    {"PendingDragWithoutTheButtonIsDroppedWithoutCapture",
     package::kLbDrag,
     package::kRbSend,
     std::nullopt,
     {{wm::kLButtonDown, mk::kLButton, {10, 10}, {300, 200}, kPass},
      {wm::kMouseMove, 0, {10, 10}, {305, 200}, kPass},
      {wm::kMouseMove, mk::kLButton, {10, 10}, {306, 200}, kPass}}},
    {"ReleaseBeforeMovingDropsThePendingDrag",
     package::kLbDrag,
     package::kRbSend,
     std::nullopt,
     {{wm::kLButtonDown, mk::kLButton, {10, 10}, {300, 200}, kPass},
      {wm::kLButtonUp, 0, {10, 10}, {300, 200}, kPass},
      {wm::kMouseMove, mk::kLButton, {10, 10}, {306, 200}, kPass}}},
    {"PressDuringADragGivesTheCaptureBack",
     package::kLbDrag,
     package::kRbSend,
     std::nullopt,
     {{wm::kLButtonDown, mk::kLButton, {10, 10}, {300, 200}, kPass},
      {wm::kMouseMove,
       mk::kLButton,
       {10, 10},
       {305, 200},
       {Verdict::Swallow, {BeginCapture{}, MoveWindowTo{{205, 100}}}}},
      {wm::kLButtonDown, mk::kLButton, {10, 10}, {305, 200}, {Verdict::Pass, {ReleaseCapture{}}}},
      {wm::kMouseMove,
       mk::kLButton,
       {10, 10},
       {315, 200},
       {Verdict::Swallow, {BeginCapture{}, MoveWindowTo{{210, 100}}}}}}},
    {"RightSendPassesEverything",
     package::kLbSend,
     package::kRbSend,
     std::nullopt,
     {{wm::kRButtonDown, mk::kRButton, {30, 40}, {300, 200}, kPass},
      {wm::kRButtonUp, 0, {30, 40}, {300, 200}, kPass},
      {wm::kRButtonDblClk, mk::kRButton, {30, 40}, {300, 200}, kPass}}},
    {"RightContextMenuShowsTheMenuAtTheCursor",
     package::kLbSend,
     package::kRbContextMenu,
     std::nullopt,
     {{wm::kRButtonDown, mk::kRButton, {30, 40}, {300, 200}, {Verdict::Swallow, {ShowContextMenu{{300, 200}}}}},
      {wm::kRButtonUp, 0, {30, 40}, {300, 200}, kSwallow},
      {wm::kRButtonDblClk, mk::kRButton, {30, 40}, {300, 200}, kPass}}},
    {"RightIgnoreClicksLeftInstead",
     package::kLbIgnore,
     package::kRbIgnore,
     std::nullopt,
     {{wm::kRButtonDown,
       mk::kRButton,
       {30, 40},
       {300, 200},
       {Verdict::PassIfPlayerHoldsCapture, {SendLeftClickToPlayer{{30, 40}}}}},
      {wm::kRButtonUp, 0, {30, 40}, {300, 200}, kSwallow},
      {wm::kRButtonDblClk, mk::kRButton, {30, 40}, {300, 200}, kSwallow}}},
    {"SettingsOutsideTheTableActAsSend",
     7,
     7,
     std::nullopt,
     {{wm::kLButtonDown, mk::kLButton, {10, 10}, {300, 200}, kPass},
      {wm::kMouseMove, mk::kLButton, {10, 10}, {305, 200}, kPass},
      {wm::kLButtonDblClk, mk::kLButton, {10, 10}, {305, 200}, kPass},
      {wm::kRButtonDown, mk::kRButton, {30, 40}, {300, 200}, kPass},
      {wm::kRButtonUp, 0, {30, 40}, {300, 200}, kPass}}},
    {"OtherButtonsAndTheWheelAlwaysPass",
     package::kLbIgnore,
     package::kRbIgnore,
     std::nullopt,
     {{wm::kMButtonDown, mk::kMButton, {10, 10}, {300, 200}, kPass},
      {wm::kMButtonUp, 0, {10, 10}, {300, 200}, kPass},
      {wm::kMouseWheel, 0, {10, 10}, {300, 200}, kPass}}},
};

class MouseFiltering : public testing::TestWithParam<MouseCase> {};

TEST_P(MouseFiltering, StepsGiveTheirVerdictsAndActions) {
  const MouseCase& c = GetParam();
  // One filter for the whole sequence, so drag state carries from step to step.
  MouseFilter filter;
  const Region* region = c.dragRegion ? &*c.dragRegion : nullptr;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const MouseStep& step = c.steps[i];
    // The frame stays kWindowFrame in every step, so window moves are measured from its top-left;
    // only the cursor changes.
    const MouseSituation situation{c.leftButton, c.rightButton, region, step.cursor, kWindowFrame};
    EXPECT_EQ(filter.filter(mouse(step.message, step.buttons, step.client), situation), step.expected) << "step " << i;
  }
}

// Cases are named by their name field, so each must be unique and form a valid test name.
INSTANTIATE_TEST_SUITE_P(InputFilter, MouseFiltering, testing::ValuesIn(kMouseCases),
                         [](const auto& info) { return info.param.name; });

TEST(InputFilter, PressRecordsTheFrameAndCursorOfADrag) {
  MouseFilter filter;
  const MouseSituation situation{package::kLbDrag, package::kRbSend, nullptr, {300, 200}, kWindowFrame};
  filter.filter(mouse(wm::kLButtonDown, mk::kLButton, {10, 10}), situation);
  // The press stores the frame and screen cursor the later moves are measured from.
  EXPECT_EQ(filter.drag(), (DragState{DragState::Phase::Pending, kWindowFrame, {300, 200}}));
  // The cursor is still (300, 200), yet the drag begins: a zero offset is enough.
  filter.filter(mouse(wm::kMouseMove, mk::kLButton, {12, 10}), situation);
  EXPECT_EQ(filter.drag().phase, DragState::Phase::Dragging);
}

TEST(InputFilter, DragBegunFinishesAfterTheSettingChanges) {
  MouseFilter filter;
  MouseSituation situation{package::kLbDrag, package::kRbSend, nullptr, {300, 200}, kWindowFrame};
  filter.filter(mouse(wm::kLButtonDown, mk::kLButton, {10, 10}), situation);
  // The setting changes while the drag is pending; the drag still begins, moving the window to
  // (210, 100). The release is then swallowed under ignore but still gives the capture back.
  situation.leftButton = package::kLbIgnore;
  situation.cursor = {310, 200};
  EXPECT_EQ(filter.filter(mouse(wm::kMouseMove, mk::kLButton), situation),
            (FilterResult{Verdict::Swallow, {BeginCapture{}, MoveWindowTo{{210, 100}}}}));
  EXPECT_EQ(filter.filter(mouse(wm::kLButtonUp, 0), situation), (FilterResult{Verdict::Swallow, {ReleaseCapture{}}}));
}

TEST(InputFilter, ConditionalVerdictFollowsThePlayersCapture) {
  // In the checked cases Pass passes and Swallow does not, whatever the capture; the conditional
  // verdict follows the player's capture.
  EXPECT_TRUE(passesAfterActions(Verdict::Pass, false));
  EXPECT_FALSE(passesAfterActions(Verdict::Swallow, true));
  EXPECT_TRUE(passesAfterActions(Verdict::PassIfPlayerHoldsCapture, true));
  EXPECT_FALSE(passesAfterActions(Verdict::PassIfPlayerHoldsCapture, false));
}

// A key counts as held when its state has the high bit set (-128 here). 'Q' in the last row adds
// nothing, since only Shift, Control and Alt are read.
TEST(InputFilter, HeldModifiersReadTheKeyStates) {
  const struct {
    std::vector<uint32_t> down;
    uint16_t expected;
  } cases[] = {{{}, 0},
               {{vk::kShift}, hot_key::kShift},
               {{vk::kControl, vk::kMenu}, hot_key::kControl | hot_key::kAlt},
               {{vk::kShift, vk::kControl, vk::kMenu, 'Q'}, hot_key::kShift | hot_key::kControl | hot_key::kAlt}};
  for (const auto& c : cases) {
    const auto keyState = [&c](uint32_t key) -> int16_t {
      return std::find(c.down.begin(), c.down.end(), key) != c.down.end() ? int16_t{-128} : int16_t{0};
    };
    EXPECT_EQ(heldModifiers(keyState), c.expected);
  }
}

struct KeyCase {
  std::string name;
  KeySituation situation;
  platform::WindowHandle window;
  uint32_t message;
  uintptr_t key;
  FilterResult expected;
};

constexpr uint16_t kCtrlAlt = hot_key::kControl | hot_key::kAlt;
// Field order: key setting, exit-key flags, hot key code, hot key modifiers, frame window, held
// modifiers; withHeld changes only the last.
constexpr KeySituation kPlain{package::kKpSend, 0, 0, 0, kFrame, 0};
constexpr KeySituation kIgnoreKeys{package::kKpIgnore, 0, 0, 0, kFrame, 0};
constexpr KeySituation kEscExits{package::kKpSend, package::kEkEsc, 0, 0, kFrame, 0};
// Both key settings at once: keys are swallowed, yet Esc still closes.
constexpr KeySituation kEscExitsIgnoringKeys{package::kKpSend | package::kKpIgnore, package::kEkEsc, 0, 0, kFrame, 0};
constexpr KeySituation kHotKeyHeld{package::kKpSend, package::kEkHotKey, 'Q', kCtrlAlt, kFrame, kCtrlAlt};

KeySituation withHeld(KeySituation situation, uint16_t held) {
  situation.heldModifiers = held;
  return situation;
}

const FilterResult kPassAndClose{Verdict::Pass, {PostClose{}}};

// Esc closes on release to the player but on press to the frame, never as a character. A hot key
// needs every modifier it names and tolerates extra ones. The applications key press asks for the
// menu even when keys are ignored, while its release is a plain key.
const std::vector<KeyCase> kKeyCases = {
    {"KeysReachThePlayer", kPlain, kPlayer, wm::kKeyDown, 'A', kPass},
    {"IgnoreKeepsKeysFromThePlayer", kIgnoreKeys, kPlayer, wm::kKeyDown, 'A', kSwallow},
    {"IgnoreLeavesTheFramesOwnKeys", kIgnoreKeys, kFrame, wm::kKeyDown, 'A', kPass},
    {"EscReleaseCloses", kEscExits, kPlayer, wm::kKeyUp, vk::kEscape, kPassAndClose},
    {"EscPressToThePlayerDoesNotClose", kEscExits, kPlayer, wm::kKeyDown, vk::kEscape, kPass},
    {"EscPressToTheFrameCloses", kEscExits, kFrame, wm::kKeyDown, vk::kEscape, kPassAndClose},
    {"EscCharacterDoesNotClose", kEscExits, kPlayer, wm::kChar, vk::kEscape, kPass},
    {"EscWithoutTheExitFlagDoesNotClose", kPlain, kPlayer, wm::kKeyUp, vk::kEscape, kPass},
    {"EscClosesAlsoWhenKeysAreIgnored",
     kEscExitsIgnoringKeys,
     kPlayer,
     wm::kKeyUp,
     vk::kEscape,
     {Verdict::Swallow, {PostClose{}}}},
    {"HotKeyReleaseCloses", kHotKeyHeld, kPlayer, wm::kKeyUp, 'Q', kPassAndClose},
    {"HotKeySystemKeyReleaseCloses", kHotKeyHeld, kPlayer, wm::kSysKeyUp, 'Q', kPassAndClose},
    {"HotKeySystemKeyPressToTheFrameCloses", kHotKeyHeld, kFrame, wm::kSysKeyDown, 'Q', kPassAndClose},
    {"HotKeyWithAMissingModifierDoesNotClose", withHeld(kHotKeyHeld, hot_key::kAlt), kPlayer, wm::kKeyUp, 'Q', kPass},
    {"HotKeyWithAnExtraModifierCloses", withHeld(kHotKeyHeld, kCtrlAlt | hot_key::kShift), kPlayer, wm::kKeyUp, 'Q',
     kPassAndClose},
    {"HotKeyWithAnotherCodeDoesNotClose", kHotKeyHeld, kPlayer, wm::kKeyUp, 'W', kPass},
    {"HotKeyWithoutTheExitFlagDoesNotClose",
     {package::kKpSend, 0, 'Q', kCtrlAlt, kFrame, kCtrlAlt},
     kPlayer,
     wm::kKeyUp,
     'Q',
     kPass},
    {"HotKeyWithoutModifiersNeedsNone",
     {package::kKpSend, package::kEkHotKey, vk::kF4, 0, kFrame, 0},
     kPlayer,
     wm::kKeyUp,
     vk::kF4,
     kPassAndClose},
    {"ApplicationsKeyRequestsTheContextMenu",
     kIgnoreKeys,
     kPlayer,
     wm::kKeyDown,
     vk::kApps,
     {Verdict::Swallow, {ContextMenuRequest{}}}},
    {"ApplicationsKeyReleaseIsAKey", kPlain, kPlayer, wm::kKeyUp, vk::kApps, kPass},
    {"MouseMessagesAreNotKeys", kIgnoreKeys, kPlayer, wm::kMouseMove, vk::kEscape, kPass},
};

class KeyFiltering : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyFiltering, MessageGivesItsVerdictAndActions) {
  const KeyCase& c = GetParam();
  // Builds the key message for the case's window, which decides whether it counts as the player's
  // or the frame's own.
  EXPECT_EQ(filterKey(key(c.window, c.message, c.key), c.situation), c.expected);
}

INSTANTIATE_TEST_SUITE_P(InputFilter, KeyFiltering, testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return info.param.name; });

TEST(InputFilter, IgnoreSwallowsEveryKindOfKeyMessage) {
  // Under the ignore setting all six kinds of key message to the player are swallowed.
  for (const uint32_t message : {wm::kKeyDown, wm::kKeyUp, wm::kChar, wm::kSysKeyDown, wm::kSysKeyUp, wm::kSysChar})
    EXPECT_EQ(filterKey(key(kPlayer, message, 'A'), kIgnoreKeys), kSwallow) << message;
}

}  // namespace
}  // namespace plumet::projector
