#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host_objects_fixture.h"
#include "script/runtime/collector.h"

namespace plumet::hostobjects {
namespace {

using platform::Point;
using platform::Rect;

// The headless work area is 1024 x 728; the main window's 200 x 100 frame
// starts at 100,50, so its centre may range over 100..924 x 50..678.
constexpr int kWidth = 200, kHeight = 100;
constexpr int kRightmost = 1024 - kWidth, kLowest = 728 - kHeight;

class DesktopToyTest : public HostObjectsTest {
 protected:
  DesktopToyTest() {
    host.desktop.registerWindowClass({"Plain", nullptr});
    platform::WindowCreation creation;
    creation.className = "Plain";
    creation.style = platform::ws::kVisible;
    creation.x = 100;
    creation.y = 50;
    creation.width = kWidth;
    creation.height = kHeight;
    host.main = host.desktop.createWindow(creation);
    evaluate(
        "var stops = [];"
        "DesktopToy.onStop = function(left, top) { stops.push(left + ',' + top + (this === DesktopToy ? '' : '?')); "
        "};");
  }
  // The toy's ticks, 10 ms of the virtual clock apart, as the projector
  // passes its interval's ticks on; stops early once the toy stopped.
  void tick(int count) {
    for (int i = 0; i < count && running(); ++i) {
      host.desktop.advanceClock(10);
      EXPECT_TRUE(fireInterval(*traced.engine, host.intervals.size()));
    }
  }
  bool running() const { return !host.intervals.empty() && !std::ranges::count(host.stopped, host.intervals.size()); }
  Point corner() const {
    const Rect frame = host.desktop.windowRect(host.main);
    return {frame.left, frame.top};
  }
  std::string stops() { return evaluate("stops.join(' ')"); }
};

TEST_F(DesktopToyTest, FlyingRightStopsAtTheWorkAreasEdge) {
  // Started just before the millisecond clock wraps: the steps still take
  // 10 ms each.
  host.desktop.advanceClock(UINT32_MAX - 25);
  evaluate("DesktopToy.act(100, 0, 0, 0, 0)");
  EXPECT_EQ(host.intervals, std::vector<uint32_t>{10});
  tick(100);
  // 100 pixels a second.
  EXPECT_NEAR(corner().x, 200, 1);
  EXPECT_EQ(corner().y, 50);
  EXPECT_EQ(stops(), "");
  tick(1000);
  EXPECT_FALSE(running());
  EXPECT_EQ(corner(), (Point{kRightmost, 50}));
  EXPECT_EQ(stops(), "824,50");
}

// Where a bounce sends the window, and how fast: each case flies a while
// and then measures the next second.
TEST_F(DesktopToyTest, BouncesWithoutLossReflectTheMotionAtItsSpeed) {
  const struct {
    Point start;
    const char* act;
    int ticksBefore;
    Point movedInASecond;
  } cases[] = {
      // Down-right at 100 px/s: the bottom, reached after 8.2 s, turns it up.
      {{100, 50}, "DesktopToy.act(100, 45, 0, 0, 0, true)", 900, {71, -71}},
      // Half a pixel a tick: the right edge after 14.5 s turns it back.
      {{100, 50}, "DesktopToy.act(50, 0, 0, 0, 0, 'yes')", 1500, {-50, 0}},
      // 500 pixels from either edge: into the corner after 7.1 s and out
      // the way it came.
      {{kRightmost - 500, kLowest - 500}, "DesktopToy.act(100, 45, 0, 0, 0, true)", 800, {-71, -71}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.act);
    host.desktop.setWindowPos(host.main, 0, c.start.x, c.start.y, 0, 0, platform::swp::kNoSize);
    evaluate(c.act);
    tick(c.ticksBefore);
    const Point before = corner();
    tick(100);
    EXPECT_NEAR(corner().x - before.x, c.movedInASecond.x, 1);
    EXPECT_NEAR(corner().y - before.y, c.movedInASecond.y, 1);
    EXPECT_TRUE(running()) << "bounces without loss go on";
    evaluate("DesktopToy.stop(); stops = []");
  }
}

TEST_F(DesktopToyTest, AFallComesToRestOnTheBottomLosingEnergyAtEachBounce) {
  evaluate("DesktopToy.act(0, 0, 200, 90, 20, true)");
  // The heights the window rises to after each bounce.
  std::vector<int> rises;
  int previous = corner().y, highest = 0;
  bool rising = false;
  for (int i = 0; i < 10000 && running(); ++i) {
    tick(1);
    const int y = corner().y;
    if (y < previous && !rising) {
      rising = true;
      highest = y;
    }
    highest = std::min(highest, y);
    if (rising && y > previous) {
      rises.push_back(kLowest - highest);
      rising = false;
    }
    previous = y;
  }
  EXPECT_FALSE(running());
  EXPECT_EQ(stops(), "100," + std::to_string(kLowest));
  ASSERT_GE(rises.size(), 3u);
  // Fallen 578 pixels; each bounce keeps sqrt(0.8) of the speed, so 80% of
  // the height.
  EXPECT_NEAR(rises[0], 0.8 * 578, 5);
  EXPECT_NEAR(rises[1], 0.8 * rises[0], 5);
}

// A loss beyond all the energy there is leaves none: the window stays where
// it hit, instead of flying off with a speed that is no number.
TEST_F(DesktopToyTest, ALossOfMoreThanEverythingLeavesTheWindowAtTheEdge) {
  evaluate("DesktopToy.act(100, 0, 0, 0, 150, true)");
  tick(2000);
  EXPECT_EQ(corner(), (Point{kRightmost, 50}));
}

TEST_F(DesktopToyTest, ActWantsFiveIntegers) {
  for (const char* act : {"DesktopToy.act(1, 2, 3, 4)", "DesktopToy.act(100, 0, 0, 0, 0.5)",
                          "DesktopToy.act('100', 0, 0, 0, 0)", "DesktopToy.act()"}) {
    EXPECT_EQ(evaluate("typeof " + std::string(act)), "undefined") << act;
  }
  EXPECT_TRUE(host.intervals.empty());
  EXPECT_EQ(stops(), "");
}

// Starting again stops the motion first, onStop included; stop stops.
TEST_F(DesktopToyTest, StartingWhileMovingStopsFirst) {
  evaluate("DesktopToy.act(100, 0, 0, 0, 0)");
  tick(10);
  evaluate("DesktopToy.followCursor = true");
  EXPECT_EQ(host.stopped, std::vector<uintptr_t>{1});
  EXPECT_EQ(stops(), "110,50");
  EXPECT_EQ(evaluate("DesktopToy.followCursor"), "true");
  evaluate("DesktopToy.act(100, 0, 0, 0, 0)");
  EXPECT_EQ(evaluate("DesktopToy.followCursor"), "false");
  EXPECT_EQ(evaluate("DesktopToy.stop(); stops.length"), "3");
  EXPECT_FALSE(running());
}

// onStop may start the next motion itself; the call that stopped the last
// one still starts its own, and no tick is left running beside it.
TEST_F(DesktopToyTest, AMotionStartedByOnStopGivesWay) {
  evaluate(
      "DesktopToy.onStop = function() { if (stops.push('x') == 1) DesktopToy.act(100, 180, 0, 0, 0); };"
      "DesktopToy.act(100, 0, 0, 0, 0); DesktopToy.act(100, 90, 0, 0, 0);");
  EXPECT_EQ(host.intervals.size(), 3u);
  EXPECT_EQ(host.stopped, (std::vector<uintptr_t>{1, 2}));
  tick(10);
  EXPECT_EQ(corner(), (Point{100, 60})) << "the later call's motion, downwards";
}

TEST_F(DesktopToyTest, FollowingDriftsAPixelATickTowardsTheCursorWithinTheWorkArea) {
  const struct {
    Point start, cursor;
    Point after10;
  } cases[] = {
      {{100, 50}, {600, 400}, {110, 60}},
      // The centre (200,100) level with the cursor stays level.
      {{100, 50}, {0, 100}, {90, 50}},
      {{kRightmost, kLowest}, {1023, 767}, {kRightmost, kLowest}},
      {{0, 0}, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start.x) + "," + std::to_string(c.start.y));
    host.desktop.setWindowPos(host.main, 0, c.start.x, c.start.y, 0, 0, platform::swp::kNoSize);
    host.desktop.setCursorPos(c.cursor);
    evaluate("DesktopToy.followCursor = 1");
    tick(10);
    EXPECT_EQ(corner(), c.after10);
    EXPECT_TRUE(running()) << "following never ends by itself";
    evaluate("DesktopToy.followCursor = false");
    EXPECT_FALSE(running());
    EXPECT_EQ(stops(), std::to_string(c.after10.x) + "," + std::to_string(c.after10.y));
    evaluate("stops = []");
  }
}

TEST_F(DesktopToyTest, MembersKeepOnlyValuesOfTheirKind) {
  const struct {
    const char* script;
    const char* expected;
  } cases[] = {
      {"String(DesktopToy)", "[object DesktopToy]"},
      {"DesktopToy === _DesktopToy_", "true"},
      {"typeof DesktopToy.spriteBounds", "string"},
      {"DesktopToy.spriteBounds", ""},
      {"DesktopToy.spriteInfoFrame", ""},
      {"DesktopToy.spriteBounds = '_root.ball'; DesktopToy.spriteBounds = 5; DesktopToy.spriteBounds", "_root.ball"},
      {"DesktopToy.spriteInfoFrame = 'measure'; DesktopToy.spriteInfoFrame = null; DesktopToy.spriteInfoFrame",
       "measure"},
      {"var f = DesktopToy.onStop; DesktopToy.onStop = 'later'; DesktopToy.onStop === f", "true"},
      {"DesktopToy.followCursor", "false"},
      {"typeof DesktopToy.stop()", "undefined"},
  };
  for (const auto& c : cases) EXPECT_EQ(evaluate(c.script), c.expected) << c.script;
  // The player host is told each pair as it changes.
  EXPECT_EQ(host.sprites,
            (std::vector<std::pair<std::string, std::string>>{{"_root.ball", ""}, {"_root.ball", "measure"}}));
}

TEST_F(DesktopToyTest, OnStopOutlivesACollection) {
  evaluate("DesktopToy.onStop = function(left, top) { trace('stopped at ' + left + ',' + top); };");
  script::collectGarbage(*traced.engine);
  evaluate("DesktopToy.stop()");
  EXPECT_EQ(traced.lines, std::vector<std::string>{"stopped at 100,50"});
}

// The tick belongs to the engine whose onStop it would call.
TEST_F(DesktopToyTest, TheTickEndsWithTheEngine) {
  evaluate("DesktopToy.followCursor = true");
  traced.engine.reset();
  EXPECT_EQ(host.stopped, std::vector<uintptr_t>{1});
}

}  // namespace
}  // namespace plumet::hostobjects
