// The application object: turns a projector's packed data into a running
// main window with its movie, keeps the message loop, and cleans up at exit.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostobjects/host_context.h"
#include "package/application_package.h"
#include "package/data_keys.h"
#include "package/settings.h"
#include "platform/platform.h"
#include "platform/profile_store.h"
#include "platform/tray.h"
#include "platform/user_folders.h"
#include "projector/external_interface.h"
#include "projector/fscommand_dispatcher.h"
#include "projector/trace_output.h"

namespace plumet::projector {

class MainFrame;

struct ProjectorOptions {
  // The application's own command line (without the program name).
  std::vector<std::string> arguments;
  // Opened before "Initialize" runs; "-" is standard output.
  std::optional<std::string> tracePath;
  // Closes the main window through its normal closing sequence.
  std::optional<double> exitAfterSeconds;
  // Called once when the main window starts its teardown (and at exit when
  // it never got that far): the last moment the desktop shows the
  // application as it ran.
  std::function<void(platform::WindowHandle mainWindow)> beforeTeardown;
};

// Process exit status of a run.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

class Projector final : public DispatcherHost, public hostobjects::HostContext {
 public:
  Projector(platform::Platform& platform, package::ApplicationPackage& package, ProjectorOptions options);
  ~Projector() override;
  Projector(const Projector&) = delete;
  Projector& operator=(const Projector&) = delete;

  // Start-up, the message loop and exit; answers the exit status.
  int run();
  // The same in steps, for hosts that drive the loop themselves: start()
  // answers whether the loop should run, finish() does the exit steps.
  bool start();
  int finish();

  platform::Platform& platform() override { return platform_; }
  package::ApplicationPackage& package() { return package_; }
  package::Settings& settings() override { return settings_; }
  package::MovieRecord& movieRecord() { return movie_; }
  FscommandDispatcher& dispatcher() { return *dispatcher_; }
  ExternalInterface& externalInterface() { return *externalInterface_; }
  TraceOutput& trace() { return trace_; }
  MainFrame* mainFrame() { return mainFrame_.get(); }
  const std::vector<std::string>& arguments() const { return options_.arguments; }
  const std::string& helpFile() const { return helpFile_; }
  // The application's own folders for what the player saves.
  const platform::PlayerStorage& playerStorage() const { return playerStorage_; }

  // The interaction system flags (hidden cursor, screen saver); undone at exit.
  void applyInteractionFlags();
  // Field 30-32: help file, background colour.
  void applyWindowOptions();
  // Mutes the speakers while the option asks; clearing the option gives
  // back the mute found at start.
  void applySpeakerMute();
  // The configuration sheet from the context menu; when the user confirms,
  // the window takes every edited setting.
  void configure();
  // The host's own tray icon: the application's icon or the alternative
  // one, with the window's title as its tip.
  void showTrayIcon();
  platform::Tray& tray() override { return tray_; }
  hostobjects::MenuCommands& menuCommands() override { return menuCommands_; }
  std::optional<std::vector<uint8_t>> menuResource(std::string_view name) override;
  uintptr_t addAccelerators(std::vector<hostobjects::Accelerator> table) override;
  void removeAccelerators(uintptr_t id) override;
  // The command of the first accelerator for that key; modifiers as the
  // accelerators take them.
  std::optional<uint32_t> acceleratorCommand(uint32_t virtualKey, uint16_t modifiers) const;
  // A command of a script's menu: onCommand; false when it is none.
  bool menuCommand(uint32_t command);
  // A popup about to show: onUpdateItem for the scripts' items in it.
  void menuPopup(platform::MenuHandle menu);
  // The tray icon's mouse activity, for the scripts' events.
  void trayMouse(uint32_t mouseMessage);
  void openHelp();
  // A close request while a script runs: processMsg returns at once.
  void requestBreak() { breakRequested_ = true; }
  void notifyTeardown();

  // DispatcherHost
  void quit() override;
  void setFullScreen(std::optional<bool> on) override;
  std::optional<std::vector<uint8_t>> compiledScript(std::string_view name) override;
  std::string additionalFile(std::string_view entry) override;
  std::filesystem::path executable() const override;
  void prepareEngine(script::EngineOptions& options) override;
  // hostobjects::HostContext
  void addMovieFunction(script::Engine& engine, std::string_view name) override;
  std::vector<std::string> movieNames() const override;
  platform::ProfileStore* profileStore() override { return profileStore_ ? &*profileStore_ : nullptr; }
  const package::DataKeys& dataKeys() const override { return dataKeys_; }
  void runScript(std::string_view name) override;
  // Tells the scripts (Application.onMovieLoaded) that the player took a movie.
  void movieLoaded(const std::string& path);
  // The player's context menu is about to show (FlashPlayer.onContextMenu).
  void contextMenuShowing();
  std::vector<std::string> commandLine() const override;
  bool processMessages() override;
  uintptr_t startInterval(uint32_t milliseconds) override;
  void stopInterval(uintptr_t id) override;
  void applySettings(hostobjects::SettingsEffect effect) override;
  bool setWindowIcon(const std::string& path) override;
  void showAbout() override;
  platform::WindowHandle mainWindow() const override;
  platform::WindowHandle playerWindow() const override;
  platform::PlayerControl* player() override;
  std::optional<platform::Size> movieSize() const override;
  std::string runFolder() const override { return package_.runFolder(); }
  std::string attachmentsFolder() override { return package_.attachmentsFolder(); }
  void setCustomCursor(platform::CursorHandle cursor) override;
  platform::CursorHandle customCursor() const { return customCursor_; }
  void setDragRegion(std::optional<platform::Region> region) override;
  bool traceToFile(const std::optional<std::filesystem::path>& path) override;
  bool regionTransparency() const override { return regionTransparency_; }
  void setRegionTransparency(bool on) override { regionTransparency_ = on; }
  void setSprite(const std::string& path, const std::string& frameLabel) override;
  // A tick of a script's interval timer.
  void intervalElapsed(uintptr_t id);
  void reportFailure(std::string_view line) override;

 private:
  bool isInstallerCall() const;
  bool openTrace();
  bool startUp();
  bool loadIdentityAndRecords();
  bool loadDataKeys();
  bool createWindows();
  bool loadMainMovie();
  void finishStartUp();
  void exitSteps();
  bool fail(const std::string& message);
  std::optional<std::string> movieFromScripts();
  std::string title() const;
  void scheduleExitAfter();
  void setCursorHidden(bool hide);
  void reapplySettings();

  platform::Platform& platform_;
  package::ApplicationPackage& package_;
  ProjectorOptions options_;
  package::Settings settings_;
  package::MovieRecord movie_;
  package::DataKeys dataKeys_;
  std::optional<platform::ProfileStore> profileStore_;
  platform::PlayerStorage playerStorage_;
  TraceOutput trace_;
  // What the scripts' objects hold on to outlives the engines (an engine
  // retired while its script ran goes with the dispatcher).
  platform::Tray tray_;
  hostobjects::MenuCommands menuCommands_;
  std::map<uintptr_t, std::vector<hostobjects::Accelerator>> accelerators_;
  uintptr_t lastAccelerators_ = 0;
  std::unique_ptr<FscommandDispatcher> dispatcher_;
  std::unique_ptr<ExternalInterface> externalInterface_;
  std::unique_ptr<MainFrame> mainFrame_;
  platform::WindowHandle ownerWindow_ = 0;
  platform::IconHandle icon_ = 0;
  platform::CursorHandle customCursor_ = 0;
  std::string helpFile_;
  // The speaker mute found at start, when start-up changed it.
  std::optional<bool> mutedBefore_;
  bool cursorHidden_ = false;
  bool installerCall_ = false;
  bool breakRequested_ = false;
  // Application._stpm.
  bool regionTransparency_ = false;
  bool teardownNotified_ = false;
  int exitStatus_ = kExitSuccess;
};

}  // namespace plumet::projector
