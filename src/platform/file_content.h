// Whole files read into memory and written back in one piece, for data
// small enough to handle at once (scripts' data files and their encrypted
// copies).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace plumet::platform {

// Larger files are refused rather than read, so a huge or endless file
// (a device, a pipe) cannot exhaust memory.
inline constexpr uint64_t kMaxFileContentBytes = 64 * 1024 * 1024;

// nullopt when the file cannot be opened or read, or holds more than
// kMaxFileContentBytes.
std::optional<std::vector<uint8_t>> readFileContent(const std::filesystem::path& path);

// Replaces the file atomically: readers see the old content or the new,
// never a part. The file keeps its mode; a new one gets a plain file's.
bool replaceFileContent(const std::filesystem::path& path, std::span<const uint8_t> content);

}  // namespace plumet::platform
