/*
 * Turns a project folder into the resources a projector carries and the tree of its Application
 * folder. readProject parses project.ini, scans Application when present, and checks that settings
 * naming archive entries find files there. It then builds the resource list and, last, checks the
 * mask named by the settings against the mask names collected while building that list. That last
 * check must follow projectResources, which fills maskNames through maskList. loadProject runs the
 * same steps but keeps only the resources, the Application path and the compile warnings, which
 * its sink gathers into a list.
 */
#include "pack/project_loader.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "pack/input_files.h"
#include "pack/pack_error.h"
#include "pack/project_menus.h"
#include "package/data_keys.h"
#include "package/fingerprint.h"
#include "package/identity.h"
#include "package/packed_block.h"
#include "package/settings.h"
#include "package/stream.h"

namespace plumet::pack {

namespace fs = std::filesystem;

namespace {

using package::Resource;

constexpr std::string_view kProjectFileName = "project.ini";
constexpr std::string_view kApplicationFolder = "Application";
constexpr std::string_view kMaskFolder = "masks";
constexpr std::string_view kMenuFolder = "menus";
constexpr std::string_view kScriptFolder = "scripts";
// A supplied player package is always this many zero-filled bytes, with the entry name copied in
// at kPlayerPackageNameOffset.
constexpr size_t kPlayerPackageSize = 276;
constexpr size_t kPlayerPackageNameOffset = 16;

// "RG": u32 count, then per mask its name, u32 size and bytes.
std::vector<uint8_t> maskList(const fs::path& folder, std::vector<std::string>& names) {
  std::vector<uint8_t> list;
  // Each .msk file gives one entry. The count written first equals files.size() because any
  // unusable file throws before the list is returned.
  const std::vector<fs::path> files = filesWithExtension(folder, {".msk"});
  package::appendU32(list, static_cast<uint32_t>(files.size()));
  for (const fs::path& file : files) {
    // The name is the file name without its extension, in its own case. For example,
    // masks/round.msk gives round, which checkMaskReference later compares with settings.maskName.
    const std::string name = file.stem().string();
    checkEntryName(name, file);
    const std::vector<uint8_t> bytes = readInput(file);
    // The runtime skips an empty mask, which would leave the window unshaped.
    if (bytes.empty()) throw PackError(file.string() + ": the mask is empty");
    package::appendArchiveString(list, name);
    package::appendU32(list, static_cast<uint32_t>(bytes.size()));
    list.insert(list.end(), bytes.begin(), bytes.end());
    // names is the caller's list, filled in the same order as the entries.
    names.push_back(name);
  }
  return list;
}

// Any change to the settings gives the runtime a new fingerprint, which
// discards the copies users have cached.
std::vector<uint8_t> settingsFingerprint(std::span<const uint8_t> settingsStream) {
  // The digest is taken over the unpacked settings stream, the same bytes packBlock compresses
  // into ST, so it follows the settings rather than their packed form.
  const package::Fingerprint digest = package::fingerprint(settingsStream);
  return std::vector<uint8_t>(digest.begin(), digest.end());
}

// 16 zero bytes and the zero-terminated entry name, or one zero byte when the
// project supplies no player (the runtime then uses the installed one).
std::vector<uint8_t> playerPackage(const std::string& entryName) {
  // An empty name yields the one-byte form {0}; any other name yields kPlayerPackageSize bytes.
  if (entryName.empty()) return {0};
  std::vector<uint8_t> bytes(kPlayerPackageSize, 0);
  // The bytes after the name stay zero, which ends it. For example, "player.tar.gz" (13 bytes)
  // fills offsets 16 to 28, and offset 29 holds 0.
  std::copy(entryName.begin(), entryName.end(), bytes.begin() + kPlayerPackageNameOffset);
  return bytes;
}

// Settings that name archive entries must name files that are there.
void checkEntryReferences(const ProjectFile& project, const ArchiveNode& top, const fs::path& folder) {
  // Each key is paired with a pointer to its value, so where(key) can name the project.ini line
  // the value came from.
  const std::pair<std::string_view, const std::string*> references[] = {
      {"mainMovie", &project.movie.mainMovie},
      {"helpFile", &project.settings.helpFile},
      {"aboutImage", &project.settings.aboutImage},
      {"flashPlayerPackage", &project.flashPlayerPackage},
  };
  for (const auto& [key, entry] : references) {
    // An empty value means the setting is unused and needs no file.
    if (entry->empty()) continue;
    const ArchiveNode* node = findNode(top, *entry);
    // A name that reaches a folder fails like a missing one. For example, mainMovie = movie.swf
    // with no Application/movie.swf gives "PATH:LINE: mainMovie: "movie.swf" is not a file in
    // ...".
    if (!node || node->isFolder) {
      throw PackError(project.where(key) + "\"" + *entry + "\" is not a file in " + folder.string());
    }
  }
}

void checkMaskReference(const ProjectFile& project, const std::vector<std::string>& masks, const fs::path& folder) {
  // A mask is required only when the window is shaped by one; other shapes ignore maskName.
  if (project.settings.windowShape != package::kWsMask) return;
  // The comparison is exact, so a maskName of round does not match masks/Round.msk.
  if (std::find(masks.begin(), masks.end(), project.settings.maskName) == masks.end()) {
    throw PackError(project.where("windowShape") + "no mask " +
                    (folder / (project.settings.maskName + ".msk")).string());
  }
}

std::vector<uint8_t> aboutBitmap(const ProjectFile& project, const fs::path& projectFolder) {
  // The bitmap path is taken relative to the project folder, not to Application.
  const fs::path file = projectFolder / project.aboutBitmap;
  std::vector<uint8_t> bytes = readInput(file);
  // Only the two-byte BM signature is checked; the rest of the file is stored as read.
  if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
    throw PackError(file.string() + ": not a Windows bitmap (no BM header)");
  }
  return bytes;
}

std::vector<Resource> projectResources(const ProjectFile& project, const fs::path& projectFolder,
                                       std::vector<std::string>& maskNames, const WarningSink& warn) {
  const std::string plumet(package::kResourceTypePlumet);
  // The settings stream is built once and serves both ST, packed, and CS, whose fingerprint is
  // stored unpacked.
  const std::vector<uint8_t> settingsStream = package::writeSettings(project.settings);
  // The six resources always present come first, in this order. CS, ID and FP are stored without
  // packBlock, and building RG fills maskNames as a side effect.
  std::vector<Resource> resources = {
      {plumet, "ST", package::packBlock(settingsStream)},
      {plumet, "CS", settingsFingerprint(settingsStream)},
      {plumet, "ML", package::packBlock(package::writeMovieRecord(project.movie))},
      {plumet, "RG", package::packBlock(maskList(projectFolder / kMaskFolder, maskNames))},
      {plumet, "ID", package::writeIdentity(project.registryKey, project.profileName)},
      {plumet, "FP", playerPackage(project.flashPlayerPackage)},
  };
  // BK and DK are added only when the project gives an about bitmap or data keys.
  if (!project.aboutBitmap.empty()) {
    resources.push_back({plumet, "BK", package::packBlock(aboutBitmap(project, projectFolder))});
  }
  if (project.dataKeys) resources.push_back({plumet, "DK", package::writeDataKeys(*project.dataKeys)});
  // Scripts and then menus come last; a missing folder adds nothing.
  addScripts(projectFolder / kScriptFolder, resources, warn);
  addMenus(projectFolder / kMenuFolder, resources);
  return resources;
}

}  // namespace

ProjectContents readProject(const fs::path& folder, const WarningSink& warn) {
  // Checking the folder first gives one clear message instead of a failure to read project.ini
  // inside it.
  if (!isDirectory(folder)) throw PackError(folder.string() + ": not a project folder");
  ProjectContents contents;
  contents.projectFile = folder / kProjectFileName;
  // The bytes are viewed as chars without conversion, so the parser sees project.ini exactly as
  // stored on disk.
  const std::vector<uint8_t> projectText = readInput(contents.projectFile);
  // The full path of project.ini is the label, so parse errors read PATH:LINE.
  contents.project =
      parseProjectFile(std::string_view(reinterpret_cast<const char*>(projectText.data()), projectText.size()),
                       contents.projectFile.string());

  contents.applicationFolder = folder / kApplicationFolder;
  std::error_code error;
  // The error_code form of exists does not throw. A path it cannot examine counts as absent and
  // falls through to the empty archive below.
  if (fs::exists(contents.applicationFolder, error) && !isDirectory(contents.applicationFolder)) {
    throw PackError(contents.applicationFolder.string() + ": not a folder");
  }
  // A project may have no files at all: its scripts can supply the movie.
  contents.top = isDirectory(contents.applicationFolder) ? scanFolder(contents.applicationFolder) : emptyTopFolder();
  // Entry references are checked before any resource is built, so a missing movie is reported
  // before any script is compiled.
  checkEntryReferences(contents.project, contents.top, contents.applicationFolder);

  std::vector<std::string> maskNames;
  contents.resources = projectResources(contents.project, folder, maskNames, warn);
  // This must run after projectResources, which is the only place maskNames is filled. A missing
  // mask is therefore reported only after scripts and menus have compiled.
  checkMaskReference(contents.project, maskNames, folder / kMaskFolder);
  return contents;
}

LoadedProject loadProject(const fs::path& projectFolder) {
  LoadedProject loaded;
  ProjectContents contents =
      readProject(projectFolder, [&](const std::string& warning) { loaded.warnings.push_back(warning); });
  // The parsed project file and the archive tree are not kept; only the folder path is.
  loaded.resources = std::move(contents.resources);
  loaded.applicationFolder = std::move(contents.applicationFolder);
  return loaded;
}

}  // namespace plumet::pack
