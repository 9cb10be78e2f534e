// The projector on the headless desktop: start-up and exit as the desktop
// and the player saw them, the main window's settings, its input filters,
// context menu and closing sequence.
#include "projector/projector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pack/project_loader.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/player_double.h"
#include "platform/region_data.h"
#include "projector/main_frame.h"
#include "support/files.h"
#include "support/movie_bytes.h"
#include "support/scoped.h"

namespace plumet::projector {
namespace {

using namespace platform;
using nlohmann::json;
using test::readText;
using test::writeFile;

// A 550 x 400 movie with a dark blue background.
std::vector<uint8_t> helloMovie() {
  return test::storedMovie(test::movieBody(0, 11000, 0, 8000, test::backgroundColourTag(0x224488)));
}

class ProjectorTest : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(dir / "Application/movie.swf", helloMovie()); }

  void project(const std::string& settings) {
    writeFile(dir / "project.ini", "registryKey = Plumet Tests\\Projector\nmainMovie = movie.swf\n" + settings);
  }
  void script(const std::string& name, const std::string& source) {
    writeFile(dir / ("scripts/" + name + ".ems"), source);
  }

  // Starts the project as plumet --app would; false when start-up ended.
  bool start(std::vector<std::string> arguments = {}) {
    pack::LoadedProject loaded = pack::loadProject(dir.path());
    package = std::make_unique<package::ApplicationPackage>(
        dir / "hello", package::ResourceDirectory::fromResources(loaded.resources), desktop);
    package->setApplicationFolder(loaded.applicationFolder);
    ProjectorOptions options;
    options.arguments = std::move(arguments);
    options.tracePath = (dir / "trace.txt").string();
    options.beforeTeardown = [this](WindowHandle window) {
      mainWindow = window;
      report = desktop.report(window);
    };
    projector = std::make_unique<Projector>(desktop, *package, options);
    return projector->start();
  }

  // Runs the loop until the application closes; answers the exit status.
  int finish() {
    status = projector->finish();
    if (report.is_null()) report = desktop.report(0);
    return status;
  }

  int run(std::vector<std::string> arguments = {}) {
    if (start(std::move(arguments))) {
      EXPECT_TRUE(desktop.postMessage(projector->mainFrame()->window(), wm::kClose));
      desktop.run();
    }
    return finish();
  }

  WindowHandle frame() const { return projector->mainFrame()->window(); }
  PlayerDouble& player() const { return *desktop.player(); }
  std::string trace() const { return readText(dir / "trace.txt"); }
  json windowReport(WindowHandle window) const {
    for (const json& w : report["windows"]) {
      if (w["handle"] == window) return w;
    }
    return nullptr;
  }
  // Pumps what is queued, as the loop would between two waits.
  void pump() { desktop.pumpMessages(); }

  test::TempDir dir;
  test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
  test::ScopedEnv temporary{"TMP", dir.path().string()};
  HeadlessPlatform desktop{{.quiet = true}};
  std::unique_ptr<package::ApplicationPackage> package;
  std::unique_ptr<Projector> projector;
  WindowHandle mainWindow = 0;
  json report;
  int status = -1;
};

TEST_F(ProjectorTest, StartsShowsTheMovieInItsWindowAndCleansUp) {
  project(
      "caption = Hello\nborderStyle = $BSSINGLE\nborderIcons = $BIMINIMIZE | $BISYSTEMMENU\n"
      "scaleMode = $SMSHOWALL\nwindowSize = $SSCUSTOMIZED\ncustomWidth = 550\ncustomHeight = 400\n"
      "pos = $ASSCREENCENTER\nbAutoPlay = true\n");
  script("initialize", "trace(\"initialized\"); true;");
  ASSERT_TRUE(start());
  const std::string runFolder = package->runFolder();
  EXPECT_TRUE(std::filesystem::exists(runFolder));
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(trace(), "initialized\r\n");

  const json window = windowReport(mainWindow);
  EXPECT_EQ(window["title"], "Hello");
  EXPECT_EQ(window["frame"], json({237, 184, 787, 584}));
  EXPECT_EQ(window["client"], json({240, 207, 784, 581}));
  EXPECT_EQ(window["style"].get<uint32_t>() & ~ws::kVisible, ws::kCaption | ws::kSysMenu | ws::kMinimizeBox);
  EXPECT_EQ(window["exStyle"], ws_ex::kAppWindow);
  EXPECT_TRUE(window["visible"]);
  EXPECT_NE(window["owner"], 0) << "owned by the hidden owner window";

  const json operations = report["player"]["operations"];
  ASSERT_GE(operations.size(), 3u);
  EXPECT_EQ(operations[0], "put_Playing(true)");
  EXPECT_EQ(operations[1], "put_Movie(" + runFolder + "_extra/movie.swf)");
  EXPECT_EQ(operations[2], "put_ScaleMode(0)");
  EXPECT_EQ(report["player"]["width"], 550);
  EXPECT_EQ(report["player"]["height"], 400);
  EXPECT_FALSE(std::filesystem::exists(runFolder)) << "the run folder goes at exit";
}

}  // namespace
}  // namespace plumet::projector
