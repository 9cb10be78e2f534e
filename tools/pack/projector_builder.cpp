#include "pack/projector_builder.h"

#include <fcntl.h>

#include <cerrno>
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

void checkRuntime(const fs::path& runtime) {
  std::error_code error;
  if (!fs::is_regular_file(runtime, error)) {
    throw PackError(runtime.string() + ": no runtime there (name one with --runtime)");
  }
  // A projector's own application would ride along unseen.
  if (!package::ResourceDirectory::readFromFile(runtime).entries().empty()) {
    throw PackError(runtime.string() + ": already carries an application; use the plain plumet runtime");
  }
}

void checkOutput(const fs::path& output, const fs::path& runtime, const fs::path& applicationFolder) {
  std::error_code error;
  if (fs::equivalent(output, runtime, error)) {
    throw PackError(output.string() + ": is the runtime itself; choose another output");
  }
  if (!isDirectory(applicationFolder)) return;
  const fs::path relative =
      fs::weakly_canonical(output, error).lexically_relative(fs::canonical(applicationFolder, error));
  if (!relative.empty() && *relative.begin() != "..") {
    throw PackError(output.string() + ": lies inside the folder it would pack");
  }
}

void copyRuntime(OutputFile& out, const fs::path& runtime) {
  const FileHandle file{open(runtime.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw PackError(runtime.string() + ": cannot read: " + std::strerror(errno));
  std::vector<uint8_t> chunk(1 << 20);
  for (;;) {
    const ssize_t n = read(file.fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw PackError(runtime.string() + ": cannot read: " + std::strerror(errno));
    if (n == 0) return;
    out.write(std::span<const uint8_t>(chunk.data(), static_cast<size_t>(n)));
  }
}

}  // namespace

fs::path defaultRuntime() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return (error ? fs::path() : self.parent_path()) / "plumet";
}

void buildProjector(const BuildOptions& options) {
  const ProjectContents contents = readProject(options.projectFolder, options.warning);
  checkRuntime(options.runtime);
  checkOutput(options.output, options.runtime, contents.applicationFolder);

  std::vector<uint8_t> region;
  if (!package::appendResourceRegion(region, contents.resources)) {
    throw PackError(contents.projectFile.string() + ": a resource name is too long");
  }

  OutputFile out(options.output);
  copyRuntime(out, options.runtime);
  out.write(region);
  const uint64_t total = totalFileBytes(contents.top);
  std::function<void(uint64_t)> progress;
  if (options.progress) progress = [&](uint64_t done) { options.progress(done, total); };
  const uint32_t archiveLength = writeArchive(out, contents.top, progress, options.archiveSizeLimit);
  std::vector<uint8_t> trailer;
  package::appendTrailer(trailer, archiveLength, true);
  out.write(trailer);
  out.commit();
}

}  // namespace plumet::pack
