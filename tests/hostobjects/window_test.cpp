/*
 * Tests the script Window object over a fake desktop whose class procedure records every message
 * it gets in own. That record shows what still reaches the window after the script's handlers.
 * Scripts wrap a handle with new Window, read and set properties and attach handlers. The test
 * then sends messages, moves the cursor or drags the frame through the desktop, and checks the
 * seen arrays, window rectangles, visibility and the desktop's tick clock. Some tests check that
 * handlers stop and the class procedure gets every message again once the last Window value is
 * collected or the engine ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_objects_fixture.h"
#include "script/runtime/collector.h"

namespace plumet::hostobjects {
namespace {

using platform::Rect;
using platform::WindowHandle;
namespace wm = platform::wm;

class WindowTest : public HostObjectsTest {
 protected:
  WindowTest() {
    // Every window of this class logs each message into own before handing it to the default
    // procedure. This lets tests count placements and see whether the class procedure still runs.
    host.desktop.registerWindowClass({"Plain", [this](WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
                                        own.push_back(m);
                                        return host.desktop.defaultWindowProcedure(w, m, wp, lp);
                                      }});
  }
  // A visible top-level window at 100,50 .. 300,150.
  WindowHandle makeWindow(const std::string& title = "Target", WindowHandle parent = 0) {
    platform::WindowCreation creation;
    creation.className = "Plain";
    creation.title = title;
    // A child gets a 20 by 10 box at 5,5 in its parent's client area; a top-level window gets 200
    // by 100 at 100,50.
    creation.style = (parent ? platform::ws::kChild : platform::ws::kOverlappedWindow) | platform::ws::kVisible;
    creation.x = parent ? 5 : 100;
    creation.y = parent ? 5 : 50;
    creation.width = parent ? 20 : 200;
    creation.height = parent ? 10 : 100;
    creation.parent = parent;
    return host.desktop.createWindow(creation);
  }
  // Each evaluate builds a fresh Window value from the handle, so cases do not depend on a value
  // kept from an earlier snippet.
  std::string wrap(WindowHandle window) { return "var w = new Window(" + std::to_string(window) + ");\n"; }

  std::vector<uint32_t> own;  // what the window's own procedure got
};

TEST_F(WindowTest, PropertiesReadAndChangeTheWindow) {
  const WindowHandle window = makeWindow();
  const struct {
    const char* script;
    const char* expected;
  } cases[] = {
      {"w.caption", "Target"},
      {"w.caption = 'Renamed'; w.caption", "Renamed"},
      {"[w.left, w.top, w.width, w.height].join()", "100,50,200,100"},
      // An edge moves alone: the opposite one stays.
      {"w.left = 10; [w.left, w.width].join()", "10,290"},
      {"w.height = 40; [w.top, w.height].join()", "50,40"},
      {"w.left = 1.5; w.left", "10"},
      {"w.className", "Plain"},
      {"w.visible", "true"},
      {"w.enable = false; w.enable", "false"},
      {"w.windowState = 'MAXIMIZED'; w.windowState", "maximized"},
      {"w.windowState = 6; w.windowState", "minimized"},
      {"w.windowState = 1; w.windowState", "normal"},
      {"var r = w.clientRect; [r.left, r.top, r.width > 0].join()", "0,0,true"},
      {"w.parent.handle", "undefined"},
      {"w.onClose = 5; w.onClose === null", "true"},
      {"String(w)", "[object Window]"},
  };
  // The cases run in order on one window, so each sees what the earlier ones left. left = 10 keeps
  // the right edge at 300, giving width 290; left = 1.5 then leaves the edge at 10.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(evaluate(wrap(window) + c.script), c.expected);
  }
  EXPECT_EQ(evaluate(wrap(window) + "w.handle"), std::to_string(window));
  // An unknown handle or a non-number argument gives null instead of a value.
  EXPECT_EQ(evaluate("Window(123456) === null && new Window('x') === null"), "true");
  EXPECT_EQ(evaluate("$AW_BLEND + $AW_HIDE"), std::to_string(0x90000));
  // A destroyed window's values answer nothing.
  evaluate(wrap(window) + "var kept = w;");
  host.desktop.destroyWindow(window);
  // kept still wraps the destroyed handle; its reads come back undefined instead of failing.
  EXPECT_EQ(evaluate("[typeof kept.caption, typeof kept.left, typeof kept.visible].join()"),
            "undefined,undefined,undefined");
}

TEST_F(WindowTest, MoveReplacesTheEdgesGiven) {
  const WindowHandle window = makeWindow();
  // With two arguments, move keeps the right and bottom edges at 300 and 150, so width becomes 180
  // and height 90.
  EXPECT_EQ(evaluate(wrap(window) + "w.move(120, 60); [w.left, w.top, w.width, w.height].join()"), "120,60,180,90");
  // The non-number height is ignored, so the bottom stays at 150 and, with top 0, the height reads
  // 150; width 50 is applied.
  EXPECT_EQ(evaluate(wrap(window) + "w.move(0, 0, 50, 'x'); [w.left, w.top, w.width, w.height].join()"), "0,0,50,150");
  const WindowHandle child = makeWindow("Child", window);
  // The child reports the 5,5 it was created at, which is relative to its parent.
  EXPECT_EQ(evaluate(wrap(child) + "[w.left, w.top, w.parent.handle].join()"), "5,5," + std::to_string(window))
      << "a child's edges are in its parent's client area";
}

// Every value of one handle shares the handlers; the window's own
// procedure still runs after them, and gets its place back once the last
// value is gone.
TEST_F(WindowTest, ValuesOfOneWindowShareItsHandlers) {
  const WindowHandle window = makeWindow();
  // w and other wrap the same handle, so a handler set through one reads back through the other.
  evaluate(wrap(window) + "var seen = []; var other = Window(" + std::to_string(window) +
           ");\n"
           "w.onSize = function(type, width, height) { seen.push('size ' + type + ' ' + width + ' ' + height); };\n"
           "other.onMove = function(x, y) { seen.push('move ' + x + ' ' + y + ' ' + (this.handle == w.handle)); };\n"
           "w.onMessage = function(m, wp, lp) { if (m == 0x8123) seen.push('message ' + wp + ' ' + lp); };");
  EXPECT_EQ(evaluate("other.onSize === w.onSize"), "true");
  // lParam carries width 40 in its low 16 bits and height 30 in its high ones.
  host.desktop.sendMessage(window, wm::kSize, 0, 40 | (30 << 16));
  // A low word of 0xFFFF arrives as 65535, so x is read unsigned.
  host.desktop.sendMessage(window, wm::kMove, 0, 0xFFFF | (2 << 16));
  own.clear();
  // own is cleared first, so only this message's pass through the class procedure is counted;
  // wParam 7 and lParam -1 reach onMessage unchanged.
  host.desktop.sendMessage(window, 0x8123, 7, -1);
  EXPECT_EQ(evaluate("seen.join('; ')"), "size 0 40 30; move 65535 2 true; message 7 -1");
  // The class procedure still gets the message once after the handlers.
  EXPECT_EQ(own, std::vector<uint32_t>{0x8123});

  evaluate("w = null; other = null; seen = [];");
  // Once both values are dropped and collected, no handler runs and messages go straight to the
  // class procedure.
  script::collectGarbage(*traced.engine);
  host.desktop.sendMessage(window, wm::kSize, 0, 0);
  EXPECT_EQ(evaluate("seen.length"), "0");
  EXPECT_EQ(own.back(), wm::kSize) << "the window's own procedure is back";

  // So it is when the engine ends with values still held.
  evaluate(wrap(window) + "w.onSize = function() {};");
  // Ending the engine while w is still held also gives the window back its own procedure.
  traced.engine.reset();
  own.clear();
  host.desktop.sendMessage(window, wm::kSize, 0, 0);
  EXPECT_EQ(own, std::vector<uint32_t>{wm::kSize});
}

TEST_F(WindowTest, AScriptMayRefuseAClose) {
  const WindowHandle window = makeWindow();
  evaluate(wrap(window) +
           "var closes = 0; var allow = false;\n"
           "w.onQueryClose = function() { return allow; };\n"
           "w.onClose = function() { ++closes; };");
  // onQueryClose answering false keeps the window and skips onClose.
  host.desktop.sendMessage(window, wm::kClose);
  EXPECT_TRUE(host.desktop.isWindow(window));
  EXPECT_EQ(evaluate("closes"), "0");
  evaluate("allow = true;");
  // Once allowed, onClose runs once and the window is destroyed.
  host.desktop.sendMessage(window, wm::kClose);
  EXPECT_EQ(evaluate("closes"), "1");
  EXPECT_FALSE(host.desktop.isWindow(window)) << "any other window closes as it would";
}

// The main window's close goes to the projector, after onClose, as a
// message of its own.
TEST_F(WindowTest, TheMainWindowClosesThroughTheProjector) {
  host.main = makeWindow("Main");
  // getMainWnd answers the same value on every call.
  EXPECT_EQ(evaluate("getMainWnd() === getMainWnd() && getMainWnd().caption"), "Main");
  evaluate("var closed = false; getMainWnd().onClose = function() { closed = true; };");
  // onClose runs during the send, but the main window survives it. The close reaches the class
  // procedure as kCloseByScript only once pending messages are pumped.
  host.desktop.sendMessage(host.main, wm::kClose);
  EXPECT_EQ(evaluate("closed"), "true");
  EXPECT_TRUE(host.desktop.isWindow(host.main));
  own.clear();
  host.desktop.pumpMessages();
  EXPECT_NE(std::find(own.begin(), own.end(), kCloseByScript), own.end()) << "the frame's own procedure has it";
}

TEST_F(WindowTest, ClassMethodsFindAndMakeWindows) {
  host.main = makeWindow("Main");
  const WindowHandle target = makeWindow("Target");
  const WindowHandle child = makeWindow("Child", target);
  makeWindow("Grandchild", child);
  EXPECT_EQ(evaluate("Window.find('Plain', 'Target').handle"), std::to_string(target));
  // A non-string class is ignored, so the search goes by title alone.
  EXPECT_EQ(evaluate("Window.find(1, 'Target').handle"), std::to_string(target)) << "only strings count";
  // A failed find still yields an object, and its members read undefined.
  EXPECT_EQ(evaluate("var none = Window.find('Plain', 'Nobody'); [typeof none.handle, typeof none.caption].join()"),
            "undefined,undefined");
  // Titles match without regard to case.
  EXPECT_EQ(evaluate("Window.getWindowsByName('tARGET')[0].handle"), std::to_string(target));
  EXPECT_EQ(evaluate("Window.getWindowsByName().length"), "2");
  // getChildren reaches past direct children: the grandchild follows the child.
  EXPECT_EQ(evaluate(wrap(target) + "var c = w.getChildren(); [c.length, c[0].caption, c[1].caption].join()"),
            "2,Child,Grandchild");
  // A created window is 200 by 20 and is parented to the main window.
  EXPECT_EQ(evaluate("var made = Window.create('Plain'); [made.width, made.height, made.parent.handle].join()"),
            "200,20," + std::to_string(host.main));
  EXPECT_EQ(evaluate("Window.create('NoSuchClass') === null"), "true");
  // No player window handle is set yet, so the player's window member reads undefined.
  EXPECT_EQ(evaluate("typeof FlashPlayer.window"), "undefined") << "no player";
  host.playerWindowHandle = child;
  EXPECT_EQ(evaluate("FlashPlayer.window.caption"), "Child");
}

// A glide is one placement per pixel along x (or y, when x stays), the
// delay apart on the clock.
TEST_F(WindowTest, Fly2GlidesAPixelAStep) {
  const WindowHandle window = makeWindow();
  const struct {
    const char* call;
    size_t placements;
    uint32_t elapsed;
    Rect end;
  } cases[] = {
      {"w.fly2(0, 0, 100, 50, 0)", 101, 0, Rect{0, 0, 200, 100}.offset(100, 50)},
      {"w.fly2(10, 20, 10, 15, 7)", 6, 35, Rect{10, 15, 210, 115}},
      {"w.fly2(10, 15, 10, 15, 7)", 0, 0, Rect{10, 15, 210, 115}},
      {"w.fly2(10, 15, 0, 0, -1)", 0, 0, Rect{10, 15, 210, 115}},
  };
  // fly2(0,0,100,50,0) runs along x from 0 to 100 with one placement per pixel, both ends
  // included, 101 in all. With x fixed at 10 it runs on y from 20 to 15: 6 placements with 7 ticks
  // between each, 35 in all. A glide to where the window already is, or with a negative delay,
  // places nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    own.clear();
    const uint32_t before = host.desktop.tickCount();
    evaluate(wrap(window) + c.call);
    EXPECT_EQ(std::count(own.begin(), own.end(), wm::kMove), static_cast<ptrdiff_t>(c.placements));
    // The delay is measured on the desktop's clock, so the glide does not depend on real time.
    EXPECT_EQ(host.desktop.tickCount() - before, c.elapsed);
    EXPECT_EQ(host.desktop.windowRect(window), c.end);
  }
}

TEST_F(WindowTest, FlyComesInFromBeyondTheWorkArea) {
  const WindowHandle window = makeWindow();
  const Rect area = host.desktop.workArea();
  own.clear();
  // The window ends with its bottom-right corner on the work area's. The 201 placements are one
  // per pixel of a 200-pixel run, both ends included.
  evaluate(wrap(window) + "w.fly(0, 2, true, 0)");  // to the bottom-right, diagonally
  EXPECT_EQ(host.desktop.windowRect(window), (Rect{area.right - 200, area.bottom - 100, area.right, area.bottom}));
  EXPECT_EQ(std::count(own.begin(), own.end(), wm::kMove), 201);
  // The window ends just above the work area with its left edge on the area's left.
  evaluate(wrap(window) + "w.fly(2, 1, false, 0)");  // out of the top-left, upwards
  EXPECT_EQ(host.desktop.windowRect(window), (Rect{area.left, area.top - 100, area.left + 200, area.top}));
}

TEST_F(WindowTest, HoverIsTrackedWhileAHandlerWantsIt) {
  const WindowHandle window = makeWindow();
  evaluate(wrap(window) +
           "var seen = [];\n"
           "w.onEnter = function() { seen.push('enter'); };\n"
           "w.onHover = function() { seen.push('hover'); };\n"
           "w.onLeave = function() { seen.push('leave'); };");
  host.desktop.setCursorPos({150, 100});
  // A move over the window with handlers set raises onEnter and takes mouse capture.
  host.desktop.sendMessage(window, wm::kMouseMove, 0, 0);
  EXPECT_EQ(host.desktop.capture(), window);
  // Each timer message checks the cursor: inside the window it raises onHover; once the cursor is
  // at 10,10, outside, it raises onLeave and releases capture.
  host.desktop.sendMessage(window, wm::kTimer, 100);
  host.desktop.setCursorPos({10, 10});
  host.desktop.sendMessage(window, wm::kTimer, 100);
  EXPECT_EQ(evaluate("seen.join()"), "enter,hover,leave");
  EXPECT_EQ(host.desktop.capture(), 0u);
  // Turned off by the private message, tracking leaves the mouse alone.
  host.desktop.sendMessage(window, 0x8291);
  host.desktop.setCursorPos({150, 100});
  host.desktop.sendMessage(window, wm::kMouseMove, 0, 0);
  EXPECT_EQ(evaluate("seen.length"), "3");
}

// Activation entering and leaving the application reaches every top-level
// window; moving between its own windows does not count.
TEST_F(WindowTest, ActivationOfTheApplicationIsAnnounced) {
  const WindowHandle first = makeWindow("First");
  const WindowHandle second = makeWindow("Second");
  evaluate(wrap(first) +
           "var seen = [];\n"
           "w.onActivate = function() { seen.push('activate'); };\n"
           "w.onDeactivate = function() { seen.push('deactivate'); };");
  // Foreground passing to second brings the application back and fires onActivate on first.
  // Passing from second to first stays inside the application and fires nothing. Each deactivation
  // fires onDeactivate.
  host.desktop.deactivateApplication();
  host.desktop.setForegroundWindow(second);
  host.desktop.setForegroundWindow(first);
  host.desktop.deactivateApplication();
  EXPECT_EQ(evaluate("seen.join()"), "deactivate,activate,deactivate");
}

// The handler sees the rectangle being dragged and may change it; the
// edge says which side or corner the user holds.
TEST_F(WindowTest, DragHandlersCorrectTheRectangle) {
  const WindowHandle window = makeWindow();
  evaluate(
      wrap(window) +
      "var seen = [];\n"
      "w.onMoving = function(edge, r) { seen.push('moving ' + edge + ' ' + r.left); r.top = 0; r.bottom = 100; };\n"
      "w.onSizing = function(edge, r) { seen.push('sizing ' + edge); r.right = r.left + 300; r.bottom = 'x'; };");
  // A drag that keeps the size counts as a move: onMoving sees edge 0 and left 120, and its top
  // and bottom take effect.
  ASSERT_TRUE(host.desktop.dragFrame(window, {120, 70, 320, 170}));
  EXPECT_EQ(host.desktop.windowRect(window), (Rect{120, 0, 320, 100}));
  // Moving the right and bottom edges reports sizing edge 8. The handler widens the frame to 300,
  // and its non-number bottom is ignored, so 150 stays.
  ASSERT_TRUE(host.desktop.dragFrame(window, {120, 0, 250, 150}));
  EXPECT_EQ(host.desktop.windowRect(window), (Rect{120, 0, 420, 150}));
  // Moving only the left edge reports edge 1.
  ASSERT_TRUE(host.desktop.dragFrame(window, {100, 0, 420, 150}));
  EXPECT_EQ(evaluate("seen.join()"), "moving 0 120,sizing 8,sizing 1");
}

TEST_F(WindowTest, AnimateShowsAndHidesOverItsTime) {
  const WindowHandle window = makeWindow();
  const struct {
    const char* call;
    const char* result;
    bool visible;
    uint32_t elapsed;
  } cases[] = {
      {"w.animate(200, $AW_BLEND)", "false", true, 0},  // already shown
      {"w.animate(200, $AW_HIDE | $AW_BLEND)", "true", false, 200},
      {"w.animate(100, $AW_SLIDE)", "false", false, 0},  // no direction
      {"w.animate(100, $AW_SLIDE | $AW_VER_POSITIVE)", "true", true, 100},
      {"w.animate(-1, $AW_HIDE | $AW_CENTER)", "false", true, 0},
      {"typeof w.animate('1', 2)", "undefined", true, 0},
  };
  // The cases run in order on one window. A blend show of a visible window refuses. A blend hide
  // takes its 200 ticks. A slide with no direction refuses, while a downward slide shows the
  // window over 100 ticks. A negative time refuses, and non-number arguments answer undefined.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    const uint32_t before = host.desktop.tickCount();
    EXPECT_EQ(evaluate(wrap(window) + c.call), c.result);
    EXPECT_EQ(host.desktop.isVisible(window), c.visible);
    EXPECT_EQ(host.desktop.tickCount() - before, c.elapsed);
  }
  // A child cannot fade.
  const WindowHandle child = makeWindow("Child", window);
  EXPECT_EQ(evaluate(wrap(child) + "w.animate(10, $AW_HIDE | $AW_BLEND)"), "false");
}

}  // namespace
}  // namespace plumet::hostobjects
