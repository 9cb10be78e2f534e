// Host objects on the real desktop, as a script's user meets them: a
// program started by a script is found by its window, a file chooser opened
// by a script takes what the user types, and a video plays in the window
// the script placed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hostobjects/host_objects_fixture.h"
#include "platform/desktop/desktop_platform.h"
#include "support/display.h"
#include "support/files.h"
#include "support/media_files.h"
#include "support/scoped.h"
#include "support/x11.h"

namespace plumet::hostobjects {
namespace {

class DesktopHostObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PLUMET_REQUIRE_DISPLAY();
    desktop = std::make_unique<platform::desktop::DesktopPlatform>();
    host.realDesktop = desktop.get();
    script::EngineOptions options;
    options.registerHostObjects = [this](script::Engine& engine) { registerHostObjects(engine, host); };
    traced.emplace(options);
  }
  void TearDown() override {
    traced.reset();
    desktop.reset();
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
  }
  std::string evaluate(std::string_view source) {
    if (!script::runSourceText(*traced->engine, source)) return "failed: " + script::engineMessage(*traced->engine);
    return script::toAnsi(*traced->engine, script::engineResult(*traced->engine));
  }

  // The file chooser keeps its view settings; not in the user's own.
  test::ScopedEnv settings{"GSETTINGS_BACKEND", "memory"};
  test::XClient x;
  RecordingHost host;
  std::unique_ptr<platform::desktop::DesktopPlatform> desktop;
  std::optional<test::TracedEngine> traced;
};

using DesktopShellTest = DesktopHostObjectsTest;

// A plain X program says nothing of its process on its window; the X
// server still knows whose window it is. It then takes the position asked.
TEST_F(DesktopShellTest, RunHandsBackTheNewProgramsWindowWhereItWasAsked) {
  ASSERT_EQ(x.findByTitle("Shell note"), 0u);
  EXPECT_EQ(evaluate("var w = Shell.run('xmessage -timeout 30 -title \"Shell note\" \"hello there\"', 5, 40, 50);"
                     "[w.caption, w.left, w.top].join()"),
            "Shell note,40,50");
  const Window shown = x.findByTitle("Shell note");
  ASSERT_NE(shown, 0u);
  EXPECT_EQ(evaluate("w.handle"), std::to_string(shown));
  // Inside the window's X border.
  EXPECT_GE(x.rootGeometry(shown).left, 40);
  EXPECT_LE(x.rootGeometry(shown).left, 42);
  evaluate("w.close()");
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = x.findByTitle("Shell note") == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(gone);
}

// A program that shows no window is not waited for once it ended.
TEST_F(DesktopShellTest, RunOfAProgramWithoutAWindowAnswersNullWhenItEnds) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(evaluate("Shell.run('true') === null"), "true");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The user names a file in the chooser's location field; the filter shows
// the text files whatever the case of their extension.
TEST_F(DesktopShellTest, FileOpenAnswersTheFileTheUserTyped) {
  test::TempDir dir;
  test::writeFile(dir / "alpha.TXT", "a");
  test::writeFile(dir / "beta.txt", "b");
  std::thread user([] {
    test::XClient typist;
    for (int i = 0; i < 200 && !typist.findByTitle("Open"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    typist.type(XK_l, {XK_Control_L});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const KeySym key : {XK_b, XK_e, XK_t, XK_a, XK_period, XK_t, XK_x, XK_t}) typist.type(key);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    typist.type(XK_Return);
  });
  const std::string chosen = evaluate("Dialogs.fileOpen('Text files|*.txt|', 'txt', '" + dir.folder() + "')");
  user.join();
  EXPECT_EQ(chosen, (dir / "beta.txt").string());
}

// The folder the script suggests opens, and is chosen as the user confirms it.
TEST_F(DesktopShellTest, BrowseAnswersTheFolderTheUserConfirms) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "inner");
  std::thread user([] {
    test::XClient typist;
    for (int i = 0; i < 200 && !typist.findByTitle("Pick a folder"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    typist.type(XK_s, {XK_Alt_L});  // the Select button
  });
  const std::string chosen = evaluate("Dialogs.browse('Pick a folder', '" + (dir / "inner").string() + "')");
  user.join();
  EXPECT_EQ(chosen, (dir / "inner").string() + "/");
}

class DesktopMciTest : public DesktopHostObjectsTest {
 protected:
  void SetUp() override {
    DesktopHostObjectsTest::SetUp();
    if (IsSkipped()) return;
    desktop->registerWindowClass({"Main", nullptr});
    host.main = desktop->createWindow({.className = "Main",
                                       .title = "Video stage",
                                       .style = platform::ws::kOverlappedWindow | platform::ws::kVisible,
                                       .x = 100,
                                       .y = 100,
                                       .width = 320,
                                       .height = 240});
  }
  // Whether the screen shows the video's red at the client point of the
  // playback window within a few seconds.
  bool showsRedAt(platform::Point client) {
    const platform::WindowHandle playback = desktop->childWindows(host.main).at(0);
    for (int i = 0; i < 250; ++i) {
      desktop->pumpMessages();
      const platform::Point screen = desktop->clientToScreen(playback, client);
      if (isRed(x.pixel(screen.x, screen.y))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Red as a JPEG frame of it comes out.
  static bool isRed(uint32_t pixel) {
    return (pixel >> 16) > 0xD0 && ((pixel >> 8) & 0xFF) < 0x40 && (pixel & 0xFF) < 0x40;
  }
  int mappedTopLevelWindows() {
    int count = 0;
    for (const Window window : x.topLevelWindows()) count += x.isMapped(window);
    return count;
  }
};

// The picture shows inside the playback window where the script put it,
// from the first frame on, and no window of the video sink's own appears.
TEST_F(DesktopMciTest, AVideoPlaysInsideThePlaybackWindow) {
  test::TempDir dir;
  ASSERT_TRUE(test::writeVideo(dir / "red.avi", "red"));
  desktop->pumpMessages();
  const int windowsBefore = mappedTopLevelWindows();
  EXPECT_EQ(evaluate("var v = new MCI(); v.left = 40; v.top = 50; v.fileName = '" + (dir / "red.avi").string() +
                     "'; v.command = 'open'; v.error"),
            "false");
  EXPECT_TRUE(showsRedAt({32, 24}));
  EXPECT_EQ(evaluate("v.command = 'play'; v.error"), "false");
  EXPECT_TRUE(showsRedAt({5, 5}));
  EXPECT_EQ(mappedTopLevelWindows(), windowsBefore);
  const platform::Point outside = desktop->clientToScreen(host.main, {20, 20});
  EXPECT_FALSE(isRed(x.pixel(outside.x, outside.y)));
  // Destroyed under the playing video, the window takes the video with it.
  desktop->destroyWindow(desktop->childWindows(host.main).at(0));
  EXPECT_EQ(evaluate("v.command = 'close'; v.error"), "false");
}

}  // namespace
}  // namespace plumet::hostobjects
