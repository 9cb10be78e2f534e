// Compile diagnostics: warning and error lines collected per compilation in
// the order they are reported. An error abandons the compilation by throwing
// CompileError, which the compile driver catches.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "script/compiler/char_stream.h"

namespace plumet::script {

class CompileError : public std::runtime_error {
 public:
  CompileError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

class Diagnostics {
 public:
  // Longer messages are cut. The fixed texts are far shorter; only a long
  // name filled into one can reach the limit.
  static constexpr size_t kMessageLimit = 255;

  Diagnostics();

  // Appends "warning: line <line>: <message>\r\n"; compilation goes on.
  [[gnu::format(printf, 3, 4)]] void warning(int line, const char* format, ...);
  // Appends "error: line <line>: <message>\r\n" and throws CompileError. Only
  // the first error of a compilation is written.
  [[noreturn, gnu::format(printf, 3, 4)]] void error(int line, const char* format, ...);

  std::string_view text() const { return lines_->text(); }
  bool failed() const { return failed_; }

 private:
  void append(std::string_view prefix, int line, std::string_view message);

  std::unique_ptr<CharStream> lines_;
  bool failed_ = false;
};

}  // namespace plumet::script
