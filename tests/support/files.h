// Test helpers for whole files.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace plumet::test {

// Missing parent directories are made first. The stream is a temporary, so it is flushed and
// closed at the end of this statement, and write errors go unreported.
inline void writeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The text is written as raw bytes, with no line-ending translation.
inline void writeFile(const std::filesystem::path& path, std::string_view text) {
  writeFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// A file that cannot be opened reads as an empty vector.
inline std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string readText(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// For files made by another process: waits up to five seconds.
inline bool eventuallyExists(const std::filesystem::path& path) {
  // Returns as soon as the path exists, which may be before the other process has finished writing
  // to it.
  for (int i = 0; i < 500; ++i) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace plumet::test
