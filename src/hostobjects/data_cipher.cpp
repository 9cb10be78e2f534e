/*
 * Builds key material from a password and uses it to encipher data in ECB mode, one independent
 * 8-byte block at a time, zero-filling the last block. Triple DES takes the 16-byte MD5 digest
 * plus the 8 folded password bytes, each byte set to odd parity. The 56-byte Blowfish key joins
 * four parts: the digest of the folded bytes, the password digest, that digest enciphered under a
 * fixed Triple-DES key, and the folded bytes. sealData and openData wrap the Blowfish body with a
 * length trailer, and Base64 turns bytes into text and back.
 */
#include "hostobjects/data_cipher.h"

// MD5 is needed for its published digests, not as a safeguard.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <cryptopp/md5.h>

#include <algorithm>
#include <bit>

namespace plumet::hostobjects {

namespace {

constexpr size_t kBlockBytes = 8;
constexpr size_t kTrailerBytes = 8;
constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::span<const uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Mirrors the bit order, so bit 0 moves to bit 7; for example 0x01 becomes 0x80 and 0x06 becomes
// 0x60.
uint8_t reversedBits(uint8_t b) {
  uint8_t out = 0;
  for (int bit = 0; bit < 8; ++bit) out = static_cast<uint8_t>(out | ((b >> bit) & 1) << (7 - bit));
  return out;
}

uint8_t withOddParity(uint8_t b) {
  // An even count of set bits flips bit 0: 0x03 (two bits) becomes 0x02, while 0x02 stays.
  return std::popcount(b) % 2 == 0 ? static_cast<uint8_t>(b ^ 1) : b;
}

std::vector<uint8_t> zeroFilled(std::span<const uint8_t> data) {
  std::vector<uint8_t> blocks(data.begin(), data.end());
  // Rounds up to whole blocks: 9 bytes become 16 and 0 bytes stay 0, so empty input yields no
  // block at all.
  blocks.resize((data.size() + kBlockBytes - 1) / kBlockBytes * kBlockBytes, 0);
  return blocks;
}

template <typename Cipher>
std::vector<uint8_t> eachBlock(const Cipher& cipher, std::span<const uint8_t> data) {
  std::vector<uint8_t> blocks = zeroFilled(data);
  for (size_t at = 0; at < blocks.size(); at += kBlockBytes) cipher.ProcessBlock(&blocks[at]);
  return blocks;
}

// Blowfish's halves are taken least significant byte first here, where the
// published algorithm reads them most significant first.
void swapHalves(std::span<uint8_t> blocks) {
  // Reverses every 4-byte word; the size must be a multiple of 4, which zero-filled blocks always
  // are.
  for (size_t at = 0; at < blocks.size(); at += 4) std::reverse(&blocks[at], &blocks[at + 4]);
}

void appendU64(std::vector<uint8_t>& out, uint64_t value) {
  // Little-endian: the lowest byte is written first, and u64At reads in the same order.
  for (size_t i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t u64At(std::span<const uint8_t> bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < 8; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

}  // namespace

Md5Digest md5(std::span<const uint8_t> bytes) {
  Md5Digest digest;
  CryptoPP::Weak::MD5().CalculateDigest(digest.data(), bytes.data(), bytes.size());
  return digest;
}

std::string hexDigest(const Md5Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::array<uint8_t, 8> foldedPassword(std::string_view password) {
  std::array<uint8_t, 8> folded{};
  for (size_t i = 0; i < password.size(); ++i) {
    const auto b = static_cast<uint8_t>(password[i]);
    // Bytes 0–7 of each 16 are shifted left and XORed into slots 0–7; bytes 8–15 are bit-reversed
    // into slots 7 down to 0. For example, "A" (0x41) leaves folded[0] as 0x82.
    const size_t at = i % 8;
    if (i % 16 < 8) {
      folded[at] ^= static_cast<uint8_t>(b << 1);
    } else {
      folded[7 - at] ^= reversedBits(b);
    }
  }
  return folded;
}

DesKeys desKeyMaterial(std::string_view password) {
  const Md5Digest digest = md5(bytesOf(password));
  const std::array<uint8_t, 8> folded = foldedPassword(password);
  DesKeys material;
  std::copy(digest.begin(), digest.end(), material.begin());
  // 16 digest bytes plus 8 folded bytes fill all 24 bytes before parity is applied.
  std::copy(folded.begin(), folded.end(), material.begin() + digest.size());
  std::transform(material.begin(), material.end(), material.begin(), withOddParity);
  return material;
}

BlowfishKey blowfishKey(std::string_view password, const package::DataCipherKey& fixedKey) {
  const std::array<uint8_t, 8> folded = foldedPassword(password);
  const Md5Digest foldedDigest = md5(folded);
  const Md5Digest digest = md5(bytesOf(password));
  // The 16-byte digest is exactly two blocks, so this adds 16 bytes: 16+16+16+8 makes 56.
  const std::vector<uint8_t> sealedDigest =
      eachBlock(CryptoPP::DES_EDE3::Encryption(fixedKey.data(), fixedKey.size()), digest);
  BlowfishKey key;
  auto at = std::copy(foldedDigest.begin(), foldedDigest.end(), key.begin());
  at = std::copy(digest.begin(), digest.end(), at);
  at = std::copy(sealedDigest.begin(), sealedDigest.end(), at);
  std::copy(folded.begin(), folded.end(), at);
  return key;
}

std::vector<uint8_t> desCipher(const DesKeys& keys, std::span<const uint8_t> data, CipherDirection direction) {
  if (direction == CipherDirection::kEncrypt) {
    return eachBlock(CryptoPP::DES_EDE3::Encryption(keys.data(), keys.size()), data);
  }
  return eachBlock(CryptoPP::DES_EDE3::Decryption(keys.data(), keys.size()), data);
}

std::vector<uint8_t> blowfishCipher(std::span<const uint8_t> key, std::span<const uint8_t> data,
                                    CipherDirection direction) {
  std::vector<uint8_t> blocks = zeroFilled(data);
  // Swapped before and after the cipher so the word order is restored; eachBlock adds no fill,
  // because the data is already whole blocks.
  swapHalves(blocks);
  if (direction == CipherDirection::kEncrypt) {
    blocks = eachBlock(CryptoPP::Blowfish::Encryption(key.data(), key.size()), blocks);
  } else {
    blocks = eachBlock(CryptoPP::Blowfish::Decryption(key.data(), key.size()), blocks);
  }
  swapHalves(blocks);
  return blocks;
}

std::string base64Encode(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t at = 0; at < bytes.size(); at += 3) {
    const size_t count = std::min<size_t>(3, bytes.size() - at);
    uint32_t group = 0;
    for (size_t i = 0; i < 3; ++i) group = group << 8 | (i < count ? bytes[at + i] : 0);
    // A group of count bytes gives count+1 digits and then "=" signs; one byte gives two digits
    // and "==".
    for (size_t i = 0; i < 4; ++i) out += i <= count ? kBase64Alphabet[(group >> (18 - 6 * i)) & 63] : '=';
  }
  return out;
}

std::vector<uint8_t> base64Decode(std::string_view text) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int bitCount = 0;
  for (const char c : text) {
    if (c == '=') break;
    if (c == '\r' || c == '\n') continue;
    const size_t digit = kBase64Alphabet.find(c);
    if (digit == std::string_view::npos) {
      out.push_back(static_cast<uint8_t>(c));
      continue;
    }
    // Only the last 24 bits are kept; after subtracting 8, the count stays below 8, so the shift
    // picks the newest whole byte. For "TQ==", T(19) then Q(16) give 1232 with a count of 4, and
    // 1232>>4 is 77.
    bits = (bits << 6 | static_cast<uint32_t>(digit)) & 0xFFFFFF;
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      out.push_back(static_cast<uint8_t>(bits >> bitCount));
    }
  }
  return out;
}

std::vector<uint8_t> sealData(const BlowfishKey& key, std::span<const uint8_t> plain) {
  std::vector<uint8_t> sealed = blowfishCipher(key, plain, CipherDirection::kEncrypt);
  // The trailer records the length before zero fill, which openData uses to trim the output.
  appendU64(sealed, plain.size());
  return sealed;
}

std::optional<std::vector<uint8_t>> openData(const BlowfishKey& key, std::span<const uint8_t> sealed) {
  if (sealed.size() < kTrailerBytes) return std::nullopt;
  const auto body = sealed.first(sealed.size() - kTrailerBytes);
  const uint64_t length = u64At(sealed.last(kTrailerBytes));
  // Compared before rounding, so a huge stored length cannot wrap.
  if (length > body.size() || body.size() - length >= kBlockBytes || body.size() % kBlockBytes != 0) {
    return std::nullopt;
  }
  std::vector<uint8_t> plain = blowfishCipher(key, body, CipherDirection::kDecrypt);
  plain.resize(length);
  return plain;
}

}  // namespace plumet::hostobjects
