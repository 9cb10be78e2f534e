// Window shapes stored as mask files: a u32 byte count, then that many
// bytes of region data in the Windows layout (a 32-byte header and a list of
// rectangles). Mask files come from the application's archive, so every
// count and rectangle is checked before it is used.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/geometry.h"

namespace plumet::platform {

// nullopt for anything that is not a well-formed mask: cut short, a count
// the data cannot hold, a rectangle whose right or bottom lies before its
// left or top, another region type. Empty rectangles are dropped.
std::optional<Region> readMaskRegion(std::span<const uint8_t> file);
std::optional<Region> readMaskRegionFile(const std::filesystem::path& path);

// The mask file of a region, as the reader takes it back.
std::vector<uint8_t> writeMaskFile(const Region& region);

// x' = round(x * sx) + dx, y' = round(y * sy) + dy.
struct RegionTransform {
  double sx = 1;
  double sy = 1;
  int dx = 0;
  int dy = 0;
  bool operator==(const RegionTransform&) const = default;
};

// Rectangles that become empty are dropped; coordinates saturate at the
// int range.
Region transformRegion(const Region& region, RegionTransform transform);

// Movie pixels to window coordinates: the stage as the player lays it out in
// its client area under `scaleMode` (player_scale), then shifted by where
// the client area lies in the window.
RegionTransform maskTransform(int scaleMode, Size stage, Size client, Point clientOffsetInWindow);

}  // namespace plumet::platform
