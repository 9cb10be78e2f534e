// A player supplied inside an application: a player installation packed as
// .tar.gz or .zip, unpacked into a folder of its own.
#pragma once

#include <filesystem>
#include <optional>

namespace plumet::platform {

// Unpacks the package into a new folder (created exclusively, never a name
// another user could have planted) inside parent. Entries may not leave the
// folder (no absolute paths, "..", or links out of it). When the package
// holds a single folder, that folder is the installation. nullopt when the
// package cannot be read or is larger than a player can be.
std::optional<std::filesystem::path> unpackPlayerPackage(const std::filesystem::path& package,
                                                         const std::filesystem::path& parent);

}  // namespace plumet::platform
