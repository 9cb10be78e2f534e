/*
 * Reads project inputs. readInput loads a whole file in 64 KiB reads, retrying on EINTR and
 * refusing files longer than kArchiveSizeLimit. filesWithExtension lists a folder's regular files
 * whose extension matches case-insensitively, sorted by path.
 */
#include "pack/input_files.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "pack/archive_writer.h"
#include "pack/pack_error.h"

namespace plumet::pack {

namespace fs = std::filesystem;

namespace {

bool hasExtension(const fs::path& path, std::string_view extension) {
  const std::string actual = path.extension().string();
  // Only the actual extension is lowered, so the wanted extension must be lower case and include
  // the dot: ".EMS" matches ".ems".
  return actual.size() == extension.size() &&
         std::equal(actual.begin(), actual.end(), extension.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

std::vector<uint8_t> readInput(const fs::path& path) {
  const FileHandle file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw PackError(path.string() + ": cannot read: " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t n = read(file.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw PackError(path.string() + ": cannot read: " + std::strerror(errno));
    if (n == 0) return bytes;
    // Checked before inserting, so the vector never grows past the limit.
    if (bytes.size() + static_cast<size_t>(n) > kArchiveSizeLimit) {
      throw PackError(path.string() + ": too large for a resource");
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

bool isDirectory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

std::vector<fs::path> filesWithExtension(const fs::path& folder, std::initializer_list<std::string_view> extensions) {
  std::vector<fs::path> files;
  // A missing folder gives an empty list rather than an error.
  if (!isDirectory(folder)) return files;
  const auto wanted = [&](const fs::path& path) {
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](std::string_view extension) { return hasExtension(path, extension); });
  };
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    // is_regular_file follows links, so a link to a matching file is listed.
    if (entries->is_regular_file(error) && wanted(entries->path())) files.push_back(entries->path());
  }
  if (error) throw PackError(folder.string() + ": cannot read: " + error.message());
  // Sorted so the result does not depend on directory order.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace plumet::pack
