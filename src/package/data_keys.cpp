/*
 * Parses and builds the data keys resource: a length-prefixed password, the 24 cipher key bytes,
 * then a fingerprint of both. readDataKeys recomputes that fingerprint before it takes any field.
 */
#include "package/data_keys.h"

#include <algorithm>

#include "package/fingerprint.h"
#include "package/stream.h"

namespace plumet::package {

namespace {

constexpr size_t kLengthBytes = 2;
constexpr size_t kDigestBytes = std::tuple_size_v<Fingerprint>;

}  // namespace

std::optional<DataKeys> readDataKeys(std::span<const uint8_t> resource) {
  // The shortest valid resource has an empty password: 2 + 0 + 24 + 16 = 42 bytes.
  if (resource.size() < kLengthBytes + kDataCipherKeyBytes + kDigestBytes) return std::nullopt;
  const size_t passwordBytes = resource[0] | resource[1] << 8;
  // The size must match exactly. An 11-byte password needs 2 + 11 + 24 + 16 = 53 bytes, no more
  // and no fewer.
  if (passwordBytes > kMaxDataPasswordBytes ||
      resource.size() != kLengthBytes + passwordBytes + kDataCipherKeyBytes + kDigestBytes) {
    return std::nullopt;
  }
  const auto signedPart = resource.first(resource.size() - kDigestBytes);
  const Fingerprint digest = fingerprint(signedPart);
  // The stored digest is the trailing 16 bytes, which start right where signedPart ends.
  if (!std::equal(digest.begin(), digest.end(), signedPart.end())) return std::nullopt;

  DataKeys keys;
  const auto password = resource.subspan(kLengthBytes, passwordBytes);
  keys.password.assign(password.begin(), password.end());
  std::copy_n(password.end(), kDataCipherKeyBytes, keys.cipherKey.begin());
  return keys;
}

std::vector<uint8_t> writeDataKeys(const DataKeys& keys) {
  std::vector<uint8_t> out;
  appendU16(out, static_cast<uint16_t>(keys.password.size()));
  out.insert(out.end(), keys.password.begin(), keys.password.end());
  out.insert(out.end(), keys.cipherKey.begin(), keys.cipherKey.end());
  // The digest covers the length, the password and the key, the same span that readDataKeys
  // checks.
  const Fingerprint digest = fingerprint(out);
  out.insert(out.end(), digest.begin(), digest.end());
  return out;
}

}  // namespace plumet::package
