// The per-user folders of the XDG Base Directory conventions, and each
// application's own place in them: <base>/plumet/<registry key>/<profile
// name>, the identity a projector file carries.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace plumet::platform {

enum class UserFolder {
  kConfig,  // $XDG_CONFIG_HOME, else ~/.config
  kData,    // $XDG_DATA_HOME, else ~/.local/share
  kCache,   // $XDG_CACHE_HOME, else ~/.cache
};

// nullopt when neither the variable nor HOME names an absolute folder.
std::optional<std::filesystem::path> userFolder(UserFolder kind);

// A user directory of xdg-user-dirs ("DESKTOP", "DOCUMENTS", "TEMPLATES",
// ...) as user-dirs.dirs in the config folder names it; where it names none,
// as the xdg-user-dir tool answers: ~/Desktop for the desktop, else home.
// nullopt without a home.
std::optional<std::filesystem::path> userDirectory(std::string_view name);

// <base>/plumet/<registry key>/<profile name><suffix>, or nullopt when the
// names would leave that folder ("\" counts as "/"; empty, "." and ".."
// components are refused).
std::optional<std::filesystem::path> applicationPath(UserFolder base, std::string_view registryKey,
                                                     std::string_view profileName, std::string_view suffix = "");

}  // namespace plumet::platform
