// Programs started for scripts, found again by their windows, and the
// desktop's handlers for documents, folders and addresses.
#include <gio/gio.h>

#include <chrono>
#include <thread>

#include "platform/desktop/desktop_platform.h"
#include "platform/process.h"

namespace plumet::platform::desktop {

namespace fs = std::filesystem;

namespace {

constexpr auto kWindowPoll = std::chrono::milliseconds(50);

// "scheme:" before any "/": an address rather than a path.
bool isAddress(std::string_view file) {
  const size_t colon = file.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  return file.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") == colon;
}

bool launchDefaultFor(const std::string& uri) {
  GError* error = nullptr;
  const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  if (error) g_error_free(error);
  return launched;
}

bool launchDefaultForPath(const fs::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  const bool launched = launchDefaultFor(uri);
  g_free(uri);
  g_object_unref(file);
  return launched;
}

bool isExecutableFile(const fs::path& path) {
  std::error_code error;
  const auto status = fs::status(path, error);
  return !error && fs::is_regular_file(status) &&
         (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
             fs::perms::none;
}

// Opening a program runs it with the parameters; anything else goes to the
// handler the desktop has for its type.
bool open(const fs::path& path, const ShellRequest& request) {
  if (isExecutableFile(path)) {
    return startProgram(path, splitCommandLine(request.parameters), request.directory).has_value();
  }
  return fs::exists(path) && launchDefaultForPath(path);
}

bool explore(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error) && launchDefaultForPath(path);
}

// Printing goes to the print system's queue, which turns documents of the
// common types into print jobs; without one there is no printing.
bool print(const fs::path& path) {
  std::error_code error;
  const auto lp = findProgram("lp");
  if (!lp || !fs::is_regular_file(path, error)) return false;
  const std::vector<std::string> arguments = {"--", path.string()};
  return startProgram(*lp, arguments, {}).has_value();
}

}  // namespace

bool DesktopPlatform::shellExecute(const ShellRequest& request) {
  if (request.file.empty()) return false;
  if (isAddress(request.file)) return request.verb == ShellVerb::kOpen && launchDefaultFor(request.file);
  const fs::path path = request.directory.empty() ? fs::path(request.file) : fs::path(request.directory) / request.file;
  switch (request.verb) {
    case ShellVerb::kOpen:
      return open(path, request);
    case ShellVerb::kExplore:
      return explore(path);
    case ShellVerb::kPrint:
      return print(path);
  }
  return false;
}

// The program's first shown top-level window; the wait ends early when the
// program ends without one.
WindowHandle DesktopPlatform::windowOfProcess(int processId, uint32_t timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  while (true) {
    for (const WindowHandle window : foreign_.list()) {
      if (foreign_.processId(window) == static_cast<uint32_t>(processId) && foreign_.viewable(window)) return window;
    }
    if (!processRunning(processId) || std::chrono::steady_clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(kWindowPoll);
  }
}

std::optional<WindowHandle> DesktopPlatform::runProgram(const ProgramLaunch& launch) {
  const auto process = startCommandLine(launch.commandLine);
  if (!process) return std::nullopt;
  const WindowHandle window = windowOfProcess(*process, launch.windowTimeout);
  if (!window) return WindowHandle{0};
  if (launch.position || launch.size) {
    const Rect frame = foreign_.frame(window);
    const Point at = launch.position.value_or(Point{frame.left, frame.top});
    foreign_.moveResize(window, Rect::fromPositionAndSize(at, launch.size.value_or(frame.size())));
  }
  if (launch.show) foreign_.show(window, *launch.show);
  return window;
}

}  // namespace plumet::platform::desktop
