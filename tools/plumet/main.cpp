// The projector runtime. Run as a projector file (this executable with an
// application attached) it starts the packed application.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "package/application_package.h"
#include "package/identity.h"
#include "package/settings_cache.h"
#include "platform/headless/headless_platform.h"
#include "platform/profile_store.h"

namespace {

using namespace plumet;

constexpr const char* kUsage =
    "usage: plumet [--headless] [--] [ARGUMENTS...]\n"
    "Runs the application packed into this projector file. Runtime options\n"
    "come first; the first other argument, or everything after \"--\", is the\n"
    "application's own.\n"
    "  --headless   use the in-process desktop (no display needed)\n"
    "  --help       show this text\n"
    "  --version    show the version\n";

std::filesystem::path ownFile() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

struct RuntimeOptions {
  bool help = false;
  bool version = false;
  // The only backend so far; the option is accepted so that launchers and
  // tests can already ask for it.
  bool headless = false;
  std::vector<std::string_view> applicationArguments;
};

// Runtime options stop at the first argument that is not one of them, so an
// application's own "--help" or "/AfterInstall" reaches the application.
RuntimeOptions parseRuntimeOptions(int argc, char** argv) {
  RuntimeOptions options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--headless") {
      options.headless = true;
    } else if (argument == "--help") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else {
      if (argument == "--") ++i;
      break;
    }
  }
  options.applicationArguments.assign(argv + i, argv + argc);
  return options;
}

int fail(platform::Platform& platform, std::string_view caption, std::string_view message) {
  platform.messageBox(message, caption, platform::kMbIconError);
  return 1;
}

int run() {
  platform::HeadlessPlatform platform{{.realTime = true}};
  const std::filesystem::path executable = ownFile();
  const std::string name = executable.stem().string();
  package::ApplicationPackage application(executable, package::ResourceDirectory::readFromFile(executable), platform);

  const auto idResource = application.readPackedResourceRaw("ID", package::kResourceTypePlumet);
  const auto identity = idResource ? package::readIdentity(*idResource, name) : std::nullopt;
  if (!identity) return fail(platform, name, "Invalid application data");

  try {
    application.createRunFolder();
  } catch (const package::CBaseException& error) {
    return fail(platform, name, error.what());
  }
  const auto storePath = platform::ProfileStore::pathFor(identity->registryKey, identity->profileName);
  std::optional<platform::ProfileStore> store;
  if (storePath) store.emplace(*storePath);
  const package::ProjectRecords records = package::loadProjectRecords(application, store ? &*store : nullptr);

  // The player and the main window are not part of this build yet: report
  // what start-up prepared.
  std::printf("application: %s\n", records.settings.caption.c_str());
  if (!records.movie.mainMovie.empty()) {
    const std::string movie = application.getAdditionalFile("", records.movie.mainMovie);
    if (movie.empty()) return fail(platform, name, "The main movie \"" + records.movie.mainMovie + "\" is missing");
    std::printf("main movie: %s\n", movie.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const RuntimeOptions options = parseRuntimeOptions(argc, argv);
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("plumet %s\n", PLUMET_VERSION);
    return 0;
  }
  return run();
}
