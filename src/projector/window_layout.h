// The main window's look, size and position as pure functions of the
// settings record, so the frame window only carries them out.
#pragma once

#include <cstdint>
#include <optional>

#include "package/settings.h"
#include "platform/geometry.h"

namespace plumet::projector {

struct WindowStyles {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  bool operator==(const WindowStyles&) const = default;
};

// The styles after applying border style and border icons to the current
// ones; bits the settings do not govern (visibility, clipping) are kept.
WindowStyles appearanceStyles(const package::Settings& settings, uint32_t currentStyle, uint32_t currentExStyle);

// The player's scale mode (platform::player_scale) for the settings' scale
// mode; nullopt for a value that is none of the four modes.
std::optional<int> playerScaleMode(uint32_t settingsScaleMode);

// The player background colour 0xRRGGBB when the option flags ask for the
// custom colour; the colour field holds red, green and blue in bytes 0-2.
std::optional<uint32_t> customBackground(uint32_t optionFlags, uint32_t colourField);

struct FramePlacement {
  platform::Rect frame;  // screen pixels
  bool maximized = false;
  bool operator==(const FramePlacement&) const = default;
};

// Where the main window goes. movieSize: the main movie's stage size when
// the file exists and its header was read; nonClientBorder: the frame size
// minus the client size.
FramePlacement windowPlacement(const package::Settings& settings, platform::Size screen,
                               std::optional<platform::Size> movieSize, platform::Size nonClientBorder,
                               platform::Size currentWindowSize);

// The frame after a user move or resize from startFrame to endFrame,
// adjusted so the client area keeps width / height = ratio. The top-left
// corner stays; a ratio that is not positive leaves the frame as it is.
platform::Rect keepRatio(platform::Rect startFrame, platform::Rect endFrame, platform::Size nonClientBorder,
                         float ratio);

}  // namespace plumet::projector
