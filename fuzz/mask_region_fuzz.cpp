// Arbitrary bytes through the mask reader, as given and behind a byte count
// and region header that pass the first checks, so the rectangle walk and
// the transform see them too.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/player.h"
#include "platform/region_data.h"

namespace {

void appendU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plumet::platform;
  readMaskRegion(std::span(data, size));
  std::vector<uint8_t> mask;
  appendU32(mask, static_cast<uint32_t>(size + 32));
  for (uint32_t field : {32u, 1u, static_cast<uint32_t>(size / 16), 0u, 0u, 0u, 0u, 0u}) appendU32(mask, field);
  mask.insert(mask.end(), data, data + size);
  if (const auto region = readMaskRegion(mask)) {
    transformRegion(*region, maskTransform(player_scale::kNoBorder, {7, 3}, {640, 480}, {4, 23}));
  }
  return 0;
}
