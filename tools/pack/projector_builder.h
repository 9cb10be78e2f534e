// "build": a projector from a project folder. The output is a copy of the
// runtime, then the resource region (settings, fingerprint, movie record,
// masks, identity, player package, about bitmap, scripts), then
// the archive of the Application folder, then the trailer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "pack/archive_writer.h"
#include "pack/project_scripts.h"

namespace plumet::pack {

struct BuildOptions {
  std::filesystem::path projectFolder;
  std::filesystem::path output;
  std::filesystem::path runtime;
  // Hears file bytes packed so far and the total, while the archive is written.
  std::function<void(uint64_t done, uint64_t total)> progress;
  // Hears compile warnings of the project's script sources.
  WarningSink warning;
  uint64_t archiveSizeLimit = kArchiveSizeLimit;
  // Leaves out the player the runtime carries (the project supplies one).
  bool withoutPlayer = false;
};

// Throws PackError naming the file at fault; the output is then untouched.
void buildProjector(const BuildOptions& options);

// Makes the runtime carry this player package (a .tar.gz of a player
// installation) in place of the one it has; an empty path removes it.
void setRuntimePlayer(const std::filesystem::path& runtime, const std::filesystem::path& playerPackage);

// The runtime beside the running executable ("plumet" in the same folder).
std::filesystem::path defaultRuntime();

}  // namespace plumet::pack
