// What the host objects reach of the projector that registers them in each
// engine it creates. The projector implements it; the objects never see the
// projector itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/data_keys.h"
#include "package/settings.h"
#include "platform/platform.h"
#include "platform/player.h"
#include "platform/profile_store.h"
#include "platform/tray.h"
#include "script/runtime/engine.h"

namespace plumet::hostobjects {

// What a change of the settings record makes the main window do.
enum class SettingsEffect {
  kNone,              // read when next needed (a resize, an input event, a movie load)
  kShape,             // re-apply the window shape
  kShapeLater,        // the same, asked of the main window through its queue
  kStyle,             // re-apply styles and border, then show the window again
  kScaleMode,         // hand the record's scale mode to the player
  kTitle,             // the caption becomes the window title
  kSizeAndPosition,   // with a movie loaded: size and position for it, then the shape
  kInteractionFlags,  // undo the system flags applied, apply the record's
  kContextMenu,       // rebuild the context menu
  kWindowStateFlags,  // start minimized, always on top
  kTrayIcon,          // show or remove the tray icon
};

// A key that chooses a menu command.
struct Accelerator {
  uint32_t virtualKey = 0;
  uint16_t modifiers = 0;  // 1 Shift, 2 Ctrl, 4 Alt
  uint32_t command = 0;
  bool operator==(const Accelerator&) const = default;
};

// The command identifiers of the menus scripts make, one table per process:
// the item name each was made for, and the item's icon.
struct MenuCommand {
  std::string name;
  platform::IconHandle icon = 0;
};
using MenuCommands = std::map<uint32_t, MenuCommand>;

class HostContext {
 public:
  virtual ~HostContext() = default;
  // Makes `name` a global function of the engine that calls the movie's
  // function of that name (the external interface's forwarder).
  virtual void addMovieFunction(script::Engine& engine, std::string_view name) = 0;

  // The running projector file.
  virtual std::filesystem::path executable() const = 0;
  // An archive entry made available as a local file ("" the whole top
  // folder, ending with "/"); "" when it is not there.
  virtual std::string additionalFile(std::string_view entry) = 0;
  // The names of the project's movies (the movie list's movies).
  virtual std::vector<std::string> movieNames() const = 0;
  // The application's profile store; null when it has none.
  virtual platform::ProfileStore* profileStore() = 0;
  // The data password and the fixed cipher key the project was packed with.
  virtual const package::DataKeys& dataKeys() const = 0;
  // Runs the compiled script of that name in the shared engine.
  virtual void runScript(std::string_view name) = 0;
  // The program path, then the application's arguments.
  virtual std::vector<std::string> commandLine() const = 0;
  // Handles what the message queue holds (processMsg): true once it is
  // empty; false when the application quits, or when a close request asked
  // the running script to return.
  virtual bool processMessages() = 0;
  // A timer ticking every `milliseconds` through the message loop, whose
  // ticks the projector passes to fireInterval; 0 when none can be started.
  virtual uintptr_t startInterval(uint32_t milliseconds) = 0;
  virtual void stopInterval(uintptr_t id) = 0;

  // The live settings record; scripts change it in memory only.
  virtual package::Settings& settings() = 0;
  virtual void applySettings(SettingsEffect effect) = 0;
  virtual void showAbout() = 0;
  // The main window's icon from a 16x16 icon file; false when none loads.
  virtual bool setWindowIcon(const std::string& path) = 0;

  virtual platform::Platform& platform() = 0;
  // 0 while there is none.
  virtual platform::WindowHandle mainWindow() const = 0;
  virtual platform::WindowHandle playerWindow() const = 0;
  virtual MenuCommands& menuCommands() = 0;
  // A menu resource packed into the projector; nullopt when there is none.
  virtual std::optional<std::vector<uint8_t>> menuResource(std::string_view name) = 0;
  // Accelerator tables, offered every key in the order they were added;
  // add answers the table's id (never 0).
  virtual uintptr_t addAccelerators(std::vector<Accelerator> table) = 0;
  virtual void removeAccelerators(uintptr_t id) = 0;
  // The process's one tray icon, which the projector shows by itself too.
  virtual platform::Tray& tray() = 0;
  // The movie player; null while there is none.
  virtual platform::PlayerControl* player() = 0;
  // The loaded movie's stage size, once known.
  virtual std::optional<platform::Size> movieSize() const = 0;
  // Where additional files are made available (ends with "/"); "" when the
  // projector carries no archive.
  virtual std::string attachmentsFolder() = 0;
  // Where the application's files and masks are unpacked (ends with "/").
  virtual std::string runFolder() const = 0;
  // The player's area (client coordinates) by which the window is dragged.
  virtual void setDragRegion(std::optional<platform::Region> region) = 0;
  // Trace output to this file from now on (emptied first); nullopt closes it.
  virtual bool traceToFile(const std::optional<std::filesystem::path>& path) = 0;
  // The cursor shown over the player from now on; 0 for the player's own.
  virtual void setCustomCursor(platform::CursorHandle cursor) = 0;
  // Transparent windows cut by a region even where layering is possible.
  virtual bool regionTransparency() const = 0;
  virtual void setRegionTransparency(bool on) = 0;
  // The movie clip whose bounds a transparent main window shows ("" for the
  // whole window), and the frame label of "_root" that prepares them.
  virtual void setSprite(const std::string& path, const std::string& frameLabel) = 0;
};

// The global host functions and objects, registered in a new engine.
void registerHostObjects(script::Engine& engine, HostContext& host);

// Application's start-up events, raised in the engine that registered it.
// onGetMovie: the movie path a script supplies, if any.
std::optional<std::string> movieFromScript(script::Engine& engine);
// onMovieLoaded, with the path of the movie the player took.
void announceMovieLoaded(script::Engine& engine, std::string_view path);

// An interval's tick: its function, or its object's method, runs with the
// arguments recorded when it was set. False when the call failed; an
// unknown id does nothing.
bool fireInterval(script::Engine& engine, uintptr_t id);

// Each host object's own registration, in the order registerHostObjects
// calls them.
void registerApplication(script::Engine& engine, HostContext& host);
// The four settings objects and their constants, held in these globals;
// Application's properties of the same names return them.
void registerSettingsObjects(script::Engine& engine, HostContext& host);
inline constexpr char kAppearanceGlobal[] = "_Appearance_";
inline constexpr char kSizeAndPosGlobal[] = "_SizeAndPos_";
inline constexpr char kInteractionGlobal[] = "_Interaction_";
inline constexpr char kBehaviourGlobal[] = "_Behaviour_";
// Window, its animation constants and getMainWnd; what it answers makes
// the Window values that other objects hand out, sharing their records.
using WindowWrapper = std::function<script::Value(platform::WindowHandle)>;
WindowWrapper registerWindow(script::Engine& engine, HostContext& host);
// The private message that closes the application once a script's onClose
// let the main window close.
inline constexpr uint32_t kCloseByScript = 0x8064;
// SysTray, in this global; Application.SysTray returns it.
void registerSysTray(script::Engine& engine, HostContext& host);
inline constexpr char kTrayGlobal[] = "_Tray_";
// The tray icon's mouse activity, when the host leaves it to scripts: the
// script's event for that mouse message, if it has one.
void announceTrayMouse(script::Engine& engine, uint32_t mouseMessage);
void registerMenu(script::Engine& engine, HostContext& host);
// DesktopToy: its motion ticks on an interval of its own, which
// fireInterval hands to tickDesktopToy (nullopt: not the toy's interval;
// false: onStop failed).
void registerDesktopToy(script::Engine& engine, HostContext& host);
std::optional<bool> tickDesktopToy(script::Engine& engine, uintptr_t id);
// DirectX, whose display-mode control lives as long as the engine.
void registerDirectX(script::Engine& engine, HostContext& host);
// DiskInfo, with this engine's table of the first four drives.
void registerDiskInfo(script::Engine& engine, HostContext& host);
// Shell, whose run hands out Window values; Dialogs.
void registerShell(script::Engine& engine, HostContext& host, WindowWrapper wrapWindow);
void registerDialogs(script::Engine& engine, HostContext& host);
// Dll: native functions for dllimport declarations.
void registerDll(script::Engine& engine, HostContext& host);
// A menu command for the main window: onCommand with the item's name, when
// the table has the command.
void announceMenuCommand(script::Engine& engine, const MenuCommands& commands, uint32_t command);
// A popup about to show: onUpdateItem for each of its items in the table.
void announceMenuPopup(script::Engine& engine, platform::Platform& platform, const MenuCommands& commands,
                       platform::MenuHandle menu);
// Encryption and DataFile, through their class values.
void registerEncryption(script::Engine& engine, HostContext& host);
void registerDataFile(script::Engine& engine, HostContext& host);
// MCI, whose playback windows are handed out as Window values.
void registerMci(script::Engine& engine, HostContext& host, WindowWrapper wrapWindow);
// FlashPlayer, and MovieClip for the clips it hands out.
void registerFlashPlayer(script::Engine& engine, HostContext& host, WindowWrapper wrapWindow);
// FlashPlayer.onContextMenu, raised before the player's context menu shows.
void announceContextMenu(script::Engine& engine);
// The print hook between the player and the system's print dialog: the
// request changed as FlashPlayer's showPrintDlg and printerProperties in
// `engine` ask (null: there is no shared engine, and the request goes
// through as it is). Answers the dialog's result.
bool printThroughScripts(script::Engine* engine, platform::PrintRequest& request, const platform::PrintSystem& system);

}  // namespace plumet::hostobjects
