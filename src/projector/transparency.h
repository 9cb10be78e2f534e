// A transparent main window from two renderings of the windowless player,
// one over black and one over white: either a per-pixel-alpha image for a
// layered window, or the region of the pixels the movie covers.
#pragma once

#include "platform/geometry.h"

namespace plumet::projector {

// Alpha from how far the blue channel moved between the two backgrounds;
// colour from the black rendering, which is already premultiplied by that
// alpha, as per-pixel-alpha windows want it. Covers the area both renderings
// share.
platform::Bitmap layeredImage(const platform::Bitmap& black, const platform::Bitmap& white);

// Everything outside `keep` becomes fully transparent.
void keepOnly(platform::Bitmap& image, platform::Rect keep);

// Every pixel except those that are black over black and white over white,
// as one rectangle per run of such pixels in a row, moved by `offset` into
// window coordinates.
platform::Region transparencyRegion(const platform::Bitmap& black, const platform::Bitmap& white,
                                    platform::Point offset);

}  // namespace plumet::projector
