// A project folder started as "plumet --app" starts it, on the headless
// desktop with the player double: what the projector and host-object tests
// run.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pack/project_loader.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/player_double.h"
#include "projector/main_frame.h"
#include "projector/projector.h"
#include "support/files.h"
#include "support/movie_bytes.h"
#include "support/scoped.h"

namespace plumet::projector::fixture {

using namespace platform;
using plumet::test::readText;
using plumet::test::writeFile;

// A 550 x 400 movie with a dark blue background.
inline std::vector<uint8_t> helloMovie() {
  return plumet::test::storedMovie(
      plumet::test::movieBody(0, 11000, 0, 8000, plumet::test::backgroundColourTag(0x224488)));
}

// A project folder with a movie, started as plumet --app would start it.
struct App {
  explicit App(HeadlessOptions options = {.quiet = true}) : desktop(options) {
    writeFile(dir / "Application/movie.swf", helloMovie());
  }

  void project(const std::string& settings) {
    writeFile(dir / "project.ini", "registryKey = Plumet Tests\\Projector\nmainMovie = movie.swf\n" + settings);
  }
  void script(const std::string& name, const std::string& source) {
    writeFile(dir / ("scripts/" + name + ".ems"), source);
  }

  // Starts the project as plumet --app would; false when start-up ended.
  bool start(std::vector<std::string> arguments = {}) {
    pack::LoadedProject loaded = pack::loadProject(dir.path());
    loaded.resources.insert(loaded.resources.end(), extraResources.begin(), extraResources.end());
    package = std::make_unique<package::ApplicationPackage>(
        dir / "hello", package::ResourceDirectory::fromResources(loaded.resources), desktop);
    package->setApplicationFolder(loaded.applicationFolder);
    if (beforeStart) beforeStart();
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
  nlohmann::json windowReport(WindowHandle window) const {
    for (const nlohmann::json& w : report["windows"]) {
      if (w["handle"] == window) return w;
    }
    return nullptr;
  }
  // Pumps what is queued, as the loop would between two waits.
  void pump() { desktop.pumpMessages(); }

  plumet::test::TempDir dir;
  plumet::test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
  plumet::test::ScopedEnv temporary{"TMP", dir.path().string()};
  HeadlessPlatform desktop;
  std::unique_ptr<package::ApplicationPackage> package;
  std::unique_ptr<Projector> projector;
  std::function<void()> beforeStart;
  std::vector<package::Resource> extraResources;
  WindowHandle mainWindow = 0;
  nlohmann::json report;
  int status = -1;
};

}  // namespace plumet::projector::fixture
