/*
 * Reads characters from a string, a buffer or a file, and writes bytes and numbers to a buffer or
 * a file, behind one interface chosen by the open functions. Reads pass through a stack of
 * pushed-back characters first, then the kind's own source. A file stream uses one buffer, with
 * position_ as the read cursor and fileBuffered_ as its fill, or fileBuffered_ as the count still
 * to write. buffered() exposes the unread bytes so that peek and take can avoid a get and unget
 * pair. A write file is flushed by the destructor; flush reports whether any write failed.
 */
#include "script/compiler/char_stream.h"

#include <charconv>
#include <system_error>

namespace plumet::script {

std::unique_ptr<CharStream> CharStream::openString(std::string_view source) {
  auto stream = std::unique_ptr<CharStream>(new CharStream(StreamKind::StringSource, "string"));
  stream->source_.assign(source);
  return stream;
}

std::unique_ptr<CharStream> CharStream::openBuffer() {
  return std::unique_ptr<CharStream>(new CharStream(StreamKind::GrowingBuffer, "string"));
}

std::unique_ptr<CharStream> CharStream::openRead(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return nullptr;
  auto stream = std::unique_ptr<CharStream>(new CharStream(StreamKind::ReadFile, path));
  stream->file_.reset(file);
  stream->fileBuffer_.resize(kFileBufferSize);
  return stream;
}

std::unique_ptr<CharStream> CharStream::openWrite(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return nullptr;
  auto stream = std::unique_ptr<CharStream>(new CharStream(StreamKind::WriteFile, path));
  stream->file_.reset(file);
  stream->fileBuffer_.resize(kFileBufferSize);
  return stream;
}

CharStream::~CharStream() {
  if (kind_ == StreamKind::WriteFile) flush();
}

int CharStream::getAny() {
  // Pushed-back characters come back last in, first out.
  if (!pushedBack_.empty()) {
    const int c = pushedBack_.back();
    pushedBack_.pop_back();
    return c;
  }
  switch (kind_) {
    case StreamKind::StringSource:
      // End of input reads as 0, so a zero byte in the source cannot be told apart from the end.
      return position_ < source_.size() ? static_cast<uint8_t>(source_[position_++]) : 0;
    case StreamKind::GrowingBuffer:
      // A GrowingBuffer reads back the bytes writeBytes appended to it, starting at position_.
      return position_ < buffer_.size() ? buffer_[position_++] : 0;
    case StreamKind::ReadFile:
      return getFromFile();
    case StreamKind::WriteFile:
      return 0;
  }
  return 0;
}

std::span<const uint8_t> CharStream::buffered() const {
  // With pushed-back characters pending, an empty run sends callers to get, which serves those
  // characters first and keeps the order.
  if (!pushedBack_.empty()) return {};
  switch (kind_) {
    case StreamKind::StringSource:
      return std::span(reinterpret_cast<const uint8_t*>(source_.data()), source_.size()).subspan(position_);
    case StreamKind::GrowingBuffer:
      return std::span(buffer_).subspan(position_);
    case StreamKind::ReadFile:
      // For a file, only the part already read into memory is returned; once it is drained, peek
      // and take fall back to get, which refills.
      return std::span(fileBuffer_).first(fileBuffered_).subspan(position_);
    case StreamKind::WriteFile:
      return {};
  }
  return {};
}

int CharStream::getFromFile() {
  if (position_ == fileBuffered_) {
    fileBuffered_ = std::fread(fileBuffer_.data(), 1, fileBuffer_.size(), file_.get());
    position_ = 0;
    // At end of file or on a read error both counters stay 0, so the next call tries to read
    // again.
    if (fileBuffered_ == 0) return 0;
  }
  return fileBuffer_[position_++];
}

int CharStream::peek() {
  const std::span<const uint8_t> run = buffered();
  if (!run.empty()) return run[0];
  const int c = get();
  unget(c);
  return c;
}

bool CharStream::take(int expected) {
  const std::span<const uint8_t> run = buffered();
  if (!run.empty()) {
    // On a mismatch nothing is consumed.
    if (run[0] != expected) return false;
    ++position_;
    return true;
  }
  const int c = get();
  if (c == expected) return true;
  unget(c);
  return false;
}

bool CharStream::rewind() {
  if (kind_ == StreamKind::WriteFile) return false;
  // The line count and all pushed-back characters are dropped as well as the position. Buffered
  // file contents are discarded and the file is read again from its start.
  pushedBack_.clear();
  line_ = 0;
  position_ = 0;
  if (kind_ == StreamKind::ReadFile) {
    fileBuffered_ = 0;
    return std::fseek(file_.get(), 0, SEEK_SET) == 0;
  }
  return true;
}

void CharStream::writeBytes(std::span<const uint8_t> bytes) {
  if (kind_ == StreamKind::GrowingBuffer) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  } else if (kind_ == StreamKind::WriteFile) {
    writeToFile(bytes);
  }
}

// Large chunks bypass the buffer so that a unit's code block is not copied
// twice; the buffer is flushed first to keep the bytes in order.
void CharStream::writeToFile(std::span<const uint8_t> bytes) {
  // Chunks of half the buffer or more are written directly after a flush.
  if (bytes.size() >= kFileBufferSize / 2) {
    flush();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) failed_ = true;
    return;
  }
  // A smaller chunk always fits once the buffer has been flushed.
  if (fileBuffered_ + bytes.size() > fileBuffer_.size()) flush();
  std::copy(bytes.begin(), bytes.end(), fileBuffer_.begin() + fileBuffered_);
  fileBuffered_ += bytes.size();
}

bool CharStream::flush() {
  if (kind_ != StreamKind::WriteFile) return true;
  // failed_ is never cleared, so after one failed write every later flush returns false.
  if (fileBuffered_ > 0 && std::fwrite(fileBuffer_.data(), 1, fileBuffered_, file_.get()) != fileBuffered_) {
    failed_ = true;
  }
  fileBuffered_ = 0;
  if (std::fflush(file_.get()) != 0) failed_ = true;
  return !failed_;
}

void CharStream::writeDecimal(int32_t value) {
  std::array<char, 16> text;
  // 16 characters hold any int32, at most 11 with its sign.
  const auto end = std::to_chars(text.begin(), text.end(), value).ptr;
  writeText(std::string_view(text.data(), end - text.data()));
}

void CharStream::writeByte(uint8_t value) {
  writeBytes(std::span(&value, 1));
}

void CharStream::writeDouble(double value) {
  ByteBuffer bytes;
  appendDouble(bytes, value);
  writeBytes(bytes);
}

// "%f" of the C locale: six decimals, whatever locale the process runs in.
void CharStream::writeFixed(double value) {
  std::array<char, 400> text;
  // 400 characters hold the widest fixed double, with 309 integer digits, sign, point and six
  // decimals, and one character stays free for the terminating zero. The bytes written include
  // that zero.
  const auto end = std::to_chars(text.begin(), text.end() - 1, value, std::chars_format::fixed, 6).ptr;
  *end = '\0';
  writeBytes(std::string_view(text.data(), end - text.data() + 1));
}

void CharStream::writeBig16(uint16_t value) {
  ByteBuffer bytes;
  appendBig16(bytes, value);
  writeBytes(bytes);
}

void CharStream::writeBig32(uint32_t value) {
  ByteBuffer bytes;
  appendBig32(bytes, value);
  writeBytes(bytes);
}

void CharStream::writeCounted(std::span<const uint8_t> bytes) {
  writeBig32(static_cast<uint32_t>(bytes.size()));
  writeBytes(bytes);
}

void CharStream::writeInteger(char letter, int64_t value) {
  // OR-ing 0x20 lowercases an ASCII letter, so 'I' and 'i' choose the same width. Values are cut
  // to the width: 0x12345 with 'i' writes 23 45.
  switch (letter | 0x20) {
    case 'a':
      return writeDecimal(static_cast<int32_t>(value));
    case 'c':
      return writeByte(static_cast<uint8_t>(value));
    case 'i':
      return writeBig16(static_cast<uint16_t>(value));
    default:
      return writeBig32(static_cast<uint32_t>(value));
  }
}

void CharStream::writeSequence(char letter, std::span<const uint8_t> bytes) {
  // Only 'x' or 'X' puts a 32-bit big-endian length before the bytes.
  if ((letter | 0x20) == 'x') return writeCounted(bytes);
  writeBytes(bytes);
}

}  // namespace plumet::script
