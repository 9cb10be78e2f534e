// The fixed system metrics of the headless desktop. Frames follow from the
// styles alone, so tests can compute every rectangle they expect.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "platform/windows.h"

namespace plumet::platform::headless {

inline constexpr Size kDefaultScreen{1024, 768};
inline constexpr int kTaskBarHeight = 40;  // along the bottom edge

inline constexpr int kCaptionHeight = 20;
inline constexpr int kToolCaptionHeight = 16;
inline constexpr int kMenuBarHeight = 20;  // below the caption, when a window has one
inline constexpr int kSizingBorder = 4;    // ws::kThickFrame
inline constexpr int kThinBorder = 3;      // ws::kBorder or ws::kDlgFrame
inline constexpr int kClientEdge = 2;      // ws_ex::kClientEdge

// Default placement of top-level windows: a cascade from kCascadeStart, half
// the screen in size.
inline constexpr Point kCascadeStart{32, 32};
inline constexpr int kCascadeStep = 24;
inline constexpr int kCascadeLength = 8;

// Where Windows parks a minimized top-level window, and its size there.
inline constexpr Point kMinimizedPosition{-32000, -32000};
inline constexpr Size kMinimizedSize{160, 28};

// Windows raises shorter timer intervals to this.
inline constexpr uint32_t kMinimumTimerInterval = 10;

// The widths of the non-client area on each side of the client area.
struct FrameInsets {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const FrameInsets&) const = default;
};

inline constexpr FrameInsets frameInsets(uint32_t style, uint32_t exStyle) {
  const int border = (style & ws::kThickFrame)                       ? kSizingBorder
                     : (style & (ws::kBorder | ws::kDlgFrame)) != 0u ? kThinBorder
                                                                     : 0;
  const int edge = (exStyle & ws_ex::kClientEdge) ? kClientEdge : 0;
  const int caption = (style & ws::kCaption) != ws::kCaption ? 0
                      : (exStyle & ws_ex::kToolWindow) != 0u ? kToolCaptionHeight
                                                             : kCaptionHeight;
  return {border + edge, border + caption + edge, border + edge, border + edge};
}

}  // namespace plumet::platform::headless
