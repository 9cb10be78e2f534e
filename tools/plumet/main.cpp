// The projector runtime. Run as a projector file (this executable with an
// application attached) it runs the packed application; with --app it runs
// a project folder as plumet-pack would pack it.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pack/pack_error.h"
#include "pack/project_loader.h"
#include "package/application_package.h"
#include "platform/headless/headless_platform.h"
#include "projector/projector.h"
#ifdef PLUMET_HAVE_DESKTOP
#include "platform/desktop/display_modes.h"
#include "plumet/desktop_module.h"
#endif

namespace {

using namespace plumet;
namespace fs = std::filesystem;

constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: plumet [OPTIONS] [--] [ARGUMENTS...]\n"
    "Runs the application packed into this projector file, or a project\n"
    "folder with --app. Options come first; the first other argument, or\n"
    "everything after \"--\", is the application's own command line.\n"
    "  --app DIR             run the project folder DIR without packing it\n"
    "  --headless            use the in-process desktop even where a display is\n"
    "                        available (no window is shown)\n"
    "  --trace FILE|-        write trace output to FILE (- standard output)\n"
    "                        from the first script on\n"
    "  --exit-after SECONDS  close the main window after that time\n"
    "  --report FILE         write the windows, message boxes, menus and player\n"
    "                        calls the application made as JSON\n"
    "  --help                show this text\n"
    "  --version             show the version\n";

struct RuntimeOptions {
  bool help = false;
  bool version = false;
  bool headless = false;
  std::optional<fs::path> app;
  std::optional<std::string> trace;
  std::optional<double> exitAfter;
  std::optional<fs::path> report;
  std::vector<std::string> applicationArguments;
};

struct UsageError {
  std::string message;
};

std::optional<double> parseSeconds(std::string_view text) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) || seconds < 0) {
    return std::nullopt;
  }
  return seconds;
}

// Runtime options stop at the first argument that is not one of them, so an
// application's own "--help" or "/AfterInstall" reaches the application.
RuntimeOptions parseRuntimeOptions(int argc, char** argv) {
  RuntimeOptions options;
  int i = 1;
  const auto value = [&](std::string_view option) -> std::string {
    if (i + 1 >= argc) throw UsageError{std::string(option) + " needs a value"};
    return argv[++i];
  };
  for (; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--headless") {
      options.headless = true;
    } else if (argument == "--help") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--app") {
      options.app = value(argument);
    } else if (argument == "--trace") {
      options.trace = value(argument);
    } else if (argument == "--report") {
      options.report = value(argument);
    } else if (argument == "--exit-after") {
      options.exitAfter = parseSeconds(value(argument));
      if (!options.exitAfter)
        throw UsageError{"--exit-after needs a number of seconds, not \"" + std::string(argv[i]) + "\""};
    } else {
      if (argument == "--") ++i;
      break;
    }
  }
  options.applicationArguments.assign(argv + i, argv + argc);
  return options;
}

fs::path ownFile() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error);
}

// The resources of a projector file, or of a project folder loaded as the
// packer would pack it; the package reads entries from that folder then.
std::unique_ptr<package::ApplicationPackage> openApplication(const RuntimeOptions& options,
                                                             platform::Platform& platform) {
  if (!options.app) {
    const fs::path executable = ownFile();
    return std::make_unique<package::ApplicationPackage>(
        executable, package::ResourceDirectory::readFromFile(executable), platform);
  }
  pack::LoadedProject project = pack::loadProject(*options.app);
  // A packed projector carries the runtime's player; so does a folder run.
  const package::ResourceDirectory runtime = package::ResourceDirectory::readFromFile(ownFile());
  if (const package::ResourceEntry* player = runtime.find(package::kResourceTypePlumet, package::kResourcePlayer)) {
    if (auto data = runtime.load(*player)) project.resources.push_back({player->type, player->name, std::move(*data)});
  }
  // The folder stands for the projector file: its name names the
  // application, its folder is where programs and players are looked up.
  const fs::path folder = fs::absolute(*options.app).lexically_normal();
  const fs::path executable = folder / (folder.has_filename() ? folder.filename() : folder.parent_path().filename());
  auto package = std::make_unique<package::ApplicationPackage>(
      executable, package::ResourceDirectory::fromResources(project.resources), platform);
  for (const std::string& warning : project.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
  package->setApplicationFolder(project.applicationFolder);
  return package;
}

bool writeReport(const fs::path& path, const nlohmann::json& report) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << report.dump(2) << '\n';
  return static_cast<bool>(out.flush());
}

#ifdef PLUMET_HAVE_DESKTOP
// The desktop module, loaded on the first call; null, once the user has
// been told why, when this system cannot load it.
const DesktopModule* desktopModule(const char* otherwise) {
  const auto& module = carriedDesktopModule();
  if (const auto* error = std::get_if<std::string>(&module)) {
    std::fprintf(stderr, "plumet: cannot load the desktop: %s; %s\n", error->c_str(), otherwise);
    return nullptr;
  }
  return &std::get<DesktopModule>(module);
}

// Null when no display opens. Without $DISPLAY none can (the desktop speaks
// X11 only), and the module is not even loaded.
std::unique_ptr<platform::HeadlessPlatform> openRealDesktop() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  const DesktopModule* module = desktopModule("the application runs without windows");
  return std::unique_ptr<platform::HeadlessPlatform>(module ? module->openDesktop() : nullptr);
}

int runDisplayModeWatcher(int argc, char** argv) {
  const DesktopModule* module = desktopModule("the display mode will not be restored");
  return module ? module->runDisplayModeWatcher(argc, argv) : projector::kExitFailure;
}
#endif

// The real desktop when plumet was built with it and a display opens;
// otherwise the in-process one, in real time.
std::unique_ptr<platform::HeadlessPlatform> openDesktop(bool headless) {
#ifdef PLUMET_HAVE_DESKTOP
  if (!headless) {
    if (auto desktop = openRealDesktop()) return desktop;
  }
#else
  (void)headless;
#endif
  platform::HeadlessOptions options;
  options.realTime = true;
  return std::make_unique<platform::HeadlessPlatform>(options);
}

int run(const RuntimeOptions& options) {
  const std::unique_ptr<platform::HeadlessPlatform> opened = openDesktop(options.headless);
  platform::HeadlessPlatform& desktop = *opened;

  std::unique_ptr<package::ApplicationPackage> application;
  try {
    application = openApplication(options, desktop);
  } catch (const pack::PackError& error) {
    std::fprintf(stderr, "plumet: %s\n", error.what());
    return projector::kExitFailure;
  }
  const auto& entries = application->resources().entries();
  if (!options.app && std::all_of(entries.begin(), entries.end(), package::isRuntimePlayer)) {
    std::fprintf(stderr,
                 "plumet: no application is attached to this file; run a project folder with "
                 "\"plumet --app DIR\" or pack one with \"plumet-pack build\"\n");
    return kExitUsage;
  }

  std::optional<nlohmann::json> report;
  projector::ProjectorOptions runOptions;
  runOptions.arguments = options.applicationArguments;
  runOptions.tracePath = options.trace;
  runOptions.exitAfterSeconds = options.exitAfter;
  runOptions.beforeTeardown = [&](platform::WindowHandle mainWindow) {
    if (options.report) report = desktop.report(mainWindow);
  };
  projector::Projector projector(desktop, *application, std::move(runOptions));
  int status = projector.run();
  if (options.report) {
    if (!report) report = desktop.report(0);
    if (!writeReport(*options.report, *report)) {
      std::fprintf(stderr, "plumet: cannot write the report %s: %s\n", options.report->c_str(), std::strerror(errno));
      status = projector::kExitFailure;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef PLUMET_HAVE_DESKTOP
  if (argc > 1 && std::strcmp(argv[1], platform::desktop::kDisplayModeWatcherArgument) == 0) {
    return runDisplayModeWatcher(argc, argv);
  }
#endif
  RuntimeOptions options;
  try {
    options = parseRuntimeOptions(argc, argv);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "plumet: %s\n%s", error.message.c_str(), kUsage);
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("plumet %s\n", PLUMET_VERSION);
    return 0;
  }
  return run(options);
}
