// Arbitrary bytes as a projector file: locate the archive, walk every folder,
// resolve a few paths and inflate every file into a counting sink, through
// the streaming path and the whole-entry one. Nothing is written to disk.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "package/archive.h"
#include "package/exceptions.h"

using namespace plumet::package;

namespace {

// Enough to run through any inflater state; a small input can still expand
// about a thousandfold.
constexpr size_t kMaxOutputPerFile = 1 << 20;

// Small enough that entries on either side of it are within the fuzzer's
// reach.
constexpr size_t kWholeEntryBound = 64 * 1024;

void inflateCounting(ByteStream& stream, const ArchiveEntry& entry) {
  size_t total = 0;
  const std::function<bool(std::span<const uint8_t>)> count = [&](std::span<const uint8_t> piece) {
    total += piece.size();
    return total <= kMaxOutputPerFile;
  };
  try {
    inflateFileEntry(stream, entry, count);
  } catch (const CZipException&) {
  }
  total = 0;
  try {
    WholeEntryInflater(kWholeEntryBound).inflate(stream, entry, count);
  } catch (const CZipException&) {
  }
}

// Inflates every file; returns some of the paths it met.
std::vector<std::string> visitTree(ByteStream& stream, const ArchiveEntry& top) {
  std::vector<std::string> paths;
  walkTree(stream, top, [&](const ArchiveEntry& entry, const std::string& path) {
    if (paths.size() < 8) paths.push_back(path);
    if (!entry.isFolder) inflateCounting(stream, entry);
    return true;
  });
  return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryStream stream(std::span<const uint8_t>(data, size));
  const auto archive = locateArchive(stream);
  // Without a valid header the whole input is walked as folder content, so
  // the walker and the inflater are reached without the fuzzer first
  // having to find a trailer.
  const Archive top = archive ? *archive : Archive{0, static_cast<uint32_t>(size)};
  std::vector<std::string> paths = visitTree(stream, topFolder(top));
  for (const char* fixed : {"", "a", "A/B", "movie.swf", "x\\y\\z", "../a", "/a//b/"}) paths.emplace_back(fixed);
  for (const std::string& path : paths) {
    const auto entry = findEntry(stream, top, path);
    if (entry && !entry->isFolder) inflateCounting(stream, *entry);
  }
  return 0;
}
