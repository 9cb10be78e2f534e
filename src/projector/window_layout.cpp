/*
 * Derives the main window's styles, player scale mode, background colour and frame rectangle from
 * the package settings, and re-shapes a frame during a user resize. No function keeps state or
 * touches a window: callers pass in the screen size, the current styles and sizes, and the border
 * the frame adds around the client area. Placement first picks a size, then positions that size on
 * the screen.
 */
#include "projector/window_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/player.h"
#include "platform/windows.h"

namespace plumet::projector {

using package::Settings;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

namespace ws = platform::ws;
namespace ws_ex = platform::ws_ex;

// Every apply starts from these, so switching a border or icon off works.
constexpr uint32_t kGovernedStyles =
    ws::kPopup | ws::kCaption | ws::kSysMenu | ws::kThickFrame | ws::kMinimizeBox | ws::kMaximizeBox;
// kTransparent is cleared on every apply and is never set again here.
constexpr uint32_t kGovernedExStyles =
    ws_ex::kAppWindow | ws_ex::kContextHelp | ws_ex::kToolWindow | ws_ex::kTransparent;

// Position 10 places the window at a percentage of the screen.
constexpr uint32_t kPositionPercent = 10;

int percentOf(int whole, uint32_t percent) {
  // The 64-bit product keeps large percentages from overflowing, and the division truncates: 50
  // percent of 1920 is 960.
  return static_cast<int>(static_cast<int64_t>(whole) * percent / 100);
}

Size framedMovieSize(std::optional<Size> movieSize, Size nonClientBorder, Size currentWindowSize) {
  // Without a usable stage size, for instance a zero height, the window keeps its current frame
  // size.
  if (!movieSize || movieSize->width <= 0 || movieSize->height <= 0) return currentWindowSize;
  return {movieSize->width + nonClientBorder.width, movieSize->height + nonClientBorder.height};
}

Size windowSize(const Settings& settings, Size screen, std::optional<Size> movieSize, Size nonClientBorder,
                Size currentWindowSize) {
  switch (settings.windowSize) {
    case package::kSsCustomized:
      return {settings.customWidth, settings.customHeight};
    // 50 percent on a 1920 x 1080 screen gives 960 x 540, because the height field's value is used
    // for both dimensions.
    case package::kSsPercent:
      // Both dimensions take the height field's percentage.
      return {percentOf(screen.width, settings.customHeight), percentOf(screen.height, settings.customHeight)};
    default:
      return framedMovieSize(movieSize, nonClientBorder, currentWindowSize);
  }
}

// Offset along one axis for an anchor 0 (start), 1 (centre) or 2 (end);
// C++ division already rounds halves toward zero, also for a window larger
// than the screen.
int anchored(int freeSpace, uint32_t anchor) {
  switch (anchor) {
    case 1:
      return freeSpace / 2;
    case 2:
      return freeSpace;
    default:
      return 0;
  }
}

Point windowPosition(const Settings& settings, Size screen, Size window) {
  const uint32_t position = settings.position;
  // kAsCustom and the percent position are tested first, so either may lie outside the 0 to 8
  // grid. Any other value above kAsBottomRight falls back to (0, 0).
  if (position == package::kAsCustom) return {settings.customX, settings.customY};
  if (position == kPositionPercent)
    return {percentOf(screen.width, settings.customX), percentOf(screen.height, settings.customY)};
  if (position > package::kAsBottomRight) return {};
  // Positions 0-8 run left to right, then top to bottom.
  return {anchored(screen.width - window.width, position % 3), anchored(screen.height - window.height, position / 3)};
}

// Clamped so that no ratio, however odd, makes the conversion overflow.
int roundedPixels(double pixels) {
  // The limit of 2^30 keeps the rounded result inside int.
  constexpr double kLimit = 1 << 30;
  return static_cast<int>(std::lround(std::clamp(pixels, -kLimit, kLimit)));
}

}  // namespace

WindowStyles appearanceStyles(const Settings& settings, uint32_t currentStyle, uint32_t currentExStyle) {
  // Clearing the governed bits first means a style left over from an earlier apply disappears when
  // the settings no longer ask for it.
  WindowStyles styles{currentStyle & ~kGovernedStyles, currentExStyle & ~kGovernedExStyles};
  uint32_t icons = settings.borderIcons;
  const uint32_t border = settings.borderStyle;
  // The border bits are tested in the order none, single, resizable, so the first of them that is
  // set wins. A borderless popup also loses its client edge and can show no maximize or help icon.
  if (border & package::kBsNone) {
    styles.style |= ws::kPopup;
    styles.exStyle &= ~ws_ex::kClientEdge;
    icons &= ~(package::kBiMaximize | package::kBiHelp);
  } else if (border & package::kBsSingle) {
    styles.style |= ws::kCaption;
  } else if (border & package::kBsResizable) {
    styles.style |= ws::kCaption | ws::kThickFrame;
  }
  // A small caption turns into a tool window only when the window has a frame.
  if ((border & package::kBsSmallCaption) && !(styles.style & ws::kPopup)) styles.exStyle |= ws_ex::kToolWindow;
  if (icons & package::kBiMaximize) styles.style |= ws::kMaximizeBox;
  if (icons & package::kBiMinimize) styles.style |= ws::kMinimizeBox;
  if (icons & package::kBiSystemMenu) styles.style |= ws::kSysMenu;
  if (icons & package::kBiHelp) styles.exStyle |= ws_ex::kContextHelp;
  // The taskbar button is shown unless the settings hide it.
  if (!(border & package::kBsHideTaskButton)) styles.exStyle |= ws_ex::kAppWindow;
  return styles;
}

std::optional<int> playerScaleMode(uint32_t settingsScaleMode) {
  switch (settingsScaleMode) {
    case package::kSmShowAll:
      return platform::player_scale::kShowAll;
    case package::kSmNoBorder:
      return platform::player_scale::kNoBorder;
    case package::kSmStretchFit:
      return platform::player_scale::kExactFit;
    case package::kSmNormal:
      return platform::player_scale::kNoScale;
    default:
      return std::nullopt;
  }
}

std::optional<uint32_t> customBackground(uint32_t optionFlags, uint32_t colourField) {
  if (!(optionFlags & package::kOptionCustomBackground)) return std::nullopt;
  const uint32_t red = colourField & 0xFF, green = (colourField >> 8) & 0xFF, blue = (colourField >> 16) & 0xFF;
  // The field stores red in its lowest byte, so the two outer bytes swap: 0x00332211 becomes
  // 0x112233.
  return red << 16 | green << 8 | blue;
}

FramePlacement windowPlacement(const Settings& settings, Size screen, std::optional<Size> movieSize,
                               Size nonClientBorder, Size currentWindowSize) {
  // Full screen ignores the movie size and position settings and is never flagged as maximized.
  if (settings.windowSize == package::kSsFullScreen) return {Rect::fromPositionAndSize({}, screen), false};
  const Size size = windowSize(settings, screen, movieSize, nonClientBorder, currentWindowSize);
  return {Rect::fromPositionAndSize(windowPosition(settings, screen, size), size),
          settings.windowSize == package::kSsMaximized};
}

Rect keepRatio(Rect startFrame, Rect endFrame, Size nonClientBorder, float ratio) {
  if (!(ratio > 0.0f) || !std::isfinite(ratio)) return endFrame;
  // Rounded, not truncated: a 4:3 ratio held as a float would otherwise lose
  // a pixel on most sizes.
  Size size = endFrame.size();
  // An unchanged width means the height was dragged, so the width follows from the client height.
  // Otherwise the height follows from the client width. Example: border 16 x 39, ratio 4/3 as a
  // float, client width 800: 800 / 1.33333337 = 599.99998 rounds to 600, and the height becomes
  // 639.
  if (size.width == startFrame.width()) {
    size.width = nonClientBorder.width + roundedPixels((size.height - nonClientBorder.height) * double{ratio});
  } else {
    size.height = nonClientBorder.height + roundedPixels((size.width - nonClientBorder.width) / double{ratio});
  }
  return Rect::fromPositionAndSize({endFrame.left, endFrame.top}, size);
}

}  // namespace plumet::projector
