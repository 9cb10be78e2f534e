#include "platform/user_folders.h"

#include <cstdlib>
#include <string>

namespace plumet::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOurFolder = "plumet";

struct BaseFolder {
  const char* variable;
  const char* belowHome;
};

BaseFolder baseFolder(UserFolder kind) {
  switch (kind) {
    case UserFolder::kConfig:
      return {"XDG_CONFIG_HOME", ".config"};
    case UserFolder::kData:
      return {"XDG_DATA_HOME", ".local/share"};
    case UserFolder::kCache:
      return {"XDG_CACHE_HOME", ".cache"};
  }
  return {"XDG_CONFIG_HOME", ".config"};
}

// The names come from the projector file, so no component may climb out of
// (or silently collapse within) the application's folder.
bool appendComponents(fs::path& path, std::string_view names, std::string_view suffix) {
  if (names.find('\0') != std::string_view::npos) return false;
  std::string normalised(names);
  for (char& c : normalised) {
    if (c == '\\') c = '/';
  }
  std::string_view rest = normalised;
  while (true) {
    const size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    if (component.empty() || component == "." || component == "..") return false;
    if (slash == std::string_view::npos) {
      path /= std::string(component) + std::string(suffix);
      return true;
    }
    path /= std::string(component);
    rest.remove_prefix(slash + 1);
  }
}

}  // namespace

std::optional<fs::path> userFolder(UserFolder kind) {
  const BaseFolder base = baseFolder(kind);
  // A relative value is invalid and must be ignored.
  if (const char* xdg = std::getenv(base.variable); xdg && *xdg == '/') return fs::path(xdg);
  if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home) / base.belowHome;
  return std::nullopt;
}

std::optional<fs::path> applicationPath(UserFolder base, std::string_view registryKey, std::string_view profileName,
                                        std::string_view suffix) {
  auto folder = userFolder(base);
  if (!folder) return std::nullopt;
  fs::path path = *folder / kOurFolder;
  if (!appendComponents(path, registryKey, "") || !appendComponents(path, profileName, suffix)) return std::nullopt;
  return path;
}

}  // namespace plumet::platform
