/*
 * Unpacks a player package through libarchive into a fresh folder and finds the installation in
 * it. unpackPlayerPackage creates the folder; extractInto then rebases each entry's name and
 * hard-link target under it and writes through the disk writer with the secure options, counting
 * every data block against one budget shared by all entries. Any failure removes the whole folder;
 * on success installationRoot steps into a lone wrapping folder.
 */
#include "platform/player_package.h"

#include <archive.h>
#include <archive_entry.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <system_error>

namespace plumet::platform {

namespace {

namespace fs = std::filesystem;

// Entry names are made absolute below the folder, so absolute names are
// refused before that; ".." and writing through links are refused here.
constexpr int kSecureExtraction =
    ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_TIME;

struct WriterDeleter {
  void operator()(archive* writer) const { archive_write_free(writer); }
};

bool copyData(archive* reader, archive* writer, int64_t& budget) {
  const void* block;
  size_t size;
  la_int64_t offset;
  for (;;) {
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return true;
    if (status != ARCHIVE_OK) return false;
    // The budget spans all entries, so it bounds the total written rather than each file: the
    // block that pushes the running total past 1 GiB fails the extraction before it is written.
    budget -= static_cast<int64_t>(size);
    if (budget < 0 || archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) return false;
  }
}

bool extractInto(const fs::path& package, const fs::path& folder) {
  const PackageReader reader = newPackageReader();
  std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
  if (!reader || !writer) return false;
  archive_write_disk_set_options(writer.get(), kSecureExtraction);
  if (archive_read_open_filename(reader.get(), package.c_str(), 64 * 1024) != ARCHIVE_OK) return false;
  int64_t budget = kMaxPlayerPackageBytes;
  archive_entry* entry;
  for (;;) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) return archive_write_finish_entry(writer.get()) == ARCHIVE_OK;
    if (status != ARCHIVE_OK) return false;
    const char* name = archive_entry_pathname(entry);
    // A name starting with "/" must be refused here, since folder / "/x" yields "/x" alone and
    // would leave the folder.
    if (!name || name[0] == '/') return false;
    const std::string target = (folder / name).string();
    archive_entry_set_pathname(entry, target.c_str());
    // Links inside the package would be resolved against the folder too.
    if (const char* hardlink = archive_entry_hardlink(entry)) {
      if (hardlink[0] == '/') return false;
      archive_entry_set_hardlink(entry, (folder / hardlink).c_str());
    }
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) return false;
    // Entries without data, such as directories, skip the copy.
    if (archive_entry_size(entry) > 0 && !copyData(reader.get(), writer.get(), budget)) return false;
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) return false;
  }
}

// npm and most release archives wrap everything in one folder.
fs::path installationRoot(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  // A folder that cannot be listed, or is empty, is its own root.
  if (error || entries == fs::directory_iterator()) return folder;
  const fs::directory_entry only = *entries;
  // Exactly one entry that is a directory, such as the single wrapping folder of an npm archive,
  // becomes the root.
  if (entries.increment(error); !error && entries == fs::directory_iterator() && only.is_directory(error)) {
    return only.path();
  }
  return folder;
}

}  // namespace

void PackageReaderDeleter::operator()(archive* reader) const {
  archive_read_free(reader);
}

PackageReader newPackageReader() {
  PackageReader reader(archive_read_new());
  if (!reader) return reader;
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_zip(reader.get());
  return reader;
}

std::optional<fs::path> unpackPlayerPackage(const fs::path& package, const fs::path& parent) {
  std::string pattern = (parent / "player-XXXXXX").string();
  // mkdtemp replaces the Xs in place and fails rather than reuse a name that exists.
  if (!mkdtemp(pattern.data())) return std::nullopt;
  const fs::path folder = pattern;
  if (!extractInto(package, folder)) {
    std::error_code ignored;
    // Errors are ignored: the extraction has failed and nullopt is answered either way.
    fs::remove_all(folder, ignored);
    return std::nullopt;
  }
  return installationRoot(folder);
}

}  // namespace plumet::platform
