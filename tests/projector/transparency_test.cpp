/*
 * Builds pairs of bitmaps from letter grids, one drawn over black and one over white, and checks
 * the two ways the pair is combined. layeredImage turns each pixel pair into a colour with alpha,
 * and transparencyRegion collects the drawn pixels as rectangles. The last test feeds both
 * functions real renderings from the headless player.
 */
#include "projector/transparency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/headless/player_double.h"
#include "support/files.h"
#include "support/movie_bytes.h"
#include "support/scoped.h"

namespace plumet::projector {
namespace {

using platform::Bitmap;
using platform::Point;
using platform::Rect;

struct Renderings {
  Bitmap black;
  Bitmap white;
};

// One letter per pixel: what the windowless player drew over each background.
struct PixelKind {
  char letter;
  uint32_t overBlack;
  uint32_t overWhite;
};

constexpr PixelKind kPixelKinds[] = {
    {'T', 0x000000, 0xFFFFFF},      // nothing drawn
    {'A', 0xFF000000, 0xFFFFFFFF},  // nothing drawn, alpha byte set by the drawing
    {'b', 0x000000, 0x000000},      // opaque black
    {'w', 0xFFFFFF, 0xFFFFFF},      // opaque white
    {'o', 0x336699, 0x336699},      // opaque colour
    {'h', 0x000040, 0x7F7FBF},      // half-covered blue
    {'r', 0x000002, 0x000001},      // rounding noise: white darker than black
};

const PixelKind& pixelKind(char letter) {
  const auto* found = std::find_if(std::begin(kPixelKinds), std::end(kPixelKinds),
                                   [letter](const PixelKind& kind) { return kind.letter == letter; });
  // An unknown letter fails the test and falls back to the first kind, so the grid can still be
  // filled.
  EXPECT_NE(found, std::end(kPixelKinds)) << letter;
  return found != std::end(kPixelKinds) ? *found : kPixelKinds[0];
}

Renderings renderings(const std::vector<std::string>& rows) {
  // Width comes from the first row and height from the row count, so the grid must not be empty
  // and every row must be as long as the first.
  Renderings result{Bitmap(static_cast<int>(rows[0].size()), static_cast<int>(rows.size())),
                    Bitmap(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()))};
  for (int y = 0; y < result.black.height; ++y) {
    for (int x = 0; x < result.black.width; ++x) {
      const PixelKind& kind = pixelKind(rows[y][x]);
      result.black.at(x, y) = kind.overBlack;
      result.white.at(x, y) = kind.overWhite;
    }
  }
  return result;
}

// Alpha is 255 minus the rise in blue from black to white, and the colour bytes are the black
// rendering's: for 'h', 255 - (0xBF - 0x40) = 0x80 over 0x000040. Input alpha bytes play no part,
// since 'A' gives zero just as 'T' does, and 'r' is expected with alpha 0 and its black colour
// 0x000002.
TEST(Transparency, LayeredAlphaComesFromTheBlueChannel) {
  const Renderings r = renderings({"TAbwohr"});
  const Bitmap image = layeredImage(r.black, r.white);
  ASSERT_EQ(image.width, 7);
  ASSERT_EQ(image.height, 1);
  EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0x00000000, 0x00000000, 0xFF000000, 0xFFFFFFFF, 0xFF336699, 0x80000040,
                                                 0x00000002}));
}

// Rects are {left, top, right, bottom} with right and bottom exclusive, shifted by the origin, so
// row 0's 'bw' at x 2 to 3 becomes {12, 20, 14, 21}. Runs never join across rows, the 'A' row
// gives none, and 'h' and 'r' both count as drawn.
TEST(Transparency, RegionHoldsEachRowsRunsOfDrawnPixels) {
  const Renderings r = renderings({
      "TTbwTo",
      "TATTTT",
      "ohhooo",
      "oTTTTr",
  });
  const platform::Region region = transparencyRegion(r.black, r.white, Point{10, 20});
  EXPECT_EQ(region.rects, (std::vector<Rect>{
                              {12, 20, 14, 21},
                              {15, 20, 16, 21},
                              {10, 22, 16, 23},
                              {10, 23, 11, 24},
                              {15, 23, 16, 24},
                          }));
}

TEST(Transparency, RenderingsOfDifferentSizesMeetInTheirCommonArea) {
  const Renderings wide = renderings({"ooo", "ooo"});
  const Renderings tall = renderings({"oo", "oo", "oo"});
  // Only the overlapping 2x2 area is combined; the extra column and row are dropped.
  const Bitmap image = layeredImage(wide.black, tall.white);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.pixels, std::vector<uint32_t>(4, 0xFF336699));
  EXPECT_EQ(transparencyRegion(wide.black, tall.white, Point{}).rects, (std::vector<Rect>{{0, 0, 2, 1}, {0, 1, 2, 2}}));
  EXPECT_EQ(transparencyRegion(Bitmap(), Bitmap(), Point{}).rects, std::vector<Rect>{});
}

// The headless player drawn over black and over white leaves exactly its
// stage, as the real player with a transparent stage would.
TEST(Transparency, HeadlessPlayerRenderingsLeaveTheStage) {
  test::TempDir folder;
  const auto movie = folder / "movie.swf";
  test::writeFile(movie, test::storedMovie(test::movieBody(0, 400, 0, 200, test::backgroundColourTag(0x123456))));
  platform::PlayerDouble player(7, {folder.path(), nullptr, {}});
  ASSERT_TRUE(player.loadMovie(movie.string()));
  const platform::Size client{40, 40};
  const Bitmap black = player.render(client, 0x000000);
  const Bitmap white = player.render(client, 0xFFFFFF);
  // In the 40x40 client the stage fills every column and rows 10 to 29, so with origin {4, 30} the
  // bounds are {4, 40, 44, 60}.
  EXPECT_EQ(transparencyRegion(black, white, Point{4, 30}).bounds(), (Rect{4, 40, 44, 60}));
  const Bitmap image = layeredImage(black, white);
  EXPECT_EQ(image.at(0, 9), 0x00000000u);
  EXPECT_EQ(image.at(0, 10), 0xFF123456u);
}

}  // namespace
}  // namespace plumet::projector
