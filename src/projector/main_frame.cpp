/*
 * Hosts the player in a top-level frame window and applies the projector's settings to that
 * window. create registers the window procedure and, once the window exists, installs a message
 * filter. The filter sends player-bound mouse and key messages through MouseFilter and filterKey,
 * carries out the actions they return, and tells the loop whether to keep each message. The
 * procedure handles the frame's life, sizing, shape and transparency, the context and tray menus,
 * and the frame_message requests sent to it. Closing goes through requestClose, which waits while
 * the dispatcher still runs a command, and through teardown, which runs at most once.
 */
#include "projector/main_frame.h"

#include <cmath>
#include <filesystem>
#include <string>

#include "package/settings.h"
#include "platform/region_data.h"
#include "projector/fscommand_dispatcher.h"
#include "projector/projector.h"
#include "projector/transparency.h"
#include "projector/window_layout.h"

namespace plumet::projector {

namespace {

using namespace platform;

constexpr std::string_view kFrameClass = "PlumetFrame";
constexpr uint32_t kFrameStyle = ws::kOverlappedWindow;
constexpr uint32_t kFrameExStyle = ws_ex::kAppWindow;

struct MenuEntry {
  uint32_t id;  // 0: separator
  std::string_view text;
};

// The player's own menu, as the player shows it.
constexpr MenuEntry kPlayerMenu[] = {
    {player_command::kZoomIn, "Zoom In"}, {player_command::kZoomOut, "Zoom Out"}, {0, ""},
    {player_command::kNoScale, "100%"},   {player_command::kShowAll, "Show All"}, {0, ""},
};
// Attached to the player menu as the "Quality" submenu, between kPlayerMenu and kPlaybackMenu.
constexpr MenuEntry kQualityMenu[] = {
    {player_command::kQualityLow, "Low"},
    {player_command::kQualityMedium, "Medium"},
    {player_command::kQualityHigh, "High"},
};
constexpr MenuEntry kPlaybackMenu[] = {
    {0, ""},
    {player_command::kPlay, "Play"},
    {player_command::kLoop, "Loop"},
    {0, ""},
    {player_command::kRewind, "Rewind"},
    {player_command::kForward, "Forward"},
    {player_command::kBack, "Back"},
    {0, ""},
    {player_command::kAbout, "About Flash Player..."},
};

// Position -1 appends; an entry with id 0 becomes a separator.
void appendEntries(MenuSystem& menus, MenuHandle menu, std::span<const MenuEntry> entries) {
  for (const MenuEntry& entry : entries) {
    menus.insertMenuItem(menu, -1, {entry.id ? mf::kString : mf::kSeparator, entry.id, 0, std::string(entry.text)});
  }
}

// Each call creates a new pair of menus: the quality submenu is filled before it is attached, and
// the result is inserted as a popup into the system or tray menu.
MenuHandle playerMenu(MenuSystem& menus) {
  const MenuHandle menu = menus.createPopupMenu();
  const MenuHandle quality = menus.createPopupMenu();
  appendEntries(menus, quality, kQualityMenu);
  appendEntries(menus, menu, kPlayerMenu);
  menus.insertMenuItem(menu, -1, {mf::kPopup, 0, quality, "Quality"});
  appendEntries(menus, menu, kPlaybackMenu);
  return menu;
}

// A range test: every message number from kMouseMove through kMouseWheel counts, the button
// messages included.
bool isMouseMessage(uint32_t message) {
  return message >= wm::kMouseMove && message <= wm::kMouseWheel;
}

// Also a range, so a number inside it that filterKey's own list of six messages does not name
// still reaches filterKey and passes with no action.
bool isKeyMessage(uint32_t message) {
  return message >= wm::kKeyDown && message <= wm::kSysChar;
}

}  // namespace

MainFrame::MainFrame(Projector& projector)
    : projector_(projector), platform_(projector.platform()), player_(projector) {}

// The filter's lambda captures this, so it is removed before the frame goes.
MainFrame::~MainFrame() {
  platform_.setMessageFilter(nullptr);
}

// Both lambdas capture this, so the frame must outlive its window; the filter is installed only
// once the window was created.
bool MainFrame::create(WindowHandle owner, IconHandle icon) {
  platform_.registerWindowClass(
      {std::string(kFrameClass),
       [this](WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) { return procedure(w, m, wp, lp); }, icon,
       platform_.loadCursor(kCursorArrow)});
  WindowCreation creation;
  creation.className = kFrameClass;
  creation.style = kFrameStyle;
  creation.exStyle = kFrameExStyle;
  creation.owner = owner;
  window_ = platform_.createWindow(creation);
  if (!window_) return false;
  platform_.setMessageFilter([this](const Message& message) { return filterMessage(message); });
  return true;
}

intptr_t MainFrame::procedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case wm::kCreate:
      // createWindow has not returned yet when kCreate arrives, so window_ is set here for
      // everything the player's creation does.
      window_ = window;
      // The context menu appends after the items the system menu has now.
      initialSystemMenuItems_ = platform_.menuItemCount(platform_.systemMenu(window, false));
      player_.create(window);
      return 0;
    case wm::kClose:
    case hostobjects::kCloseByScript:
      requestClose();
      return 0;
    case wm::kQueryEndSession:
      // The frame never objects to the session ending.
      return 1;
    case wm::kEndSession:
      // Only when the session really ends (wParam nonzero).
      if (wParam) teardown();
      return 0;
    case wm::kDestroy:
      platform_.postQuitMessage(0);
      return 0;
    case wm::kSize:
      onSize();
      return 0;
    case wm::kPaint:
      if (transparent_) drawTransparent();
      return 0;
    case wm::kEnterSizeMove:
      // Kept for onExitSizeMove, which corrects the frame against where the move or resize
      // started.
      sizeMoveStart_ = platform_.windowRect(window);
      return 0;
    case wm::kExitSizeMove:
      onExitSizeMove();
      return 0;
    case wm::kSysCommand:
      // Unhandled system commands, the system menu's own included, fall through to the default
      // procedure.
      if (onSystemCommand(wParam)) return 0;
      break;
    case wm::kCommand:
      // Player commands are tried first, then the projector's menu commands; anything else gets
      // default handling.
      if (PlayerHost::isPlayerCommand(static_cast<uint32_t>(wParam))) {
        player_.runCommand(static_cast<uint32_t>(wParam));
        return 0;
      }
      if (projector_.menuCommand(static_cast<uint32_t>(wParam))) return 0;
      break;
    case wm::kInitMenuPopup:
      projector_.menuPopup(static_cast<MenuHandle>(wParam));
      // The projector sees the popup before it opens; default handling still follows.
      break;
    case wm::kSetCursor:
      // A script's cursor stands in for the player's own.
      if (projector_.customCursor() != 0 && player_.control() && wParam == player_.control()->window()) {
        platform_.setCursor(projector_.customCursor());
        return 1;
      }
      break;
    case wm::kContextMenu:
      // -1, -1: asked for from the keyboard; the menu opens at the cursor.
      showContextMenu(static_cast<uint32_t>(lParam) == 0xFFFFFFFF ? platform_.cursorPos()
                                                                  : Point{lParamX(lParam), lParamY(lParam)});
      return 0;
    case frame_message::kScaleMode:
      // A value that playerScaleMode cannot map is ignored, as is any request while there is no
      // player.
      if (const auto mode = playerScaleMode(static_cast<uint32_t>(lParam)); mode && player_.control()) {
        player_.control()->setScaleMode(*mode);
      }
      return 0;
    case frame_message::kBackground:
      // customBackground decides from the message value and the settings' colour; nullopt leaves
      // the player's background alone.
      if (const auto colour = customBackground(static_cast<uint32_t>(lParam), projector_.settings().backgroundColour);
          colour && player_.control()) {
        player_.control()->setBackgroundColour(static_cast<int32_t>(*colour));
      }
      return 0;
    case frame_message::kTrayCallback:
      // Callbacks carrying another icon's id are ignored.
      if (wParam == projector_.tray().id()) onTrayMouse(static_cast<uint32_t>(lParam));
      return 0;
    case frame_message::kReapplyShape:
      applyShape();
      return 0;
    case frame_message::kTransparency:
      setTransparent(wParam == 1);
      return 0;
    default:
      break;
  }
  return platform_.defaultWindowProcedure(window, message, wParam, lParam);
}

// ---- closing

void MainFrame::requestClose() {
  // Ignored after teardown, the kClose reposted below included.
  if (tornDown_) return;
  if (projector_.dispatcher().depth() < 1) return teardown();
  // A script is running: let it return first.
  const WindowHandle active = platform_.activeWindow();
  // A dialog in front is cancelled, the projector asks the running script to stop, and kClose is
  // posted again, so requestClose runs once more after the command returns, and repeats until the
  // depth reaches zero.
  if (active && active != window_) platform_.postMessage(active, wm::kCommand, kIdCancel);
  projector_.requestBreak();
  platform_.postMessage(window_, wm::kClose);
}

void MainFrame::teardown() {
  if (tornDown_) return;
  tornDown_ = true;
  projector_.notifyTeardown();
  // Drops the shared engine; when a script still runs in it, the dispatcher sets it aside until
  // that run returns.
  projector_.dispatcher().dispatch("Ember_Quit", "");
  projector_.trace().close();
  projector_.tray().remove();
  player_.release();
  // Removed before the window is destroyed, so filterMessage stops seeing messages before the
  // frame it checks against is gone.
  platform_.setMessageFilter(nullptr);
  platform_.destroyWindow(window_);
}

// ---- settings applied to the window

package::Settings MainFrame::effectiveSettings() const {
  package::Settings settings = projector_.settings();
  // Full screen overrides size and border on a copy only; the stored settings keep their values
  // for when it is turned off.
  if (fullScreen_) {
    settings.windowSize = package::kSsFullScreen;
    settings.borderStyle = package::kBsNone;
  }
  return settings;
}

// The border and caption: frame size minus client size.
Size MainFrame::nonClientBorder() const {
  const Rect frame = platform_.windowRect(window_);
  const Rect client = platform_.clientRect(window_);
  return {frame.width() - client.width(), frame.height() - client.height()};
}

void MainFrame::applyAppearance() {
  const package::Settings settings = effectiveSettings();
  const WindowStyles styles = appearanceStyles(settings, platform_.style(window_), platform_.exStyle(window_));
  // The window stays hidden while its styles change; applySizeAndPosition shows it again.
  platform_.showWindow(window_, sw::kHide);
  platform_.setStyle(window_, styles.style);
  platform_.setExStyle(window_, styles.exStyle);
  platform_.setWindowText(window_, settings.caption);
  // Sent, not posted: the scale mode is applied through the procedure's kScaleMode case before
  // this returns.
  platform_.sendMessage(window_, frame_message::kScaleMode, 0, static_cast<intptr_t>(settings.scaleMode));
}

void MainFrame::applySizeAndPosition() {
  const package::Settings settings = effectiveSettings();
  std::optional<Size> movie;
  std::error_code error;
  // The movie's size is used only when the player's movie file exists; the error_code overload
  // keeps a bad path from throwing.
  if (player_.control() && std::filesystem::exists(player_.control()->movie(), error)) movie = player_.movieSize();
  const FramePlacement placement =
      windowPlacement(settings, platform_.screenSize(), movie, nonClientBorder(), platform_.windowRect(window_).size());
  // moveWindow sends kSize, and the flag keeps onSize from fitting the player mid-placement; the
  // single onSize afterwards fits it to the final client area.
  repositioning_ = true;
  // No repaint when the window will be shown maximized.
  platform_.moveWindow(window_, placement.frame, !placement.maximized);
  repositioning_ = false;
  onSize();
  platform_.showWindow(window_, placement.maximized ? sw::kShowMaximized : sw::kShow);
}

ShapeResult MainFrame::applyShape() {
  const package::Settings& settings = projector_.settings();
  ShapeResult result = ShapeResult::Applied;
  // Any shape but a mask removes the window region.
  if (settings.windowShape != package::kWsMask) {
    platform_.setWindowRegion(window_, std::nullopt, true);
  } else {
    // Plain string concatenation: no separator is inserted between the run folder and the mask
    // name.
    const std::filesystem::path mask = projector_.package().runFolder() + settings.maskName + ".msk";
    std::error_code error;
    // A missing mask file leaves the current region as it is and still reports Applied; an
    // unreadable one also leaves it and reports DamagedMask.
    if (std::filesystem::exists(mask, error)) {
      const std::optional<Region> region = readMaskRegionFile(mask);
      if (!region) {
        result = ShapeResult::DamagedMask;
      } else {
        // The mask is scaled the way the player scales the movie into the client area, then
        // shifted by the client area's offset inside the frame, since the window region is set in
        // frame coordinates.
        const Size stage = player_.movieSize().value_or(platform_.clientRect(window_).size());
        const Point clientOrigin = platform_.clientToScreen(window_, {0, 0});
        const Rect frame = platform_.windowRect(window_);
        const int scaleMode = player_.control() ? player_.control()->scaleMode() : player_scale::kShowAll;
        const RegionTransform transform = maskTransform(scaleMode, stage, platform_.clientRect(window_).size(),
                                                        {clientOrigin.x - frame.left, clientOrigin.y - frame.top});
        platform_.setWindowRegion(window_, transformRegion(*region, transform), true);
      }
    }
  }
  // Sent whatever happened to the mask, so transparency is turned on or off to match the shape
  // setting.
  platform_.sendMessage(window_, frame_message::kTransparency, settings.windowShape == package::kWsTransparent ? 1 : 0);
  return result;
}

void MainFrame::applyBehaviourFlags(bool show) {
  const uint32_t flags = projector_.settings().behaviourFlags;
  // The window is minimized first; the topmost state is then set without moving, sizing or
  // activating it, and the window is shown only when asked.
  if (flags & package::kBehaviourStartMinimized) platform_.showWindow(window_, sw::kMinimize);
  const WindowHandle after = (flags & package::kBehaviourAlwaysOnTop) ? swp::kTopMost : swp::kNoTopMost;
  platform_.setWindowPos(window_, after, 0, 0, 0, 0,
                         swp::kNoMove | swp::kNoSize | swp::kNoActivate | (show ? swp::kShowWindow : 0));
}

void MainFrame::recordAspectRatio() {
  const Rect client = platform_.clientRect(window_);
  // Zero when the client area has no height, and onExitSizeMove then keeps no ratio; 800 by 600
  // gives 1.333.
  aspectRatio_ = client.height() > 0 ? static_cast<float>(client.width()) / static_cast<float>(client.height()) : 0;
}

void MainFrame::setFullScreen(std::optional<bool> on) {
  // nullopt keeps the current state and only re-applies it.
  if (on) fullScreen_ = *on;
  applyAppearance();
  applySizeAndPosition();
}

// ---- sizing

void MainFrame::onSize() {
  // Skipped while applySizeAndPosition moves the frame, and before the player exists.
  if (repositioning_ || !player_.control()) return;
  const Rect client = platform_.clientRect(window_);
  platform_.moveWindow(player_.control()->window(), client, true);
  // A transparent window's image depends on its size, so it is drawn again.
  if (transparent_) drawTransparent();
}

void MainFrame::onExitSizeMove() {
  // The frame is corrected once the move or resize ends, not during it, from the rect at
  // kEnterSizeMove and the current one.
  if (!projector_.settings().keepRatio || aspectRatio_ == 0) return;
  const Rect adjusted = keepRatio(sizeMoveStart_, platform_.windowRect(window_), nonClientBorder(), aspectRatio_);
  platform_.moveWindow(window_, adjusted, true);
}

// ---- transparent windows

void MainFrame::setTransparent(bool on) {
  // Without a player nothing changes and transparent_ keeps its old value, so a later call can
  // still turn transparency on.
  if (on == transparent_ || !player_.control()) return;
  transparent_ = on;
  player_.control()->setWindowless(on);
  if (on) {
    // Kept because the layered image takes over the whole frame; turning transparency off moves
    // the window back to this rect.
    rectBeforeTransparency_ = platform_.windowRect(window_);
    drawTransparent();
    return;
  }
  // The style is dropped only if a layered drawing set it.
  if (platform_.exStyle(window_) & ws_ex::kLayered) {
    platform_.setExStyle(window_, platform_.exStyle(window_) & ~ws_ex::kLayered);
  }
  platform_.moveWindow(window_, rectBeforeTransparency_, true);
  onSize();
}

// The windowless player is drawn twice, over black and over white: what
// differs between the two is its transparency.
void MainFrame::drawTransparent() {
  // spriteArea sets this flag while it asks the player for the stage bounds; a drawing requested
  // meanwhile is skipped rather than nested.
  if (askingSpriteBounds_) return;
  const Rect frame = platform_.windowRect(window_);
  // Layered when the platform supports it and the projector does not ask for region transparency;
  // otherwise the window region is cut to the drawn pixels.
  const bool layered = platform_.supportsLayeredWindows() && !projector_.regionTransparency();
  // A layered window is nothing but its image, pushed first over the client
  // area. From then on the whole frame is the image: drawing the client
  // area again would shrink the window by its border at every drawing.
  const bool pushed = layered && (platform_.exStyle(window_) & ws_ex::kLayered);
  const Size size = pushed ? frame.size() : platform_.clientRect(window_).size();
  // Nothing is drawn for an empty area.
  if (size.width <= 0 || size.height <= 0) return;
  // Asked before drawing: the sprite's frame label may change what is drawn.
  const std::optional<Rect> sprite = layered ? spriteArea(size) : std::nullopt;
  const Bitmap black = player_.control()->render(size, 0x000000);
  const Bitmap white = player_.control()->render(size, 0xFFFFFF);
  // A drawing that failed would make the whole window see-through; the last
  // one stays until the next redraw succeeds.
  if (black.pixels.empty() || white.pixels.empty()) return;
  // The screen origin of the image: the frame's corner once the image was pushed, the client
  // area's corner before.
  const Point origin = pushed ? Point{frame.left, frame.top} : platform_.clientToScreen(window_, {0, 0});
  if (layered) {
    Bitmap image = layeredImage(black, white);
    // Outside the desktop toy's sprite the image is cut away.
    if (sprite) keepOnly(image, *sprite);
    platform_.setExStyle(window_, platform_.exStyle(window_) | ws_ex::kLayered);
    platform_.updateLayeredWindow(window_, image, origin);
    return;
  }
  // No redraw: the region is what was just drawn, and another drawing would
  // only set it again, endlessly.
  platform_.setWindowRegion(window_, transparencyRegion(black, white, {origin.x - frame.left, origin.y - frame.top}),
                            false);
}

// The desktop toy's sprite in the player's drawing of `drawn` pixels (the
// client area, or the layered window it became); nullopt when no sprite is
// named.
std::optional<Rect> MainFrame::spriteArea(Size drawn) {
  askingSpriteBounds_ = true;
  // stageBounds answers in twips, 20 to a pixel.
  const std::optional<Rect> twips = player_.stageBounds();
  askingSpriteBounds_ = false;
  if (!twips) return std::nullopt;
  // Floor division: left and top round down, while right and bottom add 19 first to round up. 25
  // and 41 twips give pixels 1 and 3; -5 gives -1.
  const auto pixels = [](int value, int roundUp) { return static_cast<int>(std::floor((value + roundUp) / 20.0)); };
  // Partly covered pixels count as the sprite's.
  const Rect stagePixels{pixels(twips->left, 0), pixels(twips->top, 0), pixels(twips->right, 19),
                         pixels(twips->bottom, 19)};
  // The same stage-to-drawing transform as a mask, with no offset since the drawing starts at its
  // own origin; the result is clipped to the drawing.
  const RegionTransform layout =
      maskTransform(player_.control()->scaleMode(), player_.movieSize().value_or(Size{}), drawn, Point{});
  return transformRegion(Region{{stagePixels}}, layout).bounds().intersect(Rect::fromPositionAndSize({}, drawn));
}

// ---- context menu and commands

void MainFrame::rebuildContextMenu() {
  const MenuHandle menu = platform_.systemMenu(window_, false);
  // Items past the count kCreate recorded are deleted one by one at that position, so each rebuild
  // starts from the system menu's own items.
  while (platform_.menuItemCount(menu) > initialSystemMenuItems_) {
    platform_.deleteMenuItem(menu, static_cast<uint32_t>(initialSystemMenuItems_), mf::kByPosition);
  }
  const uint32_t items = projector_.settings().contextMenu;
  // Zero or kContextMenuNoExtend: the system menu stays as the system made it.
  if (items == 0 || (items & package::kContextMenuNoExtend)) return;
  platform_.insertMenuItem(menu, -1, {mf::kSeparator, 0, 0, ""});
  // When About is the only item, the separator just inserted already stands before it.
  appendExtraItems(menu, items, items != package::kCmAbout);
}

// The items the settings' context-menu field asks for, in their order.
void MainFrame::appendExtraItems(MenuHandle menu, uint32_t items, bool separatorBeforeAbout) {
  if (items & package::kCmFlashPlay) {
    platform_.insertMenuItem(menu, -1, {mf::kPopup, 0, playerMenu(platform_), "Macromedia Flash Player"});
  }
  if (items & package::kCmConfigure) {
    platform_.insertMenuItem(menu, -1, {mf::kString, frame_command::kConfigure, 0, "Config..."});
  }
  if (items & package::kCmHelp) platform_.insertMenuItem(menu, -1, {mf::kString, frame_command::kHelp, 0, "Help"});
  if (items & package::kCmAbout) {
    if (separatorBeforeAbout) platform_.insertMenuItem(menu, -1, {mf::kSeparator, 0, 0, ""});
    platform_.insertMenuItem(menu, -1, {mf::kString, frame_command::kAbout, 0, "About..."});
  }
}

void MainFrame::showContextMenu(Point screen) {
  // The projector is told first, then the player host updates the menu's items before the menu
  // opens.
  projector_.contextMenuShowing();
  const MenuHandle menu = platform_.systemMenu(window_, false);
  player_.updateMenu(platform_, menu);
  // kReturnCmd makes trackPopupMenu answer the chosen id, or 0 when the menu is dismissed.
  runMenuChoice(platform_.trackPopupMenu(menu, tpm::kRightButton | tpm::kReturnCmd, screen, window_));
}

void MainFrame::runMenuChoice(uint32_t id) {
  if (id == 0) return;
  if (PlayerHost::isPlayerCommand(id)) return player_.runCommand(id);
  // Everything else is sent as a system command, so onSystemCommand or the default procedure
  // handles it as if it were picked from the system menu.
  platform_.sendMessage(window_, wm::kSysCommand, id);
}

// ---- the tray icon

void MainFrame::onTrayMouse(uint32_t mouseMessage) {
  // When the settings hand the tray to the projector, the frame does nothing itself.
  if (!projector_.tray().useDefaultHandler) return projector_.trayMouse(mouseMessage);
  if (mouseMessage == wm::kLButtonDblClk) toggleWindow();
  if (mouseMessage == wm::kRButtonUp) showTrayMenu();
}

// Shown or restored, the window comes to the front, as Windows activates it.
// Hidden, it was minimized first: showing it restores it too, or "Show"
// would bring back no more than a minimized window.
void MainFrame::toggleWindow() {
  if (!platform_.isVisible(window_)) {
    platform_.showWindow(window_, platform_.isIconic(window_) ? sw::kRestore : sw::kShow);
    platform_.setForegroundWindow(window_);
  } else if (platform_.isIconic(window_)) {
    platform_.showWindow(window_, sw::kRestore);
    platform_.setForegroundWindow(window_);
  } else {
    platform_.showWindow(window_, sw::kMinimize);
    platform_.showWindow(window_, sw::kHide);
  }
}

// Built fresh each time: its first item names what a double click does now.
void MainFrame::showTrayMenu() {
  const MenuHandle menu = platform_.createPopupMenu();
  // Hidden: "Show"; minimized: "Restore"; otherwise "Hide"; the caption follows the word.
  const char* toggle = !platform_.isVisible(window_) ? "Show " : platform_.isIconic(window_) ? "Restore " : "Hide ";
  platform_.insertMenuItem(
      menu, -1, {mf::kString | mf::kDefault, frame_command::kToggleWindow, 0, toggle + platform_.windowText(window_)});
  platform_.insertMenuItem(menu, -1, {mf::kSeparator, 0, 0, ""});
  const uint32_t items = projector_.settings().contextMenu;
  const bool withPlayer = (items & package::kCmFlashPlay) != 0;
  // withPlayer also serves as the separator-before-About flag, and a closing separator follows the
  // player items.
  appendExtraItems(menu, items, withPlayer);
  if (withPlayer) platform_.insertMenuItem(menu, -1, {mf::kSeparator, 0, 0, ""});
  platform_.insertMenuItem(menu, -1, {mf::kString, frame_command::kCloseWindow, 0, "&Close"});
  player_.updateMenu(platform_, menu);

  // The window comes to the front before the menu opens, so the menu goes away when the user
  // clicks elsewhere.
  platform_.setForegroundWindow(window_);
  const uint32_t chosen =
      platform_.trackPopupMenu(menu, tpm::kRightButton | tpm::kReturnCmd, platform_.cursorPos(), window_);
  // Lets the menu close for good once the window is no longer in front.
  platform_.postMessage(window_, wm::kNull);
  // The menu is destroyed before the choice runs; only its id is still needed.
  platform_.destroyMenu(menu);
  if (chosen == frame_command::kCloseWindow) {
    // Close goes through kClose, so a running script delays it as it delays any close.
    platform_.sendMessage(window_, wm::kClose);
  } else if (chosen == frame_command::kToggleWindow) {
    toggleWindow();
  } else {
    runMenuChoice(chosen);
  }
}

bool MainFrame::onSystemCommand(uintptr_t command) {
  if (PlayerHost::isPlayerCommand(static_cast<uint32_t>(command))) {
    player_.runCommand(static_cast<uint32_t>(command));
    return true;
  }
  switch (command) {
    case frame_command::kConfigure:
      projector_.configure();
      return true;
    case frame_command::kHelp:
      projector_.openHelp();
      return true;
    case frame_command::kAbout:
      showAbout();
      return true;
    default:
      break;
  }
  // The low four bits of a system command belong to the system, hence the mask. The screen saver
  // is refused only when kSystemNoScreenSaver is set, and any other command gets default handling.
  return (command & 0xFFF0) == sc::kScreenSave && (projector_.settings().systemFlags & package::kSystemNoScreenSaver);
}

// The product texts of the settings; the about box's own layout is free.
void MainFrame::showAbout() {
  const package::Settings& settings = projector_.settings();
  std::string text;
  // Product texts 0, 6, 2 and 3, in that order, one per line; missing or empty ones are skipped
  // and the last newline is dropped.
  for (size_t i : {size_t{0}, size_t{6}, size_t{2}, size_t{3}}) {
    if (settings.productTexts[i] && !settings.productTexts[i]->empty()) text += *settings.productTexts[i] + "\n";
  }
  if (!text.empty()) text.pop_back();
  platform_.messageBox(text, "About " + settings.caption, kMbOk | kMbIconInformation);
}

// ---- input filters

bool MainFrame::isPlayerWindow(WindowHandle window) const {
  if (!player_.control() || !window) return false;
  // Walks up the parent chain, so a child of the player's window counts as the player.
  for (WindowHandle w = window; w; w = platform_.parent(w)) {
    if (w == player_.control()->window()) return true;
  }
  return false;
}

// True keeps the message from its window.
bool MainFrame::filterMessage(const Message& message) {
  // Timers without a window are the scripts' intervals.
  if (message.window == 0 && message.message == wm::kTimer) {
    // Consumed here; the projector finds the interval by the timer id in wParam.
    projector_.intervalElapsed(message.wParam);
    return true;
  }
  if (isMouseMessage(message.message) && isPlayerWindow(message.window)) return filterMouse(message);
  // Key messages to the frame itself are filtered too, for its exit keys and the Apps key.
  if (isKeyMessage(message.message) && (message.window == window_ || isPlayerWindow(message.window))) {
    return filterKey(message);
  }
  return false;
}

bool MainFrame::filterMouse(const Message& message) {
  const package::Settings& settings = projector_.settings();
  // Where the cursor was when the message was queued, as the user moved it.
  const MouseSituation situation{settings.leftButton, settings.rightButton, dragRegion_ ? &*dragRegion_ : nullptr,
                                 message.cursor, platform_.windowRect(window_)};
  const FilterResult result = mouseFilter_.filter(message, situation);
  carryOut(result.actions, message);
  // Resolved after the actions ran, so a PassIfPlayerHoldsCapture verdict sees the capture as the
  // player holds it now.
  return !passesAfterActions(result.verdict, player_.control() && platform_.capture() == player_.control()->window());
}

bool MainFrame::filterKey(const Message& message) {
  const package::Settings& settings = projector_.settings();
  const uint16_t modifiers = heldModifiers([this](uint32_t key) { return platform_.keyState(key); });
  // The menus' accelerators come first, as the loop translates them before
  // anything else sees the key.
  if (message.message == wm::kKeyDown || message.message == wm::kSysKeyDown) {
    // A key bound to a menu accelerator becomes a kCommand and never reaches the player or the
    // exit-key check.
    if (const auto command = projector_.acceleratorCommand(static_cast<uint32_t>(message.wParam), modifiers)) {
      platform_.sendMessage(window_, wm::kCommand, *command);
      return true;
    }
  }
  const KeySituation situation{settings.keyPress,        settings.exitKeys, settings.hotKeyCode,
                               settings.hotKeyModifiers, window_,           modifiers};
  const FilterResult result = projector::filterKey(message, situation);
  carryOut(result.actions, message);
  // Key verdicts never depend on the capture.
  return !passesAfterActions(result.verdict, false);
}

void MainFrame::carryOut(const std::vector<FilterAction>& actions, const Message& message) {
  // 0 when there is no player.
  const WindowHandle player = player_.control() ? player_.control()->window() : 0;
  for (const FilterAction& action : actions) {
    if (std::holds_alternative<BeginCapture>(action)) {
      platform_.setCapture(player);
    } else if (std::holds_alternative<ReleaseCapture>(action)) {
      platform_.releaseCapture();
    } else if (const auto* move = std::get_if<MoveWindowTo>(&action)) {
      // Only the position changes: no size, z-order or activation change.
      platform_.setWindowPos(window_, swp::kTop, move->topLeft.x, move->topLeft.y, 0, 0,
                             swp::kNoSize | swp::kNoZOrder | swp::kNoActivate);
    } else if (const auto* menu = std::get_if<ShowContextMenu>(&action)) {
      showContextMenu(menu->screen);
    } else if (const auto* click = std::get_if<SendLeftClickToPlayer>(&action)) {
      const intptr_t at = makeLParam(click->client.x, click->client.y);
      // Sent, not posted: the click goes straight to the player's procedure without passing
      // through the filter again.
      platform_.sendMessage(player, wm::kLButtonDown, mk::kLButton, at);
      platform_.sendMessage(player, wm::kLButtonUp, 0, at);
    } else if (std::holds_alternative<PostClose>(action)) {
      platform_.postMessage(window_, wm::kClose);
    } else if (std::holds_alternative<ContextMenuRequest>(action)) {
      // Posted to the window that got the key, with -1 as the position, which the procedure's
      // kContextMenu case reads as a keyboard request.
      platform_.postMessage(message.window, wm::kContextMenu, message.window, -1);
    }
  }
}

}  // namespace plumet::projector
