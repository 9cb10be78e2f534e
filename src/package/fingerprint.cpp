/*
 * Hashes the bytes with Crypto++ SHA-256 and keeps only the first 16 digest bytes as the
 * fingerprint.
 */
#include "package/fingerprint.h"

#include <cryptopp/sha.h>

#include <algorithm>

namespace plumet::package {

Fingerprint fingerprint(std::span<const uint8_t> bytes) {
  CryptoPP::SHA256 hash;
  std::array<uint8_t, CryptoPP::SHA256::DIGESTSIZE> digest;
  hash.CalculateDigest(digest.data(), bytes.data(), bytes.size());
  Fingerprint result;
  std::copy_n(digest.begin(), result.size(), result.begin());
  return result;
}

}  // namespace plumet::package
