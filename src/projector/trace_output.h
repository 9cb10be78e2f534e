// The application's trace output: where script trace lines, engine warnings
// and the dispatcher's failure lines go while a trace file is open.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace plumet::projector {

class TraceOutput {
 public:
  TraceOutput() = default;
  TraceOutput(const TraceOutput&) = delete;
  TraceOutput& operator=(const TraceOutput&) = delete;

  // Replaces the current output by the file, emptied first; false (and no
  // output) when it cannot be created.
  bool open(const std::filesystem::path& path);
  // Replaces the current output by the process's standard output.
  void openStandardOutput();
  void close();
  bool isOpen() const { return stream_ != nullptr; }
  // One line (UTF-8, without its end); nothing when no output is open.
  void write(std::string_view line);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;  // only when a file is open
  std::FILE* stream_ = nullptr;
  std::string_view lineEnd_;
};

}  // namespace plumet::projector
