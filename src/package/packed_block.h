// Packed resource blocks: "SM" 0x01 0x00, u32 uncompressed size, u32
// compressed size, u32 CRC-32 of the uncompressed data, then a zlib stream.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace plumet::package {

inline constexpr size_t kPackedBlockHeaderSize = 16;

// The uncompressed bytes of a block. Throws CZipException with the fixed
// texts for a bad length or header and zlib's text for a bad stream.
std::vector<uint8_t> unpackBlock(std::span<const uint8_t> block);

// A block holding data, compressed at the default level.
std::vector<uint8_t> packBlock(std::span<const uint8_t> data);

}  // namespace plumet::package
