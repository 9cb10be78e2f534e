// An icon file of one image, made in memory: a size x size, 32-bit image in
// one colour, as .ico files hold them.
#pragma once

#include <cstdint>
#include <vector>

namespace plumet::test {

inline std::vector<uint8_t> iconFile(int size, uint32_t argb) {
  std::vector<uint8_t> out;
  const auto u16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  const auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const auto side = static_cast<uint32_t>(size);
  const uint32_t maskRow = (side + 31) / 32 * 4;
  const uint32_t image = 40 + side * side * 4 + maskRow * side;
  u16(0), u16(1), u16(1);  // the directory: an icon file of one image
  out.push_back(static_cast<uint8_t>(size)), out.push_back(static_cast<uint8_t>(size)), out.push_back(0),
      out.push_back(0);
  u16(1), u16(32), u32(image), u32(22);
  // The bitmap's height counts the colour rows and the mask's.
  u32(40), u32(side), u32(2 * side), u16(1), u16(32), u32(0), u32(0), u32(0), u32(0), u32(0), u32(0);
  for (uint32_t i = 0; i < side * side; ++i) u32(argb);
  out.resize(out.size() + maskRow * side, 0);
  return out;
}

}  // namespace plumet::test
