// The identity resource "ID": a zero-terminated UTF-16 text
// "registry key/profile name", then 32 bytes whose last 16 are the first 16
// bytes of SHA-256 over everything before them (the 16 before are unused).
// The digest guards against a damaged file; it is not a secret.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plumet::package {

struct Identity {
  std::string registryKey;
  std::string profileName;
};

// nullopt unless the resource is longer than 32 bytes and its digest
// matches. Without "/" the profile name is the executable's name.
std::optional<Identity> readIdentity(std::span<const uint8_t> resource, std::string_view executableName);

std::vector<uint8_t> writeIdentity(std::string_view registryKey, std::string_view profileName);

}  // namespace plumet::package
