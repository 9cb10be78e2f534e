// The per-user profile store: one INI-style file per application under
// $XDG_CONFIG_HOME/plumet/<registry key>/<profile name>.ini, holding
// sections of named values. Binary values are hex-encoded. Every write
// replaces the file atomically, so a crash never leaves it half written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plumet::platform {

class ProfileStore {
 public:
  // The store file for an application, or nullopt when the names would
  // leave the store's folder ("\" counts as "/"; empty, "." and ".."
  // components are refused).
  static std::optional<std::filesystem::path> pathFor(std::string_view registryKey, std::string_view profileName);

  explicit ProfileStore(std::filesystem::path file) : file_(std::move(file)) {}

  std::optional<std::string> readString(std::string_view section, std::string_view key) const;
  bool writeString(std::string_view section, std::string_view key, std::string_view value);
  std::optional<std::vector<uint8_t>> readBinary(std::string_view section, std::string_view key) const;
  bool writeBinary(std::string_view section, std::string_view key, std::span<const uint8_t> value);

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace plumet::platform
