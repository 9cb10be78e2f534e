#include "platform/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace plumet::platform {

ReplacementFile::ReplacementFile(std::filesystem::path destination) : destination_(std::move(destination)) {
  std::string name = destination_.string() + ".tmp-XXXXXX";
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ >= 0) temporary_ = std::move(name);
}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

bool ReplacementFile::write(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

bool ReplacementFile::commit(mode_t mode) {
  if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) return false;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return false;
  if (::rename(temporary_.c_str(), destination_.c_str()) != 0) return false;
  committed_ = true;
  // Make the rename itself durable; the content already is, so a failure
  // here loses nothing and is not reported.
  const std::filesystem::path folder = destination_.has_parent_path() ? destination_.parent_path() : ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

mode_t plainFileMode() {
  // umask can only be read by setting it; the tools that call this are
  // single-threaded, so putting it straight back is safe.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace plumet::platform
