/*
 * MemoryStream and FileStream share one bounds check for seeks, so both refuse a target outside
 * [0, size] in the same way, while a read simply stops short at the end. StreamReader sits on any
 * ByteStream and decodes little-endian integers, byte runs and counted UTF-16 strings. Every read
 * goes through copy or a check against remaining(), which honours both the stream size and the
 * limit a caller sets. A failure clears ok_ for good, and later reads give zeros or empty values.
 * The append helpers write the same layouts the reader decodes.
 */
#include "package/stream.h"

#include <cstring>

#include "base/text.h"

namespace plumet::package {

namespace {

// The new position for a seek, or nullopt when it falls outside [0, size].
std::optional<uint64_t> seekTarget(int64_t offset, SeekFrom from, uint64_t position, uint64_t size) {
  const uint64_t base = from == SeekFrom::Begin ? 0 : from == SeekFrom::Current ? position : size;
  if (offset < 0) {
    // Written as -(offset + 1) + 1 so that even INT64_MIN negates without overflow: offset -1
    // gives back 1, and INT64_MIN gives 2^63.
    const uint64_t back = static_cast<uint64_t>(-(offset + 1)) + 1;
    if (back > base) return std::nullopt;
    return base - back;
  }
  // Compared as a difference from the base, so base + offset is never formed when it would pass
  // size: with size 10 and base 8, only offsets 0 to 2 pass.
  if (static_cast<uint64_t>(offset) > size - base) return std::nullopt;
  return base + static_cast<uint64_t>(offset);
}

}  // namespace

size_t MemoryStream::read(void* destination, size_t n) {
  // read and seek keep position_ within [0, size], so available is 0 at the end and the call
  // returns 0.
  const size_t available = static_cast<size_t>(bytes_.size() - position_);
  const size_t count = n < available ? n : available;
  // Skipped for zero so that memcpy is never handed the data pointer of an empty span.
  if (count > 0) std::memcpy(destination, bytes_.data() + position_, count);
  position_ += count;
  return count;
}

bool MemoryStream::seek(int64_t offset, SeekFrom from) {
  const auto target = seekTarget(offset, from, position_, bytes_.size());
  if (!target) return false;
  position_ = *target;
  return true;
}

std::unique_ptr<FileStream> FileStream::open(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  std::error_code error;
  // The is_regular_file check rejects a directory or device that fopen accepted; the size comes
  // from seeking to the end, and the stream is then rewound.
  if (!std::filesystem::is_regular_file(path, error) || std::fseek(file, 0, SEEK_END) != 0) {
    std::fclose(file);
    return nullptr;
  }
  const long size = std::ftell(file);
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return nullptr;
  }
  // Built with new because make_unique cannot reach the private constructor.
  return std::unique_ptr<FileStream>(new FileStream(file, static_cast<uint64_t>(size)));
}

FileStream::~FileStream() {
  std::fclose(file_);
}

size_t FileStream::read(void* destination, size_t n) {
  // A short fread advances position_ only by what was read, so position_ keeps matching the FILE
  // position.
  const size_t count = std::fread(destination, 1, n, file_);
  position_ += count;
  return count;
}

bool FileStream::seek(int64_t offset, SeekFrom from) {
  const auto target = seekTarget(offset, from, position_, size_);
  // position_ changes only after fseek succeeds, so a failed seek leaves both positions where they
  // were.
  if (!target || std::fseek(file_, static_cast<long>(*target), SEEK_SET) != 0) return false;
  position_ = *target;
  return true;
}

uint64_t StreamReader::remaining() const {
  // A position already at or past the limit gives 0 instead of wrapping.
  const uint64_t end = limit_ < stream_.size() ? limit_ : stream_.size();
  const uint64_t position = stream_.position();
  return position < end ? end - position : 0;
}

void StreamReader::copy(void* destination, size_t n) {
  // Once ok_ is false the stream is not read again, and the destination is zero-filled, so u8, u16
  // and u32 return 0 after any failure.
  if (ok_ && n <= remaining() && stream_.read(destination, n) == n) return;
  ok_ = false;
  std::memset(destination, 0, n);
}

uint8_t StreamReader::u8() {
  uint8_t b[1];
  copy(b, 1);
  return b[0];
}

uint16_t StreamReader::u16() {
  uint8_t b[2];
  copy(b, 2);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t StreamReader::u32() {
  uint8_t b[4];
  copy(b, 4);
  // b[3] is widened before the shift by 24, because a promoted int would overflow into its sign
  // bit for bytes of 0x80 and above.
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

std::vector<uint8_t> StreamReader::bytes(uint64_t n) {
  if (!ok_ || n > remaining()) {
    ok_ = false;
    return {};
  }
  std::vector<uint8_t> out(static_cast<size_t>(n));
  copy(out.data(), out.size());
  // copy zero-fills on a short read; clearing makes a failed read return an empty vector rather
  // than n zeros.
  if (!ok_) out.clear();
  return out;
}

bool StreamReader::skip(uint64_t n) {
  // Skips by seeking, not reading, once the length has been checked against remaining().
  if (!ok_ || n > remaining() || !stream_.seek(static_cast<int64_t>(n), SeekFrom::Current)) ok_ = false;
  return ok_;
}

std::optional<std::u16string> StreamReader::utf16String() {
  const uint32_t count = u32();
  if (!ok_ || count == 0) return std::nullopt;
  // Checked before reserve so a huge count never allocates: with 7 bytes remaining, at most 3
  // units pass.
  if (count > remaining() / 2) {
    ok_ = false;
    return std::nullopt;
  }
  std::u16string units;
  units.reserve(count);
  uint8_t chunk[512];
  // left starts even and the chunk size is even, so each n is even and no byte is dropped by the i
  // + 1 < n test.
  for (uint64_t left = uint64_t{count} * 2; left > 0 && ok_;) {
    const size_t n = left < sizeof chunk ? static_cast<size_t>(left) : sizeof chunk;
    copy(chunk, n);
    for (size_t i = 0; i + 1 < n; i += 2) units += static_cast<char16_t>(chunk[i] | chunk[i + 1] << 8);
    left -= n;
  }
  if (!ok_) return std::nullopt;
  // Cuts at the first zero, dropping the terminator that appendArchiveString writes and anything
  // after it.
  const size_t zero = units.find(u'\0');
  if (zero != std::u16string::npos) units.resize(zero);
  return units;
}

std::optional<std::string> StreamReader::ownedString(size_t maxBytes) {
  const auto units = utf16String();
  if (!units) return std::nullopt;
  std::string text = text::utf16ToAnsi(*units);
  if (text.size() > maxBytes) {
    ok_ = false;
    return std::nullopt;
  }
  return text;
}

std::string StreamReader::archiveString(size_t maxBytes) {
  // An absent, failed or too-long string all come back empty; only ok() separates failure.
  return ownedString(maxBytes).value_or(std::string());
}

void appendU16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void appendU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void appendArchiveString(std::vector<uint8_t>& out, std::string_view text) {
  const std::u16string units = text::ansiToUtf16(text);
  // The count includes the terminator: "ab" becomes 03 00 00 00 61 00 62 00 00 00.
  appendU32(out, static_cast<uint32_t>(units.size() + 1));
  for (char16_t unit : units) appendU16(out, unit);
  appendU16(out, 0);
}

std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path& path) {
  auto stream = FileStream::open(path);
  if (!stream) return std::nullopt;
  StreamReader reader(*stream);
  // Reads the size recorded at open; if the file has since become shorter, the read fails and
  // nullopt is returned.
  auto bytes = reader.bytes(stream->size());
  if (!reader.ok()) return std::nullopt;
  return bytes;
}

}  // namespace plumet::package
