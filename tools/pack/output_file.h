// The projector being written: a temporary file beside the output, renamed
// over it only when complete, so a failed or interrupted build never leaves
// a half-written projector behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace plumet::pack {

class OutputFile {
 public:
  // Creates "<output>.tmp". Throws PackError.
  explicit OutputFile(std::filesystem::path output);
  // Removes the temporary file unless commit() succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(std::span<const uint8_t> bytes);
  void writeU32(uint32_t value);
  uint64_t position() const { return position_; }
  // Overwrites a u32 written earlier (a size known only afterwards).
  void patchU32(uint64_t offset, uint32_t value);

  // Flushes, makes the file executable and renames it to the output.
  void commit();

  const std::filesystem::path& temporaryPath() const { return temporary_; }

 private:
  void flush();
  [[noreturn]] void fail(const char* action) const;

  std::filesystem::path output_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool committed_ = false;
  uint64_t position_ = 0;
  std::vector<uint8_t> buffer_;
};

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary file of the
// OutputFile being written before the process ends.
void removeOutputOnInterrupt();

}  // namespace plumet::pack
