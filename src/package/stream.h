// Seekable byte streams over a file or memory, and a bounded little-endian
// reader with a sticky failure: once a read fails every later read yields
// nothing, so format code checks ok() once instead of after every field.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plumet::package {

enum class SeekFrom { Begin, Current, End };

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Reads up to n bytes; fewer only at the end of the stream or on an error.
  virtual size_t read(void* destination, size_t n) = 0;
  // Fails (returning false, position unchanged) for a target outside [0, size].
  virtual bool seek(int64_t offset, SeekFrom from) = 0;
  virtual uint64_t position() const = 0;
  virtual uint64_t size() const = 0;
};

class MemoryStream final : public ByteStream {
 public:
  // The bytes must outlive the stream.
  explicit MemoryStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t read(void* destination, size_t n) override;
  bool seek(int64_t offset, SeekFrom from) override;
  uint64_t position() const override { return position_; }
  uint64_t size() const override { return bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  uint64_t position_ = 0;
};

class FileStream final : public ByteStream {
 public:
  // Opens for shared reading; nullptr when the file cannot be opened.
  static std::unique_ptr<FileStream> open(const std::filesystem::path& path);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  size_t read(void* destination, size_t n) override;
  bool seek(int64_t offset, SeekFrom from) override;
  uint64_t position() const override { return position_; }
  uint64_t size() const override { return size_; }

 private:
  FileStream(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
  std::FILE* file_;
  uint64_t size_;
  uint64_t position_ = 0;
};

// Longest archive name or fixed text in bytes after conversion to the 8-bit
// form; the original kept them in 260-byte buffers with a terminating zero.
inline constexpr size_t kMaxNameBytes = 259;

class StreamReader {
 public:
  explicit StreamReader(ByteStream& stream) : stream_(stream) {}

  bool ok() const { return ok_; }
  void fail() { ok_ = false; }
  // Reads never pass the limit (an absolute stream position), so a nested
  // record cannot read beyond the size its parent gave it.
  void setLimit(uint64_t end) { limit_ = end; }
  uint64_t limit() const { return limit_; }
  uint64_t remaining() const;
  ByteStream& stream() { return stream_; }

  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  int32_t i32() { return static_cast<int32_t>(u32()); }
  // Exactly n bytes or failure; n is checked against what remains first, so
  // a huge length read from the input never allocates.
  std::vector<uint8_t> bytes(uint64_t n);
  bool skip(uint64_t n);
  void copy(void* destination, size_t n);

  // An archive string: u32 count of UTF-16 units including the terminating
  // zero, then the units, converted to 8-bit text (up to the first zero).
  // Fails when the converted text exceeds maxBytes.
  std::string archiveString(size_t maxBytes = kMaxNameBytes);
  // Same, but tells an absent string (count 0) apart from an empty one.
  std::optional<std::string> ownedString(size_t maxBytes);
  // A u32 count of UTF-16 units, then the units; nullopt for count 0 (and
  // on failure, which ok() tells).
  std::optional<std::u16string> utf16String();

 private:
  ByteStream& stream_;
  uint64_t limit_ = UINT64_MAX;
  bool ok_ = true;
};

// Bytes of an archive string for text (count including the zero, then units).
void appendArchiveString(std::vector<uint8_t>& out, std::string_view text);
void appendU16(std::vector<uint8_t>& out, uint16_t value);
void appendU32(std::vector<uint8_t>& out, uint32_t value);

// The whole content of a file, or nullopt when it cannot be read.
std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path& path);

}  // namespace plumet::package
