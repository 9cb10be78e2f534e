// The scripts of a project folder: scripts/NAME.ems sources, compiled here
// as `ember compile` compiles them, and scripts/NAME.emc compiled units,
// each becoming the "EMBER" resource NAME in capitals.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "package/resources.h"

namespace plumet::pack {

// Hears each compile warning as "FILE:LINE: warning: message".
using WarningSink = std::function<void(const std::string&)>;

// Appends one resource per script of the folder (which may be missing), in
// file-name order. Throws PackError: "FILE:LINE: message" for the first
// compile error, or naming the file for an unusable unit or a name given
// twice.
void addScripts(const std::filesystem::path& folder, std::vector<package::Resource>& resources,
                const WarningSink& warn);

}  // namespace plumet::pack
