/*
 * Drives the headless desktop's simulated mouse and keyboard and checks which window receives each
 * input message, and with what parameters. Input messages reach the procedures through the loop,
 * so input() clears the record, pumps, and keeps only key and mouse messages, dropping activation,
 * focus and painting traffic. The tests cover hit testing through regions, captions, children and
 * disabled windows, mouse capture, activation on a press, focus changes, translation of keys into
 * characters, the Alt keys, and loading cursors and icons.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/headless/headless_platform.h"
#include "tests/platform/headless_fixture.h"

namespace plumet::platform::testing {
namespace {

class HeadlessInputTest : public HeadlessTest {
 protected:
  // Input delivered through the loop, leaving out what operations send.
  std::vector<Delivered> input() {
    delivered.clear();
    desktop.pumpMessages();
    std::vector<Delivered> seen;
    for (const Delivered& d : delivered) {
      // Relies on the key messages and the mouse messages each forming one contiguous range of
      // numbers.
      if ((d.message >= wm::kKeyDown && d.message <= wm::kSysChar) ||
          (d.message >= wm::kMouseMove && d.message <= wm::kMouseWheel)) {
        seen.push_back(d);
      }
    }
    return seen;
  }
};

TEST_F(HeadlessInputTest, MouseGoesToTheWindowUnderThePointInClientCoordinates) {
  // back fills 0..400, front sits at 100..300 with child inside its client area, and disabled sits
  // in back's corner at 350..400.
  const WindowHandle back = create(ws::kPopup | ws::kVisible, {0, 0, 400, 400});
  const WindowHandle front = create(ws::kOverlappedWindow | ws::kVisible, {100, 100, 300, 300});
  const WindowHandle child = create(ws::kChild | ws::kVisible, {10, 10, 60, 60}, 0, front);
  const WindowHandle disabled = create(ws::kPopup | ws::kVisible | ws::kDisabled, {350, 350, 400, 400});
  // The region keeps two strips of back, leaving x 200..300 as a hole.
  desktop.setWindowRegion(back, Region{{{0, 0, 200, 400}, {300, 0, 400, 400}}}, false);
  const struct {
    Point at;
    std::vector<Delivered> expected;
  } cases[] = {
      {{20, 30}, {{back, wm::kMouseMove, 0, makeLParam(20, 30)}}},
      {{250, 50}, {}},  // a hole in the region
      {{110, 200}, {{front, wm::kMouseMove, 0, makeLParam(6, 76)}}},
      {{130, 140}, {{child, wm::kMouseMove, 0, makeLParam(16, 6)}}},
      {{150, 110}, {}},  // the caption is not client area
      {{360, 360}, {}},  // a disabled window drops input
  };
  for (const auto& c : cases) {
    desktop.mouseMove(c.at);
    EXPECT_EQ(input(), c.expected) << c.at.x << "," << c.at.y;
    // The cursor moves even where no window receives the move.
    EXPECT_EQ(desktop.cursorPos(), c.at);
  }
  // The handle is checked only to show the disabled window was really made.
  EXPECT_NE(disabled, 0u);
}

TEST_F(HeadlessInputTest, CaptureTakesEveryPointAndButtonsShowInTheKeyBits) {
  const WindowHandle window = create(ws::kPopup | ws::kVisible, {100, 100, 200, 200});
  const WindowHandle other = create(ws::kPopup | ws::kVisible, {300, 300, 400, 400});
  // The popup has no border, so (150,150) is (50,50) in its client area.
  desktop.mouseDown({150, 150});
  desktop.setCapture(window);
  desktop.mouseMove({350, 350});
  // Capture sends the move over other to window at (250,250), and the release outside it at
  // (-50,-40).
  desktop.mouseUp({50, 60});
  // A press or release away from the cursor moves it there first.
  EXPECT_EQ(input(), (std::vector<Delivered>{{window, wm::kMouseMove, 0, makeLParam(50, 50)},
                                             {window, wm::kLButtonDown, mk::kLButton, makeLParam(50, 50)},
                                             {window, wm::kMouseMove, mk::kLButton, makeLParam(250, 250)},
                                             {window, wm::kMouseMove, mk::kLButton, makeLParam(-50, -40)},
                                             {window, wm::kLButtonUp, 0, makeLParam(-50, -40)}}));
  desktop.releaseCapture();
  // The earlier press activated window, so the key goes there and not to other.
  desktop.keyDown(vk::kShift);
  // A right double click gives down, up, double-click and up; (320,330) is (20,30) in other, and
  // Shift rides in every wParam.
  desktop.doubleClick({320, 330}, MouseButton::kRight);
  const uintptr_t held = mk::kRButton | mk::kShift;
  const intptr_t at = makeLParam(20, 30);
  EXPECT_EQ(input(), (std::vector<Delivered>{{window, wm::kKeyDown, vk::kShift, 1},
                                             {other, wm::kMouseMove, mk::kShift, at},
                                             {other, wm::kRButtonDown, held, at},
                                             {other, wm::kRButtonUp, mk::kShift, at},
                                             {other, wm::kRButtonDblClk, held, at},
                                             {other, wm::kRButtonUp, mk::kShift, at}}));
}

TEST_F(HeadlessInputTest, PressActivatesAndRaisesTheTopLevelWindow) {
  const WindowHandle lower = create(ws::kPopup | ws::kVisible, {0, 0, 100, 100});
  const WindowHandle upper = create(ws::kPopup | ws::kVisible, {50, 50, 150, 150});
  const WindowHandle child = create(ws::kChild | ws::kVisible, {0, 0, 20, 20}, 0, lower);
  // The last window created is active.
  EXPECT_EQ(desktop.activeWindow(), upper);
  delivered.clear();
  desktop.mouseDown({10, 10});
  EXPECT_EQ(desktop.activeWindow(), lower);
  // After the press, lower is listed before upper, so the listing runs front to back.
  EXPECT_EQ(desktop.topLevelWindows(), (std::vector<WindowHandle>{lower, upper}));
  EXPECT_EQ(received(lower, {wm::kActivate}), (std::vector<uint32_t>{wm::kActivate}));
  const auto activation = std::find_if(delivered.begin(), delivered.end(), [&](const Delivered& d) {
    return d.window == lower && d.message == wm::kActivate;
  });
  ASSERT_NE(activation, delivered.end());
  // lParam names upper, the window losing activation.
  EXPECT_EQ(*activation, (Delivered{lower, wm::kActivate, 2, static_cast<intptr_t>(upper)}));
  // The high bit is set while the left button is held.
  EXPECT_EQ(desktop.keyState(vk::kLButton), static_cast<int16_t>(0x8000));
  // The point (10,10) lies in child, which covers lower's corner, so child gets the mouse
  // messages.
  EXPECT_EQ(input(), (std::vector<Delivered>{{child, wm::kMouseMove, 0, makeLParam(10, 10)},
                                             {child, wm::kLButtonDown, mk::kLButton, makeLParam(10, 10)}}));
}

TEST_F(HeadlessInputTest, FocusChangesSendKillThenSet) {
  const WindowHandle window = create(ws::kPopup | ws::kVisible, {0, 0, 100, 100});
  const WindowHandle edit = create(ws::kChild | ws::kVisible, {0, 0, 20, 20}, 0, window);
  // A new top-level window takes the focus.
  EXPECT_EQ(desktop.focus(), window);
  delivered.clear();
  EXPECT_EQ(desktop.setFocus(edit), window);
  // setFocus returns the previous focus; the kill comes first, and each wParam names the other
  // window.
  EXPECT_EQ(delivered, (std::vector<Delivered>{{window, wm::kKillFocus, edit, 0}, {edit, wm::kSetFocus, window, 0}}));
  desktop.enableWindow(edit, false);
  // Disabling the focused window leaves nothing focused.
  EXPECT_EQ(desktop.focus(), 0u);
}

TEST_F(HeadlessInputTest, KeysGoToTheFocusWindowWithCharactersAndAltAsSystemKeys) {
  const WindowHandle window = create(ws::kPopup | ws::kVisible, {0, 0, 100, 100});
  desktop.keyDown('A');
  desktop.keyUp('A');
  // Without Shift 'A' gives the character 'a'; the key-up lParam also sets the top two bits.
  EXPECT_EQ(input(), (std::vector<Delivered>{{window, wm::kKeyDown, 'A', 1},
                                             {window, wm::kChar, 'a', 1},
                                             {window, wm::kKeyUp, 'A', 1 | (intptr_t{3} << 30)}}));
  desktop.keyDown(vk::kShift);
  desktop.keyDown('B');
  EXPECT_EQ(desktop.keyState(vk::kShift), static_cast<int16_t>(0x8000));
  EXPECT_EQ(desktop.keyState('C'), 0);
  const auto shifted = input();
  // Shift's key-down, B's key-down, then the character 'B' in upper case.
  ASSERT_EQ(shifted.size(), 3u);
  EXPECT_EQ(shifted[2], (Delivered{window, wm::kChar, 'B', 1}));
  desktop.keyUp('B');
  desktop.keyUp(vk::kShift);
  // The key-ups are pumped away so the Alt check starts from an empty record.
  input();

  // Alt+F4 through the loop closes the window, as the default procedure does.
  desktop.keyDown(vk::kMenu);
  desktop.keyDown(vk::kF4);
  const auto system = input();
  ASSERT_EQ(system.size(), 2u);
  EXPECT_EQ(system[0].message, wm::kSysKeyDown);
  // The first message is Alt's own system key-down; F4 carries bit 29 while Alt is held.
  EXPECT_EQ(system[1], (Delivered{window, wm::kSysKeyDown, vk::kF4, 1 | (intptr_t{1} << 29)}));
  EXPECT_FALSE(desktop.isWindow(window));
}

TEST_F(HeadlessInputTest, CursorCounterAndImages) {
  // The counter starts at 0: hiding gives -1, showing again gives 0.
  EXPECT_EQ(desktop.showCursor(false), -1);
  EXPECT_EQ(desktop.showCursor(true), 0);
  const CursorHandle arrow = desktop.loadCursor(kCursorArrow);
  EXPECT_NE(arrow, 0u);
  // Loading the same cursor again gives the same handle.
  EXPECT_EQ(desktop.loadCursor(kCursorArrow), arrow);
  EXPECT_NE(desktop.loadCursor(kCursorHand), arrow);
  EXPECT_EQ(desktop.loadCursor(1), 0u);
  // setCursor returns the cursor it replaces, 0 at first.
  EXPECT_EQ(desktop.setCursor(arrow), 0u);
  EXPECT_EQ(desktop.setCursor(0), arrow);
  EXPECT_EQ(desktop.loadCursorFile("/nonexistent.cur"), 0u);
  EXPECT_NE(desktop.loadIcon(kIconApplication, 16), 0u);
  EXPECT_NE(desktop.loadIcon(kIconAlternative, 32), 0u);
  // Known icon ids load at both sizes; id 5 gives 0.
  EXPECT_EQ(desktop.loadIcon(5, 16), 0u);
}

}  // namespace
}  // namespace plumet::platform::testing
