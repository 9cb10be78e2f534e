/*
 * Tests the display-mode control against a live X server. The fixture opens the display named by
 * DISPLAY and picks the first output driven by a CRTC. It adds 800x600 and 640x480 modes to that
 * output through RandR and removes them in TearDown. The tests switch modes, compare the root
 * window's geometry after each step and check what the size callback was told. A forked child that
 * switches and is then killed shows the screen gets its size back; eventuallyOriginal polls for
 * this because the test process does not do the restoring.
 */
#include "platform/desktop/display_modes.h"

// GoogleTest before Xlib, whose macros clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
// clang-format on
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/desktop_platform.h"
#include "support/display.h"

namespace plumet::platform::desktop {
namespace {

// The X server's screen with two extra modes on the output that shows it;
// they are taken away again afterwards.
class DisplayModesTest : public ::testing::Test {
 protected:
  // Either skip leaves modes_ empty; the first one also leaves x_ null, which is how TearDown
  // knows there is nothing to close.
  void SetUp() override {
    const char* name = std::getenv("DISPLAY");
    if (!name || !(x_ = XOpenDisplay(name))) GTEST_SKIP() << "no display to open";
    displayName_ = name;
    root_ = DefaultRootWindow(x_);
    // Recorded before any mode is added or chosen: every restore in the tests is compared with it.
    original_ = screenSize();
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x_, root_);
    // The loop stops at the first output that has a CRTC, because output_ then becomes non-zero.
    for (int i = 0; i < resources->noutput && !output_; ++i) {
      XRROutputInfo* info = XRRGetOutputInfo(x_, resources, resources->outputs[i]);
      if (info->crtc) output_ = resources->outputs[i];
      XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(resources);
    if (!output_) GTEST_SKIP() << "the X server shows no output";
    for (const Size size : {Size{800, 600}, Size{640, 480}}) addMode(size);
  }
  // Each added mode is detached from the output before it is destroyed.
  void TearDown() override {
    if (!x_) return;
    for (const RRMode mode : modes_) {
      XRRDeleteOutputMode(x_, output_, mode);
      XRRDestroyMode(x_, mode);
    }
    XCloseDisplay(x_);
  }

  // Builds a mode with fixed blanking and a dot clock of 60 times the totals. For example, 800x600
  // gives hTotal 960, vTotal 630 and dotClock 60 * 960 * 630 = 36288000.
  void addMode(Size size) {
    std::string name = std::to_string(size.width) + "x" + std::to_string(size.height) + "_plumet";
    XRRModeInfo info{};
    info.width = static_cast<unsigned>(size.width);
    info.height = static_cast<unsigned>(size.height);
    info.dotClock = 60UL * static_cast<unsigned long>((size.width + 160) * (size.height + 30));
    info.hTotal = static_cast<unsigned>(size.width + 160);
    info.vTotal = static_cast<unsigned>(size.height + 30);
    info.hSyncStart = info.width + 16;
    info.hSyncEnd = info.width + 96;
    info.vSyncStart = info.height + 3;
    info.vSyncEnd = info.height + 7;
    // The name string lives to the end of addMode, past the create request that carries it.
    info.name = name.data();
    info.nameLength = static_cast<unsigned>(name.size());
    const RRMode mode = XRRCreateMode(x_, root_, &info);
    XRRAddOutputMode(x_, output_, mode);
    // The sync makes the mode exist on the server before other connections, such as the one
    // openDisplayModes opens, look for it.
    XSync(x_, False);
    // Only modes actually created are recorded, so TearDown removes exactly these.
    modes_.push_back(mode);
  }

  // The root window's geometry is the screen size, so it changes with each mode switch.
  Size screenSize() {
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(x_, root_, &root, &x, &y, &width, &height, &border, &depth);
    return {static_cast<int>(width), static_cast<int>(height)};
  }

  // The watcher works on its own time.
  bool eventuallyOriginal() {
    // Up to 500 tries 10 ms apart, about five seconds in all.
    for (int i = 0; i < 500; ++i) {
      if (screenSize() == original_) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  Display* x_ = nullptr;
  std::string displayName_;
  Window root_ = 0;
  RROutput output_ = 0;
  std::vector<RRMode> modes_;
  Size original_;
};

// A 16-bit depth and an 1000x999 size with no matching mode both fail without a switch. A second
// restore succeeds but changes nothing. Destroying the control restores the mode as a restore call
// does.
TEST_F(DisplayModesTest, SwitchesRestoresAndReleases) {
  std::vector<Size> announced;
  auto display = openDisplayModes(displayName_, [&](Size size) { announced.push_back(size); });
  ASSERT_TRUE(display);
  EXPECT_TRUE(display->setCooperativeLevel(0, kCooperativeExclusive | kCooperativeFullScreen));
  EXPECT_TRUE(display->setDisplayMode({800, 600, 32}));
  EXPECT_EQ(screenSize(), (Size{800, 600}));
  EXPECT_FALSE(display->setDisplayMode({640, 480, 16}));  // X keeps its depth
  EXPECT_FALSE(display->setDisplayMode({1000, 999, 32}));
  EXPECT_TRUE(display->restoreDisplayMode());
  EXPECT_EQ(screenSize(), original_);
  EXPECT_TRUE(display->restoreDisplayMode());
  EXPECT_TRUE(display->setDisplayMode({640, 480, 24}));
  EXPECT_EQ(screenSize(), (Size{640, 480}));
  display.reset();
  EXPECT_EQ(screenSize(), original_);
  // Only real changes are announced: the two failed switches and the second restore add nothing.
  EXPECT_EQ(announced, (std::vector<Size>{{800, 600}, original_, {640, 480}, original_}));
}

// The platform's own idea of the screen size must follow the switch and the restore done when the
// control is destroyed.
TEST_F(DisplayModesTest, TheModelsScreenFollows) {
  PLUMET_REQUIRE_DISPLAY();
  DesktopPlatform desktop;
  auto display = desktop.createDisplayModeControl();
  ASSERT_TRUE(display);
  EXPECT_TRUE(display->setDisplayMode({800, 600, 32}));
  EXPECT_EQ(desktop.screenSize(), (Size{800, 600}));
  display.reset();
  EXPECT_EQ(desktop.screenSize(), original_);
}

// Each signal gets a fresh pipe and child, through which the child reports whether its switch
// succeeded.
TEST_F(DisplayModesTest, AProcessEndedBySignalGivesItsModeBack) {
  for (const int signal : {SIGKILL, SIGTERM, SIGABRT}) {
    SCOPED_TRACE(signal);
    int changed[2];
    ASSERT_EQ(pipe(changed), 0);
    const pid_t child = fork();
    if (child == 0) {
      // No core file for the SIGABRT round.
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      auto display = openDisplayModes(displayName_);
      const char done = display && display->setDisplayMode({800, 600, 32}) ? 1 : 0;
      (void)!write(changed[1], &done, 1);
      // The child never exits by itself, so only the signal ends it.
      for (;;) pause();
    }
    // With the parent's write end closed, the read gets 0 rather than blocking if the child dies
    // before writing.
    close(changed[1]);
    char done = 0;
    ASSERT_EQ(read(changed[0], &done, 1), 1);
    close(changed[0]);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(screenSize(), (Size{800, 600}));
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    // The restore comes from another process, so it is polled for rather than checked at once.
    EXPECT_TRUE(eventuallyOriginal());
  }
}

}  // namespace
}  // namespace plumet::platform::desktop
