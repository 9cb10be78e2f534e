/*
 * Formats warnings and errors printf-style into bounded messages and appends each to an in-memory
 * character stream, with a line prefix and a CRLF ending. A warning only records its line; an
 * error also throws, so the compilation stops.
 */
#include "script/compiler/diagnostics.h"

#include <array>
#include <cstdarg>
#include <cstdio>

namespace plumet::script {
namespace {

std::string formatMessage(const char* format, std::va_list arguments) {
  std::array<char, Diagnostics::kMessageLimit + 1> message;
  // vsnprintf writes at most size-1 characters plus a terminator but returns the full length. A
  // 300-character message therefore returns 300, and only 255 are kept; a negative result gives an
  // empty message.
  const int length = std::vsnprintf(message.data(), message.size(), format, arguments);
  if (length < 0) return {};
  return std::string(message.data(), std::min<size_t>(length, Diagnostics::kMessageLimit));
}

}  // namespace

Diagnostics::Diagnostics() : lines_(CharStream::openBuffer()) {}

void Diagnostics::append(std::string_view prefix, int line, std::string_view message) {
  lines_->write("sas", prefix, line, ": ");
  lines_->write("ss", message, "\r\n");
}

void Diagnostics::warning(int line, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const std::string message = formatMessage(format, arguments);
  va_end(arguments);
  append("warning: line ", line, message);
}

void Diagnostics::error(int line, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const std::string message = formatMessage(format, arguments);
  va_end(arguments);
  // The flag is set after writing, so a later error, reached after the exception is caught, still
  // throws but adds no line.
  if (!failed_) append("error: line ", line, message);
  failed_ = true;
  throw CompileError(line, message);
}

}  // namespace plumet::script
