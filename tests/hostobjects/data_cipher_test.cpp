/*
 * Checks the data cipher's building blocks against published vectors and against its own layouts:
 * MD5 digests, triple DES and Blowfish blocks, the eight-byte password fold, and how DES and
 * Blowfish keys come from a password. Blowfish vectors are byte-swapped per half because these
 * ciphers read halves least significant byte first. Encryption zero-fills the last block, Base64
 * decoding is lenient, and sealing appends an eight-byte little-endian length that opening checks
 * against the body.
 */
#include "hostobjects/data_cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plumet::hostobjects {
namespace {

std::vector<uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

std::vector<uint8_t> fromHex(std::string_view hex) {
  // Reads two digits per byte; a final lone digit is dropped.
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

std::string toHex(std::span<const uint8_t> data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Uppercase digits, high nibble first, matching the published vectors.
  for (uint8_t b : data) (out += kDigits[b >> 4]) += kDigits[b & 15];
  return out;
}

// Each 4-byte half reversed: the published vectors read halves most
// significant byte first, these ciphers least significant first.
std::string halvesSwapped(std::string_view hex) {
  std::string out;
  for (size_t at = 0; at < hex.size(); at += 8) {
    // Takes each 8-digit half's byte pairs from last to first: 01234567 becomes 67452301.
    for (size_t i = 0; i < 4; ++i) out += hex.substr(at + 6 - 2 * i, 2);
  }
  return out;
}

TEST(DataCipherTest, Md5GivesThePublishedDigests) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
  };
  for (const auto& c : cases) EXPECT_EQ(hexDigest(md5(bytes(c.text))), c.digest) << c.text;
}

TEST(DataCipherTest, TripleDesGivesThePublishedVector) {
  DesKeys keys;
  // Three 8-byte keys, 24 bytes in all.
  const auto key = fromHex("0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123");
  std::copy(key.begin(), key.end(), keys.begin());
  // 24 bytes, three whole blocks, so the result is three blocks with no padding.
  const auto plain = bytes("The qufck brown fox jump");
  const auto sealed = desCipher(keys, plain, CipherDirection::kEncrypt);
  EXPECT_EQ(toHex(sealed), "A826FD8CE53B855FCCE21C8112256FE668D5C05DD9B6B900");
  EXPECT_EQ(desCipher(keys, sealed, CipherDirection::kDecrypt), plain);
}

TEST(DataCipherTest, BlowfishTakesItsHalvesLeastSignificantByteFirst) {
  const struct {
    const char* key;
    const char* plain;
    const char* sealed;
  } cases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
  };
  for (const auto& c : cases) {
    const auto key = fromHex(c.key);
    // Only plain and sealed text are swapped; keys are taken as written.
    const auto plain = fromHex(halvesSwapped(c.plain));
    const auto sealed = blowfishCipher(key, plain, CipherDirection::kEncrypt);
    EXPECT_EQ(toHex(sealed), halvesSwapped(c.sealed)) << c.key;
    EXPECT_EQ(blowfishCipher(key, sealed, CipherDirection::kDecrypt), plain) << c.key;
  }
}

TEST(DataCipherTest, PasswordsFoldIntoEightBytes) {
  // Bytes 0-7 shifted left into place; 8-15 bit-reversed from the end.
  EXPECT_EQ(toHex(foldedPassword("")), "0000000000000000");
  // 0x01 shifted left gives 0x02 in byte 0, while 0x80 shifted left loses its only bit.
  EXPECT_EQ(toHex(foldedPassword("\x01\x80")), "0200000000000000");
  // Byte 8, 0x01, reversed is 0x80 in the last byte; byte 9, 0x03, reversed is 0xC0 in the one
  // before.
  EXPECT_EQ(toHex(foldedPassword(std::string(8, '\0') + "\x01\x03")), "000000000000C080");
  // Position 16 starts the pattern again and folds onto byte 0.
  EXPECT_EQ(toHex(foldedPassword(std::string("\x01") + std::string(15, '\0') + "\x03")), "0400000000000000");
}

TEST(DataCipherTest, DesKeysAreTheDigestAndFoldWithOddParity) {
  const DesKeys keys = desKeyMaterial("secret");
  const Md5Digest digest = md5(bytes("secret"));
  const auto folded = foldedPassword("secret");
  for (size_t i = 0; i < keys.size(); ++i) {
    const uint8_t source = i < 16 ? digest[i] : folded[i - 16];
    // The top seven bits of each key byte come from the digest for bytes 0-15 and from the folded
    // password for 16-23; the low bit is set so every byte has an odd count of ones.
    EXPECT_EQ(keys[i] & 0xFE, source & 0xFE) << i;
    EXPECT_EQ(std::popcount(keys[i]) % 2, 1) << i;
  }
}

TEST(DataCipherTest, BlowfishKeysDependOnThePasswordAndTheFixedKey) {
  const package::DataCipherKey fixed = package::kDefaultDataCipherKey;
  package::DataCipherKey other = fixed;
  // Changing one bit of the fixed key must change the Blowfish key.
  other[0] ^= 0x02;
  const BlowfishKey key = blowfishKey("secret", fixed);
  const Md5Digest digest = md5(bytes("secret"));
  const auto folded = foldedPassword("secret");
  const Md5Digest foldedDigest = md5(folded);
  // The key holds, at offsets 0, 16, 32 and 48, the digest of the folded password, the password's
  // digest, that digest encrypted with triple DES under the fixed key, and the folded password
  // itself.
  EXPECT_TRUE(std::equal(foldedDigest.begin(), foldedDigest.end(), key.begin()));
  EXPECT_TRUE(std::equal(digest.begin(), digest.end(), key.begin() + 16));
  EXPECT_TRUE(std::equal(folded.begin(), folded.end(), key.begin() + 48));
  DesKeys fixedKeys;
  std::copy(fixed.begin(), fixed.end(), fixedKeys.begin());
  const auto sealedDigest = desCipher(fixedKeys, digest, CipherDirection::kEncrypt);
  EXPECT_TRUE(std::equal(sealedDigest.begin(), sealedDigest.end(), key.begin() + 32));
  EXPECT_NE(blowfishKey("secret", other), key);
}

TEST(DataCipherTest, BlocksAreZeroFilledWithoutAnExtraBlock) {
  const DesKeys keys = desKeyMaterial("pw");
  // Encryption rounds up to whole 8-byte blocks, 9 bytes to 16, and adds no block for an exact
  // multiple or for empty input; decryption returns the zero fill after the data.
  for (const auto& [size, sealedSize] : {std::pair{0, 0}, {1, 8}, {3, 8}, {8, 8}, {9, 16}, {16, 16}}) {
    const std::vector<uint8_t> plain(static_cast<size_t>(size), 'x');
    const auto sealed = desCipher(keys, plain, CipherDirection::kEncrypt);
    EXPECT_EQ(sealed.size(), static_cast<size_t>(sealedSize)) << size;
    auto opened = desCipher(keys, sealed, CipherDirection::kDecrypt);
    EXPECT_TRUE(std::all_of(opened.begin() + size, opened.end(), [](uint8_t b) { return b == 0; })) << size;
    opened.resize(static_cast<size_t>(size));
    EXPECT_EQ(opened, plain) << size;
  }
}

TEST(DataCipherTest, Base64WritesStrictlyAndReadsLeniently) {
  const struct {
    const char* plain;
    const char* encoded;
  } encodings[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                   {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : encodings) {
    EXPECT_EQ(base64Encode(bytes(c.plain)), c.encoded) << c.plain;
    EXPECT_EQ(base64Decode(c.encoded), bytes(c.plain)) << c.encoded;
  }
  const struct {
    const char* text;
    std::string_view decoded;
  } lenient[] = {
      {"Zm9v\r\nYmFy", "foobar"},  // line breaks skipped
      {"Zm9v=YmFy", "foo"},        // the first "=" ends the text
      {"Zm9v!", "foo!"},           // other bytes pass through
      {"Zm9vY", "foo"},            // a lone sixth bit group makes no byte
  };
  for (const auto& c : lenient) EXPECT_EQ(base64Decode(c.text), bytes(c.decoded)) << c.text;
}

TEST(DataCipherTest, SealedDataOpensToItsLengthAtEverySize) {
  const BlowfishKey key = blowfishKey("pw", package::kDefaultDataCipherKey);
  for (const size_t size : {0, 1, 7, 8, 9, 10, 4095, 4096, 4097}) {
    std::vector<uint8_t> plain(size);
    for (size_t i = 0; i < size; ++i) plain[i] = static_cast<uint8_t>(i * 7 + 1);
    const auto sealed = sealData(key, plain);
    // Sealed size is the data rounded up to whole blocks plus an 8-byte trailer: 9 bytes give 16 +
    // 8 = 24, and empty data gives the trailer alone.
    ASSERT_EQ(sealed.size(), (size + 7) / 8 * 8 + 8) << size;
    uint64_t stored = 0;
    // Reads the trailer as a little-endian length, which must equal the plain size.
    for (size_t i = 0; i < 8; ++i) stored |= static_cast<uint64_t>(sealed[sealed.size() - 8 + i]) << (8 * i);
    EXPECT_EQ(stored, size);
    EXPECT_EQ(openData(key, sealed), plain) << size;
  }
}

TEST(DataCipherTest, ABrokenTrailerOpensNothing) {
  const BlowfishKey key = blowfishKey("pw", package::kDefaultDataCipherKey);
  const auto sealed = sealData(key, bytes("ten bytes!"));  // 16 + 8 bytes
  // Copies the sealed data with its trailer replaced by the given length.
  const auto withLength = [&sealed](uint64_t length) {
    auto changed = sealed;
    for (size_t i = 0; i < 8; ++i) changed[changed.size() - 8 + i] = static_cast<uint8_t>(length >> (8 * i));
    return changed;
  };
  EXPECT_FALSE(openData(key, std::vector<uint8_t>(7)));
  EXPECT_TRUE(openData(key, std::vector<uint8_t>(8)));  // an empty file's form
  // 17 is more than the two blocks hold.
  EXPECT_FALSE(openData(key, withLength(17)));
  EXPECT_FALSE(openData(key, withLength(8)));  // would leave a whole block unused
  EXPECT_FALSE(openData(key, withLength(UINT64_MAX)));
  // Dropping a byte leaves a body that is not whole blocks.
  EXPECT_FALSE(openData(key, std::vector<uint8_t>(sealed.begin() + 1, sealed.end())));
  // Any length from 9 to 16 fits two blocks and opens to that many bytes.
  EXPECT_EQ(openData(key, withLength(9))->size(), 9u);
}

}  // namespace
}  // namespace plumet::hostobjects
