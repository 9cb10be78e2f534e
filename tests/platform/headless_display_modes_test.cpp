/*
 * Checks the headless platform's display-mode control and its drive identification. A control is
 * created only when the platform has display modes; a mode changes screenSize only if it is
 * offered, and restoring or destroying the control brings the 1024x768 screen back.
 * displayModeCalls logs each step in order. identifyDrivesWith replaces drive lookup with a given
 * list, where nullopt entries and indexes outside the list both give no block.
 */
#include <gtest/gtest.h>

#include "platform/headless/headless_platform.h"
#include "support/identify_blocks.h"

namespace plumet::platform {
namespace {

TEST(HeadlessDisplayModes, OfferedModesResizeTheScreenUntilReleased) {
  HeadlessPlatform desktop{{.quiet = true}};
  auto display = desktop.createDisplayModeControl();
  ASSERT_TRUE(display);
  // 800x601 is not an offered mode, so it is refused and the screen keeps its size; 800x600 is
  // accepted later.
  EXPECT_FALSE(display->setDisplayMode({800, 601, 32}));
  EXPECT_EQ(desktop.screenSize(), (Size{1024, 768}));
  EXPECT_TRUE(display->setDisplayMode({640, 480, 16}));
  EXPECT_EQ(desktop.screenSize(), (Size{640, 480}));
  EXPECT_TRUE(display->restoreDisplayMode());
  EXPECT_EQ(desktop.screenSize(), (Size{1024, 768}));
  EXPECT_TRUE(display->setDisplayMode({800, 600, 32}));
  // Destroying the control puts the screen back and is logged as "release", not "restore".
  display.reset();
  EXPECT_EQ(desktop.screenSize(), (Size{1024, 768}));
  EXPECT_EQ(desktop.displayModeCalls(), (std::vector<std::string>{"create", "set 800x601x32", "set 640x480x16",
                                                                  "restore", "set 800x600x32", "release"}));
}

TEST(HeadlessDisplayModes, AScreenWithoutModesGivesNoControl) {
  // With no modes, not even a "create" is logged.
  HeadlessPlatform fixed{{.quiet = true, .displayModes = {}}};
  EXPECT_FALSE(fixed.createDisplayModeControl());
  EXPECT_TRUE(fixed.displayModeCalls().empty());
}

TEST(HeadlessDrives, InjectedBlocksStandInForTheMachinesDrives) {
  HeadlessPlatform desktop{{.quiet = true}};
  const IdentifyBlock flash = test::identifyFixture("compact_flash.bin");
  // Index 0 is nullopt, 1 is the flash block, and 2 lies beyond the two entries.
  desktop.identifyDrivesWith({std::nullopt, flash});
  EXPECT_FALSE(desktop.identifyDrive(0));
  EXPECT_EQ(desktop.identifyDrive(1), flash);
  EXPECT_FALSE(desktop.identifyDrive(2));
  EXPECT_FALSE(desktop.identifyDrive(-1));
}

}  // namespace
}  // namespace plumet::platform
