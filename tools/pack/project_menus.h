// The menus of a project folder: menus/NAME.menu, a readable description of
// a menu, each becoming the "MENUS" resource NAME (in capitals) that a
// script's Menu.load(NAME) builds.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "package/resources.h"

namespace plumet::pack {

// The stored form of one description. Throws PackError "FILE:LINE: message".
std::vector<uint8_t> compileMenu(std::string_view description, const std::string& file);

// Appends one resource per menu of the folder (which may be missing), in
// file-name order.
void addMenus(const std::filesystem::path& folder, std::vector<package::Resource>& resources);

}  // namespace plumet::pack
