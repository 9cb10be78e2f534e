#include "package/packed_block.h"

#include <zlib.h>

#include "package/exceptions.h"
#include "package/stream.h"

namespace plumet::package {

namespace {

constexpr uint8_t kMagic[4] = {'S', 'M', 0x01, 0x00};

// Deflate cannot expand data by more than this factor, so a declared size
// beyond it is a corrupt header, refused before it can drive an allocation.
constexpr uint64_t kMaxInflateRatio = 1032;

uint32_t u32At(std::span<const uint8_t> bytes, size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | uint32_t{bytes[offset + 3]} << 24;
}

}  // namespace

std::vector<uint8_t> unpackBlock(std::span<const uint8_t> block) {
  if (block.size() <= kPackedBlockHeaderSize) throw CZipException("Bad compressed data length");
  if (!std::equal(kMagic, kMagic + 4, block.begin())) throw CZipException("Bad compressed data header");
  const uint32_t uncompressedSize = u32At(block, 4);
  const uint32_t compressedSize = u32At(block, 8);
  if (compressedSize > block.size() - kPackedBlockHeaderSize) throw CZipException("Bad compressed data length");
  if (uncompressedSize > uint64_t{compressedSize} * kMaxInflateRatio + 64) {
    throw CZipException::fromZlibCode(Z_DATA_ERROR);
  }
  std::vector<uint8_t> data(uncompressedSize);
  uLongf produced = uncompressedSize;
  // uncompress wants a non-null buffer even for empty output.
  Bytef empty = 0;
  const int result =
      uncompress(data.empty() ? &empty : data.data(), &produced, block.data() + kPackedBlockHeaderSize, compressedSize);
  if (result != Z_OK) throw CZipException::fromZlibCode(result);
  // A stream that ends short of the declared size would leave zeros posing
  // as data.
  if (produced != uncompressedSize) throw CZipException::fromZlibCode(Z_DATA_ERROR);
  return data;
}

std::vector<uint8_t> packBlock(std::span<const uint8_t> data) {
  uLongf compressedSize = compressBound(data.size());
  std::vector<uint8_t> block(kPackedBlockHeaderSize + compressedSize);
  if (compress2(block.data() + kPackedBlockHeaderSize, &compressedSize, data.data(), data.size(),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw CZipException::fromZlibCode(Z_MEM_ERROR);
  }
  block.resize(kPackedBlockHeaderSize + compressedSize);
  std::vector<uint8_t> header(kMagic, kMagic + 4);
  appendU32(header, static_cast<uint32_t>(data.size()));
  appendU32(header, static_cast<uint32_t>(compressedSize));
  appendU32(header, static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))));
  std::copy(header.begin(), header.end(), block.begin());
  return block;
}

}  // namespace plumet::package
