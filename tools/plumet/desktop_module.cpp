#include "plumet/desktop_module.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plumet {

namespace {

// Where vm.memfd_noexec asks for it (Linux 6.3 on), an anonymous file must
// say it will be executed; older kernels refuse the flag.
constexpr unsigned kMemfdExec = 0x0010U;

int anonymousFile() {
  const int file = memfd_create("plumet-desktop", MFD_CLOEXEC | kMemfdExec);
  if (file >= 0 || errno != EINVAL) return file;
  return memfd_create("plumet-desktop", MFD_CLOEXEC);
}

bool writeAll(int file, std::span<const unsigned char> data) {
  while (!data.empty()) {
    const ssize_t written = write(file, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data = data.subspan(static_cast<size_t>(written));
  }
  return true;
}

template <typename Function>
Function entryPoint(void* module, const char* name) {
  return reinterpret_cast<Function>(dlsym(module, name));
}

}  // namespace

std::variant<DesktopModule, std::string> loadDesktopModule(std::span<const unsigned char> image) {
  const int file = anonymousFile();
  if (file < 0 || !writeAll(file, image)) {
    const std::string error = std::string("cannot write it to an anonymous file: ") + std::strerror(errno);
    if (file >= 0) close(file);
    return error;
  }
  // The file stays open: its path names the module's code for as long as
  // it runs, for debuggers and sanitizers. Every symbol is bound now, so a
  // library missing or too old on this system shows here, not in mid-run.
  void* module = dlopen(("/proc/self/fd/" + std::to_string(file)).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const std::string error = dlerror();
    close(file);
    return error;
  }
  DesktopModule entries;
  entries.openDesktop = entryPoint<decltype(entries.openDesktop)>(module, "plumet_open_desktop");
  entries.runDisplayModeWatcher =
      entryPoint<decltype(entries.runDisplayModeWatcher)>(module, "plumet_run_display_mode_watcher");
  if (!entries.openDesktop || !entries.runDisplayModeWatcher) return std::string("not the desktop module");
  return entries;
}

}  // namespace plumet
