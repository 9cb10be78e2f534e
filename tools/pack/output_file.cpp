/*
 * Buffers a projector's bytes in memory and writes them into a platform::ReplacementFile beside
 * the output, which commit() renames onto the output with mode 0755. position() counts every byte
 * given to write(), so patchU32() can overwrite an earlier u32 in the buffer or, after a flush, in
 * the file. A fixed copy of the temporary path lets the handler from removeOutputOnInterrupt()
 * unlink it; the constructor sets it, and commit() and the destructor clear it.
 */
#include "pack/output_file.h"

#include <signal.h>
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

// After unlinking, restoring the default action and raising again ends the process with the status
// that signal normally gives.
void removePendingAndReraise(int signal) {
  if (hasPendingTemporary) unlink(pendingTemporary);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path output) : output_(std::move(output)), file_(output_) {
  if (!file_.created()) throw PackError(output_.string() + ": cannot create: " + std::strerror(errno));
  const std::string& name = file_.temporaryPath().native();
  // A path too long for the fixed buffer is not recorded, so an interrupt leaves that temporary in
  // place.
  if (name.size() < sizeof pendingTemporary) {
    std::memcpy(pendingTemporary, name.c_str(), name.size() + 1);
    hasPendingTemporary = 1;
  }
  buffer_.reserve(kBufferSize);
}

OutputFile::~OutputFile() {
  hasPendingTemporary = 0;
}

void OutputFile::fail(const char* action) const {
  throw PackError(output_.string() + ": " + action + ": " + std::strerror(errno));
}

void OutputFile::flush() {
  if (!file_.write(buffer_)) fail("cannot write");
  buffer_.clear();
}

void OutputFile::write(std::span<const uint8_t> bytes) {
  // Flushes only when appending would pass kBufferSize; a single write larger than that is still
  // appended whole after the flush.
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
  // buffered is the file offset of the first byte still held in buffer_.
  const uint64_t buffered = position_ - buffer_.size();
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  if (offset >= buffered) {
    std::memcpy(buffer_.data() + (offset - buffered), bytes, sizeof bytes);
    return;
  }
  flush();
  if (pwrite(file_.descriptor(), bytes, sizeof bytes, static_cast<off_t>(offset)) != sizeof bytes) fail("cannot write");
}

void OutputFile::commit() {
  flush();
  // A projector must run whatever the umask.
  if (!file_.commit(0755)) fail("cannot replace");
  hasPendingTemporary = 0;
}

void removeOutputOnInterrupt() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, removePendingAndReraise);
}

}  // namespace plumet::pack
