/*
 * Reads a whole file into memory and writes a file back in one piece. readFileContent reads in
 * 4096-byte chunks until end of file and gives up past kMaxFileContentBytes. replaceFileContent
 * writes through a ReplacementFile, then commits it with the old file's permission bits.
 */
#include "platform/file_content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/replacement_file.h"

namespace plumet::platform {

namespace {

// Closes the descriptor when it leaves scope, so every return in readFileContent releases it.
// Copying is deleted so that no descriptor is closed twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<std::vector<uint8_t>> readFileContent(const std::filesystem::path& path) {
  // O_NONBLOCK keeps a read-only open of a FIFO from waiting for a writer.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return std::nullopt;
  std::vector<uint8_t> content;
  uint8_t chunk[4096];
  for (;;) {
    const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
    // A read cut short by a signal is retried, not treated as failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return content;
    // Checked while reading: a size asked first could change, or be none.
    if (content.size() + static_cast<size_t>(n) > kMaxFileContentBytes) return std::nullopt;
    // At exactly kMaxFileContentBytes the content is still accepted; one byte more is refused.
    content.insert(content.end(), chunk, chunk + n);
  }
}

bool replaceFileContent(const std::filesystem::path& path, std::span<const uint8_t> content) {
  struct stat status {};
  // The mask keeps the permission and special bits and drops the file-type bits. A path that
  // cannot be stat'ed, such as a new file, takes plainFileMode().
  const mode_t mode = ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : plainFileMode();
  ReplacementFile replacement(path);
  // Short-circuits: nothing is written unless the file was created, and nothing is committed
  // unless the write succeeded.
  return replacement.created() && replacement.write(content) && replacement.commit(mode);
}

}  // namespace plumet::platform
