/*
 * Serves the player's files from one of two sources behind the PlayerFiles interface. A folder is
 * read from disk on each request, with both the name and its resolved path checked to stay inside
 * the folder. A package is unpacked by libarchive into a name-to-bytes map on a task started at
 * construction, keeping only regular files with confined names, capping the total bytes and
 * dropping one shared top folder. Reads of either source hand out shared, unchanging strings, or
 * null.
 */
#include "platform/desktop/player_files.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/player_package.h"

namespace plumet::platform::desktop {

namespace {

namespace fs = std::filesystem;

// Compares whole path components, so /a/b holds /a/b/c.js but not /a/bc; it means containment only
// for canonical paths, as readConfinedFile passes.
bool isInside(const fs::path& folder, const fs::path& path) {
  const auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

class FolderFiles final : public PlayerFiles {
 public:
  explicit FolderFiles(fs::path folder) : folder_(std::move(folder)) {}
  // Nothing is cached: each read goes to disk anew.
  FileData read(std::string_view name) const override { return readConfinedFile(folder_, name); }

 private:
  fs::path folder_;
};

using Entries = std::map<std::string, FileData, std::less<>>;

// Reads one entry's data within the package's remaining budget.
std::optional<std::string> entryData(archive* reader, int64_t& budget) {
  std::string data;
  char block[64 * 1024];
  for (;;) {
    const la_ssize_t size = archive_read_data(reader, block, sizeof block);
    if (size == 0) return data;
    if (size < 0) return std::nullopt;
    // The budget is shared by all entries of the package, so an oversized package fails as a
    // whole, not just its last entry.
    budget -= size;
    if (budget < 0) return std::nullopt;
    data.append(block, static_cast<size_t>(size));
  }
}

// The package's regular files by name; nullopt when it cannot be read whole.
std::optional<Entries> readEntries(const std::vector<uint8_t>& package) {
  const PackageReader reader = newPackageReader();
  if (!reader || archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK) {
    return std::nullopt;
  }
  Entries entries;
  int64_t budget = kMaxPlayerPackageBytes;
  archive_entry* entry;
  for (;;) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) return entries;
    if (status != ARCHIVE_OK) return std::nullopt;
    // Folders, links and devices carry nothing a player serves.
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry)) continue;
    const char* name = archive_entry_pathname(entry);
    // Read even when the name is refused below, so its bytes count against the budget.
    auto data = entryData(reader.get(), budget);
    if (!data) return std::nullopt;
    // A duplicate name keeps the later entry's data.
    if (name && isConfinedName(name))
      entries.insert_or_assign(name, std::make_shared<const std::string>(std::move(*data)));
  }
}

// npm and most release archives wrap everything in one folder; the player's
// names are relative to it.
Entries withoutTopFolder(Entries entries) {
  std::optional<std::string_view> top;
  for (const auto& [name, data] : entries) {
    const size_t slash = name.find('/');
    // Any name without a slash, or with a different first component, leaves the map unchanged;
    // {"r/a.js", "r/b.wasm"} becomes {"a.js", "b.wasm"}.
    if (slash == std::string::npos || (top && *top != std::string_view(name).substr(0, slash))) return entries;
    top = std::string_view(name).substr(0, slash);
  }
  Entries stripped;
  // top views a key of entries; only the data is moved, so the keys stay valid. An empty map
  // reaches here with no top but never dereferences it.
  for (auto& [name, data] : entries) stripped.emplace(name.substr(top->size() + 1), std::move(data));
  return stripped;
}

class PackageFiles final : public PlayerFiles {
 public:
  // Unpacking starts at once, beside the rest of the start-up (the web view
  // takes longer to come up); the first read waits for it.
  explicit PackageFiles(std::shared_ptr<const std::vector<uint8_t>> package)
      : files_(std::async(std::launch::async | std::launch::deferred, unpack, std::move(package)).share()) {}

  FileData read(std::string_view name) const override {
    // Blocks until unpacking ends; the shared future lets const reads call get repeatedly.
    const Entries& files = files_.get();
    const auto found = files.find(name);
    return found == files.end() ? nullptr : found->second;
  }

 private:
  // The compressed form goes once its files are out.
  static Entries unpack(std::shared_ptr<const std::vector<uint8_t>> package) {
    // A null or unreadable package leaves an empty map, so every read answers null.
    auto entries = package ? readEntries(*package) : std::nullopt;
    return entries ? withoutTopFolder(std::move(*entries)) : Entries();
  }

  std::shared_future<Entries> files_;
};

}  // namespace

bool isConfinedName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = name.find('/', start);
    // On the last component end is npos, and substr clamps the length to the rest.
    const std::string_view component = name.substr(start, end - start);
    // Catches "a//b", a trailing "a/" and any "." or "..".
    if (component.empty() || component == "." || component == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

FileData readConfinedFile(const fs::path& folder, std::string_view name) {
  if (!isConfinedName(name)) return nullptr;
  std::error_code error;
  // Fails when the folder does not exist, refusing every name.
  const fs::path root = fs::canonical(folder, error);
  if (error) return nullptr;
  // Resolves links too, so a link pointing out of the folder is caught by isInside; a missing file
  // fails here.
  const fs::path file = fs::canonical(root / name, error);
  if (error || !isInside(root, file) || !fs::is_regular_file(file, error)) return nullptr;
  std::ifstream stream(file, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  // Only bad is checked, since the fail bit is set by reaching the end normally.
  if (stream.bad()) return nullptr;
  return std::make_shared<const std::string>(std::move(data));
}

std::shared_ptr<const PlayerFiles> PlayerFiles::fromFolder(fs::path folder) {
  return std::make_shared<FolderFiles>(std::move(folder));
}

std::shared_ptr<const PlayerFiles> PlayerFiles::fromPackage(std::shared_ptr<const std::vector<uint8_t>> package) {
  return std::make_shared<PackageFiles>(std::move(package));
}

}  // namespace plumet::platform::desktop
