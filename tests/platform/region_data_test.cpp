/*
 * Tests the mask-region reader and writer and the transform that maps a mask from movie pixels
 * onto the window. The helpers build a mask file byte by byte. It starts with a byte count, then a
 * 32-byte header of size, type, rectangle count, rectangle byte length and bounds. After that come
 * 16 bytes per rectangle as left, top, right and bottom. The transform tests check scaling,
 * rounding and offsets against the layout each scale mode gives.
 */
#include "platform/region_data.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/player.h"
#include "support/files.h"
#include "support/movie_bytes.h"
#include "support/scoped.h"

namespace plumet::platform {
namespace {

using test::appendU32;
using test::Bytes;

void appendRect(Bytes& out, const Rect& r) {
  for (int32_t v : {r.left, r.top, r.right, r.bottom}) appendU32(out, static_cast<uint32_t>(v));
}

// Region data with every header field given.
Bytes regionData(uint32_t headerSize, uint32_t type, uint32_t count, const std::vector<Rect>& rects, Rect bounds = {}) {
  Bytes out;
  // The byte-length field always comes from rects.size(), while count is given separately so
  // refusal cases can make the two disagree. Bounds default to zeros.
  for (uint32_t field : {headerSize, type, count, static_cast<uint32_t>(rects.size() * 16)}) appendU32(out, field);
  appendRect(out, bounds);
  for (const Rect& r : rects) appendRect(out, r);
  return out;
}

// Taking the stated byte count separately lets a test give one that differs from the data that
// follows.
Bytes maskFile(const Bytes& data, uint32_t size) {
  Bytes out;
  appendU32(out, size);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes maskFile(const Bytes& data) {
  return maskFile(data, static_cast<uint32_t>(data.size()));
}

const std::vector<Rect> kRects = {{0, 0, 10, 5}, {-3, 5, 20, 6}};
// A valid header: size 32, type 1 and a count of 2 that matches the two rectangles.
const Bytes kValidData = regionData(32, 1, 2, kRects);

TEST(MaskRegion, ReadsTheRectanglesOfAValidMask) {
  const auto region = readMaskRegion(maskFile(kValidData));
  ASSERT_TRUE(region);
  EXPECT_EQ(region->rects, kRects);
}

TEST(MaskRegion, KeepsToTheStatedByteCountAndDropsEmptyRectangles) {
  Bytes trailing = maskFile(kValidData);
  // Bytes past the stated count are ignored.
  trailing.insert(trailing.end(), {0xDE, 0xAD, 0xBE, 0xEF});
  EXPECT_EQ(readMaskRegion(trailing)->rects, kRects);

  // {1,1,1,9} has zero width and {2,7,9,7} zero height, so only one of the three rectangles is
  // kept.
  const auto region = readMaskRegion(maskFile(regionData(32, 1, 3, {{1, 1, 1, 9}, {0, 0, 4, 4}, {2, 7, 9, 7}})));
  ASSERT_TRUE(region);
  EXPECT_EQ(region->rects, (std::vector<Rect>{{0, 0, 4, 4}}));
}

TEST(MaskRegion, RefusesWhatIsNoMask) {
  const Bytes valid = maskFile(kValidData);
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"byte count cut short", Bytes{32, 0}},
      {"byte count larger than the file", maskFile(kValidData, static_cast<uint32_t>(kValidData.size() + 1))},
      {"header cut short", maskFile(Bytes(kValidData.begin(), kValidData.begin() + 20))},
      {"rectangles cut short", Bytes(valid.begin(), valid.end() - 1)},
      {"byte count ends inside the rectangles", maskFile(kValidData, static_cast<uint32_t>(kValidData.size() - 4))},
      {"count larger than the data", maskFile(regionData(32, 1, 3, kRects))},
      {"count beyond any sane mask", maskFile(regionData(32, 1, 0xFFFFFFFF, kRects))},
      {"header size not 32", maskFile(regionData(40, 1, 2, kRects))},
      {"region type not rectangles", maskFile(regionData(32, 2, 2, kRects))},
      {"right before left", maskFile(regionData(32, 1, 1, {{10, 0, 9, 5}}))},
      {"bottom before top", maskFile(regionData(32, 1, 1, {{0, 5, 10, 4}}))},
  };
  for (const auto& c : cases) EXPECT_FALSE(readMaskRegion(c.file)) << c.name;
}

TEST(MaskRegion, WritesWhatItReads) {
  // The writer drops the empty {4,4,4,9}, writes a count of 2, and gives as bounds the union -3,
  // 0, 20, 6.
  const Region region{{{0, 0, 10, 5}, {4, 4, 4, 9}, {-3, 5, 20, 6}}};
  const Bytes file = writeMaskFile(region);
  EXPECT_EQ(file, maskFile(regionData(32, 1, 2, kRects, {-3, 0, 20, 6})));
  EXPECT_EQ(readMaskRegion(file)->rects, kRects);
}

TEST(MaskRegion, ReadsFromAFile) {
  test::TempDir folder;
  test::writeFile(folder / "shape.msk", writeMaskFile(Region{kRects}));
  // This file states 16 more bytes than it holds.
  test::writeFile(folder / "short.msk", maskFile(kValidData, static_cast<uint32_t>(kValidData.size() + 16)));
  EXPECT_EQ(readMaskRegionFile(folder / "shape.msk")->rects, kRects);
  EXPECT_FALSE(readMaskRegionFile(folder / "short.msk"));
  EXPECT_FALSE(readMaskRegionFile(folder / "missing.msk"));
}

TEST(RegionTransform, RoundsScaledCoordinatesThenOffsets) {
  const struct {
    const char* name;
    Rect rect;
    RegionTransform transform;
    std::vector<Rect> expected;
  } cases[] = {
      {"identity", {1, 2, 3, 4}, {}, {{1, 2, 3, 4}}},
      {"offset only", {1, 2, 3, 4}, {1, 1, 10, -20}, {{11, -18, 13, -16}}},
      {"halves round away from zero", {1, 3, 5, 7}, {1.5, 0.5, 0, 0}, {{2, 2, 8, 4}}},
      {"negative halves too", {-3, -1, 1, 1}, {0.5, 0.5, 0, 0}, {{-2, -1, 1, 1}}},
      {"offset after rounding", {1, 1, 3, 3}, {1.5, 1.5, 1, 1}, {{3, 3, 6, 6}}},
      {"collapsed rectangle dropped", {0, 0, 1, 10}, {0.4, 1, 0, 0}, {}},
      {"coordinates saturate", {0, 0, INT_MAX, 1}, {1, 1, 5, 0}, {{5, 0, INT_MAX, 1}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(transformRegion(Region{{c.rect}}, c.transform).rects, c.expected) << c.name;
  }
}

TEST(RegionTransform, LaysTheStageOutAsThePlayerDoes) {
  using namespace player_scale;
  const struct {
    const char* name;
    int mode;
    Size stage;
    Size client;
    Point border;
    RegionTransform expected;
  } cases[] = {
      {"show all fits the narrower side", kShowAll, {100, 50}, {300, 300}, {}, {3, 3, 0, 75}},
      {"show all offsets truncated", kShowAll, {100, 50}, {203, 100}, {}, {2, 2, 1, 0}},
      {"no border fills the wider side", kNoBorder, {100, 50}, {300, 300}, {}, {6, 6, -150, 0}},
      {"no border offsets truncated towards zero", kNoBorder, {100, 50}, {301, 300}, {}, {6, 6, -149, 0}},
      {"exact fit stretches without offset", kExactFit, {100, 50}, {300, 300}, {}, {3, 6, 0, 0}},
      {"no scale centres", kNoScale, {100, 50}, {301, 41}, {}, {1, 1, 100, -4}},
      {"border shifts the offsets", kShowAll, {100, 50}, {300, 300}, {8, 30}, {3, 3, 8, 105}},
      {"border shifts exact fit", kExactFit, {100, 50}, {200, 100}, {4, 4}, {2, 2, 4, 4}},
      {"unknown mode lays out as show all", 7, {100, 50}, {300, 300}, {}, {3, 3, 0, 75}},
      {"unknown stage keeps movie pixels", kShowAll, {0, 0}, {300, 300}, {8, 30}, {1, 1, 8, 30}},
  };
  for (const auto& c : cases) EXPECT_EQ(maskTransform(c.mode, c.stage, c.client, c.border), c.expected) << c.name;
}

TEST(RegionTransform, MapsAMaskOntoTheWindow) {
  const Region mask{{{0, 0, 100, 50}, {25, 10, 75, 40}}};
  // Show all fits the 100×50 stage into 200×200 at scale 2, so y is offset by (200−100)/2 = 50.
  // The border (3,20) then makes the offsets (3,70), so 0,0,100,50 maps to 3,70,203,170.
  const RegionTransform transform = maskTransform(player_scale::kShowAll, {100, 50}, {200, 200}, {3, 20});
  EXPECT_EQ(transformRegion(mask, transform).rects, (std::vector<Rect>{{3, 70, 203, 170}, {53, 90, 153, 150}}));
}

}  // namespace
}  // namespace plumet::platform
