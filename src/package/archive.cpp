#include "package/archive.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "package/exceptions.h"

namespace plumet::package {

namespace {

constexpr uint8_t kMagic[4] = {'M', 'V', 'A', 0};
constexpr std::string_view kTopFolderName = "Application";
constexpr size_t kTrailerSize = 8;
constexpr size_t kCrcSize = 4;
// Fewer bytes than this left in a folder cannot hold an entry; they end the
// folder quietly.
constexpr uint64_t kMinEntryBytes = 5;
constexpr size_t kStepBytes = 4096;
constexpr size_t kWriteBufferBytes = 256 * 1024;

uint32_t littleEndianU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

bool isUsableName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

// Request path components: "/" and "\" both separate, empty components are
// skipped.
std::vector<std::string> splitEntryPath(std::string_view entryPath) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= entryPath.size()) {
    size_t end = entryPath.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = entryPath.size();
    if (end > start) components.emplace_back(entryPath.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

bool isEscapingComponent(std::string_view component) {
  return component == "." || component == ".." || component.find('\0') != std::string_view::npos;
}

std::string joinComponents(const std::vector<std::string>& components, size_t count) {
  std::string path;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) path += '/';
    path += components[i];
  }
  return path;
}

std::string extractionRoot(const std::string& runFolder) {
  return runFolder + "_extra/";
}

namespace {

// A path resolved inside the archive: the entry, and how many request
// components led to it (fewer than all when a file was met early).
struct Resolved {
  ArchiveEntry entry;
  size_t componentsUsed = 0;
};

std::optional<ArchiveEntry> findInFolder(ByteStream& stream, const ArchiveEntry& folder, std::string_view name) {
  FolderWalker walker(stream, folder.dataOffset, folder.size);
  while (auto entry = walker.next()) {
    if (text::equalsIgnoringCase(entry->name, name)) return entry;
  }
  return std::nullopt;
}

std::optional<Resolved> resolve(ByteStream& stream, const Archive& archive,
                                const std::vector<std::string>& components) {
  Resolved resolved;
  resolved.entry = topFolder(archive);
  for (const std::string& component : components) {
    if (!resolved.entry.isFolder) break;
    if (isEscapingComponent(component)) return std::nullopt;
    auto entry = findInFolder(stream, resolved.entry, component);
    if (!entry) return std::nullopt;
    resolved.entry = std::move(*entry);
    ++resolved.componentsUsed;
  }
  return resolved;
}

// Runs the inflater over each piece of input, handing out every full output
// buffer, and the partial one when the zlib stream ends.
class EntryInflater {
 public:
  using Sink = std::function<bool(std::span<const uint8_t>)>;

  explicit EntryInflater(const Sink& sink) : sink_(sink) {
    const int code = inflateInit(&inflater_);
    if (code != Z_OK) throw CZipException::fromZlibCode(code);
    resetOutput();
  }
  ~EntryInflater() { inflateEnd(&inflater_); }
  EntryInflater(const EntryInflater&) = delete;
  EntryInflater& operator=(const EntryInflater&) = delete;

  uint32_t crc() const { return crc_; }
  bool ended() const { return ended_; }
  bool sinkStopped() const { return sinkStopped_; }

  // Returns whether feeding should stop: the stream ended or the sink refused.
  bool feed(uint8_t* input, size_t n) {
    inflater_.next_in = input;
    inflater_.avail_in = static_cast<uInt>(n);
    for (;;) {
      const int code = inflate(&inflater_, Z_NO_FLUSH);
      if (code == Z_STREAM_END) {
        ended_ = true;
        deliver();
        return true;
      }
      // Z_BUF_ERROR only says no progress was possible: more input is needed.
      if (code != Z_OK && code != Z_BUF_ERROR) throw CZipException::fromZlibCode(code);
      if (inflater_.avail_out == 0) {
        if (!deliver()) return true;
      } else if (inflater_.avail_in == 0 || code == Z_BUF_ERROR) {
        return false;
      }
    }
  }

 private:
  bool deliver() {
    const size_t produced = output_.size() - inflater_.avail_out;
    if (produced > 0) {
      crc_ = static_cast<uint32_t>(crc32(crc_, output_.data(), static_cast<uInt>(produced)));
      if (!sink_(std::span<const uint8_t>(output_.data(), produced))) sinkStopped_ = true;
    }
    resetOutput();
    return !sinkStopped_;
  }

  void resetOutput() {
    inflater_.next_out = output_.data();
    inflater_.avail_out = static_cast<uInt>(output_.size());
  }

  const Sink& sink_;
  z_stream inflater_{};
  std::array<uint8_t, kStepBytes> output_{};
  uint32_t crc_ = static_cast<uint32_t>(crc32(0, Z_NULL, 0));
  bool ended_ = false;
  bool sinkStopped_ = false;
};

// An extracted file, created exclusively and written with plain write calls.
// A piece larger than one inflater step (a whole entry) goes out in one call
// straight from where it lies; the 4096-byte pieces of a streamed entry are
// gathered into the shared buffer first, so they cost few calls too.
class OutputFile {
 public:
  OutputFile(const std::string& path, std::vector<uint8_t>& buffer)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)), buffer_(buffer) {}
  ~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool opened() const { return fd_ >= 0; }

  bool put(std::span<const uint8_t> piece) {
    if (piece.size() > kStepBytes || piece.size() > buffer_.size() - buffered_) {
      if (!flush()) return false;
      if (piece.size() > kStepBytes) return writeAll(piece);
    }
    std::memcpy(buffer_.data() + buffered_, piece.data(), piece.size());
    buffered_ += piece.size();
    return true;
  }

  // Writes what is buffered and closes; whether every byte reached the file.
  bool close() {
    const bool flushed = flush();
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return flushed && closed;
  }

 private:
  bool flush() {
    const bool ok = writeAll(std::span<const uint8_t>(buffer_.data(), buffered_));
    buffered_ = 0;
    return ok;
  }

  bool writeAll(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      bytes = bytes.subspan(static_cast<size_t>(written));
    }
    return true;
  }

  int fd_;
  std::vector<uint8_t>& buffer_;
  size_t buffered_ = 0;
};

// Writes entries below a folder, reusing one write buffer and one whole-entry
// inflater for every file: fresh ones per file would cost more than the
// writes of a small one.
class Extractor {
 public:
  explicit Extractor(ByteStream& stream) : stream_(stream), writeBuffer_(kWriteBufferBytes) {}

  // A CRC mismatch, a truncated stream or a failed write leaves no file
  // behind; so does a zlib error, which is then rethrown, so that a later
  // request cannot mistake the partial file for a finished extraction.
  bool file(const ArchiveEntry& entry, const std::string& path) {
    std::error_code error;
    // Exclusive creation: a file already there is never overwritten, and
    // one that is a regular file is trusted, since extraction happens at
    // most once per run.
    OutputFile file(path, writeBuffer_);
    if (!file.opened()) return errno == EEXIST && std::filesystem::is_regular_file(path, error);
    bool ok;
    try {
      ok = inflater_.inflate(stream_, entry, [&](std::span<const uint8_t> piece) { return file.put(piece); });
    } catch (...) {
      file.close();
      std::filesystem::remove(path, error);
      throw;
    }
    ok = file.close() && ok;
    if (!ok) std::filesystem::remove(path, error);
    return ok;
  }

  void folder(const ArchiveEntry& folder, const std::string& path) {
    walkTree(stream_, folder, [&](const ArchiveEntry& entry, const std::string& relative) {
      const std::string target = path + relative;
      if (!entry.isFolder) {
        file(entry, target);
        return false;
      }
      std::error_code error;
      std::filesystem::create_directory(target, error);
      return true;
    });
  }

 private:
  ByteStream& stream_;
  std::vector<uint8_t> writeBuffer_;
  WholeEntryInflater inflater_;
};

// Without an archive, requests are served from the archive file's own
// folder, and only for what already exists there.
std::string fromArchiveFolder(const std::filesystem::path& archiveFile, std::string_view entryPath) {
  const std::vector<std::string> components = splitEntryPath(entryPath);
  for (const std::string& component : components) {
    // A request must not reach outside that folder.
    if (isEscapingComponent(component)) return "";
  }
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(archiveFile, error);
  if (error) return "";
  std::string path = absolute.parent_path().string();
  if (path.empty() || path.back() != '/') path += '/';
  path += joinComponents(components, components.size());
  const auto status = std::filesystem::status(path, error);
  if (std::filesystem::is_directory(status)) {
    if (path.back() != '/') path += '/';
    return path;
  }
  return std::filesystem::exists(status) ? path : "";
}

}  // namespace

std::optional<Archive> locateArchive(ByteStream& stream) {
  const uint64_t size = stream.size();
  if (size < kTrailerSize || !stream.seek(-static_cast<int64_t>(kTrailerSize), SeekFrom::End)) return std::nullopt;
  StreamReader reader(stream);
  const uint32_t length = reader.u32();
  const uint32_t flag = reader.u32();
  if (!reader.ok() || flag == 0) return std::nullopt;
  const uint64_t archiveEnd = size - kTrailerSize;
  if (length > archiveEnd || !stream.seek(static_cast<int64_t>(archiveEnd - length), SeekFrom::Begin)) {
    return std::nullopt;
  }
  reader.setLimit(archiveEnd);
  uint8_t magic[4];
  reader.copy(magic, sizeof magic);
  const uint32_t version = reader.u32();
  const std::string topFolder = reader.archiveString();
  const uint32_t contentSize = reader.u32();
  if (!reader.ok() || std::memcmp(magic, kMagic, sizeof magic) != 0 || version == 0 ||
      !text::equalsIgnoringCase(topFolder, kTopFolderName) || contentSize > reader.remaining()) {
    return std::nullopt;
  }
  return Archive{stream.position(), contentSize};
}

ArchiveEntry topFolder(const Archive& archive) {
  return ArchiveEntry{true, "", archive.contentSize, archive.contentOffset};
}

void walkTree(ByteStream& stream, const ArchiveEntry& folder,
              const std::function<bool(const ArchiveEntry& entry, const std::string& path)>& visit) {
  struct Level {
    FolderWalker walker;
    std::string path;
  };
  std::vector<Level> levels;
  levels.push_back({FolderWalker(stream, folder.dataOffset, folder.size), ""});
  while (!levels.empty()) {
    const auto entry = levels.back().walker.next();
    if (!entry) {
      levels.pop_back();
      continue;
    }
    std::string path = levels.back().path + entry->name;
    if (entry->isFolder) path += '/';
    if (visit(*entry, path) && entry->isFolder && levels.size() < kMaxFolderDepth) {
      levels.push_back({FolderWalker(stream, entry->dataOffset, entry->size), std::move(path)});
    }
  }
}

FolderWalker::FolderWalker(ByteStream& stream, uint64_t offset, uint64_t size)
    : stream_(stream), position_(offset), end_(size > UINT64_MAX - offset ? UINT64_MAX : offset + size) {}

std::optional<ArchiveEntry> FolderWalker::next() {
  while (end_ - position_ >= kMinEntryBytes) {
    StreamReader reader(stream_);
    reader.setLimit(end_);
    if (!stream_.seek(static_cast<int64_t>(position_), SeekFrom::Begin)) break;
    ArchiveEntry entry;
    entry.isFolder = reader.u32() != 0;
    entry.name = reader.archiveString();
    entry.size = reader.u32();
    if (!reader.ok() || entry.size > reader.remaining()) break;
    entry.dataOffset = stream_.position();
    position_ = entry.dataOffset + entry.size;
    // Every name becomes one path component below the extraction root.
    if (isUsableName(entry.name)) return entry;
  }
  // An overrun ends the walk for good.
  position_ = end_;
  return std::nullopt;
}

std::optional<ArchiveEntry> findEntry(ByteStream& stream, const Archive& archive, std::string_view entryPath) {
  auto resolved = resolve(stream, archive, splitEntryPath(entryPath));
  if (!resolved) return std::nullopt;
  return std::move(resolved->entry);
}

bool inflateFileEntry(ByteStream& stream, const ArchiveEntry& entry,
                      const std::function<bool(std::span<const uint8_t>)>& sink) {
  // Too small to hold the CRC, so nothing could be verified.
  if (entry.isFolder || entry.size < kCrcSize) return false;
  const uint64_t crcOffset = entry.dataOffset + entry.size - kCrcSize;
  if (!stream.seek(static_cast<int64_t>(entry.dataOffset), SeekFrom::Begin)) return false;
  EntryInflater inflater(sink);
  std::array<uint8_t, kStepBytes> input;
  for (uint64_t left = entry.size - kCrcSize; left > 0;) {
    const size_t step = left < input.size() ? static_cast<size_t>(left) : input.size();
    const size_t got = stream.read(input.data(), step);
    if (got == 0) break;
    left -= got;
    if (inflater.feed(input.data(), got)) break;
  }
  // A stream cut short never delivered its last piece, so its CRC could only
  // match by accident.
  if (!inflater.ended() || inflater.sinkStopped() || !stream.seek(static_cast<int64_t>(crcOffset), SeekFrom::Begin)) {
    return false;
  }
  StreamReader reader(stream);
  const uint32_t storedCrc = reader.u32();
  return reader.ok() && storedCrc == inflater.crc();
}

void WholeEntryInflater::DecompressorFree::operator()(libdeflate_decompressor* decompressor) const {
  libdeflate_free_decompressor(decompressor);
}

WholeEntryInflater::WholeEntryInflater(size_t maxBytes) : maxBytes_(maxBytes) {}

WholeEntryInflater::~WholeEntryInflater() = default;

// Both buffers are reserved at the bound, left uninitialised: the allocator
// maps such sizes lazily, so pages cost memory only once an entry fills
// them. When they cannot be had, every entry streams.
bool WholeEntryInflater::reserve() {
  if (output_) return true;
  if (!decompressor_) decompressor_.reset(libdeflate_alloc_decompressor());
  if (!input_) input_.reset(new (std::nothrow) uint8_t[maxBytes_]);
  output_.reset(new (std::nothrow) uint8_t[maxBytes_]);
  if (decompressor_ && input_ && output_) return true;
  output_.reset();
  return false;
}

std::optional<WholeEntryInflater::Inflated> WholeEntryInflater::inflateWhole(ByteStream& stream,
                                                                             const ArchiveEntry& entry) {
  if (entry.size > maxBytes_ || !reserve() || !stream.seek(static_cast<int64_t>(entry.dataOffset), SeekFrom::Begin) ||
      stream.read(input_.get(), entry.size) != entry.size) {
    return std::nullopt;
  }
  const size_t streamBytes = entry.size - kCrcSize;
  size_t produced = 0;
  // Content beyond maxBytes_ shows as insufficient space after at most
  // maxBytes_ of work; that entry then streams from the start.
  if (libdeflate_zlib_decompress(decompressor_.get(), input_.get(), streamBytes, output_.get(), maxBytes_, &produced) !=
      LIBDEFLATE_SUCCESS) {
    return std::nullopt;
  }
  return Inflated{std::span<const uint8_t>(output_.get(), produced), littleEndianU32(input_.get() + streamBytes)};
}

bool WholeEntryInflater::inflate(ByteStream& stream, const ArchiveEntry& entry,
                                 const std::function<bool(std::span<const uint8_t>)>& sink) {
  if (entry.isFolder || entry.size < kCrcSize) return false;
  if (const auto inflated = inflateWhole(stream, entry)) {
    // Content whose CRC does not match never reaches the sink.
    if (libdeflate_crc32(0, inflated->content.data(), inflated->content.size()) != inflated->storedCrc) return false;
    return inflated->content.empty() || sink(inflated->content);
  }
  return inflateFileEntry(stream, entry, sink);
}

std::string extractAdditionalFile(const std::filesystem::path& archiveFile, std::string_view entryPath,
                                  const std::string& runFolder) {
  auto stream = FileStream::open(archiveFile);
  const auto archive = stream ? locateArchive(*stream) : std::nullopt;
  if (!archive) return fromArchiveFolder(archiveFile, entryPath);
  // Without a run folder the target would be relative to wherever the
  // process happens to run.
  if (runFolder.empty()) return "";

  const std::vector<std::string> components = splitEntryPath(entryPath);
  const auto resolved = resolve(*stream, *archive, components);
  if (!resolved) return "";

  std::string target = extractionRoot(runFolder) + joinComponents(components, resolved->componentsUsed);
  std::error_code error;
  if (!resolved->entry.isFolder) {
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
    return Extractor(*stream).file(resolved->entry, target) ? target : "";
  }
  if (target.back() != '/') target += '/';
  std::filesystem::create_directories(target, error);
  Extractor(*stream).folder(resolved->entry, target);
  return target;
}

}  // namespace plumet::package
