// The services of the operating system that the projector and host objects
// use, behind one interface with a headless and (later) a desktop backend.
// Numbers keep their Windows meanings so scripts keep theirs.
#pragma once

#include <string_view>

namespace plumet::platform {

// Message box style bits (buttons in the low nibble, icon in the next).
inline constexpr unsigned kMbOk = 0x0;
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconWarning = 0x30;
inline constexpr unsigned kMbIconInformation = 0x40;

// Message box answers.
inline constexpr int kIdOk = 1;

class Platform {
 public:
  virtual ~Platform() = default;
  // Shows a modal message box; returns the button chosen.
  virtual int messageBox(std::string_view text, std::string_view caption, unsigned style) = 0;
};

}  // namespace plumet::platform
