// Switching the screen to another display mode and back, for applications
// that run full screen at a resolution of their own.
#pragma once

#include <cstdint>

#include "platform/windows.h"

namespace plumet::platform {

struct DisplayMode {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  bool operator==(const DisplayMode&) const = default;
};

// Cooperative-level flags, with their Windows values.
inline constexpr uint32_t kCooperativeFullScreen = 0x01;
inline constexpr uint32_t kCooperativeNormal = 0x08;
inline constexpr uint32_t kCooperativeExclusive = 0x10;

// One application's hold on the display mode. Releasing it gives back the
// mode the screen had when it was made, as does the end of the process,
// however it ends.
class DisplayModeControl {
 public:
  virtual ~DisplayModeControl() = default;
  // How the window shares the screen: exclusive full screen, or normal.
  virtual bool setCooperativeLevel(WindowHandle window, uint32_t flags) = 0;
  // False when the screen offers no such mode.
  virtual bool setDisplayMode(const DisplayMode& mode) = 0;
  // Gives back the original mode; false when it did not come back.
  virtual bool restoreDisplayMode() = 0;
};

}  // namespace plumet::platform
