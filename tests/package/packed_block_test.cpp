/*
 * Tests packBlock and unpackBlock. A packed block is a 16-byte header (magic, uncompressed size,
 * compressed size, CRC-32 of the data) followed by the zlib stream. unpackBlock reports each of
 * the bad blocks shown here as a CZipException, and the tests compare its text.
 */
#include "package/packed_block.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "package/exceptions.h"
#include "package/stream.h"

namespace plumet::package {
namespace {

std::vector<uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

// Returns the CZipException text, or "no error" when unpacking succeeds; any other exception
// escapes and fails the test.
std::string unpackError(std::vector<uint8_t> block) {
  try {
    unpackBlock(block);
  } catch (const CZipException& error) {
    return error.what();
  }
  return "no error";
}

// Overwrites four bytes at offset with appendU32's encoding, so header fields are patched in the
// writer's byte order; offset + 4 must not pass the end of block.
void putU32(std::vector<uint8_t>& block, size_t offset, uint32_t value) {
  std::vector<uint8_t> bytes;
  appendU32(bytes, value);
  std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<ptrdiff_t>(offset));
}

TEST(PackedBlock, RoundTripsAndWritesItsHeader) {
  const auto data = bytesOf("settings stream settings stream settings stream");
  const auto block = packBlock(data);
  ASSERT_GT(block.size(), 16u);
  EXPECT_EQ(std::string(block.begin(), block.begin() + 4), std::string("SM\x01\x00", 4));
  // Only the low byte is compared, which is enough because the 47-byte input fits in it.
  EXPECT_EQ(block[4], data.size());
  EXPECT_EQ(block[8] | block[9] << 8, static_cast<int>(block.size() - 16));
  const uint32_t crc = crc32(0, data.data(), data.size());
  EXPECT_EQ(block[12] | block[13] << 8 | block[14] << 16 | uint32_t{block[15]} << 24, crc);
  EXPECT_EQ(unpackBlock(block), data);
  EXPECT_TRUE(unpackBlock(packBlock({})).empty());
}

TEST(PackedBlock, RejectsBadBlocksWithTheirMessages) {
  const auto good = packBlock(bytesOf("some data to pack, some data to pack"));
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"sixteen bytes", std::vector<uint8_t>(good.begin(), good.begin() + 16), "Bad compressed data length"});
  cases.push_back({"empty", {}, "Bad compressed data length"});
  auto header = good;
  header[1] = 'X';
  cases.push_back({"wrong magic", header, "Bad compressed data header"});
  auto overlong = good;
  // Declares one byte more than actually follows the header.
  putU32(overlong, 8, static_cast<uint32_t>(good.size() - 15));
  cases.push_back({"compressed size past the end", overlong, "Bad compressed data length"});
  auto corrupt = good;
  corrupt[16] ^= 0xFF;
  cases.push_back({"corrupt stream", corrupt, "The compress(uncompress) input data was corrupted"});
  auto small = good;
  // 36 bytes are packed, so a declared size of 3 is too small and 40 too large for zlib's real
  // output.
  putU32(small, 4, 3);
  cases.push_back(
      {"output larger than declared", small, "There was not enough room in the compress(uncompress) output buffer"});
  auto large = good;
  putU32(large, 4, 40);
  cases.push_back({"output shorter than declared", large, "The compress(uncompress) input data was corrupted"});
  auto huge = good;
  putU32(huge, 4, 0xFFFFFFFF);
  cases.push_back({"impossible declared size", huge, "The compress(uncompress) input data was corrupted"});
  for (const Case& c : cases) EXPECT_EQ(unpackError(c.block), c.message) << c.name;
}

TEST(PackedBlock, ZlibCodesGiveTheirTexts) {
  const std::pair<int, const char*> cases[] = {
      {Z_BUF_ERROR, "There was not enough room in the compress(uncompress) output buffer"},
      {Z_MEM_ERROR, "There was not enough memory for compress(uncompress)"},
      {Z_DATA_ERROR, "The compress(uncompress) input data was corrupted"},
      {Z_STREAM_ERROR, "The compress level parameter is invalid"},
      {Z_VERSION_ERROR, "Compression or uncompression failed"},
  };
  // Codes without their own text, such as Z_VERSION_ERROR, get the generic message.
  for (const auto& [code, text] : cases) EXPECT_STREQ(CZipException::fromZlibCode(code).what(), text) << code;
}

}  // namespace
}  // namespace plumet::package
