#include "pack/projector_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pack/output_file.h"
#include "pack/pack_error.h"
#include "pack/project_file.h"
#include "package/fingerprint.h"
#include "package/identity.h"
#include "package/packed_block.h"
#include "package/resources.h"
#include "package/settings.h"
#include "package/stream.h"

namespace plumet::pack {

namespace fs = std::filesystem;

namespace {

using package::Resource;

constexpr std::string_view kProjectFileName = "project.ini";
constexpr std::string_view kApplicationFolder = "Application";
constexpr std::string_view kMaskFolder = "masks";
constexpr std::string_view kScriptFolder = "scripts";
constexpr size_t kPlayerPackageSize = 276;
constexpr size_t kPlayerPackageNameOffset = 16;

struct FileHandle {
  int fd;
  ~FileHandle() { close(fd); }
};

// Files that become resources are small enough to hold whole.
std::vector<uint8_t> readInput(const fs::path& path) {
  const FileHandle file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw PackError(path.string() + ": cannot read: " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t n = read(file.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw PackError(path.string() + ": cannot read: " + std::strerror(errno));
    if (n == 0) return bytes;
    if (bytes.size() + static_cast<size_t>(n) > kArchiveSizeLimit) {
      throw PackError(path.string() + ": too large for a resource");
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

bool isDirectory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool hasExtension(const fs::path& path, std::string_view extension) {
  const std::string actual = path.extension().string();
  return actual.size() == extension.size() &&
         std::equal(actual.begin(), actual.end(), extension.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The regular files of an optional folder with an extension, sorted by name.
std::vector<fs::path> filesWithExtension(const fs::path& folder, std::string_view extension) {
  std::vector<fs::path> files;
  if (!isDirectory(folder)) return files;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    if (entries->is_regular_file(error) && hasExtension(entries->path(), extension)) {
      files.push_back(entries->path());
    }
  }
  if (error) throw PackError(folder.string() + ": cannot read: " + error.message());
  std::sort(files.begin(), files.end());
  return files;
}

// "RG": u32 count, then per mask its name, u32 size and bytes.
std::vector<uint8_t> maskList(const fs::path& folder, std::vector<std::string>& names) {
  std::vector<uint8_t> list;
  const std::vector<fs::path> files = filesWithExtension(folder, ".msk");
  package::appendU32(list, static_cast<uint32_t>(files.size()));
  for (const fs::path& file : files) {
    const std::string name = file.stem().string();
    checkEntryName(name, file);
    const std::vector<uint8_t> bytes = readInput(file);
    // The runtime skips an empty mask, which would leave the window unshaped.
    if (bytes.empty()) throw PackError(file.string() + ": the mask is empty");
    package::appendArchiveString(list, name);
    package::appendU32(list, static_cast<uint32_t>(bytes.size()));
    list.insert(list.end(), bytes.begin(), bytes.end());
    names.push_back(name);
  }
  return list;
}

bool isCompiledScript(std::span<const uint8_t> bytes) {
  constexpr std::string_view kMagic = "EM1b";
  size_t start = 0;
  if (!bytes.empty() && bytes[0] == '#') {
    const auto newline = std::find(bytes.begin(), bytes.end(), '\n');
    if (newline == bytes.end()) return false;
    start = static_cast<size_t>(newline - bytes.begin()) + 1;
  }
  return bytes.size() - start >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), bytes.begin() + start);
}

// One "EMBER" resource per compiled script, named after the file in capitals.
void addScripts(const fs::path& folder, std::vector<Resource>& resources) {
  for (const fs::path& file : filesWithExtension(folder, ".emc")) {
    std::string name = file.stem().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    if (name.size() > 255) throw PackError(file.string() + ": the script name is longer than 255 bytes");
    for (const Resource& other : resources) {
      if (other.type == package::kResourceTypeEmber && other.name == name) {
        throw PackError(file.string() + ": another script is also named " + name);
      }
    }
    const std::vector<uint8_t> bytes = readInput(file);
    if (!isCompiledScript(bytes)) throw PackError(file.string() + ": not a compiled script (no EM1b header)");
    resources.push_back({std::string(package::kResourceTypeEmber), name, package::packBlock(bytes)});
  }
}

// Any change to the settings gives the runtime a new fingerprint, which
// discards the copies users have cached.
std::vector<uint8_t> settingsFingerprint(std::span<const uint8_t> settingsStream) {
  const package::Fingerprint digest = package::fingerprint(settingsStream);
  return std::vector<uint8_t>(digest.begin(), digest.end());
}

// 16 zero bytes and the zero-terminated entry name, or one zero byte when the
// project supplies no player (the runtime then uses the installed one).
std::vector<uint8_t> playerPackage(const std::string& entryName) {
  if (entryName.empty()) return {0};
  std::vector<uint8_t> bytes(kPlayerPackageSize, 0);
  std::copy(entryName.begin(), entryName.end(), bytes.begin() + kPlayerPackageNameOffset);
  return bytes;
}

// Settings that name archive entries must name files that are there.
void checkEntryReferences(const ProjectFile& project, const ArchiveNode& top, const fs::path& folder) {
  const std::pair<std::string_view, const std::string*> references[] = {
      {"mainMovie", &project.movie.mainMovie},
      {"helpFile", &project.settings.helpFile},
      {"aboutImage", &project.settings.aboutImage},
      {"flashPlayerPackage", &project.flashPlayerPackage},
  };
  for (const auto& [key, entry] : references) {
    if (entry->empty()) continue;
    const ArchiveNode* node = findNode(top, *entry);
    if (!node || node->isFolder) {
      throw PackError(project.where(key) + "\"" + *entry + "\" is not a file in " + folder.string());
    }
  }
}

void checkMaskReference(const ProjectFile& project, const std::vector<std::string>& masks, const fs::path& folder) {
  if (project.settings.windowShape != package::kWsMask) return;
  if (std::find(masks.begin(), masks.end(), project.settings.maskName) == masks.end()) {
    throw PackError(project.where("windowShape") + "no mask " +
                    (folder / (project.settings.maskName + ".msk")).string());
  }
}

std::vector<uint8_t> aboutBitmap(const ProjectFile& project, const fs::path& projectFolder) {
  const fs::path file = projectFolder / project.aboutBitmap;
  std::vector<uint8_t> bytes = readInput(file);
  if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
    throw PackError(file.string() + ": not a Windows bitmap (no BM header)");
  }
  return bytes;
}

std::vector<Resource> projectResources(const ProjectFile& project, const fs::path& projectFolder,
                                       std::vector<std::string>& maskNames) {
  const std::string plumet(package::kResourceTypePlumet);
  const std::vector<uint8_t> settingsStream = package::writeSettings(project.settings);
  std::vector<Resource> resources = {
      {plumet, "ST", package::packBlock(settingsStream)},
      {plumet, "CS", settingsFingerprint(settingsStream)},
      {plumet, "ML", package::packBlock(package::writeMovieRecord(project.movie))},
      {plumet, "RG", package::packBlock(maskList(projectFolder / kMaskFolder, maskNames))},
      {plumet, "ID", package::writeIdentity(project.registryKey, project.profileName)},
      {plumet, "FP", playerPackage(project.flashPlayerPackage)},
  };
  if (!project.aboutBitmap.empty()) {
    resources.push_back({plumet, "BK", package::packBlock(aboutBitmap(project, projectFolder))});
  }
  addScripts(projectFolder / kScriptFolder, resources);
  return resources;
}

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
  const fs::path& folder = options.projectFolder;
  if (!isDirectory(folder)) throw PackError(folder.string() + ": not a project folder");
  const fs::path projectFile = folder / kProjectFileName;
  const std::vector<uint8_t> projectText = readInput(projectFile);
  const ProjectFile project = parseProjectFile(
      std::string_view(reinterpret_cast<const char*>(projectText.data()), projectText.size()), projectFile.string());

  const fs::path applicationFolder = folder / kApplicationFolder;
  std::error_code error;
  if (fs::exists(applicationFolder, error) && !isDirectory(applicationFolder)) {
    throw PackError(applicationFolder.string() + ": not a folder");
  }
  // A project may have no files at all: its scripts can supply the movie.
  const ArchiveNode top = isDirectory(applicationFolder) ? scanFolder(applicationFolder) : emptyTopFolder();
  checkEntryReferences(project, top, applicationFolder);

  std::vector<std::string> maskNames;
  const std::vector<Resource> resources = projectResources(project, folder, maskNames);
  checkMaskReference(project, maskNames, folder / kMaskFolder);

  checkRuntime(options.runtime);
  checkOutput(options.output, options.runtime, applicationFolder);

  std::vector<uint8_t> region;
  if (!package::appendResourceRegion(region, resources)) {
    throw PackError(projectFile.string() + ": a resource name is too long");
  }

  OutputFile out(options.output);
  copyRuntime(out, options.runtime);
  out.write(region);
  const uint64_t total = totalFileBytes(top);
  std::function<void(uint64_t)> progress;
  if (options.progress) progress = [&](uint64_t done) { options.progress(done, total); };
  const uint32_t archiveLength = writeArchive(out, top, progress, options.archiveSizeLimit);
  std::vector<uint8_t> trailer;
  package::appendTrailer(trailer, archiveLength, true);
  out.write(trailer);
  out.commit();
}

}  // namespace plumet::pack
