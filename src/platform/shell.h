// Programs started for scripts, and documents, folders and addresses handed
// to the desktop's own handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/geometry.h"
#include "platform/windows.h"

namespace plumet::platform {

// A program started from a command line, with what its first top-level
// window is to look like once shown; absent hints leave it as the program
// makes it.
struct ProgramLaunch {
  std::string commandLine;
  std::optional<int> show;  // sw::
  std::optional<Point> position;
  std::optional<Size> size;
  uint32_t windowTimeout = 10000;  // milliseconds to wait for that window
};

enum class ShellVerb { kOpen, kExplore, kPrint };

struct ShellRequest {
  ShellVerb verb = ShellVerb::kOpen;
  std::string file;  // a path (relative ones from `directory`) or an address such as https://...
  std::string directory;
  std::string parameters;  // a program's command-line words
  WindowHandle owner = 0;
};

}  // namespace plumet::platform
