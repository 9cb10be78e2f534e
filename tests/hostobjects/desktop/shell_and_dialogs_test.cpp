// Shell and Dialogs on the real desktop, as a script's user meets them: a
// program started by a script is found by its window, and a file chooser
// opened by a script takes what the user types.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hostobjects/host_objects_fixture.h"
#include "platform/desktop/desktop_platform.h"
#include "support/display.h"
#include "support/files.h"
#include "support/scoped.h"
#include "support/x11.h"

namespace plumet::hostobjects {
namespace {

class DesktopShellTest : public ::testing::Test {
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

}  // namespace
}  // namespace plumet::hostobjects
