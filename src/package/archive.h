// The archive appended to a projector: a tree of files under one top folder
// "Application", located through the 8-byte trailer at the end of the file.
//
//   header:  "MVA\0", u32 version (non-zero), archive string "Application",
//            u32 content size S, S bytes of folder content
//   entry:   u32 kind (0 file, else folder), archive string name, u32 size E,
//            E bytes: a folder's content, or a zlib stream + u32 CRC-32
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/stream.h"

struct libdeflate_decompressor;

namespace plumet::package {

// The top folder of a located archive.
struct Archive {
  uint64_t contentOffset = 0;
  uint32_t contentSize = 0;
};

struct ArchiveEntry {
  bool isFolder = false;
  std::string name;
  uint32_t size = 0;
  uint64_t dataOffset = 0;  // absolute position of the entry's data
};

// The top folder as an entry (named "").
ArchiveEntry topFolder(const Archive& archive);

// The archive of a projector file, or nullopt when the trailer, magic,
// version, top folder name or sizes say there is none.
std::optional<Archive> locateArchive(ByteStream& stream);

// Walks one folder's entries in stored order. It stops (next() gives
// nullopt) at the end of the folder or at the first entry whose header or
// data would overrun it. Entries whose names are unusable as one path
// component ("", ".", "..", or holding "/" or "\") are skipped.
class FolderWalker {
 public:
  FolderWalker(ByteStream& stream, uint64_t offset, uint64_t size);
  std::optional<ArchiveEntry> next();

 private:
  ByteStream& stream_;
  uint64_t position_;
  uint64_t end_;
};

// Visits every entry below folder, depth first in stored order, with its
// path relative to folder ("/"-separated, folders ending in "/"). visit
// returns whether to enter a folder. Folders nested deeper than 256 levels
// are not entered; the walk keeps its own stack, so crafted nesting cannot
// exhaust the call stack.
void walkTree(ByteStream& stream, const ArchiveEntry& folder,
              const std::function<bool(const ArchiveEntry& entry, const std::string& path)>& visit);

// Resolves an entry path ("\" or "/" separated, case-insensitive, first match
// in stored order; empty selects the top folder, returned as a folder entry
// named ""). A file met before the path ends is the result.
std::optional<ArchiveEntry> findEntry(ByteStream& stream, const Archive& archive, std::string_view entryPath);

// Inflates a file entry in 4096-byte steps, handing each piece of output to
// sink (which returns false to stop). Returns whether the CRC-32 of the
// output matches the stored one; false also for an entry too small to hold
// the CRC, a zlib stream that stops before its end, or a sink that stopped.
// Throws CZipException on a zlib error.
bool inflateFileEntry(ByteStream& stream, const ArchiveEntry& entry,
                      const std::function<bool(std::span<const uint8_t>)>& sink);

// Entries up to this many stored bytes, and content bytes, are inflated whole
// in memory; larger ones stream through inflateFileEntry in constant memory.
// The whole-entry path holds both at once, so it briefly takes up to twice
// this: 128 MiB is little beside the few hundred a web view playing the movie
// takes anyway, and every archive entry but a long video fits. A fixed bound,
// rather than one read from the free memory, extracts the same archive the
// same way on every machine.
inline constexpr size_t kMaxWholeEntryBytes = size_t{64} << 20;

// inflateFileEntry's verdicts, reached faster: an entry whose stored bytes and
// content each fit in maxBytes is read with one read and inflated in one go,
// and reaches sink as one piece, only after its CRC-32 matched. Larger
// entries, and every stream that does not inflate cleanly in one go, go
// through inflateFileEntry, which tells truncation and zlib errors apart as
// it always has. The buffers are kept from one entry to the next and are
// reserved, not touched, up front: only what entries fill becomes memory.
class WholeEntryInflater {
 public:
  explicit WholeEntryInflater(size_t maxBytes = kMaxWholeEntryBytes);
  ~WholeEntryInflater();
  WholeEntryInflater(const WholeEntryInflater&) = delete;
  WholeEntryInflater& operator=(const WholeEntryInflater&) = delete;

  bool inflate(ByteStream& stream, const ArchiveEntry& entry,
               const std::function<bool(std::span<const uint8_t>)>& sink);

 private:
  struct DecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const;
  };

  struct Inflated {
    std::span<const uint8_t> content;
    uint32_t storedCrc = 0;
  };

  bool reserve();
  // The content when the entry inflated cleanly in one go (its CRC not yet
  // checked), nullopt when the streaming path has to decide.
  std::optional<Inflated> inflateWhole(ByteStream& stream, const ArchiveEntry& entry);

  size_t maxBytes_;
  std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor_;
  std::unique_ptr<uint8_t[]> input_;
  std::unique_ptr<uint8_t[]> output_;
};

// The rules every source of entries shares (this archive, a project folder).
// Nesting below kMaxFolderDepth is left unextracted: no real project goes that
// deep, and paths that long could not be created anyway.
inline constexpr size_t kMaxFolderDepth = 256;
// Whether a stored name can be one path component below the extraction root.
bool isUsableName(std::string_view name);
// Request path components: "/" and "\" both separate, empty ones are skipped.
std::vector<std::string> splitEntryPath(std::string_view entryPath);
// "." and ".." (and NUL) components find nothing: no request leaves its root.
bool isEscapingComponent(std::string_view component);
// The first count components joined with "/".
std::string joinComponents(const std::vector<std::string>& components, size_t count);
// Where requested entries are put: "<runFolder>_extra/".
std::string extractionRoot(const std::string& runFolder);

// getAdditionalFile without the reporting: the local path of the entry,
// extracted below "<runFolder>_extra/", or from the archive file's folder
// when it has no archive; "" when it cannot be had. Folder paths end with
// "/"; request components "." and ".." find nothing. Throws CZipException on
// a zlib error (after removing the partial file).
std::string extractAdditionalFile(const std::filesystem::path& archiveFile, std::string_view entryPath,
                                  const std::string& runFolder);

}  // namespace plumet::package
