// "list" and "cat": a projector read in place through the same archive and
// resource readers the runtime uses.
#pragma once

#include <filesystem>
#include <ostream>
#include <string_view>

namespace plumet::pack {

// Writes
//   archive:
//     PATH             one a line, depth first in stored order, folders end in "/"
//   resources:
//     TYPE NAME SIZE   size as stored, in bytes
// Throws PackError when the file cannot be read or holds no application.
void listProjector(const std::filesystem::path& projector, std::ostream& out);

// Writes one file entry, decompressed. Throws PackError naming the entry and
// the cause: not there, a folder, a damaged stream, a CRC mismatch.
void catEntry(const std::filesystem::path& projector, std::string_view entryPath, std::ostream& out);

}  // namespace plumet::pack
