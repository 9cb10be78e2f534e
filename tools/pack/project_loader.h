// A project folder read into what a projector carries: the resources as
// "build" packs them and the tree of the Application folder. The runtime
// uses the same to run a project folder without packing it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/project_file.h"
#include "pack/project_scripts.h"
#include "package/resources.h"

namespace plumet::pack {

struct ProjectContents {
  ProjectFile project;
  std::filesystem::path projectFile;
  std::filesystem::path applicationFolder;  // may not exist: an empty archive
  ArchiveNode top;
  std::vector<package::Resource> resources;
};

// Every check of "build" except those about the runtime and the output.
// Throws PackError naming the file at fault (and its line where it has one).
ProjectContents readProject(const std::filesystem::path& projectFolder, const WarningSink& warn);

struct LoadedProject {
  std::vector<package::Resource> resources;
  std::filesystem::path applicationFolder;
  std::vector<std::string> warnings;  // compile warnings, "FILE:LINE: warning: message"
};

// A project folder as the runtime needs it to run unpacked. Throws
// PackError exactly as "build" would.
LoadedProject loadProject(const std::filesystem::path& projectFolder);

}  // namespace plumet::pack
