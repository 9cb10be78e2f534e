// The main window: a frame whose whole client area is the player. It turns
// the settings into styles, size and position, shape, stacking, a context
// menu and filters on mouse and keyboard input, keeps the movie's aspect
// ratio while the user resizes, draws transparent windows, and runs the
// closing sequence.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/geometry.h"
#include "platform/platform.h"
#include "projector/input_filter.h"
#include "projector/player_host.h"

namespace plumet::projector {

class Projector;

// Private messages of the main window.
namespace frame_message {
inline constexpr uint32_t kScaleMode = 0x87D1;   // lParam: settings scale mode
inline constexpr uint32_t kBackground = 0x87D2;  // lParam: settings option flags
inline constexpr uint32_t kTrayCallback = 0x87D3;
inline constexpr uint32_t kReapplyShape = 0x800A;
// Meant for the player host; the frame handles it on the host's behalf.
inline constexpr uint32_t kTransparency = 0x8003;  // wParam 1: on
}  // namespace frame_message

// System commands of the context menu.
namespace frame_command {
inline constexpr uintptr_t kConfigure = 32777;
inline constexpr uintptr_t kHelp = 32778;
inline constexpr uintptr_t kAbout = 32780;
// The tray menu's own.
inline constexpr uintptr_t kCloseWindow = 8;
inline constexpr uintptr_t kToggleWindow = 32784;
}  // namespace frame_command

enum class ShapeResult { Applied, DamagedMask };

class MainFrame {
 public:
  explicit MainFrame(Projector& projector);
  ~MainFrame();
  MainFrame(const MainFrame&) = delete;
  MainFrame& operator=(const MainFrame&) = delete;

  // Creates the frame window and the player inside it; false when the
  // window cannot be created. playerCreated() tells about the player.
  bool create(platform::WindowHandle owner, platform::IconHandle icon);
  bool playerCreated() { return player_.control() != nullptr; }
  platform::WindowHandle window() const { return window_; }
  PlayerHost& player() { return player_; }

  void applyAppearance();
  void applySizeAndPosition();
  ShapeResult applyShape();
  void applyBehaviourFlags(bool show);
  void rebuildContextMenu();
  // Client width over height now; keep-ratio resizing keeps it.
  void recordAspectRatio();
  float aspectRatio() const { return aspectRatio_; }
  void setFullScreen(std::optional<bool> on);
  // Client coordinates of the player; a left press inside starts a drag.
  void setDragRegion(std::optional<platform::Region> region) { dragRegion_ = std::move(region); }
  // The closing path of the close button, "quit" and the exit options:
  // now when no script runs, else after the running one returns.
  void requestClose();

 private:
  intptr_t procedure(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  bool onSystemCommand(uintptr_t command);
  void onExitSizeMove();
  void onSize();
  void setTransparent(bool on);
  void drawTransparent();
  std::optional<platform::Rect> spriteArea(platform::Size drawn);
  bool filterMessage(const platform::Message& message);
  bool filterMouse(const platform::Message& message);
  bool filterKey(const platform::Message& message);
  void carryOut(const std::vector<FilterAction>& actions, const platform::Message& message);
  void showContextMenu(platform::Point screen);
  void appendExtraItems(platform::MenuHandle menu, uint32_t items, bool separatorBeforeAbout);
  void runMenuChoice(uint32_t id);
  void onTrayMouse(uint32_t mouseMessage);
  void toggleWindow();
  void showTrayMenu();
  void showAbout();
  void teardown();
  bool isPlayerWindow(platform::WindowHandle window) const;
  platform::Size nonClientBorder() const;
  package::Settings effectiveSettings() const;

  Projector& projector_;
  platform::Platform& platform_;
  PlayerHost player_;
  platform::WindowHandle window_ = 0;
  int initialSystemMenuItems_ = 0;
  float aspectRatio_ = 0;
  std::optional<platform::Region> dragRegion_;
  MouseFilter mouseFilter_;
  platform::Rect sizeMoveStart_;
  bool repositioning_ = false;
  bool fullScreen_ = false;
  bool transparent_ = false;
  // While the player is asked for the sprite's bounds: its frame call may
  // want a painting, which would ask again.
  bool askingSpriteBounds_ = false;
  platform::Rect rectBeforeTransparency_;
  bool tornDown_ = false;
};

}  // namespace plumet::projector
