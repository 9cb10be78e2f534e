// The movie player inside the main window: which installation is used (one
// named by a script, one supplied in the archive, the one installed with
// plumet), its creation, movie loading, its events and the player commands
// of the context menu.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/menus.h"
#include "platform/player.h"

namespace plumet::projector {

class Projector;

// Context-menu command ids of the player.
namespace player_command {
inline constexpr uint32_t kRewind = 20025;
inline constexpr uint32_t kZoomOut = 20030;
inline constexpr uint32_t kShowAll = 20034;
inline constexpr uint32_t kQualityLow = 20035;
inline constexpr uint32_t kQualityMedium = 20036;
inline constexpr uint32_t kQualityHigh = 20037;
inline constexpr uint32_t kPlay = 20039;
inline constexpr uint32_t kForward = 20040;
inline constexpr uint32_t kBack = 20041;
inline constexpr uint32_t kZoomIn = 20042;
inline constexpr uint32_t kLoop = 20043;
inline constexpr uint32_t kAbout = 20044;
inline constexpr uint32_t kNoScale = 20046;
inline constexpr uint32_t kAll[] = {kRewind,  kZoomOut, kShowAll, kQualityLow, kQualityMedium, kQualityHigh, kPlay,
                                    kForward, kBack,    kZoomIn,  kLoop,       kAbout,         kNoScale};
}  // namespace player_command

inline constexpr uint32_t kPlayerChildId = 1113;
// Players from this version on have the external interface.
inline constexpr uint32_t kExternalInterfaceVersion = 0x80000;

class PlayerHost {
 public:
  explicit PlayerHost(Projector& projector) : projector_(projector) {}

  // Chooses the installation and creates the player inside frame; false
  // when no player can be created.
  bool create(platform::WindowHandle frame);
  // Stops and releases the player (the main window is being torn down).
  void release();
  platform::PlayerControl* control() const { return control_.get(); }

  // put_Playing from the auto-play setting, put_Movie, then the stage size
  // from the movie's header. False when the player refuses the path.
  bool loadMovie(const std::string& path);
  // The stage of the loaded movie; nullopt when its header was unreadable.
  std::optional<platform::Size> movieSize() const { return movieSize_; }
  // The bounds of the sprite named for the desktop toy, in twips; nullopt
  // when none is named or the player cannot read any of them.
  std::optional<platform::Rect> stageBounds();
  void setBoundsTarget(std::string target, std::string frameLabel);

  uint32_t playerVersion() const;
  bool supportsExternalInterface() const { return playerVersion() >= kExternalInterfaceVersion; }
  // The installation a script named or the project supplied; empty for the
  // player the runtime carries or the one installed with plumet.
  const std::filesystem::path& playerPath() const { return playerPath_; }

  static bool isPlayerCommand(uint32_t id);
  void runCommand(uint32_t id);
  // Checks and grays the player commands of a menu to the player's state.
  void updateMenu(platform::MenuSystem& menus, platform::MenuHandle menu) const;

 private:
  std::filesystem::path scriptedInstallation();
  std::filesystem::path suppliedInstallation();
  std::function<platform::PlayerPackage()> carriedPlayer();
  void connectEvents();

  Projector& projector_;
  std::unique_ptr<platform::PlayerControl> control_;
  std::filesystem::path playerPath_;
  std::optional<platform::Size> movieSize_;
  int zoomLevel_ = 0;
  std::string boundsTarget_;
  std::string boundsLabel_;
};

}  // namespace plumet::projector
