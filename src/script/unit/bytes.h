// Byte-level writing for compiled units: operands and constants are
// big-endian, doubles little-endian (the one exception in the format).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plumet::script {

using ByteBuffer = std::vector<uint8_t>;

// High byte first: 0x1234 appends 0x12 and then 0x34.
inline void appendBig16(ByteBuffer& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

inline void appendBig32(ByteBuffer& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void appendBig64(ByteBuffer& out, uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Low byte first, the reverse of appendBig32: 0x11223344 appends 0x44, 0x33, 0x22, 0x11.
inline void appendLittle32(ByteBuffer& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// bit_cast passes the double's exact bit pattern, NaN payloads included, and the bytes go out low
// first, the format's one little-endian case.
inline void appendDouble(ByteBuffer& out, double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

inline void appendBytes(ByteBuffer& out, std::string_view bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Reads four bytes with no bounds check, unlike ByteReader, so the caller must know four bytes
// remain at p.
inline uint32_t readBig32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Bounded reading of unit bytes. Every read checks what remains first; after
// one failure every later read fails too, so callers check ok() once.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  bool atEnd() const { return position_ == bytes_.size(); }
  size_t position() const { return position_; }
  size_t remaining() const { return bytes_.size() - position_; }

  // A failed read gives 0 and leaves the position unchanged, because take() advances only on
  // success.
  uint8_t u8() { return static_cast<uint8_t>(take(1) ? bytes_[position_ - 1] : 0); }
  uint16_t big16() { return static_cast<uint16_t>(takeBig(2)); }
  uint32_t big32() { return static_cast<uint32_t>(takeBig(4)); }
  uint64_t big64() { return takeBig(8); }
  uint32_t little32() {
    if (!take(4)) return 0;
    const uint8_t* p = bytes_.data() + position_ - 4;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
  double littleDouble() {
    if (!take(8)) return 0;
    uint64_t bits = 0;
    // Running i from 7 down to 0 shifts byte 7 into the highest bits, so the low byte comes first,
    // matching appendDouble.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes_[position_ - 8 + static_cast<size_t>(i)];
    return std::bit_cast<double>(bits);
  }
  // The span views the reader's own bytes rather than copying them, and it is empty on failure.
  std::span<const uint8_t> bytes(uint64_t count) {
    if (!take(count)) return {};
    return bytes_.subspan(position_ - count, count);
  }
  // Text up to a NUL byte, which is consumed; failure when there is none.
  std::string_view cStringView() {
    if (!ok_) return {};
    // The search starts at the current position, and a missing NUL sets the failure flag without
    // moving.
    const auto rest = bytes_.subspan(position_);
    const auto nul = std::find(rest.begin(), rest.end(), uint8_t{0});
    if (nul == rest.end()) {
      ok_ = false;
      return {};
    }
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), static_cast<size_t>(nul - rest.begin()));
    // The +1 consumes the NUL, so the next read starts just after it.
    position_ += text.size() + 1;
    return text;
  }

 private:
  // Comparing count with remaining() before advancing means a huge count read from a unit cannot
  // overflow position_. Once ok_ is false, every call fails here.
  bool take(uint64_t count) {
    if (!ok_ || count > remaining()) {
      ok_ = false;
      return false;
    }
    position_ += count;
    return true;
  }
  uint64_t takeBig(int width) {
    if (!take(static_cast<uint64_t>(width))) return 0;
    uint64_t value = 0;
    // Each step shifts in the next byte, so bytes 01 02 with width 2 give 0x0102.
    for (int i = width; i > 0; --i) value = value << 8 | bytes_[position_ - static_cast<size_t>(i)];
    return value;
  }

  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
  // Sticky failure flag: it is set by the first read that runs short and is never cleared.
  bool ok_ = true;
};

}  // namespace plumet::script
