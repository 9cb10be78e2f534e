/*
 * Writes projectors and rewrites the player a runtime carries. buildProjector first reads and
 * checks the whole project, then reads the runtime's resource directory and checks the output
 * path. Only then does it write the runtime's executable image, the resource region, the archive
 * of Application and a trailer, calling commit last. setRuntimePlayer writes the runtime over
 * itself in the same image, region, trailer order, with at most the player resource and no
 * archive.
 */
#include "pack/projector_builder.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pack/input_files.h"
#include "pack/output_file.h"
#include "pack/pack_error.h"
#include "pack/project_loader.h"
#include "package/resources.h"

namespace plumet::pack {

namespace fs = std::filesystem;

namespace {

// The plain runtime carries at most its player; a projector's own
// application would ride along unseen.
package::ResourceDirectory readRuntime(const fs::path& runtime) {
  std::error_code error;
  // The error_code form of is_regular_file returns false instead of throwing, so a missing or
  // unreadable path gives this message.
  if (!fs::is_regular_file(runtime, error)) {
    throw PackError(runtime.string() + ": no runtime there (name one with --runtime)");
  }
  package::ResourceDirectory directory = package::ResourceDirectory::readFromFile(runtime);
  // all_of is true for an empty directory, so a runtime with no resources passes; any entry that
  // is not the player fails.
  if (!std::all_of(directory.entries().begin(), directory.entries().end(), package::isRuntimePlayer)) {
    throw PackError(runtime.string() + ": already carries an application; use the plain plumet runtime");
  }
  return directory;
}

std::optional<package::Resource> runtimePlayer(const fs::path& runtime, const package::ResourceDirectory& directory) {
  const package::ResourceEntry* entry = directory.find(package::kResourceTypePlumet, package::kResourcePlayer);
  if (!entry) return std::nullopt;
  auto data = directory.load(*entry);
  // A player that is listed but cannot be loaded fails the build instead of being left out.
  if (!data) throw PackError(runtime.string() + ": cannot read the player it carries");
  return package::Resource{entry->type, entry->name, std::move(*data)};
}

void checkOutput(const fs::path& output, const fs::path& runtime, const fs::path& applicationFolder) {
  std::error_code error;
  // The error_code form of equivalent returns false when either path does not exist, as for a new
  // output.
  if (fs::equivalent(output, runtime, error)) {
    throw PackError(output.string() + ": is the runtime itself; choose another output");
  }
  // Without an Application folder nothing is read from it, so the output cannot lie inside it.
  if (!isDirectory(applicationFolder)) return;
  const fs::path relative =
      fs::weakly_canonical(output, error).lexically_relative(fs::canonical(applicationFolder, error));
  if (!relative.empty() && *relative.begin() != "..") {
    throw PackError(output.string() + ": lies inside the folder it would pack");
  }
}

// The executable image only: what the runtime carries after it is
// written afresh.
void copyRuntimeImage(OutputFile& out, const fs::path& runtime, const package::ResourceDirectory& directory) {
  const FileHandle file{open(runtime.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw PackError(runtime.string() + ": cannot read: " + std::strerror(errno));
  // With no resource region, left is UINT64_MAX and the whole file is copied, the loop ending when
  // read returns 0.
  uint64_t left = directory.regionStart().value_or(UINT64_MAX);
  // Chunks of 1 MiB bound the buffer whatever the runtime's size.
  std::vector<uint8_t> chunk(1 << 20);
  while (left > 0) {
    const ssize_t n = read(file.fd, chunk.data(), static_cast<size_t>(std::min<uint64_t>(chunk.size(), left)));
    // A read interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw PackError(runtime.string() + ": cannot read: " + std::strerror(errno));
    // Reaching the end of the file before regionStart simply ends the copy.
    if (n == 0) return;
    out.write(std::span<const uint8_t>(chunk.data(), static_cast<size_t>(n)));
    left -= static_cast<uint64_t>(n);
  }
}

void writeResources(OutputFile& out, const fs::path& projectFile, const std::vector<package::Resource>& resources) {
  std::vector<uint8_t> region;
  if (!package::appendResourceRegion(region, resources)) {
    throw PackError(projectFile.string() + ": a resource name is too long");
  }
  out.write(region);
}

}  // namespace

fs::path defaultRuntime() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  // If /proc/self/exe cannot be read, the result is the relative path plumet, taken from the
  // current directory.
  return (error ? fs::path() : self.parent_path()) / "plumet";
}

void buildProjector(const BuildOptions& options) {
  // All project checks and script compiles run before the runtime is opened.
  ProjectContents contents = readProject(options.projectFolder, options.warning);
  const package::ResourceDirectory runtime = readRuntime(options.runtime);
  checkOutput(options.output, options.runtime, contents.applicationFolder);
  if (!options.withoutPlayer) {
    // The player goes after the project's own resources, scripts and menus included.
    if (auto player = runtimePlayer(options.runtime, runtime)) contents.resources.push_back(std::move(*player));
  }

  OutputFile out(options.output);
  copyRuntimeImage(out, options.runtime, runtime);
  writeResources(out, contents.projectFile, contents.resources);
  // total is computed before writing, so every progress call reports done against a fixed total.
  // The lambda holds total by reference, and total outlives writeArchive.
  const uint64_t total = totalFileBytes(contents.top);
  std::function<void(uint64_t)> progress;
  if (options.progress) progress = [&](uint64_t done) { options.progress(done, total); };
  const uint32_t archiveLength = writeArchive(out, contents.top, progress, options.archiveSizeLimit);
  std::vector<uint8_t> trailer;
  package::appendTrailer(trailer, archiveLength, true);
  out.write(trailer);
  // commit is the last step, reached only when nothing earlier has thrown.
  out.commit();
}

void setRuntimePlayer(const fs::path& runtime, const fs::path& playerPackage) {
  const package::ResourceDirectory directory = readRuntime(runtime);
  std::vector<package::Resource> resources;
  // An empty path leaves resources empty, so the rewritten runtime gets an empty region.
  if (!playerPackage.empty()) {
    std::vector<uint8_t> data = readInput(playerPackage);
    // The player's size must fit in 32 bits.
    if (data.size() > UINT32_MAX) throw PackError(playerPackage.string() + ": too large for a player package");
    resources.push_back(
        {std::string(package::kResourceTypePlumet), std::string(package::kResourcePlayer), std::move(data)});
  }
  OutputFile out(runtime);
  copyRuntimeImage(out, runtime, directory);
  writeResources(out, runtime, resources);
  std::vector<uint8_t> trailer;
  package::appendTrailer(trailer, 0, false);
  out.write(trailer);
  out.commit();
}

}  // namespace plumet::pack
