// The compiler's one stream abstraction: it reads source text (from memory
// or a file) and writes units, listings and diagnostics (to a growing
// buffer or a file). Reading ends in NUL, so a NUL byte inside a source
// ends it early.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "script/unit/bytes.h"

namespace plumet::script {

enum class StreamKind : uint8_t { StringSource = 0, GrowingBuffer = 1, ReadFile = 2, WriteFile = 3 };

namespace stream_format {

enum class ArgumentClass : uint8_t { Integer, Floating, Text, Bytes, Unsupported };

template <typename T>
consteval ArgumentClass classOf() {
  if constexpr (std::is_same_v<T, bool>)
    return ArgumentClass::Unsupported;
  else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
    return ArgumentClass::Integer;
  else if constexpr (std::is_floating_point_v<T>)
    return ArgumentClass::Floating;
  else if constexpr (std::is_convertible_v<const T&, std::string_view>)
    return ArgumentClass::Text;
  else if constexpr (std::is_convertible_v<const T&, std::span<const uint8_t>>)
    return ArgumentClass::Bytes;
  else
    return ArgumentClass::Unsupported;
}

consteval bool accepts(char letter, ArgumentClass argument) {
  switch (letter | 0x20) {
    case 'a':
    case 'c':
    case 'i':
    case 'l':
      return argument == ArgumentClass::Integer;
    case 'd':
    case 'f':
      return argument == ArgumentClass::Floating;
    case 's':
      return argument == ArgumentClass::Text;
    case 'b':
    case 'x':
      return argument == ArgumentClass::Text || argument == ArgumentClass::Bytes;
    default:
      return false;
  }
}

// A write format checked against its arguments when the program is compiled:
// one letter per argument, and each argument of a type the letter takes. The
// letters b and x take their length with the bytes, as a text or byte span.
template <typename... Args>
class Format {
 public:
  template <typename Text>
  requires std::convertible_to<const Text&, std::string_view>
  consteval Format(const Text& letters) : letters_(letters) {
    constexpr std::array<ArgumentClass, sizeof...(Args)> classes{classOf<std::remove_cvref_t<Args>>()...};
    if (letters_.size() != classes.size()) throw "the format needs one letter per argument";
    for (size_t i = 0; i < classes.size(); ++i) {
      if (!accepts(letters_[i], classes[i])) throw "a format letter does not take its argument";
    }
  }
  constexpr std::string_view letters() const { return letters_; }

 private:
  std::string_view letters_;
};

}  // namespace stream_format

class CharStream {
 public:
  // Each open answers nullptr when the stream cannot be made.
  static std::unique_ptr<CharStream> openString(std::string_view source);
  static std::unique_ptr<CharStream> openBuffer();
  static std::unique_ptr<CharStream> openRead(const std::string& path);
  static std::unique_ptr<CharStream> openWrite(const std::string& path);

  ~CharStream();
  CharStream(const CharStream&) = delete;
  CharStream& operator=(const CharStream&) = delete;

  StreamKind kind() const { return kind_; }
  // "string" for the memory kinds, the path for files.
  const std::string& name() const { return name_; }

  // The lexer's line counter; the first line is 0.
  int line() const { return line_; }
  void countLine() { ++line_; }

  // The next byte (0..255), pushed-back bytes first; 0 at the end and on
  // streams that are written. The lexer takes every byte through here, so a
  // buffered byte of a read file comes without a call.
  int get() {
    if (kind_ == StreamKind::ReadFile && position_ < fileBuffered_ && pushedBack_.empty()) {
      return fileBuffer_[position_++];
    }
    return getAny();
  }
  // Appends the bytes from here on to text while accept(byte) holds, and
  // leaves the first other byte unread. Runs of buffered bytes go in one
  // append: identifiers and numbers are most of a source.
  template <typename Accept>
  void appendWhile(std::string& text, Accept accept) {
    for (;;) {
      const std::span<const uint8_t> run = buffered();
      size_t length = 0;
      while (length < run.size() && accept(run[length])) ++length;
      text.append(reinterpret_cast<const char*>(run.data()), length);
      position_ += length;
      if (length < run.size()) return;
      const int c = get();
      if (!accept(c)) {
        unget(c);
        return;
      }
      text += static_cast<char>(c);
    }
  }
  // Any number of bytes may be pushed back; they come out last in, first out.
  void unget(int c) { pushedBack_.push_back(c); }
  // Neither pushes a byte back when it is in the buffer: a pushed-back byte
  // takes the slow way out of get().
  int peek();
  // Takes the next byte if it is the expected one.
  bool take(int expected);
  // Back to the first byte with an empty push-back stack and line 0. A
  // growing buffer is then read from its start. False for a write file.
  bool rewind();

  // One letter per argument, upper or lower case alike:
  //   a int32 decimal text    b raw bytes             c one byte
  //   d double, 8 bytes little-endian                 f double as "%f" text and a NUL
  //   i 16 bits big-endian    l 32 bits big-endian    s text without terminator
  //   x 32-bit big-endian length, then the bytes
  template <typename... Args>
  void write(stream_format::Format<std::type_identity_t<Args>...> format, const Args&... args) {
    size_t index = 0;
    (writeArgument(format.letters()[index++], args), ...);
  }

  void writeDecimal(int32_t value);
  void writeBytes(std::span<const uint8_t> bytes);
  void writeBytes(std::string_view bytes) { writeBytes(asBytes(bytes)); }
  void writeByte(uint8_t value);
  void writeDouble(double value);
  void writeFixed(double value);
  void writeBig16(uint16_t value);
  void writeBig32(uint32_t value);
  void writeText(std::string_view text) { writeBytes(asBytes(text)); }
  void writeCounted(std::span<const uint8_t> bytes);
  void writeCounted(std::string_view bytes) { writeCounted(asBytes(bytes)); }

  // Writes a write file's buffered bytes out. False once any write failed.
  bool flush();
  // What a growing buffer holds.
  const ByteBuffer& contents() const { return buffer_; }
  std::string_view text() const { return {reinterpret_cast<const char*>(buffer_.data()), buffer_.size()}; }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  CharStream(StreamKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

  static std::span<const uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
  }

  template <typename T>
  void writeArgument(char letter, const T& value) {
    constexpr auto argument = stream_format::classOf<T>();
    if constexpr (argument == stream_format::ArgumentClass::Integer) {
      writeInteger(letter, static_cast<int64_t>(value));
    } else if constexpr (argument == stream_format::ArgumentClass::Floating) {
      (letter | 0x20) == 'd' ? writeDouble(value) : writeFixed(value);
    } else if constexpr (argument == stream_format::ArgumentClass::Text) {
      writeSequence(letter, asBytes(std::string_view(value)));
    } else {
      writeSequence(letter, std::span<const uint8_t>(value));
    }
  }
  void writeInteger(char letter, int64_t value);
  void writeSequence(char letter, std::span<const uint8_t> bytes);

  // The bytes get() would answer next without a refill or a pushed-back byte.
  std::span<const uint8_t> buffered() const;
  int getAny();
  int getFromFile();
  void writeToFile(std::span<const uint8_t> bytes);

  static constexpr size_t kFileBufferSize = 4096;

  StreamKind kind_;
  std::string name_;
  int line_ = 0;
  std::vector<int> pushedBack_;
  std::string source_;   // kind 0
  size_t position_ = 0;  // read position in source_, buffer_ or fileBuffer_
  ByteBuffer buffer_;    // kind 1
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::vector<uint8_t> fileBuffer_;
  size_t fileBuffered_ = 0;
  bool failed_ = false;
};

}  // namespace plumet::script
