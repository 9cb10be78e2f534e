// A 16-byte fingerprint of some bytes: the first half of their SHA-256.
// Used for the settings build ("CS") and the identity digest; both guard
// against damaged or stale data, neither is a secret.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace plumet::package {

using Fingerprint = std::array<uint8_t, 16>;

Fingerprint fingerprint(std::span<const uint8_t> bytes);

}  // namespace plumet::package
