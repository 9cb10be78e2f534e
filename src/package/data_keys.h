// The data keys resource "DK": the application's data password and the
// fixed Triple-DES key of the Blowfish key derivation, which scripts'
// encrypted texts and files depend on. Stored as they are (a projector
// carries them the way a program carries a constant), then a 16-byte
// fingerprint of everything before it that guards against damage:
// u16 password length (little-endian), the password, the 24 key bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plumet::package {

inline constexpr size_t kMaxDataPasswordBytes = 259;
inline constexpr size_t kDataCipherKeyBytes = 24;
using DataCipherKey = std::array<uint8_t, kDataCipherKeyBytes>;

// What a projector without the resource uses.
inline constexpr char kDefaultDataPassword[] = "plumet-data";
inline constexpr DataCipherKey kDefaultDataCipherKey = {'P', 'l', 'u', 'm', 'e', 't', 'E', 'm', 'b', 'e', 'r', 'D',
                                                        'a', 't', 'a', 'C', 'i', 'p', 'h', 'e', 'r', 'K', 'e', 'y'};

struct DataKeys {
  std::string password = kDefaultDataPassword;
  DataCipherKey cipherKey = kDefaultDataCipherKey;
  bool operator==(const DataKeys&) const = default;
};

// nullopt when the resource is damaged: a wrong size, a password longer
// than allowed, or a fingerprint that does not match.
std::optional<DataKeys> readDataKeys(std::span<const uint8_t> resource);
std::vector<uint8_t> writeDataKeys(const DataKeys& keys);

}  // namespace plumet::package
