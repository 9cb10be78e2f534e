// The services of the operating system that the projector and host objects
// use: one interface, a headless and (later) a desktop backend, chosen once
// at start. Numbers keep their Windows meanings so scripts keep theirs.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"
#include "platform/disk_identity.h"
#include "platform/display_modes.h"
#include "platform/loop.h"
#include "platform/media.h"
#include "platform/menus.h"
#include "platform/player.h"
#include "platform/property_sheet.h"
#include "platform/shell.h"
#include "platform/windows.h"

namespace plumet::platform {

// Message box style bits: buttons in the low nibble, icon in the next.
inline constexpr unsigned kMbOk = 0x0;
inline constexpr unsigned kMbOkCancel = 0x1;
inline constexpr unsigned kMbAbortRetryIgnore = 0x2;
inline constexpr unsigned kMbYesNoCancel = 0x3;
inline constexpr unsigned kMbYesNo = 0x4;
inline constexpr unsigned kMbRetryCancel = 0x5;
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconWarning = 0x30;
inline constexpr unsigned kMbIconInformation = 0x40;

// Message box answers (also dialog command ids).
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

struct TrayIcon {
  WindowHandle window = 0;  // receives callbackMessage
  uint32_t id = 0;
  uint32_t callbackMessage = 0;
  IconHandle icon = 0;
  std::string tip;
};

// A notification shown from a tray icon for a while.
struct TrayBalloon {
  std::string text;
  std::string title;
  int32_t timeout = 3000;  // milliseconds; the desktop's own when not above 0
  int icon = 0;            // kBalloon*
};
inline constexpr int kBalloonNone = 0;
inline constexpr int kBalloonInfo = 1;
inline constexpr int kBalloonWarning = 2;
inline constexpr int kBalloonError = 3;

class Platform : public WindowSystem, public MessageLoop, public MenuSystem {
 public:
  // Shows a modal message box; answers the button chosen.
  virtual int messageBox(std::string_view text, std::string_view caption, unsigned style) = 0;
  // Shows a modal property sheet owned by the window; true when the user
  // confirmed it, with the sheet holding the values then shown.
  virtual bool showPropertySheet(WindowHandle owner, PropertySheet& sheet) = 0;

  // The speaker output's mute; nullopt when there is no mixer.
  virtual std::optional<bool> speakerMuted() const = 0;
  virtual bool setSpeakerMuted(bool muted) = 0;

  // Keeps the screen saver from starting while the application runs; false
  // when the desktop offers no way to.
  virtual bool setScreenSaverInhibited(bool inhibited) = 0;

  virtual bool addTrayIcon(const TrayIcon& icon) = 0;
  virtual bool modifyTrayIcon(const TrayIcon& icon) = 0;
  virtual bool removeTrayIcon(WindowHandle window, uint32_t id) = 0;
  // False when the icon is not shown.
  virtual bool showTrayBalloon(WindowHandle window, uint32_t id, const TrayBalloon& balloon) = 0;

  // Opens a document with the desktop's default viewer.
  virtual bool openDocument(const std::string& path) = 0;
  // Starts the program a command line names (never through a shell) and
  // waits for the first top-level window it shows, which then takes the
  // launch's hints. nullopt when the program could not start; 0 when it
  // showed no window in time.
  virtual std::optional<WindowHandle> runProgram(const ProgramLaunch& launch) = 0;
  // Hands a file, folder or address to the desktop for the verb; false
  // when nothing took it.
  virtual bool shellExecute(const ShellRequest& request) = 0;

  // Modal common dialogs; nullopt when the user cancelled. A file dialog
  // answers full paths (several only with multiSelect).
  virtual std::optional<std::vector<std::string>> chooseFiles(const FileDialog& dialog) = 0;
  virtual std::optional<std::string> chooseFolder(const FolderDialog& dialog) = 0;

  // Player installations (desktop: a folder holding the player's files).
  virtual bool isPlayerInstallation(const std::filesystem::path& path) const = 0;
  // The installation that came with plumet; empty when there is none.
  virtual std::filesystem::path installedPlayer() const = 0;
  // A player as a visible child window of parent; null when none can be made.
  virtual std::unique_ptr<PlayerControl> createPlayer(WindowHandle parent, uint32_t childId,
                                                      const PlayerSource& source) = 0;

  // A hold on the screen's display mode; null when the mode cannot be changed.
  virtual std::unique_ptr<DisplayModeControl> createDisplayModeControl() = 0;
  // The identify block of the machine's drive `index` (0 the first).
  virtual std::optional<IdentifyBlock> identifyDrive(int index) const = 0;
  // The media devices behind MCI, one set for the process.
  virtual MediaService& media() = 0;
};

}  // namespace plumet::platform
