// Points, rectangles, regions and bitmaps in screen or client pixels, in the
// Windows conventions scripts see (right and bottom exclusive).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace plumet::platform {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  static Rect fromPositionAndSize(Point position, Size size) {
    return {position.x, position.y, position.x + size.width, position.y + size.height};
  }
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  Size size() const { return {width(), height()}; }
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(Point point) const { return point.x >= left && point.x < right && point.y >= top && point.y < bottom; }
  Rect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  Rect intersect(const Rect& other) const {
    const Rect result{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                      std::min(bottom, other.bottom)};
    return result.empty() ? Rect{} : result;
  }
  bool operator==(const Rect&) const = default;
};

// A window shape: the union of its rectangles, in window coordinates (the
// frame's top-left corner is 0,0).
struct Region {
  std::vector<Rect> rects;

  bool empty() const {
    return std::all_of(rects.begin(), rects.end(), [](const Rect& r) { return r.empty(); });
  }
  bool contains(Point point) const {
    return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.contains(point); });
  }
  // The smallest rectangle holding every non-empty rectangle; empty when none.
  Rect bounds() const {
    Rect box;
    bool first = true;
    for (const Rect& r : rects) {
      if (r.empty()) continue;
      box = first ? r
                  : Rect{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                         std::max(box.bottom, r.bottom)};
      first = false;
    }
    return box;
  }
  bool operator==(const Region&) const = default;
};

// 32-bit pixels 0xAARRGGBB, rows top to bottom.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  Bitmap() = default;
  Bitmap(int w, int h, uint32_t fill = 0)
      : width(w), height(h), pixels(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)), fill) {}
  uint32_t& at(int x, int y) {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  uint32_t at(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

}  // namespace plumet::platform
