// The ciphers behind Encryption and encrypted data files: MD5, Triple DES
// (EDE3) and Blowfish in ECB mode over zero-filled 8-byte blocks, with keys
// derived from a password, Base64 for texts, and the encrypted file format
// (the Blowfish body, then the plain length as a u64 little-endian trailer).
// Passwords and data are bytes: scripts' texts in their 8-bit form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/data_keys.h"

namespace plumet::hostobjects {

using Md5Digest = std::array<uint8_t, 16>;
Md5Digest md5(std::span<const uint8_t> bytes);
// 32 lower-case hexadecimal digits.
std::string hexDigest(const Md5Digest& digest);

// The key material: the password folded to 8 bytes, the three DES keys,
// and the 56-byte Blowfish key, which depends on the fixed Triple-DES key.
using DesKeys = std::array<uint8_t, 24>;
using BlowfishKey = std::array<uint8_t, 56>;
std::array<uint8_t, 8> foldedPassword(std::string_view password);
DesKeys desKeyMaterial(std::string_view password);
BlowfishKey blowfishKey(std::string_view password, const package::DataCipherKey& fixedKey);

enum class CipherDirection { kEncrypt, kDecrypt };

// The data zero-filled to whole blocks, each block enciphered or deciphered.
std::vector<uint8_t> desCipher(const DesKeys& keys, std::span<const uint8_t> data, CipherDirection direction);
// Any key length Blowfish takes (4 to 56 bytes).
std::vector<uint8_t> blowfishCipher(std::span<const uint8_t> key, std::span<const uint8_t> data,
                                    CipherDirection direction);

// Standard alphabet, "=" padding, no line breaks.
std::string base64Encode(std::span<const uint8_t> bytes);
// Leniently, as texts written by hand or by other tools arrive: stops at the
// first "=", skips line breaks, and passes any other byte outside the
// alphabet through unchanged.
std::vector<uint8_t> base64Decode(std::string_view text);

// The encrypted file format.
std::vector<uint8_t> sealData(const BlowfishKey& key, std::span<const uint8_t> plain);
// nullopt when the trailer is missing or its length does not fit the body.
std::optional<std::vector<uint8_t>> openData(const BlowfishKey& key, std::span<const uint8_t> sealed);

}  // namespace plumet::hostobjects
