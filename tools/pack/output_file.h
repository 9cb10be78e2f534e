// The projector being written, buffered, into a replacement file: a failed or
// interrupted build never leaves a half-written projector behind and never
// touches a file the user did not name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/replacement_file.h"

namespace plumet::pack {

class OutputFile {
 public:
  // Creates the temporary file beside the output. Throws PackError.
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

 private:
  void flush();
  [[noreturn]] void fail(const char* action) const;

  std::filesystem::path output_;
  platform::ReplacementFile file_;
  uint64_t position_ = 0;
  std::vector<uint8_t> buffer_;
};

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary file of the
// OutputFile being written before the process ends.
void removeOutputOnInterrupt();

}  // namespace plumet::pack
