#include "package/application_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/text.h"
#include "package/archive.h"

namespace plumet::package {

namespace fs = std::filesystem;

namespace {

struct FolderEntry {
  std::string name;
  fs::path path;
};

// A folder's entries as the archive would store them: usable names only,
// sorted by name.
std::vector<FolderEntry> storedEntries(const fs::path& folder) {
  std::vector<FolderEntry> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    if (isUsableName(name)) entries.push_back({std::move(name), it->path()});
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return entries;
}

bool isFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

struct Resolved {
  fs::path source;
  bool isFolder = true;  // the top folder is one even when missing
  size_t componentsUsed = 0;
};

std::optional<Resolved> resolve(const fs::path& top, const std::vector<std::string>& components) {
  Resolved resolved{top};
  for (const std::string& component : components) {
    if (!resolved.isFolder) break;
    if (isEscapingComponent(component)) return std::nullopt;
    const std::vector<FolderEntry> entries = storedEntries(resolved.source);
    const auto match = std::find_if(entries.begin(), entries.end(), [&](const FolderEntry& entry) {
      return text::equalsIgnoringCase(entry.name, component);
    });
    if (match == entries.end()) return std::nullopt;
    resolved.source = match->path;
    resolved.isFolder = isFolder(match->path);
    ++resolved.componentsUsed;
  }
  return resolved;
}

// As extraction: a file already there is never overwritten, and a regular
// one is trusted; a failed copy leaves nothing behind. Only regular files
// are copied (a pipe would block the copy).
bool copyFile(const fs::path& source, const fs::path& target) {
  std::error_code error;
  if (!fs::is_regular_file(source, error)) return false;
  if (fs::copy_file(source, target, fs::copy_options::none, error)) return true;
  if (error == std::errc::file_exists) return fs::is_regular_file(target, error);
  fs::remove(target, error);
  return false;
}

using FolderIdentity = std::pair<dev_t, ino_t>;

std::optional<FolderIdentity> identityOf(const fs::path& folder) {
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) return std::nullopt;
  return FolderIdentity{status.st_dev, status.st_ino};
}

// Links are followed, as the build follows them; one that leads back into a
// folder being copied is left out, and so is nesting past the archive's
// limit.
void copyFolder(const fs::path& source, const fs::path& target, std::vector<FolderIdentity>& ancestors) {
  const auto identity = identityOf(source);
  if (!identity || ancestors.size() >= kMaxFolderDepth ||
      std::find(ancestors.begin(), ancestors.end(), *identity) != ancestors.end()) {
    return;
  }
  ancestors.push_back(*identity);
  for (const FolderEntry& entry : storedEntries(source)) {
    const fs::path child = target / entry.name;
    if (!isFolder(entry.path)) {
      copyFile(entry.path, child);
      continue;
    }
    std::error_code error;
    fs::create_directory(child, error);
    copyFolder(entry.path, child, ancestors);
  }
  ancestors.pop_back();
}

}  // namespace

std::string copyAdditionalFile(const fs::path& applicationFolder, std::string_view entryPath,
                               const std::string& runFolder) {
  // Without a run folder the target would be relative to wherever the
  // process happens to run.
  if (runFolder.empty()) return "";
  const std::vector<std::string> components = splitEntryPath(entryPath);
  const auto resolved = resolve(applicationFolder, components);
  if (!resolved) return "";

  std::string target = extractionRoot(runFolder) + joinComponents(components, resolved->componentsUsed);
  std::error_code error;
  if (!resolved->isFolder) {
    fs::create_directories(fs::path(target).parent_path(), error);
    return copyFile(resolved->source, target) ? target : "";
  }
  if (target.back() != '/') target += '/';
  fs::create_directories(target, error);
  std::vector<FolderIdentity> ancestors;
  copyFolder(resolved->source, target, ancestors);
  return target;
}

}  // namespace plumet::package
