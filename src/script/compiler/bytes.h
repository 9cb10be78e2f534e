// Byte-level writing for compiled units: operands and constants are
// big-endian, doubles little-endian (the one exception in the format).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace plumet::script {

using ByteBuffer = std::vector<uint8_t>;

inline void appendBig16(ByteBuffer& out, uint16_t value) {
  // High byte first: 0x1234 is written as 12 34.
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

inline void appendBig32(ByteBuffer& out, uint32_t value) {
  // readBig32 reverses this: 0x12345678 is written as 12 34 56 78.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void appendBig64(ByteBuffer& out, uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void appendLittle32(ByteBuffer& out, uint32_t value) {
  // Low byte first: 0x12345678 is written as 78 56 34 12.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void appendDouble(ByteBuffer& out, double value) {
  // bit_cast followed by shifts gives little-endian bytes on any host byte order.
  const auto bits = std::bit_cast<uint64_t>(value);
  for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

inline void appendBytes(ByteBuffer& out, std::string_view bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

inline uint32_t readBig32(const uint8_t* p) {
  // Needs four readable bytes at p.
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace plumet::script
