// An engine with the host objects registered over a recording context: what
// the objects ask of the projector, answered and written down.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostobjects/host_context.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/player_double.h"
#include "script/library/script_runner.h"
#include "script/runtime/conversions.h"
#include "support/scoped.h"
#include "support/script_engine.h"

namespace plumet::hostobjects {

class RecordingHost final : public HostContext {
 public:
  void addMovieFunction(script::Engine&, std::string_view name) override { movieFunctions.emplace_back(name); }
  std::filesystem::path executable() const override { return "/apps/My App/run me"; }
  std::string additionalFile(std::string_view entry) override {
    if (entry.empty()) return "/run/top/";
    return entry == "data.txt" ? "/run/top/data.txt" : "";
  }
  std::vector<std::string> movieNames() const override { return {"a.swf", "b.swf"}; }
  platform::ProfileStore* profileStore() override { return &store; }
  const package::DataKeys& dataKeys() const override { return keys; }
  void runScript(std::string_view name) override { scriptsRun.emplace_back(name); }
  bool processMessages() override { return true; }
  uintptr_t startInterval(uint32_t milliseconds) override {
    intervals.push_back(milliseconds);
    return intervals.size();
  }
  void stopInterval(uintptr_t id) override { stopped.push_back(id); }
  package::Settings& settings() override { return record; }
  // No windows here: the projector's tests see the members act on them.
  // The desktop tests hand the real desktop in instead.
  platform::Platform& platform() override { return realDesktop ? *realDesktop : desktop; }
  platform::WindowHandle mainWindow() const override { return main; }
  platform::WindowHandle playerWindow() const override { return playerWindowHandle; }
  platform::PlayerControl* player() override { return playerDouble.get(); }
  std::optional<platform::Size> movieSize() const override { return stage; }
  std::string runFolder() const override { return (dir / "").string(); }
  std::string attachmentsFolder() override { return attachments; }
  void setCustomCursor(platform::CursorHandle cursor) override { customCursors.push_back(cursor); }
  void setDragRegion(std::optional<platform::Region> region) override { dragRegions.push_back(std::move(region)); }
  bool traceToFile(const std::optional<std::filesystem::path>& path) override {
    traceFiles.push_back(path);
    return true;
  }
  bool regionTransparency() const override { return regionTransparent; }
  void setRegionTransparency(bool on) override { regionTransparent = on; }
  void setSprite(const std::string& path, const std::string& frameLabel) override {
    sprites.emplace_back(path, frameLabel);
  }
  void applySettings(SettingsEffect effect) override { effects.push_back(effect); }
  void showAbout() override { ++aboutShown; }
  bool setWindowIcon(const std::string& path) override { return path == "icon.ico"; }
  platform::Tray& tray() override { return trayRecord; }
  MenuCommands& menuCommands() override { return commands; }
  std::optional<std::vector<uint8_t>> menuResource(std::string_view name) override {
    const auto found = menus.find(std::string(name));
    return found == menus.end() ? std::nullopt : std::optional(found->second);
  }
  uintptr_t addAccelerators(std::vector<Accelerator> table) override {
    accelerators.emplace(++lastAccelerators, std::move(table));
    return lastAccelerators;
  }
  void removeAccelerators(uintptr_t id) override { accelerators.erase(id); }
  MenuCommands commands;
  std::map<std::string, std::vector<uint8_t>> menus;
  std::map<uintptr_t, std::vector<Accelerator>> accelerators;
  uintptr_t lastAccelerators = 0;
  platform::HeadlessPlatform desktop{{.quiet = true}};
  platform::Platform* realDesktop = nullptr;
  platform::Tray trayRecord{desktop, 128, 0x87D3};
  std::vector<std::optional<platform::Region>> dragRegions;
  std::vector<std::optional<std::filesystem::path>> traceFiles;
  bool regionTransparent = false;
  int aboutShown = 0;
  std::vector<uint32_t> intervals;
  package::Settings record;
  package::DataKeys keys;
  std::vector<SettingsEffect> effects;
  std::vector<std::pair<std::string, std::string>> sprites;
  std::vector<uintptr_t> stopped;
  // No player until a test makes one.
  std::unique_ptr<platform::PlayerDouble> playerDouble;
  std::optional<platform::Size> stage;
  platform::WindowHandle main = 0;
  platform::WindowHandle playerWindowHandle = 0;
  std::string attachments;
  std::vector<platform::CursorHandle> customCursors;
  std::vector<std::string> commandLine() const override {
    return {executable().string(), "one", "two words", "", "it's"};
  }

  test::TempDir dir;
  platform::ProfileStore store{dir / "profile.ini"};
  std::vector<std::string> movieFunctions;
  std::vector<std::string> scriptsRun;
};

class HostObjectsTest : public ::testing::Test {
 protected:
  HostObjectsTest() : traced(options()) {}
  script::EngineOptions options() {
    script::EngineOptions options;
    options.registerHostObjects = [this](script::Engine& engine) { registerHostObjects(engine, host); };
    return options;
  }
  std::string evaluate(std::string_view source) {
    if (!script::runSourceText(*traced.engine, source)) return "failed: " + script::engineMessage(*traced.engine);
    return script::toAnsi(*traced.engine, script::engineResult(*traced.engine));
  }

  RecordingHost host;
  test::TracedEngine traced;
};

}  // namespace plumet::hostobjects
