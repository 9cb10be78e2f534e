// Sanitizer builds link the desktop backend in instead of carrying it as a
// module: GCC 12's LeakSanitizer crashes at exit reading the dynamic TLS of
// the libraries a module brings in once threads run.
#include "plumet/desktop_module.h"

namespace plumet {

const std::variant<DesktopModule, std::string>& carriedDesktopModule() {
  static const std::variant<DesktopModule, std::string> module =
      DesktopModule{&plumet_open_desktop, &plumet_run_display_mode_watcher};
  return module;
}

}  // namespace plumet
