// The desktop backend the runtime carries inside itself as a shared module
// (platform/desktop/desktop_module.h), and its loading.
#pragma once

#include <span>
#include <string>
#include <variant>

#include "platform/desktop/desktop_module.h"

namespace plumet {

struct DesktopModule {
  decltype(&plumet_open_desktop) openDesktop = nullptr;
  decltype(&plumet_run_display_mode_watcher) runDisplayModeWatcher = nullptr;
};

// The module whose shared object is `image`, loaded through an anonymous
// file; or why it cannot be (the loader's words, which name a library this
// system lacks).
std::variant<DesktopModule, std::string> loadDesktopModule(std::span<const unsigned char> image);

// The module built into this executable, loaded on the first call.
const std::variant<DesktopModule, std::string>& carriedDesktopModule();

}  // namespace plumet
