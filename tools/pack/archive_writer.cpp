/*
 * Scans a project folder into an ArchiveNode tree and streams that tree into an OutputFile as an
 * archive. scanInto checks every name, refuses names that differ only in letter case and
 * symbolic-link loops, and sorts each folder's children byte-wise. ArchiveWriter then walks the
 * tree depth-first. Each entry gets a kind, a name and a 4-byte size placeholder, and the
 * placeholder is patched once the entry's contents are written. A file's contents are a zlib
 * stream deflated in 64 KiB chunks, followed by the CRC-32 of its raw bytes. The writer checks the
 * running length against sizeLimit after every compressed chunk and before every patch, so no
 * 32-bit size can wrap unnoticed.
 */
#include "pack/archive_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "base/text.h"
#include "pack/pack_error.h"
#include "package/stream.h"

namespace plumet::pack {

namespace fs = std::filesystem;

namespace {

// The size of both the read buffer and the compressed-output buffer.
constexpr size_t kChunkSize = 64 * 1024;
constexpr uint8_t kMagic[4] = {'M', 'V', 'A', 0};
constexpr uint32_t kVersion = 1;
// Kind codes written before each entry's name.
constexpr uint32_t kKindFile = 0;
constexpr uint32_t kKindFolder = 1;

[[noreturn]] void cannotRead(const fs::path& path, const std::string& reason) {
  throw PackError(path.string() + ": cannot read: " + reason);
}

}  // namespace

void checkEntryName(const std::string& name, const fs::path& path) {
  const auto fault = [&](const std::string& why) { throw PackError(path.string() + ": " + why); };
  // A name that does not come back byte for byte from ansiToUtf16 then utf16ToAnsi is refused.
  if (text::utf16ToAnsi(text::ansiToUtf16(name)) != name) fault("the name is not valid UTF-8");
  for (char c : name) {
    // Rejects bytes below 0x20 and DEL (0x7F).
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) fault("the name holds a control character");
    if (c == '\\') fault("the name holds \"\\\", which the projector reads as a folder separator");
  }
  // The limit counts UTF-8 bytes, not characters.
  if (name.size() > package::kMaxNameBytes) {
    fault("the name is " + std::to_string(name.size()) + " bytes long; at most " +
          std::to_string(package::kMaxNameBytes) + " fit");
  }
}

namespace {

// Comparison key in which names that differ only in letter case are equal, because each UTF-16
// unit is passed through foldCase.
std::u16string foldedName(const std::string& name) {
  std::u16string units = text::ansiToUtf16(name);
  for (char16_t& unit : units) unit = text::foldCase(unit);
  return units;
}

using FolderIdentity = std::pair<dev_t, ino_t>;

// ancestors holds the (device, inode) of each folder on the current path. Because stat follows
// links, a link back to an ancestor yields an identity already in the list. Pushing on entry and
// popping on exit means two links to the same non-ancestor folder are still accepted.
void scanInto(ArchiveNode& folder, std::vector<FolderIdentity>& ancestors) {
  struct stat status {};
  if (stat(folder.source.c_str(), &status) != 0) cannotRead(folder.source, std::strerror(errno));
  const FolderIdentity identity{status.st_dev, status.st_ino};
  if (std::find(ancestors.begin(), ancestors.end(), identity) != ancestors.end()) {
    throw PackError(folder.source.string() + ": a symbolic link leads back into a folder that holds it");
  }
  ancestors.push_back(identity);

  // The runtime matches names without regard to case and takes the first,
  // so of two such names only one could ever be reached.
  std::map<std::u16string, std::string> folded;
  std::error_code error;
  fs::directory_iterator entries(folder.source, error);
  // increment(error) reports failures in error rather than by throwing; the loop stops at the
  // first one, and it is reported after the loop.
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::path& path = entries->path();
    ArchiveNode child;
    child.name = path.filename().string();
    child.source = path;
    checkEntryName(child.name, path);
    // emplace leaves an existing key in place, so other->second names the sibling that was seen
    // first.
    const auto [other, isNew] = folded.emplace(foldedName(child.name), child.name);
    if (!isNew) {
      throw PackError(path.string() + ": differs from \"" + other->second +
                      "\" only in letter case; the projector could reach only one of them");
    }
    // fs::status follows links, so a link is packed as the file or folder it points to.
    const fs::file_status type = fs::status(path, error);
    if (error) cannotRead(path, error.message());
    if (fs::is_directory(type)) {
      child.isFolder = true;
      scanInto(child, ancestors);
    } else if (fs::is_regular_file(type)) {
      // Recorded at scan time; totalFileBytes adds these up.
      child.size = fs::file_size(path, error);
      if (error) cannotRead(path, error.message());
    } else {
      throw PackError(path.string() + ": neither a file nor a folder");
    }
    folder.children.push_back(std::move(child));
  }
  if (error) cannotRead(folder.source, error.message());
  // std::string < compares bytes, so "B" sorts before "a".
  std::sort(folder.children.begin(), folder.children.end(),
            [](const ArchiveNode& a, const ArchiveNode& b) { return a.name < b.name; });
  ancestors.pop_back();
}

// Closes the descriptor on every exit from writeFile, including throws.
struct FileHandle {
  int fd;
  ~FileHandle() { close(fd); }
};

// deflateEnd runs even when writeFile throws partway through a stream.
struct Deflater {
  z_stream stream{};
  ~Deflater() { deflateEnd(&stream); }
};

class ArchiveWriter {
 public:
  ArchiveWriter(OutputFile& out, const std::function<void(uint64_t)>& progress, uint64_t sizeLimit)
      : out_(out), progress_(progress), sizeLimit_(sizeLimit), start_(out.position()) {}

  // Layout: magic, version, top name, 4-byte size, then the entries; the top size is patched after
  // all contents are written.
  uint32_t write(const ArchiveNode& top) {
    out_.write(kMagic);
    out_.writeU32(kVersion);
    writeString(top.name);
    const uint64_t sizeAt = out_.position();
    out_.writeU32(0);
    writeContent(top);
    patchSize(sizeAt, top.source);
    // patchSize has already checked the length against sizeLimit, which by default fits in 32
    // bits.
    return static_cast<uint32_t>(out_.position() - start_);
  }

 private:
  void writeString(std::string_view text) {
    std::vector<uint8_t> bytes;
    package::appendArchiveString(bytes, text);
    out_.write(bytes);
  }

  // Entry header with a size to be patched; returns where the size is.
  uint64_t writeEntryHeader(uint32_t kind, const ArchiveNode& node) {
    out_.writeU32(kind);
    writeString(node.name);
    const uint64_t sizeAt = out_.position();
    out_.writeU32(0);
    return sizeAt;
  }

  void patchSize(uint64_t sizeAt, const fs::path& source) {
    checkLimit(source);
    // The size counts the bytes after its own 4-byte field: with sizeAt 100 and position 150 it
    // stores 46.
    out_.patchU32(sizeAt, static_cast<uint32_t>(out_.position() - sizeAt - 4));
  }

  void checkLimit(const fs::path& source) {
    // The limit applies to the whole archive written so far, not to a single entry.
    if (out_.position() - start_ > sizeLimit_) {
      throw PackError(source.string() + ": the archive grows past " + std::to_string(sizeLimit_) +
                      " bytes, the most its format can hold");
    }
  }

  void writeContent(const ArchiveNode& folder) {
    for (const ArchiveNode& child : folder.children) {
      // Depth-first, so a folder's patched size covers all entries nested inside it.
      const uint64_t sizeAt = writeEntryHeader(child.isFolder ? kKindFolder : kKindFile, child);
      if (child.isFolder) {
        writeContent(child);
      } else {
        writeFile(child);
      }
      patchSize(sizeAt, child.source);
    }
  }

  // A zlib stream of the content, then the CRC-32 of the content.
  void writeFile(const ArchiveNode& file) {
    const FileHandle input{open(file.source.c_str(), O_RDONLY | O_CLOEXEC)};
    if (input.fd < 0) cannotRead(file.source, std::strerror(errno));
    Deflater deflater;
    z_stream& z = deflater.stream;
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) {
      throw PackError(file.source.string() + ": cannot start compression");
    }
    // crc32 with a null buffer returns the starting CRC value.
    uLong crc = crc32(0, nullptr, 0);
    int flush = Z_NO_FLUSH;
    // Each pass reads one chunk and feeds it to deflate; a read of 0 bytes means end of file,
    // which switches to Z_FINISH and ends the loop after that pass.
    while (flush != Z_FINISH) {
      const ssize_t n = read(input.fd, input_, sizeof input_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) cannotRead(file.source, std::strerror(errno));
      // The CRC covers the uncompressed content.
      crc = crc32(crc, input_, static_cast<uInt>(n));
      bytesRead_ += static_cast<uint64_t>(n);
      // bytesRead_ is a member, so the count keeps growing across all files of the archive.
      if (progress_) progress_(bytesRead_);
      flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
      z.next_in = input_;
      z.avail_in = static_cast<uInt>(n);
      // A completely filled output buffer (avail_out == 0) means deflate may have more to give, so
      // the loop repeats with the buffer emptied.
      do {
        z.next_out = output_;
        z.avail_out = sizeof output_;
        if (deflate(&z, flush) == Z_STREAM_ERROR) {
          throw PackError(file.source.string() + ": compression failed");
        }
        // Writes only the filled part of the buffer.
        out_.write(std::span<const uint8_t>(output_, sizeof output_ - z.avail_out));
        checkLimit(file.source);
      } while (z.avail_out == 0);
    }
    // The CRC follows the compressed stream and is counted in the entry's size.
    out_.writeU32(static_cast<uint32_t>(crc));
  }

  OutputFile& out_;
  // Held by reference; the caller's function object must outlive the writer.
  const std::function<void(uint64_t)>& progress_;
  uint64_t sizeLimit_;
  uint64_t start_;
  uint64_t bytesRead_ = 0;
  // The two buffers make the object about 128 KiB.
  uint8_t input_[kChunkSize];
  uint8_t output_[kChunkSize];
};

}  // namespace

ArchiveNode emptyTopFolder() {
  ArchiveNode top;
  top.name = "Application";
  top.isFolder = true;
  return top;
}

ArchiveNode scanFolder(const fs::path& folder) {
  ArchiveNode top = emptyTopFolder();
  top.source = folder;
  std::vector<FolderIdentity> ancestors;
  scanInto(top, ancestors);
  return top;
}

// Folder nodes keep size 0, so the sum counts file bytes only.
uint64_t totalFileBytes(const ArchiveNode& node) {
  uint64_t total = node.size;
  for (const ArchiveNode& child : node.children) total += totalFileBytes(child);
  return total;
}

const ArchiveNode* findNode(const ArchiveNode& top, std::string_view entryPath) {
  const ArchiveNode* node = &top;
  // Splits on "/" or "\" and skips empty components, so "/a//b/" finds the same node as "a/b", and
  // an empty path returns top. Once the last component has been read, start becomes size + 1,
  // which ends the loop.
  for (size_t start = 0; start <= entryPath.size();) {
    const size_t end = std::min(entryPath.find_first_of("/\\", start), entryPath.size());
    const std::string_view component = entryPath.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    // A path that continues past a file names nothing.
    if (!node->isFolder) return nullptr;
    // Takes the first case-insensitive match; scanning already refused names that differ only in
    // case.
    const auto child = std::find_if(node->children.begin(), node->children.end(), [&](const ArchiveNode& candidate) {
      return text::equalsIgnoringCase(candidate.name, component);
    });
    if (child == node->children.end()) return nullptr;
    node = &*child;
  }
  return node;
}

uint32_t writeArchive(OutputFile& out, const ArchiveNode& top, const std::function<void(uint64_t)>& progress,
                      uint64_t sizeLimit) {
  // The chunk buffers are large; keep them off the stack.
  auto writer = std::make_unique<ArchiveWriter>(out, progress, sizeLimit);
  return writer->write(top);
}

}  // namespace plumet::pack
