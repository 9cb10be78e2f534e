/*
 * Resolves the per-user base folders and paths built inside them. userFolder takes a kind's XDG
 * variable when it holds an absolute path, else a folder below HOME. applicationPath appends our
 * folder, then the registry key and profile name checked component by component. userDirectory
 * looks the named entry up in user-dirs.dirs under the config folder and otherwise falls back to
 * the home folder or its Desktop.
 */
#include "platform/user_folders.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/file_content.h"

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
  // Reached only for a value outside the enumerators; it falls back to the config folder.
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
    // Every component is checked, so an empty name, "a//b", a trailing slash or "a/../b" all fail;
    // "Acme\Tool" with suffix ".ini" gives Acme/Tool.ini, the suffix going on the last component
    // only.
    if (component.empty() || component == "." || component == "..") return false;
    if (slash == std::string_view::npos) {
      path /= std::string(component) + std::string(suffix);
      return true;
    }
    path /= std::string(component);
    rest.remove_prefix(slash + 1);
  }
}

std::optional<fs::path> home() {
  const char* home = std::getenv("HOME");
  // A HOME that is unset, empty or relative counts as no home.
  return home && *home == '/' ? std::optional(fs::path(home)) : std::nullopt;
}

// The value of one line `XDG_<NAME>_DIR="$HOME/..."` or `="/..."`, the only
// forms the file may hold; nullopt for any other line.
std::optional<fs::path> directoryOfLine(std::string_view line, std::string_view key, const fs::path& homeFolder) {
  if (!line.starts_with(key) || !line.substr(key.size()).starts_with("=\"")) return std::nullopt;
  std::string_view value = line.substr(key.size() + 2);
  // The last quote closes the value and anything after it is dropped; a quote inside the value is
  // refused below.
  const size_t end = value.rfind('"');
  if (end == std::string_view::npos) return std::nullopt;
  value = value.substr(0, end);
  if (value.find('"') != std::string_view::npos) return std::nullopt;
  if (value.starts_with("$HOME")) {
    value.remove_prefix(5);
    // "$HOME" alone is the home folder, "$HOME/Music" becomes home / "Music", and "$HOMEX" is
    // refused.
    if (value.empty()) return homeFolder;
    if (!value.starts_with('/')) return std::nullopt;
    return homeFolder / std::string(value.substr(1));
  }
  return value.starts_with('/') ? std::optional(fs::path(value)) : std::nullopt;
}

}  // namespace

std::optional<fs::path> userDirectory(std::string_view name) {
  const auto homeFolder = home();
  if (!homeFolder) return std::nullopt;
  const std::string key = "XDG_" + std::string(name) + "_DIR";
  if (const auto config = userFolder(UserFolder::kConfig)) {
    if (const auto content = readFileContent(*config / "user-dirs.dirs")) {
      std::istringstream lines(std::string(content->begin(), content->end()));
      for (std::string line; std::getline(lines, line);) {
        // The first line that parses wins; lines in any other form are skipped, not fatal.
        if (const auto directory = directoryOfLine(line, key, *homeFolder)) return directory;
      }
    }
  }
  // Without the file or a usable line, DESKTOP falls back to ~/Desktop and every other name to the
  // home folder itself.
  return name == "DESKTOP" ? *homeFolder / "Desktop" : *homeFolder;
}

std::optional<fs::path> userFolder(UserFolder kind) {
  const BaseFolder base = baseFolder(kind);
  // A relative value is invalid and must be ignored.
  if (const char* xdg = std::getenv(base.variable); xdg && *xdg == '/') return fs::path(xdg);
  if (const auto homeFolder = home()) return *homeFolder / base.belowHome;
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
