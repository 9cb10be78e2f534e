#include "pack/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "pack/pack_error.h"

namespace plumet::pack {

namespace {

constexpr size_t kBufferSize = 1 << 20;

// The temporary file a signal handler must remove; a fixed buffer because a
// handler may only make async-signal-safe calls.
char pendingTemporary[4096];
volatile sig_atomic_t hasPendingTemporary = 0;

void removePendingAndReraise(int signal) {
  if (hasPendingTemporary) unlink(pendingTemporary);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path output)
    : output_(std::move(output)), temporary_(output_.string() + ".tmp") {
  const std::string& name = temporary_.native();
  if (name.size() < sizeof pendingTemporary) {
    std::memcpy(pendingTemporary, name.c_str(), name.size() + 1);
    hasPendingTemporary = 1;
  }
  fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd_ < 0) {
    hasPendingTemporary = 0;
    fail("cannot create");
  }
  buffer_.reserve(kBufferSize);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_) unlink(temporary_.c_str());
  hasPendingTemporary = 0;
}

void OutputFile::fail(const char* action) const {
  throw PackError(temporary_.string() + ": " + action + ": " + std::strerror(errno));
}

void OutputFile::flush() {
  for (size_t done = 0; done < buffer_.size();) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write");
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
}

void OutputFile::write(std::span<const uint8_t> bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) flush();
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  position_ += bytes.size();
}

void OutputFile::writeU32(uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  write(bytes);
}

void OutputFile::patchU32(uint64_t offset, uint32_t value) {
  const uint64_t buffered = position_ - buffer_.size();
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  if (offset >= buffered) {
    std::memcpy(buffer_.data() + (offset - buffered), bytes, sizeof bytes);
    return;
  }
  flush();
  if (pwrite(fd_, bytes, sizeof bytes, static_cast<off_t>(offset)) != sizeof bytes) fail("cannot write");
}

void OutputFile::commit() {
  flush();
  // The mode given to open() is narrowed by the umask; a projector must run.
  if (fchmod(fd_, 0755) != 0) fail("cannot make executable");
  if (fsync(fd_) != 0) fail("cannot write");
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) fail("cannot write");
  if (rename(temporary_.c_str(), output_.c_str()) != 0) {
    throw PackError(output_.string() + ": cannot replace: " + std::strerror(errno));
  }
  committed_ = true;
}

void removeOutputOnInterrupt() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, removePendingAndReraise);
}

}  // namespace plumet::pack
