// A file that replaces its destination only when complete. It is written
// under a fresh name beside the destination, created exclusively, so a
// planted link or a user's file of a predictable name is never written
// through or consumed; readers see the old content or the new, never a part;
// and the only file ever removed is the one this object created.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>

namespace plumet::platform {

class ReplacementFile {
 public:
  // Creates "<destination>.tmp-XXXXXX" with mode 0600; check created().
  explicit ReplacementFile(std::filesystem::path destination);
  // Removes the temporary file unless commit() succeeded.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // False (errno set) when the temporary file could not be created.
  bool created() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  const std::filesystem::path& temporaryPath() const { return temporary_; }

  // Writes everything, retrying short writes; false with errno set.
  bool write(std::span<const uint8_t> bytes);
  // Sets the mode, makes the content durable and renames the file over the
  // destination; false with errno set, the destination untouched.
  bool commit(mode_t mode);

 private:
  std::filesystem::path destination_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool committed_ = false;
};

// 0666 narrowed by the process's umask: the mode a plain new file gets.
mode_t plainFileMode();

}  // namespace plumet::platform
