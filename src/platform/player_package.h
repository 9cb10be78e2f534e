// A player supplied inside an application: a player installation packed as
// .tar.gz or .zip, unpacked into a folder of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

struct archive;

namespace plumet::platform {

// Far more than any player installation; bounds what a damaged or hostile
// package can make us write or hold.
inline constexpr int64_t kMaxPlayerPackageBytes = int64_t{1} << 30;

struct PackageReaderDeleter {
  void operator()(archive* reader) const;
};
using PackageReader = std::unique_ptr<archive, PackageReaderDeleter>;
// A libarchive reader for the forms a player package comes in (.tar.gz,
// .zip), not yet opened; null when libarchive cannot make one.
PackageReader newPackageReader();

// Unpacks the package into a new folder (created exclusively, never a name
// another user could have planted) inside parent. Entries may not leave the
// folder (no absolute paths, "..", or links out of it). When the package
// holds a single folder, that folder is the installation. nullopt when the
// package cannot be read or is larger than a player can be.
std::optional<std::filesystem::path> unpackPlayerPackage(const std::filesystem::path& package,
                                                         const std::filesystem::path& parent);

}  // namespace plumet::platform
