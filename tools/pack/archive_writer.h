// The archive appended to a projector, written from a folder of files. The
// folder is scanned first (names checked, entries sorted by name so that the
// same folder always gives the same bytes), then written straight to the
// output, file by file in chunks, with each size patched in afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "pack/output_file.h"

namespace plumet::pack {

struct ArchiveNode {
  std::string name;  // one path component, UTF-8
  std::filesystem::path source;
  bool isFolder = false;
  uint64_t size = 0;                  // a file's length when scanned
  std::vector<ArchiveNode> children;  // sorted by name
};

// The tree of a folder, as the top folder "Application". Throws PackError
// naming the path at fault: a name that does not fit or cannot be matched
// reliably, two names that differ only in letter case, a link loop, or
// something that is neither file nor folder.
ArchiveNode scanFolder(const std::filesystem::path& folder);

// Refuses (PackError naming path) a name the runtime could not store, list
// or match exactly as it is on disk.
void checkEntryName(const std::string& name, const std::filesystem::path& path);

// An empty top folder, for a project without application files.
ArchiveNode emptyTopFolder();

// The total length of the files below a node.
uint64_t totalFileBytes(const ArchiveNode& node);

// The node an entry path names, matched as the runtime does ("/" or "\",
// case-insensitive); nullptr when there is none.
const ArchiveNode* findNode(const ArchiveNode& top, std::string_view entryPath);

// The archive format stores sizes in 32 bits.
inline constexpr uint64_t kArchiveSizeLimit = std::numeric_limits<uint32_t>::max();

// Writes the archive at the output's position and returns its length.
// progress (optional) hears the number of file bytes read so far. Throws
// PackError naming the file at fault when an input cannot be read or the
// archive grows past sizeLimit bytes.
uint32_t writeArchive(OutputFile& out, const ArchiveNode& top, const std::function<void(uint64_t)>& progress,
                      uint64_t sizeLimit = kArchiveSizeLimit);

}  // namespace plumet::pack
