/*
 * Reads the resource directory of a projector file or memory image, and writes the region, footer
 * and trailer it is read from. readDirectory works backwards: the trailer gives the footer's end,
 * the footer gives the region, and the region's first word gives the entry table. Each entry is
 * checked against the region before its offset is made absolute. A ResourceDirectory keeps either
 * the file path or the image, and load reopens that source for each read at the stored offset.
 * Writers call appendResourceRegion and then appendTrailer, since reading starts from the file's
 * last 8 bytes.
 */
#include "package/resources.h"

#include <cstring>
#include <memory>

#include "base/text.h"
#include "package/stream.h"

namespace plumet::package {

namespace {

constexpr char kFooterMagic[8] = {'P', 'L', 'M', 'T', 'R', 'S', 'R', 'C'};
constexpr uint32_t kFooterVersion = 1;

// A u8 length, then that many bytes. This is why appendResourceRegion refuses names over 255.
std::string shortName(StreamReader& reader) {
  const uint8_t length = reader.u8();
  const auto bytes = reader.bytes(length);
  return std::string(bytes.begin(), bytes.end());
}

// Where the footer ends: before the archive when the trailer names one that
// fits in the file, else right before the trailer.
uint64_t footerEnd(StreamReader& reader) {
  ByteStream& stream = reader.stream();
  const uint64_t size = stream.size();
  if (size < kTrailerSize || !stream.seek(-static_cast<int64_t>(kTrailerSize), SeekFrom::End)) return 0;
  const uint32_t length = reader.u32();
  const uint32_t flag = reader.u32();
  if (!reader.ok()) return 0;
  const uint64_t beforeTrailer = size - kTrailerSize;
  // Example: in a 1000-byte file whose trailer holds 200 and 1, the footer ends at 992 - 200 =
  // 792. With flag 0, or with a length above 992, it ends at 992. A result of 0 means no
  // directory.
  return flag != 0 && length <= beforeTrailer ? beforeTrailer - length : beforeTrailer;
}

struct Directory {
  std::vector<ResourceEntry> entries;
  std::optional<uint64_t> regionStart;
};

Directory readDirectory(ByteStream& stream) {
  StreamReader reader(stream);
  const uint64_t end = footerEnd(reader);
  if (end < kResourceFooterSize || !stream.seek(static_cast<int64_t>(end - kResourceFooterSize), SeekFrom::Begin)) {
    return {};
  }
  char magic[8];
  reader.copy(magic, sizeof magic);
  const uint32_t version = reader.u32();
  const uint32_t count = reader.u32();
  const uint64_t regionLength = reader.u32() | uint64_t{reader.u32()} << 32;
  const uint64_t footerStart = end - kResourceFooterSize;
  // A regionLength above footerStart would place the region before the start of the file.
  if (!reader.ok() || std::memcmp(magic, kFooterMagic, sizeof magic) != 0 || version != kFooterVersion ||
      regionLength > footerStart) {
    return {};
  }
  const uint64_t regionStart = footerStart - regionLength;
  Directory directory;
  std::vector<ResourceEntry>& entries = directory.entries;
  if (!stream.seek(static_cast<int64_t>(regionStart), SeekFrom::Begin)) return {};
  reader.setLimit(footerStart);
  const uint32_t tableOffset = reader.u32();
  // The table offset counts from the region start, including its own 4 bytes, so the data to skip
  // is tableOffset - 4. One 10-byte resource gives 14 and a 10-byte skip.
  if (!reader.ok() || tableOffset < 4 || tableOffset > regionLength || !reader.skip(tableOffset - 4)) return {};
  for (uint32_t i = 0; i < count && reader.ok(); ++i) {
    ResourceEntry entry;
    entry.type = shortName(reader);
    entry.name = shortName(reader);
    const uint32_t offset = reader.u32();
    entry.size = reader.u32();
    // Written as a subtraction so that offset plus size cannot wrap. One entry outside the region
    // empties the whole directory.
    if (!reader.ok() || offset > regionLength || entry.size > regionLength - offset) return {};
    entry.offset = regionStart + offset;
    entries.push_back(std::move(entry));
  }
  // A read that failed partway and ended the loop early also discards every entry, so regionStart
  // stays unset.
  if (!reader.ok()) return {};
  directory.regionStart = regionStart;
  return directory;
}

}  // namespace

ResourceDirectory ResourceDirectory::readFromFile(const std::filesystem::path& file) {
  ResourceDirectory directory;
  if (auto stream = FileStream::open(file)) {
    directory.file_ = file;
    Directory read = readDirectory(*stream);
    directory.entries_ = std::move(read.entries);
    directory.regionStart_ = read.regionStart;
  }
  return directory;
}

ResourceDirectory ResourceDirectory::readFromImage(std::vector<uint8_t> image) {
  ResourceDirectory directory;
  // The image is stored before the stream is made over it, so load later reads the same bytes at
  // the same offsets.
  directory.image_ = std::move(image);
  MemoryStream stream(directory.image_);
  Directory read = readDirectory(stream);
  directory.entries_ = std::move(read.entries);
  directory.regionStart_ = read.regionStart;
  return directory;
}

ResourceDirectory ResourceDirectory::fromResources(std::span<const Resource> resources) {
  std::vector<uint8_t> image;
  appendResourceRegion(image, resources);
  // No archive: flag 0 puts the footer right before the trailer, and the region starts at offset
  // 0.
  appendTrailer(image, 0, false);
  return readFromImage(std::move(image));
}

const ResourceEntry* ResourceDirectory::find(std::string_view type, std::string_view name) const {
  for (const ResourceEntry& entry : entries_) {
    if (text::equalsIgnoringCase(entry.type, type) && text::equalsIgnoringCase(entry.name, name)) return &entry;
  }
  return nullptr;
}

std::optional<std::vector<uint8_t>> ResourceDirectory::load(const ResourceEntry& entry) const {
  std::unique_ptr<ByteStream> stream;
  // An empty image means the directory reads from file_, which is opened anew on each load.
  if (image_.empty()) {
    stream = FileStream::open(file_);
  } else {
    stream = std::make_unique<MemoryStream>(image_);
  }
  if (!stream || !stream->seek(static_cast<int64_t>(entry.offset), SeekFrom::Begin)) return std::nullopt;
  StreamReader reader(*stream);
  auto bytes = reader.bytes(entry.size);
  if (!reader.ok()) return std::nullopt;
  return bytes;
}

bool isRuntimePlayer(const ResourceEntry& entry) {
  return text::equalsIgnoringCase(entry.type, kResourceTypePlumet) &&
         text::equalsIgnoringCase(entry.name, kResourcePlayer);
}

bool appendResourceRegion(std::vector<uint8_t>& out, std::span<const Resource> resources) {
  const size_t regionStart = out.size();
  appendU32(out, 0);  // table offset, patched below
  std::vector<uint32_t> offsets;
  for (const Resource& resource : resources) {
    if (resource.type.size() > 255 || resource.name.size() > 255) return false;
    // Data offsets start at 4, past the table offset word written above.
    offsets.push_back(static_cast<uint32_t>(out.size() - regionStart));
    out.insert(out.end(), resource.data.begin(), resource.data.end());
  }
  const auto tableOffset = static_cast<uint32_t>(out.size() - regionStart);
  // Patches the placeholder byte by byte, low byte first.
  for (int i = 0; i < 4; ++i) out[regionStart + i] = static_cast<uint8_t>(tableOffset >> (8 * i));
  for (size_t i = 0; i < resources.size(); ++i) {
    for (const std::string* text : {&resources[i].type, &resources[i].name}) {
      out.push_back(static_cast<uint8_t>(text->size()));
      out.insert(out.end(), text->begin(), text->end());
    }
    appendU32(out, offsets[i]);
    appendU32(out, static_cast<uint32_t>(resources[i].data.size()));
  }
  // The region length counts the table offset word, the data and the entry table, but not the
  // footer. Example: a 10-byte resource typed PLUMET and named PLAYER gives 4 + 10 + 22 = 36.
  const uint64_t regionLength = out.size() - regionStart;
  out.insert(out.end(), kFooterMagic, kFooterMagic + sizeof kFooterMagic);
  appendU32(out, kFooterVersion);
  appendU32(out, static_cast<uint32_t>(resources.size()));
  appendU32(out, static_cast<uint32_t>(regionLength));
  appendU32(out, static_cast<uint32_t>(regionLength >> 32));
  return true;
}

void appendTrailer(std::vector<uint8_t>& out, uint32_t archiveLength, bool hasArchive) {
  // A nonzero flag makes footerEnd look for the footer archiveLength bytes before the trailer.
  appendU32(out, archiveLength);
  appendU32(out, hasArchive ? 1 : 0);
}

}  // namespace plumet::package
