/*
 * Tests the script DirectX object against the headless desktop's display-mode log. In that log
 * each step on the underlying control is a string such as "create", "cooperate N", "set WxHxD",
 * "restore" or "release". Tests compare the log to exact sequences, so their order is part of what
 * is checked. It covers when a control is created and its cooperative level set, what restore
 * undoes, and how destroying the engine hands the screen back.
 */
#include <gtest/gtest.h>

#include "hostobjects/host_objects_fixture.h"

namespace plumet::hostobjects {
namespace {

using Calls = std::vector<std::string>;

class DirectXTest : public HostObjectsTest {
 protected:
  const Calls& calls() const { return host.desktop.displayModeCalls(); }
};

TEST_F(DirectXTest, BadArgumentsCreateNothing) {
  // Each script is refused before any control exists: too few arguments, a double, a string, and a
  // width that equals 800 only after cutting to 32 bits (4294968096 is 2^32 + 800).
  const char* scripts[] = {
      "DirectX.setDisplayMode(800, 600)", "DirectX.setDisplayMode(800.0, 600, 16)",
      "DirectX.setDisplayMode('800', 600, 16)",
      "DirectX.setDisplayMode(4294968096, 600, 16)",  // 800 beyond 32 bits
  };
  for (const char* script : scripts) EXPECT_EQ(evaluate(script), "false") << script;
  // restore with nothing set still answers true and logs nothing.
  EXPECT_EQ(evaluate("DirectX.restore()"), "true");
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(evaluate("DirectX.toString()"), "[object DirectX]");
}

TEST_F(DirectXTest, CanSetDisplayModeLeavesNoControlBehind) {
  EXPECT_EQ(evaluate("DirectX.canSetDisplayMode()"), "true");
  // The probe makes its own control and releases it, so restore afterwards has nothing to undo.
  EXPECT_EQ(calls(), (Calls{"create", "release"}));
  EXPECT_EQ(evaluate("DirectX.restore()"), "true");
  EXPECT_EQ(calls(), (Calls{"create", "release"}));
}

TEST_F(DirectXTest, ExclusiveModeIsAskedOnceUntilRestored) {
  EXPECT_EQ(evaluate("DirectX.setDisplayMode(800, 600, 16)"), "true");
  // The mode is tried and logged but answers false. The control is kept, and the next set uses it
  // without another cooperate.
  EXPECT_EQ(evaluate("DirectX.setDisplayMode(1280, 1024, 32)"), "false");
  EXPECT_EQ(evaluate("DirectX.setDisplayMode(640, 480, 32)"), "true");
  EXPECT_EQ(host.desktop.screenSize(), (platform::Size{640, 480}));
  // With a control already held, the probe adds nothing to the log.
  EXPECT_EQ(evaluate("DirectX.canSetDisplayMode()"), "true");
  EXPECT_EQ(evaluate("DirectX.restore()"), "true");
  // 1024x768 is the desktop's starting size, which restore brings back.
  EXPECT_EQ(host.desktop.screenSize(), (platform::Size{1024, 768}));
  // After restore, a new set asks for the cooperative level again (the second "cooperate 17") but
  // reuses the control, with no second "create".
  EXPECT_EQ(evaluate("DirectX.setDisplayMode(800, 600, 32)"), "true");
  EXPECT_EQ(calls(), (Calls{"create", "cooperate 17", "set 800x600x16", "set 1280x1024x32", "set 640x480x32",
                            "cooperate 8", "restore", "cooperate 17", "set 800x600x32"}));
}

TEST_F(DirectXTest, TheEnginesEndGivesTheScreenBack) {
  EXPECT_EQ(evaluate("DirectX.setDisplayMode(800, 600, 16)"), "true");
  // Destroying the engine puts the screen back, logging "cooperate 1" and then "release".
  traced.engine.reset();
  EXPECT_EQ(host.desktop.screenSize(), (platform::Size{1024, 768}));
  EXPECT_EQ(calls(), (Calls{"create", "cooperate 17", "set 800x600x16", "cooperate 1", "release"}));
}

}  // namespace
}  // namespace plumet::hostobjects
