#include "platform/movie_header.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace plumet::platform {

namespace {

constexpr size_t kChunk = 16 * 1024;
constexpr uint32_t kBackgroundColourTag = 9;
// What an LZMA decoder may allocate; larger dictionaries fail the header.
constexpr uint64_t kMemoryLimit = 256u << 20;

// Where the file's bytes come from: memory or an open file, read forwards.
class Input {
 public:
  virtual ~Input() = default;
  virtual size_t read(uint8_t* out, size_t n) = 0;
};

class MemoryInput final : public Input {
 public:
  explicit MemoryInput(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t read(uint8_t* out, size_t n) override {
    n = std::min(n, bytes_.size());
    if (n == 0) return 0;  // an empty span may hold no pointer at all
    std::memcpy(out, bytes_.data(), n);
    bytes_ = bytes_.subspan(n);
    return n;
  }

 private:
  std::span<const uint8_t> bytes_;
};

class FileInput final : public Input {
 public:
  explicit FileInput(const std::filesystem::path& path) : file_(path, std::ios::binary) {}
  bool isOpen() const { return file_.is_open(); }
  size_t read(uint8_t* out, size_t n) override {
    n = static_cast<size_t>(std::min<uint64_t>(n, limit_));
    file_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    const size_t got = static_cast<size_t>(file_.gcount());
    limit_ -= got;
    return got;
  }
  uint64_t size() {
    file_.seekg(0, std::ios::end);
    const std::streamoff end = file_.tellg();
    return end > 0 ? static_cast<uint64_t>(end) : 0;
  }
  // Reads continue at offset and end after length bytes.
  bool restrict(uint64_t offset, uint64_t length) {
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(offset));
    limit_ = length;
    return static_cast<bool>(file_);
  }

 private:
  std::ifstream file_;
  uint64_t limit_ = UINT64_MAX;
};

// The movie's body (everything after the 8-byte header) as a stream, stored
// or decompressed on demand.
class Body {
 public:
  virtual ~Body() = default;
  // Fills `out` entirely or fails.
  virtual bool read(uint8_t* out, size_t n) = 0;
};

class StoredBody final : public Body {
 public:
  explicit StoredBody(Input& input) : input_(input) {}
  bool read(uint8_t* out, size_t n) override { return input_.read(out, n) == n; }

 private:
  Input& input_;
};

class ZlibBody final : public Body {
 public:
  explicit ZlibBody(Input& input) : input_(input) { ok_ = inflateInit(&stream_) == Z_OK; }
  ~ZlibBody() override { inflateEnd(&stream_); }

  bool read(uint8_t* out, size_t n) override {
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(n);
    while (ok_ && stream_.avail_out > 0) {
      if (stream_.avail_in == 0) {
        stream_.next_in = buffer_.data();
        stream_.avail_in = static_cast<uInt>(input_.read(buffer_.data(), buffer_.size()));
      }
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status == Z_STREAM_END && stream_.avail_out > 0) ok_ = false;
      if (status != Z_OK && status != Z_STREAM_END) ok_ = false;
      if (status == Z_BUF_ERROR && stream_.avail_in == 0) ok_ = false;
    }
    return ok_;
  }

 private:
  Input& input_;
  z_stream stream_{};
  std::array<uint8_t, kChunk> buffer_;
  bool ok_;
};

// "ZWS" bodies: a u32 compressed length, the 5 LZMA property bytes, then raw
// LZMA data. liblzma reads them as the .lzma format once the properties are
// followed by the uncompressed size.
class LzmaBody final : public Body {
 public:
  LzmaBody(Input& input, uint32_t fileLength) : input_(input) {
    uint8_t header[4 + 5];
    ok_ = input_.read(header, sizeof header) == sizeof header && fileLength >= 8 &&
          lzma_alone_decoder(&stream_, kMemoryLimit) == LZMA_OK;
    if (!ok_) return;
    std::memcpy(pending_.data(), header + 4, 5);
    const uint64_t size = fileLength - 8;
    // A dictionary larger than the whole body is never used; a hostile header
    // asking for 4 GB must not get it.
    const uint32_t dictionary = pending_[1] | pending_[2] << 8 | pending_[3] << 16 | uint32_t{pending_[4]} << 24;
    const auto needed = static_cast<uint32_t>(std::max<uint64_t>(size, 4096));
    if (dictionary > needed) {
      for (int i = 0; i < 4; ++i) pending_[1 + i] = static_cast<uint8_t>(needed >> (8 * i));
    }
    for (int i = 0; i < 8; ++i) pending_[5 + i] = static_cast<uint8_t>(size >> (8 * i));
    stream_.next_in = pending_.data();
    stream_.avail_in = 13;
  }
  ~LzmaBody() override { lzma_end(&stream_); }

  bool read(uint8_t* out, size_t n) override {
    stream_.next_out = out;
    stream_.avail_out = n;
    while (ok_ && stream_.avail_out > 0) {
      if (stream_.avail_in == 0) {
        stream_.next_in = buffer_.data();
        stream_.avail_in = input_.read(buffer_.data(), buffer_.size());
        if (stream_.avail_in == 0) ok_ = false;
      }
      const lzma_ret status = lzma_code(&stream_, LZMA_RUN);
      if (status != LZMA_OK) ok_ = false;
    }
    return stream_.avail_out == 0;
  }

 private:
  Input& input_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::array<uint8_t, 13> pending_;
  std::array<uint8_t, kChunk> buffer_;
  bool ok_;
};

// Bits and little-endian words from the body, with a sticky failure and the
// count of body bytes consumed.
class BodyReader {
 public:
  explicit BodyReader(Body& body) : body_(body) {}

  bool ok() const { return ok_; }
  uint64_t consumed() const { return consumed_; }

  uint32_t bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      if (bitsLeft_ == 0) {
        current_ = byte();
        bitsLeft_ = 8;
      }
      --bitsLeft_;
      value = value << 1 | ((current_ >> bitsLeft_) & 1);
    }
    return value;
  }
  int32_t signedBits(int count) {
    const uint32_t value = bits(count);
    if (count == 0 || count == 32) return static_cast<int32_t>(value);
    const uint32_t sign = uint32_t{1} << (count - 1);
    return static_cast<int32_t>((value ^ sign) - sign);
  }
  uint8_t byte() {
    uint8_t b = 0;
    fill(&b, 1);
    return b;
  }
  uint16_t u16() {
    uint8_t b[2] = {};
    fill(b, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  uint32_t u32() {
    uint8_t b[4] = {};
    fill(b, 4);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  }
  void skip(uint64_t n) {
    std::array<uint8_t, kChunk> scratch;
    while (ok_ && n > 0) {
      const size_t step = static_cast<size_t>(std::min<uint64_t>(n, scratch.size()));
      fill(scratch.data(), step);
      n -= step;
    }
  }

 private:
  void fill(uint8_t* out, size_t n) {
    bitsLeft_ = 0;
    if (ok_) ok_ = body_.read(out, n);
    if (ok_) consumed_ += n;
  }

  Body& body_;
  bool ok_ = true;
  uint64_t consumed_ = 0;
  uint8_t current_ = 0;
  int bitsLeft_ = 0;
};

int32_t twipsToPixels(int32_t twips) {
  return static_cast<int32_t>(twips * 0.05);
}

// The background colour, walking tags from the reader's position; -1 when
// the tag is missing or a tag runs past the stated length.
int32_t backgroundColour(BodyReader& in, uint64_t bodyLength) {
  while (in.ok() && in.consumed() + 2 <= bodyLength) {
    const uint16_t header = in.u16();
    uint64_t length = header % 64;
    if (length == 63) length = in.u32();
    if (!in.ok() || in.consumed() + length > bodyLength) return -1;
    if (header / 64 == kBackgroundColourTag && length >= 3) {
      const uint8_t r = in.byte(), g = in.byte(), b = in.byte();
      return in.ok() ? (r << 16 | g << 8 | b) : -1;
    }
    if (header / 64 == 0) return -1;  // the end tag
    in.skip(length);
  }
  return -1;
}

std::optional<MovieHeader> readFrom(Input& input) {
  uint8_t start[8];
  if (input.read(start, sizeof start) != sizeof start) return std::nullopt;
  const bool stored = std::memcmp(start, "FWS", 3) == 0;
  const bool zlib = std::memcmp(start, "CWS", 3) == 0;
  const bool lzma = std::memcmp(start, "ZWS", 3) == 0;
  if (!stored && !zlib && !lzma) return std::nullopt;
  MovieHeader header;
  header.version = start[3];
  header.fileLength = start[4] | start[5] << 8 | start[6] << 16 | static_cast<uint32_t>(start[7]) << 24;
  if (header.fileLength < 8) return std::nullopt;

  std::unique_ptr<Body> body;
  if (stored) body = std::make_unique<StoredBody>(input);
  if (zlib) body = std::make_unique<ZlibBody>(input);
  if (lzma) body = std::make_unique<LzmaBody>(input, header.fileLength);
  BodyReader in(*body);
  const int fieldBits = static_cast<int>(in.bits(5));
  header.xMin = twipsToPixels(in.signedBits(fieldBits));
  header.xMax = twipsToPixels(in.signedBits(fieldBits));
  header.yMin = twipsToPixels(in.signedBits(fieldBits));
  header.yMax = twipsToPixels(in.signedBits(fieldBits));
  header.framesPerSecond = static_cast<uint8_t>(in.u16() >> 8);
  header.frameCount = in.u16();
  if (!in.ok() || in.consumed() > header.fileLength - 8) return std::nullopt;
  header.backgroundColour = backgroundColour(in, header.fileLength - 8);
  return header;
}

}  // namespace

std::optional<MovieHeader> readMovieHeader(std::span<const uint8_t> file) {
  MemoryInput input(file);
  return readFrom(input);
}

std::optional<MovieHeader> readMovieHeaderFile(const std::filesystem::path& path) {
  FileInput input(path);
  if (!input.isOpen()) return std::nullopt;
  return readFrom(input);
}

// A standalone player carries its movie before an 8-byte trailer whose last
// four bytes give the movie's length.
std::optional<MovieHeader> readStandaloneMovieHeader(const std::filesystem::path& path) {
  FileInput input(path);
  if (!input.isOpen()) return std::nullopt;
  const uint64_t size = input.size();
  uint8_t trailer[8];
  if (size < sizeof trailer || !input.restrict(size - sizeof trailer, sizeof trailer) ||
      input.read(trailer, sizeof trailer) != sizeof trailer) {
    return std::nullopt;
  }
  const uint32_t length = trailer[4] | trailer[5] << 8 | trailer[6] << 16 | static_cast<uint32_t>(trailer[7]) << 24;
  if (length > size - sizeof trailer || !input.restrict(size - sizeof trailer - length, length)) return std::nullopt;
  uint8_t signature[3];
  if (input.read(signature, sizeof signature) != sizeof signature) return std::nullopt;
  // Only stored and zlib movies were ever attached to standalone players.
  if (std::memcmp(signature, "FWS", 3) != 0 && std::memcmp(signature, "CWS", 3) != 0) return std::nullopt;
  input.restrict(size - sizeof trailer - length, length);
  return readFrom(input);
}

}  // namespace plumet::platform
