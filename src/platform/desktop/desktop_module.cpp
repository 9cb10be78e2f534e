/*
 * Exposes the desktop module through C entry points: one opens a DesktopPlatform only when a
 * display opens, and the other runs the display-mode watcher.
 */
#include "platform/desktop/desktop_module.h"

#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/display.h"
#include "platform/desktop/display_modes.h"

extern "C" {

plumet::platform::HeadlessPlatform* plumet_open_desktop() {
  using namespace plumet::platform::desktop;
  return openDisplay() ? new DesktopPlatform() : nullptr;
}

int plumet_run_display_mode_watcher(int argc, char** argv) {
  // Used when runDisplayModeWatcher returns no status.
  constexpr int kNotTheWatcher = 2;
  return plumet::platform::desktop::runDisplayModeWatcher(argc, argv).value_or(kNotTheWatcher);
}
}
