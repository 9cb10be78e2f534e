/*
 * Turns two renderings of one frame, one over black and one over white, into either a
 * premultiplied per-pixel-alpha image or a window region of the covered pixels. layeredImage and
 * transparencyRegion each cover only the width and height both bitmaps share. keepOnly is applied
 * afterwards to a layered image to clear every pixel outside a rectangle.
 */
#include "projector/transparency.h"

#include <algorithm>
#include <cstdint>

namespace plumet::projector {

namespace {

using platform::Bitmap;
using platform::Point;
using platform::Rect;
using platform::Region;

constexpr uint32_t kColour = 0x00FFFFFF;

int sharedWidth(const Bitmap& a, const Bitmap& b) {
  return std::min(a.width, b.width);
}
int sharedHeight(const Bitmap& a, const Bitmap& b) {
  return std::min(a.height, b.height);
}

uint32_t layeredPixel(uint32_t black, uint32_t white) {
  // Modulo 256: a white rendering darker than the black one (rounding in
  // the player's blending) wraps instead of clamping.
  const uint32_t blueMoved = ((white & 0xFF) - (black & 0xFF)) & 0xFF;
  // Example: black blue 0x40 and white blue 0x80 move by 64, giving alpha 191. Equal blues give
  // 255 (opaque), and 0 against 255 gives 0. The three colour bytes come unchanged from the black
  // pixel.
  return (255 - blueMoved) << 24 | (black & kColour);
}

bool transparent(uint32_t black, uint32_t white) {
  // Unlike the alpha, this test uses all three channels and needs exact black and exact white, so
  // a pixel that is faintly covered still joins the region.
  return (black & kColour) == 0 && (white & kColour) == kColour;
}

}  // namespace

Bitmap layeredImage(const Bitmap& black, const Bitmap& white) {
  Bitmap image(sharedWidth(black, white), sharedHeight(black, white));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) image.at(x, y) = layeredPixel(black.at(x, y), white.at(x, y));
  }
  return image;
}

void keepOnly(Bitmap& image, Rect keep) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Zero is both zero alpha and zero colour, the fully transparent value for a premultiplied
      // image.
      if (!keep.contains({x, y})) image.at(x, y) = 0;
    }
  }
}

Region transparencyRegion(const Bitmap& black, const Bitmap& white, Point offset) {
  const int width = sharedWidth(black, white);
  const int height = sharedHeight(black, white);
  Region region;
  for (int y = 0; y < height; ++y) {
    int x = 0;
    // Each pass skips a run of transparent pixels, then extends over the covered run that follows.
    // The rectangle spans x from runStart up to but excluding x, and is one row high.
    while (x < width) {
      while (x < width && transparent(black.at(x, y), white.at(x, y))) ++x;
      const int runStart = x;
      while (x < width && !transparent(black.at(x, y), white.at(x, y))) ++x;
      if (x > runStart) region.rects.push_back(Rect{runStart, y, x, y + 1}.offset(offset.x, offset.y));
    }
  }
  return region;
}

}  // namespace plumet::projector
