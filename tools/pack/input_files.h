// Reading the inputs of a project folder: whole small files and the files of
// a folder by extension. Failures throw PackError naming the path.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace plumet::pack {

struct FileHandle {
  int fd;
  ~FileHandle() { close(fd); }
};

// The whole file; inputs that become resources are small enough to hold.
std::vector<uint8_t> readInput(const std::filesystem::path& path);

bool isDirectory(const std::filesystem::path& path);

// The regular files of an optional folder whose extension is one of
// extensions (lower case, compared without case), sorted by path.
std::vector<std::filesystem::path> filesWithExtension(const std::filesystem::path& folder,
                                                      std::initializer_list<std::string_view> extensions);

}  // namespace plumet::pack
