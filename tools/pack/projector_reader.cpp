/*
 * Reads projectors back for listing and extraction. listProjector prints the archive paths and
 * then the resource entries, and fails only when the file has neither. catEntry finds one archive
 * entry and inflates it into the given stream, reporting a write failure or a CRC mismatch only
 * after the data has been written. Both open the file as a ByteStream, and listProjector also
 * reads the resource directory from the path on its own.
 */
#include "pack/projector_reader.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "pack/pack_error.h"
#include "package/archive.h"
#include "package/exceptions.h"
#include "package/resources.h"
#include "package/stream.h"

namespace plumet::pack {

namespace fs = std::filesystem;

namespace {

using package::ArchiveEntry;

std::unique_ptr<package::ByteStream> openProjector(const fs::path& projector) {
  std::unique_ptr<package::ByteStream> stream = package::FileStream::open(projector);
  if (!stream) throw PackError(projector.string() + ": cannot open");
  return stream;
}

void listArchive(package::ByteStream& stream, const package::Archive& archive, std::ostream& out) {
  package::walkTree(stream, package::topFolder(archive), [&](const ArchiveEntry&, const std::string& path) {
    // Paths pass through text::printable before printing, and returning true keeps the walk going
    // for every entry.
    out << "  " << text::printable(path) << '\n';
    return true;
  });
}

}  // namespace

void listProjector(const fs::path& projector, std::ostream& out) {
  const std::unique_ptr<package::ByteStream> stream = openProjector(projector);
  const std::optional<package::Archive> archive = package::locateArchive(*stream);
  const package::ResourceDirectory resources = package::ResourceDirectory::readFromFile(projector);
  // A file with only an archive or only resources is still listed; the empty section prints just
  // its heading.
  if (!archive && resources.entries().empty()) {
    throw PackError(projector.string() + ": not a projector (no archive and no resources)");
  }
  out << "archive:\n";
  if (archive) listArchive(*stream, *archive, out);
  out << "resources:\n";
  for (const package::ResourceEntry& entry : resources.entries()) {
    // Each resource line gives its type, name and size, separated by spaces.
    out << "  " << text::printable(entry.type) << ' ' << text::printable(entry.name) << ' ' << entry.size << '\n';
  }
  // A stream failure anywhere in the listing is caught here, once, at the end.
  if (!out) throw PackError("cannot write the listing");
}

void catEntry(const fs::path& projector, std::string_view entryPath, std::ostream& out) {
  const std::unique_ptr<package::ByteStream> stream = openProjector(projector);
  const std::optional<package::Archive> archive = package::locateArchive(*stream);
  if (!archive) throw PackError(projector.string() + ": holds no archive");
  const std::string where = projector.string() + ": entry \"" + std::string(entryPath) + "\": ";
  const std::optional<ArchiveEntry> entry = package::findEntry(*stream, *archive, entryPath);
  if (!entry) throw PackError(where + "not in the archive");
  if (entry->isFolder) throw PackError(where + "is a folder");
  bool crcMatches = false;
  try {
    crcMatches = package::inflateFileEntry(*stream, *entry, [&](std::span<const uint8_t> bytes) {
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      // The callback returns the stream state, so a failed write is passed back to the inflater.
      return static_cast<bool>(out);
    });
  } catch (const package::CZipException& error) {
    // Zip errors are rethrown as PackError, prefixed with the projector and the entry path.
    throw PackError(where + error.what());
  }
  out.flush();
  if (!out) throw PackError(where + "cannot write the output");
  // The CRC result is checked only after all bytes are written, so damaged data may already be in
  // out when this throws.
  if (!crcMatches) throw PackError(where + "damaged (CRC-32 mismatch or data cut short)");
}

}  // namespace plumet::pack
