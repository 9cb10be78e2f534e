/*
 * Reads and writes window-shape masks and maps their rectangles from movie pixels to window
 * coordinates. Both readers check the leading byte count and then hand that many bytes to
 * readRegionData, which parses the header and rectangles through a Reader whose failure is sticky,
 * so one check after the header covers every read before it. writeMaskFile produces the same
 * layout. maskTransform derives scale and offset from the scale mode and the stage and client
 * sizes, and transformRegion applies them, saturating every coordinate.
 */
#include "platform/region_data.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/player.h"

namespace plumet::platform {

namespace {

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kRectanglesType = 1;
constexpr uint32_t kRectSize = 16;
// Far more rectangles than any window shape needs; a mask claiming more is
// not worth the memory.
constexpr uint32_t kMaxRects = 1u << 20;
// 32 + 2^20 * 16 = 16,777,248 bytes, the largest region data either reader accepts; the product
// still fits in uint32_t.
constexpr uint32_t kMaxRegionData = kHeaderSize + kMaxRects * kRectSize;

uint32_t littleEndian32(const uint8_t* bytes) {
  // bytes[3] is widened before its shift because, promoted to int, its top bit would land in the
  // sign bit; bytes 0 to 2 stay below it.
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Little-endian words with a sticky failure: a read past the end fails this
// and every later read, and the caller checks once.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  size_t remaining() const { return bytes_.size(); }

  uint32_t u32() {
    if (!ok_ || bytes_.size() < 4) {
      ok_ = false;
      return 0;
    }
    const uint32_t value = littleEndian32(bytes_.data());
    bytes_ = bytes_.subspan(4);
    return value;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  Rect rect() {
    const int32_t left = i32(), top = i32(), right = i32(), bottom = i32();
    return {left, top, right, bottom};
  }

 private:
  std::span<const uint8_t> bytes_;
  bool ok_ = true;
};

std::optional<Region> readRegionData(std::span<const uint8_t> data) {
  Reader in(data);
  const uint32_t headerSize = in.u32();
  const uint32_t type = in.u32();
  const uint32_t count = in.u32();
  in.u32();   // the buffer size: the count already bounds the rectangles
  in.rect();  // the bounds: derived from the rectangles, not trusted
  // Dividing the remaining bytes instead of multiplying the count keeps the test free of overflow;
  // 40 bytes left allow at most 2 rectangles.
  if (!in.ok() || headerSize != kHeaderSize || type != kRectanglesType || count > kMaxRects ||
      count > in.remaining() / kRectSize) {
    return std::nullopt;
  }
  Region region;
  region.rects.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const Rect r = in.rect();
    if (r.right < r.left || r.bottom < r.top) return std::nullopt;
    if (!r.empty()) region.rects.push_back(r);
  }
  return region;
}

void appendU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void appendRect(std::vector<uint8_t>& out, const Rect& r) {
  for (int32_t v : {r.left, r.top, r.right, r.bottom}) appendU32(out, static_cast<uint32_t>(v));
}

int saturated(double value) {
  if (!(value > INT_MIN)) return INT_MIN;  // NaN included
  if (!(value < INT_MAX)) return INT_MAX;
  return static_cast<int>(value);
}

int mapped(int value, double scale, int offset) {
  // value 3, scale 1.5, offset 10: round(4.5) is 5 (std::round takes halves away from zero), plus
  // 10 gives 15.
  return saturated(std::round(value * scale) + offset);
}

RegionTransform centred(double scale, Size stage, Size client) {
  // The offset centres the scaled stage: a stage 400 wide at scale 2 in a client 1000 wide gives
  // (1000 - 800) / 2 = 100, and a stage larger than the client gives a negative offset.
  return {scale, scale, saturated((client.width - stage.width * scale) / 2),
          saturated((client.height - stage.height * scale) / 2)};
}

// Where the player puts the stage inside its client area.
RegionTransform stageLayout(int scaleMode, Size stage, Size client) {
  // Without a known stage there is nothing to scale by: movie pixels stay.
  if (stage.width <= 0 || stage.height <= 0) return {};
  const double fx = static_cast<double>(std::max(client.width, 0)) / stage.width;
  const double fy = static_cast<double>(std::max(client.height, 0)) / stage.height;
  switch (scaleMode) {
    case player_scale::kExactFit:
      return {fx, fy, 0, 0};
    case player_scale::kNoBorder:
      // The larger factor makes the stage cover the client in both directions, so one of them
      // overflows; the default's smaller factor keeps it inside.
      return centred(std::max(fx, fy), stage, client);
    case player_scale::kNoScale:
      return centred(1, stage, client);
    default:  // show all, which is also what the player does with a mode it does not know
      return centred(std::min(fx, fy), stage, client);
  }
}

}  // namespace

std::optional<Region> readMaskRegion(std::span<const uint8_t> file) {
  Reader in(file);
  const uint32_t size = in.u32();
  // The count may not exceed the bytes after it, so the subspan stays inside the file; any bytes
  // past it are ignored.
  if (!in.ok() || size > in.remaining() || size > kMaxRegionData) return std::nullopt;
  return readRegionData(file.subspan(4, size));
}

std::optional<Region> readMaskRegionFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  uint8_t sizeBytes[4];
  if (!file.read(reinterpret_cast<char*>(sizeBytes), sizeof sizeBytes)) return std::nullopt;
  const uint32_t size = littleEndian32(sizeBytes);
  // A stream's length is not known beforehand, so this cap is what bounds the allocation; a file
  // shorter than the count fails the read below.
  if (size > kMaxRegionData) return std::nullopt;
  std::vector<uint8_t> data(size);
  if (!file.read(reinterpret_cast<char*>(data.data()), size)) return std::nullopt;
  return readRegionData(data);
}

std::vector<uint8_t> writeMaskFile(const Region& region) {
  std::vector<Rect> rects;
  std::copy_if(region.rects.begin(), region.rects.end(), std::back_inserter(rects),
               [](const Rect& r) { return !r.empty(); });
  const auto rectBytes = static_cast<uint32_t>(rects.size() * kRectSize);
  std::vector<uint8_t> out;
  out.reserve(4 + kHeaderSize + rectBytes);
  // The leading count covers header and rectangles, as readMaskRegion expects: 3 rectangles give
  // 32 + 48 = 80.
  appendU32(out, kHeaderSize + rectBytes);
  appendU32(out, kHeaderSize);
  appendU32(out, kRectanglesType);
  appendU32(out, static_cast<uint32_t>(rects.size()));
  appendU32(out, rectBytes);
  appendRect(out, region.bounds());
  for (const Rect& r : rects) appendRect(out, r);
  return out;
}

Region transformRegion(const Region& region, RegionTransform transform) {
  Region result;
  for (const Rect& r : region.rects) {
    const Rect mappedRect{mapped(r.left, transform.sx, transform.dx), mapped(r.top, transform.sy, transform.dy),
                          mapped(r.right, transform.sx, transform.dx), mapped(r.bottom, transform.sy, transform.dy)};
    if (!mappedRect.empty()) result.rects.push_back(mappedRect);
  }
  return result;
}

RegionTransform maskTransform(int scaleMode, Size stage, Size client, Point clientOffsetInWindow) {
  RegionTransform transform = stageLayout(scaleMode, stage, client);
  // The sum is formed in double and saturated, so a large client offset cannot overflow int.
  transform.dx = saturated(static_cast<double>(transform.dx) + clientOffsetInWindow.x);
  transform.dy = saturated(static_cast<double>(transform.dy) + clientOffsetInWindow.y);
  return transform;
}

}  // namespace plumet::platform
