/*
 * Tests how the headless platform models windows: frame insets derived from styles, default
 * placement, show commands and z-order bands. It also covers the messages sent on moves, creation
 * and destruction order, procedure subclassing, the default procedure and hit testing. Windows are
 * made through the fixture's create helper, which takes style, frame rectangle, extended style,
 * parent and owner. The fixture's procedure appends each delivered message to delivered; tests
 * clear that list before an action and then filter it with received or last. Parameterized tests
 * pair style or command values with expected results in tables instantiated right after them.
 */
#include <gtest/gtest.h>

#include "platform/headless/headless_platform.h"
#include "tests/platform/headless_fixture.h"

namespace plumet::platform::testing {
namespace {

using headless::FrameInsets;

// One style combination with the frame thickness it should produce on each side, in left, top,
// right, bottom order.
struct FrameCase {
  const char* name;
  uint32_t style;
  uint32_t exStyle;
  FrameInsets insets;
};

class FrameFromStyles : public HeadlessTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameFromStyles, ClientIsFrameLessNonClientArea) {
  const FrameCase& c = GetParam();
  const Rect frame{100, 50, 500, 350};
  const WindowHandle window = create(c.style, frame, c.exStyle);
  ASSERT_NE(window, 0u);
  const FrameInsets& in = c.insets;
  EXPECT_EQ(desktop.windowRect(window), frame);
  // The client rectangle is relative to itself, so it starts at 0, 0 and only its size shrinks:
  // insets 4, 24, 4, 4 turn the 400 by 300 frame into 392 by 272.
  EXPECT_EQ(desktop.clientRect(window),
            (Rect{0, 0, frame.width() - in.left - in.right, frame.height() - in.top - in.bottom}));
  EXPECT_EQ(desktop.clientToScreen(window, {0, 0}), (Point{frame.left + in.left, frame.top + in.top}));
  const Rect client{frame.left + in.left, frame.top + in.top, frame.right - in.right, frame.bottom - in.bottom};
  // adjustWindowRect goes the other way: growing the client rectangle, in screen coordinates, by
  // the same insets must give back the frame.
  EXPECT_EQ(desktop.adjustWindowRect(client, c.style, c.exStyle), frame);
}

// The insets add up per edge: a border gives 3, a sizing frame 4 and a client edge 2 more. A
// caption adds 20 to the top, or 16 for a tool window, so the overlapped window's top is 4 + 20 =
// 24.
INSTANTIATE_TEST_SUITE_P(
    Headless, FrameFromStyles,
    ::testing::Values(FrameCase{"PopupWithoutBorder", ws::kPopup, 0, {0, 0, 0, 0}},
                      FrameCase{"OverlappedWindow", ws::kOverlappedWindow, 0, {4, 24, 4, 4}},
                      FrameCase{"CaptionOnly", ws::kCaption | ws::kSysMenu, 0, {3, 23, 3, 3}},
                      FrameCase{"BorderOnly", ws::kPopup | ws::kBorder, 0, {3, 3, 3, 3}},
                      FrameCase{"DialogFrameHasNoCaption", ws::kPopup | ws::kDlgFrame, 0, {3, 3, 3, 3}},
                      FrameCase{"SizingBorderWithoutCaption", ws::kPopup | ws::kThickFrame, 0, {4, 4, 4, 4}},
                      FrameCase{"ToolWindowCaption", ws::kCaption, ws_ex::kToolWindow, {3, 19, 3, 3}},
                      FrameCase{"ClientEdge", ws::kOverlappedWindow, ws_ex::kClientEdge, {6, 26, 6, 6}},
                      FrameCase{"ClientEdgeAlone", ws::kPopup, ws_ex::kClientEdge, {2, 2, 2, 2}}),
    [](const auto& info) { return info.param.name; });

TEST_F(HeadlessTest, ChildrenSitInTheParentsClientArea) {
  const WindowHandle parent = create(ws::kOverlappedWindow | ws::kVisible, {100, 100, 500, 400});
  // The parent's client origin is 104, 124, so the child's {10, 20, 110, 70} lands at {114, 144,
  // 214, 194} on screen.
  const WindowHandle plain = create(ws::kChild | ws::kVisible, {10, 20, 110, 70}, 0, parent);
  const WindowHandle bordered = create(ws::kChild | ws::kBorder, {0, 0, 50, 50}, 0, parent);
  EXPECT_EQ(desktop.windowRect(plain), (Rect{114, 144, 214, 194}));
  EXPECT_EQ(desktop.clientRect(plain), (Rect{0, 0, 100, 50}));
  EXPECT_EQ(desktop.screenToClient(plain, {114, 144}), (Point{0, 0}));
  // A bordered child loses 3 on each side, so 50 by 50 becomes 44 by 44.
  EXPECT_EQ(desktop.clientRect(bordered), (Rect{0, 0, 44, 44}));
  EXPECT_EQ(desktop.parent(plain), parent);
  // Children are listed in creation order and do not count as top-level windows.
  EXPECT_EQ(desktop.childWindows(parent), (std::vector<WindowHandle>{plain, bordered}));
  EXPECT_EQ(desktop.topLevelWindows(), (std::vector<WindowHandle>{parent}));
}

TEST_F(HeadlessTest, DefaultPlacementCascadesAtHalfTheScreen) {
  WindowCreation creation;
  creation.className = "Recorder";
  creation.style = ws::kOverlappedWindow;
  const WindowHandle first = desktop.createWindow(creation);
  const WindowHandle second = desktop.createWindow(creation);
  // Without a given rectangle a window gets 512 by 384 at 32, 32, and each later one is shifted 24
  // further in both directions.
  EXPECT_EQ(desktop.windowRect(first), (Rect{32, 32, 544, 416}));
  EXPECT_EQ(desktop.windowRect(second), (Rect{56, 56, 568, 440}));
  EXPECT_EQ(desktop.workArea(), (Rect{0, 0, 1024, 728}));
}

TEST_F(HeadlessTest, SetStyleKeepsTheFrameAndStateBits) {
  const WindowHandle window = create(ws::kOverlappedWindow | ws::kVisible, {0, 0, 300, 200});
  // setStyle returns the old style and keeps the visible bit. The frame stays where it was, and
  // the client area is recomputed at once; a popup has no insets, so it equals the frame.
  EXPECT_EQ(desktop.setStyle(window, ws::kPopup), ws::kOverlappedWindow | ws::kVisible);
  EXPECT_EQ(desktop.style(window), ws::kPopup | ws::kVisible);
  EXPECT_EQ(desktop.windowRect(window), (Rect{0, 0, 300, 200}));
  EXPECT_EQ(desktop.clientRect(window), (Rect{0, 0, 300, 200}));
  // The procedure hears of the new client size with the next position change.
  delivered.clear();
  // Only a frame-changed position update delivers kSize, carrying the new 300 by 200 client size.
  desktop.setWindowPos(window, 0, 0, 0, 0, 0, swp::kNoMove | swp::kNoSize | swp::kNoZOrder | swp::kFrameChanged);
  ASSERT_EQ(received(window, {wm::kSize}).size(), 1u);
  EXPECT_EQ(last(wm::kSize).lParam, makeLParam(300, 200));
}

struct ShowCase {
  const char* name;
  int command;
  bool visible, iconic, zoomed, active;
};

class ShowCommands : public HeadlessTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowCommands, FromAHiddenNormalWindow) {
  const ShowCase& c = GetParam();
  const WindowHandle window = create(ws::kOverlappedWindow, {10, 10, 210, 110});
  // Every case starts from a hidden window, so showWindow returns false, the window's previous
  // visibility.
  EXPECT_FALSE(desktop.showWindow(window, c.command));
  EXPECT_EQ(desktop.isVisible(window), c.visible);
  EXPECT_EQ(desktop.isIconic(window), c.iconic);
  EXPECT_EQ(desktop.isZoomed(window), c.zoomed);
  EXPECT_EQ(desktop.activeWindow() == window, c.active);
}

// kMinimize, kShowMinNoActive, kShowNA and kShowNoActivate show the window without activating it,
// while kHide leaves it hidden and inactive.
INSTANTIATE_TEST_SUITE_P(Headless, ShowCommands,
                         ::testing::Values(ShowCase{"Hide", sw::kHide, false, false, false, false},
                                           ShowCase{"ShowNormal", sw::kShowNormal, true, false, false, true},
                                           ShowCase{"ShowMinimized", sw::kShowMinimized, true, true, false, true},
                                           ShowCase{"ShowMaximized", sw::kShowMaximized, true, false, true, true},
                                           ShowCase{"ShowNoActivate", sw::kShowNoActivate, true, false, false, false},
                                           ShowCase{"Show", sw::kShow, true, false, false, true},
                                           ShowCase{"Minimize", sw::kMinimize, true, true, false, false},
                                           ShowCase{"ShowMinNoActive", sw::kShowMinNoActive, true, true, false, false},
                                           ShowCase{"ShowNA", sw::kShowNA, true, false, false, false},
                                           ShowCase{"Restore", sw::kRestore, true, false, false, true},
                                           ShowCase{"ShowDefault", sw::kShowDefault, true, false, false, true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(HeadlessTest, MaximizeFillsTheWorkAreaAndRestoreReturns) {
  const Rect normal{100, 80, 500, 380};
  const WindowHandle window = create(ws::kOverlappedWindow | ws::kVisible, normal);
  delivered.clear();
  EXPECT_TRUE(desktop.showWindow(window, sw::kShowMaximized));
  EXPECT_EQ(desktop.windowRect(window), desktop.workArea());
  // The work area is 1024 by 728, so the maximized client is 1024 - 8 by 728 - 28, that is 1016 by
  // 700.
  EXPECT_EQ(last(wm::kSize), (Delivered{window, wm::kSize, size_type::kMaximized, makeLParam(1016, 700)}));

  desktop.showWindow(window, sw::kMinimize);
  EXPECT_TRUE(desktop.isIconic(window));
  EXPECT_FALSE(desktop.isZoomed(window));
  // A minimized window moves to kMinimizedPosition and has an empty client area, reported as size
  // 0.
  EXPECT_EQ(desktop.windowRect(window).left, headless::kMinimizedPosition.x);
  EXPECT_EQ(desktop.clientRect(window), Rect{});
  EXPECT_EQ(last(wm::kSize), (Delivered{window, wm::kSize, size_type::kMinimized, 0}));

  desktop.showWindow(window, sw::kRestore);
  // Restore brings back the rectangle from before maximizing, and with it the 392 by 272 client.
  EXPECT_EQ(desktop.windowRect(window), normal);
  EXPECT_EQ(last(wm::kSize), (Delivered{window, wm::kSize, size_type::kRestored, makeLParam(392, 272)}));
}

TEST_F(HeadlessTest, TopMostWindowsStayAboveTheOthers) {
  const WindowHandle a = create(ws::kPopup | ws::kVisible, {0, 0, 10, 10});
  const WindowHandle b = create(ws::kPopup | ws::kVisible, {0, 0, 10, 10});
  // A new window goes on top of the others, so b precedes a.
  EXPECT_EQ(desktop.topLevelWindows(), (std::vector<WindowHandle>{b, a}));

  desktop.setWindowPos(a, swp::kTopMost, 0, 0, 0, 0, swp::kNoMove | swp::kNoSize);
  EXPECT_TRUE(desktop.exStyle(a) & ws_ex::kTopMost);
  const WindowHandle c = create(ws::kPopup | ws::kVisible, {0, 0, 10, 10});
  // Topmost windows form a band above the rest. c was created after a became topmost, so it goes
  // only to the head of the ordinary band.
  EXPECT_EQ(desktop.topLevelWindows(), (std::vector<WindowHandle>{a, c, b}));
  // Activation raises a window only within its band.
  desktop.setForegroundWindow(b);
  // Bringing b to the foreground raises it above c but not above a.
  EXPECT_EQ(desktop.topLevelWindows(), (std::vector<WindowHandle>{a, b, c}));

  desktop.setWindowPos(a, swp::kNoTopMost, 0, 0, 0, 0, swp::kNoMove | swp::kNoSize | swp::kNoActivate);
  EXPECT_FALSE(desktop.exStyle(a) & ws_ex::kTopMost);
  // Clearing topmost leaves a at the head of the ordinary band, so the order does not change.
  EXPECT_EQ(desktop.topLevelWindows(), (std::vector<WindowHandle>{a, b, c}));
  desktop.setWindowPos(a, swp::kBottom, 0, 0, 0, 0, swp::kNoMove | swp::kNoSize | swp::kNoActivate);
  EXPECT_EQ(desktop.topLevelWindows(), (std::vector<WindowHandle>{b, c, a}));
  // Passing c as the insert-after window places b directly below c.
  desktop.setWindowPos(b, c, 0, 0, 0, 0, swp::kNoMove | swp::kNoSize | swp::kNoActivate);
  EXPECT_EQ(desktop.topLevelWindows(), (std::vector<WindowHandle>{c, b, a}));
}

TEST_F(HeadlessTest, SetWindowPosSendsMoveAndSizeWithClientValues) {
  const WindowHandle window = create(ws::kOverlappedWindow, {0, 0, 200, 100});
  delivered.clear();
  desktop.setWindowPos(window, 0, 50, 60, 300, 200, swp::kNoZOrder | swp::kNoActivate);
  // Move and size report client values: moving the frame to 50, 60 puts the client at 54, 84, and
  // a 300 by 200 frame has a 292 by 172 client.
  EXPECT_EQ(delivered, (std::vector<Delivered>{{window, wm::kMove, 0, makeLParam(54, 84)},
                                               {window, wm::kSize, size_type::kRestored, makeLParam(292, 172)}}));
  delivered.clear();
  desktop.moveWindow(window, {50, 60, 350, 260}, true);
  // {50, 60, 350, 260} equals the current rectangle, so nothing changes and no message is sent.
  EXPECT_TRUE(delivered.empty());
}

TEST_F(HeadlessTest, CreationAndDestructionSequences) {
  const WindowHandle owner = create(ws::kOverlappedWindow | ws::kVisible, {0, 0, 300, 200});
  // The first window active is the application's becoming active.
  EXPECT_EQ(received(owner), (std::vector<uint32_t>{wm::kCreate, wm::kSize, wm::kMove, wm::kShowWindow,
                                                    wm::kActivateApp, wm::kActivate, wm::kSetFocus}));
  const WindowHandle child = create(ws::kChild | ws::kVisible, {0, 0, 10, 10}, 0, owner);
  // The fifth argument makes owner the owner of this popup without making it its parent.
  const WindowHandle owned = create(ws::kPopup, {0, 0, 10, 10}, 0, 0, owner);
  EXPECT_EQ(desktop.owner(owned), owner);
  desktop.setTimer(owner, 7, 100);
  desktop.setCapture(child);

  delivered.clear();
  // Destroying owner first destroys its owned popup completely, then sends owner kDestroy, then
  // destroys the child. Only at the end does owner get kNcDestroy.
  EXPECT_TRUE(desktop.destroyWindow(owner));
  std::vector<Delivered> order;
  for (const Delivered& d : delivered) {
    if (d.message == wm::kDestroy || d.message == wm::kNcDestroy) order.push_back({d.window, d.message, 0, 0});
  }
  EXPECT_EQ(order, (std::vector<Delivered>{{owned, wm::kDestroy, 0, 0},
                                           {owned, wm::kNcDestroy, 0, 0},
                                           {owner, wm::kDestroy, 0, 0},
                                           {child, wm::kDestroy, 0, 0},
                                           {child, wm::kNcDestroy, 0, 0},
                                           {owner, wm::kNcDestroy, 0, 0}}));
  // Afterwards none of the three windows exists, capture, focus and activation are cleared, the
  // timer is gone and a second destroy fails.
  EXPECT_FALSE(desktop.isWindow(owner) || desktop.isWindow(child) || desktop.isWindow(owned));
  EXPECT_EQ(desktop.capture(), 0u);
  EXPECT_EQ(desktop.focus(), 0u);
  EXPECT_EQ(desktop.activeWindow(), 0u);
  EXPECT_FALSE(desktop.killTimer(owner, 7));
  EXPECT_FALSE(desktop.destroyWindow(owner));
}

TEST_F(HeadlessTest, CreateAnsweredWithMinusOneFails) {
  desktop.registerWindowClass({"Refuses",
                               [this](WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
                                 delivered.push_back({window, message, wParam, lParam});
                                 // Answering kCreate with -1 makes creation fail: the window still
                                 // receives kDestroy and kNcDestroy, and createWindow returns 0.
                                 return message == wm::kCreate ? -1 : 0;
                               },
                               0, 0});
  WindowCreation creation;
  creation.className = "Refuses";
  creation.style = ws::kVisible;
  EXPECT_EQ(desktop.createWindow(creation), 0u);
  ASSERT_EQ(delivered.size(), 3u);
  EXPECT_EQ(received(delivered[0].window), (std::vector<uint32_t>{wm::kCreate, wm::kDestroy, wm::kNcDestroy}));
  EXPECT_FALSE(desktop.isWindow(delivered[0].window));
  creation.className = "Unknown";
  // An unregistered class name also yields 0.
  EXPECT_EQ(desktop.createWindow(creation), 0u);
}

TEST_F(HeadlessTest, SubclassingChainsToThePreviousProcedure) {
  const WindowHandle window = create(ws::kPopup, {0, 0, 10, 10});
  std::vector<std::string> calls;
  auto subclass = [&](std::string name, uint32_t handled) {
    // The shared pointer lets the new procedure call the one it replaces. That procedure is only
    // known once setWindowProcedure returns, after the lambda has already been built.
    auto previous = std::make_shared<WindowProcedure>();
    *previous = desktop.setWindowProcedure(
        window, [&calls, name, handled, previous](WindowHandle w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
          calls.push_back(name);
          return message == handled ? intptr_t{42} : (*previous)(w, message, wParam, lParam);
        });
  };
  subclass("inner", wm::kUser + 1);
  subclass("outer", wm::kUser + 2);
  // kUser+1 passes through outer to inner, which answers 42, and kUser+2 stops at outer. kUser+3
  // passes both and reaches the fixture's procedure, which answers 0.
  EXPECT_EQ(desktop.sendMessage(window, wm::kUser + 1), 42);
  EXPECT_EQ(desktop.sendMessage(window, wm::kUser + 2), 42);
  EXPECT_EQ(desktop.sendMessage(window, wm::kUser + 3), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner", "outer", "outer", "inner"}));
  // Only kUser+3 reached the original procedure, so only it was recorded.
  EXPECT_EQ(received(window, {wm::kUser + 1, wm::kUser + 2, wm::kUser + 3}), (std::vector<uint32_t>{wm::kUser + 3}));
  // The chain ends in the default procedure: a close request destroys.
  desktop.sendMessage(window, wm::kClose);
  EXPECT_FALSE(desktop.isWindow(window));
}

struct DefaultCase {
  const char* name;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  bool alive, iconic, zoomed;
};

class DefaultProcedure : public HeadlessTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultProcedure, HandlesWhatTheProjectorRelieson) {
  const DefaultCase& c = GetParam();
  const WindowHandle window = create(ws::kOverlappedWindow | ws::kVisible, {0, 0, 300, 200});
  desktop.sendMessage(window, c.message, c.wParam, c.lParam);
  EXPECT_EQ(desktop.isWindow(window), c.alive);
  EXPECT_EQ(desktop.isIconic(window), c.iconic);
  EXPECT_EQ(desktop.isZoomed(window), c.zoomed);
}

// Alt+F4 closes the window only when bit 29 of lParam is set; the same key without that bit leaves
// the window alive.
constexpr intptr_t kAltContext = intptr_t{1} << 29;
// kMaximize with low bits set still maximizes, so the default procedure ignores those bits, while
// a screen saver request changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Headless, DefaultProcedure,
    ::testing::Values(DefaultCase{"Close", wm::kClose, 0, 0, false, false, false},
                      DefaultCase{"SysClose", wm::kSysCommand, sc::kClose, 0, false, false, false},
                      DefaultCase{"SysMinimize", wm::kSysCommand, sc::kMinimize, 0, true, true, false},
                      DefaultCase{"SysMaximizeLowBitsIgnored", wm::kSysCommand, sc::kMaximize | 2, 0, true, false,
                                  true},
                      DefaultCase{"SysScreenSaverIgnored", wm::kSysCommand, sc::kScreenSave, 0, true, false, false},
                      DefaultCase{"AltF4", wm::kSysKeyDown, vk::kF4, kAltContext | 1, false, false, false},
                      DefaultCase{"F4WithoutAlt", wm::kSysKeyDown, vk::kF4, 1, true, false, false},
                      DefaultCase{"UserMessage", wm::kUser, 0, 0, true, false, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(HeadlessTest, RightButtonUpAsksTheParentChainForAContextMenu) {
  const WindowHandle parent = create(ws::kPopup | ws::kVisible, {100, 100, 400, 300});
  const WindowHandle child = create(ws::kChild | ws::kVisible, {10, 10, 110, 110}, 0, parent);
  // The click at 5, 6 in the child's client area is 115, 116 on screen: the borderless parent's
  // client starts at 100, 100, and the child sits 10, 10 inside it.
  desktop.sendMessage(child, wm::kRButtonUp, 0, makeLParam(5, 6));
  const Delivered expected{0, wm::kContextMenu, child, makeLParam(115, 116)};
  std::vector<Delivered> menus;
  for (const Delivered& d : delivered) {
    if (d.message == wm::kContextMenu) menus.push_back(d);
  }
  // The child receives kContextMenu first, then the parent gets it with the child still in wParam
  // and the same screen point.
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[0], (Delivered{child, expected.message, expected.wParam, expected.lParam}));
  EXPECT_EQ(menus[1], (Delivered{parent, expected.message, expected.wParam, expected.lParam}));
}

TEST_F(HeadlessTest, WindowFromPointFollowsZOrderRegionsAndChildren) {
  const WindowHandle back = create(ws::kPopup | ws::kVisible, {0, 0, 400, 400});
  const WindowHandle front = create(ws::kPopup | ws::kVisible, {100, 100, 300, 300});
  const WindowHandle child = create(ws::kChild | ws::kVisible, {0, 0, 50, 50}, 0, front);
  const WindowHandle disabled = create(ws::kChild | ws::kVisible | ws::kDisabled, {50, 0, 100, 50}, 0, front);
  // The region is in window coordinates, so front accepts only screen x from 100 to 200, and at
  // 250, 250 the point falls through to back.
  desktop.setWindowRegion(front, Region{{{0, 0, 100, 200}}}, false);
  const struct {
    Point at;
    WindowHandle expected;
  } cases[] = {{{10, 10}, back},   {{120, 120}, child}, {{160, 120}, front}, {{250, 250}, back},
               {{399, 399}, back}, {{400, 400}, 0},     {{199, 199}, front}};
  for (const auto& c : cases) EXPECT_EQ(desktop.windowFromPoint(c.at), c.expected) << c.at.x << "," << c.at.y;
  EXPECT_NE(disabled, 0u);
  desktop.showWindow(child, sw::kHide);
  // A hidden child is skipped too, so the point falls to its parent.
  EXPECT_EQ(desktop.windowFromPoint({120, 120}), front);
}

}  // namespace
}  // namespace plumet::platform::testing
